/*
 * Tests the parts behind a sidebar without building the sidebar widget: duration text, the pick of
 * recent clips, the drag payload and its parser, thumbnails, and a row of toggle chips. Clip
 * entries come from one helper that places them on a fixed UTC day, so their order depends on the
 * given time alone. Widgets are rendered into images and judged by their pixels.
 */
#include "app/ui/clip_drag.h"
#include "app/ui/multi_chips.h"
#include "app/ui/theme.h"
#include "app/ui/thumb.h"
#include "app/ui/thumbnail_cache.h"
#include "app/window/sidebar.h"
#include "tests/support/fifo_reader_guard.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace corvelle;

namespace {

// Without a name the entry is called after its time, so an order check can read the times
// directly. Two clips made with the same time are equal instants but still have different ids.
ClipEntry clipAt(const QString &time, const QString &name = {})
{
    ClipEntry entry;
    entry.clip.id = QUuid::createUuid();
    entry.clip.recordedAt = QDateTime(QDate(2026, 3, 1), QTime::fromString(time, QStringLiteral("hh:mm")), QTimeZone::utc());
    entry.name = name.isEmpty() ? time : name;
    return entry;
}

QStringList names(const QList<ClipEntry> &entries)
{
    QStringList out;
    for (const ClipEntry &e : entries)
        out.append(e.name);
    return out;
}

} // namespace

TEST(SidebarDurationText, RoundsHalvesAwayAndGrowsMinutes)
{
    // Seconds are rounded before they are split: 59.5 becomes 60 and shows as 01:00, and 3599.6
    // becomes 3600. Minutes do not roll over into hours, so 6000 seconds give 100:00. NaN,
    // infinity and a value far beyond any integer type all show as zero.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        { 0, "00:00" },
        { 59.4, "00:59" },
        { 59.5, "01:00" },
        { 3599.6, "60:00" },
        { 6000, "100:00" },
        { std::nan(""), "00:00" },
        { std::numeric_limits<double>::infinity(), "00:00" },
        { 1e300, "00:00" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sidebarDurationText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(SidebarRecentClips, NewestFirstCutToThreeEqualInstantsKeepOrder)
{
    const QList<ClipEntry> four{ clipAt("10:00"), clipAt("12:00"), clipAt("11:00"), clipAt("09:00") };
    EXPECT_EQ(names(Sidebar::recentClips(four)), (QStringList{ "12:00", "11:00", "10:00" }));

    // b and c share 10:00 and must keep their input order, which calls for a stable sort; a, at
    // 08:00, moves behind them.
    const QList<ClipEntry> ties{ clipAt("08:00", "a"), clipAt("10:00", "b"), clipAt("10:00", "c") };
    EXPECT_EQ(names(Sidebar::recentClips(ties)), (QStringList{ "b", "c", "a" }));
    EXPECT_TRUE(Sidebar::recentClips({}).isEmpty());
}

TEST(ClipDrag, PayloadIsPrefixAndUpperCaseUuidOnly)
{
    ClipEntry entry = clipAt("10:00");
    entry.clip.id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301")); // read in lower case
    // QUuid writes its text in lower case, so the payload has to convert the id to upper case but
    // leave the prefix as it is.
    EXPECT_EQ(ClipDrag::payload(entry), QStringLiteral("corvelle-clip:3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    std::unique_ptr<QMimeData> data(ClipDrag::mimeData(entry));
    EXPECT_EQ(data->formats(), QStringList{ QStringLiteral("text/plain") });
    EXPECT_EQ(data->text(), ClipDrag::payload(entry));
}

TEST(ClipDrag, ParserAcceptsOnlyALibraryClip)
{
    // A well-formed id is not enough, because it must belong to a clip in the given list. The
    // known clip stands second, so a lookup that only tried the first entry would fail.
    const ClipEntry known = clipAt("10:00");
    const QList<ClipEntry> library{ clipAt("09:00"), known };
    const QString uuid = known.id().toString(QUuid::WithoutBraces).toUpper();

    const auto parsed = ClipDrag::parse(ClipDrag::payload(known), library);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->id(), known.id());
    EXPECT_TRUE(ClipDrag::parse(QStringLiteral("corvelle-clip:") + uuid.toLower(), library)); // case-insensitive

    // Rejected are a missing, malformed or unknown id, extra characters after or before the
    // payload, and a missing prefix. The prefix is case-sensitive although the id is not. Braces
    // are listed because QUuid itself would accept them.
    const QString foreign[] = {
        QStringLiteral("corvelle-clip:"),
        QStringLiteral("corvelle-clip:not-a-uuid"),
        QStringLiteral("corvelle-clip:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
        QStringLiteral("corvelle-clip:") + uuid + QStringLiteral("\n"),
        QStringLiteral("corvelle-clip:") + uuid + QStringLiteral("x"),
        QStringLiteral("corvelle-clip:{") + uuid + QStringLiteral("}"),
        QStringLiteral(" corvelle-clip:") + uuid,
        QStringLiteral("CORVELLE-CLIP:") + uuid,
        uuid,
    };
    for (const QString &text : foreign)
        EXPECT_FALSE(ClipDrag::parse(text, library)) << text.toStdString();
}

TEST(Thumb, CropsAWideImageToFillAndIsPlainWithout)
{
    // Green bands at the left and right quarters, red between: a square tile must show only red.
    QImage wide(80, 40, QImage::Format_RGB32);
    wide.fill(Qt::green);
    // The temporary painter is destroyed at the end of this statement, so painting has ended
    // before the image is used.
    QPainter(&wide).fillRect(20, 0, 40, 40, Qt::red);

    Thumb thumb;
    thumb.resize(40, 40);
    thumb.setImage(wide);
    const QImage shot = test::renderWidget(thumb);
    for (QPoint p : { QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39), QPoint(20, 20) })
        EXPECT_TRUE(test::sameColor(shot.pixelColor(p), Qt::red, 40)) << p.x() << "," << p.y();

    // The tile needs 40 of the 80 columns at full height, so (80 - 40) / 2 = 20 are cut from each
    // side.
    EXPECT_EQ(Thumb::cropRect(QSizeF(80, 40), QSizeF(40, 40)), QRectF(20, 0, 40, 40));

    Thumb empty;
    empty.resize(34, 22);
    const QImage plain = test::renderWidget(empty);
    EXPECT_TRUE(test::sameColor(plain.pixelColor(0, 0), Theme::raised()));
    EXPECT_TRUE(test::sameColor(plain.pixelColor(33, 21), Theme::raised()));
}

TEST(SidebarThumbnail, MissingOrCorruptFileGivesNoImage)
{
    QTemporaryDir dir;
    const QString corrupt = dir.filePath(QStringLiteral("thumbnail.jpg"));
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a jpeg");
    file.close();
    EXPECT_TRUE(ThumbnailCache::decode(corrupt, QSize(34, 22)).isNull());
    EXPECT_TRUE(ThumbnailCache::decode(dir.filePath(QStringLiteral("gone.jpg")), QSize(34, 22)).isNull());
    {
        // A FIFO in the thumbnail's place is refused at once, never waited on.
        test::FifoReaderGuard fifo(dir.filePath(QStringLiteral("fifo.jpg")));
        ASSERT_TRUE(fifo.made());
        EXPECT_TRUE(ThumbnailCache::decode(dir.filePath(QStringLiteral("fifo.jpg")), QSize(34, 22)).isNull());
        EXPECT_FALSE(fifo.rescued());
    }

    // A large picture decodes no smaller than the tile in either direction.
    QImage big(1280, 720, QImage::Format_RGB32);
    big.fill(Qt::blue);
    const QString good = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(good));
    // Height decides the scale here: 1280 by 720 shrunk to a height of 44 is about 78 wide, which
    // still covers 68, while fitting the width would leave only about 38 rows. The upper limit of
    // 200 shows that the picture was really reduced.
    const QImage read = ThumbnailCache::decode(good, QSize(68, 44));
    EXPECT_GE(read.width(), 68);
    EXPECT_GE(read.height(), 44);
    EXPECT_LT(read.width(), 200);
}

TEST(MultiChips, EmptyDrawsNothingAndAClickOnlyAsks)
{
    // With a count of zero the size must come out empty without any need for the callbacks, which
    // are null.
    MultiChips none({ 0, nullptr, nullptr, nullptr });
    EXPECT_TRUE(none.sizeHint().isEmpty());

    // The set belongs to the caller. The chips ask it for each state and report a click by index,
    // so a click alone changes nothing on screen.
    QSet<int> on{ 1 };
    QList<int> toggled;
    const QStringList labels{ "Silences", "Filler words" };
    MultiChips chips({ 2, [&](int i) { return on.contains(i); }, [&](int i) { toggled.append(i); },
                       [&](int i) { return labels[i]; } });
    chips.resize(chips.sizeHint());
    const QList<QRectF> rects = chips.chipRects();
    ASSERT_EQ(rects.size(), 2);
    EXPECT_EQ(rects[0].height(), MultiChips::chipHeight);
    // QRectF::right() is the true edge, not one less as with QRect, so the difference is exactly
    // the spacing.
    EXPECT_DOUBLE_EQ(rects[1].left() - rects[0].right(), MultiChips::spacing);

    const QImage before = test::renderWidget(chips);
    test::click(chips, rects[0].center().toPoint());
    EXPECT_EQ(toggled, QList<int>{ 0 });
    EXPECT_EQ(test::renderWidget(chips), before); // the caller's answer has not changed
    on.insert(0);
    // Nothing tells the widget that the set has changed, so the caller follows the change with a
    // refresh.
    chips.refresh();
    EXPECT_NE(test::renderWidget(chips), before);
}
