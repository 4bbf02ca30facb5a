// The central state: navigation, the toast, opening projects, library actions and their messages, the
// recording hand-off and the quit decision, on bundles made in a temporary library folder.
#include "app/document/export_job.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/crash_reports.h"
#include "app/window/app_lifecycle.h"
#include "core/storage/project_library.h"
#include "app/recording/fake_recording_services.h"
#include "support/fifo_reader_guard.h"
#include "support/media_fixture.h"
#include "support/wait_until.h"
#include "support/storage_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

namespace corvelle {
namespace {

Clip clipOf(double seconds)
{
    return Clip(seconds, Size{1920, 1080}, Rect{}, SourceKind::display, QStringLiteral("Display 1"));
}

// Gives each test an empty library folder of its own and builds states whose outside effects are
// replaced. The directory override is global to the process, so it is set before any state is made
// and taken back afterwards.
class AppStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a valid temporary folder the paths below would point somewhere else, so the test
        // stops here.
        ASSERT_TRUE(m_dir.isValid());
        m_library = m_dir.filePath(QStringLiteral("library"));
        QDir().mkpath(m_library);
        ProjectLibrary::setDirectoryOverride(m_library);
    }
    void TearDown() override { ProjectLibrary::setDirectoryOverride(std::nullopt); }

    // Makes a bundle with a one-clip project and a screen.mov that holds plain text. That is
    // enough to list, open and rename it, but not to export it; the export test uses a real media
    // bundle instead.
    ProjectBundle makeProject(const QString &name, double seconds, const QDateTime &modified = {})
    {
        ProjectBundle bundle = ProjectBundle::create(m_library, name);
        bundle.writeProject(Project(name, clipOf(seconds)));
        QFile screen(bundle.url + QStringLiteral("/screen.mov"));
        screen.open(QIODevice::WriteOnly);
        screen.write("not really a movie");
        screen.close();
        // Must stay the last step: creating a file inside the bundle gives the folder a new
        // modification time, which would undo the date set here and with it the order in the
        // library.
        if (modified.isValid())
            test::setModified(bundle.url, modified);
        return bundle;
    }

    // Makes a state with a recorder without services and no real hot keys, and lists the library
    // at once, so projects made before the call are in it. Those made afterwards appear with the
    // next reload. The default trash handler writes to the fixture's trashed list through this, so
    // the state must not outlive the fixture.
    std::unique_ptr<AppState> makeState(std::function<void(const QString &)> trash = {})
    {
        AppServices services;
        services.arguments = {QStringLiteral("corvelle")};
        // Removes the bundle as well as noting its path; otherwise the next reload would list it
        // again.
        services.trash = trash ? trash : [this](const QString &path) { trashed << path; QDir(path).removeRecursively(); };
        services.makeRecorder = [] {
            RecordingController::Services fake;
            return std::make_unique<RecordingController>(std::move(fake));
        };
        services.installHotkeys = [] {};
        auto state = std::make_unique<AppState>(services);
        state->reloadLibrary();
        return state;
    }

    QTemporaryDir m_dir;
    QString m_library;
    QStringList trashed;
};

// Each workflow step has to lead to a pane that can show it, with or without a project to work on.
TEST_F(AppStateTest, GoToSteps)
{
    {
        // The library is empty, so there is nothing to edit: the project list is shown, while the
        // step still reads as edit.
        auto state = makeState();
        state->go(WorkflowStep::edit);
        EXPECT_EQ(state->pane(), MainPane::projects);
        EXPECT_EQ(state->step(), WorkflowStep::edit);
        state->go(WorkflowStep::record);
        EXPECT_EQ(state->pane(), MainPane::record);
        EXPECT_EQ(state->step(), WorkflowStep::record);
    }
    // The dates are set apart explicitly, because two bundles made in quick succession could
    // otherwise carry almost the same time and the newest would be a matter of luck.
    makeProject(QStringLiteral("Old"), 5, QDateTime::currentDateTime().addDays(-2));
    makeProject(QStringLiteral("New"), 5, QDateTime::currentDateTime().addDays(-1));
    auto state = makeState();
    ASSERT_EQ(state->library().size(), 2);
    state->setPendingAppend(PendingAppend{QStringLiteral("/x.corvelle"), QStringLiteral("X")});
    // No project is open, so the step opens the most recently modified one and selects the export
    // tab.
    state->go(WorkflowStep::exportStep);
    ASSERT_NE(state->document(), nullptr);
    EXPECT_EQ(state->document()->project().name, QStringLiteral("New"));
    EXPECT_EQ(state->pane(), MainPane::editor);
    EXPECT_EQ(state->step(), WorkflowStep::exportStep);
    EXPECT_EQ(state->inspectorTab(), InspectorTab::exportTab);
    // Set again so that going to the style step starts with a pending append. Leaving for another
    // step has to drop it, or a later recording would be added to a project the user has moved on
    // from.
    state->setPendingAppend(PendingAppend{QStringLiteral("/x.corvelle"), QStringLiteral("X")});
    state->go(WorkflowStep::style);
    EXPECT_EQ(state->inspectorTab(), InspectorTab::layout);
    EXPECT_FALSE(state->pendingAppend());
}

// A failed open must say something and must cost the user neither the open project nor its unsaved
// edits.
TEST_F(AppStateTest, OpeningUnreadableOrTooShortProjects)
{
    const ProjectBundle good = makeProject(QStringLiteral("Good"), 5);
    // A twentieth of a second is below what counts as usable video, although the project file
    // itself is well formed.
    const ProjectBundle tiny = makeProject(QStringLiteral("Tiny"), 0.05);
    auto state = makeState();
    state->open(ProjectBundle(m_dir.filePath(QStringLiteral("missing.corvelle"))));
    EXPECT_EQ(state->document(), nullptr);
    ASSERT_TRUE(state->toast());
    EXPECT_FALSE(state->toast()->isEmpty());

    state->open(good);
    ASSERT_NE(state->document(), nullptr);
    // Leaves an unsaved edit behind. The next open has to save it before it looks at the other
    // bundle, which the last expectation reads back from disk.
    state->document()->renameProject(QStringLiteral("Edited"));
    state->open(tiny);
    EXPECT_EQ(state->toast(), QStringLiteral("That recording has no usable video."));
    ASSERT_NE(state->document(), nullptr);
    EXPECT_EQ(state->document()->bundle().url, good.url);
    EXPECT_EQ(good.readProject().name, QStringLiteral("Edited")); // saved before the other was tried
}

// Two Wendlow processes on one bundle (other users, other displays) would each save over the other's
// edits: the second opener is refused while the first lives, and takes the lock over once it is gone.
TEST_F(AppStateTest, AProjectOpenInAnotherProcessIsNotOpenedAgain)
{
    const ProjectBundle bundle = makeProject(QStringLiteral("Shared"), 5);
    // Declared before the process, so it is destroyed after it: QProcess's destructor ends a
    // program that is still running before the folders it uses are removed.
    QTemporaryDir home;
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Gives the second process its own home, configuration and runtime folders, like another
    // user's. The bundle is then the one thing the two share, and the refusal has to come from the
    // lock inside it.
    for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
             "XDG_RUNTIME_DIR" }) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), { QStringLiteral("-open"), bundle.url });
    ASSERT_TRUE(other.waitForStarted());
    const QString lockPath = QDir(bundle.url).filePath(QStringLiteral("window.lock"));
    // The first line of the lock file is the owner's process id. Comparing it with the child's id
    // makes sure the lock is really the other process's and that its file has been written.
    const auto heldByOther = [&] {
        QFile lock(lockPath);
        return lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == QByteArray::number(other.processId());
    };
    // Starting the whole application can be slow, hence the limit of a minute. On failure the
    // child's error output is added to the message.
    ASSERT_TRUE(test::waitUntil(heldByOther, 60000)) << other.readAllStandardError().toStdString();

    auto state = makeState();
    state->open(bundle);
    EXPECT_EQ(state->document(), nullptr);
    EXPECT_EQ(state->toast(), QStringLiteral("“Shared” is open in another Wendlow window."));

    // Killed, it leaves its lock behind: a lock whose process is gone is taken over.
    other.kill();
    // Waiting also reaps the child. Until then its process id would still exist, and the lock
    // could pass for one that is held.
    other.waitForFinished();
    ASSERT_TRUE(QFile::exists(lockPath));
    state->open(bundle);
    ASSERT_NE(state->document(), nullptr);
    // This process's own windows share the lock: opening the project again is no conflict.
    state->open(bundle);
    ASSERT_NE(state->document(), nullptr);
    // Closing gives the lock up and removes its file, although the project was opened twice in
    // this process.
    state->closeDocument();
    EXPECT_FALSE(QFile::exists(lockPath));
}

// A project name longer than a file-name component holds (300 "é", 600 bytes) still exports: the
// file's name is shortened to fit.
TEST_F(AppStateTest, AProjectWithANameTooLongForAFileExports)
{
    // Unlike makeProject this writes media that can be decoded, which the export below needs in
    // order to reach its done state.
    const auto media = test::writeMediaBundle(m_dir.filePath(QStringLiteral("library/Long.corvelle")));
    ASSERT_TRUE(media);
    Project project = media->project;
    // U+00E9 takes two bytes in UTF-8, so 300 characters make 600 bytes, while common Linux file
    // systems allow 255 bytes for a name.
    project.name = QString(300, QChar(0xE9));
    project.edits.trimEnd = 1.0;
    project.exportSettings.resolution = ExportResolution::p720;
    project.exportSettings.fps = 30;
    ProjectBundle(media->folder).writeProject(project);
    auto state = makeState();
    state->open(ProjectBundle(media->folder));
    ASSERT_NE(state->document(), nullptr);
    ExportJob *job = state->exportCurrentProject();
    ASSERT_NE(job, nullptr);
    // The export runs in the background; the wait ends on success and on failure alike, so the
    // state is checked separately and the failure message is printed.
    ASSERT_TRUE(test::waitUntil([&] { return !job->isWorking(); }, 120000));
    EXPECT_EQ(job->state(), ExportJob::State::done) << job->failureMessage().toStdString();
    EXPECT_TRUE(QFileInfo(job->output()).isFile());
    // At least 125 characters must be kept. They take 250 bytes and leave five of the 255 for a
    // dot and the extension. Cutting far shorter than necessary would fail here.
    EXPECT_TRUE(QFileInfo(job->output()).fileName().startsWith(QString(125, QChar(0xE9))));
}

// Tries paths that are missing, of the wrong kind, damaged, too large or unreadable, and expects a
// different plain sentence for each kind instead of a parser's or system's message.
TEST_F(AppStateTest, OpenFailuresSayWhatIsWrongInAUsersWords)
{
    // Makes a normal bundle and then overwrites its project.json, so that file is the one thing
    // wrong with it.
    const auto bundleWith = [this](const QString &name, const QByteArray &json) {
        const ProjectBundle bundle = makeProject(name, 5);
        test::writeFile(bundle.url + QStringLiteral("/project.json"), json);
        return bundle;
    };
    const QString plainFile = m_dir.filePath(QStringLiteral("passwd"));
    test::writeFile(plainFile, "root:x:0:0");
    const QString emptyFolder = m_dir.filePath(QStringLiteral("Empty.corvelle"));
    QDir().mkpath(emptyFolder);
    const ProjectBundle huge = makeProject(QStringLiteral("Huge"), 5);
    // One byte over the limit. The file takes hardly any disk space, and it has to be refused for
    // its size.
    QFile(huge.url + QStringLiteral("/project.json")).resize(maxProjectFileBytes + 1); // sparse
    const ProjectBundle piped = makeProject(QStringLiteral("Piped"), 5);
    // The regular file has to go first, because a FIFO cannot be made where a file already exists.
    // A plain open of a FIFO for reading blocks until a writer turns up, which would freeze the
    // window.
    QFile::remove(piped.url + QStringLiteral("/project.json"));
    test::FifoReaderGuard fifo(piped.url + QStringLiteral("/project.json"));
    ASSERT_TRUE(fifo.made());
    struct Case {
        QString path;
        QString toast;
    };
    // The empty path has no file name to quote, so its sentence says "the project" instead. A
    // missing path, a plain file and a folder without a project file are told apart, whereas
    // invalid JSON and JSON of the wrong shape share one sentence.
    const Case cases[] = {
        {m_dir.filePath(QStringLiteral("nonexistent.corvelle")), QStringLiteral("Couldn't open “nonexistent.corvelle”: It doesn't exist.")},
        {QString(), QStringLiteral("Couldn't open the project: It doesn't exist.")},
        {plainFile, QStringLiteral("Couldn't open “passwd”: It isn't a Wendlow project.")},
        {emptyFolder, QStringLiteral("Couldn't open “Empty.corvelle”: It isn't a Wendlow project.")},
        {bundleWith(QStringLiteral("Garbage"), "{x").url, QStringLiteral("Couldn't open “Garbage.corvelle”: The project file is damaged.")},
        {bundleWith(QStringLiteral("Typed"), "{\"clips\": 7}").url, QStringLiteral("Couldn't open “Typed.corvelle”: The project file is damaged.")},
        {huge.url, QStringLiteral("Couldn't open “Huge.corvelle”: The project file is too large.")},
        {piped.url, QStringLiteral("Couldn't open “Piped.corvelle”: The project file can't be read.")},
    };
    auto state = makeState();
    EXPECT_TRUE(state->library().isEmpty()); // none of them is listed
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        state->open(ProjectBundle(c.path));
        EXPECT_EQ(state->document(), nullptr);
        // An absent toast becomes an empty string here, so a silent failure shows up as a readable
        // mismatch.
        EXPECT_EQ(state->toast().value_or(QString()), c.toast);
    }
    // The guard must not have had to step in for a blocked reader, neither while listing nor while
    // opening.
    EXPECT_FALSE(fifo.rescued());
}

// A hand-edited duration no export could make would freeze the timeline: the open is refused with the
// export's own reason, the file stays byte for byte, and the open project stays open.
TEST_F(AppStateTest, ATimelineNoExportCouldMakeIsRefusedUntouched)
{
    const ProjectBundle good = makeProject(QStringLiteral("Good"), 5);
    struct Case {
        double seconds;
        const char *reason;
    };
    // The hours are the seconds divided by 3600, shown with four significant digits: 1e13 gives
    // 2.778e+09, and 86460 seconds, one minute over the day, give 24.02. The huge values also have
    // to pass through the check without overflowing into something that looks acceptable.
    const Case cases[] = {
        {1e13, "the video would last 2.778e+09 hours; an export can last at most 24 hours"},
        {1e17, "the video would last 2.778e+13 hours; an export can last at most 24 hours"},
        {1e308, "the video would last 2.778e+304 hours; an export can last at most 24 hours"},
        {24 * 3600 + 60, "the video would last 24.02 hours; an export can last at most 24 hours"},
    };
    auto state = makeState();
    state->open(good);
    ASSERT_NE(state->document(), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        const ProjectBundle bundle = makeProject(QStringLiteral("Long"), c.seconds);
        const QString json = bundle.url + QStringLiteral("/project.json");
        const QByteArray before = test::readAll(json);
        state->open(bundle);
        // The expected text takes the name from the bundle's own folder, since each round asks for
        // a project called "Long".
        EXPECT_EQ(state->toast().value_or(QString()),
            QStringLiteral("Couldn't open “%1”: %2.").arg(QFileInfo(bundle.url).fileName(), QString::fromUtf8(c.reason)));
        ASSERT_NE(state->document(), nullptr);
        EXPECT_EQ(state->document()->bundle().url, good.url);
        // Lets queued events run before the file is compared, so a write that was merely posted by
        // the refused open would still be caught.
        QCoreApplication::processEvents();
        EXPECT_EQ(test::readAll(json), before);
        // A refused open must not leave its lock behind, or the project would look as if it were
        // in use.
        EXPECT_FALSE(QFile::exists(bundle.url + QStringLiteral("/window.lock")));
    }
    // The limit itself still opens.
    const ProjectBundle day = makeProject(QStringLiteral("Day"), 24 * 3600);
    state->open(day);
    ASSERT_NE(state->document(), nullptr);
    EXPECT_EQ(state->document()->bundle().url, day.url);
}

// A window.lock that is not a regular file would let a second window open the project unlocked: the open
// is refused, and the lock is neither read (a FIFO would block) nor followed (a symlink) nor replaced.
TEST_F(AppStateTest, AWindowLockThatIsNotARegularFileRefusesTheOpen)
{
    const QString outside = m_dir.filePath(QStringLiteral("outside.txt"));
    test::writeFile(outside, "someone else's file");
    const QString nowhere = m_dir.filePath(QStringLiteral("nowhere"));
    // make puts an obstacle where the lock belongs, and untouched tells afterwards whether it is
    // still the same kind of thing.
    struct Case {
        const char *name;
        std::function<void(const QString &lock)> make;
        std::function<bool(const QString &lock)> untouched;
    };
    // Following the first symlink would write into someone else's file, so its content is
    // compared. Following the dangling one would create its target, so that must still be missing.
    // The folder must still be empty, and the FIFO must still be neither a file nor a folder.
    const Case cases[] = {
        {"FIFO", [](const QString &lock) { ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0); },
            [](const QString &lock) { return QFileInfo(lock).exists() && !QFileInfo(lock).isFile() && !QFileInfo(lock).isDir(); }},
        {"folder", [](const QString &lock) { ASSERT_TRUE(QDir().mkpath(lock)); },
            [](const QString &lock) { return QFileInfo(lock).isDir() && QDir(lock).isEmpty(); }},
        {"symlink to a file", [&](const QString &lock) { ASSERT_TRUE(QFile::link(outside, lock)); },
            [&](const QString &lock) {
                return QFileInfo(lock).isSymLink() && test::readAll(outside) == "someone else's file";
            }},
        {"dangling symlink", [&](const QString &lock) { ASSERT_TRUE(QFile::link(nowhere, lock)); },
            [&](const QString &lock) { return QFileInfo(lock).isSymLink() && !QFileInfo::exists(nowhere); }},
    };
    auto state = makeState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectBundle bundle = makeProject(QStringLiteral("Locked"), 5);
        const QString lock = bundle.url + QStringLiteral("/window.lock");
        // An ASSERT inside a lambda leaves only the lambda. This wrapper carries the failure on to
        // the test, which would otherwise go on without the obstacle in place.
        ASSERT_NO_FATAL_FAILURE(c.make(lock));
        // Read after the obstacle is made and before the open, so the comparison below covers
        // exactly what the open did.
        const QByteArray before = test::readAll(bundle.url + QStringLiteral("/project.json"));
        state->open(bundle);
        EXPECT_EQ(state->document(), nullptr);
        EXPECT_EQ(state->toast().value_or(QString()),
            QStringLiteral("Couldn't open “%1”: its window.lock isn't a regular file.").arg(QFileInfo(bundle.url).fileName()));
        EXPECT_TRUE(c.untouched(lock));
        EXPECT_EQ(test::readAll(bundle.url + QStringLiteral("/project.json")), before);
    }
}

// A report is found in each round, but the card is offered only with an https endpoint; no
// endpoint and a plain http one both keep it closed.
TEST_F(AppStateTest, TheCrashCardIsOfferedOnlyWhenAReportCanBeSent)
{
    const QString folder = m_dir.filePath(QStringLiteral("DiagnosticReports"));
    // The report lies in a folder of the test's own, so real reports on the machine play no part
    // in the count.
    test::writeFile(folder + QStringLiteral("/Wendlow-2026-11-01-090000.ips"), "{\"signal\":11}");
    auto state = makeState();
    for (const auto &[endpoint, offered] : {std::pair{QString(), false}, std::pair{QStringLiteral("http://reports.example/"), false},
                                            std::pair{QStringLiteral("https://reports.example/crash"), true}}) {
        SCOPED_TRACE(endpoint.toStdString());
        // Made anew in each round because the endpoint is fixed at construction.
        CrashReports reports({folder, endpoint, QStringLiteral("1.0 (1)"), QDir::homePath()}, state->releaseDefaults());
        reports.scan();
        ASSERT_EQ(reports.pending().size(), 1);
        state->setCrashReports(&reports);
        state->offerCrashReports();
        EXPECT_EQ(state->crashCardOpen(), offered);
        // Closed and detached before the round ends: the state outlives reports, so it must not
        // keep a pointer to it, and a card left open would spoil the next round's result.
        state->setCrashCardOpen(false);
        state->setCrashReports(nullptr);
        EXPECT_EQ(reports.pending().size(), 1); // kept for a copy that can send them
    }
}

// Goes through two causes, a library that is not a folder and a refused source, and expects a
// toast with a reason each time.
TEST_F(AppStateTest, EveryFailedStartToastsWhy)
{
    // The library folder is a regular file: the take's bundle cannot be made.
    const QString notAFolder = m_dir.filePath(QStringLiteral("plain"));
    test::writeFile(notAFolder, "x");
    ProjectLibrary::setDirectoryOverride(notAFolder);
    auto rig = std::make_shared<test::FakeRig>();
    AppServices services;
    services.arguments = {QStringLiteral("corvelle")};
    // The controller is moved out of the rig, so this can hand it over just once. The lambda and
    // the test keep the rig itself alive, because its sources are still changed further down.
    services.makeRecorder = [rig] { return std::move(rig->controller); };
    services.installHotkeys = [] {};
    AppState state(services);
    for (int attempt = 0; attempt < 2; ++attempt) { // the same failure again still shows
        SCOPED_TRACE(attempt);
        // Blanks the previous message. Otherwise the wait below would be satisfied at once by the
        // toast of the attempt before.
        state.toast(QString());
        state.recorder().start(); // what the button and the hot key call
        // The start fails asynchronously here, so the message is waited for rather than read
        // straight after the call.
        ASSERT_TRUE(test::waitUntil([&] { return state.toast().has_value() && !state.toast()->isEmpty(); }, 3000));
        EXPECT_TRUE(state.toast()->startsWith(QStringLiteral("Couldn't start recording: Couldn't create the folder")))
            << state.toast()->toStdString();
    }
    // Withdraws the rig's permission to capture, a failure that is expected to be reported before
    // start returns.
    rig->sources->granted = false;
    state.recorder().start();
    ASSERT_TRUE(state.toast().has_value());
    EXPECT_TRUE(state.toast()->startsWith(QStringLiteral("Couldn't start recording: "))) << state.toast()->toStdString();
    // The fixed opening has 26 characters, so more than 30 means that an actual reason follows it.
    EXPECT_GT(state.toast()->size(), 30);
}

// The demo is rebuilt in the background. The test holds that work halfway, between trashing the
// old demo and making the new one, and looks at the library meanwhile.
TEST_F(AppStateTest, TheDemoBeingBuiltNoLongerListsTheOneItTrashed)
{
    const ProjectBundle old = makeProject(QStringLiteral("Demo walkthrough"), 5);
    // Shared between the thread that builds the demo and the test's own thread, hence atomic. It
    // lets the builder go on once the test has seen the shortened list.
    std::atomic<bool> seen = false;
    AppServices services;
    services.arguments = {QStringLiteral("corvelle"), QStringLiteral("-demo")};
    services.installHotkeys = [] {};
    services.makeRecorder = [] { return std::make_unique<RecordingController>(RecordingController::Services{}); };
    // The builder has to call trashed after removing the old bundle, which is the state's cue to
    // list the library again. It then waits at most 500 times 10 ms, about five seconds, so a
    // failed test still comes to an end.
    services.makeDemo = [&](const QString &folder, const std::function<void()> &trashed) {
        QDir(old.url).removeRecursively();
        trashed();
        // The building goes on meanwhile; the list must not wait for its end.
        for (int i = 0; i < 500 && !seen; ++i)
            QThread::msleep(10);
        ProjectBundle made = ProjectBundle::create(folder, QStringLiteral("Demo walkthrough"));
        made.writeProject(Project(QStringLiteral("Demo walkthrough"), clipOf(5)));
        return made;
    };
    // Declared after everything the services capture by reference, so it is destroyed before them.
    AppState state(services);
    bool finished = false;
    QObject::connect(&state, &AppState::demoFinished, [&] { finished = true; });
    state.start();
    EXPECT_TRUE(test::waitUntil([&] { return state.library().isEmpty(); }, 3000));
    // Shows that the list was emptied while the building was still going on and not by the reload
    // at its end.
    EXPECT_FALSE(finished);
    seen = true;
    ASSERT_TRUE(test::waitUntil([&] { return finished; }, 10000));
    ASSERT_NE(state.document(), nullptr);
    // One entry: the new demo has been listed and the old one has not come back. The finished demo
    // is also the open document.
    EXPECT_EQ(state.library().size(), 1);
}

// Listing the library reads thumbnails, and a FIFO in place of one would block a plain read for
// ever. The project must still be listed, merely without a picture.
TEST_F(AppStateTest, AFifoThumbnailDoesNotHoldUpTheLibrary)
{
    const ProjectBundle bundle = makeProject(QStringLiteral("Piped"), 5);
    test::FifoReaderGuard fifo(bundle.url + QStringLiteral("/thumbnail.jpg"));
    ASSERT_TRUE(fifo.made());
    // The call reloads the library, so a reader that blocks would do so in here.
    auto state = makeState();
    EXPECT_FALSE(fifo.rescued());
    ASSERT_EQ(state->library().size(), 1);
    EXPECT_TRUE(state->library().first().thumbnail.isNull());
}

// Each toast has a timer of its own, and the timer of a replaced toast must not remove its
// successor.
TEST_F(AppStateTest, ANewerToastKeepsItsOwnThreeSeconds)
{
    auto state = makeState();
    state->toast(QStringLiteral("A"));
    QTest::qWait(2000);
    state->toast(QStringLiteral("B"));
    QTest::qWait(1600); // A's timer has fired at 3 s
    // The clock stands at 3.6 s: 0.6 s after A's timer and 1.4 s before B's, which leaves room for
    // a slow machine on both sides.
    EXPECT_EQ(state->toast(), QStringLiteral("B"));
    QTest::qWait(2200); // B's fires at 5 s
    // Now at 5.8 s, B's own three seconds from 2 s onwards are over.
    EXPECT_FALSE(state->toast());
}

// Project i is dated 100 times i seconds back, so P0 is the newest and P6, ten minutes old, the
// oldest. Newest first, the five that remain are P0 to P4, and P5 and P6 drop out.
TEST_F(AppStateTest, RecentProjectsAreTheFirstFive)
{
    for (int i = 0; i < 7; ++i)
        makeProject(QStringLiteral("P%1").arg(i), 2, QDateTime::currentDateTime().addSecs(-100 * i));
    auto state = makeState();
    ASSERT_EQ(state->library().size(), 7);
    const QList<LibraryItem> recent = state->recentProjects();
    ASSERT_EQ(recent.size(), 5);
    EXPECT_EQ(recent.first().name, QStringLiteral("P0"));
    EXPECT_EQ(recent.last().name, QStringLiteral("P4"));
}

// Walks one project through rename, duplicate, trash and new take. Failures of the library actions
// go to libraryUI().error(), successes to the toast.
TEST_F(AppStateTest, LibraryActionMessages)
{
    makeProject(QStringLiteral("Tour"), 4);
    auto state = makeState();
    ASSERT_EQ(state->library().size(), 1);
    // A copy of the item, since the list it comes from is replaced whenever an action reloads the
    // library.
    const LibraryItem tour = state->library().first();

    // A name of spaces alone is refused, and the message quotes the old name.
    state->rename(tour, QStringLiteral("   "));
    ASSERT_TRUE(state->libraryUI().error());
    EXPECT_TRUE(state->libraryUI().error()->startsWith(QStringLiteral("Couldn't rename “Tour”. ")));

    state->duplicate(tour);
    EXPECT_TRUE(state->toast() && state->toast()->startsWith(QStringLiteral("Duplicated as “")));
    EXPECT_EQ(state->library().size(), 2);
    {
        // A full disk: one sentence, then the system's reason once.
        QFile screen(tour.bundle.url + QStringLiteral("/screen.mov"));
        ASSERT_TRUE(screen.open(QIODevice::Append));
        screen.write(QByteArray(16384, 'x'));
        screen.close();
        // screen.mov now holds more than 16384 bytes while a file may grow to 8192 only, so the
        // copy is bound to fail partway through.
        const test::FileSizeLimit limit(8192);
        state->duplicate(tour);
        ASSERT_TRUE(state->libraryUI().error());
        const QString error = *state->libraryUI().error();
        EXPECT_TRUE(error.startsWith(QStringLiteral("Couldn't duplicate “Tour”. "))) << error.toStdString();
        // The first letter is left out so that "Duplicate" and "duplicate" both count. A second
        // hit would mean that an inner message with its own "Couldn't duplicate" had been
        // appended.
        EXPECT_EQ(error.count(QStringLiteral("uplicate")), 1) << error.toStdString();
        // Still the original and the first copy: the broken second copy must not be listed.
        EXPECT_EQ(state->library().size(), 2);
    }

    state->open(tour.bundle);
    ASSERT_NE(state->document(), nullptr);
    // Trashing the open project also has to close it, or a later save would write into a bundle
    // that is gone. The user lands in the project list.
    state->moveToTrash(tour);
    EXPECT_EQ(state->document(), nullptr);
    EXPECT_EQ(state->pane(), MainPane::projects);
    EXPECT_EQ(state->toast(), QStringLiteral("Moved “Tour” to the Trash"));
    EXPECT_EQ(trashed, QStringList({tour.bundle.url}));

    // A second state whose trash handler throws. Its library holds just the duplicate, as the
    // default handler has deleted the original from disk, so the message is built from whatever
    // name the copy received.
    auto failing = makeState([](const QString &) { throw Error(QStringLiteral("No trash here.")); });
    const LibraryItem copy = failing->library().first();
    failing->moveToTrash(copy);
    EXPECT_EQ(failing->libraryUI().error(),
              QStringLiteral("Couldn't move “") + copy.name + QStringLiteral("” to the Trash. No trash here."));

    ClipEntry entry;
    entry.name = QStringLiteral("Intro");
    // The number in the message is the number of paths passed in. One path and two paths check the
    // singular and the plural, and the paths here do not exist.
    state->recordNewTake(entry, {QStringLiteral("/a.corvelle")});
    EXPECT_EQ(state->toast(), QStringLiteral("Record the new take. It replaces “Intro” in 1 project."));
    EXPECT_EQ(state->pane(), MainPane::record);
    state->recordNewTake(entry, {QStringLiteral("/a.corvelle"), QStringLiteral("/b.corvelle")});
    EXPECT_EQ(state->toast(), QStringLiteral("Record the new take. It replaces “Intro” in 2 projects."));
}

// The shared settings are used because the state consults them itself. Both values are set
// explicitly, so neither half depends on the default.
TEST_F(AppStateTest, FinishedRecordingGoesWhereTheSettingSays)
{
    AppSettings::shared().setAfterRecording(AppSettings::AfterRecording::library);
    auto state = makeState();
    // Made after the state, so the library does not know it yet. The count of 1 below shows that
    // recordingFinished listed the folder again.
    const ProjectBundle take = makeProject(QStringLiteral("Recording"), 3);
    state->recordingFinished(take);
    EXPECT_EQ(state->pane(), MainPane::projects);
    EXPECT_EQ(state->toast(), QStringLiteral("Saved to the library"));
    EXPECT_EQ(state->document(), nullptr);
    EXPECT_EQ(state->library().size(), 1);

    // With this setting the new take is opened in the editor, and no project was open before.
    AppSettings::shared().setAfterRecording(AppSettings::AfterRecording::produce);
    const ProjectBundle second = makeProject(QStringLiteral("Recording 2"), 3);
    state->recordingFinished(second);
    ASSERT_NE(state->document(), nullptr);
    EXPECT_EQ(state->document()->bundle().url, second.url);
    EXPECT_EQ(state->pane(), MainPane::editor);
}

// A take recorded for another project becomes a second clip there, and its own bundle goes to the
// trash once the clip is part of the target.
TEST_F(AppStateTest, AppendingATakeToAPendingProject)
{
    const ProjectBundle target = makeProject(QStringLiteral("Target"), 4);
    auto state = makeState();
    const ProjectBundle take = makeProject(QStringLiteral("Take"), 2);
    state->setPendingAppend(PendingAppend{target.url, QStringLiteral("Target")});
    state->recordingFinished(take);
    // The request is used up by one recording; if it stayed, the next take would land in the same
    // project too.
    EXPECT_FALSE(state->pendingAppend());
    EXPECT_EQ(state->toast(), QStringLiteral("Added the new recording to “Target”"));
    // Read from disk rather than from the open document, so the append is known to have been
    // written.
    EXPECT_EQ(target.readProject().clips.size(), 2);
    EXPECT_EQ(trashed, QStringList({take.url}));
    ASSERT_NE(state->document(), nullptr);
    EXPECT_EQ(state->document()->bundle().url, target.url);

    // A target gone meanwhile: the take becomes a project of its own.
    const ProjectBundle other = makeProject(QStringLiteral("Take 2"), 2);
    state->setPendingAppend(PendingAppend{m_dir.filePath(QStringLiteral("gone.corvelle")), QStringLiteral("Gone")});
    state->recordingFinished(other);
    ASSERT_NE(state->document(), nullptr);
    EXPECT_EQ(state->document()->bundle().url, other.url);
}

TEST_F(AppStateTest, AppendingToTheOpenProjectSpeltWithATrailingSlash)
{
    // The open document is the target under another spelling: it must be closed before the append is
    // written, or its later save puts back the project without the new recording.
    const ProjectBundle target = makeProject(QStringLiteral("Target"), 4);
    auto state = makeState();
    state->open(target);
    ASSERT_NE(state->document(), nullptr);
    const ProjectBundle take = makeProject(QStringLiteral("Take"), 2);
    // Same folder, different string: comparing the two paths as text would miss that the target is
    // the open document.
    state->setPendingAppend(PendingAppend{target.url + QStringLiteral("/"), QStringLiteral("Target")});
    state->recordingFinished(take);
    EXPECT_EQ(state->toast(), QStringLiteral("Added the new recording to “Target”"));
    ASSERT_NE(state->document(), nullptr);
    EXPECT_EQ(state->document()->project().clips.size(), 2);
    // Forces the save that would have overwritten the append with a stale copy, and the short wait
    // lets a deferred one run too. Both clips have to survive on disk.
    state->document()->saveNow();
    QTest::qWait(200);
    EXPECT_EQ(target.readProject().clips.size(), 2);
    // The appended clip carries no name of its own.
    EXPECT_FALSE(target.readProject().clips.back().name.has_value());
    EXPECT_EQ(trashed, QStringList({take.url}));
}

// A quit during an export is held back for a question; confirming it cancels the export and saves
// the open project.
TEST_F(AppStateTest, QuitDecision)
{
    const ProjectBundle bundle = makeProject(QStringLiteral("Work"), 4);
    auto state = makeState();
    AppLifecycle lifecycle(*state);
    bool running = true;
    bool cancelled = false;
    lifecycle.setExportRunning([&] { return running; });
    // Clears running as well, so that the lifecycle sees the export as over once it has been
    // cancelled.
    lifecycle.setCancelExport([&] { cancelled = true; running = false; });

    EXPECT_FALSE(lifecycle.requestQuit());
    EXPECT_TRUE(state->libraryUI().confirmQuit());

    state->open(bundle);
    ASSERT_NE(state->document(), nullptr);
    // Nothing saves this edit explicitly. It has to be on disk when confirmQuit returns, as there
    // may be no event loop left to run a deferred save.
    state->document()->renameProject(QStringLiteral("Edited just before quitting"));
    lifecycle.confirmQuit();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(state->libraryUI().confirmQuit());
    EXPECT_EQ(bundle.readProject().name, QStringLiteral("Edited just before quitting"));
}

// The library reloads right after a rename, before the deferred save wrote it: the rows (the sidebar's
// recent projects) take the new name once the write landed.
TEST_F(AppStateTest, ARenameReachesTheRecentProjectsOnceItIsWritten)
{
    const ProjectBundle bundle = makeProject(QStringLiteral("Tour"), 4);
    auto state = makeState();
    state->open(bundle);
    ASSERT_NE(state->document(), nullptr);
    // The reload below follows with no event loop in between, so the list may still be built from
    // the old name in the file. The new one has to arrive later without another call from here.
    state->document()->renameProject(QStringLiteral("Tour guide"));
    state->reloadLibrary();
    EXPECT_TRUE(test::waitUntil([&] {
        return !state->recentProjects().isEmpty() && state->recentProjects().first().name == QStringLiteral("Tour guide");
    }, 5000));
}

// A quit while the project cannot be written holds for the unsaved-changes card: "Keep editing" keeps
// the application, "Quit anyway" quits; during an export the export card comes first.
TEST_F(AppStateTest, QuitWithAFailedSaveAsksFirst)
{
    const ProjectBundle bundle = makeProject(QStringLiteral("Work"), 4);
    auto state = makeState();
    AppLifecycle lifecycle(*state);
    bool running = true;
    lifecycle.setExportRunning([&] { return running; });
    lifecycle.setCancelExport([&] { running = false; });
    state->open(bundle);
    ASSERT_NE(state->document(), nullptr);
    // A folder where project.json belongs: no write can replace it, whoever runs the test.
    const QString file = QDir(bundle.url).filePath(QStringLiteral("project.json"));
    ASSERT_TRUE(QFile::remove(file));
    // The inner folder keeps the outer one from being empty, so it cannot simply be removed to
    // make room for the file either.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/held")));
    // Gives the document something to save; without an unsaved change there would be no reason to
    // hold the quit.
    state->document()->renameProject(QStringLiteral("Edited on a broken disk"));

    EXPECT_FALSE(lifecycle.requestQuit());
    EXPECT_TRUE(state->libraryUI().confirmQuit());
    // The two questions come one after the other: while the export card is up, the card for
    // unsaved changes must not be.
    EXPECT_FALSE(state->libraryUI().unsavedQuit());
    lifecycle.confirmQuit(); // "Quit" on the export card: the failed save still holds the quit
    ASSERT_TRUE(state->libraryUI().unsavedQuit());
    // The card shows the document's own save error, which the next line requires to be a real
    // text.
    EXPECT_EQ(*state->libraryUI().unsavedQuit(), state->document()->saveError());
    EXPECT_FALSE(state->document()->saveError().isEmpty());

    state->libraryUI().setUnsavedQuit(std::nullopt); // "Keep editing"
    // Putting the card away has not solved anything, so asking to quit again must bring it back.
    EXPECT_FALSE(lifecycle.requestQuit());
    EXPECT_TRUE(state->libraryUI().unsavedQuit());
    lifecycle.confirmUnsavedQuit();
    EXPECT_FALSE(state->libraryUI().unsavedQuit());
    EXPECT_FALSE(running); // the quit went through: the export was cancelled

    // Once writing works again, a quit goes straight through.
    ASSERT_TRUE(QDir(file).removeRecursively());
    // A new lifecycle without export callbacks, so no earlier answer can influence it. This quit
    // has to save the rename that failed before, as the file's content then shows.
    AppLifecycle fresh(*state);
    EXPECT_TRUE(fresh.requestQuit());
    EXPECT_EQ(bundle.readProject().name, QStringLiteral("Edited on a broken disk"));
}

} // namespace
} // namespace corvelle
