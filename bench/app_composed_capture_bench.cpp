// Per-frame cost of the composed screen grab (X11ScreenComposer: ten windows drawn from their pixmaps
// straight into a shared-memory pixmap, as the capture does) against the plain root grab, on the display the program
// runs on, which must have a compositing manager (bench/composed_capture_bench.sh starts Xvfb and
// picom). Wall time per frame: the X server does the drawing. Goal: composed <= 1.3x root.
#include "app/platform/x11_connection.h"
#include "app/platform/x11_screen_capture.h"
#include "app/platform/x11_screen_composer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

using namespace corvelle;

struct Grabber {
    X11Connection x{QString()};
    xcb_shm_seg_t segment = 0;
    void *memory = nullptr;

    Grabber()
    {
        const xcb_screen_t *s = x.screen();
        const size_t size = size_t(s->width_in_pixels) * s->height_in_pixels * 4;
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        memory = shmat(id, nullptr, 0);
        segment = xcb_generate_id(x.get());
        xcb_shm_attach(x.get(), segment, uint32_t(id), 0);
        xcb_flush(x.get());
        shmctl(id, IPC_RMID, nullptr);
    }
    ~Grabber() { shmdt(memory); }

    bool grab(xcb_drawable_t drawable)
    {
        const xcb_screen_t *s = x.screen();
        auto *reply = xcb_shm_get_image_reply(x.get(),
            xcb_shm_get_image(x.get(), drawable, 0, 0, s->width_in_pixels, s->height_in_pixels, ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr);
        std::free(reply);
        while (xcb_generic_event_t *event = xcb_poll_for_event(x.get()))
            std::free(event);
        return reply != nullptr;
    }
};

void rootGrab(benchmark::State &state)
{
    Grabber g;
    for (auto _ : state)
        if (!g.grab(g.x.root()))
            state.SkipWithError("grab");
}

// The root grab as the capture takes it: with the pixel hash that tells a changed screen from a still one.
void rootGrabHashed(benchmark::State &state)
{
    Grabber g;
    const xcb_screen_t *s = g.x.screen();
    uint64_t hash = 0;
    for (auto _ : state) {
        if (!g.grab(g.x.root()))
            state.SkipWithError("grab");
        hash ^= X11ScreenCapture::pictureHash(static_cast<const uint32_t *>(g.memory), s->width_in_pixels, s->height_in_pixels);
    }
    benchmark::DoNotOptimize(hash);
}

// range(0): the share of the screen drawn again each frame, in percent (100: all of it, as while a
// window moves; 25: one of the windows, as while it plays a video).
void composedGrab(benchmark::State &state)
{
    Grabber g;
    const xcb_screen_t *s = g.x.screen();
    const QRect area(0, 0, int(s->width_in_pixels * state.range(0) / 100), s->height_in_pixels);
    auto composer = X11ScreenComposer::create(g.x.get(), g.x.screen(), g.x.screenNumber());
    if (!composer) {
        state.SkipWithError("no compositing manager");
        return;
    }
    // As the capture does: the screen is composed straight into the shared memory, as a pixmap of it.
    const xcb_pixmap_t pixmap = xcb_generate_id(g.x.get());
    xcb_shm_create_pixmap(g.x.get(), pixmap, g.x.root(), s->width_in_pixels, s->height_in_pixels, s->root_depth,
                          g.segment, 0);
    const int target = composer->addTarget(pixmap, QRect(0, 0, s->width_in_pixels, s->height_in_pixels));
    for (auto _ : state) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(g.x.get())) {
            composer->handleEvent(event);
            std::free(event);
        }
        composer->markChanged(area);
        composer->composeInto(target);
        std::free(xcb_get_input_focus_reply(g.x.get(), xcb_get_input_focus(g.x.get()), nullptr));
    }
    composer.reset();
    xcb_free_pixmap(g.x.get(), pixmap);
}

BENCHMARK(rootGrab)->UseRealTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(rootGrabHashed)->UseRealTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK(composedGrab)->Arg(100)->Arg(25)->UseRealTime()->MinTime(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Ten opaque windows over the screen, overlapping.
    std::vector<std::unique_ptr<QWidget>> windows;
    const QSize screen = QApplication::primaryScreen()->size();
    for (int i = 0; i < 10; ++i) {
        auto w = std::make_unique<QWidget>();
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, QColor::fromHsv(i * 36, 200, 220));
        w->setPalette(p);
        w->setGeometry(i * screen.width() / 14, i * screen.height() / 16, screen.width() / 2, screen.height() / 2);
        w->show();
        windows.push_back(std::move(w));
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        app.processEvents(QEventLoop::AllEvents, 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
