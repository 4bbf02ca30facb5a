/*
 * Captures video from a V4L2 device node and turns its frames into images. start() opens the node,
 * agrees on a format, maps and queues the driver's buffers and begins streaming, then launches a
 * thread that dequeues each buffer, decodes it, gives it back and passes the image to the frame
 * handler. stop() wakes and joins that thread before anything is unmapped or closed, so the
 * handlers, which run on the thread, must not call it. The decoder in the second half keeps its
 * codec and scaler from frame to frame and brings both pixel formats through one conversion step.
 */
#include "app/platform/v4l2_camera.h"

#include "app/platform/event_fd.h"

#include "app/platform/host_time.h"
#include "core/media/sws_image.h"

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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

namespace corvelle {

namespace {

constexpr int preferredWidth = 1920;
constexpr int preferredHeight = 1080;
constexpr unsigned bufferCount = 4;

// Repeats a call that a signal interrupted. Other failures come back with errno intact, which the
// capture loop needs to tell EAGAIN from a lost device.
int retryIoctl(int fd, unsigned long request, void *argument)
{
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Enumeration ends at the first index the driver refuses. A driver that cannot enumerate sizes
// gives an empty list, and open() then asks for 1920x1080.
QList<QSize> offeredSizes(int fd, uint32_t pixelFormat)
{
    QList<QSize> offered;
    v4l2_frmsizeenum sizes {};
    sizes.pixel_format = pixelFormat;
    for (sizes.index = 0; retryIoctl(fd, VIDIOC_ENUM_FRAMESIZES, &sizes) == 0; ++sizes.index) {
        if (sizes.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            offered.append(QSize(int(sizes.discrete.width), int(sizes.discrete.height)));
        } else {
            // A range: its largest size inside 1080p, or its smallest.
            const auto &range = sizes.stepwise;
            // A range of 160 to 1280 gives 1280, and one that begins at 2560 gives 2560. The step
            // of the range is not applied here; the driver settles the exact size when the format
            // is set.
            const int width = int(std::clamp<uint32_t>(preferredWidth, range.min_width, range.max_width));
            const int height = int(std::clamp<uint32_t>(preferredHeight, range.min_height, range.max_height));
            offered.append(QSize(width, height));
            // A range is described by a single entry, so there is nothing further to enumerate.
            break;
        }
    }
    return offered;
}

} // namespace

// State shared by the caller and the capture thread without a lock. This works because open()
// fills it before the thread starts and release() clears it only when no thread is running.
struct V4l2Camera::Impl {
    QString path;
    QString name;
    // The size the driver accepted. It outlives release(), so frameSize() still reports it after a
    // stop.
    QSize size;
    uint32_t pixelFormat = 0;
    int fd = -1;
    int stopFd = -1;
    struct Buffer {
        // MAP_FAILED marks a buffer that was never mapped, which release() must not unmap.
        void *start = MAP_FAILED;
        size_t length = 0;
    };
    std::vector<Buffer> buffers;
    std::thread thread;
    bool streaming = false;

    ~Impl() { release(); }

    // Undoes open() from whatever point it reached, and may be called again since each step resets
    // its own state. Streaming stops first so that the driver no longer fills the buffers when
    // they are unmapped.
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

    // Returns false at the first step that fails and leaves the cleanup to the caller, which must
    // call release().
    bool open()
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        v4l2_capability capability {};
        if (retryIoctl(fd, VIDIOC_QUERYCAP, &capability) != 0)
            return false;
        // A device may have several nodes. When the driver fills in device_caps, those describe
        // this node alone, while capabilities covers the device as a whole.
        const uint32_t caps = capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps
                                                                             : capability.capabilities;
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
        QSize wanted = V4l2Camera::preferredSize(offeredSizes(fd, pixelFormat));
        if (wanted.isEmpty())
            wanted = QSize(preferredWidth, preferredHeight);
        v4l2_format format {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = uint32_t(wanted.width());
        format.fmt.pix.height = uint32_t(wanted.height());
        format.fmt.pix.pixelformat = pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may succeed yet substitute another format, which the decoder chosen later
        // could not read, hence the comparison. It may also adjust the size, so the size is read
        // back from the reply.
        if (retryIoctl(fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != pixelFormat)
            return false;
        size = QSize(int(format.fmt.pix.width), int(format.fmt.pix.height));
        // The camera track is written at 30 fps; some drivers start slower at large sizes.
        v4l2_streamparm rate {};
        rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(fd, VIDIOC_G_PARM, &rate) == 0 && (rate.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
            // One frame per 1/30 second. The result is ignored because the rate is only a wish: a
            // driver that refuses still streams at its own rate.
            rate.parm.capture.timeperframe = { 1, 30 };
            retryIoctl(fd, VIDIOC_S_PARM, &rate);
        }

        v4l2_requestbuffers request {};
        request.count = bufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver writes back how many buffers it granted, which can differ from the number
        // requested, so the loop below goes by its count.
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
            mapped.start
                = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
            // Stored before the checks, so that release() also unmaps a buffer that was mapped but
            // could not be queued.
            buffers.push_back(mapped);
            // Each buffer is handed to the driver before streaming begins, since it can only fill
            // buffers it has been given.
            if (mapped.start == MAP_FAILED || retryIoctl(fd, VIDIOC_QBUF, &buffer) != 0)
                return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(fd, VIDIOC_STREAMON, &type) != 0)
            return false;
        streaming = true;
        // If this fails the stream is already on; release() turns it off because the streaming
        // flag is set.
        stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return stopFd >= 0;
    }

    // Loops until stopped or until the device fails. A requested stop leaves the failure text
    // empty, so the error handler is called at most once, as the last act of the thread, and never
    // for an ordinary stop.
    void run(const FrameHandler &onFrame, const ErrorHandler &onError)
    {
        pthread_setname_np(pthread_self(), "corvelle.camera");
        // Local to the capture thread, which keeps the decoder's codec and scaler on one thread.
        V4l2FrameDecoder decoder(pixelFormat == V4L2_PIX_FMT_MJPEG ? V4l2FrameDecoder::Format::mjpeg
                                                                   : V4l2FrameDecoder::Format::yuyv,
            size);
        pollfd fds[2] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        QString failure;
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                failure = QStringLiteral("The camera stopped responding.");
                break;
            }
            // Tested before the device's own flags, so a stop that coincides with a device error
            // ends quietly.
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
                // The node is non-blocking, so a wake-up without a finished frame gives EAGAIN,
                // and the loop simply waits again.
                if (errno == EAGAIN)
                    continue;
                failure = QStringLiteral("The camera was disconnected.");
                break;
            }
            const bool monotonic
                = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            // Driver time is used when it is on the monotonic clock: 12 s and 345678 us become
            // 12.345678. For other clocks the time of dequeuing stands in, which includes the
            // delay since capture.
            const double hostTime = monotonic
                ? double(buffer.timestamp.tv_sec) + double(buffer.timestamp.tv_usec) * 1e-6
                : monotonicSeconds();
            if (buffer.index >= buffers.size())
                continue;
            const Buffer &mapped = buffers[buffer.index];
            const uint8_t *bytes = static_cast<const uint8_t *>(mapped.start);
            // The byte count comes from the driver; capping it at the mapped length keeps the
            // decoder inside the mapping.
            const size_t used = std::min<size_t>(buffer.bytesused, mapped.length);
            // Decoding comes before the buffer is requeued, because from then on the driver may
            // overwrite it. The buffer goes back before the handler runs, so a slow handler does
            // not hold it.
            const QImage image = buffer.flags & V4L2_BUF_FLAG_ERROR ? QImage() : decoder.decode(bytes, used);
            if (retryIoctl(fd, VIDIOC_QBUF, &buffer) != 0) {
                failure = QStringLiteral("The camera was disconnected.");
                break;
            }
            // A corrupt frame is skipped rather than shown.
            if (!image.isNull() && onFrame)
                onFrame(image, hostTime);
        }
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
    // A thread that ended after a device error stays joinable, so it counts as started until
    // stop() joins it. Call stop() before starting again after an error.
    if (impl.thread.joinable())
        return true;
    if (!impl.open()) {
        impl.release();
        return false;
    }
    impl.thread = std::thread(
        [&impl, onFrame = std::move(onFrame), onError = std::move(onError)] { impl.run(onFrame, onError); });
    return true;
}

void V4l2Camera::stop()
{
    Impl &impl = *m_impl;
    // The wake-up must come first: the thread waits without a timeout, and the join would
    // otherwise last until the device failed.
    signalEventFd(impl.stopFd);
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
    // Before the first successful start the node is asked for its current format, so each such
    // call opens the device briefly.
    return m_impl->size.isEmpty() ? currentFormatSize(m_impl->path) : m_impl->size;
}

// Sizes of 640x480, 1280x720 and 2560x1440 give 1280x720; 2560x1440 and 3840x2160 alone give
// 2560x1440. Equal areas keep the earlier entry, empty sizes are ignored, and an empty list gives
// an empty size.
QSize V4l2Camera::preferredSize(const QList<QSize> &offered)
{
    QSize best, smallest;
    const auto area = [](QSize size) { return qint64(size.width()) * size.height(); };
    for (const QSize size : offered) {
        if (size.isEmpty())
            continue;
        const bool fits = size.width() <= preferredWidth && size.height() <= preferredHeight;
        if (fits && (best.isEmpty() || area(size) > area(best)))
            best = size;
        if (smallest.isEmpty() || area(size) < area(smallest))
            smallest = size;
    }
    return best.isEmpty() ? smallest : best;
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

namespace corvelle {

// Owns the codec, packet, frame and scaler. Parts that were never created stay null, which the
// library's free functions accept.
struct V4l2FrameDecoder::Impl {
    Format format;
    QSize size;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    bool scalerFullRange = false;
    std::vector<uint8_t> padded;

    ~Impl()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    // Converts one picture to BGRA at its own size and returns it in a new image, so the result
    // does not depend on the source planes afterwards. A null image means the scaler or the image
    // could not be created.
    QImage convert(const uint8_t *const planes[], const int strides[], int width, int height,
        AVPixelFormat source, bool fullRange = false)
    {
        // libswscale wants the full-range "J" formats as their plain twins with the range set apart;
        // given as they are, the cached context would be rebuilt for every frame.
        switch (source) {
        case AV_PIX_FMT_YUVJ420P:
            source = AV_PIX_FMT_YUV420P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ422P:
            source = AV_PIX_FMT_YUV422P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ444P:
            source = AV_PIX_FMT_YUV444P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ440P:
            source = AV_PIX_FMT_YUV440P;
            fullRange = true;
            break;
        case AV_PIX_FMT_YUVJ411P:
            source = AV_PIX_FMT_YUV411P;
            fullRange = true;
            break;
        default:
            break;
        }
        SwsContext *previous = scaler;
        scaler = sws_getCachedContext(scaler, width, height, source, width, height, AV_PIX_FMT_BGRA,
            SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return {};
        if (scaler != previous || fullRange != scalerFullRange) {
            const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
            // ITU-R 601 coefficients are used on both sides and the output is full range.
            // Brightness is 0, while contrast and saturation are 16.16 fixed point, where 1 << 16
            // means 1.0.
            sws_setColorspaceDetails(
                scaler, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
            scalerFullRange = fullRange;
        }
        QImage image = newSwsImage(width, height);
        if (image.isNull())
            return {};
        uint8_t *target[1] = { image.bits() };
        const int targetStride[1] = { int(image.bytesPerLine()) };
        sws_scale(scaler, planes, strides, 0, height, target, targetStride);
        return image;
    }
};

// Construction does not report failure: if the codec cannot be found or opened it stays null, and
// decode() then returns a null image for each MJPEG frame. YUYV needs none of these objects.
V4l2FrameDecoder::V4l2FrameDecoder(Format format, QSize size)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->format = format;
    m_impl->size = size;
    if (format == Format::mjpeg) {
        if (const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG)) {
            m_impl->codec = avcodec_alloc_context3(codec);
            if (m_impl->codec && avcodec_open2(m_impl->codec, codec, nullptr) < 0)
                avcodec_free_context(&m_impl->codec);
        }
        m_impl->packet = av_packet_alloc();
        m_impl->frame = av_frame_alloc();
    }
}

V4l2FrameDecoder::~V4l2FrameDecoder() = default;

QImage V4l2FrameDecoder::decode(const std::uint8_t *bytes, std::size_t length)
{
    Impl &impl = *m_impl;
    if (!bytes || length == 0)
        return {};
    if (impl.format == Format::yuyv) {
        const QSize size = impl.size;
        // Two bytes a pixel: a 1280x720 frame needs 1843200 bytes, and a shorter one is dropped
        // because the scaler would read past its end.
        if (size.isEmpty() || length < std::size_t(size.width()) * std::size_t(size.height()) * 2)
            return {};
        const uint8_t *planes[1] = { bytes };
        const int strides[1] = { size.width() * 2 };
        return impl.convert(planes, strides, size.width(), size.height(), AV_PIX_FMT_YUYV422);
    }
    // The packet size is an int, so the length plus its padding must fit in one.
    if (!impl.codec || !impl.packet || !impl.frame
        || length > std::size_t(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return {};
    // The decoder may read past the end: give it a padded copy.
    impl.padded.assign(bytes, bytes + length);
    impl.padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    // The packet only borrows this storage, which the next frame overwrites; the pointer is
    // cleared again before returning.
    impl.packet->data = impl.padded.data();
    impl.packet->size = int(length);
    QImage image;
    if (avcodec_send_packet(impl.codec, impl.packet) == 0
        && avcodec_receive_frame(impl.codec, impl.frame) == 0) {
        // Corrupt data the decoder concealed is still shown; a frame of no size is not.
        if (impl.frame->width > 0 && impl.frame->height > 0)
            image
                = impl.convert(impl.frame->data, impl.frame->linesize, impl.frame->width, impl.frame->height,
                    AVPixelFormat(impl.frame->format), impl.frame->color_range == AVCOL_RANGE_JPEG);
        av_frame_unref(impl.frame);
    }
    impl.packet->data = nullptr;
    impl.packet->size = 0;
    return image;
}

} // namespace corvelle
