/*
 * Derives from a project, its events and its transcript all that drawing reads later, and answers
 * the per-frame question of which overlay placement shows. The constructor does the work in
 * dependency order: the follow path feeds the zoom path, the screen size feeds the layout, the
 * automatic speed-ups feed the timeline map, and that map feeds the mute ranges. Costly results
 * are taken from the previous scene when the recorded inputs match. Background pictures go through
 * a process-wide cache instead, so they outlive any one scene.
 */
#include "core/render/render_scene.h"

#include "core/automation/typing_detector.h"
#include "core/render/render_cache.h"
#include "core/storage/bundle_path.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvelle {

namespace {

// A sweep over the placements' starts and ends: between two of them the winner is the latest placement
// in the list that holds the time, kept in a max-heap of indices whose ended entries leave lazily.
std::vector<RenderScene::ShownSpan> shownSpans(const QList<OverlayPlacement> &placements)
{
    std::vector<double> bounds;
    for (const OverlayPlacement &p : placements) {
        // Empty and reversed ranges can never be shown, so they add no bounds here and are kept
        // out of the heap below.
        if (p.range.start < p.range.end) {
            bounds.push_back(p.range.start);
            bounds.push_back(p.range.end);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    // Without duplicates, every pair of neighbouring bounds encloses a stretch of nonzero length.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<qsizetype> order(size_t(placements.size()));
    for (qsizetype i = 0; i < placements.size(); ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return placements[a].range.start < placements[b].range.start; });
    std::vector<qsizetype> heap; // indices of started placements, the latest on top
    std::vector<RenderScene::ShownSpan> spans;
    size_t next = 0;
    for (size_t b = 0; b + 1 < bounds.size(); ++b) {
        const double start = bounds[b], end = bounds[b + 1];
        while (next < order.size() && placements[order[next]].range.start <= start) {
            const qsizetype i = order[next++];
            if (placements[i].range.start < placements[i].range.end) {
                heap.push_back(i);
                std::push_heap(heap.begin(), heap.end());
            }
        }
        // Checking the top is enough: an ended entry further down cannot win until it surfaces,
        // and it is removed then.
        while (!heap.empty() && !(start < placements[heap.front()].range.end)) {
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
        if (heap.empty())
            continue;
        // With placement 0 over 0 to 10 and placement 1 over 3 to 5, the bounds are 0, 3, 5 and
        // 10, and the winners are 0, 1 and 0 again.
        const qsizetype winner = heap.front();
        // Joins stretches split by a bound that did not change the winner. Exact equality works
        // because both values come from the same entry in bounds; after a gap they differ and a
        // new span begins.
        if (!spans.empty() && spans.back().placement == winner && spans.back().end == start)
            spans.back().end = end;
        else
            spans.push_back({start, end, winner});
    }
    return spans;
}

// Background pictures come from a path in project.json: keep what one file may cost bounded.
constexpr qint64 largestPictureFile = 256ll * 1024 * 1024;
constexpr int largestPictureSide = 16384;
// Phone photos reach 48 MP and more; they are decoded down to what the canvas needs.
constexpr qint64 largestSourcePixels = 100ll * 1000 * 1000;
// Applies to the decoded image, after any scaling, whereas the limit above applies to the size
// stored in the file.
constexpr qint64 largestPicturePixels = 40ll * 1000 * 1000;

// Whether `previous` was built from this very event list (a shared copy), which is all that lets the
// work done on the events carry over.
bool builtFromSameEvents(const RenderScene *previous, const QList<InputEvent> &events)
{
    // The previous scene holds its own copy of the list, so an edit elsewhere detaches and no
    // longer shares storage. An equal list built separately counts as different, which costs a
    // rescan but never gives a stale result.
    return previous && previous->pathEvents.isSharedWith(events) && previous->pathEvents.size() == events.size();
}

} // namespace

namespace BackgroundImages {

// Checks run from cheap to costly: file facts, then the cache, then the size in the picture's
// header, and only then the decoding.
QImage load(const QString &path, QSize fill)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile() || info.size() > largestPictureFile)
        return {};
    // A few decoded pictures of at most 160 MB each.
    static BoundedCache<QImage> cache(3);
    // File size and modification time make a replaced picture miss the cache, and the fill size is
    // included because it decides the decoded resolution.
    const QByteArray key = path.toUtf8() + '|' + QByteArray::number(info.size()) + '|'
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '|' + QByteArray::number(fill.width())
        + 'x' + QByteArray::number(fill.height());
    // A hit may hold a null image, which is a remembered failure and is returned as such.
    if (auto hit = cache.find(key))
        return *hit;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    QImage image;
    // Some formats cannot tell their size before decoding. Those are read anyway and judged by the
    // checks after the read.
    if (!size.isValid()
        || (size.width() <= largestPictureSide && size.height() <= largestPictureSide
            && qint64(size.width()) * size.height() <= largestSourcePixels)) {
        if (size.isValid() && fill.isValid()) {
            // Aspect fill of the canvas, in the file's stored orientation; never scaled up.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                fill.transpose();
            // The larger ratio makes the picture cover both sides. For 8192 by 6144 and a fill of
            // 4096 by 2304 the ratios are 0.5 and 0.375, so it decodes at 4096 by 3072.
            const double scale = std::max(double(fill.width()) / size.width(), double(fill.height()) / size.height());
            if (scale < 1)
                reader.setScaledSize(QSize(std::max(1, int(std::ceil(size.width() * scale))),
                    std::max(1, int(std::ceil(size.height() * scale)))));
            // Qt's default limit (128 MB) would refuse a whole 48 MP photo before scaling it.
            reader.setAllocationLimit(int(qint64(size.width()) * size.height() * 4 / (1024 * 1024)) + 64);
        }
        image = reader.read();
        // Also catches pictures that were not scaled: without a fill, 10000 by 8000 passes the
        // source limit but exceeds this one.
        if (!image.isNull() && qint64(image.width()) * image.height() > largestPicturePixels)
            image = QImage();
        if (!image.isNull() && (image.width() > largestPictureSide || image.height() > largestPictureSide))
            image = QImage();
        if (!image.isNull())
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Failures are remembered too, so a bad file is not decoded again for every new scene.
    cache.insert(key, image);
    return image;
}

} // namespace BackgroundImages

RenderScene::RenderScene(const Project &project, const QList<InputEvent> &events, bool hasCamera,
    std::optional<QString> bundleFolder, const std::optional<Transcript> &transcript, const RenderScene *previous)
    : project(project)
    , hasCamera(hasCamera)
    , bundleURL(std::move(bundleFolder))
    , overlays(project.edits, events, transcript, builtFromSameEvents(previous, events) ? &previous->overlays : nullptr)
{
    const double duration = combinedDuration(project);
    // The first recording's size stands for the whole project; a project without recordings gets
    // 1920 by 1080.
    screenSize = project.clips.isEmpty() ? QSizeF(1920, 1080) : project.clips.first().pixelSize.toQSizeF();
    recordings = RecordingTimeline(project.clips);

    const bool follows = std::any_of(project.edits.zooms.begin(), project.edits.zooms.end(),
        [](const ZoomSegment &zoom) { return zoom.followCursor; });
    pathEvents = events;
    pathDuration = duration;
    cursorSmoothing = project.cursor.smoothing;
    cursorSmoothingRanges = CursorSmoothing::ranges(project.edits.speeds);
    // The previous scene is read only during construction. What it lends is copied or held by
    // shared pointer, so it may be destroyed afterwards.
    const bool sameEvents = builtFromSameEvents(previous, events);
    const bool sameTrack = sameEvents && previous->pathDuration == duration;
    // A hidden cursor still needs its path when some zoom follows it.
    if (project.cursor.kind != CursorKind::hidden || follows) {
        if (sameTrack && previous->cursorPath && previous->cursorSmoothing == cursorSmoothing
            && previous->cursorSmoothingRanges == cursorSmoothingRanges)
            cursorPath = previous->cursorPath;
        else
            cursorPath = std::make_shared<const CursorPath>(events, duration, cursorSmoothing, cursorSmoothingRanges);
    }
    // Smoothing is fixed and no speed ranges are passed, so changing the cursor's smoothing or the
    // speeds leaves this path reusable.
    if (sameTrack && previous->followPath)
        followPath = previous->followPath;
    else
        followPath = std::make_shared<const CursorPath>(events, duration, 0.95, QList<TimeRange>());
    zoomPath = ZoomPath(project.edits.zooms, followPath, 0.9);
    // The lower limit of 1 on the height avoids a division by zero.
    layout = LayoutEngine(project.look, project.camera, project.edits.layouts,
        screenSize.width() / std::max(screenSize.height(), 1.0), hasCamera);

    // With several recordings the voice ranges must be moved onto the joined timeline; a single
    // recording's ranges are used as they stand. If it has none, the list stays empty.
    if (project.clips.size() > 1)
        typingSpeech = combinedVoiceRanges(project);
    else if (!project.clips.isEmpty() && project.clips.first().voiceRanges)
        typingSpeech = *project.clips.first().voiceRanges;
    typingSettings = project.edits.typingSpeedUp;
    // The settings and speech are stored even when the result is reused, because the next scene
    // compares against them.
    if (sameEvents && previous->typingSettings == typingSettings && previous->typingSpeech == typingSpeech)
        autoSpeeds = previous->autoSpeeds;
    else
        autoSpeeds = TypingDetector::speedSegments(events, typingSettings, typingSpeech);
    timeline = TimelineMap(duration, project.edits, autoSpeeds);
    // The namespace is needed because the member of the same name hides the function.
    overlayPlacements = corvelle::overlayPlacements(project);
    // The spans hold indices into overlayPlacements, so that list must not be reordered or changed
    // after this.
    shownOverlaySpans = shownSpans(overlayPlacements);
    muteRanges = SpeedMute::ranges(timeline, project.edits.speeds);

    const Background &background = project.look.background;
    // Decoding for the largest export canvas lets one cached picture serve smaller canvases of the
    // same aspect too.
    if (background.kind == BackgroundKind::image && background.imagePath)
        backgroundImage = BackgroundImages::load(
            *background.imagePath, canvasSize(project.look.canvasAspect, BackgroundImages::largestCanvasShortSide).toQSizeF().toSize());
}

std::shared_ptr<const RenderScene> RenderScene::make(const Project &project, const QList<InputEvent> &events,
    bool hasCamera, std::optional<QString> bundleFolder, const std::optional<Transcript> &transcript,
    const RenderScene *previous)
{
    return std::make_shared<const RenderScene>(
        project, events, hasCamera, std::move(bundleFolder), transcript, previous);
}

// Each path appears once, in the order of first use. Callouts whose file does not resolve inside
// the bundle are left out, and without a bundle the list is empty.
QStringList RenderScene::shapeFiles() const
{
    QStringList files;
    if (!bundleURL)
        return files;
    for (const Callout &callout : project.edits.callouts) {
        if (!callout.svgFile)
            continue;
        if (const auto path = BundlePath::resolve(*bundleURL, *callout.svgFile); path && !files.contains(*path))
            files.append(*path);
    }
    return files;
}

// A binary search that relies on the spans being sorted and not overlapping. It finds the first
// span starting after t, so only the one before it can hold t. With spans 0 to 3 and 3 to 5, time
// 3 selects the second.
std::optional<OverlayPlacement> RenderScene::overlayPlacement(double t) const
{
    const auto after = std::upper_bound(shownOverlaySpans.begin(), shownOverlaySpans.end(), t,
        [](double time, const ShownSpan &span) { return time < span.start; });
    if (after == shownOverlaySpans.begin())
        return std::nullopt;
    const ShownSpan &span = *(after - 1);
    // Rejects a time in a gap between spans or past the last one.
    if (!(t < span.end))
        return std::nullopt;
    return overlayPlacements.at(span.placement);
}

} // namespace corvelle
