/*
 * Exercises the GIF writer through the arithmetic of its frame delays, a whole animation written
 * to disk, and a destination that can't be opened. The animation test checks the raw bytes first,
 * then hands the file to ffprobe for packet durations and to ffmpeg for decoded pixels, so both
 * programs must be runnable. Its source frames differ only in the square's position, which lets
 * file size and final pixels show whether changed regions are stored and composed properly.
 */
#include "core/render/gif_writer.h"

#include "support/export_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// A gradient backdrop with a red square moving right by 2 px a frame.
QImage movingSquare(int width, int height, int k)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        // qRgb sets alpha to 255, so these values are already valid in the premultiplied format.
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(x * 255 / width, y * 255 / height, 128);
    }
    QPainter p(&image);
    p.fillRect(4 + 2 * k, 20, 16, 16, QColor(230, 20, 20));
    return image;
}

} // namespace

TEST(GifWriter, DelaysAreWholeCentisecondsThatAddUpToTheDuration)
{
    qint64 sum = 0;
    for (qint64 k = 0; k < 150; ++k) {
        // At 15 fps a frame lasts 6.67 cs, so whole delays must mix 6 and 7; 150 frames last 10 s,
        // or 1000 cs.
        const int d = GifWriter::delayCentiseconds(k, 15);
        EXPECT_TRUE(d == 6 || d == 7) << k;
        sum += d;
    }
    EXPECT_EQ(sum, 1000);
    EXPECT_EQ(GifWriter::delayCentiseconds(0, 60) + GifWriter::delayCentiseconds(1, 60)
                  + GifWriter::delayCentiseconds(2, 60),
              5);
}

TEST(GifWriter, WritesALoopingAnimationOfChangedRegions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.gif"));
    const int frames = 30;
    {
        // The inner scope destroys the writer before the file is opened for reading.
        GifWriter writer(path, 96, 64, 15);
        for (int k = 0; k < frames; ++k)
            writer.addFrame(movingSquare(96, 64, k));
        writer.addFrame(movingSquare(96, 64, frames - 1)); // unchanged frame still takes its time
        writer.finish();
        EXPECT_EQ(writer.framesWritten(), frames + 1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("GIF89a"));
    // The explicit length keeps the embedded zero bytes: 11 characters, 4 escaped bytes and the
    // literal's own terminating zero make 16.
    EXPECT_TRUE(bytes.contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16))) << "loops forever";
    // Only the square's neighbourhood is stored after the first frame.
    EXPECT_LT(bytes.size(), 96 * 64 + frames * 600);

    QByteArray out;
    ASSERT_EQ(corvelle::test::runProgram(QStringLiteral("ffprobe"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                          QStringLiteral("packet=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                                         &out),
              0);
    // Trimming drops the final newline, which would otherwise add an empty entry to the count.
    const QList<QByteArray> durations = out.trimmed().split('\n');
    ASSERT_EQ(durations.size(), frames + 1);
    int total = 0;
    for (const QByteArray &d : durations)
        total += d.trimmed().toInt();
    // 31 frames at 15 fps take 206.67 cs, so the rounded total is 207.
    EXPECT_EQ(total, int(std::llround(100.0 * (frames + 1) / 15)));

    // The last frame, composed by a decoder, shows the square where it ended and the backdrop elsewhere.
    QByteArray raw;
    // The filter counts frames from 0, so 29 picks the last moved frame, not the repeat after it.
    // The backslash stops ffmpeg from reading the comma as a filter separator.
    ASSERT_EQ(corvelle::test::runProgram(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                          QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(frames - 1),
                                          QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                          QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                          QStringLiteral("-")},
                                         &raw),
              0);
    ASSERT_EQ(raw.size(), 96 * 64 * 3);
    const auto at = [&](int x, int y) { return QColor(quint8(raw[(y * 96 + x) * 3]), quint8(raw[(y * 96 + x) * 3 + 1]), quint8(raw[(y * 96 + x) * 3 + 2])); };
    // 4 + 58 + 8 = 70, the middle of a square covering x 62 to 77.
    const int squareX = 4 + 2 * (frames - 1) + 8;
    EXPECT_GT(at(squareX, 28).red(), 200);
    EXPECT_LT(at(squareX, 28).green(), 60);
    const QColor backdrop = at(10, 28); // where the square started
    // Expected red is 26 and green 111; the tolerance leaves room for a GIF palette of at most 256
    // colours.
    EXPECT_NEAR(backdrop.red(), 10 * 255 / 96, 24);
    EXPECT_NEAR(backdrop.green(), 28 * 255 / 64, 24);
}

TEST(GifWriter, UnwritableDestinationIsRefused)
{
    try {
        GifWriter writer(QStringLiteral("/nonexistent-folder/x.gif"), 10, 10, 15);
        FAIL();
    } catch (const GifWriterError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("GIF destination"));
    }
}
