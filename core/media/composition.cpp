/*
 * Edits and queries the timelines that playback reads. Each track edit first has boundaryIndex()
 * put a segment boundary at the wanted time, then inserts, moves or resizes whole segments, so the
 * list stays ordered and without holes. Lookup goes the other way: segment() finds what covers a
 * composition time, and sourceTime() turns that time into a position in the source. A Composition
 * owns its tracks and finds them by identifier.
 */
#include "core/media/composition.h"

#include <algorithm>

namespace corvelle {

MediaTime CompositionSegment::sourceTime(const MediaTime &t) const
{
    const MediaTime offset = t - targetRange.start;
    if (targetRange.duration.value <= 0)
        return sourceRange.start;
    if (sourceRange.duration == targetRange.duration)
        return sourceRange.start + offset;
    // With 4 s of source over a 2 s target, an offset of 0.5 s becomes 0.5 * 4 / 2 = 1 s into the
    // source.
    return sourceRange.start
        + offset.convertedTo(sourceRange.duration.timeScale)
              .scaled(sourceRange.duration, targetRange.duration);
}

MediaTime CompositionTrack::end() const
{
    return m_segments.isEmpty() ? MediaTime::zero() : m_segments.last().targetRange.end();
}

const CompositionSegment *CompositionTrack::segment(const MediaTime &t) const
{
    // Binary search over the contiguous target ranges.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), t,
        [](const MediaTime &time, const CompositionSegment &s) { return time < s.targetRange.start; });
    // upper_bound gives the first segment that starts after t, so the one before it is the only
    // candidate. A time before the first segment has none.
    if (it == m_segments.begin())
        return nullptr;
    --it;
    return it->targetRange.contains(t) ? &*it : nullptr;
}

// Returns the index of the segment starting at t, or the list's size when t is at or past the end.
// With [0, 4) and [4, 10), t = 6 leaves [0, 4), [4, 6), [6, 10) and returns 2.
int CompositionTrack::boundaryIndex(const MediaTime &t)
{
    const MediaTime trackEnd = end();
    if (t >= trackEnd) {
        if (t > trackEnd) {
            CompositionSegment gap;
            gap.targetRange = MediaTimeRange::fromStartEnd(trackEnd, t);
            m_segments.append(gap);
        }
        return int(m_segments.size());
    }
    for (int i = 0; i < m_segments.size(); ++i) {
        CompositionSegment &s = m_segments[i];
        if (s.targetRange.start == t)
            return i;
        if (!s.targetRange.contains(t))
            continue;
        // Split s at t.
        CompositionSegment tail = s;
        // Taken before s is shortened, because sourceTime() works from the full source and target
        // lengths.
        const MediaTime split = s.sourceTime(t);
        tail.targetRange = MediaTimeRange::fromStartEnd(t, s.targetRange.end());
        tail.sourceRange = MediaTimeRange::fromStartEnd(split, s.sourceRange.end());
        s.targetRange = MediaTimeRange::fromStartEnd(s.targetRange.start, t);
        s.sourceRange = MediaTimeRange::fromStartEnd(s.sourceRange.start, split);
        m_segments.insert(i + 1, tail);
        return i + 1;
    }
    return int(m_segments.size());
}

// The segment must already start at the boundary that `index` stands for; its own start is not
// adjusted here.
void CompositionTrack::insertSegment(int index, CompositionSegment segment)
{
    const MediaTime shift = segment.targetRange.duration;
    for (int i = index; i < m_segments.size(); ++i)
        m_segments[i].targetRange.start += shift;
    m_segments.insert(index, std::move(segment));
}

bool CompositionTrack::insertTimeRange(
    const MediaTimeRange &range, const AssetTrack &track, const MediaTime &at)
{
    if (track.type != m_type || range.isEmpty() || at.value < 0)
        return false;
    // A range reaching past the source track's end is refused, as a media framework refuses it.
    if (range.start < track.timeRange.start || range.end() > track.timeRange.end())
        return false;
    // This may split or pad the track, so it comes after the checks that can refuse the range.
    const int index = boundaryIndex(at);
    CompositionSegment segment;
    segment.source = CompositionSegment::Source { track.path, track.streamIndex };
    segment.sourceRange = range;
    segment.targetRange = MediaTimeRange(at, range.duration);
    insertSegment(index, std::move(segment));
    return true;
}

void CompositionTrack::insertEmptyTimeRange(const MediaTimeRange &range)
{
    if (range.isEmpty() || range.start.value < 0)
        return;
    const int index = boundaryIndex(range.start);
    CompositionSegment gap;
    gap.targetRange = range;
    insertSegment(index, std::move(gap));
}

void CompositionTrack::scaleTimeRange(const MediaTimeRange &range, const MediaTime &duration)
{
    if (range.isEmpty() || duration.value < 0 || range.start >= end())
        return;
    const MediaTime rangeEnd = min(range.end(), end());
    const MediaTime oldLength = rangeEnd - range.start;
    const int first = boundaryIndex(range.start);
    // The range end lies after its start, so a split made here comes behind `first` and leaves
    // that index valid.
    const int last = boundaryIndex(rangeEnd); // one past the scaled segments
    // New boundaries from the exact proportional position of each old one; the last one lands
    // exactly on start + duration so the stretch adds no rounding drift downstream.
    MediaTime cursor = range.start;
    // Segments ending 2 s and 6 s into a 6 s range scaled to 3 s get their ends at 1 s and 3 s. A
    // duration of 0 makes each of them empty.
    for (int i = first; i < last; ++i) {
        CompositionSegment &s = m_segments[i];
        const MediaTime oldEnd = s.targetRange.end();
        MediaTime newEnd = i + 1 == last ? range.start + duration
                                         : range.start + (oldEnd - range.start).scaled(duration, oldLength);
        s.targetRange = MediaTimeRange::fromStartEnd(cursor, max(newEnd, cursor));
        cursor = s.targetRange.end();
    }
    const MediaTime shift = duration - oldLength;
    // Done before the erase below, while `last` still points at the first segment after the range.
    for (int i = last; i < m_segments.size(); ++i)
        m_segments[i].targetRange.start += shift;
    // Segments scaled to nothing play nothing.
    m_segments.erase(std::remove_if(m_segments.begin() + first, m_segments.begin() + last,
                         [](const CompositionSegment &s) { return s.targetRange.isEmpty(); }),
        m_segments.begin() + last);
}

CompositionTrack *Composition::addTrack(MediaType type, int preferredTrackID)
{
    int id = preferredTrackID;
    if (id != 0) {
        if (track(id))
            return nullptr;
    } else {
        id = 1;
        // One above the highest identifier in use, so tracks 1 and 7 are followed by 8.
        for (const auto &t : m_tracks)
            id = std::max(id, t->trackID() + 1);
    }
    m_tracks.append(std::make_shared<CompositionTrack>(id, type));
    // The track is held through a shared_ptr, so this pointer stays valid when the list grows.
    return m_tracks.last().get();
}

QList<const CompositionTrack *> Composition::tracks(MediaType type) const
{
    QList<const CompositionTrack *> result;
    for (const auto &t : m_tracks) {
        if (t->type() == type)
            result.append(t.get());
    }
    return result;
}

const CompositionTrack *Composition::track(int trackID) const
{
    // Tracks are numbered from 1 in the order they were added: look there first.
    if (trackID >= 1 && trackID <= m_tracks.size() && m_tracks[trackID - 1]->trackID() == trackID)
        return m_tracks[trackID - 1].get();
    // A preferred identifier can break that numbering: a first track added as 5 sits at index 0,
    // so the list is searched.
    for (const auto &t : m_tracks) {
        if (t->trackID() == trackID)
            return t.get();
    }
    return nullptr;
}

CompositionTrack *Composition::track(int trackID)
{
    if (trackID >= 1 && trackID <= m_tracks.size() && m_tracks[trackID - 1]->trackID() == trackID)
        return m_tracks[trackID - 1].get();
    for (const auto &t : m_tracks) {
        if (t->trackID() == trackID)
            return t.get();
    }
    return nullptr;
}

MediaTime Composition::duration() const
{
    MediaTime longest = MediaTime::zero();
    for (const auto &t : m_tracks)
        longest = max(longest, t->end());
    return longest;
}

} // namespace corvelle
