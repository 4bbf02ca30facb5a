/*
 * Tests how permission states are read, requested and shown, with the probes, the settings opener,
 * the program start and the quit all replaced by fakes. A center takes one reading when it is
 * built; later readings come from requests and refreshes, some of them on a worker whose answer
 * arrives afterwards. The tests therefore wait for such answers and check that stale, late or
 * frozen-out ones change nothing. A separate part checks which desktop program a settings link
 * starts and when help text replaces it.
 */
#include "app/state/permission_center.h"

#include "app/state/permission_settings_opener.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QSettings>
#include <QTest>

#include <atomic>

using namespace corvelle;
using Status = PermissionStatus;
using Kind = PermissionKind;

namespace {

// Probe answers that a test can change at any moment. The fields are atomic because a worker may
// read them while the test thread writes.
class FakeProbes : public PermissionProbes {
public:
    bool screenCapture() override { return screen; }
    DeviceAccess camera() override
    {
        ++cameraCalls;
        return cameraAccess;
    }
    DeviceAccess microphone() override { return microphoneAccess; }
    bool inputMonitoring() override { return input; }

    std::atomic<bool> screen = false;
    std::atomic<DeviceAccess> cameraAccess = DeviceAccess::notDetermined;
    std::atomic<DeviceAccess> microphoneAccess = DeviceAccess::notDetermined;
    std::atomic<bool> input = false;
    // Counts camera readings, which lets a test tell a fresh reading from a status kept from
    // before.
    std::atomic<int> cameraCalls = 0;
};

class PermissionCenterTest : public ::testing::Test {
protected:
    // The center stores in QSettings that the screen was asked for. Left over from another test,
    // that mark would make an ungranted screen start as denied instead of notDetermined.
    void SetUp() override { QSettings().clear(); }

    // Set the probes before calling this, because the constructor already reads them. The services
    // capture the fixture, so the center must not outlive it; the tests keep it in a local
    // variable.
    std::unique_ptr<PermissionCenter> makeCenter()
    {
        PermissionCenter::Services services;
        services.probes = probes;
        services.openSettings = [this](const QUrl &url) { opened.append(url); };
        // Records the program and its arguments as one list, program first, and reports whatever
        // startSucceeds says at the time of the call.
        services.startProgram = [this](const QString &program, const QStringList &arguments) {
            started.append(QStringList { program } + arguments);
            return startSucceeds;
        };
        services.quit = [this] { ++quits; };
        return std::make_unique<PermissionCenter>(services);
    }

    std::shared_ptr<FakeProbes> probes = std::make_shared<FakeProbes>();
    QList<QUrl> opened;
    QList<QStringList> started;
    bool startSucceeds = true;
    int quits = 0;
};

} // namespace

TEST(PermissionKind, RawValuesAndSettingsLinks)
{
    const struct {
        Kind kind;
        const char *raw;
        const char *url;
    } cases[] = {
        { Kind::screen, "screen", "x-wendlow-settings:Privacy_ScreenCapture" },
        { Kind::camera, "camera", "x-wendlow-settings:Privacy_Camera" },
        { Kind::microphone, "microphone", "x-wendlow-settings:Privacy_Microphone" },
        { Kind::input, "input", "x-wendlow-settings:Privacy_ListenEvent" },
    };
    // An ASSERT, because the loop below indexes both lists with the same i and a missing or extra
    // kind would misalign them or run past the end.
    ASSERT_EQ(allCases<Kind>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allCases<Kind>()[i], cases[i].kind);
        EXPECT_EQ(rawValue(cases[i].kind), QLatin1String(cases[i].raw));
        EXPECT_EQ(settingsURL(cases[i].kind).toString(), QLatin1String(cases[i].url));
        // The link must lead back to the kind it was made from, since the opener receives only the
        // URL.
        EXPECT_EQ(permissionKindOfSettingsURL(settingsURL(cases[i].kind)), cases[i].kind);
    }
    EXPECT_EQ(enumFromRaw<Kind>(QStringLiteral("Screen")), std::nullopt);
    EXPECT_EQ(
        permissionKindOfSettingsURL(QUrl(QStringLiteral("x-wendlow-settings:Privacy_Files"))), std::nullopt);
}

TEST_F(PermissionCenterTest, TheFirstRefreshFillsAllFourKinds)
{
    probes->screen = true;
    probes->cameraAccess = DeviceAccess::denied;
    probes->microphoneAccess = DeviceAccess::granted;
    const auto center = makeCenter();
    EXPECT_EQ(center->status(),
        (PermissionCenter::StatusMap { { Kind::screen, Status::granted }, { Kind::camera, Status::denied },
            { Kind::microphone, Status::granted }, { Kind::input, Status::notDetermined } }));
    EXPECT_TRUE(center->screenGranted());

    // screenGranted needs an entry that says granted.
    for (const PermissionCenter::StatusMap &status :
        { PermissionCenter::StatusMap {}, PermissionCenter::StatusMap { { Kind::screen, Status::denied } },
            PermissionCenter::StatusMap { { Kind::screen, Status::notDetermined } } }) {
        center->setStatus(status);
        EXPECT_FALSE(center->screenGranted());
    }
}

TEST_F(PermissionCenterTest, ScreenReadsDeniedOnlyAfterAskingAndTheSecondRequestOpensSettings)
{
    // The screen probe answers only yes or no and cannot tell a refusal from a question never put.
    // The stored mark makes the difference: before the first request a no reads notDetermined,
    // after it denied.
    const auto center = makeCenter();
    EXPECT_EQ(center->status().value(Kind::screen), Status::notDetermined);

    center->request(Kind::screen);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(QSettings().value(PermissionCenter::askedScreenKey), QVariant(true));
    EXPECT_EQ(center->status().value(Kind::screen), Status::denied);

    // The question has been asked by now, so a second request has only the settings left to offer.
    center->request(Kind::screen);
    EXPECT_EQ(opened, (QList<QUrl> { settingsURL(Kind::screen) }));

    // Granted later (an X11 session): no settings, whatever was asked before.
    probes->screen = true;
    // The request reads the probe again and finds the screen granted, so the count of opened links
    // stays at 1.
    center->request(Kind::screen);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(center->screenGranted());
}

TEST_F(PermissionCenterTest, CameraAndMicrophoneAskWhenUndeterminedAndOpenSettingsOtherwise)
{
    const auto center = makeCenter();
    int changes = 0;
    QObject::connect(center.get(), &PermissionCenter::statusChanged, [&] { ++changes; });

    // Undetermined: the question goes to a worker and its answer comes back through a refresh.
    const int callsBefore = probes->cameraCalls;
    // Before any request an undetermined camera is not yet called missing; only asking and still
    // getting no answer makes it so.
    EXPECT_FALSE(center->notFound(Kind::camera));
    center->request(Kind::camera);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(center->status().value(Kind::camera), Status::notDetermined);
    // An undetermined camera is one with no device: the rows say it was not found.
    EXPECT_TRUE(center->notFound(Kind::camera));
    EXPECT_FALSE(center->notFound(Kind::microphone));
    probes->cameraAccess = DeviceAccess::granted; // the user plugged a camera in meanwhile
    // The answer comes from a worker, so the status cannot be expected to have changed as soon as
    // request returns.
    ASSERT_TRUE(test::waitUntil([&] { return center->status().value(Kind::camera) == Status::granted; }));
    EXPECT_FALSE(center->notFound(Kind::camera));
    EXPECT_GE(probes->cameraCalls - callsBefore, 3); // the request, the worker and the refresh after it
    // The one change is notDetermined to granted. Readings that found the same status again sent
    // nothing, and neither did the switch of notFound.
    EXPECT_EQ(changes, 1);

    // An undetermined microphone is one with no sound server to reach: the same, until a reading reaches it.
    center->request(Kind::microphone);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(center->notFound(Kind::microphone));
    probes->microphoneAccess = DeviceAccess::granted;
    ASSERT_TRUE(test::waitUntil([&] { return center->status().value(Kind::microphone) == Status::granted; }));
    EXPECT_FALSE(center->notFound(Kind::microphone));

    // Determined either way: the settings section, granted included.
    center->request(Kind::camera);
    // No refresh is called after this write, yet the status ends as denied: request takes a new
    // reading before it decides what to do.
    probes->microphoneAccess = DeviceAccess::denied;
    center->request(Kind::microphone);
    EXPECT_EQ(opened, (QList<QUrl> { settingsURL(Kind::camera), settingsURL(Kind::microphone) }));
    EXPECT_EQ(center->status().value(Kind::microphone), Status::denied);
}

TEST_F(PermissionCenterTest, AnAnswerAfterTheCentreIsGoneIsDropped)
{
    auto center = makeCenter();
    // Leaves a question with the worker, so that the center is destroyed while an answer may still
    // be on its way.
    center->request(Kind::microphone);
    center.reset();
    // The condition never holds, so this simply waits 50 ms for a late answer to turn up. The test
    // passes if nothing crashes in that time.
    test::waitUntil([] { return false; }, 50);
    SUCCEED();
}

TEST_F(PermissionCenterTest, InputIsNeverDenied)
{
    const auto center = makeCenter();
    EXPECT_EQ(center->status().value(Kind::input), Status::notDetermined);
    // The input probe is also a plain yes or no, but here a no stays notDetermined even after
    // asking. Each request opens the settings until the probe says yes.
    center->request(Kind::input);
    EXPECT_EQ(opened, (QList<QUrl> { settingsURL(Kind::input) }));
    EXPECT_EQ(center->status().value(Kind::input), Status::notDetermined);
    probes->input = true;
    center->request(Kind::input);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(center->status().value(Kind::input), Status::granted);
}

TEST_F(PermissionCenterTest, FrozenStatusesStayWhatTheHarnessWrote)
{
    const auto center = makeCenter();
    // The preset disagrees with the probes: it shows the screen as granted where the fake says no,
    // and the camera as denied where the fake is about to say granted. Any reading that got
    // through would therefore be seen.
    const PermissionCenter::StatusMap shown { { Kind::screen, Status::granted },
        { Kind::camera, Status::denied }, { Kind::microphone, Status::granted },
        { Kind::input, Status::granted } };
    center->setStatus(shown);
    center->setFrozen(true);
    probes->cameraAccess = DeviceAccess::granted;
    center->refresh();
    for (const Kind kind : allCases<Kind>())
        center->request(kind);
    // Gives an answer from a worker time to arrive, which would otherwise come after the
    // comparison and go unnoticed.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(center->status(), shown);
}

TEST_F(PermissionCenterTest, RelaunchStartsTheSameProgramAndThenQuitsEvenWhenTheStartFailed)
{
    const auto center = makeCenter();
    for (const bool succeeds : { true, false }) {
        startSucceeds = succeeds;
        started.clear();
        quits = 0;
        center->relaunch();
        ASSERT_EQ(started.size(), 1);
        // The first argument is the program's own name, so mid(1) drops it; the full file path
        // takes its place and the remaining arguments pass through unchanged.
        EXPECT_EQ(started.front(),
            QStringList { QCoreApplication::applicationFilePath() } + QCoreApplication::arguments().mid(1));
        EXPECT_EQ(quits, 0); // after the call has returned
        // The quit follows even when the start reported failure, so relaunch must not make it
        // depend on that result.
        ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
    }
}

TEST(PermissionSettingsOpener, StartsADesktopSettingsProgramElseShowsTheHelpText)
{
    struct Case {
        QStringList installed;
        Kind kind;
        QStringList expectedStart; // empty: the help text
    };
    // An installed program is not enough, as it also needs a page for the permission:
    // systemsettings has none for the camera here, and gnome-control-center none for the screen.
    // Both cases end in the help text, just as when nothing is installed.
    const Case cases[] = {
        { { QStringLiteral("gnome-control-center") }, Kind::camera,
            { QStringLiteral("/usr/bin/gnome-control-center"), QStringLiteral("camera") } },
        { { QStringLiteral("systemsettings") }, Kind::microphone,
            { QStringLiteral("/usr/bin/systemsettings"), QStringLiteral("kcm_pulseaudio") } },
        { { QStringLiteral("systemsettings") }, Kind::camera, {} },
        { { QStringLiteral("gnome-control-center") }, Kind::screen, {} },
        { {}, Kind::microphone, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            rawValue(c.kind).toStdString() + " with " + c.installed.join(QLatin1Char(',')).toStdString());
        QList<QStringList> started;
        QStringList help;
        PermissionSettingsOpener opener({
            [&](const QString &name) {
                // An empty path means that the program is not installed.
                return c.installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
            },
            [&](const QString &program, const QStringList &arguments) {
                started.append(QStringList { program } + arguments);
                return true;
            },
            [&](const QString &title, const QString &text) {
                help = { title, text };
            },
        });
        opener.open(settingsURL(c.kind));
        if (c.expectedStart.isEmpty()) {
            EXPECT_TRUE(started.isEmpty());
            EXPECT_EQ(help,
                (QStringList { PermissionSettingsOpener::helpTitle(c.kind),
                    PermissionSettingsOpener::helpText(c.kind) }));
        } else {
            EXPECT_EQ(started, (QList<QStringList> { c.expectedStart }));
            EXPECT_TRUE(help.isEmpty());
        }
    }

    // A program that fails to start falls back to the help; a link that names no permission does nothing.
    QStringList help;
    int starts = 0;
    // Here every program is found but none starts. The microphone has a page in both desktop
    // programs, so two starts are tried before the help appears once.
    PermissionSettingsOpener failing({ [](const QString &name) { return QStringLiteral("/usr/bin/") + name; },
        [&](const QString &, const QStringList &) { return ++starts, false; },
        [&](const QString &title, const QString &) { help.append(title); } });
    failing.open(settingsURL(Kind::microphone));
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(help, QStringList { QStringLiteral("Microphone") });
    failing.open(QUrl(QStringLiteral("https://wendlow.example/")));
    EXPECT_EQ(help.size(), 1);
}

namespace {

// Probes whose camera question waits until the test lets it go, answering from a list, one per call.
class BlockingProbes : public PermissionProbes {
public:
    bool screenCapture() override { return true; }
    DeviceAccess camera() override
    {
        // The number is taken before the wait, so calls rises as soon as a reading begins. Tests
        // use this to know that a worker is held inside the probe.
        const int call = calls++;
        // Held until released, 30 s at most: a reading made on the GUI thread shows as that wait.
        if (blocking)
            gate.tryAcquire(1, 30000);
        QMutexLocker lock(&mutex);
        // Calls beyond the end of the list answer granted.
        return call < answers.size() ? answers[call] : DeviceAccess::granted;
    }
    DeviceAccess microphone() override { return DeviceAccess::granted; }
    bool inputMonitoring() override { return true; }

    // Starts off because the center's constructor reads on the test's own thread and would
    // otherwise sit at the gate for 30 s.
    std::atomic<bool> blocking = false;
    std::atomic<int> calls = 0;
    QSemaphore gate;
    QMutex mutex;
    QList<DeviceAccess> answers;
};

} // namespace

TEST(PermissionCenterBackground, ReadsOffTheGuiThreadAndOnlyTheNewestAnswerLands)
{
    auto probes = std::make_shared<BlockingProbes>();
    // One answer per reading in order: the constructor's, the first background request's and the
    // second's.
    probes->answers = { DeviceAccess::granted, DeviceAccess::denied, DeviceAccess::granted };
    PermissionCenter center({ probes, [](const QUrl &) {}, {}, [] {} });
    ASSERT_EQ(probes->calls, 1); // the constructor's reading is synchronous
    probes->blocking = true;

    QList<Status> seen;
    QObject::connect(&center, &PermissionCenter::statusChanged, [&] { seen.append(center.status().value(Kind::camera)); });
    QElapsedTimer call;
    call.start();
    center.refreshInBackground(); // answers "denied", but only after the next request was made
    qint64 longest = call.elapsed();
    // The second request must come while the first reading is held; without this wait both could
    // be made before any reading had begun.
    ASSERT_TRUE(test::waitUntil([&] { return probes->calls == 2; }));
    call.restart();
    center.refreshInBackground(); // collapses behind the first; answers "granted"
    longest = std::max(longest, call.elapsed());
    EXPECT_LT(longest, 15000); // the GUI thread never waited for the probes, which hold a reading 30 s
    // One permit frees the held reading and the other lets the next one pass the gate, which would
    // otherwise wait out its 30 s.
    probes->gate.release(2);
    ASSERT_TRUE(test::waitUntil([&] { return probes->calls == 3; }));
    QTest::qWait(100);
    // The older "denied" never showed: the newest request's answer is the only one published.
    EXPECT_FALSE(seen.contains(Status::denied));
    // The status was granted from the start, so this check alone could not reveal a brief denied;
    // the recorded list above does that.
    EXPECT_EQ(center.status().value(Kind::camera), Status::granted);
}

TEST(PermissionCenterBackground, AFreezeDuringAReadingWins)
{
    auto probes = std::make_shared<BlockingProbes>();
    probes->answers = { DeviceAccess::granted, DeviceAccess::granted };
    PermissionCenter center({ probes, [](const QUrl &) {}, {}, [] {} });
    probes->blocking = true;
    center.refreshInBackground();
    ASSERT_TRUE(test::waitUntil([&] { return probes->calls == 2; }));
    // The harness writes its preset and freezes it while the reading is still out.
    const PermissionCenter::StatusMap preset { { Kind::screen, Status::granted }, { Kind::camera, Status::denied } };
    center.setStatus(preset);
    center.setFrozen(true);
    // Lets the held reading finish after the freeze, which is the order under test.
    probes->gate.release();
    QTest::qWait(150);
    EXPECT_EQ(center.status(), preset);
    // Frozen: no further reading starts at all.
    center.refreshInBackground();
    QTest::qWait(50);
    EXPECT_EQ(probes->calls, 2);
}
