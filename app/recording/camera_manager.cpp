/*
 * Runs the camera on a worker thread, hands its frames to a recording sink and a live preview, and
 * publishes device lists and running state through signals. start() and stop() only queue tasks,
 * so opening and closing a device does not block the caller and happens in request order. Results
 * return to the manager's thread as queued calls that end in setRunning(). Frames arrive in
 * onFrame(), which passes each one to the current sink but lets the preview skip to the newest.
 * The sink and the latest frame are shared between threads, each under its own lock.
 */
#include "app/recording/camera_manager.h"

#include "app/platform/audio_device_list.h"
#include "app/platform/camera_list.h"
#include "app/platform/camera_source.h"
#include "app/platform/system_log.h"
#include "app/recording/track_writer.h"

#include <QMetaObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <pthread.h>
#include <thread>

namespace corvelle {

namespace {

constexpr double defaultAspect = 16.0 / 9.0;

// Lets a TrackWriter serve as a CameraFrameSink and shares ownership of it, so the writer lives as
// long as the sink does.
class TrackWriterSink final : public CameraFrameSink {
public:
    explicit TrackWriterSink(std::shared_ptr<TrackWriter> writer)
        : m_writer(std::move(writer))
    {
    }
    void appendFrame(const QImage &frame, double hostTime) override
    {
        m_writer->appendImage(frame, hostTime);
    }
    void finish(double endTime, std::function<void(bool)> done) override
    {
        m_writer->finish(endTime, std::move(done));
    }

private:
    std::shared_ptr<TrackWriter> m_writer;
};

} // namespace

// The serial queue "corvelle.camera": every configuration step runs here in request order, and the
// open camera with its id belongs to it alone.
struct CameraManager::Worker {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool quitting = false;
    std::thread thread;

    // Confined to the worker thread.
    std::optional<QString> currentID;
    std::unique_ptr<CameraSource> source;
    // Counts the starts and stops. A failure report carries the number of its own start and is
    // dropped once the two differ.
    quint64 generation = 0;

    Worker()
    {
        thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "corvelle.camera");
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock guard(lock);
                    // Quitting alone does not end the loop: the thread returns only when the queue
                    // is empty as well, so tasks posted before the end still run.
                    wake.wait(guard, [this] { return quitting || !tasks.empty(); });
                    if (tasks.empty())
                        return;
                    task = std::move(tasks.front());
                    tasks.pop_front();
                }
                // Runs without the lock, so other threads, or the task itself, can post meanwhile.
                task();
            }
        });
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard guard(lock);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    // Runs what is queued, closes the camera and ends the thread.
    void quit()
    {
        // Queued behind the pending tasks, so a start() still waiting is carried out first and its
        // camera is then closed here.
        post([this] {
            if (source)
                source->stop();
            source.reset();
        });
        {
            std::lock_guard guard(lock);
            quitting = true;
        }
        wake.notify_one();
        // Waits for the tasks still queued, so this must not be called from the worker thread
        // itself.
        if (thread.joinable())
            thread.join();
    }
};

// Adds real device discovery to the other constructor. That one takes only a source factory, and
// its lists are then filled through publishDevices().
CameraManager::CameraManager(QObject *parent)
    : CameraManager([](const QString &id) { return CameraSource::create(id); }, parent)
{
    auto *cameraList = new CameraList(this);
    connect(cameraList, &CameraList::refreshed, this, [this, cameraList] {
        QList<DeviceOption> cameras;
        for (const CameraInfo &camera : cameraList->cameras())
            cameras.append({ camera.id, camera.name });
        publishCameras(cameras);
    });
    auto *audioList = new AudioDeviceList(QString(), this);
    connect(audioList, &AudioDeviceList::devicesChanged, this, [this, audioList] {
        if (!audioList->isConnected())
            return; // an empty list from no server is no listing
        QList<DeviceOption> microphones;
        for (const AudioDevice &microphone : audioList->microphones())
            microphones.append({ microphone.id, microphone.name });
        publishMicrophones(microphones, audioList->defaultMicrophoneID());
    });
}

CameraManager::CameraManager(SourceFactory factory, QObject *parent)
    : QObject(parent)
    , m_worker(std::make_shared<Worker>())
{
    m_factory = std::move(factory);
}

CameraManager::~CameraManager()
{
    // The tasks use the manager through a plain `this`, for instance to reach m_factory, so the
    // thread must have ended before the members are destroyed.
    m_worker->quit();
}

void CameraManager::publishDevices(const QList<DeviceOption> &cameras, const QList<DeviceOption> &microphones)
{
    publishCameras(cameras);
    // Passes the known default source on, since this call brings only the lists.
    publishMicrophones(microphones, m_defaultSource);
}

void CameraManager::publishCameras(const QList<DeviceOption> &cameras)
{
    // The flag makes the first listing emit the signal even if it is empty and so equals the
    // initial list. Later listings emit only on a change.
    if (cameras == m_cameras && m_camerasListed)
        return;
    m_cameras = cameras;
    m_camerasListed = true;
    Q_EMIT camerasChanged();
}

void CameraManager::publishMicrophones(const QList<DeviceOption> &microphones, const QString &defaultSource)
{
    if (microphones == m_microphones && defaultSource == m_defaultSource && m_microphonesListed)
        return;
    m_microphones = microphones;
    m_defaultSource = defaultSource;
    m_microphonesListed = true;
    Q_EMIT microphonesChanged();
}

// The default source counts only while it is among the listed microphones; otherwise the first one
// stands in, or an empty id if there are none.
QString CameraManager::defaultMicrophoneID() const
{
    for (const DeviceOption &microphone : m_microphones) {
        if (microphone.id == m_defaultSource)
            return m_defaultSource;
    }
    return m_microphones.isEmpty() ? QString() : m_microphones.first().id;
}

void CameraManager::setRunning(bool running, const QString &name, const QString &id, QSize size)
{
    // Stored before the early return: changing to another camera of the same name emits no signal,
    // but dimensions() still needs the new id and size.
    m_runningID = id;
    m_runningSize = size;
    if (running == m_running && name == m_runningName)
        return;
    m_running = running;
    m_runningName = name;
    Q_EMIT runningChanged();
}

void CameraManager::start(const std::optional<QString> &deviceID)
{
    Worker *worker = m_worker.get();
    const QPointer<CameraManager> self(this);
    worker->post([this, worker, self, deviceID] {
        // The same device is left alone only while it is open. After a failed start the id matches
        // but there is no source, so a new request tries again.
        const bool wasRunning = worker->source != nullptr;
        if (deviceID == worker->currentID && wasRunning)
            return;
        worker->currentID = deviceID;
        // Changing camera swaps the device without the session ever counting as stopped.
        if (worker->source)
            worker->source->stop();
        worker->source.reset();
        // From here on, failure reports of the previous camera no longer match and are ignored.
        const quint64 generation = ++worker->generation;
        // With no device id there is no source, so the request ends as not started with the old
        // camera closed.
        std::unique_ptr<CameraSource> source = deviceID ? m_factory(*deviceID) : nullptr;
        const bool started = source
            && source->start([this](const QImage &frame, double hostTime) { onFrame(frame, hostTime); },
                [this, worker, self, generation](const QString &message) {
                    // The camera's own thread: the worker closes it, the GUI thread hears of it.
                    worker->post([this, worker, self, generation, message] {
                        // If the camera fails while start() is still running, this task waits
                        // behind the current one, and by then worker->source is set.
                        if (generation != worker->generation || !worker->source)
                            return;
                        worker->source->stop();
                        worker->source.reset();
                        QMetaObject::invokeMethod(
                            self,
                            [this, message] {
                                setRunning(false, {});
                                Q_EMIT cameraLost(message);
                            },
                            Qt::QueuedConnection);
                    });
                });
        if (!started) {
            QMetaObject::invokeMethod(
                self, [this] { setRunning(false, {}); }, Qt::QueuedConnection);
            return;
        }
        // Read before the move below, which leaves `source` empty.
        const QString name = source->name();
        const QSize size = source->frameSize();
        worker->source = std::move(source);
        // Not logged for a switch between two cameras, because one was already open.
        if (!wasRunning)
            systemLog(QStringLiteral("[camera] on"));
        QMetaObject::invokeMethod(
            self, [this, name, id = *deviceID, size] { setRunning(true, name, id, size); },
            Qt::QueuedConnection);
    });
}

void CameraManager::stop()
{
    Worker *worker = m_worker.get();
    const QPointer<CameraManager> self(this);
    worker->post([this, worker, self] {
        if (worker->source) {
            worker->source->stop();
            worker->source.reset();
            systemLog(QStringLiteral("[camera] off"));
        }
        // Raised even if no camera was open, so a failure report still in the queue is dropped.
        ++worker->generation;
        worker->currentID.reset();
        QMetaObject::invokeMethod(
            self, [this] { setRunning(false, {}); }, Qt::QueuedConnection);
    });
}

void CameraManager::setWriter(std::shared_ptr<CameraFrameSink> writer)
{
    std::lock_guard guard(m_writerLock);
    m_writer = std::move(writer);
}

// Null removes the current writer; anything else is wrapped so that onFrame() and finish() deal
// with one interface.
void CameraManager::setTrackWriter(std::shared_ptr<TrackWriter> writer)
{
    setWriter(writer ? std::make_shared<TrackWriterSink>(std::move(writer)) : nullptr);
}

void CameraManager::finish(double endTime, std::function<void(bool wroteFrames)> done)
{
    std::shared_ptr<CameraFrameSink> writer;
    {
        std::lock_guard guard(m_writerLock);
        // Takes the writer out under the lock, so frames that arrive later find none and a second
        // finish() reports false.
        writer.swap(m_writer);
    }
    if (!writer) {
        // Without a writer the callback runs at once, inside this call; otherwise it comes later
        // as a queued call on the manager's thread.
        if (done)
            done(false);
        return;
    }
    const QPointer<CameraManager> self(this);
    writer->finish(endTime, [self, done = std::move(done)](bool wroteFrames) {
        QMetaObject::invokeMethod(
            self,
            [done, wroteFrames] {
                if (done)
                    done(wroteFrames);
            },
            Qt::QueuedConnection);
    });
}

// Gives width divided by height: 640 × 480 gives 1.333. No device, or a size that cannot be read,
// gives 16:9.
double CameraManager::dimensions(const std::optional<QString> &deviceID) const
{
    if (!deviceID)
        return defaultAspect;
    // The running camera's own format; another device's current format is read from it.
    QSize size = m_running && *deviceID == m_runningID ? m_runningSize : QSize();
    if (size.isEmpty()) {
        // Creates a source only to ask for its frame size; it is not started and is destroyed at
        // the end of the block.
        const std::unique_ptr<CameraSource> source = m_factory(*deviceID);
        size = source ? source->frameSize() : QSize();
    }
    if (size.height() < 1 || size.width() < 1)
        return defaultAspect;
    return double(size.width()) / double(size.height());
}

void CameraManager::onFrame(const QImage &frame, double hostTime)
{
    std::shared_ptr<CameraFrameSink> writer;
    {
        std::lock_guard guard(m_writerLock);
        // Copies the pointer and appends outside the lock, so a slow write does not hold up
        // setWriter(), and the sink stays alive during the call even if it is replaced.
        writer = m_writer;
    }
    if (writer)
        writer->appendFrame(frame, hostTime);
    bool post = false;
    {
        std::lock_guard guard(m_frameLock);
        m_latestFrame = frame;
        // If three frames arrive before the GUI thread gets its turn, the first queues a delivery
        // and the other two only replace m_latestFrame, so one signal carries the third.
        post = !m_framePending;
        m_framePending = true;
    }
    // One delivery in flight at a time: a slow GUI thread sees the newest frame, never a backlog.
    if (post)
        QMetaObject::invokeMethod(
            this, [this] { deliverLatestFrame(); }, Qt::QueuedConnection);
}

void CameraManager::deliverLatestFrame()
{
    QImage frame;
    {
        std::lock_guard guard(m_frameLock);
        frame = m_latestFrame;
        // Cleared under the same lock as the read: a frame stored after this point queues its own
        // delivery, so the newest one is not left waiting.
        m_framePending = false;
    }
    // Emitted after the lock is released, so a slot may call latestFrame() and the camera thread
    // is not kept waiting.
    if (!frame.isNull())
        Q_EMIT frameReady(frame);
}

QImage CameraManager::latestFrame() const
{
    // The camera thread replaces the image at any time. The returned QImage shares its pixels with
    // the stored one until either is changed.
    std::lock_guard guard(m_frameLock);
    return m_latestFrame;
}

} // namespace corvelle
