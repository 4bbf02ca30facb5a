// SIGTERM, SIGINT and SIGHUP end the program even when its GUI thread is stuck, and a signal the event
// loop took stays the quit decision's. The children are this test program itself, re-run with a filter
// that selects the child below and a variable that says what its GUI thread does.
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/window/app_lifecycle.h"
#include "quiet_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <signal.h>

using namespace corvelle;

namespace {

const char *const childVariable = "CORVELLE_LIFECYCLE_CHILD";

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Whether the child wrote `line` (among gtest's own lines) within 30 s.
bool waitForLine(QProcess &child, const QByteArray &line)
{
    for (;;) {
        while (child.canReadLine()) {
            if (child.readLine().trimmed() == line)
                return true;
        }
        if (!child.waitForReadyRead(30000))
            return false;
    }
}

// This program as a child, its GUI thread doing `mode`, once it said it is ready.
std::unique_ptr<QProcess> startChild(const char *mode)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QString::fromLatin1(mode));
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AppLifecycleChild.Run")});
    if (!child->waitForStarted(10000))
        return nullptr;
    return waitForLine(*child, "ready") ? std::move(child) : nullptr;
}

} // namespace

TEST(AppLifecycleChild, Run)
{
    const char *mode = std::getenv(childVariable);
    if (!mode)
        GTEST_SKIP() << "runs only as the child of the AppLifecycle signal tests";
    const AppServices services = test::quietServices();
    AppState state(services);
    AppLifecycle lifecycle(state);
    lifecycle.installSignalHandlers();
    if (std::string(mode) == "stuck") {
        say("ready");
        // A GUI thread that never returns to its loop, as a paint that never ends.
        for (;;) {
            timespec second{1, 0};
            ::nanosleep(&second, nullptr);
        }
    }
    // "export": the loop runs and an export is under way, so the quit decision shows its card.
    lifecycle.setExportRunning([] { return true; });
    QObject::connect(&state.libraryUI(), &LibraryUIState::confirmQuitChanged, [&state] {
        if (state.libraryUI().confirmQuit())
            say("card");
    });
    QTimer::singleShot(0, [] { say("ready"); });
    QCoreApplication::exec();
    say("quit");
}

// Each signal ends a child whose GUI thread never returns to its loop, within 6 s, with 128 + the
// signal as a shell reports a death by signal, after giving the loop its 5 s.
TEST(AppLifecycle, TerminationSignalsEndAProcessWhoseGuiThreadIsStuck)
{
    struct Running {
        int signal;
        std::unique_ptr<QProcess> child;
    };
    std::vector<Running> children;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        children.push_back({sig, startChild("stuck")});
        ASSERT_NE(children.back().child, nullptr);
    }
    QElapsedTimer clock;
    clock.start();
    for (const Running &running : children)
        ::kill(pid_t(running.child->processId()), running.signal);
    for (const Running &running : children) {
        SCOPED_TRACE(running.signal);
        const qint64 left = std::max<qint64>(0, 6000 - clock.elapsed());
        const bool ended = running.child->waitForFinished(int(left));
        if (!ended)
            running.child->kill();
        ASSERT_TRUE(ended) << "still running " << clock.elapsed() << " ms after the signal";
        EXPECT_EQ(running.child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.child->exitCode(), 128 + running.signal);
        EXPECT_GE(clock.elapsed(), 4500) << "the loop was not given its time";
        EXPECT_TRUE(running.child->readAllStandardError().contains("the window did not answer within 5 seconds"));
    }
}

// A signal the loop took is answered by the quit decision: with an export running it shows the quit
// card and the program keeps running past the watchdog's 5 s.
TEST(AppLifecycle, ASignalTheLoopTookIsNotEndedByTheWatchdog)
{
    const std::unique_ptr<QProcess> child = startChild("export");
    ASSERT_NE(child, nullptr);
    ::kill(pid_t(child->processId()), SIGTERM);
    ASSERT_TRUE(waitForLine(*child, "card")) << "no quit card";
    // Past the watchdog's time, and more.
    EXPECT_FALSE(child->waitForFinished(6500)) << "ended with " << child->exitCode();
    child->kill();
    child->waitForFinished(5000);
}
