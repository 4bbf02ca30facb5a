// What the user sees: the real main window under an X server of its own (bench/end_to_end_bench.sh
// starts Xvfb and openbox), driven with XTest input from a thread of its own while the application runs
// on the main thread, the time from the input until the preview's pixels change read by polling them
// with MIT-SHM GetImage. Per case p50, p95, the slowest and the misses (no change within a second),
// with the 1-minute load average before and after (goal: p95 at most 16.7 ms at a load below 4, and
// not above 20 ms below 8):
// - cursor: a click on a cursor tile of the Overlays tab, Arrow and Dot in turn
// - padding: one step of a drag of the Layout tab's "Padding" slider
// - zoom level: a tap on a level chip of the selected zoom's card, 1.5x and 3x in turn
// - typing: a character typed into the text field of a selected text callout
// Usage: bench_app_end_to_end take|hour [samples]. "take" is a 20 s 1080p60 recording with one zoom and
// one text callout; "hour" is the one-hour project of the other benchmarks (a 640x360 recording at
// 5 fps with 300 zooms, 500 callouts and 1,000 cuts).
#include "bench/hour_project.h"
#include "app/application.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/editor/callout_editor.h"
#include "app/editor/card_chips.h"
#include "app/editor/editor_view.h"
#include "app/editor/player_layer_view.h"
#include "app/editor/segment_editors.h"
#include "app/inspector/overlays_tab.h"
#include "app/state/app_state.h"
#include "app/ui/rp_slider.h"
#include "app/ui/slider_row.h"
#include "core/render/render_scene.h"
#include "core/storage/project_bundle.h"
#include "support/media_fixture.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace corvelle {
namespace {

using Clock = std::chrono::steady_clock;

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().split(' ').value(0).toDouble();
}

// Runs f on the GUI thread and waits for it.
void onGui(const std::function<void()> &f)
{
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

template <typename W> W *findWidget(const std::function<bool(W *)> &accept = {})
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *w = dynamic_cast<W *>(widget); w && w->isVisible() && (!accept || accept(w)))
            return w;
    return nullptr;
}

QPoint globalCentre(const QWidget *widget, QRectF local)
{
    return widget->mapToGlobal(local.center().toPoint());
}

// A pointer path across the screen at 30 Hz, so the cursor shows wherever the playhead is.
EventLog pointerPath(double seconds)
{
    QList<InputEvent> events;
    for (int i = 0; i < int(seconds * 30); ++i)
        events.append(InputEvent { .t = i / 30.0, .type = InputEventType::move, .x = 0.5 + 0.3 * std::sin(i * 0.01), .y = 0.5 });
    return EventLog(events);
}

// The bundle of a project kind, or empty when the media could not be made.
QString makeBundle(const QString &kind, const QString &folder)
{
    const QString bundle = QDir(folder).filePath(kind + QStringLiteral(".corvelle"));
    test::MediaFixtureOptions options;
    double seconds = 20;
    if (kind == QStringLiteral("hour")) {
        options.fps = 5;
        options.seconds = seconds = 3600;
    } else {
        options.width = 1920;
        options.height = 1080;
        options.seconds = seconds;
    }
    const std::optional<test::MediaFixture> fixture = test::writeMediaBundle(bundle, options);
    if (!fixture)
        return {};
    Project project = fixture->project;
    if (kind == QStringLiteral("hour")) {
        bench::addHourEdits(project);
    } else {
        project.edits.zooms.append(ZoomSegment(5, 15, 2, Point { 0.5, 0.5 }, true, false));
        project.edits.add(Callout(QUuid::createUuid(), CalloutKind::text, 5, 15, Rect { 0.58, 0.62, 0.2, 0.08 },
            QStringLiteral("Click Save"), project.edits.textStyles.value(1).id, std::nullopt));
    }
    const ProjectBundle target(bundle);
    target.writeProject(project);
    target.writeEvents(pointerPath(seconds));
    return bundle;
}

// With CORVELLE_E2E_PAINTS set, which widgets repaint during a case and how many pixels, to find the
// views that repaint what an edit did not change.
class PaintCounter : public QObject {
public:
    // When the last input went out, for the paint lines' times.
    static inline std::atomic<Clock::rep> inputAt { 0 };

    struct Count {
        int events = 0;
        qint64 pixels = 0;
    };
    std::map<QString, Count> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (qEnvironmentVariableIsSet("CORVELLE_E2E_PAINTS_ALL")) {
                const QRect box = static_cast<QPaintEvent *>(event)->region().boundingRect();
                const QPoint at = widget->mapTo(widget->window(), box.topLeft());
                const double ms = std::chrono::duration<double, std::milli>(
                    Clock::now().time_since_epoch() - Clock::duration(inputAt.load())).count();
                std::fprintf(stderr, "    %6.1f ms paint %s %s %d,%d %dx%d\n", ms, widget->metaObject()->className(),
                    qPrintable(widget->objectName()), at.x(), at.y(), box.width(), box.height());
            }
            Count &count = counts[QString::fromLatin1(watched->metaObject()->className())];
            ++count.events;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                count.pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

struct Figures {
    QString name;
    std::vector<double> ms;
    int misses = 0;
    double loadBefore = 0;
    double loadAfter = 0;
};

class Driver {
public:
    explicit Driver(int samples)
        : m_samples(samples)
    {
    }

    void run()
    {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x)) {
            m_error = QStringLiteral("no X display");
            quit();
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
        while (!QCoreApplication::instance())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!prepare()) {
            quit();
            return;
        }
        cursorCase();
        paddingCase();
        zoomCase();
        typingCase();
        xcb_disconnect(m_x);
        quit();
    }

    const std::vector<Figures> &figures() const { return m_figures; }
    const QString &error() const { return m_error; }

private:
    static void quit()
    {
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }

    // Waits for the editor to show the project's frame at a time where the zoom and the callout are
    // on screen, with the Overlays tab open.
    bool prepare()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        bool ready = false;
        while (!ready && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            onGui([&] {
                EditorView *editor = findWidget<EditorView>();
                PlayerLayerView *preview = findWidget<PlayerLayerView>();
                if (!editor || !preview || !editor->app().document() || editor->app().player().duration() <= 0)
                    return;
                m_app = &editor->app();
                ready = true;
            });
        }
        if (!ready) {
            m_error = QStringLiteral("the editor did not show the project within 120 s");
            return false;
        }
        onGui([&] {
            m_app->setShowPermissions(false);
            findWidget<EditorView>()->window()->showMaximized();
            ProjectDocument *doc = m_app->document();
            const Edits &edits = doc->project().edits;
            const ZoomSegment &zoom = edits.zooms.value(edits.zooms.size() > 10 ? 10 : 0);
            m_zoom = zoom.id;
            const double at = zoom.start + 1.2;
            for (const Callout &callout : edits.callouts)
                if (callout.kind == CalloutKind::text && callout.start <= at && at < callout.end)
                    m_callout = callout.id;
            m_app->player().seek(doc->scene()->timeline.outputTimeClamped(at));
            m_app->setInspectorTab(InspectorTab::overlays);
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        onGui([&] {
            const PlayerLayerView *preview = findWidget<PlayerLayerView>();
            m_preview = QRect(preview->mapToGlobal(QPoint(0, 0)), preview->size());
        });
        if (!attachPixels()) {
            m_error = QStringLiteral("the X server offers no shared-memory images");
            return false;
        }
        if (m_callout.isNull() || m_zoom.isNull()) {
            m_error = QStringLiteral("no zoom and text callout at the measured time");
            return false;
        }
        return true;
    }

    // The preview's pixels, read with MIT-SHM GetImage into a shared segment: the server copies them
    // there instead of down the socket, so polling competes less with the application for the server.
    bool attachPixels()
    {
        m_size = size_t(m_preview.width()) * size_t(m_preview.height()) * 4;
        const int id = shmget(IPC_PRIVATE, m_size, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        m_pixels = static_cast<uint8_t *>(shmat(id, nullptr, 0));
        m_segment = xcb_generate_id(m_x);
        xcb_generic_error_t *error = xcb_request_check(m_x, xcb_shm_attach_checked(m_x, m_segment, uint32_t(id), 0));
        shmctl(id, IPC_RMID, nullptr);
        free(error);
        return m_pixels != reinterpret_cast<uint8_t *>(-1) && !error;
    }

    bool read()
    {
        const auto cookie = xcb_shm_get_image(m_x, m_root, int16_t(m_preview.x()), int16_t(m_preview.y()),
            uint16_t(m_preview.width()), uint16_t(m_preview.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0);
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(m_x, cookie, nullptr);
        free(reply);
        return reply != nullptr;
    }

    bool differs(const std::vector<uint8_t> &from) { return read() && std::memcmp(m_pixels, from.data(), m_size) != 0; }

    // The preview once it has stopped changing for 150 ms (at most 2 s).
    std::vector<uint8_t> settled()
    {
        read();
        std::vector<uint8_t> last(m_pixels, m_pixels + m_size);
        auto stableSince = Clock::now();
        const auto deadline = stableSince + std::chrono::seconds(2);
        while (Clock::now() - stableSince < std::chrono::milliseconds(150) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            if (differs(last)) {
                last.assign(m_pixels, m_pixels + m_size);
                stableSince = Clock::now();
            }
        }
        return last;
    }

    // Sends the input and returns the milliseconds until the preview differs from `before`; -1 after 1 s.
    double timed(const std::vector<uint8_t> &before, const std::function<void()> &input)
    {
        const auto start = Clock::now();
        PaintCounter::inputAt = start.time_since_epoch().count();
        input();
        xcb_flush(m_x);
        while (Clock::now() - start < std::chrono::seconds(1)) {
            if (differs(before)) {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (qEnvironmentVariableIsSet("CORVELLE_E2E_PAINTS_ALL"))
                    std::fprintf(stderr, "    %6.1f ms the preview changed\n", ms);
                return ms;
            }
            // A pause between reads leaves the server to the application most of the time.
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
        return -1;
    }

    void move(QPoint p) { xcb_test_fake_input(m_x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(p.x()), int16_t(p.y()), 0); }
    void button(bool down) { xcb_test_fake_input(m_x, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0); }
    void click(QPoint p)
    {
        move(p);
        button(true);
        button(false);
    }
    void key(uint8_t code)
    {
        xcb_test_fake_input(m_x, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    uint8_t keycodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_x);
        const auto cookie = xcb_get_keyboard_mapping(m_x, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(m_x, cookie, nullptr);
        uint8_t found = 0;
        if (reply) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
            const int per = reply->keysyms_per_keycode;
            for (int code = setup->min_keycode; code <= setup->max_keycode && !found; ++code)
                for (int i = 0; i < per; ++i)
                    if (syms[(code - setup->min_keycode) * per + i] == keysym) {
                        found = uint8_t(code);
                        break;
                    }
            free(reply);
        }
        return found;
    }

    // One case: `input(i)` sends sample i's input.
    void measure(const QString &name, const std::function<void(int)> &input)
    {
        Figures figures;
        figures.name = name;
        figures.loadBefore = loadAverage();
        std::unique_ptr<PaintCounter> paints;
        if (qEnvironmentVariableIsSet("CORVELLE_E2E_PAINTS")) {
            onGui([&] {
                paints = std::make_unique<PaintCounter>();
                qApp->installEventFilter(paints.get());
            });
        }
        for (int i = 0; i < m_samples; ++i) {
            const std::vector<uint8_t> before = settled();
            const double ms = timed(before, [&] { input(i); });
            if (ms < 0)
                ++figures.misses;
            else
                figures.ms.push_back(ms);
        }
        figures.loadAfter = loadAverage();
        if (paints) {
            onGui([&] {
                qApp->removeEventFilter(paints.get());
                std::fprintf(stderr, "paints during %s (%d samples):\n", qPrintable(name), m_samples);
                for (const auto &[widget, count] : paints->counts)
                    std::fprintf(stderr, "  %-28s %5d events %10lld px\n", qPrintable(widget), count.events, count.pixels);
                paints.reset();
            });
        }
        m_figures.push_back(figures);
    }

    void cursorCase()
    {
        QPoint arrow;
        QPoint dot;
        onGui([&] {
            const CursorKindTiles *tiles = findWidget<CursorKindTiles>();
            if (!tiles)
                return;
            arrow = globalCentre(tiles, tiles->tileRect(0));
            dot = globalCentre(tiles, tiles->tileRect(2));
        });
        if (arrow.isNull())
            return;
        measure(QStringLiteral("cursor tile"), [&](int i) { click(i % 2 == 0 ? dot : arrow); });
    }

    void paddingCase()
    {
        onGui([&] { m_app->setInspectorTab(InspectorTab::layout); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        QRect strip;
        onGui([&] {
            const RPSlider *padding = findWidget<RPSlider>([](RPSlider *s) { return s->objectName() == QStringLiteral("padding"); });
            if (padding)
                strip = QRect(padding->strip()->mapToGlobal(QPoint(0, 0)), padding->strip()->size());
        });
        if (strip.isEmpty())
            return;
        // Pressing writes the value under the pointer; each step moves 6 px one way, then back.
        const QPoint from(strip.left() + strip.width() / 4, strip.center().y());
        move(from);
        button(true);
        xcb_flush(m_x);
        measure(QStringLiteral("padding drag step"), [&](int i) { move(from + QPoint(i % 2 == 0 ? 6 : 0, 0)); });
        button(false);
        xcb_flush(m_x);
    }

    void zoomCase()
    {
        onGui([&] {
            m_app->setInspectorTab(InspectorTab::overlays);
            m_app->document()->setSelection(TimelineSelection::zoom(m_zoom));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        QPoint low;
        QPoint high;
        onGui([&] {
            const ZoomEditor *editor = findWidget<ZoomEditor>();
            if (!editor || editor->levelChips().size() < 3)
                return;
            const CardChip *a = editor->levelChips()[0];
            const CardChip *b = editor->levelChips()[2];
            low = globalCentre(a, a->rect());
            high = globalCentre(b, b->rect());
        });
        if (low.isNull())
            return;
        measure(QStringLiteral("zoom level chip"), [&](int i) { click(i % 2 == 0 ? high : low); });
    }

    void typingCase()
    {
        onGui([&] { m_app->document()->setSelection(TimelineSelection::callout(m_callout)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        QPoint field;
        onGui([&] {
            const CalloutEditor *editor = findWidget<CalloutEditor>();
            if (editor && editor->textField())
                field = globalCentre(editor->textField(), editor->textField()->rect());
        });
        if (field.isNull())
            return;
        click(field);
        xcb_flush(m_x);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // "a" and BackSpace in turn keep the text's length.
        const uint8_t a = keycodeOf(0x61);
        const uint8_t backspace = keycodeOf(0xff08);
        if (!a || !backspace)
            return;
        measure(QStringLiteral("callout typing"), [&](int i) { key(i % 2 == 0 ? a : backspace); });
    }

    int m_samples;
    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_root = 0;
    AppState *m_app = nullptr;
    QUuid m_zoom;
    QUuid m_callout;
    QRect m_preview;
    uint8_t *m_pixels = nullptr;
    size_t m_size = 0;
    xcb_shm_seg_t m_segment = 0;
    std::vector<Figures> m_figures;
    QString m_error;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const size_t low = size_t(std::floor(rank));
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - double(low));
}

} // namespace
} // namespace corvelle

int main(int argc, char **argv)
{
    using namespace corvelle;
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("take");
    const int samples = argc > 2 ? std::max(atoi(argv[2]), 2) : 30;
    if (kind != QStringLiteral("take") && kind != QStringLiteral("hour")) {
        std::fprintf(stderr, "usage: %s take|hour [samples]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: run bench/end_to_end_bench.sh\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    test::TestEnvironment environment;
    QTemporaryDir folder;
    QString bundle;
    {
        // The fixture generator needs an application object; the application makes its own later.
        int fixtureArgc = 1;
        QCoreApplication fixtureApp(fixtureArgc, argv);
        bundle = makeBundle(kind, folder.path());
    }
    if (bundle.isEmpty()) {
        std::fprintf(stderr, "the %s fixture could not be made\n", qPrintable(kind));
        return 1;
    }
    Driver driver(samples);
    std::thread thread([&driver] { driver.run(); });
    QByteArray program(argv[0]);
    QByteArray open("-open");
    QByteArray path = bundle.toLocal8Bit();
    char *arguments[] = { program.data(), open.data(), path.data(), nullptr };
    const int status = runApplication(3, arguments);
    thread.join();
    if (!driver.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(driver.error()));
        return 1;
    }
    std::printf("%-18s %-5s %4s %8s %8s %8s %7s  %s\n", "case", "proj", "n", "p50 ms", "p95 ms", "max ms", "misses", "load 1-min");
    for (const auto &f : driver.figures())
        std::printf("%-18s %-5s %4zu %8.1f %8.1f %8.1f %7d  %.2f -> %.2f\n", qPrintable(f.name), qPrintable(kind), f.ms.size(),
            percentile(f.ms, 0.5), percentile(f.ms, 0.95), f.ms.empty() ? 0.0 : *std::max_element(f.ms.begin(), f.ms.end()),
            f.misses, f.loadBefore, f.loadAfter);
    return status;
}
