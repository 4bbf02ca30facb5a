/*
 * Builds the list of played pieces from trims, cuts and speed segments, then answers time
 * questions by binary search over it. The constructor first works out the kept source ranges and
 * the speed spans, then splits each kept range at the span boundaries and lays the parts end to
 * end in output time. The queries rely on the order this leaves behind, since both source and
 * output times grow along the list. Muted ranges are derived from a finished map by checking its
 * sped-up pieces against the user's segments.
 */
#include "core/model/timeline_map.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <vector>

namespace corvelle {

namespace {

struct Span {
    double start = 0;
    double end = 0;
};

struct SpeedSpan {
    double start = 0;
    double end = 0;
    double speed = 1;
    bool isAuto = false;
};

bool usableSpeed(const SpeedSegment &segment)
{
    // Written so that a NaN anywhere fails the test.
    return segment.speed > 0 && segment.start < segment.end;
}

// What remains of [start, end] after removing `removed` (touching is no overlap), in one sweep over
// the removed spans sorted by start.
std::vector<Span> remainder(double start, double end, const std::vector<Span> &removed)
{
    // `at` marks how far the range has been dealt with; whatever lies between it and the next
    // removed span is kept.
    std::vector<Span> kept;
    double at = start;
    for (const Span &cut : removed) {
        if (!(cut.start < end))
            break;
        if (cut.start > at)
            kept.push_back({ at, cut.start });
        // The maximum matters when one removed span lies inside an earlier one: after 2..8, a span
        // 3..5 must leave `at` at 8, not pull it back to 5.
        at = std::max(at, cut.end);
    }
    if (at < end)
        kept.push_back({ at, end });
    return kept;
}

std::vector<Span> keptRanges(double duration, const Edits &edits)
{
    // A NaN length or trim would poison every comparison below; read them as nothing and as untrimmed.
    const double d = std::isnan(duration) ? 0 : duration;
    const double trimStart = std::isnan(edits.trimStart) ? 0 : edits.trimStart;
    const double trimEnd = edits.trimEnd && !std::isnan(*edits.trimEnd) ? *edits.trimEnd : d;
    // The start is held within 0..d and the end within start..d, so the range can be empty but
    // never reversed. With a length of 10 and a trim start of 12 both become 10 and nothing is
    // kept.
    const double start = std::max(std::min(trimStart, d), 0.0);
    const double end = std::max(std::min(trimEnd, d), start);

    std::vector<Span> cuts;
    cuts.reserve(size_t(edits.cuts.size()));
    for (const TimeRange &cut : edits.cuts) {
        if (std::isnan(cut.start) || std::isnan(cut.end))
            continue;
        // A cut stored back to front removes the same time as one stored in order.
        cuts.push_back({ std::min(cut.start, cut.end), std::max(cut.start, cut.end) });
    }
    std::stable_sort(
        cuts.begin(), cuts.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    std::vector<Span> kept = remainder(start, end, cuts);
    std::erase_if(kept, [](const Span &r) { return !(r.end - r.start > TimelineMap::minPieceLength); });
    return kept;
}

// Returns every usable speed span sorted by start. Manual spans may still overlap each other;
// automatic ones are cut down to the time that no manual span covers.
std::vector<SpeedSpan> speedSpans(const Edits &edits, const QList<SpeedSegment> &autoSpeeds)
{
    std::vector<SpeedSpan> manual;
    for (const SpeedSegment &segment : edits.speeds) {
        if (usableSpeed(segment))
            manual.push_back({ segment.start, segment.end, segment.speed, false });
    }
    const auto byStart = [](const SpeedSpan &a, const SpeedSpan &b) { return a.start < b.start; };
    std::stable_sort(manual.begin(), manual.end(), byStart);

    // The union of the manual spans, sorted and without overlaps, for the automatic ones to avoid.
    std::vector<Span> covered;
    for (const SpeedSpan &m : manual) {
        // Spans that merely touch are joined too, which leaves real gaps between the entries, so
        // their ends rise along with their starts.
        if (!covered.empty() && m.start <= covered.back().end)
            covered.back().end = std::max(covered.back().end, m.end);
        else
            covered.push_back({ m.start, m.end });
    }

    // A manual speed always overrides an automatic one where they overlap.
    std::vector<SpeedSpan> spans = manual;
    std::vector<Span> overlapping;
    for (const SpeedSegment &segment : autoSpeeds) {
        if (!usableSpeed(segment))
            continue;
        // Skips the covered spans that end at or before this segment. The binary search is valid
        // because the ends in `covered` are in ascending order.
        auto first = std::partition_point(
            covered.begin(), covered.end(), [&](const Span &c) { return c.end <= segment.start; });
        overlapping.clear();
        for (auto it = first; it != covered.end() && it->start < segment.end; ++it)
            overlapping.push_back(*it);
        // An automatic segment 0..10 with a manual one at 3..5 leaves 0..3 and 5..10, both at the
        // automatic speed.
        for (const Span &r : remainder(segment.start, segment.end, overlapping)) {
            if (r.end - r.start > TimelineMap::minPieceLength)
                spans.push_back({ r.start, r.end, segment.speed, true });
        }
    }
    std::stable_sort(spans.begin(), spans.end(), byStart);
    return spans;
}

// The first piece whose output end lies after t (output ends never decrease).
QList<TimelinePiece>::const_iterator firstEndingAfter(const QList<TimelinePiece> &pieces, double t)
{
    return std::partition_point(
        pieces.begin(), pieces.end(), [&](const TimelinePiece &p) { return !(t < p.outputEnd()); });
}

} // namespace

TimelineMap::TimelineMap(double sourceDuration, const Edits &edits, const QList<SpeedSegment> &autoSpeeds)
    : sourceDuration(sourceDuration)
{
    const std::vector<Span> kept = keptRanges(sourceDuration, edits);
    const std::vector<SpeedSpan> spans = speedSpans(edits, autoSpeeds);
    std::vector<double> starts;
    std::vector<double> ends;
    starts.reserve(spans.size());
    ends.reserve(spans.size());
    for (const SpeedSpan &s : spans) {
        starts.push_back(s.start);
        ends.push_back(s.end);
    }
    // The starts are already in order from the sorted spans, but the ends need a sort of their own
    // because a long span can outlast later ones. The binary searches below depend on it.
    std::sort(ends.begin(), ends.end());

    // The speed at a moment is that of the first span (in start order) holding it. Moments only grow
    // over the sweep, so spans are taken in as they start and dropped once they have ended.
    size_t nextSpan = 0;
    // Holds span indexes with the smallest on top, which is the earliest start. An ended span
    // below the top stays until it surfaces, which does no harm because only the top is read.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> active;
    const auto spanAt = [&](double t) -> const SpeedSpan * {
        while (nextSpan < spans.size() && spans[nextSpan].start <= t)
            active.push(nextSpan++);
        while (!active.empty() && !(t < spans[active.top()].end))
            active.pop();
        return active.empty() ? nullptr : &spans[active.top()];
    };

    double output = 0;
    std::vector<double> breakpoints;
    for (const Span &k : kept) {
        breakpoints.assign({ k.start, k.end });
        // Span boundaries strictly inside the kept range.
        for (const std::vector<double> *bounds : { &starts, &ends }) {
            // The upper bound leaves out boundaries equal to the range's start and the lower bound
            // those equal to its end, as both are already in the list.
            auto from = std::upper_bound(bounds->begin(), bounds->end(), k.start);
            auto to = std::lower_bound(from, bounds->end(), k.end);
            breakpoints.insert(breakpoints.end(), from, to);
        }
        std::sort(breakpoints.begin(), breakpoints.end());
        breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end()), breakpoints.end());

        for (size_t i = 0; i + 1 < breakpoints.size(); ++i) {
            const double a = breakpoints[i];
            const double b = breakpoints[i + 1];
            // Slivers between nearly equal breakpoints are left out like a cut; output stays continuous.
            if (b - a <= minPieceLength)
                continue;
            // No span boundary wider than a sliver away lies between a and b, so the midpoint
            // gives the speed of the whole part without asking which side owns an edge.
            const SpeedSpan *span = spanAt((a + b) * 0.5);
            const double speed = span ? span->speed : 1.0;
            const bool isAuto = span && span->isAuto;
            if (!pieces.empty()) {
                TimelinePiece &last = pieces.back();
                if (last.speed == speed && last.isAutoSpeed == isAuto
                    && std::abs(last.sourceEnd - a) < sameInstant) {
                    // Growing the previous piece instead of adding one keeps equal neighbours
                    // merged. The output position is recomputed from the longer piece so that the
                    // next one starts exactly at its end.
                    last.sourceEnd = b;
                    output = last.outputEnd();
                    continue;
                }
            }
            // With 10 seconds of source and double speed over 4..8, the pieces start at output 0,
            // 4 and 6, and the output ends at 8.
            pieces.push_back({ a, b, speed, output, isAuto });
            output = pieces.back().outputEnd();
        }
    }
}

double TimelineMap::outputDuration() const
{
    return pieces.empty() ? 0 : pieces.back().outputEnd();
}

double TimelineMap::sourceTime(double outputSeconds) const
{
    if (pieces.empty())
        return 0;
    const TimelinePiece &first = pieces.front();
    if (outputSeconds <= first.outputStart)
        return first.sourceStart;
    const auto p = firstEndingAfter(pieces, outputSeconds);
    // In a piece at double speed from source 4 and output 4, output second 5 lies at source 4 + 2
    // * 1 = 6.
    if (p != pieces.end())
        return p->sourceStart + p->speed * (outputSeconds - p->outputStart);
    return pieces.back().sourceEnd;
}

std::optional<TimelinePiece> TimelineMap::piece(double outputSeconds) const
{
    if (pieces.empty())
        return std::nullopt;
    const auto p = firstEndingAfter(pieces, outputSeconds);
    if (p != pieces.end() && p->outputStart <= outputSeconds)
        return *p;
    // Times outside the output get the nearest piece: the last at or after the end, the first
    // before 0.
    return outputSeconds >= pieces.back().outputEnd() ? pieces.back() : pieces.front();
}

std::optional<double> TimelineMap::outputTime(double sourceSeconds) const
{
    // Pieces are ordered and disjoint in source time: the first whose end reaches the moment is the
    // only candidate that can be the earliest to hold it.
    const auto p = std::partition_point(pieces.begin(), pieces.end(),
        [&](const TimelinePiece &q) { return !(sourceSeconds <= q.sourceEnd + containment); });
    // The tolerance on both edges keeps a moment that rounding has pushed just outside a piece
    // from being reported as removed.
    if (p != pieces.end() && p->sourceStart - containment <= sourceSeconds)
        return p->outputStart + (sourceSeconds - p->sourceStart) / p->speed;
    return std::nullopt;
}

double TimelineMap::outputTimeClamped(double sourceSeconds) const
{
    if (const std::optional<double> t = outputTime(sourceSeconds))
        return *t;
    // The direct lookup has failed, so the moment lies in removed time and the first piece
    // starting at or after it is the next one played.
    const auto p = std::partition_point(pieces.begin(), pieces.end(),
        [&](const TimelinePiece &q) { return !(sourceSeconds <= q.sourceStart); });
    if (p != pieces.end())
        return p->outputStart;
    return outputDuration();
}

QList<TimeRange> SpeedMute::ranges(const TimelineMap &map, const QList<SpeedSegment> &speeds)
{
    std::vector<const SpeedSegment *> muting;
    for (const SpeedSegment &segment : speeds) {
        if (segment.muteAudio && segment.speed > 1 && segment.start < segment.end)
            muting.push_back(&segment);
    }
    QList<TimeRange> result;
    if (muting.empty())
        return result;
    for (const TimelinePiece &p : map.pieces) {
        // Automatic speed-ups never mute, even when a muting segment covers the same time.
        if (!(p.speed > 1) || p.isAutoSpeed)
            continue;
        const double mid = (p.sourceStart + p.sourceEnd) * 0.5;
        const bool muted = std::any_of(muting.begin(), muting.end(), [mid](const SpeedSegment *s) {
            return std::min(s->start, s->end) <= mid && mid < std::max(s->start, s->end);
        });
        if (!muted)
            continue;
        // The comparison is made in output time, so two muted pieces with a cut between them in
        // the source still form one range.
        if (!result.empty() && std::abs(result.back().end - p.outputStart) < TimelineMap::sameInstant)
            result.back().end = p.outputEnd();
        else
            result.push_back(TimeRange(p.outputStart, p.outputEnd()));
    }
    return result;
}

} // namespace corvelle
