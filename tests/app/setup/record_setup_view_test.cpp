/*
 * Drives the recording setup pane through its widgets and checks what it shows and what it stores.
 * Data goes two ways: a test changes the rig's sources or probes and refreshes the controller or
 * the permissions, then reads the widgets; or it clicks and types, then reads the controller, the
 * app state or the settings. Those settings are shared between tests, so the fixture clears them
 * before its own, while a test without the fixture removes the key it depends on. The plain tests
 * of source options and framing call functions directly, with no view. Results that arrive later
 * are polled with waitUntil, the others are checked straight after the call.
 */
#include "app/setup/camera_card.h"
#include "app/setup/notes_editor.h"
#include "app/setup/record_setup_view.h"
#include "app/setup/source_options.h"
#include "app/setup/source_pickers.h"
#include "app/ui/rec_controls.h"
#include "app/ui/slider_row.h"
#include "app/ui/styled_button.h"

#include "setup_rig.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

namespace corvelle {
namespace {

using test::SetupRig;
using test::waitUntil;

// GoogleTest builds a new fixture for each test, so no rig or window is carried over. The view is
// made by show() and not in SetUp, which lets a test prepare probes and settings that the view
// should find when it is built.
class RecordSetupTest : public ::testing::Test {
protected:
    // Settings outlive a fixture, so a mode, camera or flag stored by one test would change the
    // next. A test that needs a stored value writes it in its body, before show() if the view is
    // to start with it.
    void SetUp() override { QSettings().clear(); }

    // The view in a window of the given size, shown.
    RecordSetupView &show(QSize size = QSize(1680, 1020))
    {
        // A second call destroys the earlier window together with its child view, so references
        // from an earlier show() must not be used afterwards.
        host = std::make_unique<QWidget>();
        host->resize(size);
        view = new RecordSetupView(*rig.app, host.get());
        // The host has no layout, so the view gets its geometry by hand and would not follow a
        // later resize of the host.
        view->setGeometry(QRect(QPoint(), size));
        host->show();
        return *view;
    }

    // Members are destroyed in reverse order: the host and its view go first, while the rig's app
    // that the view was built on still exists. Keep the rig declared before the host.
    SetupRig rig;
    std::unique_ptr<QWidget> host;
    // Owned by the host as its Qt parent; null until show() has run.
    RecordSetupView *view = nullptr;
};

// The panel keeps its width and the camera card takes the rest less a gap of 12: 1680 - 500 - 12 =
// 1168 in the wide windows, 588 in the one 1100 wide. The low heights force the content to scroll,
// not the footer to leave the panel.
TEST_F(RecordSetupTest, PanelIs500WideAndItsFooterStaysVisibleWhenShort)
{
    for (const QSize size : { QSize(1680, 1020), QSize(1680, 780), QSize(1100, 500) }) {
        RecordSetupView &setup = show(size);
        // Lets pending layout events run, since the geometry read below is settled by them.
        QTest::qWait(20);
        RecordSetupPanel *panel = setup.panel();
        EXPECT_EQ(panel->width(), 500) << size.height();
        EXPECT_EQ(panel->height(), size.height());
        EXPECT_EQ(setup.cameraCard()->width(), size.width() - 500 - 12);
        // The footer is inside the panel, below the scrolling content.
        const QRect footer = panel->footer()->geometry();
        EXPECT_TRUE(panel->rect().contains(footer)) << size.height();
        EXPECT_TRUE(panel->startButton()->isVisible());
        // bottom() is the last row inside a QRect, so a scroll area that ends right at the footer
        // gives top() - 1.
        EXPECT_LE(panel->scrollArea()->geometry().bottom(), footer.top());
    }
}

// The second text is more than twice as long as the first, so the box has to grow with its wrapped
// text and still stay clear of the button.
TEST_F(RecordSetupTest, AStartErrorShowsWholeAboveTheStartButton)
{
    const QString message = QStringLiteral("Couldn't start recording: The sound server is not available");
    for (const QString &text : { message, message + QStringLiteral(". ") + message }) {
        RecordSetupView &setup = show();
        RecordSetupPanel *panel = setup.panel();
        // The view learns of the error through the controller, when the refresh asks the sources.
        rig.sources->error = text;
        rig.rec().refreshSources();
        ASSERT_TRUE(waitUntil([&] { return panel->showsError(); }));
        QWidget *box = panel->errorBox();
        // Showing the box and giving it its full height are separate steps. heightForWidth() is
        // what the text needs at the current width, so a smaller height would cut lines off.
        ASSERT_TRUE(waitUntil([&] { return box->height() >= box->heightForWidth(box->width()); }))
            << box->height() << " < " << box->heightForWidth(box->width()) << " for " << text.size() << " characters";
        // Both points are mapped into the panel because geometry relative to different parents
        // could not be compared.
        EXPECT_LE(box->mapTo(panel, QPoint(0, box->height())).y(), panel->startButton()->mapTo(panel, QPoint()).y());
    }
}

TEST_F(RecordSetupTest, StartNeedsScreenAccessAndAWindowInWindowMode)
{
    RecordSetupPanel &panel = *show().panel();
    rig.sources->windows = { { 41, QStringLiteral("Editor"), QStringLiteral("main.cpp"), Size { 1280, 800 }, 0, {} } };
    rig.rec().setSourceMode(SourceMode::window);
    // With window mode on and no window chosen there is nothing to record, although screen access
    // is granted.
    rig.rec().setWindowID(std::nullopt);
    EXPECT_FALSE(panel.startButton()->isEnabled());
    panel.windowPicker()->grid()->setCount(panel.windowPicker()->grid()->count());
    rig.rec().refreshSources(); // lists the window and chooses it
    EXPECT_EQ(rig.rec().windowID(), 41u);
    EXPECT_TRUE(panel.startButton()->isEnabled());
    EXPECT_EQ(panel.startButton()->label().title, QStringLiteral("Start recording"));
    // isHidden() tells whether the button itself was hidden, whatever the state of its ancestors.
    EXPECT_TRUE(panel.allowScreenButton()->isHidden());

    // Inputs of startDisabled() and the answer expected for them.
    struct Case {
        RecordingController::State state;
        bool granted;
        SourceMode mode;
        std::optional<std::uint32_t> window;
        bool disabled;
    };
    using S = RecordingController::State;
    // Rows two and three differ in the window alone, so the missing choice is what disables.
    // Display mode needs no window, the region row fails for lack of access, and both a take and
    // its countdown block a new start.
    const Case cases[] = {
        { S::idle, true, SourceMode::display, std::nullopt, false },
        { S::idle, true, SourceMode::window, std::nullopt, true },
        { S::idle, true, SourceMode::window, 41u, false },
        { S::idle, false, SourceMode::region, std::nullopt, true },
        { S::recording, true, SourceMode::display, std::nullopt, true },
        { S::countdown, true, SourceMode::display, std::nullopt, true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(startDisabled(c.state, c.granted, c.mode, c.window), c.disabled);
}

// Opening the picker unasked is tied to a stored flag, which is absent here because SetUp cleared
// the settings.
TEST_F(RecordSetupTest, TheFirstSwitchToRegionOpensThePickerOnce)
{
    RecordSetupPanel &panel = *show().panel();
    test::click(*panel.tile(SourceMode::region), QPoint(20, 20));
    EXPECT_EQ(rig.rec().sourceMode(), SourceMode::region);
    EXPECT_EQ(rig.floating->pickers, 1);
    EXPECT_TRUE(QSettings().value(RecordSetupView::regionPickedOnceKey).toBool());
    EXPECT_TRUE(panel.tile(SourceMode::region)->isSelected());
    // Away and back: never again, also in a new view.
    test::click(*panel.tile(SourceMode::display), QPoint(20, 20));
    test::click(*panel.tile(SourceMode::region), QPoint(20, 20));
    // The count stays at one although region mode was entered a second time.
    EXPECT_EQ(rig.floating->pickers, 1);
    // The picker's answer: the aspect first, then the box, which survives the aspect's change.
    rig.floating->lastDone(Rect { 10, 20, 400, 400 }, CaptureAspect::square);
    EXPECT_EQ(rig.rec().aspect(), CaptureAspect::square);
    // A change of aspect through the chips drops a custom region, so this checks that the picker's
    // own box is still there once both parts of its answer are applied.
    EXPECT_EQ(rig.rec().region(), (Rect { 10, 20, 400, 400 }));
    // "Adjust region…" opens it on request.
    panel.regionOptions()->adjustButton()->click();
    // The stored flag holds back the automatic opening, not the button.
    EXPECT_EQ(rig.floating->pickers, 2);
}

TEST_F(RecordSetupTest, NotesAreStoredAtEachKeystrokeAndFollowTheOption)
{
    RecordSetupPanel &panel = *show().panel();
    SpeakerNotesEditor *notes = panel.notesEditor();
    EXPECT_TRUE(notes->isVisible());
    EXPECT_TRUE(notes->showsPlaceholder());
    QTest::keyClick(notes->editor(), Qt::Key_Space);
    // Read without waiting, so the text must be stored while the key is handled. The lone space
    // also shows that it is not trimmed.
    EXPECT_EQ(QSettings().value(SpeakerNotesEditor::textKey).toString(), QStringLiteral(" "));
    EXPECT_FALSE(notes->showsPlaceholder()); // white space counts as text
    QTest::keyClicks(notes->editor(), QStringLiteral("Hi"));
    EXPECT_EQ(QSettings().value(SpeakerNotesEditor::textKey).toString(), QStringLiteral(" Hi"));
    // Turning the option off removes the editor at once.
    test::click(*panel.notesRow()->toggle(), QPoint(18, 11));
    EXPECT_FALSE(rig.rec().showNotes());
    EXPECT_TRUE(notes->isHidden());
}

// Runs without the fixture, so it manages the size key itself.
TEST(SpeakerNotesEditor, StoredSizeIndexSelectsItsChip)
{
    struct Case {
        QVariant stored;
        int selected; // -1: none
    };
    // An integer outside the chips, 7, selects none of them, while text that is no number and an
    // absent value both fall back to chip 1.
    for (const Case &c : { Case { 0, 0 }, Case { 2, 2 }, Case { 7, -1 }, Case { QStringLiteral("big"), 1 }, Case { QVariant(), 1 } }) {
        QSettings().remove(SpeakerNotesEditor::sizeKey);
        // An invalid QVariant stands for "nothing stored", so the key stays removed for that case.
        if (c.stored.isValid())
            QSettings().setValue(SpeakerNotesEditor::sizeKey, c.stored);
        // Built after the key is written, because the stored index is taken up at construction.
        SpeakerNotesEditor editor;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(editor.chip(i)->isSelected(), i == c.selected) << c.stored.toString().toStdString() << " " << i;
    }
    // The last case left the key removed, so this editor starts at chip 1 and the click really
    // changes the choice.
    SpeakerNotesEditor editor;
    editor.chip(2)->click();
    EXPECT_EQ(QSettings().value(SpeakerNotesEditor::sizeKey).toInt(), 2);
    EXPECT_EQ(editor.chip(2)->accessibleName(), QStringLiteral("Notes text size A++"));
}

TEST_F(RecordSetupTest, CameraCardSaysWhyThereIsNoPicture)
{
    RecordSetupView &setup = show();
    CameraCard *card = setup.cameraCard();
    using C = CameraCard::Content;
    rig.rec().setCameraID(std::nullopt);
    EXPECT_EQ(card->content(), C::off);
    // An ID that matches no camera is a different case from no camera chosen: the card explains it
    // instead of showing "off".
    rig.rec().setCameraID(QStringLiteral("gone"));
    EXPECT_EQ(card->content(), C::lidClosed);
    rig.rec().setCameraID(QString::fromLatin1(SyntheticCamera::deviceID));
    // Checked at once, before the camera has had time to deliver; the wait below covers the change
    // to the preview.
    EXPECT_EQ(card->content(), C::starting);
    ASSERT_TRUE(waitUntil([&] { return card->content() == C::preview; }));
    EXPECT_TRUE(card->preview()->isVisible());

    // Denied: the banner, whatever is chosen; "Record without camera" stores "none" and it stays.
    rig.probes->cameraAccess = DeviceAccess::denied;
    // Changing the probe alone does nothing to the card; the new access is picked up by this
    // refresh.
    rig.app->permissions().refresh();
    EXPECT_EQ(card->content(), C::banner);
    card->banner()->recordWithoutButton()->click();
    EXPECT_EQ(QSettings().value(QStringLiteral("rec.camera")).toString(), QStringLiteral("none"));
    // Denied access outranks the stored choice of no camera.
    EXPECT_EQ(card->content(), C::banner);
    card->banner()->openSettingsButton()->click();
    EXPECT_EQ(rig.openedSettings, (QList<QUrl> { settingsURL(PermissionKind::camera) }));
    EXPECT_TRUE(setup.panel()->cameraRow()->blocked());
}

// The two permissions are kept apart: the microphone's denial must reach neither the camera row
// nor the camera card.
TEST_F(RecordSetupTest, ADeniedMicrophoneAloneBlocksOnlyItsRow)
{
    RecordSetupView &setup = show();
    rig.probes->microphoneAccess = DeviceAccess::denied;
    rig.app->permissions().refresh();
    EXPECT_TRUE(setup.panel()->microphoneRow()->blocked());
    EXPECT_FALSE(setup.panel()->cameraRow()->blocked());
    EXPECT_NE(setup.cameraCard()->content(), CameraCard::Content::banner);
    setup.panel()->microphoneRow()->allowButton()->click();
    // The whole list is compared, so one click must open exactly one page, and the right one.
    EXPECT_EQ(rig.openedSettings, (QList<QUrl> { settingsURL(PermissionKind::microphone) }));
    // Not determined gives the dropdown.
    rig.probes->microphoneAccess = DeviceAccess::notDetermined;
    rig.app->permissions().refresh();
    EXPECT_FALSE(setup.panel()->microphoneRow()->blocked());
}

TEST_F(RecordSetupTest, ThePatternShowsInsideTheCircleOnly)
{
    RecordSetupView &setup = show();
    rig.rec().setCameraID(QString::fromLatin1(SyntheticCamera::deviceID));
    FramingPreview *preview = setup.cameraCard()->preview();
    // Preview content does not by itself promise that a frame has arrived, and without one the
    // circle would have no picture to sample.
    ASSERT_TRUE(waitUntil([&] { return setup.cameraCard()->content() == CameraCard::Content::preview && !preview->frame().isNull(); }));
    const QImage shot = preview->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRectF bubble = preview->bubbleRect();
    // The centre of the circle holds the camera's picture, which is not black or transparent there.
    int colourful = 0;
    // Seven points on the horizontal line through the centre, from 60 left to 60 right. Widget
    // coordinates are used as image coordinates, which fits a device pixel ratio of 1.
    for (int dx = -60; dx <= 60; dx += 20) {
        const QColor c = shot.pixelColor(QPoint(int(bubble.center().x()) + dx, int(bubble.center().y())));
        colourful += c.alpha() > 200 && (c.red() + c.green() + c.blue()) > 60;
    }
    // Four of the seven are enough, so a few dark spots in the picture do not fail the test.
    EXPECT_GE(colourful, 4);
    // The corner of the bubble's square lies outside the circle: the background shows there, as it
    // does beside the bubble.
    const QColor corner = shot.pixelColor(QPoint(int(bubble.left()) + 8, int(bubble.top()) + 8));
    // In a bubble 300 wide the sampled point is 142 from the centre both ways, about 201 in a
    // straight line and so beyond the radius of 150. Pixel (2, 2) gives the background to compare
    // with.
    EXPECT_TRUE(test::sameColor(corner, shot.pixelColor(2, 2), 12)) << corner.name().toStdString();
}

TEST_F(RecordSetupTest, SetupVisibleFollowsThePaneNotTheWindowsHiding)
{
    RecordSetupView &setup = show();
    EXPECT_TRUE(rig.rec().setupVisible());
    EXPECT_TRUE(setup.permissionTimerRunning());
    // Taken as a baseline, so that stops made while setting up do not count.
    const int stops = rig.camera->stops;
    // A take hides the main window: the panel stays "visible" and the camera runs on.
    host->hide();
    EXPECT_TRUE(rig.rec().setupVisible());
    EXPECT_EQ(rig.camera->stops, stops);
    host->show();
    rig.app->setPane(MainPane::projects);
    EXPECT_FALSE(rig.rec().setupVisible());
    EXPECT_FALSE(setup.permissionTimerRunning());
    // Leaving the pane stops the camera once, not once per listener.
    EXPECT_EQ(rig.camera->stops, stops + 1);
    rig.app->setPane(MainPane::record);
    EXPECT_TRUE(rig.rec().setupVisible());
    host->close();
    // Closing ends the setup even though hiding did not, so the two must stay distinguishable to
    // the view.
    EXPECT_FALSE(rig.rec().setupVisible());
}

TEST_F(RecordSetupTest, MakeWideToastsTheSizersAnswer)
{
    RecordSetupPanel &panel = *show().panel();
    rig.sources->windows = { { 41, QStringLiteral("Editor"), QStringLiteral("main.cpp"), Size { 1280, 800 }, 0, {} } };
    rig.rec().setSourceMode(SourceMode::window);
    rig.rec().refreshSources();
    WindowFitRow *row = panel.fitRow();
    EXPECT_EQ(row->fitButton()->label().title, QStringLiteral("Make 16:9"));
    EXPECT_TRUE(row->fitButton()->isEnabled());
    // The sizer is replaced so that the answer is fixed and no real window is resized.
    row->setSizer([](std::uint32_t, double) { return WindowSizer::Result { WindowSizer::Result::Kind::needsPermission, {} }; });
    row->fitButton()->click();
    EXPECT_EQ(rig.app->toast(), QStringLiteral("Allow Wendlow under Accessibility in system settings, then click again"));
    row->setSizer([](std::uint32_t, double) { return WindowSizer::Result { WindowSizer::Result::Kind::notFound, {} }; });
    row->fitButton()->click();
    EXPECT_EQ(rig.app->toast(), QStringLiteral("Couldn't find that window. Click Refresh and try again"));
    // An already wide window disables the button.
    rig.sources->windows[0].size = Size { 1916, 1080 };
    rig.rec().refreshSources();
    // 1916 / 1080 is 1.774, a little under 16:9 at 1.778, and still passes as wide. The first
    // size, 1280 × 800, is 1.6 and does not.
    EXPECT_EQ(row->fitButton()->label().title, QStringLiteral("Already 16:9"));
    EXPECT_FALSE(row->fitButton()->isEnabled());
}

TEST_F(RecordSetupTest, WindowSearchFiltersCountsAndExplains)
{
    RecordSetupPanel &panel = *show().panel();
    rig.sources->windows = {
        { 41, QStringLiteral("Editor"), QStringLiteral("main.cpp"), Size { 1280, 800 }, 0, {} },
        { 42, QStringLiteral("browser"), QStringLiteral("Docs — Qt"), Size { 1280, 800 }, 0, {} },
    };
    rig.rec().setSourceMode(SourceMode::window);
    rig.rec().refreshSources();
    WindowPickerGrid *picker = panel.windowPicker();
    EXPECT_EQ(picker->countText(), QStringLiteral("2 open · live previews"));
    picker->searchField()->setText(QStringLiteral("BROW"));
    // Matching ignores case: "BROW" finds "browser". With text in the field the count changes to
    // the "of" form.
    EXPECT_EQ(picker->countText(), QStringLiteral("1 of 2 open"));
    EXPECT_EQ(picker->grid()->count(), 1);
    picker->searchField()->setText(QStringLiteral("qt")); // in a title only
    EXPECT_EQ(picker->grid()->count(), 1);
    picker->searchField()->setText(QStringLiteral("  "));
    // Neither window has two spaces in a row, so blank text filters nothing out, yet the field is
    // not empty and the "of" form stays.
    EXPECT_EQ(picker->countText(), QStringLiteral("2 of 2 open"));
    picker->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(picker->showsEmptyText());
    EXPECT_EQ(picker->emptyText(), QStringLiteral("No window matches “zzz”."));
    // A click chooses the window and marks its cell.
    picker->searchField()->clear();
    // The field was cleared first, so both windows are listed again and cell 1 is window 42.
    test::click(*picker->grid()->cell(1), QPoint(30, 30));
    EXPECT_EQ(rig.rec().windowID(), 42u);
    EXPECT_TRUE(picker->grid()->cell(1)->isSelected());
    EXPECT_FALSE(picker->grid()->cell(0)->isSelected());

    // Missing access is explained first, even when there is a search text.
    EXPECT_EQ(SourcePickers::emptyText(false, QStringLiteral("x")), QStringLiteral("Allow Screen Recording to see your windows."));
    EXPECT_EQ(SourcePickers::emptyText(true, QString()), QStringLiteral("No windows found. Open one, then click Refresh."));
    // Fractions are cut off, not rounded: 2560.9 gives 2560.
    EXPECT_EQ(SourcePickers::displaySubtitle(Size { 2560.9, 1440 }), QStringLiteral("2560 × 1440"));
}

TEST(SourceOptions, WideWindowsAndTheRegionSummary)
{
    const QList<WindowOption> windows { { 1, {}, {}, Size { 1916, 1080 }, 0, {} }, { 2, {}, {}, Size { 1280, 800 }, 0, {} },
        { 3, {}, {}, Size { 1, 0.5 }, 0, {} } };
    EXPECT_TRUE(SourceOptions::isAlreadyWide(windows, 1u));
    EXPECT_FALSE(SourceOptions::isAlreadyWide(windows, 2u));
    EXPECT_FALSE(SourceOptions::isAlreadyWide(windows, 3u)); // height counted as 1
    // An ID that is not in the list, like no ID at all, counts as not wide.
    EXPECT_FALSE(SourceOptions::isAlreadyWide(windows, 9u));
    EXPECT_FALSE(SourceOptions::isAlreadyWide(windows, std::nullopt));
    // The locale is passed in so that the thousands separator does not depend on the machine.
    EXPECT_EQ(SourceOptions::regionSummary(Rect { 96, 54, 1728, 972 }, QLocale(QLocale::English, QLocale::UnitedStates)),
        QStringLiteral("1,728 × 972 at 96, 54"));
    EXPECT_EQ(SourceOptions::fitToast({ WindowSizer::Result::Kind::done, QSizeF(1600, 900) }), QStringLiteral("Window is now 1600×900, 16:9"));
}

TEST(FramingMath, TheWorkedExample)
{
    const double wide = 16.0 / 9.0;
    const FramingMath::Layout one = FramingMath::layout(wide, CameraFraming {}, 300);
    // A square cut from a 16:9 image takes its full height and 9/16 = 0.5625 of its width;
    // centred, it starts at (1 - 0.5625) / 2 = 0.21875.
    EXPECT_NEAR(one.crop.left(), 0.21875, 1e-9);
    EXPECT_NEAR(one.crop.width(), 0.5625, 1e-9);
    EXPECT_NEAR(one.a, 533.333, 1e-3);
    EXPECT_NEAR(one.b, 300, 1e-9);
    // The image begins 0.21875 × 533.333 = 116.667 to the left of the bubble.
    EXPECT_NEAR(one.imageRect().left(), -116.667, 1e-3);
    const CameraFraming right = FramingMath::dragged(CameraFraming {}, QPointF(30, -20), one, wide);
    // Dragging moves the image, so the centre goes the other way: 0.5 - 30 / 533.333 = 0.44375.
    // Vertically the crop already covers the full height, which leaves no room, and the -20 is
    // ignored.
    EXPECT_NEAR(right.center.x(), 0.44375, 1e-9);
    EXPECT_NEAR(right.center.y(), 0.5, 1e-9);

    const CameraFraming two { 2, { 0.5, 0.5 } };
    const FramingMath::Layout zoomed = FramingMath::layout(wide, two, 300);
    EXPECT_NEAR(zoomed.a, 1066.667, 1e-3);
    EXPECT_NEAR(zoomed.b, 600, 1e-9);
    const CameraFraming moved = FramingMath::dragged(two, QPointF(30, 60), zoomed, wide);
    // At zoom 2 the same 30 points count half as much: 0.5 - 30 / 1066.667 = 0.471875. The crop is
    // now half the height, so the vertical drag works too: 0.5 - 60 / 600 = 0.4.
    EXPECT_NEAR(moved.center.x(), 0.471875, 1e-9);
    EXPECT_NEAR(moved.center.y(), 0.4, 1e-9);
    const CameraFraming out = FramingMath::zoomed(CameraFraming { 2, { 0.9, 0.5 } }, 1, wide);
    // Zooming out widens the crop to 0.5625, so its centre can be at most 1 - 0.28125 = 0.71875,
    // and 0.9 is pulled back to that.
    EXPECT_NEAR(out.center.x(), 0.71875, 1e-9);
    // Zoom is limited to 3.
    EXPECT_EQ(FramingMath::zoomed(two, 5, wide).zoom, 3);
}

} // namespace
} // namespace corvelle

namespace corvelle {
namespace {

TEST_F(RecordSetupTest, WithoutScreenAccessTheAllowButtonOpensThePermissionsSheet)
{
    rig.probes->screen = false;
    // Refreshed before show(), so the view is built with access already missing.
    rig.app->permissions().refresh();
    RecordSetupPanel &panel = *show().panel();
    EXPECT_FALSE(panel.allowScreenButton()->isHidden());
    EXPECT_FALSE(panel.startButton()->isEnabled());
    panel.allowScreenButton()->click();
    EXPECT_EQ(rig.app->onboardingStage(), OnboardingStage::permissions);
    EXPECT_TRUE(rig.app->showPermissions());
    // Once asked and refused, the sheet opens on the screen-off page.
    rig.app->setShowPermissions(false);
    // Access is missing in both halves; this flag alone decides which page the button leads to.
    QSettings().setValue(PermissionCenter::askedScreenKey, true);
    rig.app->permissions().refresh();
    panel.allowScreenButton()->click();
    EXPECT_EQ(rig.app->onboardingStage(), OnboardingStage::screenOff);
}

TEST_F(RecordSetupTest, DraggingTheBubbleMovesTheFaceAndResetReturns)
{
    RecordSetupView &setup = show();
    // Starts from the default framing, which is why the reset button is disabled and the expected
    // centre below counts from 0.5.
    rig.rec().setFraming(CameraFraming {});
    rig.rec().setCameraID(QString::fromLatin1(SyntheticCamera::deviceID));
    FramingPreview *preview = setup.cameraCard()->preview();
    ASSERT_TRUE(waitUntil([&] { return setup.cameraCard()->content() == CameraCard::Content::preview; }));
    EXPECT_FALSE(preview->resetButton()->isEnabled());
    const QPoint centre = preview->bubbleRect().center().toPoint();
    test::mouse(*preview, QEvent::MouseButtonPress, centre);
    // A move has no button of its own, so the first argument is NoButton and the held left button
    // is passed in the set of pressed ones.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(30, 0)), preview->mapToGlobal(QPointF(centre + QPoint(30, 0))),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    test::mouse(*preview, QEvent::MouseButtonRelease, centre + QPoint(30, 0));
    // The synthetic camera is 16:9: 30 points right is 30 / 533.33 of the image to the left.
    EXPECT_NEAR(rig.rec().framing().center.x(), 0.5 - 30.0 / (300.0 / 0.5625), 1e-6);
    EXPECT_TRUE(preview->resetButton()->isEnabled());
    preview->zoomSlider()->setValue(2.5);
    EXPECT_DOUBLE_EQ(rig.rec().framing().zoom, 2.5);
    preview->resetButton()->click();
    EXPECT_TRUE(rig.rec().framing() == CameraFraming {});
    // The slider has to follow the reset, or it would keep showing 2.5.
    EXPECT_DOUBLE_EQ(preview->zoomSlider()->value(), 1);
}

TEST_F(RecordSetupTest, RegionOptionsFollowTheDisplaysAndTheAspect)
{
    // Marks the picker as already seen, so entering region mode does not open it.
    QSettings().setValue(RecordSetupView::regionPickedOnceKey, true);
    RecordSetupPanel &panel = *show().panel();
    rig.rec().setSourceMode(SourceMode::region);
    rig.rec().refreshSources();
    RegionOptions *options = panel.regionOptions();
    EXPECT_TRUE(options->displayDropdown()->isHidden()); // one display
    rig.sources->displays.append({ 8, QStringLiteral("Side"), Size { 1920, 1080 } });
    rig.rec().refreshSources();
    EXPECT_FALSE(options->displayDropdown()->isHidden());
    options->displayDropdown()->choose(QVariant::fromValue(8u));
    EXPECT_EQ(rig.rec().displayID(), 8u);
    EXPECT_EQ(options->displayDropdown()->faceText(), QStringLiteral("Side"));
    // A custom region is reset by another aspect, kept by the selected one.
    rig.rec().setRegion(Rect { 10, 10, 400, 300 });
    options->chip(CaptureAspect::wide)->click();
    // The wide chip is the one already selected, so clicking it changes nothing and the custom
    // region stays.
    EXPECT_EQ(rig.rec().region(), (Rect { 10, 10, 400, 300 }));
    options->chip(CaptureAspect::square)->click();
    EXPECT_EQ(rig.rec().region(), std::nullopt);
    EXPECT_TRUE(options->chip(CaptureAspect::square)->isSelected());
    // With no custom region stored, regionRect() still gives a rectangle, and the summary
    // describes that one.
    EXPECT_EQ(options->summaryText(), SourceOptions::regionSummary(rig.rec().regionRect()));
}

} // namespace
} // namespace corvelle
