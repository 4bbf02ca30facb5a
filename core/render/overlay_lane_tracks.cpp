/*
 * Gives each overlay lane its own composition tracks and fills them one timeline piece at a time.
 * makeOverlayLaneTracks loads the clips and adds the tracks; insertOverlayPiece then lays the
 * overlapping parts of those clips into them, with empty time between. The lane's pos entries
 * remember how far each track has been written, so pieces must arrive in output order.
 */
#include "core/render/overlay_lane_tracks.h"

#include "core/model/overlay_lanes.h"

#include <algorithm>

namespace corvelle::CompositionBuilder {

namespace {

MediaTime t(double seconds)
{
    return MediaTime::fromSeconds(seconds);
}

} // namespace

QList<std::shared_ptr<OverlayLaneTracks>> makeOverlayLaneTracks(
    const Project &project, Composition &composition, AssetLoader &loader)
{
    QList<std::shared_ptr<OverlayLaneTracks>> result;
    const QList<OverlayPlacement> placements = overlayPlacements(project);
    // Lanes in the project's order, so the tracks (and the instruction's source list) follow it.
    for (const OverlayLane &lane : project.overlayLanes) {
        QList<OverlayLaneTracks::Item> items;
        for (const OverlayPlacement &placement : placements) {
            if (placement.laneID != lane.id)
                continue;
            ClipTracks tracks = loader.loadClipTracks(placement.clip, project);
            // A clip without a screen track is left out entirely, even if it has sound.
            if (tracks.screen)
                items.append({ placement.range, std::move(tracks) });
        }
        // Checked before any track is added, so a lane with nothing to show leaves no empty track
        // in the composition.
        if (items.isEmpty())
            continue;
        CompositionTrack *video = composition.addTrack(MediaType::video);
        if (!video)
            continue;
        auto tracks = std::make_shared<OverlayLaneTracks>();
        tracks->id = lane.id;
        tracks->video = video;
        // Audio tracks are added only if some clip needs them; insertOverlayPiece skips null ones.
        // These checks must come before `items` is moved away.
        if (std::any_of(items.begin(), items.end(), [](const auto &i) { return i.tracks.mic.has_value(); }))
            tracks->mic = composition.addTrack(MediaType::audio);
        if (std::any_of(
                items.begin(), items.end(), [](const auto &i) { return i.tracks.system.has_value(); }))
            tracks->sys = composition.addTrack(MediaType::audio);
        tracks->items = std::move(items);
        result.append(tracks);
    }
    return result;
}

void insertOverlayPiece(const TimelinePiece &piece, const MediaTime &outputStart,
    const MediaTime &outputLength, bool retimed, OverlayLaneTracks &lane)
{
    // The piece's source ends may come in either order; a..b is the ascending span.
    const double a = std::min(piece.sourceStart, piece.sourceEnd);
    const double b = std::max(piece.sourceStart, piece.sourceEnd);
    const MediaTime span = t(b - a);

    QList<const OverlayLaneTracks::Item *> selected;
    for (const OverlayLaneTracks::Item &item : lane.items) {
        if (item.range.start < b && a < item.range.end)
            selected.append(&item);
    }
    // pos stays behind here, and the next piece that has a clip fills the gap with empty time.
    if (selected.isEmpty())
        return;
    std::stable_sort(selected.begin(), selected.end(),
        [](const auto *x, const auto *y) { return x->range.start < y->range.start; });

    // The order must match the indices of lane.pos.
    const std::array<std::pair<CompositionTrack *, int>, 3> tracks { { { lane.video, screen },
        { lane.mic, mic }, { lane.sys, system } } };
    for (size_t k = 0; k < tracks.size(); ++k) {
        CompositionTrack *track = tracks[k].first;
        const int role = tracks[k].second;
        if (!track)
            continue;
        if (lane.pos[k] < outputStart) {
            track->insertEmptyTimeRange(MediaTimeRange::fromStartEnd(lane.pos[k], outputStart));
            lane.pos[k] = outputStart;
        }
        double g = a;
        for (const OverlayLaneTracks::Item *item : selected) {
            // Where clips overlap, the one that starts first wins. For clips at 0..5 and 3..8, the
            // second supplies only 5..8, read from 2 s into it.
            const double lo = std::max({ a, item->range.start, g });
            const double hi = std::min(b, item->range.end);
            if (hi - lo <= 1e-4)
                continue;
            if (lo > g + 1e-6)
                track->insertEmptyTimeRange(MediaTimeRange(outputStart + t(g - a), t(lo - g)));
            const MediaTimeRange sourceRange(t(lo - item->range.start), t(hi - lo));
            const MediaTime at = outputStart + t(lo - a);
            const auto loaded = item->tracks.ranges.constFind(role);
            insertClipped(*track, item->tracks.track(role),
                loaded != item->tracks.ranges.constEnd() ? std::optional(*loaded) : std::nullopt, sourceRange,
                at);
            g = hi;
        }
        // Pads to the full span. For a piece 10..14 and a clip at 11..13, that is one empty second
        // on each side.
        if (g < b - 1e-6)
            track->insertEmptyTimeRange(MediaTimeRange(outputStart + t(g - a), t(b - g)));
        // Scaling comes last and covers clips and gaps together, so they keep their relative
        // positions.
        if (retimed) {
            track->scaleTimeRange(MediaTimeRange(outputStart, span), outputLength);
            lane.pos[k] = outputStart + outputLength;
        } else {
            lane.pos[k] = outputStart + span;
        }
    }
}

} // namespace corvelle::CompositionBuilder
