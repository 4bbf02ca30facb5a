#pragma once

#include "core/model/input_event.h"
#include "core/model/time_range.h"

#include <QList>

namespace corvelle {

// Proposes long pauses for cutting: stretches in which the user neither speaks nor clicks, drags,
// scrolls or types. Each pause is pulled in by half the keep length at its inner ends, so a little quiet
// stays next to the speech and activity around it once the pause is cut.
namespace PauseFinder {

// speech in any order; pauses in time order, at least minLength long before shortening and longer
// than 0.1 s after it.
QList<TimeRange> pauses(const QList<TimeRange> &speech, const QList<InputEvent> &events, const TimeRange &within,
                        double minLength, double keep);

} // namespace PauseFinder

} // namespace corvelle
