/*
 * Answers image requests from a cache and decodes what it lacks on a thread pool. image() looks
 * the key up and, on a miss, marks it pending and starts decode() on a worker. The result is
 * posted back to the cache's own thread, which stores it through insert() and then emits the
 * signals. The list holds the images in order of use and the hash holds iterators into it, so the
 * two must change together.
 */
#include "app/ui/thumbnail_cache.h"

#include "core/storage/image_file.h"

#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace corvelle {

ThumbnailCache::ThumbnailCache(qint64 budgetBytes, QObject *parent)
    : QObject(parent)
    , m_budget(budgetBytes)
{
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
    m_pool.setThreadPriority(QThread::LowPriority);
}

ThumbnailCache::~ThumbnailCache()
{
    // Decodes that have not started are dropped, and the running ones are waited for while the
    // object is still whole.
    m_pool.clear();
    m_pool.waitForDone();
}

ThumbnailCache &ThumbnailCache::shared()
{
    static ThumbnailCache *cache = new ThumbnailCache(); // lives as long as the process
    return *cache;
}

QString ThumbnailCache::keyFor(const QString &path, const FileStamp &stamp, const QSize &size)
{
    // The separators keep the numbers apart: size 12 with second 3 must not read like size 1 with
    // second 23.
    return path + QLatin1Char('\n') + QString::number(stamp.size) + QLatin1Char(':')
        + QString::number(stamp.mtimeSec) + QLatin1Char('.') + QString::number(stamp.mtimeNsec)
        + QLatin1Char(':') + QString::number(stamp.inode) + QLatin1Char(':') + QString::number(size.width())
        + QLatin1Char('x') + QString::number(size.height());
}

QImage ThumbnailCache::decode(const QString &path, const QSize &devicePixels)
{
    if (path.isEmpty() || devicePixels.isEmpty())
        return {};
    // Through the bundle reader: a FIFO or device named like a thumbnail must not block the worker.
    bool tooLarge = false;
    QImage image = ImageFile::read(
        path,
        [&](const QSize &source) {
            if (!source.isValid() || source.isEmpty()
                || qint64(source.width()) * source.height() > maxSourcePixels) {
                // Asks for a single pixel so that little is decoded; the flag then turns the
                // result into a null image.
                tooLarge = true;
                return QSize(1, 1);
            }
            // Cover the drawn size with the aspect kept; never scale up.
            QSize scaled = source.scaled(devicePixels, Qt::KeepAspectRatioByExpanding);
            // For a 320x320 request, a 1920x1080 source becomes 568x320, while a 200x100 source
            // would have to grow to 640x320 and so keeps its own size.
            if (scaled.width() > source.width() || scaled.height() > source.height())
                scaled = source;
            return scaled.expandedTo(QSize(1, 1));
        },
        true);
    if (image.isNull() || tooLarge)
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool ThumbnailCache::isSettled(const QString &path, const QSize &devicePixels) const
{
    // Looks only at the index, so asking does not change which entry is evicted next.
    const QString key = keyFor(path, FileStamp::of(path), devicePixels);
    return m_index.contains(key);
}

QImage ThumbnailCache::image(const QString &path, const QSize &devicePixels)
{
    if (path.isEmpty() || devicePixels.isEmpty())
        return {};
    const FileStamp stamp = FileStamp::of(path);
    if (!stamp.exists)
        return {};
    const QString key = keyFor(path, stamp, devicePixels);
    if (const auto found = m_index.constFind(key); found != m_index.cend()) {
        // Splicing moves the list node without copying it, so the iterators held in m_index stay
        // valid.
        m_lru.splice(m_lru.begin(), m_lru, *found);
        return (*found)->image;
    }
    if (m_pending.contains(key))
        return {};
    // The key stays here until the result is delivered, so repeated requests in the meantime do
    // not start a second decode.
    m_pending.insert(key);
    QPointer<ThumbnailCache> self(this);
    m_pool.start([self, key, path, devicePixels] {
        const QImage image = decode(path, devicePixels);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, key, path, image] {
                if (!self)
                    return;
                // The entry is stored before `loaded` goes out, so a slot that calls image() again
                // finds it. If such a slot starts another request, m_pending is no longer empty
                // and `idle` waits for that one.
                self->m_pending.remove(key);
                self->insert(key, image);
                Q_EMIT self->loaded(path);
                if (self->m_pending.isEmpty())
                    Q_EMIT self->idle();
            },
            Qt::QueuedConnection);
    });
    return {};
}

void ThumbnailCache::insert(const QString &key, const QImage &image)
{
    m_lru.push_front({ key, image });
    m_index.insert(key, m_lru.begin());
    m_cost += image.sizeInBytes();
    // m_cost is the sum of the bytes of the listed images. Eviction runs from the least recent end
    // and spares the newest entry, even when that one alone exceeds the budget.
    while (m_cost > m_budget && m_lru.size() > 1) {
        Entry &last = m_lru.back();
        m_cost -= last.image.sizeInBytes();
        m_index.remove(last.key);
        m_lru.pop_back();
    }
}

} // namespace corvelle
