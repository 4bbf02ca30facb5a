#pragma once

#include "app/recording/device_option.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvelle {

class CameraSource;
class TrackWriter;

// Where a take's camera frames go: the camera track writer. Frames come from the camera thread and
// must be taken without waiting for the disk.
class CameraFrameSink {
public:
    virtual ~CameraFrameSink() = default;
    virtual void appendFrame(const QImage &frame, double hostTime) = 0;
    // Completes the file at `endTime` (recording seconds); `done` (any thread) says whether a frame
    // was written.
    virtual void finish(double endTime, std::function<void(bool wroteFrames)> done) = 0;
};

// The application's one camera: the device lists of the setup panel, the one running camera that
// feeds the previews (newest frame only), and, during a take, the camera writer the session installs.
// Configuration runs on a worker ("corvelle.camera"), in request order; frames arrive on the camera's
// own thread. Observable state lives on the GUI thread.
class CameraManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<corvelle::DeviceOption> cameras READ cameras NOTIFY camerasChanged)
    Q_PROPERTY(QList<corvelle::DeviceOption> microphones READ microphones NOTIFY microphonesChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(QString runningName READ runningName NOTIFY runningChanged)
    Q_PROPERTY(bool camerasListed READ camerasListed NOTIFY camerasChanged)
    Q_PROPERTY(bool microphonesListed READ microphonesListed NOTIFY microphonesChanged)
    Q_PROPERTY(QString defaultMicrophoneID READ defaultMicrophoneID NOTIFY microphonesChanged)

public:
    // Opens a camera by device id; a test may give its own.
    using SourceFactory = std::function<std::unique_ptr<CameraSource>(const QString &id)>;

    // The computer's cameras (V4L2, and the synthetic camera while offered) and PulseAudio microphones.
    explicit CameraManager(QObject *parent = nullptr);
    // No device lists of its own: the test publishes them.
    CameraManager(SourceFactory factory, QObject *parent = nullptr);
    ~CameraManager() override;

    QList<DeviceOption> cameras() const { return m_cameras; }
    QList<DeviceOption> microphones() const { return m_microphones; }
    bool isRunning() const { return m_running; }
    // The name of the running camera; empty when none runs.
    QString runningName() const { return m_runningName; }

    // False until the devices have been listed once (a choice must not be repaired against a list
    // that was never read); microphones need a sound server for that.
    bool camerasListed() const { return m_camerasListed; }
    bool microphonesListed() const { return m_microphonesListed; }
    // "The system's default input": the server's default source unless that is a monitor, then the
    // first microphone; empty without one.
    QString defaultMicrophoneID() const;

    // Both lists replaced whole, each change signalled; a list given counts as listed.
    void publishDevices(const QList<DeviceOption> &cameras, const QList<DeviceOption> &microphones);
    void publishCameras(const QList<DeviceOption> &cameras);
    void publishMicrophones(const QList<DeviceOption> &microphones, const QString &defaultSource = {});

    // Runs the given camera (none: stops it, without the "[camera] off" line). Returns at once.
    void start(const std::optional<QString> &deviceID);
    // Stops the camera; logs "[camera] off" when one ran. Returns at once.
    void stop();

    // Installs the take's camera writer; frames from now on go to it. None detaches the writer.
    void setWriter(std::shared_ptr<CameraFrameSink> writer);
    // The same for the take's camera TrackWriter.
    void setTrackWriter(std::shared_ptr<TrackWriter> writer);
    // Detaches the writer (later frames are dropped) and finishes it; `done` runs on the GUI thread
    // with whether it wrote a frame, false at once without a writer.
    void finish(double endTime, std::function<void(bool wroteFrames)> done);

    // Width / height of the device's frames; 16/9 when unknown.
    double dimensions(const std::optional<QString> &deviceID) const;

    // The newest frame, for a preview that was created after the last signal.
    QImage latestFrame() const;

Q_SIGNALS:
    void camerasChanged();
    void microphonesChanged();
    void runningChanged();
    // The newest camera frame (BGRA); frames the GUI thread had no time for are skipped.
    void frameReady(const QImage &frame);
    // The running camera went away or failed; the camera is stopped.
    void cameraLost(const QString &message);

private:
    struct Worker;
    void setRunning(bool running, const QString &name, const QString &id = {}, QSize size = {});
    // The camera thread: the writer, then the preview.
    void onFrame(const QImage &frame, double hostTime);
    void deliverLatestFrame();

    SourceFactory m_factory;
    QList<DeviceOption> m_cameras;
    QList<DeviceOption> m_microphones;
    bool m_running = false;
    QString m_runningName;
    QString m_runningID;
    QSize m_runningSize; // the format the running camera delivers
    bool m_camerasListed = false;
    bool m_microphonesListed = false;
    QString m_defaultSource;

    mutable std::mutex m_writerLock; // guards m_writer only
    std::shared_ptr<CameraFrameSink> m_writer;
    mutable std::mutex m_frameLock; // guards m_latestFrame and m_framePending
    QImage m_latestFrame;
    bool m_framePending = false;

    std::shared_ptr<Worker> m_worker;
};

} // namespace corvelle
