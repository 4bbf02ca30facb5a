/*
 * Groups typing keys into bursts by the gaps between them, then turns the bursts into speed
 * segments. Speech, when it is to be kept, is subtracted from the bursts in between, which can
 * split one burst into several pieces or remove it.
 */
#include "core/automation/typing_detector.h"

#include <QUuid>

#include <algorithm>
#include <vector>

namespace corvelle {

namespace TypingDetector {

QList<TimeRange> runs(const QList<InputEvent> &events, const TypingSpeedUp &settings)
{
    std::vector<double> times;
    for (const InputEvent &event : events) {
        if (event.isTypingKey())
            times.push_back(event.t);
    }
    std::sort(times.begin(), times.end());
    QList<TimeRange> result;
    if (times.size() < 2)
        return result;

    double first = times.front();
    double previous = first;
    int keys = 1;
    const auto close = [&] {
        // The minimum length is measured from first to last key, before the 0.15 s tail is added.
        // Four keys at 0, 0.5, 1.0 and 1.5 span 1.5 s and give the range 0 to 1.65.
        if (keys >= 4 && previous - first >= settings.minDuration)
            result.push_back(TimeRange(first, previous + 0.15));
    };
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double t = times[i];
        if (t - previous <= settings.maxGap) {
            ++keys;
        } else {
            close();
            first = t;
            keys = 1;
        }
        previous = t;
    }
    // The loop closes a burst when a later key lies too far away, so the last one is still open
    // here.
    close();
    return result;
}

QList<SpeedSegment> speedSegments(
    const QList<InputEvent> &events, const TypingSpeedUp &settings, const QList<TimeRange> &speech)
{
    // Written as a negated comparison so that a NaN speed is rejected too.
    if (!settings.enabled || !(settings.speed > 1.0))
        return {};
    QList<TimeRange> pieces = runs(events, settings);

    if (settings.keepSpeech() && !speech.empty()) {
        QList<TimeRange> sortedSpeech = speech;
        std::stable_sort(sortedSpeech.begin(), sortedSpeech.end(),
            [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
        QList<TimeRange> kept;
        for (const TimeRange &run : pieces) {
            // The cursor marks where the part not yet covered by speech begins. A run from 10 to
            // 20 with speech from 12 to 14 leaves 10 to 12 and 14 to 20. Speech must be sorted by
            // start, or the cursor could skip a free stretch; taking the max copes with
            // overlapping speech.
            double cursor = run.start;
            for (const TimeRange &spoken : sortedSpeech) {
                if (!(cursor < spoken.end && spoken.start < run.end))
                    continue;
                if (cursor < spoken.start)
                    kept.push_back(TimeRange(cursor, std::min(spoken.start, run.end)));
                cursor = std::max(cursor, spoken.end);
            }
            if (cursor < run.end)
                kept.push_back(TimeRange(cursor, run.end));
        }
        // Cutting can leave scraps too short to be worth speeding up, so the minimum length
        // applies again, this time with the tail included.
        kept.removeIf([&](const TimeRange &r) { return r.end - r.start < settings.minDuration; });
        pieces = std::move(kept);
    }

    // Ids named by the range and speed: finding the same stretches again gives the same segments, so a
    // scene built afresh equals one that kept them and a view can tell that nothing changed.
    static const QUuid idSpace(QStringLiteral("{6f1c2b9e-4d3a-4e57-9a1b-3c8d5e7f2a60}"));
    QList<SpeedSegment> result;
    result.reserve(pieces.size());
    for (const TimeRange &range : pieces) {
        SpeedSegment segment;
        const double key[] = { range.start, range.end, settings.speed };
        // The raw bytes of the three doubles are hashed, so the smallest change in a bound or the
        // speed yields a different id.
        segment.id = QUuid::createUuidV5(idSpace, QByteArray(reinterpret_cast<const char *>(key), sizeof key));
        segment.start = range.start;
        segment.end = range.end;
        segment.speed = settings.speed;
        segment.muteAudio = false;
        segment.smoothCursor = true;
        result.push_back(segment);
    }
    return result;
}

} // namespace TypingDetector

} // namespace corvelle
