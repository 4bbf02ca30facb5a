// Board tips on a real X server (Xvfb 1920x1200 with openbox, no compositing manager).
#include "app/ui/board_tip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace corvelle;

namespace {

// Blocks until the tool ends, for 10 s at most, and returns its trimmed output, empty if there is
// none. The test's event loop does not run meanwhile, so what a move or click causes in the window
// shows only after a later QTest wait.
QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Counts the pointer's arrivals on a widget, with the time of the last.
class EnterWatch : public QObject {
public:
    explicit EnterWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Enter) {
            ++enters;
            // Restarted on every arrival. Before the first one the timer is not valid, so a test
            // waits for enters > 0 before it reads elapsed().
            since.start();
        }
        // False lets the event travel on, so the watched widget and whatever else listens to it
        // still see the pointer arrive.
        return false;
    }
    int enters = 0;
    QElapsedTimer since;
};

// One active window with two buttons placed well apart, and the pointer parked outside it. The
// pointer is moved by xdotool, so hovering and clicking go through the X server and not through
// events made by the test.
class BoardTipX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setWindowTitle(QStringLiteral("tips"));
        window.setGeometry(200, 200, 900, 600);
        control = new QPushButton(QStringLiteral("Record"), &window);
        control->setGeometry(100, 100, 120, 40);
        below = new QPushButton(QStringLiteral("Below"), &window);
        below->setGeometry(300, 300, 400, 200);
        window.show();
        window.activateWindow();
        // Being active also means the window is mapped, which mapToGlobal() needs to give
        // positions the pointer can be sent to.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
        // (5, 5) lies outside the window at (200, 200). A pointer left over a button by an earlier
        // test would otherwise count as hovering, and moving it there again would bring no new
        // Enter event.
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5") });
        QTest::qWait(100);
    }
    // The panel is reached through free functions and is no member of the fixture, so it is hidden
    // here to let the next test start with none.
    void TearDown() override { hideBoardTip(); }

    void pointAt(QWidget *widget, QPoint local)
    {
        const QPoint global = widget->mapToGlobal(local);
        xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()) });
    }

    QWidget window;
    QPushButton *control = nullptr;
    QPushButton *below = nullptr;
};

} // namespace

TEST_F(BoardTipX11Test, HoverShowsAfterHalfASecond)
{
    BoardTipModifier::attach(control,
        { QStringLiteral("Record"), { QStringLiteral("R") }, QStringLiteral("Start a new recording") });
    // Installed before the pointer moves, or the arrival would be missed and the clock would never
    // start.
    EnterWatch watch(control);
    pointAt(control, QPoint(60, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.enters > 0; }, 3000));
    // Not before half a second of hovering; then it shows (a loaded machine only makes it later).
    while (watch.since.elapsed() < 400)
        QTest::qWait(10);
    // The loop ends at 400 ms, leaving 100 ms before the tip is due.
    EXPECT_EQ(boardTipPanel(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return boardTipPanel() && boardTipPanel()->isVisible(); }, 10000));
    // The 20 ms allow for the watch's clock and the tip's own delay not starting at the same
    // instant.
    EXPECT_GE(watch.since.elapsed(), 500 - 20);
    const QString artifacts = QStringLiteral(CORVELLE_BINARY_DIR "/test-artifacts/shell");
    QDir().mkpath(artifacts);
    boardTipPanel()->grab().save(artifacts + QStringLiteral("/board-tip-record.png"));

    // Centred under the control on the real screen.
    const QRect anchor(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect tip = boardTipPanel()->geometry();
    // The panel overlaps the control by 8: with the control's top at 300 and a height of 40, the
    // panel starts at 332.
    EXPECT_EQ(tip.top(), anchor.y() + anchor.height() - 8);
    // Centres are whole pixels, so an odd and an even width can differ by one.
    EXPECT_LE(std::abs(tip.center().x() - anchor.center().x()), 1);
    // No compositing manager: the clear margin is masked away.
    EXPECT_FALSE(boardTipPanel()->mask().isEmpty());
    EXPECT_LT(boardTipPanel()->mask().boundingRect().width(), tip.width());

    // Leaving hides it at once.
    pointAt(&window, QPoint(600, 50));
    // (600, 50) lies over neither button, so the pointer has left the control without reaching
    // another one.
    EXPECT_TRUE(QTest::qWaitFor([] { return boardTipPanel() == nullptr; }, 2000));
}

TEST_F(BoardTipX11Test, PlacementAtTheScreenEdges)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A tip centred on an anchor this close to the edge would stick out of the screen.
    showBoardTip({ QStringLiteral("Right edge"), {}, QStringLiteral("Pushed back inside the screen") },
        QRect(available.right() - 20, 300, 20, 20));
    ASSERT_NE(boardTipPanel(), nullptr);
    // QRect::right() is the last pixel inside, hence the + 1 on both sides. With 1920 usable
    // pixels the tip has to end at 1916.
    EXPECT_EQ(boardTipPanel()->geometry().right() + 1, available.right() + 1 - 4);

    showBoardTip(
        { QStringLiteral("Bottom edge"), {}, std::nullopt }, QRect(800, available.bottom() - 30, 70, 30));
    ASSERT_NE(boardTipPanel(), nullptr);
    // Below the anchor there is no room, so the tip goes above and overlaps the anchor's top by
    // the same 8: with bottom() at 1199 the anchor starts at 1169 and the tip ends at 1177. The
    // geometry is read anew on each round, so a late move still counts.
    const bool placed = QTest::qWaitFor([&] { return boardTipPanel()->geometry().bottom() + 1 == available.bottom() - 30 + 8; }, 3000);
    EXPECT_TRUE(placed) << boardTipPanel()->geometry().bottom() + 1;
}

TEST_F(BoardTipX11Test, ClicksGoThroughAndTheActiveWindowStays)
{
    const QString active = xdotool({ QStringLiteral("getactivewindow") });
    ASSERT_FALSE(active.isEmpty());
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });

    const QRect target(below->mapToGlobal(QPoint(150, 60)), QSize(70, 30));
    showBoardTip({ QStringLiteral("Record"), { QStringLiteral("\u2318"), QStringLiteral("R") },
                     QStringLiteral("Start a new recording") },
        target);
    ASSERT_NE(boardTipPanel(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(boardTipPanel(), 3000));
    const QRect tip = boardTipPanel()->geometry();
    // The mask is in the panel's own coordinates; moved by the panel's corner it gives the visible
    // card on the screen.
    const QRect card = boardTipPanel()->mask().boundingRect().translated(tip.topLeft());
    // The click proves something only if the card really covers the button, so this is asserted
    // first.
    ASSERT_TRUE(below->rect().translated(below->mapToGlobal(QPoint(0, 0))).contains(card.center()));

    // With --sync the tool returns only after the pointer has moved, so the click cannot land at
    // the old place.
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(card.center().x()),
        QString::number(card.center().y()) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 3000));
    EXPECT_EQ(xdotool({ QStringLiteral("getactivewindow") }), active);
    EXPECT_EQ(QApplication::activeWindow(), &window);
}
