#pragma once

#include "app/recording/capture_target.h"
#include "app/recording/device_option.h"
#include "app/recording/recording_clock.h"
#include "app/recording/track_writer.h"
#include "core/model/geometry.h"
#include "core/model/input_event.h"
#include "core/storage/project_bundle.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// A display that can be recorded; `size` in points (pixels on X11).
struct DisplayOption {
    std::uint32_t id = 0;
    QString name;
    Size size;
    bool operator==(const DisplayOption &) const = default;
};

// A window that can be recorded. `bundleID` is the WM_CLASS instance on X11.
struct WindowOption {
    std::uint32_t id = 0;
    QString app;
    QString title;
    Size size;
    qint32 pid = 0;
    QString bundleID;
    bool operator==(const WindowOption &) const = default;
};


// The seams through which a take reaches the parts that other subsystems own. Each has a default that
// does nothing, so the engine records with whatever of them exists; the application installs its own.

// The display and window lists, screen access and one window's rectangle.
class RecordingSources
{
public:
    virtual ~RecordingSources() = default;
    virtual bool screenGranted() const = 0;
    // Calls back on the GUI thread; nothing when the lists could not be read (error text given).
    virtual void read(std::function<void(QList<DisplayOption>, QList<WindowOption>, std::optional<QString> error)> done) = 0;
    virtual std::uint32_t mainDisplayID() const = 0;
    // The display's rectangle in global points; nothing when it is unknown.
    virtual std::optional<Rect> displayBounds(std::uint32_t displayID) const = 0;
    // A window's frame in global points; nothing when it is gone.
    virtual std::optional<Rect> windowBounds(std::uint32_t windowID) const = 0;
    // The icon of a listed window's application: the last listing's icon of a window of that
    // process, else of that WM_CLASS instance; null when there is none.
    virtual QImage appIcon(qint32 pid, const QString &bundleID) const
    {
        Q_UNUSED(pid);
        Q_UNUSED(bundleID);
        return {};
    }
};

class CameraManager;
class RecordingController;

// What a take needs of the camera manager.
class TakeCamera
{
public:
    virtual ~TakeCamera() = default;
    virtual void start(const std::optional<QString> &deviceID) = 0;
    virtual void stop() = 0;
    // The device exists, is connected and not suspended.
    virtual bool isUsable(const QString &deviceID) const = 0;
    virtual QString name(const QString &deviceID) const = 0;
    virtual double aspectRatio() const = 0;
    virtual QList<DeviceOption> cameras() const = 0;
    virtual QList<DeviceOption> microphones() const = 0;
    // The system's default input as the sound device list gives it, with that list.
    virtual std::optional<QString> defaultMicrophone() const = 0;
    // Each new device list, on the GUI thread; the camera going away mid-use.
    virtual void watch(std::function<void()> camerasChanged, std::function<void()> microphonesChanged,
                       std::function<void(const QString &message)> lost) = 0;
    // Installs the take's camera writer (under the manager's writer lock).
    virtual void installWriter(std::shared_ptr<TrackWriter> writer) = 0;
    // Finishes and removes the installed writer; `done` on any thread with whether it has samples.
    virtual void finish(double endTime, std::function<void(bool hasSamples)> done) = 0;
    // The camera manager behind this camera, for the previews; null when there is none.
    virtual CameraManager *manager() { return nullptr; }
};

// A rectangle and, when the ratio was locked, an aspect: what the region picker returns.
using RegionPickDone = std::function<void(std::optional<Rect> rect, std::optional<CaptureAspect> aspect)>;

// The input-event recorder of one take.
class TakeEventRecorder
{
public:
    virtual ~TakeEventRecorder() = default;
    virtual void start() = 0;
    // Stops the tap and writes what is left to the journal.
    virtual void stop() = 0;
    virtual void mark(InputEventType type) = 0;
};
using EventRecorderFactory = std::function<std::unique_ptr<TakeEventRecorder>(
    std::shared_ptr<RecordingClock> clock, const QString &journalPath, std::function<Rect()> captureFrame)>;

// The Escape hot key of the countdown.
class TakeHotkeys
{
public:
    virtual ~TakeHotkeys() = default;
    virtual void armEscape(std::function<void()> action) = 0;
    virtual void disarmEscape() = 0;
};

// The floating panels of a take.
class TakeFloatingWindows
{
public:
    virtual ~TakeFloatingWindows() = default;
    // Hands over the controller the panels show, at the end of its constructor; no window opens here.
    virtual void attach(RecordingController &controller) { Q_UNUSED(controller); }
    virtual void showControlBar(std::uint32_t displayID) = 0;
    virtual void showOutline(const QString &label, std::function<std::optional<Rect>()> rect) = 0;
    virtual void showBubble(std::uint32_t displayID, Rect crop) = 0;
    virtual void showNotes(std::uint32_t displayID) = 0;
    virtual bool notesVisible() const = 0;
    virtual void hideNotes() = 0;
    virtual void showCountdown(int seconds, std::uint32_t displayID) = 0;
    virtual void hideCountdown() = 0;
    virtual void showMenuBarTimer(std::function<void()> onClick) = 0;
    virtual void setElapsed(double seconds) = 0;
    virtual void hideRecordingWindows() = 0;
    virtual void hideControlBar() = 0;
    // What the panels shown now cover of the screen, in root pixels (one point is one pixel on X11).
    virtual QList<QRect> panelFrames() const { return {}; }
    // The X windows of the panels (countdown, control bar, camera bubble, notes, outline) made so far.
    virtual QList<std::uint32_t> panelWindows() const { return {}; }
    // Opens the region picker over the display, starting from `region` (points of that display) and
    // `aspect`; `windows` empty lets the picker list them itself. Without a picker nothing opens and
    // `done` is never called.
    virtual void showRegionPicker(std::uint32_t displayID, CaptureAspect aspect, std::optional<Rect> region,
                                  std::optional<QList<std::pair<QString, Rect>>> windows, std::optional<Point> hover,
                                  RegionPickDone done)
    {
        Q_UNUSED(displayID);
        Q_UNUSED(aspect);
        Q_UNUSED(region);
        Q_UNUSED(windows);
        Q_UNUSED(hover);
        Q_UNUSED(done);
    }
};

// What the end of a take needs of the project documents, a layer this one cannot include: the
// thumbnail, and how far a screen movie a writer failed on can be played. Installed once by the
// application, read at the end of each take; missing parts are skipped.
struct TakeUpkeep {
    std::function<bool(const ProjectBundle &bundle)> writeThumbnail;
    std::function<double(const QString &moviePath)> readableDuration;
};
void installTakeUpkeep(TakeUpkeep upkeep);
TakeUpkeep takeUpkeep();

// The application's services: the platform's display and window lists, the camera manager fed by
// the camera and sound device lists, the input-event recorder, the process's hot keys.
std::unique_ptr<RecordingSources> makeX11RecordingSources();
std::unique_ptr<TakeCamera> makeCameraManagerCamera();
EventRecorderFactory inputEventRecorders();
std::unique_ptr<TakeHotkeys> makeProcessHotkeys();
// Stand-ins: a camera that never has a device, a journal of pause and resume marks only, no hot keys,
// no floating panels (until the floating-windows subsystem implements them).
std::unique_ptr<TakeCamera> makeNoCamera();
EventRecorderFactory markOnlyEventRecorders();
std::unique_ptr<TakeHotkeys> makeNoHotkeys();
std::unique_ptr<TakeFloatingWindows> makeNoFloatingWindows();

} // namespace corvelle
