/*
 * Checks the hover tip at three levels: the pure placement function, the size of the card, and the
 * life of the single panel that boardTipPanel() returns. Hover is simulated by sending enter and
 * leave events to widgets prepared with BoardTipModifier::attach; a stay of about half a second
 * then brings up the panel. That panel belongs to the process and not to a test, so the fixture
 * hides it after each one, and the test that pins it has to run last.
 */
#include "app/ui/board_tip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QTest>

using namespace corvelle;

namespace {

// The available area ends 40 above the screen's bottom, so the cases can tell which of the two
// rectangles limits the tip.
const QList<BoardTipScreen> oneScreen { { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040) } };

void enter(QWidget &widget)
{
    QEnterEvent event(QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)), widget.mapToGlobal(QPointF(2, 2)));
    // sendEvent delivers before it returns and doesn't take ownership, so the event can live on
    // the stack and callers can check the result on the next line.
    QCoreApplication::sendEvent(&widget, &event);
}

void leave(QWidget &widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

// Runs the event loop until `ms` after `since`.
void waitUntil(const QElapsedTimer &since, int ms)
{
    // Measured from a shared start, so successive waits don't add up their delays; slices of at
    // most 10 ms keep the overshoot small.
    while (since.elapsed() < ms)
        QTest::qWait(int(std::min<qint64>(10, ms - since.elapsed())));
}

} // namespace

TEST(BoardTipPlacement, Cases)
{
    // With this panel the "mid" case gives x = 900 + 35 - 100 = 835 and y = 500 + 30 - 8 = 522. In
    // "right" the centred x would be 1800, so the limit 1920 - 200 - 4 = 1716 applies.
    const QSize panel(200, 80);
    const struct {
        const char *name;
        QRect anchor;
        QList<BoardTipScreen> screens;
        // Consulted when no screen holds the anchor; nullopt stands for no focused window.
        std::optional<BoardTipScreen> fallback;
        QPoint expected;
    } cases[] = {
        // Centred, its top 8 above the anchor's bottom.
        { "mid", QRect(900, 500, 70, 30), oneScreen, std::nullopt, QPoint(835, 522) },
        // Held 4 inside the right and left of the available area.
        { "right", QRect(1880, 500, 40, 30), oneScreen, std::nullopt, QPoint(1716, 522) },
        { "left", QRect(0, 500, 40, 30), oneScreen, std::nullopt, QPoint(4, 522) },
        // Would pass the available bottom (1040): above the anchor, its bottom 8 below the anchor's top.
        { "bottom flip", QRect(900, 1000, 70, 30), oneScreen, std::nullopt, QPoint(835, 1008 - 80) },
        // Wider than the available area: the right limit wins.
        { "too wide", QRect(50, 500, 40, 30), { { QRect(0, 0, 150, 1080), QRect(0, 0, 150, 1080) } },
            std::nullopt, QPoint(150 - 200 - 4, 522) },
        // The second screen holds the anchor.
        { "second screen", QRect(3830, 500, 40, 30),
            { oneScreen.first(), { QRect(1920, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) } }, std::nullopt,
            QPoint(3840 - 204, 522) },
        // Off every screen: the focused window's screen clamps it; with none it stays where proposed.
        { "off-screen anchor", QRect(5000, 500, 40, 30), oneScreen, oneScreen.first(), QPoint(1716, 522) },
        { "no screen", QRect(5000, 500, 40, 30), {}, std::nullopt, QPoint(4920, 522) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(boardTipPosition(c.anchor, panel, c.screens, c.fallback), c.expected) << c.name;
}

TEST(BoardTipCard, Sizes)
{
    const BoardTipCard plain({ QStringLiteral("All clips"), {}, std::nullopt });
    const BoardTipCard keyed(
        { QStringLiteral("All clips"), { QStringLiteral("\u2318"), QStringLiteral("O") }, std::nullopt });
    const BoardTipCard hinted({ QStringLiteral("Drag onto the timeline"), {},
        QStringLiteral("Adds this clip after the playhead, then keeps going with a rather long explanation "
                       "that wraps") });
    EXPECT_GT(keyed.sizeHint().width(), plain.sizeHint().width());
    EXPECT_GT(hinted.sizeHint().height(), plain.sizeHint().height() + 2 * 14);
    // The hint wraps at 220: card = column + 2 × 10 padding, plus the 14 margins.
    EXPECT_LE(hinted.sizeHint().width(), 220 + 20 + 28 + 1);
    // The panel is larger than the visible card by this margin, which the placement has to allow
    // for.
    EXPECT_EQ(plain.cardRect().topLeft(), QPoint(14, 14));
}

class BoardTipTest : public ::testing::Test {
protected:
    BoardTipTest()
    {
        // The children are added before window.show(), which then shows them too. A child added to
        // a window already visible needs its own show(), as in the removal test.
        window.resize(400, 200);
        first.setParent(&window);
        second.setParent(&window);
        first.setGeometry(20, 20, 80, 30);
        second.setGeometry(200, 20, 80, 30);
        BoardTipModifier::attach(
            &first, { QStringLiteral("Record"), { QStringLiteral("R") }, QStringLiteral("Start") });
        BoardTipModifier::attach(&second, { QStringLiteral("Produce"), {}, std::nullopt });
        window.show();
    }
    ~BoardTipTest() override { hideBoardTip(); }

    // Must stay ahead of its two children. Members are destroyed in reverse order, so the children
    // detach first; otherwise the window would try to delete objects that aren't on the heap.
    QWidget window;
    QWidget first;
    QWidget second;
};

TEST_F(BoardTipTest, ShowsAfterHalfASecondOnly)
{
    QElapsedTimer clock;
    // Started before the enter event, so the hover is never longer than the clock says and the
    // check at 400 can't count too much time.
    clock.start();
    enter(first);
    waitUntil(clock, 400);
    EXPECT_EQ(boardTipPanel(), nullptr);
    waitUntil(clock, 600);
    ASSERT_NE(boardTipPanel(), nullptr);
    EXPECT_TRUE(boardTipPanel()->isVisible());
    const Qt::WindowFlags flags = boardTipPanel()->windowFlags();
    // The panel's top edge overlaps the control by 8, so without this the panel could take the
    // pointer from the control it describes.
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(boardTipPanel()->testAttribute(Qt::WA_ShowWithoutActivating));
    // Centred under the control, the card 6 below it.
    const QRect anchor(first.mapToGlobal(QPoint(0, 0)), first.size());
    // Panel top 8 above the control's bottom plus the card's margin of 14 makes the gap of 6. The
    // sum y + height is used because QRect::bottom() is one less.
    EXPECT_EQ(boardTipPanel()->geometry().top(), anchor.y() + anchor.height() - 8);
}

TEST_F(BoardTipTest, InAndOutNeverShowsUntilOneStayLasts)
{
    // Four stays of 200 ms total 800, more than the delay, so a timer that summed the stays would
    // show the tip.
    for (int i = 0; i < 4; ++i) {
        enter(first);
        QTest::qWait(200);
        leave(first);
    }
    // By now 600 ms have passed since the last enter, so a timer that leave() failed to cancel
    // would have fired.
    QTest::qWait(400);
    EXPECT_EQ(boardTipPanel(), nullptr);
}

TEST_F(BoardTipTest, AnotherControlHidesAtOnce)
{
    enter(first);
    ASSERT_TRUE(QTest::qWaitFor([] { return boardTipPanel() != nullptr; }, 2000));
    leave(first);
    // No event loop turn since leave(), so hiding has to happen inside the event itself.
    EXPECT_EQ(boardTipPanel(), nullptr);
    enter(second);
    // Moving straight on from a control whose tip was showing earns no shortcut: the second one
    // waits its full delay.
    EXPECT_EQ(boardTipPanel(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return boardTipPanel() != nullptr; }, 2000));
}

TEST_F(BoardTipTest, RemovedOrHiddenControlLeavesNone)
{
    // Removed while scheduled.
    auto *doomed = new QWidget(&window);
    doomed->setGeometry(20, 100, 80, 30);
    doomed->show();
    BoardTipModifier::attach(doomed, { QStringLiteral("Gone"), {}, std::nullopt });
    enter(*doomed);
    // Deleting the child also takes it out of the window's list, so it isn't deleted again later.
    // The 700 ms wait outlasts the delay and would expose a timer that outlived its control.
    delete doomed;
    QTest::qWait(700);
    EXPECT_EQ(boardTipPanel(), nullptr);

    // Removed while shown.
    doomed = new QWidget(&window);
    doomed->show();
    BoardTipModifier::attach(doomed, { QStringLiteral("Gone"), {}, std::nullopt });
    enter(*doomed);
    ASSERT_TRUE(QTest::qWaitFor([] { return boardTipPanel() != nullptr; }, 2000));
    delete doomed;
    EXPECT_EQ(boardTipPanel(), nullptr);

    // Hidden while shown.
    enter(first);
    ASSERT_TRUE(QTest::qWaitFor([] { return boardTipPanel() != nullptr; }, 2000));
    // The control gets no leave event here; hiding it must be enough by itself.
    first.hide();
    EXPECT_EQ(boardTipPanel(), nullptr);
}

TEST_F(BoardTipTest, NotInAShownWindowShowsNothing)
{
    QWidget loose;
    BoardTipModifier::attach(&loose, { QStringLiteral("Nowhere"), {}, std::nullopt });
    enter(loose);
    // Longer than the delay, so the missing tip is due to the unshown widget and not to checking
    // too early.
    QTest::qWait(700);
    EXPECT_EQ(boardTipPanel(), nullptr);
}

// Last: pinning is for the whole process and is never reset.
TEST_F(BoardTipTest, ZPinnedTipSurvivesLeaveAndRemoval)
{
    // Called directly with a fixed rectangle, so no hover or delay is involved.
    showBoardTip({ QStringLiteral("Record"), {}, std::nullopt }, QRect(100, 100, 70, 30));
    // Tests above expect a null panel after a leave, a removal or a hide, which would no longer
    // hold once this is set.
    boardTipPinned = true;
    QWidget *pinned = boardTipPanel();
    leave(first);
    first.hide();
    // Compares pointers, so a panel closed and built anew wouldn't normally pass as the surviving
    // one.
    EXPECT_EQ(boardTipPanel(), pinned);
    // A new tip still replaces it: one tip at most.
    showBoardTip({ QStringLiteral("Produce"), {}, std::nullopt }, QRect(100, 100, 70, 30));
    EXPECT_NE(boardTipPanel(), nullptr);
    // Objects given to deleteLater() go away only when this event is handled, so it is flushed
    // here before the top-level widgets are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                  [](QWidget *w) { return w->objectName() == QStringLiteral("boardTip") && w->isVisible(); }),
        1);
}
