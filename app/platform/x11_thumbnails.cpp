/*
 * Takes still pictures of windows and monitors by having the X server copy parts of the root
 * window into shared memory, then shrinking each copy. capture() first turns the window ids and
 * monitors into a list of jobs, then works through it in batches, sending the requests of a batch
 * before it waits for the replies. Each slot of a batch has its own Segment, which the next batch
 * reuses, so a picture must own its pixels by then. A source that fails at some step is left out,
 * and the rest go on unless the connection itself breaks.
 */
#include "app/platform/x11_thumbnails.h"

#include "app/platform/x11_connection.h"
#include "app/platform/x11_screen_capture.h"
#include "core/render/image_helpers.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace corvelle::X11Thumbnails {

// Scales the height by the same factor as the width: 1920 × 1080 gives 1080 * 560 / 1920 = 315, so
// 560 × 315.
QSize pictureSize(double sourceWidth, double sourceHeight)
{
    // Negated comparisons turn away NaN as well, since NaN > 1 is false.
    if (!(sourceWidth > 1) || !(sourceHeight > 1))
        return {};
    const double height = std::round(sourceHeight * width / sourceWidth); // std::round: halves away from zero
    // A very flat source would round to height 0 and so to an empty size: 3000 × 2 gives 0.37,
    // which rounds to 0 and is raised to 1.
    return { width, int(std::max(1.0, height)) };
}

QImage shrink(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Integer division rounds the factor down, so the box step does not go below twice the target
    // size. 3840 wide to 560 gives 3840 / 1120 = 3; 1920 gives 1, which leaves that axis to the
    // smooth scale.
    const int factorX = std::max(1, image.width() / std::max(1, 2 * size.width()));
    const int factorY = std::max(1, image.height() / std::max(1, 2 * size.height()));
    const QImage boxed = factorX > 1 || factorY > 1 ? ImageHelpers::boxDownscale(image, factorX, factorY) : image;
    QImage result = boxed.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    // A source already of the picture's size comes back as the same buffer, which the caller reuses.
    if (result.constBits() == image.constBits())
        result = image.copy();
    return result;
}

namespace {

struct Job {
    bool window = false;
    // A window id or a monitor id, as `window` says; it becomes the key of the finished picture.
    std::uint32_t id = 0;
    QRect rect; // root pixels, on the screen
};

// One attached shared-memory segment, grown on demand.
struct Segment {
    xcb_connection_t *c = nullptr;
    xcb_shm_seg_t id = 0;
    void *memory = nullptr;
    size_t size = 0;

    bool reserve(size_t bytes)
    {
        if (bytes <= size)
            return true;
        // Growing replaces the segment, so no image request may still be writing to the old one.
        // capture() keeps to this by reading the replies of a whole batch before it reserves
        // again.
        release();
        const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmid < 0)
            return false;
        memory = shmat(shmid, nullptr, 0);
        if (memory == reinterpret_cast<void *>(-1)) {
            memory = nullptr;
            shmctl(shmid, IPC_RMID, nullptr);
            return false;
        }
        id = xcb_generate_id(c);
        // Waits for the server's answer, so the segment is marked for removal only once the server
        // has attached it or refused.
        xcb_generic_error_t *error = xcb_request_check(c, xcb_shm_attach_checked(c, id, uint32_t(shmid), 0));
        shmctl(shmid, IPC_RMID, nullptr); // freed once both sides detach
        if (error) {
            std::free(error);
            shmdt(memory);
            memory = nullptr;
            // With id 0, release() does not detach a segment the server refused; size is still 0
            // from the release() above, so the next call tries again.
            id = 0;
            return false;
        }
        size = bytes;
        return true;
    }
    // Resets the fields, so a second call finds nothing to give back.
    void release()
    {
        if (id)
            xcb_shm_detach(c, id);
        if (memory)
            shmdt(memory);
        id = 0;
        memory = nullptr;
        size = 0;
    }
    ~Segment() { release(); }
};

// The window's rectangle in root pixels while it is mapped, cut to the root.
std::optional<QRect> windowRect(xcb_connection_t *c, xcb_window_t root, const QRect &rootRect, std::uint32_t window)
{
    // The three requests go out before the first reply is awaited, which costs one round trip
    // instead of three.
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto translateCookie = xcb_translate_coordinates(c, window, root, 0, 0);
    X11Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    X11Reply<xcb_translate_coordinates_reply_t> translated(xcb_translate_coordinates_reply(c, translateCookie, nullptr));
    if (!attributes || !geometry || !translated || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    // The origin is the translated one because a geometry reply gives x and y relative to the
    // parent window. A window at x = -100 and 800 wide is cut to x = 0 and 700 wide; the server
    // rejects an image request that reaches beyond the root.
    const QRect rect = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height).intersected(rootRect);
    if (rect.width() < 2 || rect.height() < 2)
        return std::nullopt;
    return rect;
}

} // namespace

Pictures capture(const QList<std::uint32_t> &windowIDs, const QString &displayName)
{
    Pictures pictures;
    X11Connection x11(displayName);
    if (!x11.isValid())
        return pictures;
    xcb_connection_t *c = x11.get();
    const xcb_window_t root = x11.root();
    const QRect rootRect(0, 0, x11.screen()->width_in_pixels, x11.screen()->height_in_pixels);
    // Without the shared-memory extension there is no reply, and the result stays empty.
    X11Reply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!shm)
        return pictures;

    std::vector<Job> jobs;
    for (const std::uint32_t id : windowIDs)
        if (const auto rect = windowRect(c, root, rootRect, id))
            jobs.push_back({ true, id, *rect });
    for (const X11Monitor &monitor : X11ScreenCapture::monitors(displayName)) {
        const QRect rect = monitor.rect.intersected(rootRect);
        if (rect.width() > 1 && rect.height() > 1)
            jobs.push_back({ false, monitor.id, rect });
    }

    // Declared after x11 and therefore destroyed before it, while the connection their destructors
    // use still exists.
    Segment segments[parallel];
    for (Segment &segment : segments)
        segment.c = c;
    for (size_t first = 0; first < jobs.size(); first += parallel) {
        const size_t count = std::min<size_t>(parallel, jobs.size() - first);
        xcb_shm_get_image_cookie_t cookies[parallel];
        // Marks the slots with a request under way; the cookie of a slot that could not reserve
        // memory is unset and must not be waited on.
        bool sent[parallel] = {};
        for (size_t i = 0; i < count; ++i) {
            const Job &job = jobs[first + i];
            // Four bytes a pixel, the row layout the QImage below assumes: 1920 × 1080 needs
            // 8,294,400 bytes.
            if (!segments[i].reserve(size_t(job.rect.width()) * size_t(job.rect.height()) * 4))
                continue;
            cookies[i] = xcb_shm_get_image(c, root, int16_t(job.rect.x()), int16_t(job.rect.y()), uint16_t(job.rect.width()),
                uint16_t(job.rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segments[i].id, 0);
            sent[i] = true;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!sent[i])
                continue;
            X11Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookies[i], nullptr));
            if (!reply)
                continue; // the window went away or moved off meanwhile: it keeps its old picture
            const Job &job = jobs[first + i];
            // Wraps the segment's memory without copying it, so `grab` is valid only until the
            // segment is reserved anew or filled again.
            const QImage grab(static_cast<const uchar *>(segments[i].memory), job.rect.width(), job.rect.height(),
                job.rect.width() * 4, QImage::Format_RGB32);
            QImage picture = shrink(grab, pictureSize(job.rect.width(), job.rect.height()));
            (job.window ? pictures.windows : pictures.displays).insert(job.id, std::move(picture));
        }
        // A broken connection would fail the later batches too; the pictures made so far are still
        // returned.
        if (x11.hasError())
            break;
    }
    return pictures;
}

} // namespace corvelle::X11Thumbnails
