#include "app/recording/recording_services.h"

#include "app/platform/audio_device_list.h"
#include "app/platform/camera_list.h"
#include "app/platform/camera_source.h"
#include "app/platform/display_list.h"
#include "app/platform/window_list.h"
#include "app/platform/x11_screen_capture.h"
#include "app/recording/camera_manager.h"
#include "app/recording/event_recorder.h"
#include "app/recording/hotkeys.h"
#include "app/recording/recording_controller.h"
#include "core/storage/event_journal.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace corvelle {

namespace {

// Display and window lists are made by the first read() and kept, while the X connection is opened
// by the first screenGranted(). Code that uses m_connection must call screenGranted() first, as
// windowBounds() does.
class X11RecordingSources final : public RecordingSources
{
public:
    ~X11RecordingSources() override
    {
        // Null when nobody ever asked for screen access or for a window's bounds.
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool screenGranted() const override
    {
        // Screen access on X11 is a display we can connect to. The connection is kept, so the check
        // costs nothing while the server lives; a lost one is tried afresh.
        if (m_connection && !xcb_connection_has_error(m_connection))
            return true;
        // A connection in error still owns its object, so it is released before the pointer is
        // overwritten.
        if (m_connection)
            xcb_disconnect(m_connection);
        // xcb_connect returns an object even when it fails, never null, so success has to be read
        // from the error state. The null name selects the display in the DISPLAY environment
        // variable.
        m_connection = xcb_connect(nullptr, nullptr);
        return !xcb_connection_has_error(m_connection);
    }

    // Searches the last listing twice, by process first and by application ID second, so a match
    // on the process wins even when another window with the same ID comes earlier in the list.
    QImage appIcon(qint32 pid, const QString &bundleID) const override
    {
        // There is no listing to search until read() has been called once.
        if (!m_windows)
            return {};
        const QList<WindowInfo> windows = m_windows->windows();
        // A pid of 0 skips this pass, otherwise it would match listed windows that carry 0
        // themselves. Windows without an icon are passed over, so a later window of the same
        // process can still supply one.
        if (pid != 0)
            for (const WindowInfo &w : windows)
                if (w.pid == pid && !w.icon.isNull())
                    return w.icon;
        if (!bundleID.isEmpty())
            for (const WindowInfo &w : windows)
                if (w.appID == bundleID && !w.icon.isNull())
                    return w.icon;
        return {};
    }

    void read(std::function<void(QList<DisplayOption>, QList<WindowOption>, std::optional<QString>)> done) override
    {
        // The two lists are made together, so testing one covers both. They outlive the call
        // because appIcon() searches them later.
        if (!m_displays) {
            m_displays = std::make_unique<DisplayList>();
            m_windows = std::make_unique<WindowList>();
        }
        // Both lists refresh on their workers; the answer goes out when both have published.
        auto pending = std::make_shared<int>(2);
        // Runs once per list: the first call takes the count from 2 to 1 and returns, the second
        // reaches 0 and builds the answer. The count needs no lock, as both slots run on the
        // thread the lists belong to.
        auto finish = [this, pending, done] {
            if (--*pending > 0)
                return;
            QList<DisplayOption> displays;
            for (const DisplayInfo &d : m_displays->displays())
                displays.append({d.id, d.name, Size{double(d.geometry.width()), double(d.geometry.height())}});
            QList<WindowOption> windows;
            for (const WindowInfo &w : m_windows->windows()) {
                RecordingController::WindowFacts facts;
                facts.onScreen = w.onScreen;
                facts.normalOrDialog = w.type == WindowType::normal || w.type == WindowType::dialog;
                facts.size = Size{double(w.geometry.width()), double(w.geometry.height())};
                facts.pid = w.pid;
                // The rule for what counts as recordable is kept in RecordingController; this
                // process's own ID goes in beside the window's facts.
                if (RecordingController::isRecordableWindow(facts, qint32(getpid())))
                    windows.append({w.id, w.appName, w.title, facts.size, w.pid, w.appID});
            }
            // This source reports no error text; when nothing is recordable the lists simply
            // arrive empty.
            done(displays, windows, std::nullopt);
        };
        // Single shot, because a later refresh would otherwise run this finish again, take its
        // count below zero and call an old `done` once more. The lists are the context objects, so
        // destroying this source drops the connections and the captured `this` is not used
        // afterwards.
        QObject::connect(m_displays.get(), &DisplayList::refreshed, m_displays.get(), finish, Qt::SingleShotConnection);
        QObject::connect(m_windows.get(), &WindowList::refreshed, m_windows.get(), finish, Qt::SingleShotConnection);
        // Refreshing comes after both connections, so a list that publishes quickly is not missed.
        m_displays->refresh();
        m_windows->refresh();
    }

    // Prefers the monitor marked primary, falls back to the first one listed, and gives 0 when
    // there are no monitors.
    std::uint32_t mainDisplayID() const override
    {
        const auto monitors = X11ScreenCapture::monitors();
        for (const auto &m : monitors)
            if (m.primary)
                return m.id;
        return monitors.empty() ? 0 : monitors.front().id;
    }

    // Asks for the monitors on each call, so a changed layout shows up without a read().
    std::optional<Rect> displayBounds(std::uint32_t displayID) const override
    {
        for (const auto &m : X11ScreenCapture::monitors())
            if (m.id == displayID)
                return Rect{double(m.rect.x()), double(m.rect.y()), double(m.rect.width()), double(m.rect.height())};
        return std::nullopt;
    }

    std::optional<Rect> windowBounds(std::uint32_t windowID) const override
    {
        // The outline asks three times a second for the whole take: the kept connection serves it.
        if (!screenGranted())
            return std::nullopt;
        // Taken after screenGranted(), which may have replaced the connection.
        xcb_connection_t *c = m_connection;
        std::optional<Rect> result;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // Errors of a window that is gone are taken here, so none piles up on the kept connection.
        xcb_generic_error_t *geometryError = nullptr;
        xcb_generic_error_t *translateError = nullptr;
        // Geometry supplies just the size: its x and y are relative to the parent, which is often
        // the window manager's frame.
        auto *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, windowID), &geometryError);
        // Translating the window's own corner (0, 0) to the root gives its place on the screen. A
        // window at (1, 24) inside a frame at (100, 50) comes out at (101, 74).
        auto *t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windowID, screen->root, 0, 0), &translateError);
        // A window can vanish between the two requests, so both replies are needed for a result.
        if (g && t)
            result = Rect{double(t->dst_x), double(t->dst_y), double(g->width), double(g->height)};
        // Replies and errors are allocated by xcb and belong to the caller; whichever stayed null
        // is harmless to free.
        std::free(g);
        std::free(t);
        std::free(geometryError);
        std::free(translateError);
        return result;
    }

private:
    std::unique_ptr<DisplayList> m_displays;
    std::unique_ptr<WindowList> m_windows;
    // Mutable so that the const queries can open the connection on demand and replace a lost one.
    mutable xcb_connection_t *m_connection = nullptr;
};

// The camera manager, fed by the platform's camera and sound device lists. The manager is made
// without lists of its own: these are the only ones, so the devices are watched and read once.
class CameraManagerCamera final : public TakeCamera
{
public:
    // The manager is the context of both connections and each slot hands over a whole list, not a
    // difference, so a device that went away is simply absent from the next one.
    CameraManagerCamera()
        : m_manager([](const QString &id) { return CameraSource::create(id); })
        , m_cameraList(QStringLiteral("/dev"))
    {
        // Every listing, as the manager's own lists would: the first one counts as listed even when empty.
        QObject::connect(&m_cameraList, &CameraList::refreshed, &m_manager, [this] {
            QList<DeviceOption> cameras;
            for (const CameraInfo &c : m_cameraList.cameras())
                cameras.append({c.id, c.name});
            m_manager.publishCameras(cameras);
        });
        // Only a connected server's listing: the empty lists of a server not yet started, or one that
        // went away, are no listing, and repairing the microphone choice against them would lose it.
        QObject::connect(&m_audioList, &AudioDeviceList::devicesChanged, &m_manager, [this] {
            if (!m_audioList.isConnected())
                return;
            QList<DeviceOption> microphones;
            for (const AudioDevice &d : m_audioList.microphones())
                microphones.append({d.id, d.name});
            m_manager.publishMicrophones(microphones, m_audioList.defaultMicrophoneID());
        });
    }
    // Remembers the device before starting it, because aspectRatio() asks the manager about this
    // same one. stop() leaves it in place, so the ratio still answers for the last device started.
    void start(const std::optional<QString> &id) override
    {
        m_current = id;
        m_manager.start(id);
    }
    void stop() override { m_manager.stop(); }
    bool isUsable(const QString &id) const override
    {
        // Held in a local so that begin and end belong to the same list.
        const auto cameras = m_manager.cameras();
        return std::any_of(cameras.begin(), cameras.end(), [&](const DeviceOption &d) { return d.id == id; });
    }
    // Gives an empty name for a device that is not in the manager's list.
    QString name(const QString &id) const override
    {
        for (const auto &d : m_manager.cameras())
            if (d.id == id)
                return d.name;
        return {};
    }
    double aspectRatio() const override { return m_manager.dimensions(m_current); }
    QList<DeviceOption> cameras() const override { return m_manager.cameras(); }
    QList<DeviceOption> microphones() const override { return m_manager.microphones(); }
    // Reads the sound device list directly, and gives nothing both while the server is not
    // connected and when it names no default.
    std::optional<QString> defaultMicrophone() const override
    {
        if (!m_audioList.isConnected())
            return std::nullopt;
        const QString id = m_audioList.defaultMicrophoneID();
        return id.isEmpty() ? std::nullopt : std::optional(id);
    }
    // Connections add up: a second call leaves the first callbacks in place. They last as long as
    // the manager, so whatever the callbacks capture must stay valid that long or be guarded.
    void watch(std::function<void()> camerasChanged, std::function<void()> microphonesChanged,
               std::function<void(const QString &)> lost) override
    {
        QObject::connect(&m_manager, &CameraManager::camerasChanged, &m_manager, camerasChanged);
        QObject::connect(&m_manager, &CameraManager::microphonesChanged, &m_manager, microphonesChanged);
        QObject::connect(&m_manager, &CameraManager::cameraLost, &m_manager, lost);
    }
    void installWriter(std::shared_ptr<TrackWriter> writer) override { m_manager.setTrackWriter(std::move(writer)); }
    void finish(double endTime, std::function<void(bool)> done) override { m_manager.finish(endTime, std::move(done)); }
    CameraManager *manager() override { return &m_manager; }

private:
    // Declared before the lists so that it is destroyed after them: neither list can signal into a
    // manager that is gone.
    CameraManager m_manager;
    CameraList m_cameraList;
    AudioDeviceList m_audioList;
    std::optional<QString> m_current;
};

// The input-event recorder of the take; a window take's frame follows the window.
class InputEventRecorder final : public TakeEventRecorder
{
public:
    // `frame` must be callable, since it is asked for the starting rectangle right here. It has
    // been moved into m_frame by then, so the body has to use the member.
    InputEventRecorder(std::shared_ptr<RecordingClock> clock, const QString &journal, std::function<Rect()> frame)
        : m_frame(std::move(frame))
    {
        const EventClock eventClock = EventClock::of(clock);
        m_recorder = std::make_unique<EventRecorder>(eventClock, journal, rectF(m_frame()));
    }
    void start() override
    {
        m_recorder->start();
        // The callback carries its own copy of the frame function and does not depend on this
        // object's address.
        m_recorder->followFrame([frame = m_frame] { return rectF(frame()); }, 100);
    }
    void stop() override { m_recorder->stop(); }
    void mark(InputEventType type) override { m_recorder->mark(type); }

private:
    static QRectF rectF(const Rect &r) { return QRectF(r.x, r.y, r.width, r.height); }
    std::function<Rect()> m_frame;
    std::unique_ptr<EventRecorder> m_recorder;
};

// Holds no state: all instances drive the one shared Hotkeys, and destroying an instance does not
// disarm Escape, so whoever arms it must disarm it.
class ProcessHotkeys final : public TakeHotkeys
{
public:
    void armEscape(std::function<void()> action) override { Hotkeys::shared().armEscape(std::move(action)); }
    void disarmEscape() override { Hotkeys::shared().disarmEscape(); }
};

// With isUsable() false, a session marks no camera in use, and so shows no bubble and names no
// camera file in the project.
class NoCamera final : public TakeCamera
{
public:
    void start(const std::optional<QString> &) override {}
    void stop() override {}
    bool isUsable(const QString &) const override { return false; }
    QString name(const QString &) const override { return {}; }
    // A session computes the camera crop from this even when no camera is in use, so it has to be
    // a real ratio.
    double aspectRatio() const override { return 16.0 / 9.0; }
    QList<DeviceOption> cameras() const override { return {}; }
    QList<DeviceOption> microphones() const override { return {}; }
    std::optional<QString> defaultMicrophone() const override { return std::nullopt; }
    void watch(std::function<void()>, std::function<void()>, std::function<void(const QString &)>) override {}
    void installWriter(std::shared_ptr<TrackWriter>) override {}
    // Must still answer: the controller counts this reply along with those of the track writers,
    // and a take would never finish or tear down without it. The answer comes before the call
    // returns.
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
        // Stamped in the take's own time, not wall time.
        event.t = m_clock->now();
        event.type = type;
        try {
            // Each mark is appended as it happens, so stop() has nothing left to write.
            EventJournal::appendLines({event}, m_journal);
        } catch (...) {
            // The journal is best effort; the take goes on.
        }
    }

private:
    std::shared_ptr<RecordingClock> m_clock;
    QString m_journal;
};

// The countdown runs on the controller's timers and goes on without Escape; the action is dropped
// uncalled.
class NoHotkeys final : public TakeHotkeys
{
public:
    void armEscape(std::function<void()>) override {}
    void disarmEscape() override {}
};

// Draws nothing but remembers whether notes were asked for, so notesVisible() agrees with the show
// and hide calls before it.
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
    // Notes count among the recording windows, so the flag is cleared here as well as in
    // hideNotes().
    void hideRecordingWindows() override { m_notes = false; }
    void hideControlBar() override {}

private:
    bool m_notes = false;
};

} // namespace

namespace {
std::mutex upkeepLock;
// Call with upkeepLock held, and do not keep the reference after releasing it. Being a local
// static, the value is built on first use, whatever the order of static initialisation.
TakeUpkeep &installedUpkeep()
{
    static TakeUpkeep upkeep;
    return upkeep;
}
} // namespace

// Replaces the whole set: a member left empty here clears the one installed earlier.
void installTakeUpkeep(TakeUpkeep upkeep)
{
    std::lock_guard guard(upkeepLock);
    installedUpkeep() = std::move(upkeep);
}

// Returns a copy, so the caller runs the functions without holding the lock; the end of a take
// does this on a pool thread. Before an install both members are empty and must be tested before
// use.
TakeUpkeep takeUpkeep()
{
    std::lock_guard guard(upkeepLock);
    return installedUpkeep();
}

std::unique_ptr<RecordingSources> makeX11RecordingSources() { return std::make_unique<X11RecordingSources>(); }
std::unique_ptr<TakeCamera> makeCameraManagerCamera() { return std::make_unique<CameraManagerCamera>(); }
std::unique_ptr<TakeHotkeys> makeProcessHotkeys() { return std::make_unique<ProcessHotkeys>(); }

EventRecorderFactory inputEventRecorders()
{
    // Captures nothing, so one factory serves many takes, each getting a recorder with its own
    // clock, journal and frame.
    return [](std::shared_ptr<RecordingClock> clock, const QString &journal, std::function<Rect()> frame) {
        return std::make_unique<InputEventRecorder>(std::move(clock), journal, std::move(frame));
    };
}
std::unique_ptr<TakeCamera> makeNoCamera() { return std::make_unique<NoCamera>(); }
std::unique_ptr<TakeHotkeys> makeNoHotkeys() { return std::make_unique<NoHotkeys>(); }
std::unique_ptr<TakeFloatingWindows> makeNoFloatingWindows() { return std::make_unique<NoFloatingWindows>(); }

EventRecorderFactory markOnlyEventRecorders()
{
    // The frame function is ignored because a mark sets just a time and a type, no position.
    return [](std::shared_ptr<RecordingClock> clock, const QString &journal, std::function<Rect()>) {
        return std::make_unique<MarkOnlyEventRecorder>(std::move(clock), journal);
    };
}

} // namespace corvelle
