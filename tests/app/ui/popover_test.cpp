// The shared popover: it stays inside its window whatever side and anchor, opens on the side with
// room, and its arrow's tip stays on the anchor.
#include "app/ui/popover.h"
#include "app/ui/styled_button.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

using namespace corvelle;

namespace {

// The tip sits on the anchor's edge that faces the box, within the anchor's extent along it.
void expectTipOnAnchor(const PopoverPlacement &p, const QRectF &anchor, double slack = 0.01)
{
    // The edge is the one facing the box: a box below the anchor is touched at the anchor's
    // bottom. The side is read from the placement itself, so the check also fits a popover that
    // had to flip.
    switch (p.side) {
    case PopoverSide::below: EXPECT_NEAR(p.tip.y(), anchor.bottom(), slack); break;
    case PopoverSide::above: EXPECT_NEAR(p.tip.y(), anchor.top(), slack); break;
    case PopoverSide::trailing: EXPECT_NEAR(p.tip.x(), anchor.right(), slack); break;
    case PopoverSide::leading: EXPECT_NEAR(p.tip.x(), anchor.left(), slack); break;
    }
    // The tip has to stay within the anchor along the shared edge, and the arrow's full base
    // within the box. Otherwise a box shifted near a corner would have an arrow sticking out past
    // its end.
    if (p.side == PopoverSide::below || p.side == PopoverSide::above) {
        EXPECT_GE(p.tip.x(), anchor.left());
        EXPECT_LE(p.tip.x(), anchor.right());
        EXPECT_GE(p.tip.x() - PopoverPlacement::arrowHalfWidth, p.box.left());
        EXPECT_LE(p.tip.x() + PopoverPlacement::arrowHalfWidth, p.box.right());
    } else {
        EXPECT_GE(p.tip.y(), anchor.top());
        EXPECT_LE(p.tip.y(), anchor.bottom());
        EXPECT_GE(p.tip.y() - PopoverPlacement::arrowHalfWidth, p.box.top());
        EXPECT_LE(p.tip.y() + PopoverPlacement::arrowHalfWidth, p.box.bottom());
    }
}

} // namespace

TEST(PopoverPlacement, StaysInsideOnTheSideWithRoomAndPointsAtTheAnchor)
{
    const QRectF bounds(0, 0, 1000, 700);
    // The area left once the margin is taken off each edge. The box has to fit in here, while the
    // frame is only held to the full bounds.
    const QRectF inside = bounds.adjusted(PopoverPlacement::margin, PopoverPlacement::margin,
        -PopoverPlacement::margin, -PopoverPlacement::margin);
    const QSizeF box(300, 200);
    struct Case {
        QRectF anchor;
        PopoverSide preferred;
        PopoverSide expected;
    };
    // In the first flip the anchor ends at 650, leaving 50 below for a box 200 high, so it goes
    // above. Corners keep their side and slide: centred on y 663, the trailing box would run from
    // 563 to 763, past the bottom at 700, so it moves up. Likewise the box centred on x 970 would
    // reach 1120 and moves left, and the one centred on x 17 would start at -133 and moves right.
    const Case cases[] = {
        // Room on the preferred side: it stays there, centred along the anchor when it can.
        { QRectF(450, 100, 100, 30), PopoverSide::below, PopoverSide::below },
        { QRectF(450, 500, 100, 30), PopoverSide::above, PopoverSide::above },
        { QRectF(100, 300, 46, 46), PopoverSide::trailing, PopoverSide::trailing },
        { QRectF(800, 300, 46, 46), PopoverSide::leading, PopoverSide::leading },
        // No room there: the opposite side.
        { QRectF(450, 620, 100, 30), PopoverSide::below, PopoverSide::above },
        { QRectF(450, 20, 100, 30), PopoverSide::above, PopoverSide::below },
        { QRectF(900, 300, 46, 46), PopoverSide::trailing, PopoverSide::leading },
        { QRectF(20, 300, 46, 46), PopoverSide::leading, PopoverSide::trailing },
        // Near a corner: shifted along the anchor, still pointing at it.
        { QRectF(8, 640, 46, 46), PopoverSide::trailing, PopoverSide::trailing },
        { QRectF(950, 10, 40, 20), PopoverSide::below, PopoverSide::below },
        { QRectF(2, 660, 30, 30), PopoverSide::above, PopoverSide::above },
    };
    for (const Case &c : cases) {
        // Names the case in every failure of this round, including those raised in
        // expectTipOnAnchor(), which would otherwise show only the helper's own line.
        SCOPED_TRACE(testing::Message() << c.anchor.x() << "," << c.anchor.y() << " side " << int(c.preferred));
        const PopoverPlacement p = PopoverPlacement::compute(c.anchor, box, bounds, c.preferred, 10);
        EXPECT_EQ(p.side, c.expected);
        EXPECT_TRUE(inside.contains(p.box)) << p.box.x() << "," << p.box.y();
        EXPECT_TRUE(bounds.contains(p.frame()));
        // Sliding back into the window may only happen along the anchor, never over it.
        EXPECT_FALSE(p.box.intersects(c.anchor));
        expectTipOnAnchor(p, c.anchor);
    }
    // Centred on an anchor in the open.
    const PopoverPlacement centred = PopoverPlacement::compute(QRectF(450, 100, 100, 30), box, bounds, PopoverSide::below, 10);
    // The anchor spans 450 to 550, so box and tip are both centred on 500. Its bottom is at 130,
    // and the box starts one arrow length lower, which leaves the arrow exactly the gap to fill.
    EXPECT_DOUBLE_EQ(centred.box.center().x(), 500);
    EXPECT_DOUBLE_EQ(centred.tip.x(), 500);
    EXPECT_DOUBLE_EQ(centred.box.top(), 130 + PopoverPlacement::arrowLength);
}

// There is 140 free above and below and 180 to the left and right, all less than the box's 200.
// Some overlap with the anchor can't be avoided, so only staying within the window is checked.
TEST(PopoverPlacement, TooBigForEitherSideStillStaysInTheWindow)
{
    const QRectF bounds(0, 0, 400, 300);
    const PopoverPlacement p = PopoverPlacement::compute(QRectF(180, 140, 40, 20), QSizeF(200, 200), bounds, PopoverSide::below, 10);
    EXPECT_TRUE(bounds.adjusted(8, 8, -8, -8).contains(p.box));
}

TEST(Popover, OpensInsideItsHostWithTheContentInTheBoxAndFollowsItsGrowth)
{
    QWidget host;
    host.resize(800, 500);
    host.show();
    auto *content = new QWidget;
    content->setFixedSize(260, 120);
    // Declared after its host, so it is destroyed first. In the opposite order the host would try
    // to delete a child that lives on the stack.
    Popover popover(content, Popover::Look { Qt::darkGray, Qt::gray, 10 }, &host);
    // An anchor at the bottom-left, asking for the side below it: it opens above, inside the host.
    const QRect anchor(10, 460, 46, 30);
    popover.open(anchor, PopoverSide::below);
    ASSERT_TRUE(popover.isVisible());
    EXPECT_EQ(popover.placement().side, PopoverSide::above);
    EXPECT_TRUE(QRectF(host.rect()).contains(popover.boxInHost()));
    // Checks the whole widget, arrow included, because Qt clips a child at its parent's edge and
    // anything outside would be cut off.
    EXPECT_TRUE(host.rect().contains(popover.geometry()));
    // Half a pixel of slack, since widgets sit on whole pixels while the placement is computed in
    // fractions.
    expectTipOnAnchor(popover.placement(), QRectF(anchor), 0.5);
    // The content fills the box except for one pixel on each side, so a 260 × 120 content gives a
    // 262 × 122 box.
    EXPECT_EQ(QRect(content->mapTo(&host, QPoint(0, 0)), content->size()), popover.boxInHost().toRect().adjusted(1, 1, -1, -1));

    // The content grows (another face): the box follows and stays inside.
    content->setFixedSize(260, 300);
    // The popover takes up the new size while events are processed, so the checks have to come
    // after this call. The box height then is 300 + 2 = 302, which still fits above the anchor.
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(popover.boxInHost().height(), 302);
    EXPECT_TRUE(QRectF(host.rect()).contains(popover.boxInHost()));
    expectTipOnAnchor(popover.placement(), QRectF(anchor), 0.5);
    popover.close();
    EXPECT_FALSE(popover.isVisible());
}

TEST(Popover, TabCyclesItsButtonsAndReturnPressesTheFocusedOne)
{
    QWidget host;
    host.resize(600, 400);
    host.show();
    // Widgets report hasFocus() only in the active window, so every focus check below depends on
    // this.
    QApplication::setActiveWindow(&host);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    auto *first = new QPushButton(QStringLiteral("One"));
    auto *second = new QPushButton(QStringLiteral("Two"));
    for (QPushButton *b : { first, second }) {
        b->setFocusPolicy(Qt::TabFocus);
        row->addWidget(b);
    }
    auto *outside = new QPushButton(QStringLiteral("Outside"), &host);
    outside->setFocusPolicy(Qt::StrongFocus);
    outside->show();
    // Gives the popover something to restore: the widget focused before open() must have the focus
    // again after close().
    outside->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return outside->hasFocus(); }));
    Popover popover(content, Popover::Look { Qt::darkGray, Qt::gray, 10 }, &host);
    popover.open(QRect(200, 100, 40, 20), PopoverSide::below);
    // The popover itself takes the focus, not its first button. That is why the first Tab below
    // lands on "One" and not on "Two".
    ASSERT_TRUE(test::waitUntil([&] { return popover.hasFocus(); }));
    int pressed = 0;
    QObject::connect(second, &QPushButton::clicked, [&pressed] { ++pressed; });
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Looked up anew for each key, because the previous key may have moved the focus. A real
        // key press goes to whichever widget holds it at that moment.
        QWidget *target = QApplication::focusWidget();
        QKeyEvent press(QEvent::KeyPress, k, m);
        QApplication::sendEvent(target, &press);
    };
    key(Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus());
    key(Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    // From the last button Tab must wrap to the first, although "Outside" is a focusable sibling
    // in the same window.
    key(Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus()) << "Tab stays inside the popover";
    // Qt reports Shift+Tab as its own key, Key_Backtab. Going back from the first button wraps to
    // the last.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(second->hasFocus());
    key(Qt::Key_Return);
    // The wait lets the click arrive after sendEvent() has returned.
    EXPECT_TRUE(test::waitUntil([&] { return pressed == 1; }));
    popover.close();
    EXPECT_TRUE(outside->hasFocus()) << "closing gives the keyboard back";
}

// Qt hands a hidden widget's focus on with the Tab reason too: only a Tab press shows the ring.
TEST(StyledButtonFocus, OnlyATabPressShowsTheRing)
{
    QWidget host;
    host.resize(300, 100);
    auto *before = new StyledButton(std::make_shared<PlainButtonStyle>(QFont(), Qt::white), QStringLiteral("A"), &host);
    auto *after = new StyledButton(std::make_shared<PlainButtonStyle>(QFont(), Qt::white), QStringLiteral("B"), &host);
    after->move(100, 0);
    host.show();
    QApplication::setActiveWindow(&host);
    // A neutral reason, so the starting focus can't be mistaken for keyboard navigation.
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return before->hasFocus(); }));
    // Hiding the focused button moves the focus on with the Tab reason: no ring.
    before->hide();
    ASSERT_TRUE(test::waitUntil([&] { return after->hasFocus(); }));
    EXPECT_FALSE(after->showsFocusRing());
    before->show();
    before->setFocus(Qt::OtherFocusReason);
    // Sends an actual key press and doesn't call setFocus() with the Tab reason: that reason is
    // the same in both halves of the test, and only the press sets them apart.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(before, &tab);
    ASSERT_TRUE(after->hasFocus());
    EXPECT_TRUE(after->showsFocusRing());
    // The ring belongs to the button that received the focus, not to the one where Tab was
    // pressed.
    EXPECT_FALSE(before->showsFocusRing());
}
