/*
 * Drives the running application from its launch arguments, so that a named interface state can be
 * set up and its windows saved as pictures. handleLaunchArguments only schedules: a main window at
 * 1 s, the state at 1.5 s and the capture after its delay, which therefore has to exceed 1.5 s to
 * show the state. States reach the code through a table of group entries that apply walks in
 * order, and the application's own window and shutdown come through the host, so both must be set
 * before the timers fire. A capture run ends the process itself, after the saved settings are
 * back.
 */
#include "app/devtools/state_harness.h"

#include "app/devtools/dev_arguments.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/platform/system_log.h"
#include "app/state/app_state.h"
#include "app/state/project_lock.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace corvelle::StateHarness {

namespace {

// The table is sized from the last enumerator: release is 10, giving 11 slots. A group added after
// release must take its place here, or its index falls outside the array.
constexpr int groupCount = int(Group::release) + 1;

std::array<GroupEntry, groupCount> &groups()
{
    // A function-local static is built on first use, so a registration finds the table ready
    // however early it comes.
    static std::array<GroupEntry, groupCount> table;
    return table;
}

Host &host()
{
    static Host value;
    return value;
}

// Returns text rather than a number so that captureWindows can pass all six values to one arg()
// call.
QString number(double value)
{
    return QString::number(value, 'f', 1);
}

void openMainWindowIfNeeded(AppState &app)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            return;
    }
    if (!host().makeMainWindow)
        return;
    static QWidget *harnessWindow = nullptr;
    delete harnessWindow;
    harnessWindow = host().makeMainWindow(app);
    if (!harnessWindow)
        return;
    // announceEditor looks for this name, and captureWindows puts it in the file name.
    harnessWindow->setObjectName(QStringLiteral("main"));
    harnessWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
    harnessWindow->move(40, 40);
    // Wider than the 800 that the pinned-tip shell state asks of a main window.
    harnessWindow->resize(1680, 1020);
    harnessWindow->show();
    harnessWindow->lower();
}

// Writes a PNG whole (through a temporary file) or nothing; the reason on failure.
std::optional<QString> savePicture(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QImageWriter writer(&file, "PNG");
    if (!writer.write(image)) {
        // A device error, such as a full disk, says more than the writer's general message, so it
        // is preferred. The reason is read before the writing is cancelled.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        return reason;
    }
    // Only the commit moves the temporary file to its final name; until then an older picture at
    // that path stays as it was.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// Logs "[windowshot] editor shows “PATH” in window ID" (the X window) once, as soon as a main window
// shows the editor on a ready project: a driver outside the process (an xdotool road) waits for it.
void announceEditor(AppState &app)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [&app, timer] {
        if (!editorReady(&app) || app.pane() != MainPane::editor)
            return;
        const QWidget *shown = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (!shown && window->objectName() == QLatin1String("main") && window->isVisible())
                shown = window;
        if (!shown)
            return;
        systemLog(QStringLiteral("[windowshot] editor shows “%1” in window %2")
                      .arg(app.document()->bundle().url)
                      .arg(quint64(shown->winId())));
        // The timer is still delivering its timeout here, so it is deleted later, from the event
        // loop; stopping it keeps the line from being logged twice.
        timer->deleteLater();
        timer->stop();
    });
    timer->start(100);
}

} // namespace

void registerGroup(Group group, GroupEntry entry)
{
    // Registering a group again replaces its earlier entry.
    groups()[size_t(group)] = std::move(entry);
}

void setHost(Host value)
{
    host() = std::move(value);
}

double captureDelay(const QStringList &arguments, int folderIndex)
{
    if (folderIndex + 1 >= arguments.size())
        return 4;
    // Decimal only: strtod would read "0x10" as 16 seconds.
    const QString &text = arguments[folderIndex + 1];
    // Letters other than the exponent's end the reading here, so "inf" and "0x10" both give 4,
    // while "1e1" goes on to be parsed as 10.
    for (const QChar c : text) {
        if (!c.isDigit() && !QStringLiteral("+-.eE").contains(c))
            return 4;
    }
    const std::optional<double> parsed = DevArguments::parseDouble(text);
    if (!parsed || !std::isfinite(*parsed))
        return 4;
    return std::max(0.0, *parsed);
}

SettingsSnapshot snapshotSettings()
{
    SettingsSnapshot snapshot;
    const QSettings settings;
    for (const QString &key : settings.allKeys())
        snapshot[key] = settings.value(key);
    return snapshot;
}

void restoreSettings(const SettingsSnapshot &snapshot)
{
    QSettings settings;
    // Cleared first, because writing the saved values alone would leave keys added during the run.
    settings.clear();
    for (const auto &[key, value] : snapshot)
        settings.setValue(key, value);
    settings.sync();
}

void handleLaunchArguments(AppState &app, const QStringList &arguments)
{
    const int windowshot = int(arguments.indexOf(QStringLiteral("-windowshot")));
    std::shared_ptr<SettingsSnapshot> saved;
    if (windowshot >= 0) {
        // Taken before any timer below can fire, so no state's changes are in it. The shared
        // pointer keeps it alive until the capture step.
        saved = std::make_shared<SettingsSnapshot>(snapshotSettings());
        QTimer::singleShot(1000, qApp, [&app] { openMainWindowIfNeeded(app); });
        announceEditor(app);
    }
    const int state = int(arguments.indexOf(QStringLiteral("-state")));
    if (state >= 0 && state + 1 < arguments.size()) {
        const QString name = arguments[state + 1];
        QTimer::singleShot(1500, qApp, [&app, name] { apply(name, app); });
    }
    if (windowshot >= 0 && windowshot + 1 < arguments.size()) {
        const QString folder = DevArguments::absolutePath(arguments[windowshot + 1]);
        const double delay = captureDelay(arguments, windowshot + 1);
        // The cap of one day keeps the milliseconds within an int: 86400 s is 86,400,000, while an
        // uncapped 1e10 s would not fit.
        QTimer::singleShot(int(std::min(delay, 86400.0) * 1000), qApp, [&app, folder, saved] {
            const int shots = captureWindows(folder);
            if (host().shutdown)
                host().shutdown(app);
            // Shutdown closes windows, which store their frames: the launch settings go back last.
            restoreSettings(*saved);
            // _exit runs no destructors, so the project locks have to be released by hand.
            ProjectLock::releaseAll();
            // _exit does not flush the C streams either, and the printed picture lines could be
            // lost.
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(shots < 0 ? 1 : 0);
        });
    }
}

QString apply(const QString &name, AppState &app)
{
    QString result = QStringLiteral("UNKNOWN STATE");
    // The first entry to answer true ends the search, so a name claimed by two groups goes to the
    // earlier one. Slots with no registration are skipped.
    for (int i = 0; i < groupCount; ++i) {
        const GroupEntry &entry = groups()[size_t(i)];
        if (entry && entry(name, app)) {
            result = QStringLiteral("applied");
            break;
        }
    }
    systemLog(QStringLiteral("[state] %1 → %2").arg(name, result));
    return result;
}

int captureWindows(const QString &folder)
{
    // A failure shows when the first picture cannot be saved, with the system's reason.
    QDir().mkpath(folder);
    // Menus are top-level widgets to Qt but not windows of the application.
    QWidgetList windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (type != Qt::Popup && type != Qt::Desktop)
            windows.append(widget);
    }
    QStringList descriptions;
    for (QWidget *window : windows) {
        const QString id = window->objectName().isEmpty() ? window->windowTitle() : window->objectName();
        const QRect frame = window->geometry();
        // One arg() call fills all places together, so a percent sign in a window title is not
        // taken for a place marker.
        descriptions << QStringLiteral("%1 vis=%2 (%3, %4, %5, %6)")
                            .arg(id, window->isVisible() ? QStringLiteral("true") : QStringLiteral("false"),
                                 number(frame.x()), number(frame.y()), number(frame.width()), number(frame.height()));
    }
    systemLog(QStringLiteral("[windowshot] windows: %1").arg(descriptions.join(QStringLiteral("; "))));

    int counter = 0;
    for (QWidget *window : windows) {
        // Windows skipped here or below use up no number, so the saved files count on without gaps
        // from 00.
        if (!window->isVisible() || window->width() <= 4)
            continue;
        const QPixmap picture = window->grab();
        if (picture.isNull())
            continue;
        QString name = window->objectName().isEmpty() ? window->windowTitle() : window->objectName();
        // A slash in a title would otherwise point into a subfolder.
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (name.isEmpty())
            name = QStringLiteral("window");
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(counter, 2, 10, QLatin1Char('0')).arg(name));
        if (const std::optional<QString> failure = savePicture(picture.toImage(), path)) {
            const QByteArray line = QStringLiteral("[windowshot] Couldn't save “%1”: %2\n").arg(path, *failure).toUtf8();
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
            // Stops at the first failure; pictures already saved stay in the folder.
            return -1;
        }
        const QByteArray line = QStringLiteral("windowshot %1 %2x%3\n").arg(path).arg(window->width()).arg(window->height()).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        ++counter;
    }
    return counter;
}

bool editorReady(AppState *app)
{
    // A null application counts as not ready, so a poll whose application has gone runs out its
    // checks.
    const ProjectDocument *document = app ? app->document() : nullptr;
    return document && app->player().ready() && document->project().mainClip().has_value();
}

void seekPastFadeIn(AppState &app)
{
    app.player().seek(app.player().currentTime() + 0.25);
}

void afterEditor(AppState &app, std::function<void(AppState &)> run)
{
    QPointer<AppState> state(&app);
    QTimer::singleShot(0, &app, [state, run = std::move(run)] {
        if (!state)
            return;
        // The poll's timers belong to qApp and can outlast the application state, hence the second
        // check before `run`.
        pollEditor([state] { return editorReady(state); },
            [state, run] {
                if (state)
                    run(*state);
            });
    });
}

// If `ready` holds at once, `done` runs before this returns. Otherwise checks fall at 0, 0.25 and
// so on to 19.75 s, and at 20 s `done` runs without asking again.
void pollEditor(const std::function<bool()> &ready, std::function<void()> done)
{
    struct Poll {
        std::function<bool()> ready;
        std::function<void()> done;
        int checks = 0;
    };
    auto poll = std::make_shared<Poll>(Poll{ready, std::move(done)});
    // The function stored here holds a pointer to itself, which keeps the poll alive between
    // timers after pollEditor has returned.
    auto step = std::make_shared<std::function<void()>>();
    *step = [poll, step] {
        if (poll->checks >= 80 || poll->ready()) {
            poll->done();
            *step = nullptr; // breaks the cycle
            return;
        }
        ++poll->checks;
        QTimer::singleShot(250, qApp, [step] {
            if (*step)
                (*step)();
        });
    };
    (*step)();
}

} // namespace corvelle::StateHarness
