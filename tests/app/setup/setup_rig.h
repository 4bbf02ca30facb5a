/*
 * Builds an AppState whose recorder is put together from fakes, so a test can drive the setup
 * screen and read back what it asked for. SetupRig gives AppState a factory for the recorder; when
 * that runs, it moves the fakes into the recorder's services and keeps raw pointers to some of
 * them for the test. Those pointers are null until the factory has run, and valid only while the
 * recorder that owns the fakes lives. The permission probes are shared instead, so a test can
 * change an answer at any time through the rig.
 */
#pragma once

// The record setup screen on a controller of fakes: sources a test fills, a camera whose manager
// runs the synthetic test pattern, floating windows that count region pickers, and permission probes
// a test sets.
#include "app/platform/permission_probes.h"
#include "app/platform/synthetic_camera.h"
#include "app/recording/camera_manager.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "app/recording/fake_recording_services.h"

#include <atomic>

namespace corvelle::test {

// The settable answers are atomic, so a test may change one while another thread is reading it.
// They start out granted; input monitoring is fixed at true.
class SetupProbes : public PermissionProbes {
public:
    bool screenCapture() override { return screen; }
    DeviceAccess camera() override { return cameraAccess; }
    DeviceAccess microphone() override { return microphoneAccess; }
    bool inputMonitoring() override { return true; }
    std::atomic<bool> screen = true;
    std::atomic<DeviceAccess> cameraAccess = DeviceAccess::granted;
    std::atomic<DeviceAccess> microphoneAccess = DeviceAccess::granted;
};

// A camera whose manager opens the synthetic camera for any id it lists.
class PatternCamera final : public TakeCamera {
public:
    // The factory ignores the id it is passed, so which cameras exist is decided by the published
    // list alone.
    PatternCamera()
        : m_manager([](const QString &) { return std::make_unique<SyntheticCamera>(SyntheticCamera::Mode { QSize(640, 360), 30 }); })
    {
        m_manager.publishDevices({ { QString::fromLatin1(SyntheticCamera::deviceID), QStringLiteral("Test pattern camera") } },
            { { QStringLiteral("mic1"), QStringLiteral("Desk microphone") } });
    }
    void start(const std::optional<QString> &id) override
    {
        // Counted before the manager is called, so a start that then fails still shows up in the
        // count.
        ++starts;
        m_manager.start(id);
    }
    void stop() override
    {
        ++stops;
        m_manager.stop();
    }
    bool isUsable(const QString &id) const override
    {
        // Looks in the manager's current list, so an id that was not published is unusable.
        for (const DeviceOption &d : m_manager.cameras())
            if (d.id == id)
                return true;
        return false;
    }
    QString name(const QString &) const override { return {}; }
    double aspectRatio() const override { return 16.0 / 9.0; }
    QList<DeviceOption> cameras() const override { return m_manager.cameras(); }
    QList<DeviceOption> microphones() const override { return m_manager.microphones(); }
    std::optional<QString> defaultMicrophone() const override { return std::nullopt; }
    void watch(std::function<void()>, std::function<void()>, std::function<void(const QString &)>) override { }
    void installWriter(std::shared_ptr<TrackWriter>) override { }
    // Reports false from inside the call itself, so the caller must be ready for its callback to
    // run before finish() returns.
    void finish(double, std::function<void(bool)> done) override { done(false); }
    CameraManager *manager() override { return &m_manager; }

    int starts = 0;
    int stops = 0;

private:
    CameraManager m_manager;
};

class PickerFloating final : public TakeFloatingWindows {
public:
    void showControlBar(std::uint32_t) override { }
    void showOutline(const QString &, std::function<std::optional<Rect>()>) override { }
    void showBubble(std::uint32_t, Rect) override { }
    void showNotes(std::uint32_t) override { }
    bool notesVisible() const override { return false; }
    void hideNotes() override { }
    void showCountdown(int, std::uint32_t) override { }
    void hideCountdown() override { }
    void showMenuBarTimer(std::function<void()>) override { }
    void setElapsed(double) override { }
    void hideRecordingWindows() override { }
    void hideControlBar() override { }
    void showRegionPicker(std::uint32_t, CaptureAspect, std::optional<Rect>, std::optional<QList<std::pair<QString, Rect>>>,
        std::optional<Point>, RegionPickDone done) override
    {
        // No picker opens. The callback is kept so that a test can answer in the user's place; a
        // second request replaces the first one's callback, which is then no longer reachable
        // here.
        ++pickers;
        lastDone = std::move(done);
    }
    int pickers = 0;
    RegionPickDone lastDone;
};

struct SetupRig {
    // The fakes hold a pointer to this log. It is declared before app, so it is destroyed after
    // the recorder that owns them.
    FakeLog log;
    // Stays null when the rig is built with realScreen, since no fake sources are made then.
    FakeSources *sources = nullptr;
    PatternCamera *camera = nullptr;
    PickerFloating *floating = nullptr;
    std::shared_ptr<SetupProbes> probes = std::make_shared<SetupProbes>();
    QList<QUrl> openedSettings;
    std::unique_ptr<AppState> app;

    // `realScreen`: the X display's own sources instead of the fake lists.
    explicit SetupRig(bool realScreen = false)
    {
        // The callbacks below capture this, so the rig must stay at the address where it was
        // built.
        AppServices services;
        services.permissions.probes = probes;
        services.permissions.openSettings = [this](const QUrl &url) { openedSettings.append(url); };
        services.installHotkeys = [] { };
        services.makeRecorder = [this, realScreen] {
            RecordingController::Services rec;
            if (realScreen) {
                rec.sources = makeX11RecordingSources();
            } else {
                auto fakeSources = std::make_unique<FakeSources>(&log);
                // The pointer is taken before the move, which leaves fakeSources empty.
                sources = fakeSources.get();
                rec.sources = std::move(fakeSources);
            }
            auto pattern = std::make_unique<PatternCamera>();
            camera = pattern.get();
            rec.camera = std::move(pattern);
            rec.hotkeys = std::make_unique<FakeHotkeys>(&log);
            auto picker = std::make_unique<PickerFloating>();
            floating = picker.get();
            rec.floating = std::move(picker);
            rec.eventRecorders = markOnlyEventRecorders();
            rec.defaultMicrophone = [] { return std::optional<QString>(); };
            return std::make_unique<RecordingController>(std::move(rec));
        };
        // Built last, when the fields that the callbacks write to are ready.
        app = std::make_unique<AppState>(services);
    }
    RecordingController &rec() { return app->recorder(); }
};

} // namespace corvelle::test
