#include "app/window/app_lifecycle.h"

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/window/auxiliary_windows.h"

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corvelle {

namespace {

int signalPipe[2] = {-1, -1};

// The termination watchdog: a signal the event loop has not taken within this time ends the process at
// once, so a GUI thread stuck in a loop cannot make SIGTERM, SIGINT and SIGHUP void.
constexpr int watchdogSeconds = 5;
// Bytes the handler put in the pipe and bytes the loop read back. Lock-free, so the handler may count.
std::atomic<unsigned> signalsSent = 0;
std::atomic<unsigned> signalsTaken = 0;
std::atomic<int> lastSignal = 0;
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
// Posted by the handler (sem_post is async-signal-safe) to wake the watchdog, once that runs.
sem_t watchdogWake;
std::atomic<bool> watchdogRuns = false;

void onSignal(int sig)
{
    const char byte = char(sig);
    const int saved = errno;
    // Only a byte that is in the pipe is waited for: the loop takes what it can read.
    if (::write(signalPipe[1], &byte, 1) == 1) {
        lastSignal.store(sig);
        signalsSent.fetch_add(1);
        if (watchdogRuns.load())
            ::sem_post(&watchdogWake);
    }
    errno = saved;
}

double monotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Sleeps until a signal came, then gives the loop watchdogSeconds to read every byte sent so far; when
// it has not, says so on stderr and ends the process with 128 + the signal, as a shell reports a death by
// signal. Runs no destructors and takes no lock the stuck thread may hold.
[[noreturn]] void watchTermination()
{
    for (;;) {
        while (::sem_wait(&watchdogWake) != 0) {
        }
        const unsigned sent = signalsSent.load();
        const double deadline = monotonicSeconds() + watchdogSeconds;
        while (int(sent - signalsTaken.load()) > 0) {
            if (monotonicSeconds() >= deadline) {
                const int sig = lastSignal.load();
                const char *name = sig == SIGINT ? "SIGINT" : sig == SIGHUP ? "SIGHUP" : "SIGTERM";
                char line[160];
                const int length = std::snprintf(line, sizeof line,
                    "Wendlow: ended by %s: the window did not answer within %d seconds\n", name, watchdogSeconds);
                if (length > 0) {
                    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(length));
                }
                ::_exit(128 + sig);
            }
            timespec step{0, 20'000'000};
            ::nanosleep(&step, nullptr);
        }
    }
}

} // namespace

AppLifecycle::AppLifecycle(AppState &app, QObject *parent)
    : QObject(parent)
    , m_app(app)
{
}

AppLifecycle::~AppLifecycle() = default;

bool AppLifecycle::requestQuit()
{
    const bool exportRunning = m_exportRunning && m_exportRunning();
    if (!m_quitConfirmed && exportRunning) {
        m_app.libraryUI().setConfirmQuit(true);
        m_app.showMainWindow();
        return false;
    }
    ProjectDocument *document = m_app.document();
    if (document)
        document->saveNow();
    if (!m_unsavedQuitConfirmed && document && !document->saveError().isEmpty()) {
        m_app.libraryUI().setUnsavedQuit(document->saveError());
        m_app.showMainWindow();
        return false;
    }
    shutdown();
    // Not QApplication::quit(): that asks every window to close first, and a window that hides instead
    // (settings, presets) would refuse the quit.
    QCoreApplication::exit(0);
    return true;
}

void AppLifecycle::confirmQuit()
{
    m_quitConfirmed = true;
    m_app.libraryUI().setConfirmQuit(false);
    requestQuit();
}

void AppLifecycle::confirmUnsavedQuit()
{
    m_unsavedQuitConfirmed = true;
    m_app.libraryUI().setUnsavedQuit(std::nullopt);
    requestQuit();
}

void AppLifecycle::shutdown()
{
    if (m_cancelExport && m_exportRunning && m_exportRunning())
        m_cancelExport();
    if (ProjectDocument *document = m_app.document())
        document->saveNow();
    AuxiliaryWindows::saveFrames();
}

void AppLifecycle::installSignalHandlers()
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    m_signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            signalsTaken.fetch_add(1);
        requestQuit();
    });
    // Before the handlers: the first signal must find the watchdog ready.
    if (::sem_init(&watchdogWake, 0, 0) == 0) {
        std::thread(watchTermination).detach();
        watchdogRuns = true;
    }
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace corvelle
