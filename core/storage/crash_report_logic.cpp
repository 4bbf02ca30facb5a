/*
 * Picks crash files to report, replaces home folders in their text with "~" and packs the result
 * into a size-limited JSON body, then supplies the wording of a privacy note. The steps are
 * separate functions that share no changing state and do not call each other. requestBody sends on
 * the report text as given, so a caller has to run it through stripHomePath first. The note is
 * kept as pairs of lead and text, which markdown joins into one document.
 */
#include "core/storage/crash_report_logic.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace corvelle {

namespace CrashReportLogic {

namespace {

// Characters that continue a path component; a match must not be preceded or followed by one.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-')
        || c == QLatin1Char('~');
}

// The path must not be empty, since an empty match may never move `from` forward; stripHomePath
// checks this. With the path /srv/bo, "/srv/bob /srv/bo/x" becomes "/srv/bob ~/x".
QString replaceWholeComponents(const QString &text, const QString &path)
{
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(path, from);
        if (at < 0)
            break;
        const qsizetype end = at + path.size();
        const bool startsComponent = at == 0 || !isNameChar(text.at(at - 1));
        const bool endsComponent = end == text.size() || !isNameChar(text.at(end));
        if (startsComponent && endsComponent) {
            out += QStringView(text).mid(from, at - from);
            out += QLatin1Char('~');
            from = end;
        } else {
            // Moves on by one character only, so an occurrence overlapping the rejected one is
            // still found.
            out += QStringView(text).mid(from, at + 1 - from);
            from = at + 1;
        }
    }
    out += QStringView(text).mid(from);
    return out;
}

const QRegularExpression &userFolderPattern()
{
    // Built once, on first use. A name stops before the next slash, so /home/li/app becomes ~/app.
    // /root has no name after it, hence the lookahead: /root/x matches, /rootfs does not.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:/Users/[^/\s"']+|/home/[^/\s"']+|/root(?=[/\s"']|$)))"));
    return pattern;
}

QByteArray body(
    const QString &appVersion, const QString &osVersion, const QString &model, const QString &report)
{
    QJsonObject object;
    object.insert(QStringLiteral("appVersion"), appVersion);
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("osVersion"), osVersion);
    object.insert(QStringLiteral("report"), report);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString truncationMarker()
{
    return QStringLiteral("\n") + QChar(0x2026) + QStringLiteral("[truncated]");
}

bool isReportFile(const QString &fileName, const QString &appName)
{
    // The name's start is compared with its case, the extension without, so ".IPS" passes too.
    return fileName.startsWith(appName) && fileName.toLower().endsWith(QLatin1String(".ips"));
}

QStringList newReports(
    const QList<CrashReportCandidate> &files, const QDateTime &after, const QString &appName)
{
    QList<CrashReportCandidate> fresh;
    for (const CrashReportCandidate &file : files) {
        if (isReportFile(QFileInfo(file.url).fileName(), appName) && file.modified > after)
            fresh.append(file);
    }
    std::stable_sort(fresh.begin(), fresh.end(),
        [](const CrashReportCandidate &a, const CrashReportCandidate &b) { return a.modified < b.modified; });
    QStringList urls;
    for (const CrashReportCandidate &file : fresh)
        urls.append(file.url);
    return urls;
}

QString stripHomePath(const QString &report, const QString &home)
{
    QString homePath = home;
    // With the slash left on, /srv/bo/x would not match: the character after the match would be
    // "x", which continues a name. A lone "/" is kept and skipped below.
    while (homePath.size() > 1 && homePath.endsWith(QLatin1Char('/')))
        homePath.chop(1);
    QString text = report;
    // Must come before the general pattern. For the home /home/lab/li, the pattern would leave
    // ~/li, and the home path could no longer be found.
    if (!homePath.isEmpty() && homePath != QLatin1String("/"))
        text = replaceWholeComponents(text, homePath);
    const QRegularExpression &pattern = userFolderPattern();
    if (!pattern.isValid())
        return text;
    return text.replace(pattern, QStringLiteral("~"));
}

QByteArray requestBody(const QString &appVersion, const QString &osVersion, const QString &model,
    const QString &report, qint64 maxBytes)
{
    const QByteArray whole = body(appVersion, osVersion, model, report);
    if (whole.size() <= maxBytes)
        return whole;

    // Grapheme boundaries, so a cut never splits an emoji or a letter from its accent.
    QList<qsizetype> boundaries { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, report);
    while (finder.toNextBoundary() != -1)
        boundaries.append(finder.position());
    // The last entry has to be the full length. Entry n is where a cut after n characters falls:
    // "e", a combining accent and "x" give 0, 2, 3.
    if (boundaries.last() != report.size())
        boundaries.append(report.size());

    const QString marker = truncationMarker();
    // Builds the real body for each try, because escaping and UTF-8 make the size uneven: a quote
    // takes two bytes, an emoji at least three.
    const auto bodyFor = [&](qsizetype characters) {
        return body(appVersion, osVersion, model, report.left(boundaries.at(characters)) + marker);
    };
    qsizetype lo = 0;
    qsizetype hi = boundaries.size() - 1;
    while (lo < hi) {
        // Rounded up so that the search ends: with lo 3 and hi 4, rounding down would try 3 again
        // and again.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (bodyFor(mid).size() <= maxBytes)
            lo = mid;
        else
            hi = mid - 1;
    }
    // If no character fits, lo is still 0 and the report consists of the marker alone.
    return bodyFor(lo);
}

} // namespace CrashReportLogic

namespace PrivacyNote {

QString title()
{
    return QStringLiteral("Privacy");
}

const QList<Paragraph> &paragraphs()
{
    static const QList<Paragraph> list {
        { QStringLiteral("Everything stays on this computer."),
            QStringLiteral(" Recordings, camera, voice, speaker notes and transcripts are saved only on this "
                           "computer, in "
                           "your library folder. Speech is transcribed on this computer.") },
        { QStringLiteral("Updates."),
            QStringLiteral(" Once a day the app asks the update server whether a new version exists. That "
                           "request carries "
                           "the app version and operating system version, nothing else.") },
        { QStringLiteral("Crash reports."),
            QStringLiteral(" Off until you turn them on. A report has the crash details and computer model. "
                           "It never has "
                           "your recordings, screen or voice.") },
        { QStringLiteral("No accounts, ads or tracking."), QString() },
    };
    return list;
}

// The space between the bold lead and its text comes from the text itself, so a paragraph with
// empty text ends cleanly after the lead.
QString markdown()
{
    QStringList parts;
    for (const Paragraph &paragraph : paragraphs())
        parts.append(QStringLiteral("**") + paragraph.lead + QStringLiteral("**") + paragraph.text);
    return QStringLiteral("# Privacy\n\n") + parts.join(QStringLiteral("\n\n")) + QStringLiteral("\n");
}

} // namespace PrivacyNote

} // namespace corvelle
