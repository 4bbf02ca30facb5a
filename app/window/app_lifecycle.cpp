#include "app/window/app_lifecycle.h"

#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/window/auxiliary_windows.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvelle {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int sig)
{
    const char byte = char(sig);
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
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
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        requestQuit();
    });
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace corvelle
