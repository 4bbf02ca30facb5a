#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// One opened camera that delivers frames on its own thread as 32-bit BGRA images
// (QImage::Format_RGB32), stamped with their monotonic host time.
class CameraSource {
public:
    using FrameHandler = std::function<void(const QImage &frame, double hostTime)>;
    // The device went away or failed mid-stream; called once on the camera thread, no frames after it.
    using ErrorHandler = std::function<void(const QString &message)>;

    virtual ~CameraSource() = default;

    // Starts capturing; false when the device cannot be opened or offers no usable format.
    virtual bool start(FrameHandler onFrame, ErrorHandler onError) = 0;
    // Stops and joins the thread; no callback runs once it returns.
    virtual void stop() = 0;
    virtual QString name() const = 0;
    // The size of the frames delivered (known after a successful start, else the device's current
    // format when it could be read).
    virtual QSize frameSize() const = 0;

    // The camera of a device id: the synthetic camera's id while CORVELLE_SYNTHETIC_CAMERA is set,
    // else a V4L2 node or link path. Opens nothing until start().
    static std::unique_ptr<CameraSource> create(const QString &id);
};

} // namespace corvelle
