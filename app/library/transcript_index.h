#pragma once

#include "app/platform/file_stamp.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvelle {

class AppState;

// The lower-cased spoken words of each project's transcript, by bundle path, for both library
// searches. refresh() checks every listed bundle's transcript.json on a worker (size, nanosecond
// mtime, inode) and reads only new or changed ones, so a transcript written or corrected after the
// first search is seen after the next library reload. GUI thread only; the reading is the worker's.
class TranscriptIndex : public QObject {
    Q_OBJECT

public:
    explicit TranscriptIndex(QObject *parent = nullptr);
    ~TranscriptIndex() override;

    static TranscriptIndex &shared();

    // The text known for a bundle (empty for a project without transcript), or nothing while the
    // bundle has not been read yet.
    std::optional<QString> text(const QString &bundlePath) const;
    // Whether every one of `bundles` has been checked by the latest refresh.
    bool covers(const QStringList &bundles) const;
    // Checks these bundles against their files; bundles left out are forgotten.
    void refresh(const QStringList &bundles);
    // Refreshes after every library reload of `app`; once per state, however many screens ask.
    void follow(AppState &app);

Q_SIGNALS:
    // Texts arrived; the searches filter again.
    void updated();
    // A refresh has checked every bundle it was given.
    void covered();

private:
    struct Entry {
        FileStamp stamp;
        QString text;
    };
    QHash<QString, Entry> m_entries;
    QStringList m_checking; // the bundles of the latest refresh, until it has answered
    int m_generation = 0;
    QList<const AppState *> m_followed;
};

} // namespace corvelle
