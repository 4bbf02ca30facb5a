// The onboarding, record setup, region picker and recording-window states on a central state made here.
#include "app/devtools/recording_states.h"
#include "app/devtools/state_harness.h"
#include "app/recording/floating_windows.h"
#include "app/recording/recording_controller.h"
#include "app/recording/source_thumbnails.h"
#include "app/state/app_state.h"
#include "app/state/permission_center.h"
#include "app/window/region_picker_host.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QSettings>

namespace corvelle {
namespace {

// Each test gets a new AppState and empty settings. The states write to QSettings, for instance
// the speaker notes, and those values would outlive app, so they are cleared on both sides of a
// test.
class RecordingStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
        // Registered before any test body runs, because the picker states are expected to bring up
        // a regionPicker window.
        registerRegionPickerHost();
    }
    void TearDown() override
    {
        app.reset();
        // The tray timer's stand-in outlives the central state, as in the harness's process.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("menuBarTimer"))
                widget->hide();
        QSettings().clear();
    }
    // The cast is to a reference, so a recorder with another kind of floating windows throws
    // std::bad_cast here and fails the test instead of handing on a null pointer.
    FloatingWindows &floating() { return dynamic_cast<FloatingWindows &>(app->recorder().floating()); }
    // Finds a window by its object name among the visible ones only; a hidden window of that name
    // left by an earlier state does not count. Gives nullptr when there is none.
    QWidget *topLevel(const QString &name)
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == name && widget->isVisible())
                return widget;
        return nullptr;
    }
    std::unique_ptr<AppState> app;
};

TEST_F(RecordingStates, EveryNameAppliesAndOthersChangeNothing)
{
    const char *names[] = { "onboarding-welcome", "onboarding-permissions", "onboarding-screen-off", "record-window",
        "record-window-search", "record-notes", "record-camera-blocked", "record-display", "record-region", "region-picker",
        "region-picker-crosshair", "region-picker-snap", "recording-bar", "recording-paused", "recording-saving",
        "recording-notes", "recording-outline", "recording-countdown", "recording-menubar" };
    // All names run on one app without a reset in between, so each state also has to cope with
    // whatever the one before it left open.
    for (const char *name : names)
        EXPECT_TRUE(StateHarness::applyRecordingState(QLatin1String(name), *app)) << name;
    // Taken after the loop, so the comparison covers only the two refused names: one letter too
    // many, and a wrong capital.
    const auto statuses = app->permissions().status();
    EXPECT_FALSE(StateHarness::applyRecordingState(QStringLiteral("recording-bars"), *app));
    EXPECT_FALSE(StateHarness::applyRecordingState(QStringLiteral("Record-window"), *app));
    EXPECT_EQ(app->permissions().status(), statuses);
}

TEST_F(RecordingStates, OnboardingAndSetupStates)
{
    // The denied status is expected whatever the machine running the test would report for itself.
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("onboarding-screen-off"), *app));
    EXPECT_EQ(app->onboardingStage(), OnboardingStage::screenOff);
    EXPECT_TRUE(app->showPermissions());
    EXPECT_EQ(app->permissions().status().value(PermissionKind::screen), PermissionStatus::denied);
    EXPECT_TRUE(app->permissions().frozen());

    RecordingController &rec = app->recorder();
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("record-window"), *app));
    // The onboarding state opened this sheet, and the next state has to take it away again.
    EXPECT_FALSE(app->showPermissions());
    ASSERT_EQ(rec.windows().size(), 4);
    EXPECT_EQ(rec.windows().first().app, QStringLiteral("Assistant"));
    // The chosen window is one of the made-up ones. Their ids also key the thumbnails: 9004 has a
    // picture of 560 by 350, the size that the SampleWindow test draws.
    EXPECT_EQ(rec.windowID(), std::optional<std::uint32_t>(9001));
    EXPECT_EQ(rec.sourceMode(), SourceMode::window);
    EXPECT_TRUE(rec.thumbs().frozen());
    EXPECT_EQ(rec.thumbs().windows().value(9004).size(), QSize(560, 350));

    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("record-display"), *app));
    EXPECT_EQ(rec.displays().first().name, QStringLiteral("Studio Display"));
    EXPECT_EQ(rec.displays().first().size, (Size { 3440, 1440 }));
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("record-region"), *app));
    EXPECT_EQ(rec.region(), std::optional(Rect { 86, 121, 1556, 875 }));
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("record-camera-blocked"), *app));
    EXPECT_EQ(app->permissions().status().value(PermissionKind::camera), PermissionStatus::denied);
    // Input stays granted, which shows that this state does not simply deny all permissions.
    EXPECT_EQ(app->permissions().status().value(PermissionKind::input), PermissionStatus::granted);
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("record-notes"), *app));
    EXPECT_TRUE(rec.showNotes());
    // Three line breaks split the notes into four lines.
    EXPECT_EQ(QSettings().value(QStringLiteral("speakerNotes")).toString().count(QLatin1Char('\n')), 3);

    // The picker replaces itself: one window whatever the number of states applied.
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("region-picker"), *app));
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("region-picker-snap"), *app));
    // Counts the visible picker windows; each comparison adds 0 or 1.
    const auto pickers = [] {
        int shown = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            shown += widget->objectName() == QLatin1String("regionPicker") && widget->isVisible();
        return shown;
    };
    // The picker opens once the first-start sheet has left the screen.
    ASSERT_TRUE(test::waitUntil([&] { return pickers() > 0; }, 5000));
    // The wait above ends with the first picker. The further 700 ms give a second one time to
    // appear, which would make the count 2.
    QTest::qWait(700);
    EXPECT_EQ(pickers(), 1);
}

// The states follow one another on the same recorder, and some checks compare with the state
// before, such as the width of the bar. The floating windows are asserted first because the next
// lines dereference them.
TEST_F(RecordingStates, RecordingWindowStates)
{
    RecordingController &rec = app->recorder();
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("recording-paused"), *app));
    EXPECT_EQ(rec.state(), RecordingController::State::paused);
    // Whole seconds: 134 is 2 times 60 plus 14, which the bar has to show as 02:14.
    EXPECT_EQ(rec.elapsed(), 134);
    ASSERT_TRUE(floating().controlBar());
    auto *pause = floating().controlBar()->findChild<QWidget *>(QStringLiteral("pauseButton"));
    ASSERT_NE(pause, nullptr);
    // The button keeps its object name while paused; only its accessible name turns to what a
    // press would do now.
    EXPECT_EQ(pause->accessibleName(), QStringLiteral("Resume"));
    bool shows214 = false;
    // isVisibleTo asks whether the label would show when the bar does, so a label hidden within
    // the bar is passed over while the bar itself need not be on screen.
    for (QLabel *label : floating().controlBar()->findChildren<QLabel *>())
        shows214 = shows214 || (label->text() == QStringLiteral("02:14") && label->isVisibleTo(floating().controlBar()));
    EXPECT_TRUE(shows214);

    // Kept before the state changes, since the saving layout is checked by being narrower than the
    // paused one.
    const int pausedWidth = floating().controlBar()->width();
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("recording-saving"), *app));
    // Lets the posted layout and resize events run, so that the width read below belongs to the
    // new layout.
    QCoreApplication::processEvents();
    auto *bar = dynamic_cast<Hud::ControlBarView *>(floating().controlBar()->content());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->finishingLayout());
    EXPECT_LT(floating().controlBar()->width(), pausedWidth);

    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("recording-notes"), *app));
    // The notes state also stores the current line in the settings, apart from the text of the
    // notes.
    EXPECT_EQ(QSettings().value(QStringLiteral("speakerNotesLine")).toInt(), 1);
    EXPECT_TRUE(floating().notesVisible());
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("recording-outline"), *app));
    ASSERT_TRUE(floating().outline());
    EXPECT_EQ(floating().outline()->geometry(), QRect(124, 84, 832, 552));
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("recording-countdown"), *app));
    ASSERT_TRUE(floating().countdown());
    EXPECT_EQ(dynamic_cast<Hud::CountdownView *>(floating().countdown()->content())->number(), 3);
    // Without a tray the timer's picture shows in a window of its own.
    ASSERT_TRUE(StateHarness::applyRecordingState(QStringLiteral("recording-menubar"), *app));
    EXPECT_NE(topLevel(QStringLiteral("menuBarTimer")), nullptr);
}

// The rectangle is handed over for a drawing that counts from the bottom left, while pixelColor
// counts rows from the top. Row 20 is therefore near the top edge and row 345 is 5 pixels above
// the bottom one; a picture drawn upside down would swap them.
TEST(SampleWindow, DrawnFromTheBottomLeft)
{
    QImage image(560, 350, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled before it is drawn on.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StateHarness::drawSampleWindow(painter, true, QColor(0, 255, 0), QRectF(0, 0, 560, 350));
    // Painting has to be finished before the pixels are read.
    painter.end();
    // The title bar is at the top, its first button red; the content block in the accent.
    EXPECT_EQ(image.pixelColor(20, 20).rgb(), QColor(0xFF, 0x4D, 0x4F).rgb());
    EXPECT_EQ(image.pixelColor(300, 200).rgb(), QColor(0, 255, 0).rgb());
    EXPECT_EQ(image.pixelColor(300, 345).rgb(), QColor::fromRgbF(0.09f, 0.09f, 0.11f).rgb());
}

} // namespace
} // namespace corvelle
