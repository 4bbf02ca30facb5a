/*
 * Turns timed transcript words into captions and finds the one showing at a given time. Both
 * builders first drop blank words and sort the rest by start; one then grows groups word by word
 * for as long as they can be laid out, the other gives each word its own cue. A last pass trims
 * overlaps, which the binary search in the lookup depends on. Nothing is kept between calls.
 */
#include "core/automation/caption_grouper.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace corvelle {

namespace {

// Borrows the transcript word, so it must not outlive the caller's list. The length is stored
// because layouts are tried again for every word added.
struct Word {
    const TranscriptWord *source;
    int characters;
    double end() const { return source->start + source->duration; }
};

int characterCount(const QString &text)
{
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Empty text counts as blank too; of the whitespace characters only space and tab do.
bool isBlank(const QString &text)
{
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

// The words that show, in start order (a stable sort leaves words that arrive in time order untouched).
std::vector<Word> keptWords(const QList<TranscriptWord> &words)
{
    std::vector<Word> kept;
    kept.reserve(words.size());
    for (const TranscriptWord &word : words) {
        if (!isBlank(word.text))
            kept.push_back({ &word, characterCount(word.text) });
    }
    std::stable_sort(kept.begin(), kept.end(),
        [](const Word &a, const Word &b) { return a.source->start < b.source->start; });
    return kept;
}

using WordSpan = std::pair<const Word *, const Word *>; // [first, last)

// Counts one space between words: lengths 5 and 3 give 9. The range must not be empty, or the
// result is -1.
int joinedLength(const Word *first, const Word *last)
{
    int total = 0;
    for (const Word *w = first; w != last; ++w)
        total += w->characters;
    return total + int(last - first) - 1;
}

QString joined(const Word *first, const Word *last)
{
    QString text;
    for (const Word *w = first; w != last; ++w) {
        if (w != first)
            text.append(QLatin1Char(' '));
        text.append(w->source->text);
    }
    return text;
}

// No value means the words do not fit, which is how cues() learns to close a group. A single word
// is accepted at any length, as it cannot be split.
std::optional<QStringList> layoutLines(const Word *first, const Word *last, int lines, int maxChars)
{
    const int n = joinedLength(first, last);
    const std::ptrdiff_t wordCount = last - first;

    const auto balanced = [&]() -> std::optional<QStringList> {
        std::optional<std::ptrdiff_t> best;
        int bestDifference = 0;
        for (std::ptrdiff_t split = 1; split < wordCount; ++split) {
            const int top = joinedLength(first, first + split);
            const int bottom = joinedLength(first + split, last);
            if (top > maxChars || bottom > maxChars)
                continue;
            const int difference = std::abs(top - bottom);
            // Strictly smaller, so on a tie the earliest split stays and the top line is the
            // shorter one.
            if (!best || difference < bestDifference) {
                best = split;
                bestDifference = difference;
            }
        }
        if (best)
            return QStringList { joined(first, first + *best), joined(first + *best, last) };
        if (n <= maxChars)
            return QStringList { joined(first, last) };
        return std::nullopt;
    };

    if (n <= maxChars) {
        // Text filling up to two thirds of a line stays on one: with 38 characters the limit is 76
        // / 3 = 25, so 26 characters are split in two when two lines are allowed.
        if (lines < 2 || n <= 2 * maxChars / 3 || wordCount == 1)
            return QStringList { joined(first, last) };
        return balanced();
    }
    if (lines >= 2 && wordCount >= 2)
        return balanced();
    if (wordCount == 1)
        return QStringList { joined(first, last) };
    return std::nullopt;
}

// Looks at the last character only, so a full stop followed by a closing quote does not count.
bool endsSentence(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.back();
    return c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!');
}

// Cut each cue back to where the next begins, however short that leaves it: overlapping cues would
// break the binary search, and dropping one would lose a caption.
void cutOverlaps(QList<CaptionCue> &cues)
{
    // Starts are already in order, so a trimmed end never falls before its own start, though it
    // may equal it.
    for (qsizetype i = 0; i + 1 < cues.size(); ++i) {
        if (cues[i].end > cues[i + 1].start)
            cues[i].end = cues[i + 1].start;
    }
}

} // namespace

namespace CaptionGrouper {

QList<CaptionCue> cues(const QList<TranscriptWord> &words, int lines, int maxChars)
{
    const std::vector<Word> kept = keptWords(words);
    // Half of the cue's capacity: 38 for two lines of 38, 19 for one. A sentence end closes a
    // group only from this length on, so short sentences share a cue.
    const int budget = maxChars * std::max(lines, 1) / 2;

    std::vector<WordSpan> groups;
    const Word *groupStart = kept.data();
    const Word *const end = kept.data() + kept.size();
    for (const Word *w = kept.data(); w != end; ++w) {
        if (w != groupStart) {
            const Word &previous = *(w - 1);
            // Tests whether w must start a new group: after a long pause, when adding it would not
            // fit or would last too long, or after a long enough sentence. The first word is never
            // tested, so no group is empty.
            const bool close = w->source->start - previous.end() > breakGap
                || !layoutLines(groupStart, w + 1, lines, maxChars)
                || w->end() - groupStart->source->start > maxDuration
                || (endsSentence(previous.source->text) && joinedLength(groupStart, w) >= budget);
            if (close) {
                groups.push_back({ groupStart, w });
                groupStart = w;
            }
        }
    }
    if (groupStart != end)
        groups.push_back({ groupStart, end });

    QList<CaptionCue> result;
    result.reserve(groups.size());
    for (const auto &[first, last] : groups) {
        CaptionCue cue;
        cue.start = first->source->start;
        // Stays up for the hold time after the last word; the final pass shortens this if the next
        // cue starts sooner.
        cue.end = (last - 1)->end() + hold;
        cue.lines = layoutLines(first, last, lines, maxChars).value_or(QStringList { joined(first, last) });
        result.push_back(std::move(cue));
    }
    cutOverlaps(result);
    return result;
}

QList<CaptionCue> wordCues(const QList<TranscriptWord> &words)
{
    const std::vector<Word> kept = keptWords(words);
    QList<CaptionCue> result;
    result.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        CaptionCue cue;
        cue.start = kept[i].source->start;
        cue.end = kept[i].end() + hold;
        if (i + 1 < kept.size())
            cue.end = std::min(cue.end, kept[i + 1].source->start);
        // Gives very short words at least 0.05 s, but the final pass still wins: if the next word
        // starts 0.02 s later, the cue lasts 0.02 s.
        cue.end = std::max(cue.end, cue.start + 0.05);
        cue.lines = QStringList { kept[i].source->text };
        result.push_back(std::move(cue));
    }
    cutOverlaps(result);
    return result;
}

// The end is exclusive, so where two cues touch the later one is found, and a zero-length cue
// never is. The pointer refers into the list and is valid only while that stays unchanged; gaps
// and an empty list give null.
const CaptionCue *find(double time, const QList<CaptionCue> &cues)
{
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = std::ptrdiff_t(cues.size()) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = (low + high) / 2;
        const CaptionCue &candidate = cues[std::size_t(middle)];
        if (time < candidate.start)
            high = middle - 1;
        else if (time >= candidate.end)
            low = middle + 1;
        else
            return &candidate;
    }
    return nullptr;
}

// Returns a copy, which unlike the pointer from find() does not depend on the list afterwards.
std::optional<CaptionCue> cue(double time, const QList<CaptionCue> &cues)
{
    if (const CaptionCue *found = find(time, cues))
        return *found;
    return std::nullopt;
}

} // namespace CaptionGrouper

} // namespace corvelle
