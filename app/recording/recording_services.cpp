#include "app/recording/recording_services.h"

#include "app/platform/x11_screen_capture.h"
#include "core/storage/event_journal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace corvelle {

namespace {

class X11RecordingSources final : public RecordingSources
{
public:
    bool screenGranted() const override
    {
        // Screen access on X11 is a display we can connect to.
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return ok;
    }

    void read(std::function<void(QList<DisplayOption>, QList<WindowOption>, std::optional<QString>)> done) override
    {
        QThreadPool::globalInstance()->start([done = std::move(done)] {
            QList<DisplayOption> displays;
            for (const X11Monitor &m : X11ScreenCapture::monitors())
                displays.append({m.id, m.name, Size{double(m.rect.width()), double(m.rect.height())}});
            QMetaObject::invokeMethod(
                qApp, [done, displays] { done(displays, {}, std::nullopt); }, Qt::QueuedConnection);
        });
    }

    std::uint32_t mainDisplayID() const override
    {
        const auto monitors = X11ScreenCapture::monitors();
        for (const auto &m : monitors)
            if (m.primary)
                return m.id;
        return monitors.empty() ? 0 : monitors.front().id;
    }

    std::optional<Rect> displayBounds(std::uint32_t displayID) const override
    {
        for (const auto &m : X11ScreenCapture::monitors())
            if (m.id == displayID)
                return Rect{double(m.rect.x()), double(m.rect.y()), double(m.rect.width()), double(m.rect.height())};
        return std::nullopt;
    }

    std::optional<Rect> windowBounds(std::uint32_t windowID) const override
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        std::optional<Rect> result;
        if (!xcb_connection_has_error(c)) {
            xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, windowID), nullptr);
            auto *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windowID, screen->root, 0, 0), nullptr);
            if (g && t)
                result = Rect{double(t->dst_x), double(t->dst_y), double(g->width), double(g->height)};
            std::free(g);
            std::free(t);
        }
        xcb_disconnect(c);
        return result;
    }
};

class NoCamera final : public TakeCamera
{
public:
    void start(const std::optional<QString> &) override {}
    void stop() override {}
    bool isUsable(const QString &) const override { return false; }
    QString name(const QString &) const override { return {}; }
    double aspectRatio() const override { return 16.0 / 9.0; }
    QList<DeviceOption> cameras() const override { return {}; }
    void installWriter(std::shared_ptr<TrackWriter>) override {}
    void finish(double, std::function<void(bool)> done) override
    {
        if (done)
            done(false);
    }
};

// Writes the pause and resume marks a take needs even without an input tap.
class MarkOnlyEventRecorder final : public TakeEventRecorder
{
public:
    MarkOnlyEventRecorder(std::shared_ptr<RecordingClock> clock, QString journal)
        : m_clock(std::move(clock))
        , m_journal(std::move(journal))
    {
    }
    void start() override {}
    void stop() override {}
    void mark(InputEventType type) override
    {
        InputEvent event;
        event.t = m_clock->now();
        event.type = type;
        try {
            EventJournal::appendLines({event}, m_journal);
        } catch (...) {
            // The journal is best effort; the take goes on.
        }
    }

private:
    std::shared_ptr<RecordingClock> m_clock;
    QString m_journal;
};

class NoHotkeys final : public TakeHotkeys
{
public:
    void armEscape(std::function<void()>) override {}
    void disarmEscape() override {}
};

class NoFloatingWindows final : public TakeFloatingWindows
{
public:
    void showControlBar(std::uint32_t) override {}
    void showOutline(const QString &, std::function<std::optional<Rect>()>) override {}
    void showBubble(std::uint32_t, Rect) override {}
    void showNotes(std::uint32_t) override { m_notes = true; }
    bool notesVisible() const override { return m_notes; }
    void hideNotes() override { m_notes = false; }
    void showCountdown(int, std::uint32_t) override {}
    void hideCountdown() override {}
    void showMenuBarTimer(std::function<void()>) override {}
    void setElapsed(double) override {}
    void hideRecordingWindows() override { m_notes = false; }
    void hideControlBar() override {}

private:
    bool m_notes = false;
};

} // namespace

std::unique_ptr<RecordingSources> makeX11RecordingSources() { return std::make_unique<X11RecordingSources>(); }
std::unique_ptr<TakeCamera> makeNoCamera() { return std::make_unique<NoCamera>(); }
std::unique_ptr<TakeHotkeys> makeNoHotkeys() { return std::make_unique<NoHotkeys>(); }
std::unique_ptr<TakeFloatingWindows> makeNoFloatingWindows() { return std::make_unique<NoFloatingWindows>(); }

EventRecorderFactory markOnlyEventRecorders()
{
    return [](std::shared_ptr<RecordingClock> clock, const QString &journal, std::function<Rect()>) {
        return std::make_unique<MarkOnlyEventRecorder>(std::move(clock), journal);
    };
}

} // namespace corvelle
