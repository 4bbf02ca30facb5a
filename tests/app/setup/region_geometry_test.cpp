#include "app/setup/region_geometry.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace corvelle {
namespace {

using namespace RegionGeometry;
const QSizeF screen(1440, 900);
const double wide = 16.0 / 9.0;

TEST(RegionGeometry, BoxFromAnchorToPointer)
{
    struct Case {
        QPointF from, to;
        std::optional<double> ratio;
        QRectF expected;
    };
    const Case cases[] = {
        { { 100, 100 }, { 300, 150 }, wide, { 100, 100, 200, 113 } }, // 200 × 112.5, made integral
        { { 100, 100 }, { 300, 150 }, std::nullopt, { 100, 100, 200, 50 } }, // Shift or unlocked
        // The pointer is clamped to x = 1440, and the 533 × 300 candidate cut to the 40 points of room.
        { { 1400, 100 }, { 1500, 400 }, wide, { 1400, 100, 40, 23 } },
        // Up and left of the anchor: the box lies there.
        { { 500, 500 }, { 300, 480 }, wide, { 300, 387, 200, 113 } },
        { { 10, 10 }, { -50, -50 }, std::nullopt, { 0, 0, 10, 10 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(rectFromTo(c.from, c.to, screen, c.ratio), c.expected) << c.to.x() << "," << c.to.y();
}

TEST(RegionGeometry, IntegralAndFit)
{
    EXPECT_EQ(integral(QRectF(10.4, 20.6, 100.2, 50.1)), QRectF(10, 20, 101, 51));
    // "1:1" of a 1200 × 600 box centred on the screen.
    EXPECT_EQ(fit(QRectF(120, 150, 1200, 600), 1, screen), QRectF(270, 0, 900, 900));
    // Wider than the screen at the ratio: cut to the width, kept on the screen.
    EXPECT_EQ(fit(QRectF(0, 0, 1440, 100), 9.0 / 16.0, screen), QRectF(466.875, 0, 506.25, 900));
    EXPECT_EQ(keepOnScreen(QRectF(1400, 880, 100, 50), screen), QRectF(1340, 850, 100, 50));
    EXPECT_EQ(keepOnScreen(QRectF(-5, -5, 2000, 1000), screen), QRectF(0, 0, 2000, 1000));
}

TEST(RegionGeometry, ToolbarAndLabelPlacement)
{
    struct Case {
        QRectF box;
        QPointF toolbar;
    };
    const Case cases[] = {
        { { 100, 100, 400, 300 }, { 65, 416 } }, // 16 below, centred under the box
        { { 0, 0, 100, 100 }, { 8, 116 } }, // kept 8 from the left
        { { 1300, 100, 140, 100 }, { 962, 216 } }, // kept 8 from the right
        // A toolbar below would come within 40 of the bottom: inside the box, 16 above its bottom...
        { { 100, 400, 400, 400 }, { 65, 736 } },
        // ...never lower than H − 88, never higher than 8.
        { { 100, 100, 400, 800 }, { 65, 812 } },
        { { 100, 0, 400, 50 }, { 65, 66 } },
    };
    for (const Case &c : cases) {
        const QRectF frame = toolbarFrame(c.box, screen);
        EXPECT_EQ(frame.topLeft(), c.toolbar) << c.box.y();
        EXPECT_EQ(frame.size(), QSizeF(470, 48));
    }
    // On a screen too short for both limits the top one wins.
    EXPECT_EQ(toolbarFrame(QRectF(100, 0, 400, 60), QSizeF(1440, 100)).topLeft(), QPointF(65, 8));
    // A toolbar drawn wider than 470 is centred and kept 8 inside by its own width; a narrower one
    // keeps the 470 frame.
    EXPECT_EQ(toolbarFrame({ 1300, 100, 140, 100 }, screen, 530), QRectF(902, 216, 530, 48));
    EXPECT_EQ(toolbarFrame({ 100, 100, 400, 300 }, screen, 530), QRectF(35, 416, 530, 48));
    EXPECT_EQ(toolbarFrame({ 100, 100, 400, 300 }, screen, 400), QRectF(65, 416, 470, 48));
    EXPECT_EQ(sizeLabelOrigin(QRectF(50, 40, 200, 100)), QPointF(50, 6));
    EXPECT_EQ(sizeLabelOrigin(QRectF(50, 39, 200, 100)), QPointF(50, 47));
}

TEST(RegionGeometry, HandlePriorityAndReach)
{
    // On a 16 × 16 box every handle is within reach of its centre; the first in order wins.
    EXPECT_EQ(handleAt(QRectF(100, 100, 16, 16), QPointF(108, 108)), Handle::topLeft);
    EXPECT_EQ(handleAt(QRectF(100, 100, 400, 300), QPointF(300, 92)), Handle::top); // outside the box, within 12
    EXPECT_EQ(handleAt(QRectF(100, 100, 400, 300), QPointF(300, 87)), std::nullopt);
    EXPECT_EQ(handleAt(QRectF(100, 100, 400, 300), QPointF(508, 408)), Handle::bottomRight);
    EXPECT_EQ(handleAt(QRectF(100, 100, 400, 300), QPointF(509, 409)), std::nullopt); // 12.7 away
}

TEST(RegionGeometry, Resizing)
{
    const QRectF box(100, 100, 400, 300);
    // Free: the left handle dragged past the right edge leaves 80 points.
    EXPECT_EQ(resize(box, Handle::left, { 900, 250 }, screen, std::nullopt), QRectF(420, 100, 80, 300));
    EXPECT_EQ(resize(box, Handle::bottomRight, { 600, 450 }, screen, std::nullopt), QRectF(100, 100, 500, 350));
    // Locked corner past the opposite corner: the box stays above and left of it.
    const QRectF flipped = resize(box, Handle::topLeft, { 700, 600 }, screen, wide);
    EXPECT_LE(flipped.right(), 500.0);
    EXPECT_LE(flipped.bottom(), 400.0 + 1);
    EXPECT_GE(flipped.width(), 80);
    // Locked right edge: the height follows about the box's centre line.
    EXPECT_EQ(resize(QRectF(100, 100, 320, 180), Handle::right, { 740, 190 }, screen, wide), QRectF(100, 10, 640, 360));
    // Locked edges never outgrow the screen at the ratio: left/right width ≤ H × R, top/bottom height ≤ W ÷ R.
    const QRectF wideBox = resize(QRectF(0, 300, 320, 180), Handle::right, { 1440, 390 }, QSizeF(1440, 600), wide);
    EXPECT_LE(wideBox.height(), 600.0);
    EXPECT_LE(wideBox.width(), 600.0 * wide + 1);
    const QRectF tall = resize(QRectF(600, 0, 90, 160), Handle::bottom, { 650, 900 }, screen, 2.0);
    EXPECT_LE(tall.width(), 1440.0);
    EXPECT_LE(tall.height(), 1440.0 / 2 + 1);
}

TEST(RegionPickerState, FirstBoxSnapAndFinish)
{
    RegionPickerState unlocked(screen, {}, std::nullopt, CaptureAspect::wide);
    unlocked.unlockRatio();
    // A first box below 80 × 60 is discarded; 80 × 60 is kept.
    unlocked.dragChanged({ 100, 100 }, { 179, 300 }, false);
    unlocked.dragEnded({ 179, 300 }, false);
    EXPECT_FALSE(unlocked.rect());
    unlocked.dragChanged({ 100, 100 }, { 180, 160 }, false);
    unlocked.dragEnded({ 180, 160 }, false);
    EXPECT_EQ(unlocked.rect(), QRectF(100, 100, 80, 60));

    // A click on the front-most window snaps to it, clipped to the screen, and frees the ratio.
    const QList<RegionSnapWindow> windows { { QStringLiteral("Front"), { 1300, 50, 300, 200 } },
        { QStringLiteral("Back"), { 1200, 0, 240, 400 } } };
    RegionPickerState snap(screen, windows, std::nullopt, CaptureAspect::wide, QPointF(1350, 100));
    EXPECT_EQ(snap.hoveredWindow()->name, QStringLiteral("Front"));
    snap.dragChanged({ 1350, 100 }, { 1352, 101 }, false);
    snap.dragEnded({ 1352, 101 }, false);
    EXPECT_EQ(snap.rect(), QRectF(1300, 50, 140, 200));
    EXPECT_FALSE(snap.locked());
    EXPECT_EQ(snap.finishedAspect(), std::nullopt);
    EXPECT_TRUE(snap.sizeLabel().endsWith(QStringLiteral("Free")));
    // A press on the toolbar starts nothing, also on the part of a wide toolbar past its 470 frame.
    snap.setToolbarWidth(530);
    const QRectF toolbar = toolbarFrame(*snap.rect(), screen, 530);
    for (const QPointF at : { toolbar.center(), toolbar.topLeft() + QPointF(20, 20) }) {
        snap.dragChanged(at, at - QPointF(200, 0), false);
        snap.dragEnded(at - QPointF(200, 0), false);
        EXPECT_EQ(snap.rect(), QRectF(1300, 50, 140, 200));
    }
    // A move past the edge stops there, the size kept.
    snap.dragChanged({ 1350, 150 }, { 1500, 1000 }, false);
    EXPECT_EQ(snap.rect(), QRectF(1300, 700, 140, 200));
    snap.dragEnded({ 1500, 1000 }, false);
    snap.chooseAspect(CaptureAspect::square);
    EXPECT_EQ(snap.finishedAspect(), CaptureAspect::square);
    EXPECT_EQ(snap.rect()->width(), snap.rect()->height());
}

TEST(RegionPickerState, SizeLabelUsesTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    RegionPickerState state(screen, {}, QRectF(0, 0, 1280, 720), CaptureAspect::wide);
    EXPECT_EQ(state.sizeLabel(), QStringLiteral("1,280 × 720 · 16:9"));
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace corvelle
