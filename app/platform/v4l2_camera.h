#pragma once

#include "app/platform/camera_source.h"

#include <QList>

#include <cstdint>
#include <memory>

namespace corvelle {

// A V4L2 capture node: mmap streaming at 1920x1080 or the largest size below it, MJPEG (decoded by
// libavcodec) or YUYV, converted to BGRA with libswscale, stamped with the driver's monotonic time.
class V4l2Camera final : public CameraSource {
public:
    explicit V4l2Camera(const QString &path);
    ~V4l2Camera() override;

    bool start(FrameHandler onFrame, ErrorHandler onError) override;
    void stop() override;
    QString name() const override;
    QSize frameSize() const override;

    // The frame size of the node's current format, read without streaming; empty when unreadable.
    static QSize currentFormatSize(const QString &path);
    // Of the sizes a device offers: 1920x1080, else the largest that fits inside it, else the smallest.
    static QSize preferredSize(const QList<QSize> &offered);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Turns the frames of one stream into BGRA images: MJPEG through libavcodec, YUYV by conversion.
// Keeps its decoder and scaler between frames; one thread at a time.
class V4l2FrameDecoder {
public:
    enum class Format { mjpeg, yuyv };
    V4l2FrameDecoder(Format format, QSize size);
    ~V4l2FrameDecoder();
    V4l2FrameDecoder(const V4l2FrameDecoder &) = delete;
    V4l2FrameDecoder &operator=(const V4l2FrameDecoder &) = delete;

    // A null image for a frame that does not decode (corrupt, cut off, too short).
    QImage decode(const std::uint8_t *bytes, std::size_t length);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace corvelle
