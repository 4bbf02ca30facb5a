/*
 * Swaps the words that start inside a time window for those of a corrected text, split at
 * whitespace. The window selects indices into the list, and comparing their number with the number
 * of new words picks the path: equal counts change just the text, while other counts rebuild the
 * list with new timings. The caller's list stays unaltered.
 */
#include "core/automation/transcript_edit.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace corvelle {

namespace {

QStringList tokens(const QString &text)
{
    QStringList result;
    QString current;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                result.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

} // namespace

namespace TranscriptEdit {

QList<TranscriptWord> replace(
    const QList<TranscriptWord> &words, double start, double end, const QString &text)
{
    const QStringList newTokens = tokens(text);
    std::vector<qsizetype> selected;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const TranscriptWord &word = words[i];
        // Both bounds shift back by the tolerance, so adjoining windows don't share a word: with
        // end 2.0, a word at 1.9995 falls to the window starting at 2.0.
        if (!word.inferred && start - tolerance <= word.start && word.start < end - tolerance)
            selected.push_back(i);
    }
    if (selected.empty())
        return words;

    QList<TranscriptWord> result = words;
    if (qsizetype(selected.size()) == newTokens.size()) {
        for (std::size_t j = 0; j < selected.size(); ++j)
            result[selected[j]].text = newTokens[qsizetype(j)];
        return result;
    }

    const double t0 = words[selected.front()].start;
    const double t1 = words[selected.back()].start + words[selected.back()].duration;
    // Two words at 1.0 and 1.5 lasting 0.5 each, replaced by four tokens, give steps of 0.25 s.
    // For blank text the max prevents a division by zero, and the selected words are simply
    // removed.
    const double step = (t1 - t0) / double(std::max<qsizetype>(newTokens.size(), 1));
    result.clear();
    std::size_t next = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (next < selected.size() && selected[next] == i)
            ++next;
        else
            result.push_back(words[i]);
    }
    for (qsizetype j = 0; j < newTokens.size(); ++j) {
        TranscriptWord word;
        word.text = newTokens[j];
        word.start = t0 + double(j) * step;
        word.duration = step;
        word.inferred = false;
        result.push_back(word);
    }
    // The new words were appended last, though unselected words may start later or, if inferred,
    // between them.
    std::stable_sort(result.begin(), result.end(),
        [](const TranscriptWord &a, const TranscriptWord &b) { return a.start < b.start; });
    return result;
}

} // namespace TranscriptEdit

} // namespace corvelle
