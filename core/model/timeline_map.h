#pragma once

#include "core/model/edits.h"
#include "core/model/time_range.h"

#include <QList>

#include <optional>

namespace corvelle {

// One stretch of source time played at one speed, placed at a known output time.
struct TimelinePiece {
    double sourceStart = 0;
    double sourceEnd = 0;
    double speed = 1;
    double outputStart = 0;
    bool isAutoSpeed = false;

    double sourceDuration() const { return sourceEnd - sourceStart; }
    double outputDuration() const { return (sourceEnd - sourceStart) / speed; }
    double outputEnd() const { return outputStart + (sourceEnd - sourceStart) / speed; }

    bool operator==(const TimelinePiece &) const = default;
};

// The mapping between source time (the joined recordings) and output time (the edited video) after
// trims, cuts and speed changes. Built once per project state and only read afterwards, so any number of
// threads may query one map. A built map keeps these invariants:
// - pieces are ordered by source start and never overlap; source time between them is removed time;
// - the first piece starts at output 0 and each further piece starts where the previous one ends;
// - neighbours touching in source time never share both speed and the automatic flag (they are merged).
// The queries are linear scans that allocate nothing: a map holds one piece per kept range and speed change.
struct TimelineMap {
    QList<TimelinePiece> pieces;
    double sourceDuration = 0; // as passed to the constructor

    TimelineMap() = default;
    TimelineMap(double sourceDuration, const Edits &edits, const QList<SpeedSegment> &autoSpeeds = {});

    double outputDuration() const;

    // At the output time where one piece ends and the next begins, the later piece answers.
    double sourceTime(double outputSeconds) const;
    std::optional<TimelinePiece> piece(double outputSeconds) const;

    // Absent when the source time is not played (cut, trimmed, or a left-out sliver). Where two pieces
    // touch, the earlier piece answers.
    std::optional<double> outputTime(double sourceSeconds) const;
    // Removed time maps to the start of the next kept piece, time after the last piece to the end.
    double outputTimeClamped(double sourceSeconds) const;

    bool operator==(const TimelineMap &) const = default;

    static constexpr double minPieceLength = 1e-4;
    static constexpr double sameInstant = 1e-6;
    static constexpr double containment = 1e-9;
};

// Output ranges whose audio is silenced because a user speed segment that speeds its range up asks for it.
namespace SpeedMute {

QList<TimeRange> ranges(const TimelineMap &map, const QList<SpeedSegment> &speeds);

} // namespace SpeedMute

} // namespace corvelle
