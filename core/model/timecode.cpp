#include "core/model/timecode.h"

#include "core/model/text_trim.h"

#include <QStringList>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace corvelle {

namespace {

// strtod reads the locale's decimal point, and Qt sets the process locale from the environment;
// typed times always use a full stop, so numbers are read in the C locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The whole piece must be one number with nothing around it. strtod's syntax (sign, fraction,
// exponent, hexadecimal floats) is the accepted one; infinities and NaN never count as times, which
// also rejects numbers too large for a double.
std::optional<double> readNumber(const QString &piece)
{
    if (piece.isEmpty() || piece.front().isSpace())
        return std::nullopt;
    const QByteArray utf8 = piece.toUtf8();
    const char *begin = utf8.constData();
    char *end = nullptr;
    const double value = strtod_l(begin, &end, cLocale());
    if (end == begin || end != begin + utf8.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parseUnits(const QString &text)
{
    QString buffer;
    double sum = 0;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isNumber(c) || c == U'.') {
            buffer.append(QString::fromUcs4(&c, 1));
            continue;
        }
        if (const std::optional<double> number = readNumber(buffer)) {
            if (c == U'h')
                sum += *number * 3600;
            else if (c == U'm')
                sum += *number * 60;
            else if (c == U's')
                sum += *number;
            else if (c != U' ')
                return std::nullopt;
            if (c != U' ')
                buffer.clear();
        } else if (c != U' ') {
            return std::nullopt;
        }
    }
    if (!buffer.isEmpty()) {
        const std::optional<double> number = readNumber(buffer);
        if (!number)
            return std::nullopt;
        sum += *number;
    }
    return sum;
}

std::optional<double> parseClock(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return std::nullopt;
    std::optional<double> value;
    for (const QString &part : parts) {
        const std::optional<double> number = readNumber(part.isEmpty() ? QStringLiteral("0") : part);
        if (!number || *number < 0)
            return std::nullopt;
        value = value ? *value * 60 + *number : *number;
    }
    return value;
}

} // namespace

std::optional<double> Timecode::parse(const QString &text)
{
    const QString lowered = trimSpacesAndTabs(text).toLower();
    if (lowered.isEmpty())
        return std::nullopt;
    const bool unitForm = lowered.contains(QLatin1Char('m')) || lowered.contains(QLatin1Char('s'))
        || lowered.contains(QLatin1Char('h'));
    const std::optional<double> seconds = unitForm ? parseUnits(lowered) : parseClock(lowered);
    // Sums of large finite parts can still overflow.
    if (seconds && !std::isfinite(*seconds))
        return std::nullopt;
    return seconds;
}

} // namespace corvelle
