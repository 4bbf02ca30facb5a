#include "core/model/timeline_map.h"

#include <algorithm>
#include <cmath>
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

// Replaces every range of `kept` that `removed` overlaps (touching is no overlap) by what remains of it.
void subtract(std::vector<Span> &kept, const Span &removed)
{
    std::vector<Span> result;
    result.reserve(kept.size() + 1);
    for (const Span &r : kept) {
        if (!(removed.start < r.end && r.start < removed.end)) {
            result.push_back(r);
            continue;
        }
        if (r.start < removed.start)
            result.push_back({ r.start, removed.start });
        if (removed.end < r.end)
            result.push_back({ removed.end, r.end });
    }
    kept = std::move(result);
}

std::vector<Span> keptRanges(double duration, const Edits &edits)
{
    // A NaN length or trim would poison every comparison below; read them as nothing and as untrimmed.
    const double d = std::isnan(duration) ? 0 : duration;
    const double trimStart = std::isnan(edits.trimStart) ? 0 : edits.trimStart;
    const double trimEnd = edits.trimEnd && !std::isnan(*edits.trimEnd) ? *edits.trimEnd : d;
    const double start = std::max(std::min(trimStart, d), 0.0);
    const double end = std::max(std::min(trimEnd, d), start);
    std::vector<Span> kept { { start, end } };

    std::vector<Span> cuts;
    for (const TimeRange &cut : edits.cuts) {
        if (std::isnan(cut.start) || std::isnan(cut.end))
            continue;
        cuts.push_back({ std::min(cut.start, cut.end), std::max(cut.start, cut.end) });
    }
    std::stable_sort(
        cuts.begin(), cuts.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    for (const Span &cut : cuts)
        subtract(kept, cut);

    std::erase_if(kept, [](const Span &r) { return !(r.end - r.start > TimelineMap::minPieceLength); });
    return kept;
}

std::vector<SpeedSpan> speedSpans(const Edits &edits, const QList<SpeedSegment> &autoSpeeds)
{
    std::vector<SpeedSpan> manual;
    for (const SpeedSegment &segment : edits.speeds) {
        if (usableSpeed(segment))
            manual.push_back({ segment.start, segment.end, segment.speed, false });
    }
    const auto byStart = [](const SpeedSpan &a, const SpeedSpan &b) { return a.start < b.start; };
    std::stable_sort(manual.begin(), manual.end(), byStart);

    // A manual speed always overrides an automatic one where they overlap.
    std::vector<SpeedSpan> spans = manual;
    for (const SpeedSegment &segment : autoSpeeds) {
        if (!usableSpeed(segment))
            continue;
        std::vector<Span> remaining { { segment.start, segment.end } };
        for (const SpeedSpan &m : manual)
            subtract(remaining, { m.start, m.end });
        for (const Span &r : remaining) {
            if (r.end - r.start > TimelineMap::minPieceLength)
                spans.push_back({ r.start, r.end, segment.speed, true });
        }
    }
    std::stable_sort(spans.begin(), spans.end(), byStart);
    return spans;
}

} // namespace

TimelineMap::TimelineMap(double sourceDuration, const Edits &edits, const QList<SpeedSegment> &autoSpeeds)
    : sourceDuration(sourceDuration)
{
    const std::vector<Span> kept = keptRanges(sourceDuration, edits);
    const std::vector<SpeedSpan> spans = speedSpans(edits, autoSpeeds);

    double output = 0;
    std::vector<double> breakpoints;
    for (const Span &k : kept) {
        breakpoints.assign({ k.start, k.end });
        for (const SpeedSpan &s : spans) {
            if (!(s.start < k.end && k.start < s.end))
                continue;
            if (k.start < s.start)
                breakpoints.push_back(s.start);
            if (s.end < k.end)
                breakpoints.push_back(s.end);
        }
        std::sort(breakpoints.begin(), breakpoints.end());
        breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end()), breakpoints.end());

        for (size_t i = 0; i + 1 < breakpoints.size(); ++i) {
            const double a = breakpoints[i];
            const double b = breakpoints[i + 1];
            // Slivers between nearly equal breakpoints are left out like a cut; output stays continuous.
            if (b - a <= minPieceLength)
                continue;
            const double mid = (a + b) * 0.5;
            double speed = 1.0;
            bool isAuto = false;
            for (const SpeedSpan &s : spans) {
                if (s.start <= mid && mid < s.end) {
                    speed = s.speed;
                    isAuto = s.isAuto;
                    break;
                }
            }
            if (!pieces.empty()) {
                TimelinePiece &last = pieces.back();
                if (last.speed == speed && last.isAutoSpeed == isAuto
                    && std::abs(last.sourceEnd - a) < sameInstant) {
                    last.sourceEnd = b;
                    output = last.outputEnd();
                    continue;
                }
            }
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
    for (const TimelinePiece &p : pieces) {
        if (outputSeconds < p.outputEnd())
            return p.sourceStart + p.speed * (outputSeconds - p.outputStart);
    }
    return pieces.back().sourceEnd;
}

std::optional<TimelinePiece> TimelineMap::piece(double outputSeconds) const
{
    if (pieces.empty())
        return std::nullopt;
    for (const TimelinePiece &p : pieces) {
        if (p.outputStart <= outputSeconds && outputSeconds < p.outputEnd())
            return p;
    }
    return outputSeconds >= pieces.back().outputEnd() ? pieces.back() : pieces.front();
}

std::optional<double> TimelineMap::outputTime(double sourceSeconds) const
{
    for (const TimelinePiece &p : pieces) {
        if (p.sourceStart - containment <= sourceSeconds && sourceSeconds <= p.sourceEnd + containment)
            return p.outputStart + (sourceSeconds - p.sourceStart) / p.speed;
    }
    return std::nullopt;
}

double TimelineMap::outputTimeClamped(double sourceSeconds) const
{
    if (const std::optional<double> t = outputTime(sourceSeconds))
        return *t;
    for (const TimelinePiece &p : pieces) {
        if (sourceSeconds <= p.sourceStart)
            return p.outputStart;
    }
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
        if (!(p.speed > 1) || p.isAutoSpeed)
            continue;
        const double mid = (p.sourceStart + p.sourceEnd) * 0.5;
        const bool muted = std::any_of(muting.begin(), muting.end(), [mid](const SpeedSegment *s) {
            return std::min(s->start, s->end) <= mid && mid < std::max(s->start, s->end);
        });
        if (!muted)
            continue;
        if (!result.empty() && std::abs(result.back().end - p.outputStart) < TimelineMap::sameInstant)
            result.back().end = p.outputEnd();
        else
            result.push_back(TimeRange(p.outputStart, p.outputEnd()));
    }
    return result;
}

} // namespace corvelle
