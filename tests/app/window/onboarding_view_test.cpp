/*
 * Drives the onboarding view with a PermissionCenter whose system answers come from a fake. A test
 * changes the fake, the saved settings or the status map, lets the centre or the view take that in
 * through refresh(), setStatus() or tick(), and then reads the stage, rows and buttons. Calls that
 * would leave the process, such as opening a settings page, are replaced by recorders or stubs.
 * Later tests put the view inside its overlay, where the stage also travels to and from AppState,
 * and save an image of each page.
 */
#include "app/window/onboarding_view.h"

#include "app/state/app_state.h"
#include "app/ui/app_mark.h"
#include "app/ui/styled_button.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace corvelle;
using Stage = OnboardingStage;
using Status = PermissionStatus;
using Kind = PermissionKind;

namespace {

// Stands in for the system's permission answers. The fields are atomic because a test writes them
// on the GUI thread while a reading may run on another. Screen capture is a plain bool, so the
// probe alone can't tell "refused" from "never asked"; the saved asked flag makes that difference.
class FakeProbes : public PermissionProbes {
public:
    bool screenCapture() override { return screen; }
    DeviceAccess camera() override { return cameraAccess; }
    DeviceAccess microphone() override { return microphoneAccess; }
    bool inputMonitoring() override { return false; }

    std::atomic<bool> screen = false;
    std::atomic<DeviceAccess> cameraAccess = DeviceAccess::notDetermined;
    std::atomic<DeviceAccess> microphoneAccess = DeviceAccess::notDetermined;
};

QString artifactDir()
{
    const QString dir = QStringLiteral(CORVELLE_BINARY_DIR "/test-artifacts/shell");
    QDir().mkpath(dir);
    return dir;
}

// Gives each test a fresh centre and view, with opened URLs and finish calls recorded in the
// fixture.
class OnboardingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings outlives a single test, so a welcome-seen or asked flag left by an earlier one
        // would change the starting stage. It is cleared before the centre and view are built, and
        // again in TearDown.
        QSettings().clear();
        PermissionCenter::Services services;
        services.probes = probes;
        services.openSettings = [this](const QUrl &url) { opened.append(url); };
        services.startProgram = [](const QString &, const QStringList &) { return true; };
        services.quit = [] {};
        perms = std::make_unique<PermissionCenter>(services);
        view = std::make_unique<OnboardingView>(*perms, [this] { ++finishes; });
    }
    void TearDown() override { QSettings().clear(); }

    // Screen capture asked for and refused: the centre reports denied from then on.
    void denyScreen()
    {
        probes->screen = false;
        QSettings().setValue(PermissionCenter::askedScreenKey, true);
        // Comes last so that the centre sees both the false probe and the asked flag. Without the
        // flag, the same false probe leads to the permissions page instead of the screen-off page.
        perms->refresh();
    }

    std::shared_ptr<FakeProbes> probes = std::make_shared<FakeProbes>();
    std::unique_ptr<PermissionCenter> perms;
    // Declared after perms, so it is destroyed first; it was built with a reference to that
    // centre.
    std::unique_ptr<OnboardingView> view;
    QList<QUrl> opened;
    int finishes = 0;
};

} // namespace

// The order of precedence is the point: an unseen welcome wins even when the screen is granted,
// then a denied screen gives the screen-off page, and the remaining cases, a missing status
// included, give the permissions page.
TEST_F(OnboardingTest, InitialStage)
{
    struct Case {
        std::optional<bool> welcomeSeen;
        std::optional<Status> screen;
        Stage expected;
    };
    const Case cases[] = {
        { std::nullopt, Status::denied, Stage::welcome },
        { false, Status::granted, Stage::welcome },
        { true, Status::denied, Stage::screenOff },
        { true, Status::granted, Stage::permissions },
        { true, Status::notDetermined, Stage::permissions },
        { true, std::nullopt, Stage::permissions },
    };
    for (const Case &c : cases) {
        // Clearing for each case makes nullopt mean that the key is truly absent, not left over
        // from the previous row.
        QSettings().clear();
        if (c.welcomeSeen)
            QSettings().setValue(welcomeSeenKey, *c.welcomeSeen);
        PermissionCenter::StatusMap status;
        if (c.screen)
            status.insert(Kind::screen, *c.screen);
        perms->setStatus(status);
        EXPECT_EQ(initialOnboardingStage(*perms), c.expected)
            << "seen " << c.welcomeSeen.value_or(false) << " screen " << int(c.screen.value_or(Status(-1)));
    }
}

TEST_F(OnboardingTest, RowLabelsFollowTheStatus)
{
    view->setStage(Stage::permissions);
    struct Case {
        std::optional<Status> status;
        bool allowed;
        QString button;
    };
    const Case cases[] = {
        { Status::granted, true, {} },
        { Status::denied, false, QStringLiteral("Open Settings") },
        { Status::notDetermined, false, QStringLiteral("Allow") },
        { std::nullopt, false, QStringLiteral("Allow") },
    };
    for (const Case &c : cases) {
        for (const Kind kind : { Kind::screen, Kind::camera, Kind::microphone }) {
            // The map holds at most the one kind under test, so a row can't pass on another row's
            // status. With no entry, a row reads like notDetermined: not allowed, button "Allow".
            PermissionCenter::StatusMap status;
            if (c.status)
                status.insert(kind, *c.status);
            perms->setStatus(status);
            EXPECT_EQ(view->rowAllowed(kind), c.allowed);
            // The view isn't shown in this test, so isVisible() would be false for every button;
            // isHidden() reads the button's own flag. An allowed row has its button hidden.
            EXPECT_EQ(view->rowButton(kind)->isHidden(), c.allowed);
            if (!c.allowed) {
                EXPECT_EQ(view->rowButton(kind)->label().title, c.button);
            }
        }
    }
    EXPECT_EQ(Permissions::rows().size(), 3);
    EXPECT_EQ(Permissions::title(Kind::screen), QStringLiteral("Screen Recording"));
}

TEST_F(OnboardingTest, GetStartedMarksTheWelcomeSeenAndPicksThePage)
{
    perms->refresh();
    view->getStarted();
    EXPECT_TRUE(QSettings().value(welcomeSeenKey).toBool());
    EXPECT_EQ(view->stage(), Stage::permissions);
    EXPECT_FALSE(view->continueButton()->isEnabled());

    // Goes back to the welcome page so the same call can be repeated with the screen refused,
    // which now picks the other page.
    view->setStage(Stage::welcome);
    denyScreen();
    view->getStarted();
    EXPECT_EQ(view->stage(), Stage::screenOff);
}

TEST_F(OnboardingTest, TickFollowsTheScreenPermission)
{
    // The welcome page only refreshes.
    denyScreen();
    view->tick();
    EXPECT_EQ(view->stage(), Stage::welcome);

    // A refused request: the permissions page moves to the screen-off page.
    view->setStage(Stage::permissions);
    view->tick();
    EXPECT_EQ(view->stage(), Stage::screenOff);

    // Granted meanwhile: the reading runs off the GUI thread, and its answer brings the permissions
    // page back, with the row allowed and Continue enabled.
    probes->screen = true;
    view->tick();
    // The stage can't be checked right after tick(), since the answer arrives later. Once the
    // stage has changed, the row and the button can be read directly.
    EXPECT_TRUE(test::waitUntil([&] { return view->stage() == Stage::permissions; }));
    EXPECT_TRUE(view->rowAllowed(Kind::screen));
    EXPECT_TRUE(view->continueButton()->isEnabled());
}

TEST_F(OnboardingTest, TimerRunsOnlyWhileShownAndTicks)
{
    EXPECT_FALSE(view->tickRunning());
    view->setStage(Stage::permissions);
    view->show();
    EXPECT_TRUE(view->tickRunning());
    denyScreen();
    QSettings().setValue(PermissionCenter::askedScreenKey, true);
    // The test doesn't call tick() itself, so the page change has to come from the running timer.
    // qWaitFor keeps processing events for up to 3000 ms, which lets the timer fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->stage() == Stage::screenOff; }, 3000));
    view->hide();
    EXPECT_FALSE(view->tickRunning());
    view->show();
    EXPECT_TRUE(view->tickRunning());
}

TEST_F(OnboardingTest, ButtonsAndReturn)
{
    // Return on the welcome page is "Get started".
    view->activateDefault();
    EXPECT_EQ(view->stage(), Stage::permissions);

    // "Continue" is disabled without screen capture, so Return does nothing; "Skip for now" finishes.
    view->activateDefault();
    EXPECT_EQ(finishes, 0);
    view->skipButton()->click();
    EXPECT_EQ(finishes, 1);
    // Changing the fake isn't enough: refresh() carries the grant to the centre, and Continue then
    // accepts Return. The tally goes from 1, by Skip, to 2.
    probes->screen = true;
    perms->refresh();
    view->activateDefault();
    EXPECT_EQ(finishes, 2);

    // The screen-off page opens the screen settings on Return and has no finishing button: its row is
    // "Quit and reopen" then "Open system settings", right-aligned.
    view->setStage(Stage::screenOff);
    QStringList shown;
    // Collects the buttons in object-tree order, so the expected list fixes their sequence as well
    // as which of them are shown.
    for (StyledButton *button : view->findChildren<StyledButton *>())
        if (!button->isHidden())
            shown.append(button->label().title);
    EXPECT_EQ(
        shown, QStringList({ QStringLiteral("Quit and reopen"), QStringLiteral("Open system settings") }));
    view->activateDefault();
    // Guards first(), which must not be called on an empty list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), settingsURL(Kind::screen));
    EXPECT_EQ(finishes, 2);
}

// Builds its own AppState on the fixture's probes and recorders; the overlay brings its own view,
// and the fixture's view plays no part.
TEST_F(OnboardingTest, ReturnReachesTheSheetThroughTheOverlay)
{
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.trash = [](const QString &) {};
    services.permissions.probes = probes;
    services.permissions.openSettings = [this](const QUrl &url) { opened.append(url); };
    AppState app(services);
    QWidget window;
    window.resize(1000, 700);
    OnboardingOverlay overlay(
        app, [this] { ++finishes; }, &window);
    overlay.show(); // as a host shows its layers
    // show() alone doesn't reveal the overlay: it stays hidden until the state asks for the
    // permissions sheet.
    EXPECT_TRUE(overlay.isHidden());
    app.setShowPermissions(true);
    window.show();
    EXPECT_FALSE(overlay.isHidden());
    EXPECT_EQ(overlay.view()->size(), QSize(560, 520));
    // A 560 by 520 sheet centred in 1000 by 700 starts at (220, 90). QRect rounds both centres to
    // (499, 349), so they compare equal.
    EXPECT_EQ(overlay.view()->geometry().center(), QRect(0, 0, 1000, 700).center());

    // Escape must not dismiss the sheet. Return, sent to the overlay and not to the view, still
    // acts as the welcome page's default and moves the stage held in AppState.
    QTest::keyClick(&overlay, Qt::Key_Escape);
    EXPECT_FALSE(overlay.isHidden());
    QTest::keyClick(&overlay, Qt::Key_Return);
    EXPECT_EQ(app.onboardingStage(), Stage::permissions);
    app.setOnboardingStage(Stage::screenOff);
    // Checks the opposite direction: a stage set on the state reaches the view.
    EXPECT_EQ(overlay.view()->stage(), Stage::screenOff);
    app.setShowPermissions(false);
    EXPECT_TRUE(overlay.isHidden());
    EXPECT_FALSE(overlay.view()->tickRunning());
}

TEST_F(OnboardingTest, WelcomeShowsThePulsingMark)
{
    const QList<AppMark *> marks = view->findChildren<AppMark *>();
    ASSERT_EQ(marks.size(), 1);
    AppMark *mark = marks.first();
    view->setStage(Stage::welcome);
    EXPECT_TRUE(mark->pulsing());
    EXPECT_FALSE(mark->isHidden());
    // The mark is centred across the 560 wide page: (560 - 60) / 2 = 250.
    EXPECT_EQ(mark->geometry(), QRect(250, 32, 60, 60));
    EXPECT_EQ(mark->accessibleName(), QStringLiteral("Wendlow app icon"));
    view->setStage(Stage::permissions);
    EXPECT_TRUE(mark->isHidden());
}

TEST_F(OnboardingTest, PageGrabs)
{
    // The microphone is left out so that the permissions image shows three kinds of row: allowed,
    // "Open Settings" and "Allow".
    perms->setStatus({ { Kind::screen, Status::granted }, { Kind::camera, Status::denied } });
    const struct {
        Stage stage;
        QSize size;
        const char *name;
    } pages[] = {
        { Stage::welcome, { 560, 520 }, "onboarding-welcome.png" },
        { Stage::permissions, { 560, 520 }, "onboarding-permissions.png" },
        { Stage::screenOff, { 560, 400 }, "onboarding-screen-off.png" },
    };
    for (const auto &page : pages) {
        view->setStage(page.stage);
        const QImage image = view->grab().toImage();
        // A grab is measured in device pixels. At a ratio of 2 the welcome page is 1120 by 1040,
        // and dividing brings it back to 560 by 520.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), page.size) << page.name;
        EXPECT_TRUE(image.save(artifactDir() + QLatin1Char('/') + QLatin1String(page.name)));
    }
}
