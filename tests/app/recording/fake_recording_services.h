/*
 * Stands in for the services around a RecordingController, so that tests can run takes without a
 * camera, floating windows or global hotkeys. FakeRig builds the fakes, hands their ownership to
 * the controller and keeps plain pointers through which a test sets answers and fires callbacks.
 * The camera, floating window and hotkey fakes append to one shared log, which shows the order of
 * calls across services. Their callbacks run directly inside the call that triggers them, so no
 * event loop is needed for the fakes themselves.
 */
#pragma once

#include "app/recording/recording_controller.h"

#include <QStringList>

namespace corvelle::test {

// Services a test controls; the log records what the controller asked of them, in order.
struct FakeLog {
    QStringList calls;
};

class FakeSources final : public RecordingSources
{
public:
    explicit FakeSources(FakeLog *log) : m_log(log) {}
    bool granted = true;
    // The id 7 is also what mainDisplayID returns, and the size matches displayBounds, so the
    // default display is consistent across the three.
    QList<DisplayOption> displays{{7, QStringLiteral("Built-in"), Size{1440, 900}}};
    QList<WindowOption> windows;
    std::optional<QString> error;
    bool screenGranted() const override { return granted; }
    // Answers before it returns, with the values the fields hold at that moment. A change by the
    // test shows at the next read.
    void read(std::function<void(QList<DisplayOption>, QList<WindowOption>, std::optional<QString>)> done) override
    {
        done(displays, windows, error);
    }
    std::uint32_t mainDisplayID() const override { return 7; }
    std::optional<Rect> displayBounds(std::uint32_t) const override { return Rect{0, 0, 1440, 900}; }
    std::optional<Rect> windowBounds(std::uint32_t) const override { return std::nullopt; }

private:
    FakeLog *m_log;
};

class FakeCamera final : public TakeCamera
{
public:
    explicit FakeCamera(FakeLog *log) : m_log(log) {}
    QList<DeviceOption> list;
    // A start without a device is logged as "camera.start none".
    void start(const std::optional<QString> &id) override { m_log->calls.append("camera.start " + id.value_or("none")); }
    void stop() override { m_log->calls.append("camera.stop"); }
    bool isUsable(const QString &) const override { return false; }
    QString name(const QString &) const override { return {}; }
    double aspectRatio() const override { return 16.0 / 9.0; }
    QList<DeviceOption> cameras() const override { return list; }
    QList<DeviceOption> microphones() const override { return {}; }
    std::optional<QString> defaultMicrophone() const override { return std::nullopt; }
    // Keeps the last callback alone, so a test can report a lost device; the other two are dropped
    // and will not be called.
    void watch(std::function<void()>, std::function<void()>, std::function<void(const QString &)> lost) override
    {
        onLost = std::move(lost);
    }
    // Empty until watch has been called, and calling an empty std::function throws.
    std::function<void(const QString &)> onLost;
    void installWriter(std::shared_ptr<TrackWriter>) override {}
    // Reports at once that no camera file was written, in keeping with installWriter, which
    // ignores its writer.
    void finish(double, std::function<void(bool)> done) override { done(false); }

private:
    FakeLog *m_log;
};

class FakeFloating final : public TakeFloatingWindows
{
public:
    explicit FakeFloating(FakeLog *log) : m_log(log) {}
    void showControlBar(std::uint32_t) override {}
    void showOutline(const QString &, std::function<std::optional<Rect>()>) override {}
    void showBubble(std::uint32_t, Rect) override {}
    // The notes count as visible and the call is logged before onShowNotes runs, so code in that
    // callback already sees notesVisible return true.
    void showNotes(std::uint32_t) override
    {
        m_notes = true;
        m_log->calls.append("notes.show");
        if (onShowNotes)
            onShowNotes();
    }
    bool notesVisible() const override { return m_notes; }
    void hideNotes() override { m_notes = false; m_log->calls.append("notes.hide"); }
    void showCountdown(int n, std::uint32_t) override { m_log->calls.append("countdown " + QString::number(n)); }
    void hideCountdown() override {}
    void showMenuBarTimer(std::function<void()>) override {}
    void setElapsed(double) override {}
    // Hides the notes too but adds no "notes.hide" to the log, unlike hideNotes.
    void hideRecordingWindows() override { m_notes = false; }
    void hideControlBar() override {}
    QList<std::uint32_t> panelWindows() const override { return windows; }
    QList<std::uint32_t> windows; // what the panels' windows are
    std::function<void()> onShowNotes; // a test's notes window shows

private:
    FakeLog *m_log;
    bool m_notes = false;
};

class FakeHotkeys final : public TakeHotkeys
{
public:
    explicit FakeHotkeys(FakeLog *log) : m_log(log) {}
    // The armed action, which a test calls to press Escape. It is empty before arming and again
    // after disarming.
    std::function<void()> escape;
    void armEscape(std::function<void()> action) override { escape = std::move(action); m_log->calls.append("escape.arm"); }
    void disarmEscape() override { escape = nullptr; m_log->calls.append("escape.disarm"); }

private:
    FakeLog *m_log;
};

// A controller on fakes; `realScreen` keeps the X11 sources (for the tests under a real X server).
struct FakeRig {
    // Declared before the controller, so it is destroyed after it: the fakes that the controller
    // owns hold this object's address.
    FakeLog log;
    // Stays null when the rig uses the real screen. The four pointers do not own their fakes and
    // are valid as long as the controller keeps its services.
    FakeSources *sources = nullptr;
    FakeCamera *camera = nullptr;
    FakeHotkeys *hotkeys = nullptr;
    FakeFloating *floating = nullptr;
    // The journal each take starts, mark-only unless a test sets another before its first take.
    EventRecorderFactory eventRecorders = markOnlyEventRecorders();
    // Declared last so that it is destroyed first, while the log and the recorder factory it
    // reaches are still there.
    std::unique_ptr<RecordingController> controller;

    explicit FakeRig(bool realScreen = false, std::optional<QString> defaultMic = std::nullopt)
    {
        RecordingController::Services services;
        if (!realScreen) {
            auto fakeSources = std::make_unique<FakeSources>(&log);
            // The plain pointer has to be taken before the move, which leaves fakeSources empty.
            // The other fakes follow the same order.
            sources = fakeSources.get();
            services.sources = std::move(fakeSources);
        } else {
            services.sources = makeX11RecordingSources();
        }
        auto fakeCamera = std::make_unique<FakeCamera>(&log);
        camera = fakeCamera.get();
        services.camera = std::move(fakeCamera);
        auto fakeHotkeys = std::make_unique<FakeHotkeys>(&log);
        hotkeys = fakeHotkeys.get();
        services.hotkeys = std::move(fakeHotkeys);
        auto fakeFloating = std::make_unique<FakeFloating>(&log);
        floating = fakeFloating.get();
        services.floating = std::move(fakeFloating);
        // Looks up eventRecorders at each call instead of copying it now, which is why a test can
        // replace it after the rig is built. An emptied factory gives a take no recorder.
        services.eventRecorders = [this](std::shared_ptr<RecordingClock> clock, const QString &journal,
                                         std::function<Rect()> frame) {
            return eventRecorders ? eventRecorders(std::move(clock), journal, std::move(frame)) : nullptr;
        };
        services.defaultMicrophone = [defaultMic] { return defaultMic; };
        controller = std::make_unique<RecordingController>(std::move(services));
    }
    FakeRig(const FakeRig &) = delete; // the controller's services call back into this rig
    FakeRig &operator=(const FakeRig &) = delete;
};

} // namespace corvelle::test
