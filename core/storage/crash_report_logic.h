#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvelle {

// One file of the diagnostic-reports folder as the crash-report service found it.
struct CrashReportCandidate {
    QString url; // absolute path of the file
    QDateTime modified;

    bool operator==(const CrashReportCandidate &) const = default;
};

// The pure logic behind crash reports: which files are ours and new, scrubbing the user's home folder out
// of a report, and the upload body with its size limit. Reads no files and sends nothing.
namespace CrashReportLogic {

inline constexpr qint64 maxBodyBytes = 30720;

// The marker appended to a shortened report: a line break, U+2026 and "[truncated]" (15 bytes in UTF-8).
QString truncationMarker();

bool isReportFile(const QString &fileName, const QString &appName);

// The reports modified strictly after `after`, oldest first; equal dates keep their given order.
QStringList newReports(
    const QList<CrashReportCandidate> &files, const QDateTime &after, const QString &appName);

// Replaces the home folder and every user folder (/Users/<name>, /home/<name>, /root) with "~". Only whole
// path components are taken: /Users/anna does not touch /Users/annabel or /data/Users/anna.
QString stripHomePath(const QString &report, const QString &home);

// The compact JSON body {"appVersion","model","osVersion","report"}; when longer than maxBytes the report is
// cut at the largest number of user-perceived characters that fits with the marker.
QByteArray requestBody(const QString &appVersion, const QString &osVersion, const QString &model,
    const QString &report, qint64 maxBytes = maxBodyBytes);

} // namespace CrashReportLogic

// The fixed text of the privacy sheet.
namespace PrivacyNote {

struct Paragraph {
    QString lead;
    QString text; // begins with a space, or is empty

    bool operator==(const Paragraph &) const = default;
};

QString title();
const QList<Paragraph> &paragraphs();
QString markdown();

} // namespace PrivacyNote

} // namespace corvelle
