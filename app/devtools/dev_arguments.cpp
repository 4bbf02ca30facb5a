/*
 * Reads numbers and paths from command-line words and writes doubles back as text, with results
 * that don't depend on the user's locale. Both number parsers take the whole string or answer
 * nothing, so a caller never gets a half-read value. The only state is one locale object, made on
 * first use.
 */
#include "app/devtools/dev_arguments.h"

#include <QDir>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace corvelle::DevArguments {

namespace {

locale_t cLocale()
{
    // Created once and kept for the process: strtod_l needs a locale object, and the GUI application
    // switches the process locale to the user's, whose decimal point may be a comma.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::optional<double> parseDouble(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // An empty string must be refused here: strtod_l would consume nothing, the end check would
    // hold, and "" would read as 0.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(bytes.front());
    // strtod_l skips leading white space, so the end check alone would accept " 4".
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parseUInt32(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype index = 0;
    bool negative = false;
    if (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) {
        negative = text.front() == QLatin1Char('-');
        index = 1;
    }
    if (index == text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c.unicode() - '0');
        // Tested after each digit, so the 64-bit value can't overflow: 4294967295 passes,
        // 4294967296 is refused at its last digit.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

QString shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is kept out of the small range, so it prints as "0.0" and not as "0e+00".
    const bool scientific = magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      scientific ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!scientific && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString absolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return path;
    QString base = QDir::currentPath();
    // In the root directory the base is already "/", so "a" gives "/a".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + path;
}

} // namespace corvelle::DevArguments
