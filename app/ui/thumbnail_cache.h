#pragma once

#include "app/platform/file_stamp.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <list>

namespace corvelle {

// The thumbnails of the library views, decoded on low-priority workers at the size they are drawn
// (device pixels, the picture scaled to cover that size) and kept in one LRU cache of at most
// `budgetBytes`. A key is the file's path and stamp (size, nanosecond mtime, inode) and the size, so a
// rewritten thumbnail is read again. A file that is no image, is cut short or is absurdly large gives
// a null image (the views' placeholder) and is not retried until it changes. GUI thread only.
class ThumbnailCache : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 defaultBudget = 128ll * 1024 * 1024;
    // Larger pictures are not decoded at all: a header can claim any size.
    static constexpr qint64 maxSourcePixels = 100ll * 1000 * 1000;

    explicit ThumbnailCache(qint64 budgetBytes = defaultBudget, QObject *parent = nullptr);
    ~ThumbnailCache() override;

    static ThumbnailCache &shared();

    // The decoded picture, or a null image while it loads (a request is started) or when it cannot be
    // read. `loaded` follows once a started request finishes.
    QImage image(const QString &path, const QSize &devicePixels);
    // Whether image() would answer from the cache now (also with a null result for a bad file).
    bool isSettled(const QString &path, const QSize &devicePixels) const;
    int pendingCount() const { return int(m_pending.size()); }
    qint64 costBytes() const { return m_cost; }

    // Decodes synchronously: the picture scaled to cover `devicePixels`, null for anything unreadable.
    static QImage decode(const QString &path, const QSize &devicePixels);

Q_SIGNALS:
    void loaded(const QString &path);
    // No request is pending any more.
    void idle();

private:
    struct Entry {
        QString key;
        QImage image;
    };
    static QString keyFor(const QString &path, const FileStamp &stamp, const QSize &size);
    void insert(const QString &key, const QImage &image);

    qint64 m_budget;
    qint64 m_cost = 0;
    std::list<Entry> m_lru; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    QSet<QString> m_pending;
    QThreadPool m_pool;
};

} // namespace corvelle
