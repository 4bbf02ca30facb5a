#pragma once

#include "core/model/edits.h"
#include "core/model/input_event.h"
#include "core/model/time_range.h"

#include <QList>

#include <vector>

namespace corvelle {

// Finds bursts of typing and turns them into automatic speed-ups. Keys held with "cmd" or "ctrl" are
// shortcuts, not typing, and neither extend nor split a burst. With keepSpeech, the stretches in which the
// user speaks are cut out of each burst so they play at normal speed.
namespace TypingDetector {

QList<TimeRange> runs(const QList<InputEvent> &events, const TypingSpeedUp &settings);
QList<SpeedSegment> speedSegments(
    const QList<InputEvent> &events, const TypingSpeedUp &settings, const QList<TimeRange> &speech);

} // namespace TypingDetector

} // namespace corvelle
