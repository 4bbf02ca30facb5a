#pragma once

#include "core/model/time_range.h"
#include "core/model/transcript.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <QList>

#include <vector>

namespace corvelle {

// Finds hesitation words ("um", "uh", ...) and the user's chosen extra words and phrases in a transcript,
// turns them into cuts, and swaps those cuts in and out of the user's cut list without losing the user's
// own cuts. Also infers hesitation sounds that speech recognition left out, from the loudness envelope.
namespace FillerWords {

// The hesitation words that filler removal always cuts.
const QSet<QString> &core();
// The extra words and phrases the user may choose, in the order the inspector offers them.
const QStringList &optional();

// Lower case, keeping only letters, decimal digits and the straight apostrophe.
QString normalize(const QString &word);

QList<TimeRange> ranges(
    const QList<TranscriptWord> &words, const QStringList &alsoCut, double pad, double mergeGap);
int count(const QList<TranscriptWord> &words, const QStringList &alsoCut);
QList<TimeRange> reconcile(
    const QList<TimeRange> &cuts, const QList<TimeRange> &applied, const QList<TimeRange> &fresh);
QList<TranscriptWord> voicedGaps(const QList<TranscriptWord> &words, const QList<float> &envelope,
    double frame, double minLen, double maxLen, double margin);

} // namespace FillerWords

} // namespace corvelle
