/*
 * Drives CameraManager with fake cameras and a fake writer, so no device is needed. The manager
 * gets its sources from factoryFor(); a started source leaves its handlers in FakeCameras, where
 * the test calls them to raise frames and failures. RecordingSink stands at the other end and
 * notes what reaches the writer. The manager may change its state only after start() or stop() has
 * returned, so the tests wait for it. FakeCameras is declared before the manager in each test
 * because the factory and the sources keep a reference to it.
 */
#include "app/recording/camera_manager.h"

#include "app/platform/camera_source.h"
#include "stderr_capture.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace corvelle::test {

namespace {

// Cameras by id with a size; frames and failures are raised by the test on its own thread.
struct FakeCameras {
    // The factory reads this without the lock, so it is filled before the manager is made.
    std::map<QString, QSize> sizes;
    // Guards the two handlers, as a source may be started and stopped on another thread than the
    // test's.
    std::mutex lock;
    CameraSource::FrameHandler onFrame;
    CameraSource::ErrorHandler onError;
    // Sources started and not yet stopped. It is atomic because the tests read it without the
    // lock.
    std::atomic<int> running { 0 };

    // The handler runs while the lock is held, so stop() waits for a frame being delivered and
    // none arrives after it. A frame handler that stopped the source itself would block on this
    // lock.
    void frame(const QImage &image, double hostTime)
    {
        std::lock_guard guard(lock);
        if (onFrame)
            onFrame(image, hostTime);
    }
    // Unlike frame(), this copies the handler and calls it without the lock: the receiver may stop
    // the source in answer, and stop() takes the same lock, which is not recursive.
    void fail()
    {
        CameraSource::ErrorHandler handler;
        {
            std::lock_guard guard(lock);
            handler = onError;
        }
        if (handler)
            handler(QStringLiteral("gone"));
    }
};

class FakeSource final : public CameraSource {
public:
    FakeSource(FakeCameras &cameras, QString id, QSize size)
        : m_cameras(cameras)
        , m_id(std::move(id))
        , m_size(size)
    {
    }
    ~FakeSource() override { stop(); }
    // There is one pair of handlers for all sources, so the last one started gets the frames. Two
    // running at once would overwrite each other's handlers, and stopping either would clear them
    // for both.
    bool start(FrameHandler onFrame, ErrorHandler onError) override
    {
        std::lock_guard guard(m_cameras.lock);
        m_cameras.onFrame = std::move(onFrame);
        m_cameras.onError = std::move(onError);
        ++m_cameras.running;
        m_started = true;
        return true;
    }
    // Does nothing unless started. The destructor calls it again after an explicit stop, and
    // without the check the running count would drop twice.
    void stop() override
    {
        if (!m_started)
            return;
        std::lock_guard guard(m_cameras.lock);
        m_cameras.onFrame = nullptr;
        m_cameras.onError = nullptr;
        --m_cameras.running;
        m_started = false;
    }
    // Differs from the id ("a" becomes "A"), so a test notices if the manager reports the id in
    // place of the name.
    QString name() const override { return m_id.toUpper(); }
    QSize frameSize() const override { return m_size; }

private:
    FakeCameras &m_cameras;
    QString m_id;
    QSize m_size;
    bool m_started = false;
};

// An id that is not in the map gives null, which is how a missing camera looks to the manager.
CameraManager::SourceFactory factoryFor(FakeCameras &cameras)
{
    return [&cameras](const QString &id) -> std::unique_ptr<CameraSource> {
        const auto it = cameras.sizes.find(id);
        if (it == cameras.sizes.end())
            return nullptr;
        return std::make_unique<FakeSource>(cameras, id, it->second);
    };
}

// Keeps only the times of the frames. The lock is needed because frames, finish() and the test's
// reads can come from different threads.
class RecordingSink final : public CameraFrameSink {
public:
    void appendFrame(const QImage &frame, double hostTime) override
    {
        std::lock_guard guard(m_lock);
        if (!m_finished)
            m_times.push_back(hostTime);
        Q_UNUSED(frame);
    }
    void finish(double endTime, std::function<void(bool)> done) override
    {
        // Whether any frame was kept is read under the lock and passed to the thread by value. The
        // detached thread then touches nothing of the sink and may outlive it.
        bool wrote = false;
        {
            std::lock_guard guard(m_lock);
            m_finished = true;
            m_endTime = endTime;
            wrote = !m_times.empty();
        }
        // Like a writer's queue: the answer comes from another thread.
        std::thread([done = std::move(done), wrote] { done(wrote); }).detach();
    }
    std::vector<double> times()
    {
        std::lock_guard guard(m_lock);
        return m_times;
    }
    double endTime()
    {
        std::lock_guard guard(m_lock);
        return m_endTime;
    }

private:
    std::mutex m_lock;
    std::vector<double> m_times;
    bool m_finished = false;
    // Stays at -1 until finish() is called.
    double m_endTime = -1;
};

// RGB32 has no transparency, so a pixel read back compares equal to the opaque colour it was
// filled with.
QImage solid(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int count(const QStringList &lines, const QString &line)
{
    return int(lines.count(line));
}

} // namespace

TEST(CameraManager, StartingStoppingAndSwitchingLogOnlyRealStartsAndStops)
{
    FakeCameras cameras;
    cameras.sizes = { { QStringLiteral("a"), QSize(1280, 720) }, { QStringLiteral("b"), QSize(640, 480) } };
    StderrCapture log;
    CameraManager manager(factoryFor(cameras));
    const QString on = QStringLiteral("[camera] on"), off = QStringLiteral("[camera] off");

    manager.start(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning(); }));
    EXPECT_EQ(manager.runningName(), QStringLiteral("A"));
    // Neither starting the running camera again nor switching to another is a new start for the
    // log: three calls, one "on" line.
    manager.start(QStringLiteral("a"));
    manager.start(QStringLiteral("b"));
    ASSERT_TRUE(waitUntil([&] { return manager.runningName() == QStringLiteral("B"); }));
    // The switch has to stop the first source; 2 would mean that both are still open.
    EXPECT_EQ(cameras.running, 1);
    EXPECT_EQ(count(log.lines(), on), 1);

    // No camera chosen: stopped without the "off" line.
    manager.start(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !manager.isRunning(); }));
    EXPECT_EQ(cameras.running, 0);
    // Nothing is running here, so this stop must not write an "off" line, and the missing camera
    // after it must not write "on".
    manager.stop();
    manager.start(QStringLiteral("missing"));
    int runningChanges = 0;
    // Connected only now, so the count covers the last start and stop alone and comes to 2.
    QObject::connect(&manager, &CameraManager::runningChanged, [&] { ++runningChanges; });
    manager.start(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning(); }));
    manager.stop();
    ASSERT_TRUE(waitUntil([&] { return !manager.isRunning(); }));
    const QStringList lines = log.lines();
    // Two "on" lines, from the first start and the last. The single "off" comes from the final
    // stop(), the only one that found a camera running.
    EXPECT_EQ(count(lines, on), 2);
    EXPECT_EQ(count(lines, off), 1);
    EXPECT_EQ(runningChanges, 2);
}

TEST(CameraManager, TheWriterGetsFramesUntilFinishBegins)
{
    FakeCameras cameras;
    cameras.sizes = { { QStringLiteral("a"), QSize(8, 8) } };
    CameraManager manager(factoryFor(cameras));
    manager.start(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning(); }));

    cameras.frame(solid(Qt::red), 1.0); // before the take: no writer, dropped
    auto sink = std::make_shared<RecordingSink>();
    manager.setWriter(sink);
    cameras.frame(solid(Qt::red), 2.0);
    cameras.frame(solid(Qt::red), 2.5);
    std::optional<bool> result;
    // The frame after this call is stamped 3.0, before the end time of 4.0, and is still left out:
    // the call ends the writing, not the time stamp.
    manager.finish(4.0, [&](bool wrote) { result = wrote; });
    cameras.frame(solid(Qt::red), 3.0);
    // The sink answers from its own thread, so the result has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(sink->times(), (std::vector<double> { 2.0, 2.5 }));
    EXPECT_EQ(sink->endTime(), 4.0);

    // Finished writers stay detached; without one the answer is false at once.
    std::optional<bool> again;
    manager.finish(5.0, [&](bool wrote) { again = wrote; });
    // Checked without waiting, so the callback must have run inside finish().
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again);
}

TEST(CameraManager, ThePreviewGetsOnlyTheNewestFrame)
{
    FakeCameras cameras;
    cameras.sizes = { { QStringLiteral("a"), QSize(8, 8) } };
    CameraManager manager(factoryFor(cameras));
    manager.start(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning(); }));
    QList<QImage> frames;
    QObject::connect(
        &manager, &CameraManager::frameReady, [&](const QImage &frame) { frames.append(frame); });
    // Frames that come while the GUI thread is busy are replaced, not queued.
    for (const QColor colour : { QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue) })
        cameras.frame(solid(colour), 1);
    ASSERT_TRUE(waitUntil([&] { return frames.count() >= 1; }));
    // The wait above ends with the first frame. One more round of events lets wrongly queued ones
    // arrive, so that the count of 1 means something.
    QCoreApplication::processEvents();
    ASSERT_EQ(frames.count(), 1);
    EXPECT_EQ(frames.at(0).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(manager.latestFrame().pixelColor(0, 0), QColor(Qt::blue));
}

TEST(CameraManager, ALostCameraStopsAndSaysSo)
{
    FakeCameras cameras;
    cameras.sizes = { { QStringLiteral("a"), QSize(8, 8) } };
    CameraManager manager(factoryFor(cameras));
    int lost = 0;
    QObject::connect(&manager, &CameraManager::cameraLost, [&] { ++lost; });
    manager.start(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning(); }));
    // The failure is raised as a source would raise it, through the handler left in start().
    cameras.fail();
    ASSERT_TRUE(waitUntil([&] { return lost == 1; }));
    // By the time the signal has arrived the manager is already stopped, and the count below shows
    // that the source itself was closed too.
    EXPECT_FALSE(manager.isRunning());
    EXPECT_EQ(cameras.running, 0);
    // The same camera can be started again.
    manager.start(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return manager.isRunning(); }));
}

TEST(CameraManager, DimensionsOfTheDevicesFormat)
{
    FakeCameras cameras;
    cameras.sizes = { { QStringLiteral("wide"), QSize(1920, 1080) },
        { QStringLiteral("classic"), QSize(1920, 1440) }, { QStringLiteral("flat"), QSize(1920, 0) } };
    // The ratio is known without starting a camera: 1920 / 1440 is 4:3. A height of 0 cannot be
    // divided by, so it falls back to 16:9, as do no id and an unknown one.
    const CameraManager manager(factoryFor(cameras));
    EXPECT_DOUBLE_EQ(manager.dimensions(std::nullopt), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(manager.dimensions(QStringLiteral("classic")), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(manager.dimensions(QStringLiteral("flat")), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(manager.dimensions(QStringLiteral("missing")), 16.0 / 9.0);
}

TEST(CameraManager, DeviceListsArePublishedWhole)
{
    FakeCameras none;
    CameraManager manager(factoryFor(none));
    int camerasChanged = 0, microphonesChanged = 0;
    QObject::connect(&manager, &CameraManager::camerasChanged, [&] { ++camerasChanged; });
    QObject::connect(&manager, &CameraManager::microphonesChanged, [&] { ++microphonesChanged; });
    const QList<DeviceOption> cameras { { QStringLiteral("a"), QStringLiteral("A") } };
    const QList<DeviceOption> microphones { { QStringLiteral("m"), QStringLiteral("Mic") } };
    manager.publishDevices(cameras, microphones);
    // The same lists again change nothing, so each signal is expected once in all.
    manager.publishDevices(cameras, microphones);
    EXPECT_EQ(manager.cameras(), cameras);
    EXPECT_EQ(manager.microphones(), microphones);
    EXPECT_EQ(camerasChanged, 1);
    EXPECT_EQ(microphonesChanged, 1);
    EXPECT_TRUE(manager.camerasListed());
    EXPECT_TRUE(manager.microphonesListed());
}

TEST(CameraManager, TheDefaultInputIsTheDefaultSourceUnlessItIsNoMicrophone)
{
    FakeCameras none;
    CameraManager manager(factoryFor(none));
    EXPECT_FALSE(manager.microphonesListed());
    // An empty first listing still counts as listed and is signalled.
    int changes = 0;
    QObject::connect(&manager, &CameraManager::microphonesChanged, [&] { ++changes; });
    // The list was empty before and stays empty; what changes is that it now counts as listed, so
    // a receiver can tell "none" from "not known yet".
    manager.publishMicrophones({});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(manager.microphonesListed());
    EXPECT_EQ(manager.defaultMicrophoneID(), QString());
    const QList<DeviceOption> microphones { { QStringLiteral("usb"), QStringLiteral("USB") },
        { QStringLiteral("testmic"), QStringLiteral("Test") } };
    // The default is the second entry, so just taking the first microphone would fail here.
    manager.publishMicrophones(microphones, QStringLiteral("testmic"));
    EXPECT_EQ(manager.defaultMicrophoneID(), QStringLiteral("testmic"));
    // The default source is a monitor (not among the microphones): the first microphone.
    manager.publishMicrophones(microphones, QStringLiteral("speakers.monitor"));
    EXPECT_EQ(manager.defaultMicrophoneID(), QStringLiteral("usb"));
}

} // namespace corvelle::test
