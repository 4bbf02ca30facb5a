#pragma once

#include "core/media/media_asset.h"
#include "core/media/media_time.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {

// One stretch of a composition track: either a range of a source track played over a target range
// (a speed change is a target range of another length than the source range), or empty time.
struct CompositionSegment {
    struct Source {
        QString path;
        int streamIndex = -1;
        bool operator==(const Source &) const = default;
    };

    std::optional<Source> source; // absent: a gap
    MediaTimeRange sourceRange; // source track time; meaningless for a gap
    MediaTimeRange targetRange; // composition time

    bool isEmpty() const { return !source.has_value(); }
    // Source time played at composition time t (t inside targetRange), exact up to rounding to the
    // source range's scale.
    MediaTime sourceTime(const MediaTime &t) const;
    bool operator==(const CompositionSegment &) const = default;
};

// A video or audio track of a composition. Its segments cover [0, end) without holes or overlaps,
// in order; inserting at a time pushes everything from that time on later, as the editing calls of
// a media framework do.
class CompositionTrack {
public:
    CompositionTrack(int trackID, MediaType type)
        : m_trackID(trackID)
        , m_type(type)
    {
    }

    int trackID() const { return m_trackID; }
    MediaType type() const { return m_type; }
    const QList<CompositionSegment> &segments() const { return m_segments; }
    MediaTime end() const;
    MediaTimeRange timeRange() const { return { MediaTime::zero(), end() }; }
    // The segment whose target range holds t; null past the end.
    const CompositionSegment *segment(const MediaTime &t) const;

    // Inserts `range` of `track` (a track of the same media type) at composition time `at`. Fails
    // (false, nothing changed) when the types differ, the range is empty or lies outside the
    // source track's range. Inserting past the end first fills the space with a gap.
    bool insertTimeRange(const MediaTimeRange &range, const AssetTrack &track, const MediaTime &at);
    // Inserts empty time at range.start for range.duration.
    void insertEmptyTimeRange(const MediaTimeRange &range);
    // Stretches or compresses the composition range to `duration`, moving everything after it.
    void scaleTimeRange(const MediaTimeRange &range, const MediaTime &duration);

private:
    // Splits the segment holding t so that a segment boundary lies at t; pads to t past the end.
    int boundaryIndex(const MediaTime &t);
    void insertSegment(int index, CompositionSegment segment);

    int m_trackID;
    MediaType m_type;
    QList<CompositionSegment> m_segments;
};

// Tracks made of segments: what the reader, the player and the image generator play. Tracks are
// numbered 1, 2, ... in the order they are added. Built on one thread, then shared read-only.
class Composition {
public:
    // The preferred identifier 0 lets the composition number the track itself; another value is used
    // when free. Returns null when the identifier is taken.
    CompositionTrack *addTrack(MediaType type, int preferredTrackID = 0);

    const QList<std::shared_ptr<CompositionTrack>> &tracks() const { return m_tracks; }
    QList<const CompositionTrack *> tracks(MediaType type) const;
    const CompositionTrack *track(int trackID) const;
    CompositionTrack *track(int trackID);
    // The end of the longest track.
    MediaTime duration() const;

private:
    QList<std::shared_ptr<CompositionTrack>> m_tracks;
};

} // namespace corvelle
