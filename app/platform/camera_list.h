#pragma once

#include "app/platform/synthetic_camera.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {

// One camera offered for recording. `id` is the device's /dev/v4l/by-id link (stable across plugs),
// else its node path; `path` the node to open (empty for the synthetic camera); `name` the card name;
// `size` the frame size of its current format (empty when unknown).
struct CameraInfo {
    QString id;
    QString path;
    QString name;
    QSize size;
    double framesPerSecond = 0; // 0 when unknown
    bool synthetic = false;

    friend bool operator==(const CameraInfo &, const CameraInfo &) = default;
};

// The cameras of the computer, published on the GUI thread: every /dev/video* node that captures
// video, in node order, re-listed on a worker thread whenever udev reports a "video4linux" change.
// While CORVELLE_SYNTHETIC_CAMERA is WxH@fps, the synthetic "Test pattern camera" comes last.
class CameraList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<corvelle::CameraInfo> cameras READ cameras NOTIFY camerasChanged)

public:
    static constexpr const char *syntheticID = SyntheticCamera::deviceID;
    static constexpr const char *syntheticName = SyntheticCamera::deviceName;

    // `deviceFolder` is where the video nodes are looked for ("/dev" unless a test says otherwise).
    explicit CameraList(QObject *parent = nullptr)
        : CameraList(QStringLiteral("/dev"), parent)
    {
    }
    explicit CameraList(const QString &deviceFolder, QObject *parent = nullptr);
    ~CameraList() override;

    QList<CameraInfo> cameras() const { return m_cameras; }
    std::optional<CameraInfo> camera(const QString &id) const;

    virtual void refresh();

    // The listing itself, blocking: the capture nodes under `deviceFolder`, then the synthetic camera.
    static QList<CameraInfo> query(const QString &deviceFolder);
    // The synthetic camera for a CORVELLE_SYNTHETIC_CAMERA value ("1280x720@30"); none when the
    // value is not of that form or out of SyntheticCamera's range.
    static std::optional<CameraInfo> syntheticCamera(const QString &value);

Q_SIGNALS:
    void camerasChanged();
    void refreshed();

protected:
    struct NoBackend { };
    CameraList(NoBackend, QObject *parent);
    void publish(const QList<CameraInfo> &cameras);

private:
    struct Backend;
    std::unique_ptr<Backend> m_backend;
    QList<CameraInfo> m_cameras;
};

} // namespace corvelle
