/*
 * Tests the editor through its widgets: slot geometry, the timeline grip, the narrow layout's
 * sheet, asset loading, the edit card and the keyboard. The geometry cases call static functions,
 * while the others change the fixture's project or UI state and then read what the view makes of
 * it. For keys, KeyRig adds an active window with a focused spy, so a key that runs an editor
 * command can be told from one that goes on to a menu action or a widget.
 */
#include "app/editor/edit_card_host.h"
#include "app/editor/edit_card_view.h"
#include "app/editor/editor_shortcuts.h"
#include "app/editor/editor_view.h"
#include "app/document/player_controller.h"
#include "app/state/design_notes_store.h"
#include "app/timeline/timeline_assets.h"
#include "app/ui/panel_sheet.h"
#include "app/ui/styled_button.h"

#include "editor_fixture.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace corvelle {
namespace {

using test::EditorFixture;

// Two thresholds decide the columns: below 900 the editor is narrow and loses the inspector, below
// 1100 the sidebar folds from 212 to 52. Both comparisons are strict, so each is tried at its
// limit and just under it: 900 is not yet narrow, 1100 not yet folded.
TEST(EditorGeometry, WidthsHeightsAndTheGrip)
{
    struct Case {
        double width;
        bool narrow, folded;
    };
    for (const Case &c : { Case { 900, false, true }, Case { 899.5, true, true }, Case { 1100, false, false },
                           Case { 1099, false, true } }) {
        const EditorGeometry g = EditorGeometry::compute(1600, 1000, c.width, std::nullopt, 367);
        EXPECT_EQ(g.narrow, c.narrow) << c.width;
        EXPECT_EQ(g.folded, c.folded) << c.width;
        EXPECT_DOUBLE_EQ(g.sidebar.width(), c.folded ? 52 : 212) << c.width;
        EXPECT_EQ(g.inspector.isEmpty(), c.narrow) << c.width;
        if (!c.narrow) {
            EXPECT_DOUBLE_EQ(g.inspector.width(), 300);
            EXPECT_DOUBLE_EQ(g.inspector.right(), c.width);
        }
    }
    // maxTimeline is 40% of the height but at least 220: 1000 gives 400, 700 gives 280, and 500
    // would give 200 and so gets 220. The chosen height, or 367 when none is chosen, is then cut
    // to that maximum: 390 stays 390 at H = 1000 but becomes 280 at H = 700.
    struct Height {
        double H;
        std::optional<double> chosen;
        double maxTimeline, timeline;
    };
    for (const Height &h : { Height { 500, std::nullopt, 220, 220 }, Height { 1000, std::nullopt, 400, 367 },
                             Height { 1000, 390, 400, 390 }, Height { 700, 390, 280, 280 } }) {
        const EditorGeometry g = EditorGeometry::compute(1400, h.H, std::nullopt, h.chosen, 367);
        EXPECT_DOUBLE_EQ(g.maxTimeline, h.maxTimeline) << h.H;
        EXPECT_DOUBLE_EQ(g.timeline, h.timeline) << h.H;
        EXPECT_DOUBLE_EQ(g.timelineRect.height(), h.timeline);
        EXPECT_DOUBLE_EQ(g.grip.height(), 8);
        EXPECT_DOUBLE_EQ(g.timelineRect.top(), g.grip.bottom() + 4);
        EXPECT_DOUBLE_EQ(g.grip.top(), g.preview.bottom() + 4);
    }
    // With H = 1000 (M = 400): 300 dragged 100 up gives 400; far down stops at 216, far up at M.
    EXPECT_DOUBLE_EQ(EditorGeometry::draggedHeight(300, -100, 400), 400);
    // Down is positive and shrinks the timeline: 300 - 500 = -200 is raised to 216, while 300 +
    // 500 = 800 is cut to 400.
    EXPECT_DOUBLE_EQ(EditorGeometry::draggedHeight(300, 500, 400), 216);
    EXPECT_DOUBLE_EQ(EditorGeometry::draggedHeight(300, -500, 400), 400);
    // A forced width of 800 in a 1400-pt window: the narrow editor in the top-leading 800 pt.
    const EditorGeometry forced = EditorGeometry::compute(1400, 900, 800, std::nullopt, 367);
    EXPECT_TRUE(forced.narrow);
    EXPECT_DOUBLE_EQ(forced.preview.right(), 800);
    EXPECT_DOUBLE_EQ(forced.timelineRect.width(), 800);
}

// The default follows the project even before the view is shown. One callout adds 32 and two
// overlay lanes add 80, so the end is 367 + 32 + 80 = 479.
TEST(EditorView, DefaultHeightGrowsWithCalloutsAndOverlayLanes)
{
    EditorFixture f;
    EditorView view(*f.app);
    EXPECT_DOUBLE_EQ(view.defaultTimelineHeight(), 367);
    f.doc().mutate(std::nullopt, [](Project &p) {
        p.edits.add(Callout(QUuid::createUuid(), CalloutKind::text, 1, 2, Rect { 0, 0, 0.1, 0.1 }, QString(), std::nullopt, std::nullopt));
    });
    EXPECT_DOUBLE_EQ(view.defaultTimelineHeight(), 367 + 32);
    f.doc().mutate(std::nullopt, [](Project &p) {
        p.overlayLanes.append(OverlayLane {});
        p.overlayLanes.append(OverlayLane {});
    });
    EXPECT_DOUBLE_EQ(view.defaultTimelineHeight(), 367 + 32 + 80);
}

// Plays a whole left-button drag on the grip, down for a positive dy and up for a negative one.
// sendEvent delivers each event before it returns, so the caller can read the new height at once.
void drag(QWidget &grip, double dy)
{
    const QPointF start = QRectF(grip.rect()).center();
    const QPointF global = grip.mapToGlobal(start);
    QMouseEvent press(QEvent::MouseButtonPress, start, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&grip, &press);
    // Both offsets count from the press, not from the step before: dy = -100 sends -50 and then
    // -100, a drag of 100 up in total.
    for (double step : { dy / 2, dy }) {
        QMouseEvent move(QEvent::MouseMove, start + QPointF(0, step), global + QPointF(0, step), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&grip, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start + QPointF(0, dy), global + QPointF(0, dy), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&grip, &release);
}

// Separates the height the user chose, kept in the UI state, from the height shown, which is cut
// to what the window allows. Writing the cut value back would lose the choice: at 800 the slot
// shows 320 while 400 stays stored, so the slot returns to 400 when the window grows.
TEST(EditorView, GripDragsAndAShorterWindowKeepsTheChosenHeight)
{
    EditorFixture f;
    f.app->ui().setTimelineHeight(300);
    EditorView view(*f.app);
    view.resize(1400, 1000);
    view.show();
    EXPECT_EQ(view.grip()->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(view.grip()->height(), 8 + 2 * EditorGrip::hitMargin);
    drag(*view.grip(), -100);
    EXPECT_EQ(f.app->ui().timelineHeight(), 400);
    EXPECT_FALSE(view.grip()->dragging());
    view.resize(1400, 800); // M = 320
    EXPECT_EQ(view.slotWidget(EditorSlot::timeline)->height(), 320);
    EXPECT_EQ(f.app->ui().timelineHeight(), 400);
    view.resize(1400, 1000);
    EXPECT_EQ(view.slotWidget(EditorSlot::timeline)->height(), 400);
    drag(*view.grip(), 900);
    EXPECT_EQ(f.app->ui().timelineHeight(), 216);
}

TEST(EditorView, NarrowEditorOpensTheSheetThatClosesWhenWide)
{
    EditorFixture f;
    EditorView view(*f.app);
    view.resize(1400, 900);
    view.show();
    EXPECT_TRUE(view.slotWidget(EditorSlot::inspector)->isVisible());
    EXPECT_FALSE(view.editPanelButton()->isVisible());
    EXPECT_TRUE(view.sidebar()->isVisible());
    f.app->ui().setDevWidth(860);
    EXPECT_FALSE(view.slotWidget(EditorSlot::inspector)->isVisible());
    EXPECT_TRUE(view.foldedSidebar()->isVisible());
    ASSERT_TRUE(view.editPanelButton()->isVisible());
    const QRect preview = view.slotWidget(EditorSlot::preview)->geometry();
    EXPECT_EQ(view.editPanelButton()->geometry().right(), preview.right() - 12);
    EXPECT_EQ(view.editPanelButton()->geometry().top(), preview.top() + 12);
    EXPECT_EQ(view.editPanelButton()->focusPolicy(), Qt::NoFocus);
    view.editPanelButton()->click();
    EXPECT_TRUE(f.app->ui().panelSheetOpen());
    ASSERT_TRUE(view.panelSheet());
    EXPECT_TRUE(view.panelSheet()->isVisible());
    EXPECT_EQ(view.panelSheet()->width(), 860);
    // 900 is the first width that is no longer narrow. The open flag itself must be cleared, not
    // just the sheet hidden, or going back to 860 would bring the sheet up again unasked.
    f.app->ui().setDevWidth(900);
    EXPECT_FALSE(f.app->ui().panelSheetOpen());
    EXPECT_FALSE(view.panelSheet()->isVisible());
    f.app->ui().setDevWidth(860);
    EXPECT_FALSE(f.app->ui().panelSheetOpen());
}

// Building the view loads nothing and showing it loads once. After that a change in which clips
// there are or in their order loads again, an added clip included, while a new duration for a clip
// does not.
TEST(EditorView, AssetsLoadWhenShownAndOnReorderOnly)
{
    EditorFixture f;
    EditorView view(*f.app);
    EXPECT_EQ(view.assetLoadCount(), 0);
    view.show();
    EXPECT_EQ(view.assetLoadCount(), 1);
    EXPECT_TRUE(view.timelineAssets()->loadedFor().has_value());
    Clip second = test::plainClip(5);
    f.doc().addRecording(second);
    EXPECT_EQ(view.assetLoadCount(), 2);
    f.doc().mutate(std::nullopt, [](Project &p) { p.clips[1].duration = 7; });
    EXPECT_EQ(view.assetLoadCount(), 2);
    f.doc().moveRecording(1, 0);
    EXPECT_EQ(view.assetLoadCount(), 3);
}

// The card needs both a selection and an anchor reported by a widget, and hides when either goes.
// The anchor outlives a cleared selection: selecting again shows the card without a new report.
TEST(EditorView, CardShowsForAReportedAnchorAndASelection)
{
    EditorFixture f;
    EditorView view(*f.app);
    view.resize(1400, 900);
    view.show();
    QWidget *timeline = view.slotWidget(EditorSlot::timeline);
    auto *marker = new QWidget(timeline);
    f.doc().setSelection(TimelineSelection::screen());
    EXPECT_FALSE(view.cardHost()->isVisible()) << "no anchor yet";
    f.app->ui().cardAnchor().report(marker, QRectF(300, 40, 80, 30));
    ASSERT_TRUE(view.cardHost()->isVisible());
    // The marker sits at (0, 0) of the timeline, so adding the timeline's position is enough. The
    // middle of 300 to 380 is 340, and the card's arrow must point there wherever the card itself
    // ends up.
    const QPointF centre = QPointF(timeline->pos()) + QPointF(340, 55);
    EXPECT_DOUBLE_EQ(view.cardHost()->placement().x + view.cardHost()->placement().arrowX, centre.x());
    EXPECT_EQ(view.cardHost()->card()->titleText(), QStringLiteral("Recording"));
    f.doc().setSelection(std::nullopt);
    EXPECT_FALSE(view.cardHost()->isVisible());
    f.doc().setSelection(TimelineSelection::screen());
    EXPECT_TRUE(view.cardHost()->isVisible());

    // "Done" takes Return, unless a text field has the keyboard.
    auto *field = new QLineEdit(&view);
    field->show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(f.doc().selection());
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(f.doc().selection());

    f.doc().setSelection(TimelineSelection::screen());
    // The selection is still set, so only the loss of the anchor's widget can hide the card here.
    delete marker;
    EXPECT_FALSE(view.cardHost()->isVisible());
}

TEST(EditorView, AnEditWithTheCardOpenRepaintsNothingFarFromIt)
{
    EditorFixture f;
    EditorView view(*f.app);
    view.resize(1400, 900);
    view.show();
    QWidget *timeline = view.slotWidget(EditorSlot::timeline);
    auto *marker = new QWidget(timeline);
    f.doc().setSelection(TimelineSelection::screen());
    f.app->ui().cardAnchor().report(marker, QRectF(300, 40, 80, 30));
    ASSERT_TRUE(view.cardHost()->isVisible());
    QTest::qWait(50);

    // The inspector lies at the far side of the editor from the card and its shadow.
    QWidget *inspector = view.slotWidget(EditorSlot::inspector);
    ASSERT_GT(inspector->x(), view.cardHost()->placement().card.right() + 100);
    test::PaintRecorder recorder(inspector);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Paints left over from showing the window would be taken for paints caused by the edits.
    ASSERT_TRUE(recorder.waitForQuiet(100));
    for (int i = 0; i < 3; ++i) {
        // Padding takes 0.05, 0.06 and 0.07, so no edit repeats the one before. The wait after it
        // runs the event loop, where Qt delivers pending paints; without it a repaint would go
        // unseen.
        f.doc().mutate(std::nullopt, [i](Project &p) { p.look.padding = 0.05 + 0.01 * i; });
        QTest::qWait(30);
    }
    EXPECT_TRUE(recorder.painted.isEmpty()) << recorder.painted.boundingRect().width();
}

// A "main" window holding the editor and a focused spy that records the keys reaching it.
struct KeyRig {
    // Handles key presses without calling QWidget's handler, so the event stays accepted and does
    // not climb to the window. A key that a shortcut or the editor takes first never gets here,
    // which is why an empty list means it was swallowed.
    class Spy : public QWidget
    {
    public:
        using QWidget::QWidget;
        QList<int> keys;

    protected:
        void keyPressEvent(QKeyEvent *event) override
        {
            // The modifier keys of a chord come as presses of their own.
            const int key = event->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                keys.append(key);
        }
    };

    // Declared before the window and so destroyed after it: the window deletes the view as its
    // child, and the view was built on the app state held here.
    EditorFixture f;
    QWidget window;
    EditorView *view;
    Spy *spy;
    QLineEdit *field;
    QAction *undo;
    QAction *zoomIn;

    KeyRig()
    {
        window.setObjectName(QStringLiteral("main"));
        window.resize(1400, 900);
        view = new EditorView(*f.app, &window);
        view->setGeometry(window.rect());
        spy = new Spy(&window);
        spy->setFocusPolicy(Qt::StrongFocus);
        field = new QLineEdit(&window);
        undo = new QAction(&window);
        undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
        zoomIn = new QAction(&window);
        zoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
        window.addAction(undo);
        window.addAction(zoomIn);
        window.show();
        window.activateWindow();
        // EXPECT, because googletest's ASSERT macros cannot be used in a constructor. Shortcuts
        // and keyboard focus need an active window, so this comes before setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        spy->setFocus();
        f.app->setPane(MainPane::editor);
    }
    QShortcut *button(const QKeySequence &key)
    {
        for (QShortcut *shortcut : view->shortcuts()->buttons()) {
            if (shortcut->key() == key)
                return shortcut;
        }
        return nullptr;
    }
};

TEST(EditorKeyboard, SingleKeysRunCommandsAndAreSwallowed)
{
    KeyRig rig;
    rig.f.app->player().seek(5);
    const double at = rig.f.app->player().currentSourceTime();
    QTest::keyClick(rig.spy, Qt::Key_Z);
    ASSERT_EQ(rig.f.doc().project().edits.zooms.size(), 1);
    EXPECT_NEAR(rig.f.doc().project().edits.zooms[0].start, at, 1.0);
    EXPECT_TRUE(rig.spy->keys.isEmpty());

    QTest::keyClick(rig.spy, Qt::Key_C);
    EXPECT_EQ(rig.f.app->timelineTool(), TimelineTool::cut);

    rig.f.app->ui().setTimelineZoom(0.95);
    QSignalSpy zoomMenu(rig.zoomIn, &QAction::triggered);
    QTest::keyClick(rig.spy, Qt::Key_Equal, Qt::ControlModifier);
    // One step from 0.95 reaches the upper limit, and the zoom stops at 1. The menu action with
    // the same chord stays silent, so the editor gets the chord ahead of it.
    EXPECT_DOUBLE_EQ(rig.f.app->ui().timelineZoom(), 1);
    EXPECT_EQ(zoomMenu.count(), 0);
    QTest::keyClick(rig.spy, Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(rig.f.app->ui().timelineZoom(), 0);

    // Undo, Option and Control chords pass on.
    QSignalSpy undoMenu(rig.undo, &QAction::triggered);
    QTest::keyClick(rig.spy, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoMenu.count(), 1);
    QTest::keyClick(rig.spy, Qt::Key_Z, Qt::AltModifier);
    QTest::keyClick(rig.spy, Qt::Key_Z, Qt::MetaModifier);
    // These come from Alt+Z and Meta+Z, recorded without their modifiers; Ctrl+Z went to the undo
    // action instead.
    EXPECT_EQ(rig.spy->keys, (QList<int> { Qt::Key_Z, Qt::Key_Z }));

    // A field keeps its keys; so does the editor in another pane.
    rig.field->setFocus();
    QTest::keyClick(rig.field, Qt::Key_Z);
    EXPECT_EQ(rig.field->text(), QStringLiteral("z"));
    rig.spy->setFocus();
    rig.f.app->setPane(MainPane::projects);
    QTest::keyClick(rig.spy, Qt::Key_L);
    EXPECT_TRUE(rig.f.doc().project().edits.layouts.isEmpty());
    EXPECT_EQ(rig.spy->keys.size(), 3);
}

TEST(EditorKeyboard, InvisibleButtonsAndTheirIdleStates)
{
    KeyRig rig;
    struct Case {
        QKeySequence key;
        int frames;
    };
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The order counts: spies gets one entry per step, and the end of the test reads spies[3] as
    // Shift+Right and spies[4] as Space.
    const QList<Case> steps { { QKeySequence(Qt::Key_Left), -1 }, { QKeySequence(Qt::Key_Right), 1 },
                              { QKeySequence(Qt::SHIFT | Qt::Key_Left), -60 }, { QKeySequence(Qt::SHIFT | Qt::Key_Right), 60 },
                              { QKeySequence(Qt::Key_Space), 0 } };
    for (const Case &c : steps) {
        QShortcut *button = rig.button(c.key);
        ASSERT_TRUE(button) << c.key.toString().toStdString();
        spies.push_back(std::make_unique<QSignalSpy>(button, &QShortcut::activated));
        QTest::keyClick(rig.spy, Qt::Key(c.key[0].key()), c.key[0].keyboardModifiers());
        EXPECT_EQ(spies.back()->count(), 1) << c.key.toString().toStdString();
    }
    EXPECT_TRUE(rig.spy->keys.isEmpty());

    for (Qt::Key key : { Qt::Key_Backspace, Qt::Key_Delete }) {
        rig.f.doc().addZoom(2);
        // addZoom also selects the new zoom, and that selection is what the key deletes.
        ASSERT_TRUE(rig.f.doc().selection());
        QTest::keyClick(rig.spy, key);
        EXPECT_TRUE(rig.f.doc().project().edits.zooms.isEmpty());
    }
    QTest::keyClick(rig.spy, Qt::Key_Delete); // nothing selected: nothing happens

    rig.f.app->setTimelineTool(TimelineTool::text);
    rig.f.app->ui().setPending(PendingCallout { CalloutTool::text, QUuid::createUuid(), std::nullopt });
    rig.f.doc().setSelection(TimelineSelection::screen());
    QTest::keyClick(rig.spy, Qt::Key_Escape);
    EXPECT_FALSE(rig.f.doc().selection());
    EXPECT_FALSE(rig.f.app->ui().pending());
    EXPECT_FALSE(rig.f.app->ui().stylePicker());
    EXPECT_EQ(rig.f.app->timelineTool(), TimelineTool::select);

    // Typing or the design notes leave the buttons idle.
    rig.f.app->setTypingInField(true);
    QTest::keyClick(rig.spy, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(rig.spy, Qt::Key_Space);
    // Cleared before the notes become active, so that each cause is tested on its own. The counts
    // stay at the 1 from the first loop, though Shift+Right is pressed twice more and Space once
    // more.
    rig.f.app->setTypingInField(false);
    rig.f.app->designNotes().setActive(true);
    QTest::keyClick(rig.spy, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(spies[3]->count(), 1);
    EXPECT_EQ(spies[4]->count(), 1);
}

// The pane is still the editor here, so it is the other window that keeps Z from adding a zoom.
TEST(EditorKeyboard, OtherWindowsAndSeveralCharactersPassOn)
{
    KeyRig rig;
    QWidget settings;
    settings.setObjectName(QStringLiteral("settings"));
    KeyRig::Spy *spy = new KeyRig::Spy(&settings);
    spy->setFocusPolicy(Qt::StrongFocus);
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    spy->setFocus();
    QTest::keyClick(spy, Qt::Key_Z);
    QTest::keyClick(spy, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(rig.f.doc().project().edits.zooms.isEmpty());
    EXPECT_EQ(spy->keys, (QList<int> { Qt::Key_Z, Qt::Key_Right }));

    // Handed to pressFor directly, not sent: a press that carries two characters is no single-key
    // command, even with the key code of Z.
    QKeyEvent composed(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("zz"));
    EXPECT_FALSE(EditorShortcuts::pressFor(composed));
    rig.view->hide();
    EXPECT_FALSE(rig.view->shortcuts()->monitoring());
}

} // namespace
} // namespace corvelle
