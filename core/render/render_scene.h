#pragma once

#include "core/automation/cursor_path.h"
#include "core/model/input_event.h"
#include "core/model/overlay_lanes.h"
#include "core/model/project.h"
#include "core/model/recording_timeline.h"
#include "core/model/time_range.h"
#include "core/model/timeline_map.h"
#include "core/model/transcript.h"
#include "core/render/layout_engine.h"
#include "core/render/overlay_renderer.h"
#include "core/render/zoom_path.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>
#include <optional>

namespace corvelle {

// Everything drawing and composition derive from one state of a project, computed once: the screen
// size, the cursor tracks, the zoom path, the layout engine, the timeline map, the automatic typing
// speed-ups, the joined recordings, the ranges to silence, the overlay-lane placements, the decoded
// background picture and the plan of chips and captions.
//
// Immutable after construction and shared by std::shared_ptr<const RenderScene>: the main thread and
// any number of compositor threads read it at once without locks. Times are joined-source seconds,
// except muteRanges, which are output seconds.
class RenderScene {
public:
    // Cannot fail. `events` are the events of all recordings on the joined timeline; `bundleFolder` is
    // the project's bundle (needed for SVG callouts); `transcript` may be absent.
    // `previous`, the scene this one replaces, lends what depends only on inputs that stayed the same:
    // its cursor paths (the very same event list, the duration, the smoothing and the speed ranges it
    // smooths around), its typing speed-ups (the same event list, typing settings and speech) and its
    // keystroke chips (the same event list and mode). Rescanning the events is most of a scene's cost
    // on a long recording; the result equals a scene built without `previous`.
    RenderScene(const Project &project, const QList<InputEvent> &events, bool hasCamera,
        std::optional<QString> bundleFolder, const std::optional<Transcript> &transcript,
        const RenderScene *previous = nullptr);

    static std::shared_ptr<const RenderScene> make(const Project &project, const QList<InputEvent> &events,
        bool hasCamera, std::optional<QString> bundleFolder, const std::optional<Transcript> &transcript,
        const RenderScene *previous = nullptr);

    // The placement whose range holds t (start <= t < end); the later one in the list wins.
    std::optional<OverlayPlacement> overlayPlacement(double t) const;

    // The SVG files the shape callouts draw, resolved inside the bundle (for SVGShape::settle).
    QStringList shapeFiles() const;

    Project project;
    QSizeF screenSize;
    bool hasCamera = false;
    // Drawn cursor and its clicks; absent when the cursor is hidden and no zoom follows it.
    std::shared_ptr<const CursorPath> cursorPath;
    // Smoothed at 0.95 for zooms and crops that follow the cursor; always built.
    std::shared_ptr<const CursorPath> followPath;
    // What the two paths were built from, so the next scene can tell whether they still hold. The event
    // list is compared by identity (a shared copy), not element by element.
    QList<InputEvent> pathEvents;
    double pathDuration = 0;
    double cursorSmoothing = 0;
    QList<TimeRange> cursorSmoothingRanges;
    ZoomPath zoomPath;
    LayoutEngine layout;
    TimelineMap timeline;
    QList<SpeedSegment> autoSpeeds;
    // What autoSpeeds were found from besides the events.
    TypingSpeedUp typingSettings;
    QList<TimeRange> typingSpeech;
    RecordingTimeline recordings;
    QList<TimeRange> muteRanges;
    QList<OverlayPlacement> overlayPlacements;
    // Where each placement is the one shown: spans in time order, each with the index of the placement
    // that wins there, so overlayPlacement() searches instead of scanning every lane each frame.
    struct ShownSpan {
        double start;
        double end;
        qsizetype placement;
    };
    std::vector<ShownSpan> shownOverlaySpans;
    // Null when the look has no image background or its file cannot be read or decoded.
    QImage backgroundImage;
    std::optional<QString> bundleURL;
    OverlayPlan overlays;
};

// Decoding of image-background files, which project.json names by absolute path: only regular files,
// read with a size and pixel limit, decoded once per path, size and modification time in a bounded,
// thread-safe cache. A null image when the file cannot be used. A larger picture is decoded down to
// the size that fills `fill` (the largest canvas it will be drawn on), keeping its aspect.
namespace BackgroundImages {
// The short side of the largest export canvas (2160p).
inline constexpr int largestCanvasShortSide = 2160;
QImage load(const QString &path, QSize fill = {});
}

} // namespace corvelle
