#pragma once

#include "core/model/transcript.h"

#include <QString>

#include <QList>

#include <vector>

namespace corvelle {

// Rewrites transcript words when the user corrects a caption's text.
namespace TranscriptEdit {

inline constexpr double tolerance = 0.001;

// The words whose start lies in [start, end) (within the tolerance) take the new text: word for word when
// the counts agree, otherwise spread evenly over the time of the words they replace. Inferred words stay.
// Returns the words sorted by start.
QList<TranscriptWord> replace(
    const QList<TranscriptWord> &words, double start, double end, const QString &text);

} // namespace TranscriptEdit

} // namespace corvelle
