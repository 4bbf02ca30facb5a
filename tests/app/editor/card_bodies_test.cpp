/*
 * Drives the edit card's body for zoom, layout, speed and callout selections, and checks what
 * reaches the document. A test seeds a project through the fixture, selects a segment on an
 * EditCardView, works the editor's controls, then reads back the project, the undo count and the
 * lit chips. Selecting comes first, because the editors are reached through the card's current
 * selection. Changes run from widget to document and back to the same widgets, which is why
 * several tests compare editor or field pointers afterwards. Tests that need keyboard focus or
 * laid-out positions use a shown, active window; the others never show the card.
 */
#include "app/editor/callout_editor.h"
#include "app/editor/card_chips.h"
#include "app/editor/edit_card_view.h"
#include "app/editor/segment_editors.h"
#include "app/ui/color_swatch_row.h"
#include "app/ui/focus_picker.h"
#include "app/ui/rp_note.h"
#include "app/ui/slider_row.h"
#include "app/ui/toggle_row.h"
#include "core/model/recording_timeline.h"

#include "editor_fixture.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace corvelle {
namespace {

using test::EditorFixture;

// A zoom on the centre of the picture that follows the cursor and is manual unless asked
// otherwise, so a test can see the focus move, the follow flag drop or the automatic flag clear.
ZoomSegment zoomAt(double start, double end, double scale, bool isAuto = false)
{
    return ZoomSegment(start, end, scale, Point { 0.5, 0.5 }, true, isAuto);
}

// Gives the on state of each chip in row order, so a result such as false, true, false names the
// second chip. Works for any range of chip pointers, and an empty row gives an empty list.
std::vector<bool> lit(const auto &chips)
{
    std::vector<bool> on;
    for (CardChip *chip : chips)
        on.push_back(chip->isOn());
    return on;
}

QStringList titles(const auto &chips)
{
    QStringList list;
    for (CardChip *chip : chips)
        list.append(chip->text());
    return list;
}

// A card in a shown, active window that follows the document's selection, as the editor's host does.
struct ShownCard {
    // Declared before the card because the card is built with this window as its parent. The
    // window then owns the card and deletes it.
    QWidget window;
    EditCardView *card;
    explicit ShownCard(AppState &app)
        : card(new EditCardView(app, &window))
    {
        // The card is the context object, so the connection ends with it. It lets a test change
        // just the document's selection and see the card follow.
        QObject::connect(app.document(), &ProjectDocument::selectionChanged, card,
            [this](const auto &s) { card->setSelection(s); });
        window.resize(EditCardView::cardWidth, 700);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window. A fatal check cannot be used in a constructor, so
        // a failure is recorded here and the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Selects on both the document and the card, so the card has the selection even if the
    // document sees no change to report. The resize and the event turn come last, so that
    // positions read afterwards belong to the new body.
    void select(ProjectDocument &doc, const TimelineSelection &selection)
    {
        doc.setSelection(selection);
        card->setSelection(selection);
        card->adjustSize();
        QCoreApplication::processEvents();
    }
};

// A reference into the live project, not a copy, so tests call it again after an edit instead of
// keeping it. The project must have at least one zoom.
const ZoomSegment &firstZoom(ProjectDocument &doc)
{
    return doc.project().edits.zooms.first();
}

TEST(ZoomEditor, LevelChipsLightTheNearestAndUndoTogether)
{
    struct Case {
        double scale;
        std::vector<bool> on;
    };
    // The chips stand for 1.5, 2 and 3. Both midpoints go to the lower chip: 2.5 lights 2, and
    // 1.75 lights 1.5. Scales outside the range light the end chip, so 10 lights 3 and 1 lights
    // 1.5.
    for (const Case &c : { Case { 2.5, { false, true, false } }, Case { 1.75, { true, false, false } },
             Case { 10, { false, false, true } }, Case { 1, { true, false, false } } }) {
        EditorFixture f(60, [&](Project &p) { p.edits.zooms = { zoomAt(10, 14, c.scale) }; });
        EditCardView card(*f.app);
        card.setSelection(TimelineSelection::zoom(firstZoom(f.doc()).id));
        ASSERT_TRUE(card.zoomEditor());
        EXPECT_EQ(lit(card.zoomEditor()->levelChips()), c.on) << c.scale;
    }

    // A tap on the lit chip of a manual zoom changes nothing; on an automatic one it makes it manual.
    for (bool isAuto : { false, true }) {
        EditorFixture f(60, [&](Project &p) { p.edits.zooms = { zoomAt(10, 14, 2, isAuto) }; });
        EditCardView card(*f.app);
        card.setSelection(TimelineSelection::zoom(firstZoom(f.doc()).id));
        EXPECT_EQ(titles(card.zoomEditor()->levelChips()),
            (QStringList { QStringLiteral("1.5×"), QStringLiteral("2×"), QStringLiteral("3×") }));
        card.zoomEditor()->levelChips()[1]->click();
        // The scale is already 2 in both turns, so the one step counted for the automatic zoom
        // comes from clearing its flag.
        EXPECT_EQ(f.doc().undoCount(), isAuto ? 1 : 0);
        EXPECT_FALSE(firstZoom(f.doc()).isAuto);
    }

    // Quick taps on one zoom (a level, follow, another level) are one undo step.
    EditorFixture f(60, [&](Project &p) { p.edits.zooms = { zoomAt(10, 14, 2) }; });
    EditCardView card(*f.app);
    card.setSelection(TimelineSelection::zoom(firstZoom(f.doc()).id));
    ZoomEditor *editor = card.zoomEditor();
    // The three edits touch two different fields, scale and follow, yet must merge, so the merging
    // goes by zoom and not by control.
    editor->levelChips()[2]->click();
    editor->followChip()->click();
    editor->levelChips()[0]->click();
    EXPECT_DOUBLE_EQ(firstZoom(f.doc()).scale, 1.5);
    EXPECT_FALSE(firstZoom(f.doc()).followCursor);
    EXPECT_EQ(lit(editor->levelChips()), (std::vector<bool> { true, false, false }));
    EXPECT_FALSE(editor->followChip()->isOn());
    EXPECT_EQ(card.zoomEditor(), editor) << "refreshed in place";
    EXPECT_EQ(f.doc().undoCount(), 1);
    // One undo passes over all three taps: the scale goes from 1.5 straight back to 2, without
    // stopping at 3, and follow comes back on.
    f.doc().undo();
    EXPECT_DOUBLE_EQ(firstZoom(f.doc()).scale, 2);
    EXPECT_TRUE(firstZoom(f.doc()).followCursor);
}

TEST(ZoomEditor, EaseSliderSettlesOnTenthsAndTurnsOffBelowAFiftieth)
{
    // What the slider shows for a stored segment.
    {
        EditorFixture f(60, [&](Project &p) {
            ZoomSegment eased = zoomAt(10, 14, 2), plain = zoomAt(20, 24, 2);
            // Ease is off while a duration of 0.6 is still stored. The slider must read 0 and the
            // label Off, so the flag wins over the duration.
            plain.ease = false;
            plain.easeDuration = 0.6;
            p.edits.zooms = { eased, plain };
        });
        EditCardView card(*f.app);
        card.setSelection(TimelineSelection::zoom(f.doc().project().edits.zooms[0].id));
        EXPECT_DOUBLE_EQ(card.zoomEditor()->easeSlider()->value(), 0.9);
        EXPECT_EQ(card.zoomEditor()->easeLabelText(), QStringLiteral("0.9s"));
        card.setSelection(TimelineSelection::zoom(f.doc().project().edits.zooms[1].id));
        EXPECT_DOUBLE_EQ(card.zoomEditor()->easeSlider()->value(), 0);
        EXPECT_EQ(card.zoomEditor()->easeLabelText(), QStringLiteral("Off"));
    }

    // What a drag to each value stores, one after the other on one zoom.
    EditorFixture f(60, [&](Project &p) {
        ZoomSegment zoom = zoomAt(10, 14, 2, true);
        // The stored 0.6 is there for the first drag, which turns easing off and must leave the
        // duration alone. The zoom starts automatic so that the first write can be seen to make it
        // manual.
        zoom.easeDuration = 0.6;
        p.edits.zooms = { zoom };
    });
    EditCardView card(*f.app);
    card.setSelection(TimelineSelection::zoom(firstZoom(f.doc()).id));
    RowSlider *slider = card.zoomEditor()->easeSlider();
    struct Case {
        double drag;
        bool ease;
        double stored;
        const char *label;
    };
    // Below 0.05 easing goes off and the old 0.6 stays. From 0.05 on, easing is on and the value
    // is rounded to tenths: 0.05 gives 0.1, 0.74 gives 0.7 and 0.75 gives 0.8. The cases build on
    // each other, so the second also shows easing coming back on.
    for (const Case &c :
        { Case { 0.04, false, 0.6, "Off" }, Case { 0.05, true, 0.1, "0.1s" }, Case { 1.5, true, 1.5, "1.5s" },
            Case { 0.74, true, 0.7, "0.7s" }, Case { 0.75, true, 0.8, "0.8s" } }) {
        slider->setValue(c.drag);
        const ZoomSegment &zoom = firstZoom(f.doc());
        EXPECT_EQ(zoom.ease, c.ease) << c.drag;
        // Fatal, because the next line reads through the optional.
        ASSERT_TRUE(zoom.easeDuration) << c.drag;
        EXPECT_DOUBLE_EQ(*zoom.easeDuration, c.stored) << c.drag;
        EXPECT_FALSE(zoom.isAuto);
        EXPECT_EQ(card.zoomEditor()->easeLabelText(), QString::fromLatin1(c.label)) << c.drag;
    }
    EXPECT_EQ(f.doc().undoCount(), 1) << "one drag";
}

TEST(ZoomEditor, ShowForKeepsTheStartAndStopsAtTheEndOfTheRecordings)
{
    EditorFixture f(60, [&](Project &p) { p.edits.zooms = { zoomAt(57, 59, 2), zoomAt(10, 35, 2) }; });
    EditCardView card(*f.app);
    const QUuid nearEnd = f.doc().project().edits.zooms[0].id;
    const QUuid longOne = f.doc().project().edits.zooms[1].id;

    card.setSelection(TimelineSelection::zoom(nearEnd));
    // The zoom starts at 57 in 60 seconds of recording. Adding 20 would end it at 77, so the end
    // is held at 60 and the label shows the 3.0 seconds that are left, not the 20 asked for.
    card.zoomEditor()->showFor()->setValue(20);
    const ZoomSegment &zoom = f.doc().project().edits.zooms[0];
    EXPECT_DOUBLE_EQ(zoom.start, 57);
    EXPECT_DOUBLE_EQ(zoom.end, combinedDuration(f.doc().project()));
    EXPECT_EQ(card.zoomEditor()->showForLabel(), QStringLiteral("3.0s"));

    // Longer than the slider's 20 s: the real length shows until the slider moves.
    card.setSelection(TimelineSelection::zoom(longOne));
    EXPECT_EQ(card.zoomEditor()->showForLabel(), QStringLiteral("25.0s"));
    // The end moves to 10 + 6 = 16 and the start stays. Until this write the zoom keeps its 25
    // seconds, so selecting a long zoom does not shorten it.
    card.zoomEditor()->showFor()->setValue(6);
    EXPECT_DOUBLE_EQ(f.doc().project().edits.zooms[1].end, 16);
    EXPECT_EQ(card.zoomEditor()->showForLabel(), QStringLiteral("6.0s"));

    // Past the end of the recordings (a recording was removed): never an end before the start.
    for (const TimelineSelection &beyond :
        { TimelineSelection::zoom(QUuid()), TimelineSelection::callout(QUuid()) }) {
        // The loop's selections are used for their kind alone; the ids that get selected come from
        // the project seeded here.
        EditorFixture late(60, [&](Project &p) {
            p.edits.zooms = { zoomAt(70, 73, 2, true) };
            p.edits.callouts = { Callout(QUuid::createUuid(), CalloutKind::text, 70, 73,
                Rect { 0.1, 0.1, 0.2, 0.1 }, QStringLiteral("Hi"), std::nullopt, std::nullopt) };
        });
        const Project before = late.doc().project();
        // Guards the test itself: both segments must still be there after the project was opened,
        // although they lie past the end of the recordings.
        ASSERT_EQ(before.edits.zooms.size(), 1);
        ASSERT_EQ(before.edits.callouts.size(), 1);
        EditCardView lateCard(*late.app);
        const bool zoom = beyond.kind == TimelineSelection::Kind::zoom;
        lateCard.setSelection(zoom ? TimelineSelection::zoom(before.edits.zooms[0].id)
                                   : TimelineSelection::callout(before.edits.callouts[0].id));
        SliderRow *slider = zoom ? lateCard.zoomEditor()->showFor() : lateCard.calloutEditor()->showFor();
        // An end of 70 + 8 = 78 held at 60 would come before the start at 70, so the write is
        // dropped whole. The project stays equal, automatic flag included, and there is no step to
        // undo.
        slider->setValue(8);
        EXPECT_EQ(late.doc().project(), before) << int(beyond.kind);
        EXPECT_FALSE(late.doc().canUndo());
    }
}

TEST(ZoomEditor, AimingPictureClampsTheDragAndIsOneUndoStep)
{
    // No clips: a 16:9 picture.
    {
        EditorFixture f(60, [&](Project &p) { p.edits.zooms = { zoomAt(1, 3, 2) }; });
        Project bare = f.doc().project();
        bare.clips.clear(); // a bundle without recordings does not open; its project can still lose them
        f.doc().setProject(bare);
        EditCardView card(*f.app);
        card.setSelection(TimelineSelection::zoom(firstZoom(f.doc()).id));
        ASSERT_TRUE(card.zoomEditor());
        EXPECT_DOUBLE_EQ(card.zoomEditor()->picker()->aspect(), 16.0 / 9.0);
    }

    EditorFixture f(60, [&](Project &p) {
        // A 4:3 recording, 1440 / 1080, so that the picture's shape can be told apart from the
        // 16:9 used when there are no clips.
        p.clips[0].pixelSize = Size { 1440, 1080 };
        p.edits.zooms = { zoomAt(10, 14, 3) };
    });
    ShownCard shown(*f.app);
    QList<double> asked;
    // Set before the zoom is selected, so the request made for its first picture is recorded. For
    // a zoom from 10 to 14 that is the time 12.
    shown.card->setThumbnailSource([&](double t) {
        asked.append(t);
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::red);
        return std::optional(image);
    });
    shown.select(f.doc(), TimelineSelection::zoom(firstZoom(f.doc()).id));
    FocusPicker *picker = shown.card->zoomEditor()->picker();
    EXPECT_DOUBLE_EQ(picker->aspect(), 4.0 / 3.0);
    EXPECT_LE(picker->height(), ZoomEditor::pictureMaxHeight);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_DOUBLE_EQ(asked.last(), 12) << "the middle of the zoom";

    const QRectF area = picker->pictureRect();
    const QPoint inside = area.center().toPoint();
    // The centre is rounded to a whole pixel for the mouse event, which is why the focus may be up
    // to 0.02 off the middle.
    test::mouse(*picker, QEvent::MouseButtonPress, inside);
    EXPECT_NEAR(firstZoom(f.doc()).focus.x, 0.5, 0.02);
    // Points outside the widget must still move the focus, but no further than the edge. The
    // expected values are exactly 0 and later exactly 1, so they come from clamping and not from a
    // near hit.
    test::mouse(*picker, QEvent::MouseMove, QPoint(-80, -80));
    EXPECT_EQ(firstZoom(f.doc()).focus.x, 0);
    EXPECT_EQ(firstZoom(f.doc()).focus.y, 0);
    test::mouse(*picker, QEvent::MouseMove, QPoint(picker->width() + 80, picker->height() + 80));
    // Released where the last move ended, so the release closes the drag without moving the focus.
    // The press, both moves and the release then count as one step.
    test::mouse(*picker, QEvent::MouseButtonRelease, QPoint(picker->width() + 80, picker->height() + 80));
    EXPECT_EQ(firstZoom(f.doc()).focus.x, 1);
    EXPECT_EQ(firstZoom(f.doc()).focus.y, 1);
    EXPECT_EQ(f.doc().undoCount(), 1);
}

TEST(LayoutEditor, ChipsWriteEachTapApartAndTheNotesFollowTheKind)
{
    EditorFixture f(60, [&](Project &p) {
        p.edits.layouts = { LayoutSegment(10, LayoutKind::split, LayoutTransition::fade) };
        // The hidden layout is the one the Screen chip stands for, which is why the first chip is
        // lit once the default layout is selected.
        p.camera.defaultLayout = LayoutKind::hidden;
    });
    // The note about the missing camera track depends on this, so the test stops here if the
    // fixture ever gains a camera.
    ASSERT_FALSE(f.doc().hasCamera());
    EditCardView card(*f.app);
    const QUuid id = f.doc().project().edits.layouts[0].id;
    card.setSelection(TimelineSelection::layout(id));
    LayoutEditor *editor = card.layoutEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(titles(editor->kindChips()),
        (QStringList { QStringLiteral("Screen"), QStringLiteral("Bubble"), QStringLiteral("Side by side"),
            QStringLiteral("Camera") }));
    EXPECT_EQ(lit(editor->kindChips()), (std::vector<bool> { false, false, true, false }));
    EXPECT_EQ(titles(editor->transitionChips()),
        (QStringList { QStringLiteral("Cut"), QStringLiteral("Slide"), QStringLiteral("Fade") }));
    EXPECT_EQ(lit(editor->transitionChips()), (std::vector<bool> { false, false, true }));
    EXPECT_TRUE(card.bodyTexts().contains(QStringLiteral(
        "This recording has no camera track, so Bubble, Side by side and Camera look like Screen.")));

    // Unlike taps on a zoom, these do not merge: a kind and a transition tapped one after the
    // other leave two steps.
    editor->kindChips()[1]->click();
    editor->transitionChips()[0]->click();
    EXPECT_EQ(f.doc().project().edits.layouts[0].layout, LayoutKind::bubble);
    EXPECT_EQ(f.doc().project().edits.layouts[0].transition, LayoutTransition::cut);
    EXPECT_EQ(lit(editor->kindChips()), (std::vector<bool> { false, true, false, false }));
    EXPECT_EQ(f.doc().undoCount(), 2);

    // The default layout: the same chips over the project's default, its own note, no camera note.
    card.setSelection(TimelineSelection::defaultLayout());
    // Fetched again because the selection has changed, so the earlier pointer need not be the
    // editor now in use.
    editor = card.layoutEditor();
    EXPECT_EQ(lit(editor->kindChips()), (std::vector<bool> { true, false, false, false }));
    // The default layout applies from the start and has nothing to change over from, so there is
    // no transition to choose.
    EXPECT_TRUE(editor->transitionChips().empty());
    // Comparing the complete text list shows that the camera note is gone too, although this
    // project still has no camera.
    EXPECT_EQ(card.bodyTexts(),
        (QStringList { QStringLiteral("Show"), QStringLiteral("Used until the first layout change.") }));
    editor->kindChips()[3]->click();
    EXPECT_EQ(f.doc().project().camera.defaultLayout, LayoutKind::cameraFull);
    EXPECT_EQ(f.doc().undoCount(), 3);
}

TEST(SpeedEditor, RatesLightOnlyExactlyAndTheSubtitlesNeedAFasterSpeed)
{
    struct Case {
        double speed;
        std::vector<bool> on;
        bool subtitle;
    };
    // A chip lights when the rate matches it exactly, not when it is merely the nearest: 2.5 lies
    // between 2 and 3 and lights none, and neither does 1, which has no chip. The subtitles show
    // at 1 and below and are gone at 1.5 and above.
    for (const Case &c : { Case { 1, std::vector<bool>(6, false), true },
             Case { 1.5, { false, true, false, false, false, false }, false },
             Case { 2.5, std::vector<bool>(6, false), false },
             Case { 0.5, { true, false, false, false, false, false }, true } }) {
        EditorFixture f(
            60, [&](Project &p) { p.edits.speeds = { SpeedSegment(10, 12.5, c.speed, false, true) }; });
        EditCardView card(*f.app);
        card.setSelection(TimelineSelection::speed(f.doc().project().edits.speeds[0].id));
        SpeedEditor *editor = card.speedEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(lit(editor->rateChips()), c.on) << c.speed;
        for (ToggleRow *row : { editor->muteRow(), editor->smoothRow() })
            EXPECT_EQ(row->subtitle().has_value(), c.subtitle) << c.speed;
        // The length is that of the recording, 12.5 - 10 = 2.5 seconds, and not the time it plays
        // for, so the text is the same at all four speeds.
        EXPECT_EQ(editor->note()->text(),
            QStringLiteral("2.5s of recording. Drag the block's edges to change how long it lasts."));
    }

    // Writes, each its own step; the subtitles go once the rate passes 1×.
    EditorFixture f(60, [&](Project &p) { p.edits.speeds = { SpeedSegment(10, 12.5, 1, false, true) }; });
    EditCardView card(*f.app);
    card.setSelection(TimelineSelection::speed(f.doc().project().edits.speeds[0].id));
    SpeedEditor *editor = card.speedEditor();
    EXPECT_EQ(titles(editor->rateChips()),
        (QStringList { QStringLiteral("0.5×"), QStringLiteral("1.5×"), QStringLiteral("2×"),
            QStringLiteral("3×"), QStringLiteral("4×"), QStringLiteral("8×") }));
    // The last chip sets 8×. It is tapped before the toggles are used, so the toggles are also
    // shown to work once their subtitles have gone.
    editor->rateChips()[5]->click();
    editor->muteRow()->setIsOn(true);
    editor->smoothRow()->setIsOn(false);
    const SpeedSegment &speed = f.doc().project().edits.speeds[0];
    EXPECT_DOUBLE_EQ(speed.speed, 8);
    EXPECT_TRUE(speed.muteAudio);
    EXPECT_FALSE(speed.smoothCursor);
    EXPECT_EQ(f.doc().undoCount(), 3);
    EXPECT_FALSE(editor->muteRow()->subtitle());
    // Takes back the latest of the three steps, which is the smooth cursor switch; the speed and
    // the mute stay.
    f.doc().undo();
    EXPECT_TRUE(editor->smoothRow()->isOn()) << "the toggles follow the document";
}

TEST(SegmentEditors, AVanishedSegmentHidesTheBodyUntilItComesBack)
{
    EditorFixture f;
    // Added through the document and not seeded, so that there is a step whose undo removes the
    // zoom while it is selected.
    f.doc().mutate(std::nullopt, [](Project &p) { p.edits.zooms.append(zoomAt(20, 23, 2)); });
    const QUuid id = firstZoom(f.doc()).id;
    EditCardView card(*f.app);
    card.setSelection(TimelineSelection::zoom(id));
    ZoomEditor *editor = card.zoomEditor();
    ASSERT_TRUE(editor);
    // The card is never shown in this test, so a plain visibility query would be false throughout.
    // Asking relative to the card tells whether the body itself is hidden.
    EXPECT_TRUE(card.body()->isVisibleTo(&card));
    // The selection still names the zoom that has just gone. The card must cope with an id it
    // cannot find: it hides the body and keeps the title Zoom.
    f.doc().undo();
    EXPECT_FALSE(card.body()->isVisibleTo(&card));
    EXPECT_EQ(card.titleText(), QStringLiteral("Zoom"));
    f.doc().redo();
    EXPECT_TRUE(card.body()->isVisibleTo(&card));
    // The editor outlives the gap and is shown again, so a pointer kept across the undo and redo
    // still refers to the right one.
    EXPECT_EQ(card.zoomEditor(), editor);
}

// MARK: Callouts

Callout textCallout(const QString &text, double start = 10, double end = 15)
{
    // No style id is set, so with the default styles the first chip counts as chosen and without
    // any styles the built-in look applies.
    return Callout(QUuid::createUuid(), CalloutKind::text, start, end, Rect { 0.1, 0.1, 0.3, 0.1 }, text,
        std::nullopt, std::nullopt);
}

// Takes the style as an optional id, so a case can name one of the default shapes. No overrides
// are set, and the look comes from that style.
Callout shapeCallout(std::optional<QUuid> style, double start = 10, double end = 15)
{
    return Callout(QUuid::createUuid(), CalloutKind::shape, start, end, Rect { 0.1, 0.1, 0.3, 0.3 },
        QString(), std::nullopt, style);
}

// Picks a default shape by position: 0 is the box, 1 the circle, 2 the arrow, 3 the spotlight and
// 4 the blur. The tests compare these ids with stored ones, so the defaults must carry the same
// ids at each call. The index is not checked.
QUuid shapeStyle(int i)
{
    return ShapeStyleDef::defaults()[i].id;
}

TEST(CalloutEditor, TypingIsOneStepAndKeepsTheFieldReturnCloses)
{
    EditorFixture f(60, [&](Project &p) {
        p.edits.callouts = { textCallout(CalloutEditor::freshText), textCallout(QStringLiteral("Hi"), 20) };
    });
    ShownCard shown(*f.app);
    const QUuid fresh = f.doc().project().edits.callouts[0].id;
    const QUuid other = f.doc().project().edits.callouts[1].id;

    // An existing callout does not take the keyboard.
    shown.select(f.doc(), TimelineSelection::callout(other));
    QLineEdit *field = shown.card->calloutEditor()->textField();
    EXPECT_EQ(field->text(), QStringLiteral("Hi"));
    // Gives a focus request that was put off to the next turn the chance to run, so finding no
    // focus afterwards really means that none was made.
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(f.app->typingInField());

    // A freshly placed one does, on the next turn, its placeholder words selected.
    f.doc().setSelection(TimelineSelection::callout(fresh));
    // Just the document was told of this selection; the connection in ShownCard passed it on. The
    // field is fetched again because the card may have made a new one for the other callout.
    field = shown.card->calloutEditor()->textField();
    EXPECT_FALSE(field->hasFocus()) << "on the next turn";
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 1000));
    EXPECT_TRUE(f.app->typingInField());

    // The old words are selected, so the first key replaces them and the text ends up as Hello
    // alone. Five keys give five writes, which merge into one step.
    QTest::keyClicks(field, QStringLiteral("Hello"));
    EXPECT_EQ(f.doc().project().edits.callouts[0].text, QStringLiteral("Hello"));
    EXPECT_EQ(f.doc().undoCount(), 1);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_EQ(shown.card->calloutEditor()->textField(), field);

    // Another edit of the callout while typing does not touch the field.
    shown.card->calloutEditor()->animateChips()[2]->click();
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_TRUE(field->hasFocus());

    // Return closes the card by clearing the selection. The text was already stored key by key, so
    // closing has nothing left to save and nothing to lose.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(f.doc().selection());
    EXPECT_EQ(f.doc().project().edits.callouts[0].text, QStringLiteral("Hello"));
    EXPECT_FALSE(f.app->typingInField());
}

TEST(CalloutEditor, ACardShownLaterStillFocusesAFreshCallout)
{
    // The host shows the card only once the block's place is known, which may be turns later.
    EditorFixture f(60, [&](Project &p) { p.edits.callouts = { textCallout(CalloutEditor::freshText) }; });
    QWidget window;
    window.resize(EditCardView::cardWidth, 700);
    auto *card = new EditCardView(*f.app, &window);
    card->setSelection(TimelineSelection::callout(f.doc().project().edits.callouts[0].id));
    // Lets several event turns pass while the window is still hidden. A focus request made once,
    // on the turn after selecting, would be spent by now, so the card must ask again or wait until
    // it is shown.
    QTest::qWait(20);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit *field = card->calloutEditor()->textField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 1000));
    // The whole text is selected, so typing replaces it even when the card came late.
    EXPECT_EQ(field->selectedText(), CalloutEditor::freshText);
}

TEST(CalloutEditor, FocusLeavingTheFieldEndsTyping)
{
    EditorFixture f(60, [&](Project &p) { p.edits.callouts = { textCallout(QStringLiteral("Hi")) }; });
    ShownCard shown(*f.app);
    // Gives the focus somewhere to go. It has to be shown, since a hidden widget cannot take the
    // focus, and it sits near the foot of the window.
    auto *elsewhere = new QLineEdit(&shown.window);
    elsewhere->move(0, 650);
    elsewhere->show();
    shown.select(f.doc(), TimelineSelection::callout(f.doc().project().edits.callouts[0].id));
    QLineEdit *field = shown.card->calloutEditor()->textField();
    // Set by hand, because a callout whose text is no longer the fresh wording does not take the
    // focus on selection.
    field->setFocus();
    EXPECT_TRUE(f.app->typingInField());
    elsewhere->setFocus();
    EXPECT_FALSE(f.app->typingInField());
    field->setFocus();
    // An undo while the field is not focused shows the document's text.
    f.doc().updateCallout(CalloutEditor::coalesceKey(f.doc().project().edits.callouts[0].id),
        f.doc().project().edits.callouts[0].id, [](Callout &c) { c.text = QStringLiteral("Elsewhere"); });
    // The document already says Elsewhere here. Writing it into the field now would disturb
    // someone typing, so the field holds its own text while it has the focus.
    EXPECT_EQ(field->text(), QStringLiteral("Hi")) << "not while it has focus";
    // With the focus gone, the undo and the redo each change the document's text again, and the
    // field must now follow to the last state.
    elsewhere->setFocus();
    f.doc().undo();
    f.doc().redo();
    EXPECT_EQ(field->text(), QStringLiteral("Elsewhere"));
    shown.card->setSelection(std::nullopt);
    EXPECT_FALSE(f.app->typingInField());
}

TEST(CalloutEditor, TextStylesClearTheOverridesTheyDefine)
{
    const TextStyleDef title = TextStyleDef::defaults()[0];
    EditorFixture f(60, [&](Project &p) {
        Callout callout = textCallout(QStringLiteral("Hi"));
        // Starts on the second default style, Label, with its own size and colour and an animation
        // the editor has no chip for. Each row then begins in a state that the style pick or a
        // chip has to change.
        callout.textStyleID = TextStyleDef::defaults()[1].id;
        callout.sizeOverride = TextSize::small;
        callout.colorOverride = RGBA::fromHex(QStringLiteral("#FFC542"), 1);
        callout.animation = QStringLiteral("wobble");
        p.edits.callouts = { callout };
    });
    EditCardView card(*f.app);
    card.setSelection(TimelineSelection::callout(f.doc().project().edits.callouts[0].id));
    CalloutEditor *editor = card.calloutEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->rowLabels(),
        (QStringList { QStringLiteral("Size"), QStringLiteral("Color"), QStringLiteral("Animate") }));
    EXPECT_EQ(titles(editor->styleChips()),
        (QStringList { QStringLiteral("Title"), QStringLiteral("Label"), QStringLiteral("Caption") }));
    EXPECT_EQ(lit(editor->styleChips()), (std::vector<bool> { false, true, false }));
    EXPECT_EQ(titles(editor->sizeChips()),
        (QStringList { QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L") }));
    EXPECT_EQ(lit(editor->sizeChips()), (std::vector<bool> { true, false, false }));
    EXPECT_EQ(editor->colorRow()->selection(), RGBA::fromHex(QStringLiteral("#FFC542"), 1));
    // The first four swatches are the fixed text colours. Just those are compared, so further
    // swatches may follow them.
    EXPECT_EQ(editor->colorRow()->swatches().mid(0, 4), CalloutEditor::textColors());
    EXPECT_EQ(titles(editor->animateChips()),
        (QStringList { QStringLiteral("None"), QStringLiteral("Fade"), QStringLiteral("Pop") }));
    EXPECT_EQ(lit(editor->animateChips()), std::vector<bool>(3, false)) << "an unknown animation lights none";

    // Title brings its own size and colour, so both overrides are cleared, and the rows then show
    // what the style says: L and the title's colour. Overrides left in place would hide the style
    // just picked.
    editor->styleChips()[0]->click();
    const Callout &callout = f.doc().project().edits.callouts[0];
    EXPECT_EQ(callout.textStyleID, title.id);
    EXPECT_FALSE(callout.sizeOverride);
    EXPECT_FALSE(callout.colorOverride);
    EXPECT_EQ(lit(editor->sizeChips()), (std::vector<bool> { false, false, true }));
    EXPECT_EQ(editor->colorRow()->selection(), title.color);

    // Size, colour and animation all go through the callout's key: one step with the style pick.
    editor->sizeChips()[1]->click();
    // Clicks the centre of the third swatch, so the pick goes through the row's own hit test.
    // Index 2 is the colour #7B61FF expected below.
    test::click(*editor->colorRow(), editor->colorRow()->swatchRect(2).center().toPoint());
    editor->animateChips()[0]->click();
    EXPECT_EQ(f.doc().project().edits.callouts[0].sizeOverride, TextSize::medium);
    EXPECT_EQ(f.doc().project().edits.callouts[0].colorOverride, RGBA::fromHex(QStringLiteral("#7B61FF"), 1));
    EXPECT_EQ(f.doc().project().edits.callouts[0].animation, QStringLiteral("none"));
    // Four edits in a row, the style, the size, the colour and the animation, share the callout's
    // key and merge into one step.
    EXPECT_EQ(f.doc().undoCount(), 1);

    // No text styles: no chips, the built-in look.
    EditorFixture bare(60, [&](Project &p) {
        // Removes the default styles, so the callout, which names no style, has none to fall back
        // on either.
        p.edits.textStyles.clear();
        p.edits.callouts = { textCallout(QStringLiteral("Hi")) };
    });
    EditCardView bareCard(*bare.app);
    bareCard.setSelection(TimelineSelection::callout(bare.doc().project().edits.callouts[0].id));
    EXPECT_TRUE(bareCard.calloutEditor()->styleChips().empty());
    EXPECT_EQ(lit(bareCard.calloutEditor()->sizeChips()), (std::vector<bool> { false, true, false }))
        << "Label is medium";
}

TEST(CalloutEditor, TheOpenColourEditorStaysInsideTheCard)
{
    EditorFixture f(60, [&](Project &p) { p.edits.callouts = { textCallout(QStringLiteral("Hi")) }; });
    ShownCard shown(*f.app);
    shown.select(f.doc(), TimelineSelection::callout(f.doc().project().edits.callouts[0].id));
    ColorSwatchRow *row = shown.card->calloutEditor()->colorRow();
    // Noted while the colour editor is still closed, so the last turn of the loop can check that
    // the row has not shifted.
    const int swatchX = row->mapTo(shown.card, QPoint()).x();
    const int inside = EditCardView::cardWidth - EditCardView::margin;
    // Opens first and then closes; the order matters, because the second turn checks that the row
    // returns to where it was before the first.
    for (bool open : { true, false }) {
        row->toggleEditor();
        QTest::qWait(50); // the size change climbs one layout per turn
        // The first wait lets the row's new size reach the card's layout, this call fits the card
        // to it, and the second wait lets the children settle. Positions read earlier would be
        // those of the old layout.
        shown.card->adjustSize();
        QTest::qWait(20);
        // Mapped into the card's coordinates, so the editor's left edge can be compared with the
        // margin whatever widgets lie between them.
        const QRect editor(row->editor()->mapTo(shown.card, QPoint()), row->editor()->size());
        if (open) {
            EXPECT_LE(editor.x() + int(ColorSwatchRow::editorWidth), inside);
            EXPECT_GE(shown.card->height(), row->editor()->height() + 200) << "the card grows with it";
        } else {
            EXPECT_EQ(row->mapTo(shown.card, QPoint()).x(), swatchX) << "closed, the row is as before";
        }
    }
}

TEST(CalloutEditor, ShapeBodiesByKind)
{
    struct Case {
        const char *name;
        std::optional<QUuid> style;
        bool svg;
        QStringList rows;
        bool styles;
        bool fills;
    };
    const QStringList look { QStringLiteral("Line"), QStringLiteral("Color") };
    // Box and arrow have a line and a colour to set; spotlight and blur have neither. The last
    // case keeps the box style but carries an SVG file, and the file wins: no rows, no style chips
    // and no fill chips.
    for (const Case &c : { Case { "box", shapeStyle(0), false, look, true, true },
             Case { "arrow", shapeStyle(2), false, look, true, true },
             Case { "spotlight", shapeStyle(3), false, {}, true, false },
             Case { "blur", shapeStyle(4), false, {}, true, false },
             Case { "svg", shapeStyle(0), true, {}, false, false } }) {
        EditorFixture f(60, [&](Project &p) {
            Callout callout = shapeCallout(c.style);
            if (c.svg)
                callout.svgFile = QStringLiteral("svg/A.svg");
            p.edits.callouts = { callout };
        });
        EditCardView card(*f.app);
        card.setSelection(TimelineSelection::callout(f.doc().project().edits.callouts[0].id));
        CalloutEditor *editor = card.calloutEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->rowLabels(), c.rows) << c.name;
        // Five chips for the five default shape styles. An uploaded drawing keeps its own look, so
        // it offers none.
        EXPECT_EQ(editor->styleChips().size(), c.styles ? 5u : 0u) << c.name;
        // These widgets exist for each kind and are hidden where they do not apply. They are asked
        // relative to the editor because the card itself is never shown.
        EXPECT_EQ(editor->outlineChip()->isVisibleTo(editor), c.fills) << c.name;
        EXPECT_EQ(editor->svgNote()->isVisibleTo(editor), c.svg) << c.name;
        EXPECT_TRUE(editor->showFor()->isVisibleTo(editor));
        if (c.svg) {
            EXPECT_EQ(card.bodyTexts(),
                QStringList { QStringLiteral(
                    "Uploaded SVG. Drag it on the preview to move it; its own colors are kept.") });
        }
    }
}

TEST(CalloutEditor, ShapeLookWritesOverridesAndAStylePickClearsThem)
{
    EditorFixture f(60, [&](Project &p) {
        ShapeStyleDef tinted = ShapeStyleDef::defaults()[0];
        // Tint has no chip of its own. The editor groups it with Outline, so that chip must be lit
        // although the style's fill has another name.
        tinted.fill = ShapeFill::tint;
        // The changed style takes the place of the first default and keeps its id, so the callout
        // below finds the tinted version.
        p.edits.shapeStyles[0] = tinted;
        p.edits.callouts = { shapeCallout(tinted.id) };
    });
    EditCardView card(*f.app);
    const QUuid id = f.doc().project().edits.callouts[0].id;
    card.setSelection(TimelineSelection::callout(id));
    CalloutEditor *editor = card.calloutEditor();
    EXPECT_TRUE(editor->outlineChip()->isOn()) << "tint reads as Outline";
    EXPECT_FALSE(editor->dimChip()->isOn());
    // The second line chip is lit from the style alone. The tap on the first one below therefore
    // writes a real change, a thin override.
    EXPECT_EQ(lit(editor->lineChips()), (std::vector<bool> { false, true }));
    EXPECT_EQ(editor->colorRow()->swatches().mid(0, 4), CalloutEditor::shapeColors());

    editor->dimChip()->click();
    editor->lineChips()[0]->click();
    editor->colorRow()->refresh();
    // Returns a fresh copy at each call, so every check reads the document as it is then and no
    // reference outlives an edit.
    const auto callout = [&] { return f.doc().project().edits.callouts[0]; };
    EXPECT_EQ(callout().fillOverride, ShapeFill::dimRest);
    EXPECT_EQ(callout().lineOverride, ShapeLine::thin);
    EXPECT_TRUE(editor->dimChip()->isOn());
    EXPECT_FALSE(editor->outlineChip()->isOn());
    // Sets the third override straight on the document, with no merge key, so that the style pick
    // below has a fill, a line and a colour to clear.
    f.doc().updateCallout(std::nullopt, id, [](Callout &c) { c.colorOverride = RGBA::white(); });

    // Picks the circle. All three overrides must go, so that the callout looks like the style
    // named on its chip, and the card's title follows the new shape.
    editor->styleChips()[1]->click();
    EXPECT_EQ(callout().shapeStyleID, shapeStyle(1));
    EXPECT_FALSE(callout().fillOverride);
    EXPECT_FALSE(callout().lineOverride);
    EXPECT_FALSE(callout().colorOverride);
    EXPECT_EQ(card.titleText(), QStringLiteral("Circle"));
}

TEST(CalloutEditor, ShowForStopsAtTheEndAndTheStyleRowFollowsTheStyleList)
{
    EditorFixture f(
        60, [&](Project &p) { p.edits.callouts = { textCallout(QStringLiteral("Hi"), 58, 59) }; });
    EditCardView card(*f.app);
    const QUuid id = f.doc().project().edits.callouts[0].id;
    card.setSelection(TimelineSelection::callout(id));
    CalloutEditor *editor = card.calloutEditor();
    // 58 + 20 would be 78, so the end is held at 60, the length of the recordings, and the label
    // reads the 2.0 seconds that remain.
    editor->showFor()->setValue(20);
    EXPECT_DOUBLE_EQ(f.doc().project().edits.callouts[0].start, 58);
    EXPECT_DOUBLE_EQ(f.doc().project().edits.callouts[0].end, combinedDuration(f.doc().project()));
    EXPECT_EQ(editor->showForLabel(), QStringLiteral("2.0s"));

    // A style renamed or added elsewhere: the row is remade, the rest of the card stays.
    QLineEdit *field = editor->textField();
    // Renames the third style, Caption, in the project's list. The callout does not use that
    // style, so the row has to watch the list itself and not just the callout.
    f.doc().updateTextStyle(
        TextStyleDef::defaults()[2].id, [](TextStyleDef &s) { s.name = QStringLiteral("Note"); });
    EXPECT_EQ(titles(editor->styleChips()),
        (QStringList { QStringLiteral("Title"), QStringLiteral("Label"), QStringLiteral("Note") }));
    // The text field must survive the remaking of the chips, since someone could be typing in it
    // while a style changes elsewhere.
    EXPECT_EQ(editor->textField(), field);
    EXPECT_EQ(lit(editor->styleChips()), (std::vector<bool> { true, false, false }))
        << "no style id: the first";
    // A style that is gone lights no chip.
    f.doc().updateCallout(std::nullopt, id, [](Callout &c) { c.textStyleID = QUuid::createUuid(); });
    // An id that is set but not found is treated differently from no id: it does not fall back to
    // the first chip, so the row does not claim a style the callout does not name.
    EXPECT_EQ(lit(editor->styleChips()), std::vector<bool>(3, false));
}

} // namespace
} // namespace corvelle
