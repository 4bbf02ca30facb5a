#include "app/platform/x11_screen_capture.h"

#include "app/platform/host_time.h"
#include "app/platform/x11_connection.h"
#include "app/platform/x11_screen_composer.h"

#include <QByteArray>
#include <QList>

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/timerfd.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace corvelle {

namespace {

std::vector<X11Monitor> listMonitors(xcb_connection_t *c, xcb_screen_t *screen)
{
    std::vector<X11Monitor> result;
    auto *reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr);
    if (reply) {
        std::vector<xcb_get_atom_name_cookie_t> names;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
            X11Monitor m;
            // The same id as the display list: the first output's XID, else the name atom.
            m.id = xcb_randr_monitor_info_outputs_length(it.data) > 0 ? xcb_randr_monitor_info_outputs(it.data)[0]
                                                                      : it.data->name;
            m.rect = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
            m.primary = it.data->primary;
            result.push_back(m);
            names.push_back(xcb_get_atom_name(c, it.data->name));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (auto *name = xcb_get_atom_name_reply(c, names[i], nullptr)) {
                result[i].name = QString::fromUtf8(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
                std::free(name);
            }
        }
        std::free(reply);
    }
    if (result.empty()) // no RandR 1.5: the whole screen is one display
        result.push_back({0, QStringLiteral("Screen"), QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), true});
    return result;
}

size_t bufferSize(const QRect &rect)
{
    return size_t(rect.width()) * size_t(rect.height()) * 4;
}

// A hash of the pixels of a grab, every row, but for the `skip` rectangles (grab coordinates). It is
// taken of every grab of a large display, so it must run at memory speed: four interleaved chains
// (one chain waits on its step for every word), of the processor's CRC-32C where it has one (a change
// of up to 32 bits in a chain always changes it), else of a multiply.
struct PictureHash {
    static constexpr uint64_t prime = 1099511628211ull;
    uint64_t lane[4] = {1469598103934665603ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                        0x165667b19e3779f9ull};
    using Adder = void (*)(uint64_t *lane, const uint32_t *pixels, size_t count);

    static void multiplyAdd(uint64_t *lane, const uint32_t *pixels, size_t count)
    {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t word[4];
            std::memcpy(word, pixels + i, sizeof word);
            for (int k = 0; k < 4; ++k)
                lane[k] = (lane[k] ^ word[k]) * prime;
        }
        for (; i < count; ++i)
            lane[0] = (lane[0] ^ pixels[i]) * prime;
    }
#if defined(__x86_64__)
    __attribute__((target("sse4.2"))) static void crcAdd(uint64_t *lane, const uint32_t *pixels, size_t count)
    {
        size_t i = 0;
        uint64_t a = lane[0], b = lane[1], c = lane[2], d = lane[3];
        for (; i + 8 <= count; i += 8) {
            uint64_t word[4];
            std::memcpy(word, pixels + i, sizeof word);
            a = _mm_crc32_u64(a, word[0]);
            b = _mm_crc32_u64(b, word[1]);
            c = _mm_crc32_u64(c, word[2]);
            d = _mm_crc32_u64(d, word[3]);
        }
        for (; i < count; ++i)
            a = _mm_crc32_u32(uint32_t(a), pixels[i]);
        lane[0] = a, lane[1] = b, lane[2] = c, lane[3] = d;
    }
    static Adder chooseAdder() { return __builtin_cpu_supports("sse4.2") ? crcAdd : multiplyAdd; }
#else
    static Adder chooseAdder() { return multiplyAdd; }
#endif

    void add(const uint32_t *pixels, size_t count)
    {
        static const Adder adder = chooseAdder();
        adder(lane, pixels, count);
    }
    uint64_t value() const { return lane[0] ^ (lane[1] * 31) ^ (lane[2] * 961) ^ (lane[3] * 29791); }
};

uint64_t pictureHash(const uint32_t *pixels, int width, int height, const std::vector<QRect> &skip)
{
    PictureHash hash;
    hash.lane[0] ^= uint64_t(width) | (uint64_t(height) << 32);
    if (skip.empty()) {
        hash.add(pixels, size_t(width) * size_t(height));
        return hash.value();
    }
    std::vector<std::pair<int, int>> holes;
    for (int y = 0; y < height; ++y) {
        holes.clear();
        for (const QRect &r : skip)
            if (y >= r.top() && y <= r.bottom())
                holes.emplace_back(r.left(), r.right() + 1);
        std::sort(holes.begin(), holes.end());
        const uint32_t *row = pixels + size_t(y) * size_t(width);
        int x = 0;
        for (const auto &[from, to] : holes) {
            if (from > x)
                hash.add(row + x, size_t(from - x));
            x = std::max(x, to);
        }
        if (x < width)
            hash.add(row + x, size_t(width - x));
    }
    return hash.value();
}

} // namespace

struct X11ScreenCapture::Connection {
    explicit Connection(const QString &displayName)
        : x11(displayName)
    {
    }

    X11Connection x11;
    xcb_connection_t *c = x11.get();
    xcb_screen_t *screen = x11.screen();
    xcb_damage_damage_t damage = 0;
    uint8_t damageEvent = 0;
    bool hasDamage = false;
    std::unique_ptr<X11ScreenComposer> composer;
    bool composesIntoBuffers = false;
};

struct X11ScreenCapture::Buffer {
    xcb_shm_seg_t segment = 0;
    xcb_pixmap_t pixmap = 0; // the segment as a pixmap the composer draws into
    int target = -1;         // its index at the composer
    void *memory = nullptr;
    size_t size = 0;
    std::atomic<bool> busy{false};

    // A frame may outlive the connection (still queued at a writer): the server detaches the segment
    // when the connection closes, so only our mapping is dropped here.
    ~Buffer()
    {
        if (memory)
            shmdt(memory);
    }
};

X11ScreenCapture::X11ScreenCapture() = default;

X11ScreenCapture::~X11ScreenCapture()
{
    stop();
}

uint64_t X11ScreenCapture::pictureHash(const uint32_t *pixels, int width, int height)
{
    return corvelle::pictureHash(pixels, width, height, {});
}

std::vector<X11Monitor> X11ScreenCapture::monitors(const QString &displayName)
{
    const X11Connection connection(displayName);
    if (!connection.isValid())
        return {};
    return listMonitors(connection.get(), connection.screen());
}

QRect X11ScreenCapture::captureRect() const
{
    std::lock_guard guard(m_rectLock);
    return m_rect;
}

std::optional<QRect> X11ScreenCapture::queryWindowRect(bool *viewable)
{
    xcb_connection_t *c = m_x->c;
    const auto geometryCookie = xcb_get_geometry(c, m_target.window);
    const auto translateCookie = xcb_translate_coordinates(c, m_target.window, m_x->screen->root, 0, 0);
    const auto attributesCookie = xcb_get_window_attributes(c, m_target.window);
    auto *geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
    auto *translated = xcb_translate_coordinates_reply(c, translateCookie, nullptr);
    auto *attributes = xcb_get_window_attributes_reply(c, attributesCookie, nullptr);
    std::optional<QRect> rect;
    if (geometry && translated && geometry->width > 0 && geometry->height > 0)
        rect = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
    if (viewable)
        *viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(geometry);
    std::free(translated);
    std::free(attributes);
    return rect;
}

void X11ScreenCapture::readWindowNames()
{
    xcb_connection_t *c = m_x->c;
    auto property = [&](xcb_atom_t name, xcb_atom_t type) {
        auto *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, m_target.window, name, type, 0, 1024), nullptr);
        QByteArray value;
        if (reply) {
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
            std::free(reply);
        }
        return value;
    };
    const QList<QByteArray> classParts = property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    if (classParts.size() > 1)
        m_windowClass = QString::fromLocal8Bit(classParts[1]);
    QByteArray title = property(internAtom(c, "_NET_WM_NAME"), internAtom(c, "UTF8_STRING"));
    if (title.isEmpty())
        title = property(XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    m_windowTitle = QString::fromUtf8(title);
}

X11ScreenCapture::OpenError X11ScreenCapture::open(const Target &target, const QString &displayName)
{
    m_target = target;
    auto x = std::make_unique<Connection>(displayName);
    if (!x->x11.isValid())
        return OpenError::noServer;
    m_x = std::move(x);
    m_root = QRect(0, 0, m_x->screen->width_in_pixels, m_x->screen->height_in_pixels);

    QRect rect;
    if (target.kind == Target::Kind::window) {
        const auto windowRect = queryWindowRect();
        if (!windowRect)
            return OpenError::windowGone;
        rect = *windowRect;
        readWindowNames();
    } else {
        const auto all = listMonitors(m_x->c, m_x->screen);
        if (all.empty())
            return OpenError::noDisplay;
        m_monitor = all.front();
        for (const auto &m : all) {
            if (m.id == target.displayID) {
                m_monitor = m;
                break;
            }
        }
        rect = m_monitor->rect;
        if (target.kind == Target::Kind::region) {
            const QRect local = target.region.intersected(QRect(QPoint(0, 0), rect.size()));
            if (local.width() < 2 || local.height() < 2)
                return OpenError::regionOffDisplay;
            rect = local.translated(rect.topLeft());
        }
    }
    {
        std::lock_guard guard(m_rectLock);
        m_rect = rect;
    }

    // Shared memory: eight buffers large enough for any grab of this target (a window is cut to the root).
    auto *shmReply = xcb_shm_query_version_reply(m_x->c, xcb_shm_query_version(m_x->c), nullptr);
    if (!shmReply)
        return OpenError::noSharedMemory;
    const bool sharedPixmaps = shmReply->shared_pixmaps && shmReply->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    std::free(shmReply);
    const QRect largest = target.kind == Target::Kind::window ? m_root : rect;
    const size_t size = bufferSize(largest);
    for (int i = 0; i < bufferCount; ++i) {
        auto buffer = std::make_shared<Buffer>();
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0)
            return OpenError::noSharedMemory;
        buffer->memory = shmat(id, nullptr, 0);
        if (buffer->memory == reinterpret_cast<void *>(-1)) {
            buffer->memory = nullptr;
            shmctl(id, IPC_RMID, nullptr);
            return OpenError::noSharedMemory;
        }
        buffer->size = size;
        buffer->segment = xcb_generate_id(m_x->c);
        xcb_generic_error_t *error = xcb_request_check(m_x->c, xcb_shm_attach_checked(m_x->c, buffer->segment, id, 0));
        shmctl(id, IPC_RMID, nullptr); // freed once both sides detach
        if (error) {
            std::free(error);
            buffer->segment = 0;
            return OpenError::noSharedMemory;
        }
        m_buffers.push_back(std::move(buffer));
    }
    // The first grab into a fresh segment makes the X server fault in and clear all its pages, which at
    // 1440p took it past a frame's time: the first grabs of a take came late. Each buffer is filled once
    // here, while the take is still being set up.
    const QRect warm = largest.intersected(m_root);
    if (!warm.isEmpty()) {
        std::vector<xcb_shm_get_image_cookie_t> cookies;
        for (const auto &buffer : m_buffers)
            cookies.push_back(xcb_shm_get_image(m_x->c, m_x->screen->root, int16_t(warm.x()), int16_t(warm.y()),
                                                uint16_t(warm.width()), uint16_t(warm.height()), ~0u,
                                                XCB_IMAGE_FORMAT_Z_PIXMAP, buffer->segment, 0));
        for (const auto &cookie : cookies)
            std::free(xcb_shm_get_image_reply(m_x->c, cookie, nullptr));
    }

    // A display or region under a compositing manager is composed without our windows; its damage is
    // the windows' own, which tells every change.
    if (target.kind != Target::Kind::window)
        m_x->composer = X11ScreenComposer::create(m_x->c, m_x->screen, m_x->x11.screenNumber());
    m_composes = m_x->composer != nullptr;
    // Where the server can draw into our shared memory, each buffer is a pixmap the screen is composed
    // into: no copy from a composed pixmap to the buffer on every frame.
    if (m_composes && sharedPixmaps && bufferSize(rect) <= m_buffers.front()->size) {
        bool made = true;
        for (const auto &buffer : m_buffers) {
            buffer->pixmap = xcb_generate_id(m_x->c);
            xcb_generic_error_t *error = xcb_request_check(
                m_x->c, xcb_shm_create_pixmap_checked(m_x->c, buffer->pixmap, m_x->screen->root, uint16_t(rect.width()),
                                                      uint16_t(rect.height()), m_x->screen->root_depth, buffer->segment, 0));
            if (error) {
                std::free(error);
                buffer->pixmap = 0;
                made = false;
                break;
            }
        }
        if (made) {
            for (const auto &buffer : m_buffers)
                buffer->target = m_x->composer->addTarget(buffer->pixmap, rect);
            m_x->composesIntoBuffers = true;
        }
    }

    // XDamage tells a changed screen from a still one; without it every grab counts as changed.
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_x->c, &xcb_damage_id);
    if (damage && damage->present && !m_composes) {
        auto *version = xcb_damage_query_version_reply(m_x->c, xcb_damage_query_version(m_x->c, 1, 1), nullptr);
        if (version) {
            std::free(version);
            m_x->damage = xcb_generate_id(m_x->c);
            // Every rectangle drawn, so drawing in two of our panels at once is not taken for drawing
            // between them.
            xcb_damage_create(m_x->c, m_x->damage, m_x->screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            m_x->damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
            m_x->hasDamage = true;
        }
    }
    xcb_flush(m_x->c);
    return OpenError::none;
}

void X11ScreenCapture::setIgnoredAreas(std::vector<QRect> areas)
{
    std::lock_guard guard(m_rectLock);
    m_ignored = std::move(areas);
}

void X11ScreenCapture::setLeftOutWindows(std::vector<std::uint32_t> windows, bool desktop)
{
    std::lock_guard guard(m_rectLock);
    m_leftOut = std::move(windows);
    m_leaveDesktop = desktop;
}

void X11ScreenCapture::start(std::function<void(X11Frame)> onFrame, std::function<void(const QString &)> onError)
{
    if (!m_x || m_running.load())
        return;
    m_onFrame = std::move(onFrame);
    m_onError = std::move(onError);
    m_running = true;
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), "corvelle.screen");
}

void X11ScreenCapture::stop()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<X11ScreenCapture::Buffer> X11ScreenCapture::takeBuffer()
{
    for (const auto &candidate : m_buffers) {
        bool expected = false;
        if (candidate->busy.compare_exchange_strong(expected, true))
            return candidate;
    }
    return nullptr;
}

void X11ScreenCapture::run()
{
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const long periodNs = 1'000'000'000L / framesPerSecond;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    itimerspec spec{};
    spec.it_interval.tv_nsec = periodNs;
    spec.it_value = now; // the first grab at once, then on absolute 1/60 s deadlines
    spec.it_value.tv_nsec += 1000;
    if (spec.it_value.tv_nsec >= 1'000'000'000L) {
        spec.it_value.tv_sec += 1;
        spec.it_value.tv_nsec -= 1'000'000'000L;
    }
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &spec, nullptr);

    xcb_connection_t *c = m_x->c;
    const xcb_window_t root = m_x->screen->root;
    bool first = true;
    uint64_t lastHash = 0;
    bool wasBlack = false;
    std::shared_ptr<std::vector<unsigned char>> black;
    X11ScreenComposer *composer = m_x->composer.get();
    X11Frame lastComposed; // a still composed screen is sent again, not grabbed again
    bool composedUngrabbed = false; // composed anew, not grabbed yet (no buffer was free)
    QString failure;
    int missed = 0; // grabs missed since the last frame sent
    // Every frame sent says how many grabs were missed just before it.
    auto send = [&](X11Frame frame) {
        m_dropped += missed;
        frame.missedBefore = std::exchange(missed, 0);
        m_onFrame(std::move(frame));
    };
    // A frame of a buffer's whole picture, which goes back to the pool when the last reference drops.
    auto wholeBuffer = [](const std::shared_ptr<Buffer> &buffer, QSize size) {
        X11Frame frame;
        frame.width = size.width();
        frame.height = size.height();
        frame.stride = size.width() * 4;
        frame.bgra = static_cast<const unsigned char *>(buffer->memory);
        frame.owner = std::shared_ptr<const void>(buffer.get(), [buffer](const void *) { buffer->busy = false; });
        return frame;
    };
    // A still composed screen is the last composed frame again, not grabbed again.
    auto sendStillComposed = [&](double hostTime) {
        X11Frame frame = lastComposed;
        frame.hostTime = hostTime;
        frame.idle = true;
        ++m_grabbed;
        send(std::move(frame));
    };
    while (m_running.load()) {
        pollfd fd{timer, POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0)
            continue;
        uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) != sizeof expirations)
            continue;
        if (expirations > 1)
            missed += int(expirations - 1); // the thread fell behind its deadlines
        const double hostTime = monotonicSeconds();

        if (xcb_connection_has_error(c)) {
            failure = QStringLiteral("The connection to the display was lost.");
            break;
        }
        std::vector<QRect> ignored;
        {
            std::lock_guard guard(m_rectLock);
            ignored = m_ignored;
            if (composer)
                composer->setLeftOut(m_leftOut, m_leaveDesktop);
        }
        // The root's damage takes in drawing inside our own panels too: only drawing that reached
        // beyond them is surely a change (then the pixels need no comparing); else the pixels tell.
        bool changed = !composer && !m_x->hasDamage;
        QRect drawn; // bounds of the damage beyond our panels
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if (composer) {
                composer->handleEvent(event);
            } else if ((event->response_type & 0x7f) == m_x->damageEvent) {
                const auto *damage = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
                const QRect area(damage->area.x, damage->area.y, damage->area.width, damage->area.height);
                if (std::none_of(ignored.begin(), ignored.end(), [&](const QRect &panel) { return panel.contains(area); }))
                    drawn |= area;
            }
            std::free(event);
        }
        if (m_x->composesIntoBuffers) {
            if (!composer->changed() && !first && lastComposed.owner) {
                sendStillComposed(hostTime);
                continue;
            }
            std::shared_ptr<Buffer> buffer = takeBuffer();
            if (!buffer) {
                ++missed;
                continue;
            }
            // Nothing drawn: nothing in the area changed since this buffer last showed it, so it holds
            // the last frame's picture.
            const bool drew = composer->composeInto(buffer->target);
            // A reply after the drawing requests: the server has drawn them into the buffer.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (xcb_connection_has_error(c)) {
                buffer->busy = false;
                failure = QStringLiteral("The connection to the display was lost.");
                break;
            }
            ++m_grabbed;
            X11Frame frame = wholeBuffer(buffer, captureRect().size());
            frame.hostTime = hostTime;
            frame.idle = !first && !drew;
            first = false;
            lastComposed = frame;
            send(std::move(frame));
            continue;
        }
        if (composer && composer->compose())
            composedUngrabbed = true;
        if (composedUngrabbed)
            changed = true;
        if (composer && !changed && !first && lastComposed.owner) {
            sendStillComposed(hostTime);
            continue;
        }

        QRect rect;
        bool hidden = false;
        if (m_target.kind == Target::Kind::window) {
            bool viewable = true;
            const auto windowRect = queryWindowRect(&viewable);
            if (!windowRect) {
                failure = QStringLiteral("That window isn't available any more.");
                break;
            }
            std::lock_guard guard(m_rectLock);
            // A minimised (unmapped) window shows nothing of its own: its place keeps the rectangle it
            // had, so the journal's positions stay as they were.
            hidden = !viewable;
            if (!hidden) {
                if (m_rect != *windowRect)
                    changed = true;
                m_rect = *windowRect;
            }
            rect = m_rect.isValid() ? m_rect : *windowRect;
        } else {
            rect = captureRect();
        }

        // A window that is minimised or wholly off the screen is recorded black, as its parts off the
        // screen are; one black picture of the size serves every such grab.
        if (hidden || !rect.intersects(m_root)) {
            if (!black || black->size() != size_t(rect.width()) * rect.height() * 4) {
                black = std::make_shared<std::vector<unsigned char>>(size_t(rect.width()) * rect.height() * 4, 0);
                for (size_t i = 3; i < black->size(); i += 4)
                    (*black)[i] = 0xff;
            }
            X11Frame frame;
            frame.hostTime = hostTime;
            frame.idle = !first && !changed && wasBlack;
            first = false;
            wasBlack = true;
            lastHash = 0;
            frame.width = rect.width();
            frame.height = rect.height();
            frame.stride = rect.width() * 4;
            frame.bgra = black->data();
            frame.owner = black;
            ++m_grabbed;
            send(std::move(frame));
            continue;
        }
        if (wasBlack)
            changed = true;
        wasBlack = false;

        std::shared_ptr<Buffer> buffer = takeBuffer();
        if (!buffer) {
            ++missed;
            continue;
        }
        if (m_x->hasDamage)
            xcb_damage_subtract(c, m_x->damage, XCB_NONE, XCB_NONE);

        // Only the part on the screen can be grabbed; the rest of a window is black.
        const QRect visible = rect.intersected(m_root);
        if (visible.width() < 1 || visible.height() < 1) {
            buffer->busy = false;
            continue;
        }
        auto *reply = xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, composer ? composer->pixmap() : root, int16_t(visible.x()), int16_t(visible.y()), uint16_t(visible.width()),
                              uint16_t(visible.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, buffer->segment, 0),
            nullptr);
        if (!reply) {
            buffer->busy = false;
            if (xcb_connection_has_error(c)) {
                failure = QStringLiteral("The connection to the display was lost.");
                break;
            }
            continue; // the window moved off between the query and the grab
        }
        std::free(reply);
        ++m_grabbed;
        // A grab without damage beyond our panels is checked against the previous one, every row of it
        // but the panels' places (a change on some rows only shows at once): not every way of drawing
        // need reach the root's damage. Without XDamage every grab counts as changed already, and the
        // pass over the pixels is spared; so it is where drawing beyond our panels was reported.
        if (m_x->hasDamage && !composer && drawn.intersects(visible)) {
            changed = true;
            lastHash = 0; // the next comparison counts as a change, which at worst writes one picture more
        } else if (m_x->hasDamage && !composer) {
            std::vector<QRect> skip;
            for (const QRect &area : ignored)
                if (const QRect part = area.intersected(visible); !part.isEmpty())
                    skip.push_back(part.translated(-visible.topLeft()));
            const uint64_t hash
                = corvelle::pictureHash(static_cast<const uint32_t *>(buffer->memory), visible.width(), visible.height(), skip);
            if (hash != lastHash)
                changed = true;
            lastHash = hash;
        }

        X11Frame frame;
        if (visible == rect) {
            frame = wholeBuffer(buffer, rect.size());
            if (composer) {
                lastComposed = frame;
                composedUngrabbed = false;
            }
        } else {
            auto pixels = std::make_shared<std::vector<unsigned char>>(size_t(rect.width()) * rect.height() * 4, 0);
            const int stride = rect.width() * 4;
            const auto *source = static_cast<const unsigned char *>(buffer->memory);
            const int dx = visible.x() - rect.x();
            const int dy = visible.y() - rect.y();
            for (int y = 0; y < visible.height(); ++y)
                std::memcpy(pixels->data() + size_t(y + dy) * stride + size_t(dx) * 4,
                            source + size_t(y) * visible.width() * 4, size_t(visible.width()) * 4);
            for (size_t i = 3; i < pixels->size(); i += 4)
                (*pixels)[i] = 0xff;
            buffer->busy = false;
            frame.width = rect.width();
            frame.height = rect.height();
            frame.stride = stride;
            frame.bgra = pixels->data();
            frame.owner = pixels;
        }
        frame.hostTime = hostTime;
        frame.idle = !first && !changed;
        first = false;
        send(std::move(frame));
    }
    m_dropped += missed;
    close(timer);
    if (!failure.isEmpty() && m_onError)
        m_onError(failure);
}

} // namespace corvelle
