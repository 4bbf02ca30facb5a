#pragma once

#include <QString>

#include <optional>

namespace corvelle {

// Turns a time the user typed into seconds. Three forms are accepted: clock form with colons
// ("1:30", "1:02:03"), units ("1h 2m 3.5s", "90s", "2m30") and plain seconds ("90"). The result is
// always a finite, non-negative number of seconds, or absent when the text is not a time.
namespace Timecode {

std::optional<double> parse(const QString &text);

} // namespace Timecode

} // namespace corvelle
