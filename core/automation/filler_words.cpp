/*
 * Finds filler words in a transcript, turns them into padded time ranges and merges those into a
 * cut list. Both count() and ranges() rest on the same occurrence scan, so the number reported is
 * that of matches before nearby ranges are joined. voicedGaps() works from loudness instead, and
 * returns words flagged as inferred, which the scan accepts whatever their text. reconcile() keeps
 * no record of earlier cuts; the caller passes in what was applied before.
 */
#include "core/automation/filler_words.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvelle {

namespace {

struct Occurrence {
    qsizetype first;
    qsizetype last;
};

double endOf(const TranscriptWord &word)
{
    return word.start + word.duration;
}

// Scans left to right and never reuses a word, so the index ranges returned are ordered and
// disjoint. Both ends of an Occurrence are inclusive.
std::vector<Occurrence> occurrences(const QList<TranscriptWord> &words, const QStringList &alsoCut)
{
    std::vector<QString> normalized;
    normalized.reserve(words.size());
    for (const TranscriptWord &word : words)
        normalized.push_back(FillerWords::normalize(word.text));

    std::vector<std::vector<QString>> phrases;
    for (const QString &entry : alsoCut) {
        std::vector<QString> pieces;
        // Each piece is normalized like a transcript word, so a phrase of two pieces must match
        // two consecutive words.
        for (const QString &piece : entry.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            pieces.push_back(FillerWords::normalize(piece));
        if (!pieces.empty())
            phrases.push_back(std::move(pieces));
    }

    const QSet<QString> &core = FillerWords::core();
    std::vector<Occurrence> found;
    qsizetype i = 0;
    while (i < words.size()) {
        // A core or inferred word is taken alone before any phrase is tried, so a phrase cannot
        // begin at such a word.
        if (words[i].inferred || core.contains(normalized[i])) {
            found.push_back({ i, i });
            ++i;
            continue;
        }
        qsizetype longest = 0;
        for (const auto &phrase : phrases) {
            const qsizetype length = qsizetype(phrase.size());
            // The length check also keeps std::equal from reading past the last word. Only a
            // strictly longer phrase replaces the best match: with "you" and "you know" both
            // chosen, the words "you know" count as one occurrence.
            if (length <= longest || i + length > words.size())
                continue;
            if (std::equal(phrase.begin(), phrase.end(), normalized.begin() + i))
                longest = length;
        }
        if (longest > 0) {
            found.push_back({ i, i + longest - 1 });
            i += longest;
        } else {
            ++i;
        }
    }
    return found;
}

} // namespace

namespace FillerWords {

const QSet<QString> &core()
{
    static const QSet<QString> words { QStringLiteral("um"), QStringLiteral("umm"), QStringLiteral("uh"),
        QStringLiteral("uhh"), QStringLiteral("uhm"), QStringLiteral("er"), QStringLiteral("erm"),
        QStringLiteral("hmm"), QStringLiteral("hm"), QStringLiteral("mm"), QStringLiteral("mmm"),
        QStringLiteral("mhm") };
    return words;
}

const QStringList &optional()
{
    static const QStringList words { QStringLiteral("like"), QStringLiteral("you know"),
        QStringLiteral("so") };
    return words;
}

QString normalize(const QString &word)
{
    QString result;
    // Going through UCS-4 tests a letter outside the basic plane as one code point rather than as
    // two surrogates. "Um," becomes "um", and a word of punctuation alone becomes empty.
    for (char32_t c : word.toLower().toUcs4()) {
        if (c == U'\'' || QChar::isLetter(c) || QChar::isDigit(c))
            result.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

int count(const QList<TranscriptWord> &words, const QStringList &alsoCut)
{
    return int(occurrences(words, alsoCut).size());
}

QList<TimeRange> ranges(
    const QList<TranscriptWord> &words, const QStringList &alsoCut, double pad, double mergeGap)
{
    QList<TimeRange> padded;
    for (const Occurrence &o : occurrences(words, alsoCut)) {
        const TimeRange range(words[o.first].start, endOf(words[o.last]));
        // Only the start is clamped, at zero; the end may pass the end of the recording, since no
        // duration is known here.
        padded.push_back(TimeRange(std::max(range.start - pad, 0.0), range.end + pad));
    }
    std::stable_sort(padded.begin(), padded.end(),
        [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
    QList<TimeRange> merged;
    for (const TimeRange &range : padded) {
        // The gap is measured after padding. With pad 0.1 and mergeGap 0.2, fillers at 1.0-1.2 and
        // 1.5-1.7 become 0.9-1.3 and 1.4-1.8, then merge into 0.9-1.8. Taking the larger end
        // matters when a range lies inside the one before it.
        if (!merged.empty() && range.start - merged.back().end <= mergeGap)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    return merged;
}

QList<TimeRange> reconcile(
    const QList<TimeRange> &cuts, const QList<TimeRange> &applied, const QList<TimeRange> &fresh)
{
    QList<TimeRange> current = cuts;
    // Subtracts each previously applied range from the cuts, leaving what lies outside it. A cut
    // 1-5 with 2-3 applied becomes 1-2 and 3-5. Ranges that merely touch do not overlap and pass
    // through whole.
    for (const TimeRange &a : applied) {
        QList<TimeRange> next;
        for (const TimeRange &c : current) {
            if (!(c.start < a.end && a.start < c.end)) {
                next.push_back(c);
                continue;
            }
            if (c.start < a.start)
                next.push_back({ c.start, a.start });
            if (a.end < c.end)
                next.push_back({ a.end, c.end });
        }
        current = std::move(next);
    }
    current.append(fresh);
    // Subtraction can leave slivers from rounding; they go before the merge so that they cannot
    // survive as cuts of their own.
    current.removeIf([](const TimeRange &r) { return r.end - r.start <= 0.0001; });
    std::stable_sort(current.begin(), current.end(),
        [](const TimeRange &a, const TimeRange &b) { return a.start < b.start; });
    QList<TimeRange> merged;
    for (const TimeRange &range : current) {
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    return merged;
}

QList<TranscriptWord> voicedGaps(const QList<TranscriptWord> &words, const QList<float> &envelope,
    double frame, double minLen, double maxLen, double margin)
{
    // Written as a negation so that a NaN frame length is refused along with zero and negative
    // ones.
    if (envelope.empty() || words.empty() || !(frame > 0))
        return {};
    const std::int64_t c = std::int64_t(envelope.size());
    const auto frameIndex = [frame](double time) {
        // Times far outside the envelope must not overflow the index.
        const double f = std::floor(time / frame);
        return std::int64_t(std::clamp(f, -1.0e15, 1.0e15));
    };

    std::vector<float> sorted(envelope.begin(), envelope.end());
    std::sort(sorted.begin(), sorted.end());
    // The background level is the 15th percentile: with 101 frames, the value at sorted index 15.
    const float floor = sorted[std::size_t(double(c - 1) * 0.15)];

    QList<float> levels;
    for (const TranscriptWord &word : words) {
        if (word.inferred)
            continue;
        const std::int64_t from = std::max<std::int64_t>(frameIndex(word.start), 0);
        const std::int64_t to = std::min<std::int64_t>(frameIndex(endOf(word)) + 1, c);
        for (std::int64_t k = from; k < to; ++k)
            levels.push_back(envelope[std::size_t(k)]);
    }
    if (levels.empty())
        return {};
    std::sort(levels.begin(), levels.end());
    const float speech = levels[levels.size() / 2];
    // Without speech clearly above the background, a threshold between the two would separate
    // nothing, so no gap is inferred.
    if (!(speech > 1.5f * floor))
        return {};
    // With a background of 0.1 and a median speech level of 0.5, frames from 0.22 upwards count as
    // voiced.
    const float threshold = floor + (speech - floor) * 0.3f;

    std::vector<const TranscriptWord *> spoken;
    for (const TranscriptWord &word : words) {
        if (!word.inferred)
            spoken.push_back(&word);
    }
    std::stable_sort(spoken.begin(), spoken.end(),
        [](const TranscriptWord *a, const TranscriptWord *b) { return a->start < b->start; });

    QList<TranscriptWord> inferred;
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        // The first gap begins at time zero. The stretch after the last word is not scanned.
        const double g0 = i == 0 ? 0.0 : endOf(*spoken[i - 1]);
        const double g1 = spoken[i]->start;
        const double a = g0 + margin;
        const double b = g1 - margin;
        if (b - a < minLen)
            continue;
        const std::int64_t scanEnd = std::min<std::int64_t>(c, frameIndex(b));
        std::int64_t k = std::max<std::int64_t>(frameIndex(a), 0);
        while (k < scanEnd) {
            if (envelope[std::size_t(k)] < threshold) {
                ++k;
                continue;
            }
            const std::int64_t s = k;
            // A run still voiced at scanEnd is closed there, so its length covers only the part
            // inside the gap.
            while (k < scanEnd && envelope[std::size_t(k)] >= threshold)
                ++k;
            const double start = frame * double(s);
            const double length = frame * double(k) - frame * double(s);
            // Runs outside minLen to maxLen are dropped whole, not trimmed or split.
            if (length >= minLen && length <= maxLen) {
                TranscriptWord word;
                word.text = QStringLiteral("uh");
                word.start = start;
                word.duration = length;
                word.inferred = true;
                inferred.push_back(word);
            }
        }
    }
    return inferred;
}

} // namespace FillerWords

} // namespace corvelle
