// The zoom focus picker: the visible part it shades around, and where presses and drags aim.
#include "app/ui/focus_picker.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace corvelle {
namespace {

void send(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(FocusPicker, VisibleRectStaysInsideTheFrame)
{
    const Rect v = FocusPicker::visibleRect({ 0.1, 0.9 }, 2);
    EXPECT_DOUBLE_EQ(v.x, 0);
    EXPECT_DOUBLE_EQ(v.y, 0.5);
    EXPECT_DOUBLE_EQ(v.width, 0.5);
    EXPECT_DOUBLE_EQ(v.height, 0.5);
    // Scale below 1: the whole frame, nothing shaded.
    const Rect whole = FocusPicker::visibleRect({ 0.9, 0.1 }, 0.5);
    EXPECT_DOUBLE_EQ(whole.x, 0);
    EXPECT_DOUBLE_EQ(whole.width, 1);
    // A focus far outside still gives a part inside.
    const Rect outside = FocusPicker::visibleRect({ -3, 7 }, 3);
    EXPECT_GE(outside.x, 0);
    EXPECT_LE(outside.y + outside.height, 1 + 1e-12);
}

TEST(FocusPicker, PressAndMovesAimClampedReleaseWritesNothing)
{
    Point focus { 0.5, 0.5 };
    int writes = 0;
    FocusPicker picker({ [&] { return focus; }, [&](const Point &p) { focus = p; ++writes; } });
    picker.setAspect(16.0 / 9.0);
    picker.resize(320, 180);
    send(&picker, QEvent::MouseButtonPress, { 80, 45 }, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(focus.x, 0.25);
    EXPECT_DOUBLE_EQ(focus.y, 0.25);
    send(&picker, QEvent::MouseMove, { 400, -20 }, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(focus.x, 1);
    EXPECT_DOUBLE_EQ(focus.y, 0);
    send(&picker, QEvent::MouseButtonRelease, { 10, 10 }, Qt::NoButton);
    EXPECT_EQ(writes, 2);
    EXPECT_DOUBLE_EQ(focus.x, 1);
}

TEST(FocusPicker, PictureIsTheAspectFitRect)
{
    FocusPicker picker({ [] { return Point { 0.5, 0.5 }; }, [](const Point &) {} });
    picker.resize(320, 320);
    picker.setAspect(9.0 / 16.0);
    EXPECT_EQ(picker.pictureRect(), QRectF(160 - 90, 0, 180, 320));
    picker.setAspect(qQNaN());
    EXPECT_DOUBLE_EQ(picker.aspect(), 16.0 / 9.0);
    picker.setAspect(-1);
    EXPECT_DOUBLE_EQ(picker.aspect(), 16.0 / 9.0);
    // No image: painting falls back to the raised fill without trouble.
    picker.grab();
}

} // namespace
} // namespace corvelle
