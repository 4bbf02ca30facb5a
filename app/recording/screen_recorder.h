#pragma once

#include "app/recording/capture_target.h"
#include "app/recording/recording_clock.h"
#include "app/recording/track_writer.h"
#include "core/model/project.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// One take's picture and sound: X11 screen grabs and PulseAudio streams (system sound from the default
// sink's monitor, the chosen microphone), each fed into its TrackWriter on the capture threads. Made
// for one take, started once, stopped once; the session finishes the writers. GUI thread only, except
// the capture callbacks, which touch only the writers and the clock.
class ScreenRecorder : public QObject
{
    Q_OBJECT

public:
    explicit ScreenRecorder(std::shared_ptr<RecordingClock> clock, QObject *parent = nullptr);
    ~ScreenRecorder() override;

    // Resolves the target and starts capture on a worker thread; `done` runs on the GUI thread with an
    // error text ("That window isn't available any more.") or nothing. Writers made here stay when a
    // later step fails; they never receive a sample then.
    void start(const CaptureTarget &target, bool systemAudio, const std::optional<QString> &micDeviceID,
               const QString &folder, std::function<void(std::optional<QString> error)> done);
    // Our own panels on the screen (root pixels): their changes alone leave the screen still.
    void setOwnWindowAreas(const QList<QRect> &areas);
    // Our own windows, and whether desktop windows go too: left out of a display or region take where
    // the screen is composed (a compositing manager runs).
    void setOwnWindows(const QList<std::uint32_t> &windows, bool hideDesktop);
    // Stops every capture thread; the writers are left for the caller to finish.
    void stop();

    // Called on the GUI thread when capture ends on its own (window closed, display or sound server lost).
    std::function<void(const QString &message)> onError;

    Rect captureFrame() const { return m_captureFrame; }
    // The captured area now: a window's rectangle as the capture follows it.
    Rect currentCaptureFrame() const;
    Size pixelSize() const { return m_pixelSize; }
    SourceKind sourceKind() const { return m_sourceKind; }
    QString sourceName() const { return m_sourceName; }

    std::shared_ptr<TrackWriter> screenWriter() const;
    std::shared_ptr<TrackWriter> systemWriter() const;
    std::shared_ptr<TrackWriter> micWriter() const;
    int droppedFrames() const;
    // Grabs made while the clock ran (written or unchanged) and those handed to the writer: with no
    // drop, a take of t seconds took 60 t grabs whatever the screen showed.
    int grabsInTake() const;
    int framesWritten() const;

    static QString displayUnavailableText() { return QStringLiteral("That display isn't available."); }
    static QString windowUnavailableText() { return QStringLiteral("That window isn't available any more."); }
    static QString regionOffDisplayText() { return QStringLiteral("That region isn't on the display."); }

private:
    struct Backends;

    std::shared_ptr<RecordingClock> m_clock;
    std::shared_ptr<Backends> m_backends;
    Rect m_captureFrame;
    Size m_pixelSize;
    SourceKind m_sourceKind = SourceKind::display;
    QString m_sourceName;
};

} // namespace corvelle
