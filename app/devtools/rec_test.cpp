/*
 * Records a take unattended from launch arguments and leaves a one-line outcome in a file.
 * runIfRequested parses the arguments and calls start, which creates a Run; its steps then follow
 * one another as timers: refresh the sources, pick a camera if asked, start, wait until recording
 * is under way, and then either crash on purpose or pause, resume and stop. The outcome comes from
 * the controller's onFinished hook, from a start that never got going, or from the crash step just
 * before it exits.
 */
#include "app/devtools/rec_test.h"

#include "app/devtools/dev_arguments.h"
#include "app/platform/system_log.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "core/storage/atomic_file.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace corvelle::RecTest {

namespace {

void writeOutcome(const QString &file, const QString &text)
{
    try {
        AtomicFile::write(file, text.toUtf8());
    } catch (...) {
        // An outcome that cannot be written never fails the test.
    }
}

// For example 1.2345 s becomes 1,234,500,000 ns and then 1234 ms. The upper bound in time() keeps
// the result in range: 1e6 s gives 1e9 ms, which still fits an int.
int milliseconds(double seconds)
{
    // Whole nanoseconds, truncated, then the timer's milliseconds.
    return int(qint64(seconds * 1'000'000'000.0) / 1'000'000);
}

// One run of the schedule: a chain of single-shot timers on the GUI thread.
class Run : public QObject
{
public:
    // The controller is the parent and so owns the run. When it is destroyed the run goes too, and
    // with it the pending timers, which use the run as their context.
    Run(RecordingController &controller, Options options, std::function<void(const ProjectBundle &)> finished)
        : QObject(&controller)
        , m_controller(&controller)
        , m_options(std::move(options))
        , m_finished(std::move(finished))
    {
    }

    void begin()
    {
        // The countdown is off only for the start. The user's value is put back shortly after
        // start() and once more when the take finishes.
        m_savedCountdown = m_controller->countdownOn();
        m_controller->setCountdownOn(false);
        QPointer<RecordingController> controller(m_controller);
        const bool savedCountdown = m_savedCountdown;
        const QString out = m_options.outFile;
        auto finished = m_finished;
        // Replaces any earlier onFinished hook. It captures copies instead of this, so it does not
        // depend on the run.
        m_controller->onFinished = [controller, savedCountdown, out, finished](const ProjectBundle &bundle) {
            if (controller)
                controller->setCountdownOn(savedCountdown);
            // A take that ended on an error (a full disk) is kept, but the test did not record as asked.
            if (controller && controller->lastError())
                writeOutcome(out, QStringLiteral("FAILED: ") + *controller->lastError());
            else
                writeOutcome(out, bundle.url);
            // Called after the outcome is written, for a take that ended on an error as well.
            if (finished)
                finished(bundle);
        };
        after(2.5, [this] {
            m_controller->refreshSources([this] { chooseSource(); });
        });
    }

private:
    // A time already past becomes zero: with total 5, pause at 4 and pause length 2, the last wait
    // would be -1 s, so the stop follows the resume at once. The precise timer matters because
    // Qt's default coarse one may be off by about 5%.
    void after(double seconds, std::function<void()> step)
    {
        QTimer::singleShot(milliseconds(std::max(seconds, 0.0)), Qt::PreciseTimer, this, std::move(step));
    }

    void chooseSource()
    {
        m_controller->setSourceMode(SourceMode::display);
        if (m_options.withCamera)
            lookForCamera(40);
        else
            startRecording();
    }

    // Checks up to 40 times with 0.25 s between, so it waits at most 39 × 0.25 = 9.75 s for a
    // camera whose name lacks the closed-lid mark.
    void lookForCamera(int checksLeft)
    {
        const QList<DeviceOption> cameras = m_controller->camera().cameras();
        std::optional<DeviceOption> found;
        for (const auto &camera : cameras)
            if (!camera.name.contains(QStringLiteral("(lid closed)")) && !found)
                found = camera;
        if (!found && checksLeft > 1) {
            after(0.25, [this, checksLeft] { lookForCamera(checksLeft - 1); });
            return;
        }
        // Only closed-lid cameras are left at this point, and the first of them is taken. With no
        // camera at all the id is cleared and the recording goes ahead without one.
        if (!found && !cameras.isEmpty())
            found = cameras.first();
        m_controller->setCameraID(found ? std::optional(found->id) : std::nullopt);
        // Read back from the controller, so the log names the camera that is really selected, or
        // "none".
        QString name = QStringLiteral("none");
        for (const auto &camera : m_controller->camera().cameras())
            if (m_controller->cameraID() && camera.id == *m_controller->cameraID())
                name = camera.name;
        systemLog(QStringLiteral("[rectest] camera: %1").arg(name));
        after(1.5, [this] { startRecording(); });
    }

    void startRecording()
    {
        m_controller->start();
        after(0.3, [this] {
            m_controller->setCountdownOn(m_savedCountdown);
            waitForRecording(100);
        });
    }

    // With 100 checks 0.05 s apart, the start gets about 5 s, counted from 0.3 s after start().
    void waitForRecording(int checksLeft)
    {
        const bool recording = m_controller->state() == RecordingController::State::recording;
        if (!recording && checksLeft > 1) {
            after(0.05, [this, checksLeft] { waitForRecording(checksLeft - 1); });
            return;
        }
        // The polling ends either on success or with the checks used up; this tells the two apart.
        // On failure only the file is written and the finished callback is not run.
        if (m_controller->state() != RecordingController::State::recording) {
            writeOutcome(m_options.outFile,
                         QStringLiteral("FAILED: ") + m_controller->lastError().value_or(QStringLiteral("never started")));
            return;
        }
        // The crash is timed from the clock's start, as a kill's loss is measured.
        if (m_options.crashAfter) {
            // With a crash time of 3 s and the clock at 0.2 s, the wait is 2.8 s. The pause
            // schedule is skipped in this mode.
            after(*m_options.crashAfter - m_controller->clock()->now(), [this] {
                // Must come before the exit, since _Exit runs no destructors or exit handlers.
                writeOutcome(m_options.outFile, QStringLiteral("CRASHED"));
                std::_Exit(9); // no stop, no save: the take stays as a crash leaves it
            });
            return;
        }
        // The state is watched through its polls, but the recording began when it changed: the pause is
        // timed from there, so the take lasts total minus pause whatever the poll's phase.
        const double sinceRecording = m_controller->clock()->now();
        // With total 10, pause at 4 for 2 and the clock at 0.03: pause after 3.97 s, resume 2 s
        // later, stop 10 - 4 - 2 = 4 s after that. That is 10 s from the start of the recording, 8
        // of them recorded.
        after(m_options.pauseAt - sinceRecording, [this] {
            m_controller->togglePause();
            after(m_options.pauseFor, [this] {
                m_controller->togglePause();
                after(m_options.total - m_options.pauseAt - m_options.pauseFor, [this] { m_controller->stop(); });
            });
        });
    }

    RecordingController *m_controller;
    Options m_options;
    std::function<void(const ProjectBundle &)> m_finished;
    bool m_savedCountdown = true;
};

std::optional<double> time(const QString &text)
{
    const auto value = DevArguments::parseDouble(text);
    if (!value || !std::isfinite(*value) || *value < 0 || *value > 1e6)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Options> parse(const QStringList &arguments)
{
    const qsizetype flag = arguments.indexOf(QStringLiteral("-rectest"));
    // The four required values sit at flag + 1 to flag + 4, so the list needs at least flag + 5
    // entries.
    if (flag < 0 || arguments.size() < flag + 5)
        return std::nullopt;
    Options options;
    options.outFile = DevArguments::absolutePath(arguments[flag + 1]);
    const auto total = time(arguments[flag + 2]);
    const auto pauseAt = time(arguments[flag + 3]);
    const auto pauseFor = time(arguments[flag + 4]);
    if (!total || !pauseAt || !pauseFor)
        return std::nullopt;
    options.total = *total;
    options.pauseAt = *pauseAt;
    options.pauseFor = *pauseFor;
    // "-withcam" may stand directly after the pause length: as a crash time it does not parse and
    // so counts as absent.
    if (arguments.size() > flag + 5)
        options.crashAfter = time(arguments[flag + 5]);
    options.withCamera = arguments.contains(QStringLiteral("-withcam"));
    return options;
}

void start(RecordingController &controller, const Options &options, std::function<void(const ProjectBundle &)> finished)
{
    auto *run = new Run(controller, options, std::move(finished));
    run->begin();
}

void runIfRequested(AppState &app)
{
    const auto options = parse(app.arguments());
    if (!options)
        return;
    QPointer<AppState> state(&app);
    // The library is reloaded before the take is opened, so that it is already listed. The pointer
    // is tested again because the reload runs in between.
    start(app.recorder(), *options, [state](const ProjectBundle &bundle) {
        if (state)
            state->reloadLibrary();
        if (state)
            state->open(bundle);
    });
}

} // namespace corvelle::RecTest
