#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace corvelle::test {

// A private Xvfb (optionally with the openbox window manager) for one test; stopped by pid when
// destroyed. It changes no environment variable: pass display() to whatever connects.
class XServer
{
public:
    struct Options {
        int width = 1920;
        int height = 1200;
        bool dualMonitors = false; // 3840x1080 split into monitors "A" and "B"
        bool windowManager = false;
        // A random display number far above the ones -displayfd hands out, for a test that stops its
        // server while other tests start theirs: none of them takes over the number meanwhile.
        bool highDisplayNumber = false;
    };
    explicit XServer(const Options &options);
    XServer() : XServer(Options{}) {}
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; } // ":N"
    // Runs a command with DISPLAY set to this server; returns its exit status (-1 when it failed).
    int run(const QString &program, const QStringList &arguments) const;

private:
    QString m_display;
    pid_t m_xvfb = -1;
    pid_t m_windowManager = -1;
};

// A private PulseAudio server for one test: a null sink "speakers" (the default, so its monitor
// "speakers.monitor" is the system sound) and a null source "testmic" (the default source). Stopped by
// pid when destroyed. server() is the PULSE_SERVER value; setAsDefault() exports it for the process.
class PulseServer
{
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;

    bool isRunning() const { return m_pid > 0; }
    QString server() const;
    void setAsDefault() const;
    // Runs pactl (or another pulseaudio-utils program) against this server; returns its standard output.
    QString run(const QString &program, const QStringList &arguments, int *status = nullptr) const;
    // Stops the server (as if it crashed); restart() starts a fresh one on the same socket.
    void stopServer();
    void restart();

private:
    void start();

    QTemporaryDir m_dir;
    pid_t m_pid = -1;
};

} // namespace corvelle::test
