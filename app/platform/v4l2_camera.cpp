#include "app/platform/v4l2_camera.h"

#include "app/platform/host_time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace corvelle {

namespace {

constexpr int preferredWidth = 1920;
constexpr int preferredHeight = 1080;
constexpr unsigned bufferCount = 4;

int retryIoctl(int fd, unsigned long request, void *argument)
{
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// 1920x1080, else the largest size that fits inside it, else the smallest the device has.
QSize chooseSize(int fd, uint32_t pixelFormat)
{
    QSize best, smallest;
    const auto consider = [&](QSize size) {
        const bool fits = size.width() <= preferredWidth && size.height() <= preferredHeight;
        if (fits && (best.isEmpty() || qint64(size.width()) * size.height() > qint64(best.width()) * best.height()))
            best = size;
        if (smallest.isEmpty() || qint64(size.width()) * size.height() < qint64(smallest.width()) * smallest.height())
            smallest = size;
    };
    v4l2_frmsizeenum sizes {};
    sizes.pixel_format = pixelFormat;
    for (sizes.index = 0; retryIoctl(fd, VIDIOC_ENUM_FRAMESIZES, &sizes) == 0; ++sizes.index) {
        if (sizes.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            consider(QSize(int(sizes.discrete.width), int(sizes.discrete.height)));
        } else {
            const auto &range = sizes.stepwise;
            const int width = int(std::min<uint32_t>(range.max_width, preferredWidth));
            const int height = int(std::min<uint32_t>(range.max_height, preferredHeight));
            consider(QSize(std::max<int>(width, int(range.min_width)), std::max<int>(height, int(range.min_height))));
            break;
        }
    }
    return best.isEmpty() ? smallest : best;
}

} // namespace

struct V4l2Camera::Impl {
    QString path;
    QString name;
    QSize size;
    uint32_t pixelFormat = 0;
    int fd = -1;
    int stopFd = -1;
    struct Buffer {
        void *start = MAP_FAILED;
        size_t length = 0;
    };
    std::vector<Buffer> buffers;
    std::thread thread;
    bool streaming = false;

    ~Impl() { release(); }

    void release()
    {
        if (streaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            retryIoctl(fd, VIDIOC_STREAMOFF, &type);
            streaming = false;
        }
        for (Buffer &buffer : buffers) {
            if (buffer.start != MAP_FAILED)
                ::munmap(buffer.start, buffer.length);
        }
        buffers.clear();
        if (fd >= 0)
            ::close(fd);
        if (stopFd >= 0)
            ::close(stopFd);
        fd = stopFd = -1;
    }

    bool open()
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        v4l2_capability capability {};
        if (retryIoctl(fd, VIDIOC_QUERYCAP, &capability) != 0)
            return false;
        const uint32_t caps = capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
            return false;
        name = QString::fromUtf8(reinterpret_cast<const char *>(capability.card)).trimmed();

        bool hasMjpeg = false, hasYuyv = false;
        v4l2_fmtdesc description {};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (description.index = 0; retryIoctl(fd, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
            hasMjpeg |= description.pixelformat == V4L2_PIX_FMT_MJPEG;
            hasYuyv |= description.pixelformat == V4L2_PIX_FMT_YUYV;
        }
        // MJPEG reaches 1080p at full rate over USB 2; raw YUYV is the fallback.
        pixelFormat = hasMjpeg ? V4L2_PIX_FMT_MJPEG : hasYuyv ? V4L2_PIX_FMT_YUYV : 0;
        if (!pixelFormat)
            return false;
        QSize wanted = chooseSize(fd, pixelFormat);
        if (wanted.isEmpty())
            wanted = QSize(preferredWidth, preferredHeight);
        v4l2_format format {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = uint32_t(wanted.width());
        format.fmt.pix.height = uint32_t(wanted.height());
        format.fmt.pix.pixelformat = pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (retryIoctl(fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != pixelFormat)
            return false;
        size = QSize(int(format.fmt.pix.width), int(format.fmt.pix.height));

        v4l2_requestbuffers request {};
        request.count = bufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (retryIoctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
            return false;
        for (uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (retryIoctl(fd, VIDIOC_QUERYBUF, &buffer) != 0)
                return false;
            Buffer mapped;
            mapped.length = buffer.length;
            mapped.start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
            buffers.push_back(mapped);
            if (mapped.start == MAP_FAILED || retryIoctl(fd, VIDIOC_QBUF, &buffer) != 0)
                return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(fd, VIDIOC_STREAMON, &type) != 0)
            return false;
        streaming = true;
        stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return stopFd >= 0;
    }

    void run(const FrameHandler &onFrame, const ErrorHandler &onError)
    {
        pthread_setname_np(pthread_self(), "corvelle.camera");
        AVCodecContext *decoder = nullptr;
        if (pixelFormat == V4L2_PIX_FMT_MJPEG) {
            if (const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG)) {
                decoder = avcodec_alloc_context3(codec);
                if (decoder && avcodec_open2(decoder, codec, nullptr) < 0)
                    avcodec_free_context(&decoder);
            }
        }
        AVPacket *packet = av_packet_alloc();
        AVFrame *decoded = av_frame_alloc();
        SwsContext *scaler = nullptr;
        std::vector<uint8_t> compressed;
        pollfd fds[2] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        QString failure;
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                failure = QStringLiteral("The camera stopped responding.");
                break;
            }
            if (fds[1].revents)
                break;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                failure = QStringLiteral("The camera was disconnected.");
                break;
            }
            v4l2_buffer buffer {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (retryIoctl(fd, VIDIOC_DQBUF, &buffer) != 0) {
                if (errno == EAGAIN)
                    continue;
                failure = QStringLiteral("The camera was disconnected.");
                break;
            }
            const bool monotonic = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            const double hostTime = monotonic
                ? double(buffer.timestamp.tv_sec) + double(buffer.timestamp.tv_usec) * 1e-6
                : monotonicSeconds();
            const Buffer &mapped = buffers[buffer.index];
            const uint8_t *bytes = static_cast<const uint8_t *>(mapped.start);
            const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
            QImage image;
            if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && used > 0) {
                if (pixelFormat == V4L2_PIX_FMT_YUYV) {
                    if (used >= size_t(size.width()) * size_t(size.height()) * 2) {
                        scaler = sws_getCachedContext(scaler, size.width(), size.height(), AV_PIX_FMT_YUYV422,
                            size.width(), size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                        image = QImage(size, QImage::Format_RGB32);
                        const uint8_t *source[1] = { bytes };
                        const int sourceStride[1] = { size.width() * 2 };
                        uint8_t *target[1] = { image.bits() };
                        const int targetStride[1] = { int(image.bytesPerLine()) };
                        if (scaler)
                            sws_scale(scaler, source, sourceStride, 0, size.height(), target, targetStride);
                    }
                } else if (decoder && packet && decoded) {
                    // The decoder may read past the end: give it a padded copy.
                    compressed.assign(bytes, bytes + used);
                    compressed.resize(used + AV_INPUT_BUFFER_PADDING_SIZE, 0);
                    packet->data = compressed.data();
                    packet->size = int(used);
                    if (avcodec_send_packet(decoder, packet) == 0 && avcodec_receive_frame(decoder, decoded) == 0) {
                        scaler = sws_getCachedContext(scaler, decoded->width, decoded->height,
                            AVPixelFormat(decoded->format), decoded->width, decoded->height, AV_PIX_FMT_BGRA,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
                        image = QImage(decoded->width, decoded->height, QImage::Format_RGB32);
                        uint8_t *target[1] = { image.bits() };
                        const int targetStride[1] = { int(image.bytesPerLine()) };
                        if (scaler)
                            sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, target, targetStride);
                        av_frame_unref(decoded);
                    }
                    packet->data = nullptr;
                    packet->size = 0;
                }
            }
            if (retryIoctl(fd, VIDIOC_QBUF, &buffer) != 0) {
                failure = QStringLiteral("The camera was disconnected.");
                break;
            }
            // A corrupt frame is skipped rather than shown.
            if (!image.isNull() && onFrame)
                onFrame(image, hostTime);
        }
        sws_freeContext(scaler);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        if (!failure.isEmpty() && onError)
            onError(failure);
    }
};

V4l2Camera::V4l2Camera(const QString &path)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->path = path;
}

V4l2Camera::~V4l2Camera()
{
    stop();
}

bool V4l2Camera::start(FrameHandler onFrame, ErrorHandler onError)
{
    Impl &impl = *m_impl;
    if (impl.thread.joinable())
        return true;
    if (!impl.open()) {
        impl.release();
        return false;
    }
    impl.thread = std::thread([&impl, onFrame = std::move(onFrame), onError = std::move(onError)] {
        impl.run(onFrame, onError);
    });
    return true;
}

void V4l2Camera::stop()
{
    Impl &impl = *m_impl;
    if (impl.stopFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(impl.stopFd, &one, sizeof one);
    }
    if (impl.thread.joinable())
        impl.thread.join();
    impl.release();
}

QString V4l2Camera::name() const
{
    return m_impl->name;
}

QSize V4l2Camera::frameSize() const
{
    return m_impl->size.isEmpty() ? currentFormatSize(m_impl->path) : m_impl->size;
}

QSize V4l2Camera::currentFormatSize(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    QSize size;
    if (retryIoctl(fd, VIDIOC_G_FMT, &format) == 0)
        size = QSize(int(format.fmt.pix.width), int(format.fmt.pix.height));
    ::close(fd);
    return size;
}

} // namespace corvelle
