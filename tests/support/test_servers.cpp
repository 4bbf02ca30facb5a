/*
 * Starts Xvfb, openbox and pulseaudio as child processes and holds the constructors until the
 * servers answer or a deadline passes. Long-lived servers are started by spawn() and ended by
 * stop(), which share the rule that a pid of zero or less means no process. Short commands go
 * through runWith(), which waits for their exit. XServer learns its display number through a pipe,
 * while PulseServer asks pactl until it succeeds. A failed start throws nothing and shows in
 * isRunning().
 */
#include "support/test_servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvelle::test {

namespace {

// Asks the process to end, gives it 3 s, then kills it. The pid is taken by reference and left at
// -1, so a second call does nothing and cannot signal a process that has since been given the same
// number.
void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    QDeadlineTimer deadline(3000);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. The call that sees it gone also
    // reaps it, so no zombie stays behind.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
    pid = -1;
}

pid_t spawn(const QStringList &command, const QProcessEnvironment &environment, int keepFd = -1)
{
    // These byte arrays own the characters that argv points to, so they must live until
    // posix_spawnp has returned. The same goes for env and envp, and both pointer arrays need a
    // closing null.
    QList<QByteArray> args;
    for (const QString &a : command)
        args.append(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> env;
    for (const QString &e : environment.toStringList())
        env.append(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 0);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    // The copy made by dup2 does not inherit close-on-exec, so the child keeps descriptor 3 while
    // the original closes at exec.
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(devnull);
    return pid;
}

int runWith(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments,
            QString *output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // This is also false when the program could not be started, so -1 stands for not started,
    // timed out or crashed alike.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

XServer::XServer(const Options &options)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const int width = options.dualMonitors ? 3840 : options.width;
    const int height = options.dualMonitors ? 1080 : options.height;
    QStringList command = {QStringLiteral("Xvfb")};
    if (options.highDisplayNumber) {
        int number = 0;
        // Draws from 2000 to 29999 and draws again while a socket or a lock file shows the number
        // is taken.
        do
            number = 2000 + int(QRandomGenerator::global()->bounded(28000));
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
               || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)));
        command << QStringLiteral(":%1").arg(number);
    }
    // Xvfb writes its display number to descriptor 3, where spawn() puts the pipe. With -noreset
    // the server keeps its state when the last client leaves; otherwise monitors set by a
    // short-lived xrandr could be lost.
    command << QStringLiteral("-displayfd") << QStringLiteral("3") << QStringLiteral("-screen") << QStringLiteral("0")
            << QStringLiteral("%1x%2x24").arg(width).arg(height) << QStringLiteral("-nolisten") << QStringLiteral("tcp")
            << QStringLiteral("-noreset");
    // The parent closes its write end straight after this, so an Xvfb that exits early gives end
    // of file below instead of using up the whole deadline.
    m_xvfb = spawn(command, QProcessEnvironment::systemEnvironment(), fds[1]);
    ::close(fds[1]);
    QByteArray number;
    pollfd pfd{fds[0], POLLIN, 0};
    QDeadlineTimer deadline(20000);
    while (m_xvfb > 0 && !deadline.hasExpired()) {
        // Polling in slices of 100 ms lets the loop look at the deadline even when nothing
        // arrives.
        if (::poll(&pfd, 1, 100) <= 0)
            continue;
        char c = 0;
        // The number arrives as digits and a newline: "99" and a newline leave number at "99" and
        // the display at ":99". End of file before any digit leaves it empty, which counts as a
        // failed start.
        if (::read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number.append(c);
    }
    ::close(fds[0]);
    if (number.isEmpty()) {
        stop(m_xvfb);
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    if (options.dualMonitors) {
        // The form is width/mm x height/mm + x + y, so A covers columns 0 to 1919 and B 1920 to
        // 3839. The one output goes to A, hence B names none.
        run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("A"),
                                       QStringLiteral("1920/508x1080/286+0+0"), QStringLiteral("screen")});
        run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("B"),
                                       QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")});
    }
    if (options.windowManager) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager = spawn({QStringLiteral("openbox"), QStringLiteral("--sm-disable")}, environment);
        QDeadlineTimer ready(5000);
        // A window manager that follows EWMH sets this property on the root window once it runs,
        // and xprop prints "window id" only then. After 5 s the constructor goes on either way.
        while (!ready.hasExpired()) {
            QString out;
            QProcessEnvironment env = environment;
            runWith(env, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &out);
            if (out.contains(QStringLiteral("window id")))
                break;
            QThread::msleep(50);
        }
    }
}

XServer::~XServer()
{
    // The window manager goes first, while the display it is connected to still exists.
    stop(m_windowManager);
    stop(m_xvfb);
}

int XServer::run(const QString &program, const QStringList &arguments) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    return runWith(environment, program, arguments);
}

PulseServer::PulseServer()
    : m_dir(QDir::tempPath() + QStringLiteral("/corvelle-pulse-XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    QFile script(m_dir.filePath(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly))
        return;
    script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                "load-module module-null-sink sink_name=speakers\n"
                                "load-module module-null-source source_name=testmic\n"
                                "set-default-sink speakers\n"
                                "set-default-source testmic\n")
                     .arg(m_dir.filePath(QStringLiteral("native")))
                     .toUtf8());
    script.close();
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    start();
}

void PulseServer::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    // Inherited values of these two would point the daemon at the surrounding session.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_pid = spawn({QStringLiteral("pulseaudio"), QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("-F"), m_dir.filePath(QStringLiteral("server.pa"))},
                  environment);
    // The server counts as up once pactl can talk to it over the socket. If that takes over 10 s,
    // stop() ends the process and sets m_pid to -1, so isRunning() turns false.
    QDeadlineTimer deadline(10000);
    while (m_pid > 0 && !deadline.hasExpired()) {
        int status = -1;
        run(QStringLiteral("pactl"), {QStringLiteral("info")}, &status);
        if (status == 0)
            return;
        QThread::msleep(50);
    }
    stop(m_pid);
}

void PulseServer::stopServer()
{
    stop(m_pid);
}

void PulseServer::restart()
{
    // The folder and server.pa outlive the process, so the new server listens at the same path and
    // earlier results of server() stay valid.
    stop(m_pid);
    if (m_dir.isValid())
        start();
}

PulseServer::~PulseServer()
{
    stop(m_pid);
}

QString PulseServer::server() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

void PulseServer::setAsDefault() const
{
    // Changes this process's own environment, so programs started later inherit it too. run() does
    // not depend on it, as it sets the variable for its child itself.
    qputenv("PULSE_SERVER", server().toLocal8Bit());
}

QString PulseServer::run(const QString &program, const QStringList &arguments, int *status) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), server());
    QString output;
    const int code = runWith(environment, program, arguments, &output);
    if (status)
        *status = code;
    return output;
}

} // namespace corvelle::test
