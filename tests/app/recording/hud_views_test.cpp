// The recording panels' texts, keys, taps and geometry, and the tray picture.
#include "app/recording/floating_windows.h"
#include "app/recording/hud_views.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

namespace corvelle {
namespace {

TEST(HudTexts, TimeIsWholeMinutesAndSeconds)
{
    const std::pair<double, const char *> cases[] = { { -0.4, "00:00" }, { -3, "00:00" }, { 59.9, "00:59" },
        { 65.9, "01:05" }, { 134, "02:14" }, { 3725, "62:05" }, { 6000, "100:00" } };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(Hud::timeText(seconds), QLatin1String(text)) << seconds;
    EXPECT_EQ(Hud::notesTextSize(0), 15);
    EXPECT_EQ(Hud::notesTextSize(2), 22);
    EXPECT_EQ(Hud::notesTextSize(7), 18);
    EXPECT_EQ(Hud::notesTextSize(-1), 18);
}

TEST(HudNotes, ArrowKeysAndTapsStayWithinTheLines)
{
    // (current, count, down) → new current
    EXPECT_EQ(Hud::notesLineAfterKey(2, 3, true), 3);
    EXPECT_EQ(Hud::notesLineAfterKey(3, 3, true), 3);
    EXPECT_EQ(Hud::notesLineAfterKey(0, 3, false), 0);
    EXPECT_EQ(Hud::notesLineAfterKey(9, 3, false), 3); // past the end comes back into range
    EXPECT_EQ(Hud::notesLineAfterTap(1, 3, 1), 2);
    EXPECT_EQ(Hud::notesLineAfterTap(2, 3, 0), 0);
    EXPECT_EQ(Hud::notesLineAfterTap(2, 3, 2), 3);
}

TEST(HudViews, OutlineViewAndPanelGeometry)
{
    EXPECT_EQ(Hud::outlineViewSize({ 400, 300 }), QSize(472, 372));
    Hud::RecordingOutlineView view({ 400, 300 }, QStringLiteral("Recording this window"));
    EXPECT_EQ(view.size(), QSize(472, 372));
    const QRect ring = view.cardRegion().boundingRect();
    EXPECT_EQ(ring.topLeft(), QPoint(32, 32));
    EXPECT_GE(ring.bottom(), 344); // the label starts at (36, 344)
    EXPECT_TRUE(view.cardRegion().contains(QPoint(33, 200)));
    EXPECT_FALSE(view.cardRegion().contains(QPoint(200, 200))); // the recorded pixels stay clear

    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(FloatingGeometry::controlBar(screen), QRect(795, 982, 330, 92));
    EXPECT_EQ(FloatingGeometry::bubble(screen), QRect(32, 858, 190, 190));
    EXPECT_EQ(FloatingGeometry::notes(screen), QRect(1572, 4, 344, 344));
    EXPECT_EQ(FloatingGeometry::countdown(screen), QRect(890, 470, 140, 140));
    EXPECT_EQ(FloatingGeometry::outline(QRectF(160, 120, 760, 480)), QRect(124, 84, 832, 552));
}

TEST(HudViews, RefitKeepsCentreAndBottomAndIgnoresTinySizes)
{
    const QRect bar(795, 982, 330, 92);
    EXPECT_EQ(FloatingGeometry::refit(bar, { 220, 92 }), QRect(850, 982, 220, 92));
    EXPECT_EQ(FloatingGeometry::refit(bar, { 20, 100 }), bar);
    EXPECT_EQ(FloatingGeometry::refit(bar, { 100, 20 }), bar);
}

TEST(HudViews, PanelsMeetingTheCaptureMoveBelowAboveLeftRight)
{
    const QRect visible(0, 0, 1920, 1080);
    const QRect bar = FloatingGeometry::controlBar(visible);
    // Clear already: stays.
    EXPECT_EQ(FloatingGeometry::clearOf(bar, QRect(0, 0, 400, 300), visible, 6), bar);
    // A region over the bar's place with room below it: below, at the inset.
    // Room below: below, at the inset, keeping x.
    EXPECT_EQ(FloatingGeometry::clearOf(QRect(100, 100, 100, 50), QRect(50, 120, 300, 100), visible, 6), QRect(100, 226, 100, 50));
    // Below would leave the display: clamped, it still meets the region, so above.
    // Reaching the bottom: above it.
    EXPECT_EQ(FloatingGeometry::clearOf(bar, QRect(700, 600, 500, 480), visible, 6), QRect(795, 502, 330, 92));
    // Full height: left of it, keeping y.
    EXPECT_EQ(FloatingGeometry::clearOf(bar, QRect(700, 0, 500, 1080), visible, 6), QRect(364, 982, 330, 92));
    // The whole display: nowhere on it.
    EXPECT_EQ(FloatingGeometry::clearOf(bar, visible, visible, 6), std::nullopt);
}

TEST(HudViews, MenuBarPictureDotAndPulse)
{
    const QImage image = Hud::menuBarImage(QStringLiteral("02:14"), 0);
    EXPECT_EQ(image.height(), 18);
    // The dot's centre is #FF1010 opaque at p = 0.
    EXPECT_EQ(image.pixelColor(11, 9).rgb(), QColor(0xFF, 0x10, 0x10).rgb());
    EXPECT_EQ(image.pixelColor(11, 9).alpha(), 255);
    const QImage faded = Hud::menuBarImage(QStringLiteral("02:14"), 1);
    EXPECT_LT(qRed(faded.pixel(11, 9)), 0xFF);
    EXPECT_DOUBLE_EQ(Hud::menuBarPulse(0), 0);
    EXPECT_NEAR(Hud::menuBarPulse(1.6), 1, 1e-12);
    EXPECT_NEAR(Hud::menuBarPulse(3.2), 0, 1e-12);
}

TEST(HudViews, NotesCardShowsTheHintWithoutLinesAndKeepsSizesInRange)
{
    QSettings settings;
    settings.setValue(QStringLiteral("speakerNotes"), QStringLiteral("Intro\n\n  Demo  \nWrap-up"));
    settings.setValue(QStringLiteral("speakerNotesSizeIndex"), 5);
    settings.setValue(QStringLiteral("speakerNotesLine"), 9);
    Hud::SpeakerNotesView view;
    EXPECT_EQ(view.size(), QSize(344, 344));
    auto *lines = view.findChild<QWidget *>(QStringLiteral("notesLines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_FALSE(lines->isHidden());
    settings.setValue(QStringLiteral("speakerNotes"), QStringLiteral("  \n\t"));
    view.reload();
    EXPECT_TRUE(lines->parentWidget()->parentWidget()->isHidden()); // the scroll area
}

TEST(HudViews, BubblePrescaleFillsTheSideFromTheCrop)
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(QColor(0, 0, 255));
    // The crop's left half red: the picture's left half is red.
    for (int y = 0; y < 1080; ++y)
        for (int x = 420; x < 960; ++x)
            frame.setPixel(x, y, qRgb(255, 0, 0));
    const QImage picture = Hud::BubbleView::prescale(frame, Rect { 420.0 / 1920, 0, 1080.0 / 1920, 1 }, 190);
    ASSERT_EQ(picture.size(), QSize(190, 190));
    EXPECT_EQ(qRed(picture.pixel(40, 95)), 255);
    EXPECT_EQ(qBlue(picture.pixel(150, 95)), 255);
    // A 4K frame goes through the box average first: the same halves.
    const QImage big = frame.scaled(3840, 2160);
    const QImage boxed = Hud::BubbleView::prescale(big, Rect { 420.0 / 1920, 0, 1080.0 / 1920, 1 }, 190);
    ASSERT_EQ(boxed.size(), QSize(190, 190));
    EXPECT_EQ(qRed(boxed.pixel(40, 95)), 255);
    EXPECT_EQ(qBlue(boxed.pixel(150, 95)), 255);
    // A crop without area shows the whole picture.
    EXPECT_EQ(Hud::BubbleView::prescale(frame, Rect { 0, 0, 0, 0 }, 190).size(), QSize(190, 190));
}

} // namespace
} // namespace corvelle

#include "fake_recording_services.h"

namespace corvelle {
namespace {

TEST(HudViews, BarDotIsCentredOnItsNarrowSlot)
{
    test::FakeRig rig;
    Hud::ControlBarView bar(*rig.controller);
    bar.show();
    QCoreApplication::processEvents();
    QWidget *card = bar.findChild<QWidget *>(QStringLiteral("recordingLayout"));
    ASSERT_NE(card, nullptr);
    const Hud::RecDot *dot = nullptr; // no meta-object of its own, so no findChild
    for (QWidget *child : card->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<Hud::RecDot *>(child))
            dot = found;
    ASSERT_NE(dot, nullptr);
    // 10 leading + 13 grip + 10 spacing puts the 10 px slot at x 33; the 18 px dot overhangs it by 4 each side.
    EXPECT_EQ(dot->geometry(), QRect(29, 15, 18, 18));
}

} // namespace
} // namespace corvelle
