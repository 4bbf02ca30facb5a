#pragma once

#include <QString>

namespace corvelle {

// Seconds as the clock text of the editor, timeline and inspector: "MM:SS" or "MM:SS.t", minutes never
// folded into hours (6000 s is "100:00.0"), the tenths digit truncated so the text never runs ahead of
// the time. Negative times, NaN, +inf and times of 2^63 s or more read as 0.
QString clockText(double seconds, bool tenths);

} // namespace corvelle
