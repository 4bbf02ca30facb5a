#include "app/recording/screen_recorder.h"

#include "app/platform/pulse_audio_capture.h"
#include "app/platform/x11_screen_capture.h"
#include "core/storage/project_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace corvelle {

namespace {

int even(int n)
{
    return n & ~1;
}

Rect toRect(const QRect &r)
{
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

} // namespace

// Everything the capture threads touch, shared with the worker that opens it, so a recorder dropped
// while a start is under way leaves nothing dangling.
struct ScreenRecorder::Backends {
    std::shared_ptr<RecordingClock> clock;
    X11ScreenCapture screen;
    PulseAudioCapture system;
    PulseAudioCapture mic;
    std::shared_ptr<TrackWriter> screenWriter;
    std::shared_ptr<TrackWriter> systemWriter;
    std::shared_ptr<TrackWriter> micWriter;
    std::atomic<bool> firstFrameSent{false};
    std::atomic<bool> frameDueAfterGap{false};
    double lastWritten = 0; // capture thread only
    std::atomic<int> grabsInTake{0};
    std::atomic<int> missedInTake{0};
    std::atomic<int> written{0};
    static constexpr double stillInterval = 0.1;
    std::atomic<bool> stopped{false};
    // While the start worker opens the capture (waiting on the sound server up to seconds a step), a
    // stop only marks the take stopped: the worker itself then stops what it opened, on its thread,
    // and opens nothing more. Tearing the sound streams down under it would free its main loop.
    std::mutex startLock;
    bool starting = false;

    void stopAll()
    {
        stopped = true;
        screen.stop();
        system.stop();
        mic.stop();
    }

    void requestStop()
    {
        {
            std::lock_guard guard(startLock);
            stopped = true;
            if (starting)
                return;
        }
        stopAll();
    }

    void routeFrame(X11Frame frame)
    {
        // Nothing is written before the clock starts; the first grab after it always is, later grabs only
        // when the screen changed. After a pause the first grab is written too, so a change made during the pause shows.
        const std::optional<double> time = clock->mediaTime(frame.hostTime);
        // Grabs missed before the take's clock ran (a slow first grab while the take was still counting
        // down) or in a pause lost no picture of the take.
        if (time)
            missedInTake += frame.missedBefore;
        if (!time) {
            if (firstFrameSent.load())
                frameDueAfterGap = true;
            return;
        }
        // A still screen is written ten times a second all the same: the encoder and the one-second
        // fragments then keep moving, so a killed take keeps its picture up to a second or two before.
        const double mapped = *time;
        ++grabsInTake;
        if (frame.idle && firstFrameSent.load() && !frameDueAfterGap.load() && mapped - lastWritten < stillInterval)
            return;
        firstFrameSent = true;
        frameDueAfterGap = false;
        lastWritten = mapped;
        ++written;
        screenWriter->appendVideo(VideoSample{frame.width, frame.height, frame.stride, frame.bgra, std::move(frame.owner)},
                                  frame.hostTime);
    }

    static void routeAudio(TrackWriter *writer, const float *data, size_t frames, int channels, double hostTime)
    {
        AudioSample sample;
        sample.channels = channels;
        sample.samples.assign(data, data + frames * size_t(channels));
        writer->appendAudio(std::move(sample), hostTime);
    }
};

ScreenRecorder::ScreenRecorder(std::shared_ptr<RecordingClock> clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_backends(std::make_shared<Backends>())
{
    m_backends->clock = m_clock;
}

ScreenRecorder::~ScreenRecorder()
{
    stop();
}

std::shared_ptr<TrackWriter> ScreenRecorder::screenWriter() const { return m_backends->screenWriter; }
std::shared_ptr<TrackWriter> ScreenRecorder::systemWriter() const { return m_backends->systemWriter; }
std::shared_ptr<TrackWriter> ScreenRecorder::micWriter() const { return m_backends->micWriter; }

int ScreenRecorder::droppedFrames() const
{
    return m_backends->missedInTake.load() + (m_backends->screenWriter ? m_backends->screenWriter->droppedCount() : 0);
}

int ScreenRecorder::grabsInTake() const
{
    return m_backends->grabsInTake.load();
}

int ScreenRecorder::framesWritten() const
{
    return m_backends->written.load() - (m_backends->screenWriter ? m_backends->screenWriter->droppedCount() : 0);
}

Rect ScreenRecorder::currentCaptureFrame() const
{
    const QRect rect = m_backends->screen.captureRect();
    return rect.isValid() ? toRect(rect) : m_captureFrame;
}

void ScreenRecorder::setOwnWindowAreas(const QList<QRect> &areas)
{
    m_backends->screen.setIgnoredAreas(std::vector<QRect>(areas.begin(), areas.end()));
}

void ScreenRecorder::setOwnWindows(const QList<std::uint32_t> &windows, bool hideDesktop)
{
    m_backends->screen.setLeftOutWindows(std::vector<std::uint32_t>(windows.begin(), windows.end()), hideDesktop);
}

void ScreenRecorder::stop()
{
    m_backends->requestStop();
}

void ScreenRecorder::start(const CaptureTarget &target, bool systemAudio, const std::optional<QString> &micDeviceID,
                           const QString &folder, std::function<void(std::optional<QString>)> done)
{
    const QDir dir(folder);
    auto backends = m_backends;
    backends->screenWriter = std::make_shared<TrackWriter>(dir.filePath(BundleFile::screen), TrackWriter::Kind::screen, m_clock);
    if (systemAudio) {
        backends->systemWriter = std::make_shared<TrackWriter>(dir.filePath(BundleFile::system), TrackWriter::Kind::audio, m_clock);
        // The default sink's monitor sends nothing while nothing plays (its first data can come a second
        // after it connects): system sound is silent from the take's start up to its first buffer.
        backends->systemWriter->setStartsWithTake(true);
    }
    if (micDeviceID)
        backends->micWriter = std::make_shared<TrackWriter>(dir.filePath(BundleFile::mic), TrackWriter::Kind::audio, m_clock);

    X11ScreenCapture::Target x;
    std::uint32_t requestedDisplay = 0;
    if (const auto *display = std::get_if<CaptureTarget::Display>(&target.value)) {
        x.kind = X11ScreenCapture::Target::Kind::display;
        x.displayID = requestedDisplay = display->displayID;
    } else if (const auto *window = std::get_if<CaptureTarget::Window>(&target.value)) {
        x.kind = X11ScreenCapture::Target::Kind::window;
        x.window = window->windowID;
    } else if (const auto *region = std::get_if<CaptureTarget::Region>(&target.value)) {
        x.kind = X11ScreenCapture::Target::Kind::region;
        x.displayID = requestedDisplay = region->displayID;
        x.region = QRect(int(region->rect.x), int(region->rect.y), int(region->rect.width), int(region->rect.height));
    }

    QPointer<ScreenRecorder> self(this);
    auto onError = [self](const QString &message) {
        QMetaObject::invokeMethod(
            qApp,
            [self, message] {
                if (self && self->onError)
                    self->onError(message);
            },
            Qt::QueuedConnection);
    };
    {
        std::lock_guard guard(backends->startLock);
        backends->starting = true;
    }
    QThreadPool::globalInstance()->start([self, backends, x, requestedDisplay, micDeviceID, systemAudio, done, onError] {
        struct Result {
            std::optional<QString> error;
            QRect rect;
            QString name;
        } result;
        switch (backends->screen.open(x)) {
        case X11ScreenCapture::OpenError::none: break;
        case X11ScreenCapture::OpenError::windowGone: result.error = windowUnavailableText(); break;
        case X11ScreenCapture::OpenError::regionOffDisplay: result.error = regionOffDisplayText(); break;
        case X11ScreenCapture::OpenError::noSharedMemory:
            result.error = QStringLiteral("Screen capture isn't available on this display.");
            break;
        default: result.error = displayUnavailableText(); break;
        }
        if (!result.error) {
            result.rect = backends->screen.captureRect();
            if (x.kind == X11ScreenCapture::Target::Kind::window) {
                QStringList parts;
                for (const QString &part : {backends->screen.windowClass(), backends->screen.windowTitle()})
                    if (!part.isEmpty())
                        parts.append(part);
                result.name = parts.join(QStringLiteral(" — "));
            } else if (x.kind == X11ScreenCapture::Target::Kind::region) {
                result.name = QStringLiteral("Region %1×%2").arg(result.rect.width()).arg(result.rect.height());
            } else {
                const auto monitor = backends->screen.monitor();
                result.name = monitor && monitor->id == requestedDisplay && !monitor->name.isEmpty() ? monitor->name
                                                                                                      : QStringLiteral("Display");
            }
        }
        if (!result.error && systemAudio && !backends->stopped.load()) {
            TrackWriter *writer = backends->systemWriter.get();
            const QString error = backends->system.start(
                PulseAudioCapture::defaultMonitor,
                [writer](const float *d, size_t n, int c, double t) { Backends::routeAudio(writer, d, n, c, t); }, onError);
            if (!error.isEmpty())
                result.error = error;
        }
        if (!result.error && micDeviceID && !backends->stopped.load()) {
            TrackWriter *writer = backends->micWriter.get();
            const QString error = backends->mic.start(
                *micDeviceID, [writer](const float *d, size_t n, int c, double t) { Backends::routeAudio(writer, d, n, c, t); },
                onError);
            if (!error.isEmpty())
                result.error = error;
        }
        bool stopNow = false;
        {
            // Checked and started under the lock, so a stop either comes first (nothing starts) or
            // finds the grab running and stops it itself.
            std::lock_guard guard(backends->startLock);
            backends->starting = false;
            if (!result.error && !backends->stopped.load())
                backends->screen.start([backends = backends.get()](X11Frame frame) { backends->routeFrame(std::move(frame)); },
                                       onError);
            stopNow = result.error || backends->stopped.load();
        }
        if (stopNow)
            backends->stopAll();
        QMetaObject::invokeMethod(
            qApp,
            [self, result, x, done] {
                if (!self)
                    return;
                if (!result.error) {
                    self->m_captureFrame = toRect(result.rect);
                    self->m_pixelSize = Size{double(even(result.rect.width())), double(even(result.rect.height()))};
                    self->m_sourceKind = x.kind == X11ScreenCapture::Target::Kind::window   ? SourceKind::window
                                         : x.kind == X11ScreenCapture::Target::Kind::region ? SourceKind::region
                                                                                            : SourceKind::display;
                    self->m_sourceName = result.name;
                }
                if (done)
                    done(result.error);
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvelle
