#include "app/setup/region_picker_view.h"

#include "app/ui/styled_button.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

namespace corvelle {
namespace {

struct Answer {
    int calls = 0;
    std::optional<Rect> rect;
    std::optional<CaptureAspect> aspect;
};

RegionPickDone record(Answer &answer)
{
    return [&answer](std::optional<Rect> rect, std::optional<CaptureAspect> aspect) {
        ++answer.calls;
        answer.rect = rect;
        answer.aspect = aspect;
    };
}

void drag(QWidget &view, QPoint from, QPoint to)
{
    test::mouse(view, QEvent::MouseButtonPress, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), view.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    test::mouse(view, QEvent::MouseButtonRelease, to);
}

TEST(RegionPickerView, PointsToPixelsAtScaleTwo)
{
    // At a device pixel ratio of 2 a 100 × 60 box in points is a 200 × 120 region in pixels.
    Answer answer;
    RegionPickerView view(QSizeF(960, 600), {}, std::nullopt, CaptureAspect::wide, std::nullopt, record(answer), nullptr, 2);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    view.freeChip()->click();
    QTest::keyClick(&view, Qt::Key_Return); // no box yet: nothing
    EXPECT_EQ(answer.calls, 0);
    drag(view, QPoint(100, 100), QPoint(200, 160));
    ASSERT_TRUE(view.state().rect());
    EXPECT_EQ(*view.state().rect(), QRectF(100, 100, 100, 60));
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_TRUE(view.hint().startsWith(QStringLiteral("Drag inside to move")));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.rect, (Rect { 200, 200, 200, 120 }));
    EXPECT_EQ(answer.aspect, std::nullopt); // free
    // Only the first answer counts.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(answer.calls, 1);
}

TEST(RegionPickerView, StartsFromThePixelRegionLockedAndCancels)
{
    Answer answer;
    RegionPickerView view(QSizeF(960, 600), {}, Rect { 200, 200, 400, 240 }, CaptureAspect::standard, std::nullopt, record(answer),
        nullptr, 2);
    ASSERT_TRUE(view.state().rect());
    EXPECT_EQ(*view.state().rect(), QRectF(100, 100, 200, 120)); // not refitted until asked
    EXPECT_TRUE(view.state().locked());
    EXPECT_FALSE(view.toolbar()->isHidden());
    EXPECT_EQ(view.toolbar()->pos(), RegionGeometry::toolbarFrame(QRectF(100, 100, 200, 120), QSizeF(960, 600)).topLeft().toPoint());
    view.useButton()->click();
    EXPECT_EQ(answer.rect, (Rect { 200, 200, 400, 240 }));
    EXPECT_EQ(answer.aspect, CaptureAspect::standard);

    Answer cancelled;
    RegionPickerView other(QSizeF(960, 600), {}, std::nullopt, CaptureAspect::wide, std::nullopt, record(cancelled), nullptr, 1);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_EQ(cancelled.rect, std::nullopt);
    EXPECT_EQ(cancelled.aspect, std::nullopt);
}

} // namespace
} // namespace corvelle

namespace corvelle {
namespace {

// The box's border glows: outside it the accent fades smoothly over about three blur sigmas (4.5), as a
// shadow of radius 9 does, rather than stopping at a flat band. A large box's glow is drawn from slices
// of a small one, a narrow box's blurred whole: both fade alike.
TEST(RegionPickerView, TheBoxGlowsAndTheGlowFades)
{
    Answer answer;
    std::vector<int> first;
    for (const Rect box : { Rect { 200, 150, 500, 300 }, Rect { 200, 150, 24, 120 } }) {
        SCOPED_TRACE(box.width);
        RegionPickerView view(QSizeF(960, 600), {}, box, CaptureAspect::wide, std::nullopt, record(answer), nullptr, 1);
        view.toolbar()->hide();
        const QImage image = test::renderWidget(view);
        const int y = int(box.y + box.height / 4); // clear of the handles
        // The accent over the black shade, d points left of the box: its blue, premultiplied.
        std::vector<int> glow;
        for (int d = 1; d <= 16; ++d) {
            const QColor c = image.pixelColor(int(box.x) - d, y);
            glow.push_back(c.blue() * c.alpha() / 255);
        }
        EXPECT_GT(glow[0], 8);
        EXPECT_GT(glow[0], glow[3]);
        EXPECT_GT(glow[3], glow[6]);
        EXPECT_GT(glow[6], 0);
        EXPECT_EQ(glow[15], 0);
        if (first.empty())
            first = glow;
        else
            EXPECT_EQ(glow, first);
    }
}

// The toolbar casts a shadow 12 points down with a soft edge: just below it the shade is darker, well
// away it is the plain 55 % shade. The shadow takes no clicks: below the toolbar the view is hit.
TEST(RegionPickerView, TheToolbarCastsAShadowThatTakesNoClicks)
{
    Answer answer;
    RegionPickerView view(QSizeF(960, 600), {}, Rect { 200, 100, 480, 270 }, CaptureAspect::wide, std::nullopt, record(answer), nullptr, 1);
    const QRect bar = view.toolbar()->geometry();
    const QImage image = test::renderWidget(view);
    const int x = bar.center().x();
    auto darkness = [&](int y) { return image.pixelColor(x, y).alpha(); };
    const int shade = image.pixelColor(20, 580).alpha();
    EXPECT_NEAR(shade, 140, 1);
    EXPECT_GT(darkness(bar.bottom() + 4), shade + 40);
    EXPECT_GT(darkness(bar.bottom() + 4), darkness(bar.bottom() + 16));
    EXPECT_GT(darkness(bar.bottom() + 16), darkness(bar.bottom() + 28));
    EXPECT_EQ(darkness(bar.bottom() + 60), shade);
    EXPECT_EQ(view.childAt(QPoint(x, bar.bottom() + 4)), nullptr);
    EXPECT_EQ(view.childAt(QPoint(bar.left() + 2, bar.center().y())), view.toolbar());
}

} // namespace
} // namespace corvelle
