// Listing 200 client windows on a private Xvfb. No window manager runs: the benchmark publishes
// _NET_CLIENT_LIST itself, so only our listing is measured. Goal: median under 20 ms.
#include "app/platform/window_list.h"
#include "app/platform/x11_connection.h"

#include "support/test_servers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int windowCount = 200;

// A null connection means that the server did not start; the benchmarks check it before they list
// anything. The connection stays open on purpose, since an X server by default destroys a client's
// windows when its connection closes.
struct Screen {
    corvelle::test::XServer server;
    xcb_connection_t *connection = nullptr;
};

// 200 mapped windows with the properties a desktop application sets, a 32x32 and a 64x64 icon each.
Screen &screen()
{
    static std::unique_ptr<Screen> s = [] {
        auto s = std::make_unique<Screen>();
        if (!s->server.isRunning())
            return s;
        s->connection = xcb_connect(s->server.display().toLocal8Bit().constData(), nullptr);
        xcb_connection_t *c = s->connection;
        const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        using corvelle::internAtom;
        const xcb_atom_t netName = internAtom(c, "_NET_WM_NAME"), utf8 = internAtom(c, "UTF8_STRING"),
                         pid = internAtom(c, "_NET_WM_PID"), icon = internAtom(c, "_NET_WM_ICON"),
                         clientList = internAtom(c, "_NET_CLIENT_LIST");
        // _NET_WM_ICON holds its images back to back, each as width, height and then the ARGB
        // pixels. Here that makes 2 + 1024 + 2 + 4096 = 5124 values per window.
        std::vector<uint32_t> iconData = { 32, 32 };
        iconData.insert(iconData.end(), 32 * 32, 0xff2080c0u);
        iconData.push_back(64);
        iconData.push_back(64);
        iconData.insert(iconData.end(), 64 * 64, 0xff2080c0u);
        std::vector<xcb_window_t> windows;
        for (int i = 0; i < windowCount; ++i) {
            const xcb_window_t w = xcb_generate_id(c);
            // The remainders keep the positions within 1200 by 700, so they fit into int16_t, and
            // the windows overlap heavily. Window 199 lands at x = 1393 % 1200 = 193 and y = 995 %
            // 700 = 295.
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root->root, int16_t(i * 7 % 1200),
                int16_t(i * 5 % 700), 640, 400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0,
                nullptr);
            // The dash is not ASCII, so the title takes more bytes than characters. A property of
            // format 8 counts bytes, which is why the size is taken after the conversion to UTF-8.
            const QByteArray title = QStringLiteral("Document %1 — Editor").arg(i).toUtf8();
            xcb_change_property(
                c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, uint32_t(title.size()), title.constData());
            // WM_CLASS is two strings, each ended by a zero byte: 7 + 7 = 14 bytes. The length is
            // given outright because strlen would stop after the first "editor".
            xcb_change_property(
                c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 14, "editor\0Editor\0");
            const uint32_t p = 1000 + uint32_t(i);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pid, XCB_ATOM_CARDINAL, 32, 1, &p);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, icon, XCB_ATOM_CARDINAL, 32,
                uint32_t(iconData.size()), iconData.data());
            xcb_map_window(c, w);
            windows.push_back(w);
        }
        // Written once all the windows exist. With format 32 the length counts window ids, not
        // bytes.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root->root, clientList, XCB_ATOM_WINDOW, 32,
            uint32_t(windows.size()), windows.data());
        // The listing reads over another connection, so requests still waiting in this one would
        // be invisible to it. The server handles a client's requests in order, so this reply
        // proves that the earlier ones were processed. xcb leaves freeing the reply to the caller.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // round trip: all applied
        return s;
    }();
    return *s;
}

// The listing itself, on the calling thread, with its own connection as a refresh makes it.
void BM_WindowListQuery(benchmark::State &state)
{
    Screen &s = screen();
    if (!s.connection) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        const QList<corvelle::WindowInfo> windows = corvelle::WindowList::query(s.server.display());
        // A short listing would finish sooner and look like a better time, so it is reported as an
        // error.
        if (windows.size() != windowCount)
            state.SkipWithError("not every window was listed");
        benchmark::DoNotOptimize(windows);
    }
}
// The repetitions are what the median is taken over; only the aggregates are printed.
BENCHMARK(BM_WindowListQuery)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

// refresh() to the published answer on the GUI thread, through the worker.
void BM_WindowListRefresh(benchmark::State &state)
{
    Screen &s = screen();
    if (!s.connection) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    corvelle::WindowList list(s.server.display());
    QEventLoop loop;
    QObject::connect(&list, &corvelle::WindowList::refreshed, &loop, &QEventLoop::quit);
    // Waiting here keeps the first listing out of the timings, and keeps its signal from ending
    // the first timed wait too early.
    loop.exec(); // the first listing
    for (auto _ : state) {
        list.refresh();
        // quit() has no effect on a loop that is not running yet, so this relies on refreshed
        // arriving through the event loop and not from inside refresh().
        loop.exec();
    }
    // Checked once after the timed loop, so it covers the last listing published.
    if (list.windows().size() != windowCount)
        state.SkipWithError("not every window was listed");
}
BENCHMARK(BM_WindowListRefresh)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // No widgets are used, so the core application is enough; the refresh benchmark needs it for
    // its event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
