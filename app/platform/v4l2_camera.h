#pragma once

#include "app/platform/camera_source.h"

#include <memory>

namespace corvelle {

// A V4L2 capture node: mmap streaming at 1920x1080 or the largest size below it, MJPEG (decoded by
// libavcodec) or YUYV, converted to BGRA with libswscale, stamped with the driver's monotonic time.
class V4l2Camera final : public CameraSource
{
public:
    explicit V4l2Camera(const QString &path);
    ~V4l2Camera() override;

    bool start(FrameHandler onFrame, ErrorHandler onError) override;
    void stop() override;
    QString name() const override;
    QSize frameSize() const override;

    // The frame size of the node's current format, read without streaming; empty when unreadable.
    static QSize currentFormatSize(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace corvelle
