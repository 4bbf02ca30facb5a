#pragma once

// One user road through the shipped program: a fresh HOME and XDG folders, a private PulseAudio with a
// null sink, the synthetic camera, a small window that keeps moving, and the real `corvelle` started
// without arguments on the wrapper's X server. The road drives it only with xdotool and reads only what a
// user or a script could see: the windows on screen, the files written, the process's exit.

#include "support/test_servers.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRasterWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace corvelle::test {

// A window in a corner of the screen that repaints a sliding bar 30 times a second, so the screen is
// never still while the program records it.
class MovingWindow : public QRasterWindow
{
public:
    MovingWindow();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

class Road
{
public:
    // `fresh`: a new account, with no XDG_DATA_HOME and no ~/.local/share yet, whose program starts in a
    // folder of its own (workingFolder()) rather than in the home.
    enum class Account { prepared, fresh };

    explicit Road(const QString &name, Account account = Account::prepared);
    ~Road();
    Road(const Road &) = delete;
    Road &operator=(const Road &) = delete;

    bool isValid() const;
    QString home() const { return m_home.path(); }
    QString library() const;
    QString workingFolder() const { return m_working.path(); }

    // Starts the program, with the launch arguments a user or a file manager gives it ("-open BUNDLE");
    // false when it could not be started.
    bool start(const QStringList &arguments = {});
    bool running() const;
    qint64 pid() const;
    // Waits until the program has ended, at most `timeoutMs`; whether it ended.
    bool waitForExit(int timeoutMs);
    // The exit status of the program that ended; -1 when it crashed or still runs.
    int exitCode() const;
    void terminate();
    QString log();

    // The largest visible window of the program whose title matches `title` (a regular expression), once
    // it shows; 0 after `timeoutMs`.
    quint64 waitForWindow(const QString &title, int timeoutMs = 30000);
    // The program's visible windows whose title matches.
    QList<quint64> windows(const QString &title = QStringLiteral(".*"));
    // A window's client area on screen (xwininfo's absolute position); empty when it is not there.
    QRect geometry(quint64 window);
    // The client areas of all windows on screen, in one reading of the window tree: quick enough to
    // catch a window that shows for a moment (the countdown) on a loaded machine.
    QHash<quint64, QRect> geometries();
    bool isViewable(quint64 window);
    bool activate(quint64 window);

    bool click(quint64 window, QPoint point, int count = 1);
    bool drag(quint64 window, QPoint from, QPoint to);
    bool key(const QString &keys);
    bool type(const QString &text);
    bool moveWindow(quint64 window, QPoint topLeft);

    QImage screen();
    QImage picture(quint64 window);

    // The project.json of the library's only project, empty while there is none.
    QJsonObject project();
    QString bundle();
    QJsonObject settings();

    // The step the road is at, named in the failure messages.
    void step(const QString &name);
    // The message of a failed check: the step, what was seen, and where the screen's picture was saved.
    std::string failure(const QString &seen);

private:
    QString m_name;
    Account m_account;
    QTemporaryDir m_home;
    QTemporaryDir m_working;
    std::unique_ptr<PulseServer> m_pulse;
    std::unique_ptr<MovingWindow> m_mover;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_log;
    QString m_step;
    int m_failures = 0;
};

// Turns the event loop (so the moving window keeps moving) until `done` holds, at most `timeoutMs`.
bool poll(const std::function<bool()> &done, int timeoutMs);
// Turns the event loop for `ms`.
void pause(int ms);
// The mean brightness (0..255) of an area of a picture.
double brightness(const QImage &image, QRect area);
// The share of pixels of `area` that differ clearly between two pictures of the same size.
double changed(const QImage &a, const QImage &b, QRect area);
// The width of the span of bright pixels (text) in `area`, from its first to its last column.
int inkWidth(const QImage &image, QRect area);
// What ffprobe reports as the file's duration in seconds, -1 when it cannot tell.
double probeDuration(const QString &path);
// The size of the file's first video stream as ffprobe reports it, empty when it cannot tell.
QSize probeSize(const QString &path);

} // namespace corvelle::test
