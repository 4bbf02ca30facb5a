#pragma once

#include "core/model/transcript.h"

#include <QString>
#include <QStringList>

#include <QList>
#include <optional>

#include <vector>

namespace corvelle {

// One caption on screen: one or two lines, top first.
struct CaptionCue {
    double start = 0;
    double end = 0;
    QStringList lines;

    QString text() const { return lines.join(QLatin1Char('\n')); }
    bool operator==(const CaptionCue &) const = default;
};

// Groups transcript words into caption cues that read well: breaks at pauses, sentence ends and the
// longest cue, lines balanced and at most maxChars user-perceived characters long. The cues come out
// sorted by start and never overlap, so cue() can binary-search them.
namespace CaptionGrouper {

inline constexpr int maxCharsPerLine = 38;
inline constexpr double maxDuration = 6.0;
inline constexpr double breakGap = 0.8;
inline constexpr double hold = 0.35;

QList<CaptionCue> cues(const QList<TranscriptWord> &words, int lines, int maxChars);
// One single-line cue per word.
QList<CaptionCue> wordCues(const QList<TranscriptWord> &words);
// The cue with start <= time < end in a list sorted by start without overlaps; allocates nothing.
const CaptionCue *find(double time, const QList<CaptionCue> &cues);
std::optional<CaptionCue> cue(double time, const QList<CaptionCue> &cues);

} // namespace CaptionGrouper

} // namespace corvelle
