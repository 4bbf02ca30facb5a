/*
 * Tests keyboard focus: the order in which Tab visits controls, and the ring drawn around the one
 * it reaches. Key events go straight to the focused widget and climb to the test window, which
 * asks FocusOrder for the next stop. The ring is checked both by the outline FocusRing reports and
 * by pixels grabbed from the window. The tests show and activate a window and wait for focus
 * before the first key, because focus may arrive only after events have run.
 */
#include "app/ui/chips.h"
#include "app/ui/focus_order.h"
#include "app/ui/focus_ring.h"
#include "app/ui/lib_controls.h"
#include "app/ui/sheet_overlay.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "support/widget_probe.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace corvelle {
namespace {

// The parent owns the button, and the object name is what the tests compare. The focus policy is
// set here so that being a Tab stop does not depend on the platform style.
QPushButton *button(const QString &name, const QRect &geometry, QWidget *parent)
{
    auto *b = new QPushButton(name, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setGeometry(geometry);
    return b;
}

QStringList names(const QList<QWidget *> &widgets)
{
    QStringList result;
    for (const QWidget *w : widgets)
        result << w->objectName();
    return result;
}

// Needs a focused widget, so callers wait for focus first. The event is handled before the call
// returns, and the new focus can be read at once.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// A window that moves Tab the way the application's windows do.
class Window : public QWidget {
protected:
    // QWidget passes Tab up through the parents to the window, so this one override moves the
    // focus for the controls inside it.
    bool focusNextPrevChild(bool next) override { return FocusOrder::move(FocusOrder::scopeFor(this), next); }
};

// Widgets made in no particular order: a header, then two columns side by side, each a container, then
// a scrolling column holding a control; hidden, disabled and click-only widgets are not stops.
struct Page {
    // Declared before the two columns because they take it as their parent while being
    // initialised; it also deletes them.
    Window window;
    QWidget *right = new QWidget(&window);
    QWidget *left = new QWidget(&window);
    Page()
    {
        window.resize(600, 400);
        right->setGeometry(300, 50, 300, 200);
        left->setGeometry(0, 50, 300, 200);
        // Positions are relative to the column: E at y = 100 stands at y = 150 in the window.
        button(QStringLiteral("E"), { 0, 100, 80, 30 }, right);
        button(QStringLiteral("D"), { 0, 0, 80, 30 }, right);
        button(QStringLiteral("C2"), { 150, 100, 80, 30 }, left);
        button(QStringLiteral("C1"), { 0, 100, 80, 30 }, left);
        button(QStringLiteral("A"), { 0, 0, 600, 40 }, &window);
        button(QStringLiteral("B"), { 0, 0, 80, 30 }, left);
        button(QStringLiteral("hidden"), { 100, 0, 80, 30 }, left)->hide();
        button(QStringLiteral("off"), { 200, 0, 80, 30 }, left)->setEnabled(false);
        button(QStringLiteral("click"), { 100, 40, 80, 20 }, left)->setFocusPolicy(Qt::ClickFocus);
        auto *area = new QScrollArea(&window);
        area->setGeometry(0, 260, 600, 100);
        auto *content = new QWidget;
        content->resize(580, 300);
        button(QStringLiteral("F"), { 10, 10, 80, 30 }, content);
        // The content has no parent until here, when the scroll area takes ownership of it.
        area->setWidget(content);
        window.show();
        // Widgets get keyboard focus only in the active window.
        QApplication::setActiveWindow(&window);
    }
};

TEST(FocusOrder, FollowsRowsThenColumnsWhateverOrderTheWidgetsWereMadeIn)
{
    Page page;
    // D is level with B on the screen, both at y = 50 in the window, yet follows C2: a container
    // is finished before the next one starts. Within the left column, C1 and C2 share a row and go
    // left to right.
    EXPECT_EQ(names(FocusOrder::chain(&page.window)),
        (QStringList { "A", "B", "C1", "C2", "D", "E", "F" }));
    // A control a click focused takes its place in the chain, so Tab goes on from there.
    QWidget *click = page.window.findChild<QWidget *>(QStringLiteral("click"));
    // Its top at y = 40 puts it between B at 0 and the C row at 100.
    EXPECT_EQ(names(FocusOrder::chain(&page.window, click)),
        (QStringList { "A", "B", "click", "C1", "C2", "D", "E", "F" }));

    click->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return click->hasFocus(); }));
    QStringList visited;
    // Seven presses go once round the ordinary stops. The clicked control is only the starting
    // point; it is no Tab stop itself and does not come up again.
    for (int i = 0; i < 7; ++i) {
        press(Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList { "C1", "C2", "D", "E", "F", "A", "B" })) << "round from the end to the start";
    // From B the first step back reaches A, and the second wraps round to F.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("F"));
}

TEST(FocusOrder, ASheetKeepsTabInsideWhileItShows)
{
    Page page;
    auto *sheet = new SheetOverlay(&page.window);
    auto *content = new QWidget;
    content->resize(200, 60);
    button(QStringLiteral("Cancel"), { 0, 0, 90, 30 }, content);
    button(QStringLiteral("OK"), { 100, 0, 90, 30 }, content);
    sheet->setContent(content);
    sheet->show();
    // The sheet itself takes the focus when shown, so the first Tab lands on Cancel; the third
    // wraps round inside the sheet.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->hasFocus(); }));
    QStringList visited;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList { "Cancel", "OK", "Cancel" }));
    // Closing the sheet hands the focus back to the window.
    sheet->hide();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() && !sheet->isAncestorOf(QApplication::focusWidget()); }));
    // A further Tab shows that the hidden sheet's buttons have left the chain.
    press(Qt::Key_Tab);
    EXPECT_FALSE(sheet->isAncestorOf(QApplication::focusWidget()));
}

// The ring is drawn by the window's layer, 1 pt off the control's edge, only after Tab.
TEST(FocusRing, ATabRingsTheControlAndFollowsItAClickDoesNot)
{
    Window window;
    window.resize(400, 200);
    QPalette palette = window.palette();
    // A black ground keeps the accent colour from being matched where no ring is drawn.
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QPushButton *first = button(QStringLiteral("first"), { 20, 20, 100, 30 }, &window);
    auto *second = new StyledButton(std::make_shared<PlainButtonStyle>(QFont(), Qt::white), QStringLiteral("second"), &window);
    second->setGeometry(200, 100, 100, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return first->hasFocus(); }));
    EXPECT_FALSE(FocusRing::shows(first)) << "a click shows no ring";

    press(Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->showsFocusRing());
    // 3 out from the control on each side, for the gap and the ring itself: 200 - 3, 100 - 3, 100
    // + 6 and 30 + 6.
    EXPECT_EQ(FocusRing::outline(second), QRectF(197, 97, 106, 36));
    const auto ringAt = [&](QPoint point) {
        // Lets pending moves and repaints finish before the window is grabbed. The wide tolerance
        // allows for softened ring edges.
        QCoreApplication::processEvents();
        return test::sameColor(window.grab().toImage().pixelColor(point), Theme::accent(), 40);
    };
    EXPECT_TRUE(ringAt({ 198, 115 })) << "the ring's left side";
    EXPECT_FALSE(ringAt({ 200, 115 })) << "1 pt of gap, then the control";
    EXPECT_FALSE(ringAt({ 20 - 2, 35 }));

    // It follows the control, and goes when the control hides.
    second->move(200, 150);
    // The ring may follow only after further events, so the new place is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return FocusRing::outline(second) == QRectF(197, 147, 106, 36); }));
    EXPECT_TRUE(ringAt({ 198, 165 }));
    EXPECT_FALSE(ringAt({ 198, 115 })) << "nothing left where it was";

    // Back by Backtab, then a click: the ring moves, then goes.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_TRUE(FocusRing::shows(first));
    EXPECT_FALSE(second->showsFocusRing());
    // The button already has the focus, so no focus change happens here; the click alone must take
    // the ring away.
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_FALSE(FocusRing::shows(first));
    EXPECT_FALSE(ringAt({ 18, 35 }));
}

// A row of options is one Tab stop: the arrow keys walk the ring along its chips, Space chooses one; a
// segmented control's arrows choose the segment beside the selected one.
TEST(FocusRing, ARowOfOptionsIsOneStopThatTheArrowsWalk)
{
    Window window;
    window.resize(500, 200);
    int selected = 1;
    QList<int> chosen;
    // The callback only records the choice and selected stays 1, so the arrow steps below cannot
    // come from a changed selection.
    auto *chips = new Chips({ QStringLiteral("None"), QStringLiteral("Ripple"), QStringLiteral("Circle") },
        [&] { return selected; }, [&](int i) { chosen.append(i); }, &window);
    chips->setGeometry(QRect(QPoint(20, 20), chips->sizeHint()));
    const auto label = [](const QVariant &v) { return v.toString(); };
    auto *segmented = new LibSegmented({ QStringLiteral("Produce"), QStringLiteral("Library") }, label, 26, &window);
    segmented->move(20, 100);
    QList<QVariant> segments;
    QObject::connect(segmented, &LibSegmented::chosen, [&](const QVariant &v) { segments.append(v); });
    // The lowest control in the window, so Tab from it wraps round to the chips at the top.
    QPushButton *start = button(QStringLiteral("start"), { 300, 150, 80, 30 }, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    start->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return start->hasFocus(); }));

    const auto ringOn = [&](int chip) {
        // Chip rectangles are relative to the row; they are moved into window coordinates and
        // grown by the ring's 3.
        return chips->chipRects()[chip].translated(chips->pos()).adjusted(-3, -3, 3, 3);
    };
    press(Qt::Key_Tab);
    ASSERT_TRUE(chips->hasFocus());
    EXPECT_EQ(FocusRing::outline(chips), ringOn(1)) << "on the lit chip";
    press(Qt::Key_Right);
    EXPECT_EQ(FocusRing::outline(chips), ringOn(2));
    press(Qt::Key_Right);
    EXPECT_EQ(FocusRing::outline(chips), ringOn(2)) << "stays on the last chip";
    press(Qt::Key_Space);
    EXPECT_EQ(chosen, QList<int> { 2 });
    // The ring goes from chip 2 to 1 to 0 and nothing is chosen on the way; Return then picks 0,
    // just as Space picked 2.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    EXPECT_EQ(chosen, (QList<int> { 2, 0 }));

    // One Tab leaves the whole row from its first chip, without stopping at the two that follow.
    press(Qt::Key_Tab);
    ASSERT_TRUE(segmented->hasFocus());
    EXPECT_TRUE(FocusRing::shows(segmented));
    // The first segment starts selected, and here an arrow chooses at once without Space. Left has
    // nowhere to go and must send no signal.
    press(Qt::Key_Left);
    EXPECT_TRUE(segments.isEmpty()) << "nothing before the first segment";
    press(Qt::Key_Right);
    EXPECT_EQ(segments, QList<QVariant> { QStringLiteral("Library") });
}

} // namespace
} // namespace corvelle
