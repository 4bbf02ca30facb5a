#pragma once

#include "core/model/edits.h"
#include "core/model/project.h"
#include "core/model/time_range.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace corvelle {

// Where one recording lies on the joined timeline. The duration is never negative.
struct RecordingSpan {
    QUuid id;
    qsizetype index = 0;
    double start = 0;
    double duration = 0;

    double end() const { return start + duration; }
    TimeRange range() const { return TimeRange(start, end()); }

    bool operator==(const RecordingSpan &) const = default;
};

// The part of a joined range that falls into one recording, in its own and in joined seconds.
struct RecordingSlice {
    qsizetype index = 0;
    TimeRange local;
    TimeRange global;

    bool operator==(const RecordingSlice &) const = default;
};

// A project's recordings laid end to end: the source timeline of the whole project. Span i has index
// i and starts where span i - 1 ends; a negative (or NaN) duration counts as 0.
struct RecordingTimeline {
    QList<RecordingSpan> spans;

    RecordingTimeline() = default;
    explicit RecordingTimeline(const QList<Clip> &clips);
    // One span per duration; ids beyond the durations are ignored.
    RecordingTimeline(const QList<QUuid> &ids, const QList<double> &durations);

    qsizetype count() const { return spans.size(); }
    double totalDuration() const { return spans.isEmpty() ? 0 : spans.back().end(); }
    // A time on a joint belongs to the later recording, a negative time to the first, a time past the
    // end to the last.
    qsizetype index(double joinedSeconds) const;
    // (index, seconds into that recording, clamped to it).
    std::pair<qsizetype, double> local(double joinedSeconds) const;
    double global(qsizetype index, double recordingSeconds) const;
    // The joints between recordings.
    QList<double> boundaries() const;
    // Cuts a joined range into its parts per recording; ranges that only touch a recording give nothing.
    QList<RecordingSlice> slices(const TimeRange &range) const;

    bool operator==(const RecordingTimeline &) const = default;
};

// Joined views of a project.
double combinedDuration(const Project &project);
RecordingTimeline recordings(const Project &project);
bool hasMultipleRecordings(const Project &project);
// Every clip's voice ranges moved onto the joined timeline, in clip order.
QList<TimeRange> combinedVoiceRanges(const Project &project);
// The user's name for a recording, or "Recording N" counting from 1.
QString displayName(const Clip &clip, qsizetype index);

// Changes to the list of recordings. The edits and overlay items follow the recordings; an operation
// that cannot apply changes nothing and returns false.
void appendRecording(Project &project, const Clip &clip);

// A recording taken out of the joined timeline, with where it was.
struct TakenRecording {
    Clip clip;
    qsizetype index = 0;
    TimeRange span; // joined seconds before it left
};
// The first step of removing a recording or moving it onto an overlay lane: the edits and the overlay
// starts ripple over its span and the clip leaves `clips`. The caller decides where the clip goes and then
// clamps the overlays. Nothing changes, and nothing is returned, for the last recording or an unknown id.
std::optional<TakenRecording> takeRecording(Project &project, const QUuid &id);
// The last recording cannot be removed. The removed clip is kept as a spare unless another recording or
// an overlay item still uses its files.
bool removeRecording(Project &project, const QUuid &id);
bool moveRecording(Project &project, qsizetype from, qsizetype to);
// 0 ... count - 1 with `moving` taken out and put back at position `to`; unchanged when either index is
// out of range.
QList<qsizetype> recordingOrder(qsizetype moving, qsizetype to, qsizetype count);

// The edits with a joined range taken out of time: later times move back, times inside collapse onto
// its start, and items that shrink to nothing are dropped.
Edits rippleDeleting(const Edits &edits, const TimeRange &range);
// The edits following the recordings of `old` to the new order (order[k] = old index now at position
// k). Trims become cuts, and items keep only their part in the recording where they start.
Edits reordering(const Edits &edits, const RecordingTimeline &old, const QList<qsizetype> &order);

// Overlay items shift as if the joined range were taken out of time; nothing is removed.
void rippleOverlays(Project &project, const TimeRange &removing);
// Keeps every item inside the joined timeline; on a timeline too short to show anything every item is
// removed, its clip kept as a spare.
void clampOverlays(Project &project);
void pruneOverlayLanes(Project &project);

} // namespace corvelle
