/*
 * Maps unusable times to zero, then splits the rest into whole minutes, seconds and an optional
 * tenth.
 */
#include "app/ui/clock_text.h"

#include <cmath>
#include <cstdint>

namespace corvelle {

QString clockText(double seconds, bool tenths)
{
    // 2^63 and more cannot be held as whole seconds; NaN fails the comparison.
    constexpr double limit = 9223372036854775808.0;
    const double t = seconds >= 0 && seconds < limit ? seconds : 0;
    const int64_t whole = int64_t(t);
    const QString minutes = QString::number(whole / 60).rightJustified(2, QLatin1Char('0'));
    const QString secs = QString::number(whole % 60).rightJustified(2, QLatin1Char('0'));
    QString text = minutes + QLatin1Char(':') + secs;
    if (tenths) {
        // For 75.98 the whole part gives "01:15" and int(9.8) is 9, so the text is "01:15.9".
        const int digit = int((t - std::floor(t)) * 10);
        text += QLatin1Char('.') + QString::number(digit);
    }
    return text;
}

} // namespace corvelle
