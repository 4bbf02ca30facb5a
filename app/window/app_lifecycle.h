#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QSocketNotifier;
class QWidget;

namespace corvelle {

class AppState;

// The one quit decision every road to quitting passes: Ctrl+Q and the menu from any window, closing the
// last window without a tray icon, the session manager, a relaunch and SIGTERM. While an export runs the
// quit is refused and the main window shows its card instead. Otherwise the open document is written
// (waiting for the write); when that write fails the quit is refused with the unsaved-changes card.
// Once nothing holds it back, or the cards confirmed it, a running export is cancelled and the event
// loop ends: no window can refuse it, and a refused quit leaves nothing behind. GUI thread only.
class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    explicit AppLifecycle(AppState &app, QObject *parent = nullptr);
    ~AppLifecycle() override;

    // Whether an export is running (the export centre answers; none without one).
    void setExportRunning(std::function<bool()> running) { m_exportRunning = std::move(running); }
    // Cancels the running export on a confirmed quit.
    void setCancelExport(std::function<void()> cancel) { m_cancelExport = std::move(cancel); }

    // Whether a tray icon can bring a closed main window back (none until the status item exists).
    void setTrayIconShown(std::function<bool()> shown) { m_trayIconShown = std::move(shown); }
    bool trayIconShown() const { return m_trayIconShown && m_trayIconShown(); }

    bool quitConfirmed() const { return m_quitConfirmed; }
    // The quit decision: true when the application quits now.
    bool requestQuit();
    // The export quit card's "Quit".
    void confirmQuit();
    // The unsaved-changes card's "Quit anyway".
    void confirmUnsavedQuit();
    // Saves and cancels without quitting: also what the window-shot harness runs before it exits.
    void shutdown();
    // Turns SIGTERM, SIGINT and SIGHUP into a quit request on the GUI thread. A watchdog thread ends the
    // process at once (status 128 + the signal) when the event loop has not taken a signal within 5 s:
    // a stuck GUI thread cannot make them void. A signal the loop took is the quit decision's, whatever
    // it answers (the export and unsaved-changes cards keep the program running).
    void installSignalHandlers();

private:
    AppState &m_app;
    bool m_quitConfirmed = false;
    bool m_unsavedQuitConfirmed = false;
    std::function<bool()> m_exportRunning;
    std::function<void()> m_cancelExport;
    std::function<bool()> m_trayIconShown;
    QSocketNotifier *m_signalNotifier = nullptr;
};

} // namespace corvelle
