// The library's thumbnail cache: decoding off the GUI thread at the drawn size, bad files, rewrites and
// the memory budget.
#include "app/ui/thumbnail_cache.h"

#include "support/storage_fixtures.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace corvelle {
namespace {

// Encodes in memory, so each test chooses its own dimensions and colour and no picture files have
// to ship with it.
QByteArray jpeg(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// A real JPEG whose frame header claims 60000 × 60000.
QByteArray hugeHeaderJpeg()
{
    QByteArray bytes = jpeg(16, 16, Qt::red);
    // A frame marker (FF C0 or FF C2) is followed by two length bytes and one precision byte, so
    // height and width, two big-endian bytes each, start at i + 5. 0xEA60 is 234 × 256 + 96 =
    // 60000. The last byte replaced is i + 8, which the loop's bound keeps inside the array.
    for (qsizetype i = 0; i + 8 < bytes.size(); ++i) {
        if (uchar(bytes[i]) == 0xFF && (uchar(bytes[i + 1]) == 0xC0 || uchar(bytes[i + 1]) == 0xC2)) {
            const char dims[] = { char(0xEA), char(0x60), char(0xEA), char(0x60) }; // 60000, 60000
            bytes.replace(i + 5, 4, QByteArray(dims, 4));
            break;
        }
    }
    return bytes;
}

// Gives the final answer for a path and size: the picture, or a null image once the decode has
// failed. A null image alone is ambiguous, as a running decode gives it too, so isSettled() tells
// the two apart.
QImage loaded(ThumbnailCache &cache, const QString &path, QSize size)
{
    QImage image = cache.image(path, size);
    if (!image.isNull() || cache.isSettled(path, size))
        return image;
    test::waitUntil([&] { return cache.isSettled(path, size); });
    return cache.image(path, size);
}

TEST(ThumbnailCache, DecodesOffTheGuiThreadAtTheDrawnSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thumbnail.jpg"));
    test::writeFile(path, jpeg(1280, 720, Qt::blue));
    ThumbnailCache cache;
    QSignalSpy loadedSpy(&cache, &ThumbnailCache::loaded);
    EXPECT_TRUE(cache.image(path, QSize(320, 180)).isNull()) << "the first ask only starts the decode";
    ASSERT_TRUE(test::waitUntil([&] { return loadedSpy.size() == 1; }));
    const QImage image = cache.image(path, QSize(320, 180));
    ASSERT_FALSE(image.isNull());
    // File and tile are both 16:9, so the scale is exactly 1/4. For the square tile below it is
    // 100/720, and 1280 × 100 / 720 = 177.8 is expected cut to 177.
    EXPECT_EQ(image.size(), QSize(320, 180));
    // A square tile gets the picture covering it: the short side fits, the long side overhangs.
    EXPECT_EQ(loaded(cache, path, QSize(100, 100)).size(), QSize(177, 100));
    // Never scaled up.
    EXPECT_EQ(loaded(cache, path, QSize(2560, 1440)).size(), QSize(1280, 720));
}

TEST(ThumbnailCache, BadFilesGiveThePlaceholderAndAreNotRetriedUntilChanged)
{
    QTemporaryDir dir;
    const QString notImage = dir.filePath(QStringLiteral("text.jpg"));
    const QString truncated = dir.filePath(QStringLiteral("cut.jpg"));
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    test::writeFile(notImage, "not a picture at all");
    test::writeFile(truncated, jpeg(640, 360, Qt::green).left(200));
    test::writeFile(huge, hugeHeaderJpeg());
    ThumbnailCache cache;
    // The count is read straight after the ask, so the missing file has to be noticed in image()
    // itself and not by a decode.
    EXPECT_TRUE(cache.image(dir.filePath(QStringLiteral("missing.jpg")), QSize(320, 180)).isNull());
    EXPECT_EQ(cache.pendingCount(), 0) << "a missing file starts no decode";
    for (const QString &path : { notImage, truncated, huge }) {
        QImage image = loaded(cache, path, QSize(320, 180));
        EXPECT_TRUE(image.isNull()) << path.toStdString();
    }
    EXPECT_EQ(cache.pendingCount(), 0);
    cache.image(notImage, QSize(320, 180));
    EXPECT_EQ(cache.pendingCount(), 0) << "a settled bad file starts no second decode";
    // Rewritten as a picture, the same path is read again.
    test::writeFile(notImage, jpeg(64, 36, Qt::red));
    EXPECT_FALSE(loaded(cache, notImage, QSize(64, 36)).isNull());
}

TEST(ThumbnailCache, KeepsWithinItsBudgetDroppingTheLeastRecent)
{
    QTemporaryDir dir;
    // A 100 × 100 picture at 4 bytes per pixel costs 40000, so the budget of 80010 holds two and a
    // third has to push one out.
    const qint64 one = 100 * 100 * 4;
    ThumbnailCache cache(2 * one + 10);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(dir.filePath(QStringLiteral("%1.jpg").arg(i)));
        test::writeFile(paths.last(), jpeg(100, 100, Qt::gray));
    }
    loaded(cache, paths[0], QSize(100, 100));
    loaded(cache, paths[1], QSize(100, 100));
    // Asking is what renews an entry: without this line paths[0] would be the oldest and be
    // dropped in place of paths[1].
    cache.image(paths[0], QSize(100, 100)); // now the most recent
    loaded(cache, paths[2], QSize(100, 100));
    EXPECT_LE(cache.costBytes(), 2 * one + 10);
    // isSettled() only looks. Calling image() on the dropped path would start its decode again.
    EXPECT_TRUE(cache.isSettled(paths[0], QSize(100, 100)));
    EXPECT_FALSE(cache.isSettled(paths[1], QSize(100, 100)));
    EXPECT_TRUE(cache.isSettled(paths[2], QSize(100, 100)));
}

} // namespace
} // namespace corvelle
