/*
 * Caches each bundle's transcript text together with its file's stamp, and updates the cache
 * without reading files on the GUI thread. refresh() hands a copy of the known stamps to a pool
 * worker, which reads what differs and posts the results back; m_entries is touched only outside
 * the worker, so it needs no lock. follow() ties this to library reloads, and text() answers from
 * the cache alone.
 */
#include "app/library/transcript_index.h"

#include "app/state/app_state.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

namespace corvelle {

namespace {

QString transcriptPath(const QString &bundle)
{
    return QDir(bundle).filePath(BundleFile::transcript);
}

} // namespace

TranscriptIndex::TranscriptIndex(QObject *parent)
    : QObject(parent)
{
}

TranscriptIndex::~TranscriptIndex() = default;

TranscriptIndex &TranscriptIndex::shared()
{
    static TranscriptIndex *index = new TranscriptIndex(); // lives as long as the process
    return *index;
}

void TranscriptIndex::follow(AppState &app)
{
    // A second connection for the same state would start two refreshes per reload.
    if (m_followed.contains(&app))
        return;
    m_followed.append(&app);
    const auto reload = [this, &app] {
        QStringList bundles;
        for (const LibraryItem &item : app.library())
            bundles.append(item.bundle.url);
        refresh(bundles);
    };
    connect(&app, &AppState::libraryChanged, this, reload);
    // Only the address is used here. Left in the list, it would make a later state at the same
    // address look already followed.
    connect(&app, &QObject::destroyed, this, [this, &app] { m_followed.removeAll(&app); });
    // The library may have been loaded before this call, with no further signal to come.
    reload();
}

std::optional<QString> TranscriptIndex::text(const QString &bundlePath) const
{
    const auto found = m_entries.constFind(bundlePath);
    if (found == m_entries.cend())
        return std::nullopt;
    return found->text;
}

bool TranscriptIndex::covers(const QStringList &bundles) const
{
    // Entries kept from an earlier refresh may be stale until the running check has answered.
    if (!m_checking.isEmpty())
        return false;
    for (const QString &bundle : bundles) {
        if (!m_entries.contains(bundle))
            return false;
    }
    return true;
}

void TranscriptIndex::refresh(const QStringList &bundles)
{
    QHash<QString, FileStamp> known;
    for (const QString &bundle : bundles) {
        if (const auto found = m_entries.constFind(bundle); found != m_entries.cend())
            known.insert(bundle, found->stamp);
    }
    // Forget bundles no longer listed: a new project in a trashed one's folder starts afresh.
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = bundles.contains(it.key()) ? std::next(it) : m_entries.erase(it);
    m_checking = bundles;
    // If refresh 2 starts before refresh 1 answers, answer 1 is dropped. Nothing is lost: the
    // stamps given to refresh 2 lack those results, so it reads the same changes itself.
    const int generation = ++m_generation;
    QPointer<TranscriptIndex> self(this);
    QThreadPool::globalInstance()->start([self, bundles, known, generation] {
        struct Read {
            QString bundle;
            FileStamp stamp;
            QString text;
        };
        // Also takes in a newly listed bundle without a transcript: its empty text is stored, so
        // covers() can count it as checked.
        QList<Read> changed;
        for (const QString &bundle : bundles) {
            const FileStamp stamp = FileStamp::of(transcriptPath(bundle));
            const auto found = known.constFind(bundle);
            if (found != known.cend() && *found == stamp)
                continue;
            // Read the stamp before the words: a rewrite in between shows up as a change next time.
            changed.append({ bundle, stamp,
                stamp.exists ? ProjectLibrary::transcriptText(ProjectBundle(bundle)) : QString() });
        }
        // The index may be gone by now, so qApp is the context object, and self is tested only
        // once the call runs on the application's thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, changed, generation] {
                // A later refresh has its own reading under way; this one's answer may be of bundles it
                // forgot.
                if (!self || generation != self->m_generation)
                    return;
                for (const Read &read : changed)
                    self->m_entries.insert(read.bundle, { read.stamp, read.text });
                // Cleared before the signals, so a slot that calls covers() already sees the
                // finished state.
                self->m_checking.clear();
                if (!changed.isEmpty())
                    Q_EMIT self->updated();
                Q_EMIT self->covered();
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvelle
