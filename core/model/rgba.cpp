/*
 * Converts colours between text, JSON, Qt's colour type and the four doubles they are stored as.
 * Reading text trims blanks, drops one leading "#", scans a hexadecimal number and splits its low
 * 24 bits into channels divided by 255. Writing text goes back through a rounding step that turns
 * each channel into a byte value. The JSON pair passes the doubles through unscaled.
 */
#include "core/model/rgba.h"

#include "core/model/json_record.h"
#include "core/model/text_trim.h"

#include <QHashFunctions>

#include <cmath>
#include <cstdint>
#include <limits>

namespace corvelle {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads a hexadecimal number the way a scanner's hex-long-long read does: leading white space and
// line breaks skipped, an optional 0x prefix, digits up to the first other character, all ones
// on overflow, 0 when there is no number.
std::uint64_t scanHex(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // The prefix is skipped only when a hex digit follows it. Otherwise the scan reads the 0 and
    // stops at the x, which gives 0.
    if (i + 2 < text.size() && text.at(i) == QLatin1Char('0')
        && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))
        && hexDigit(text.at(i + 2)) >= 0)
        i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            break;
        // The test comes before the shift: once one of the top four bits is set, the next shift
        // would push it out and the loss could no longer be seen.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            overflow = true;
        value = (value << 4) | std::uint64_t(digit);
    }
    return overflow ? std::numeric_limits<std::uint64_t>::max() : value;
}

int channelByte(double channel)
{
    // Adding 0.5 before the truncating conversion rounds to the nearest byte: a channel of 0.5
    // gives 128.0 and so 80 in hex.
    const double scaled = channel * 255 + 0.5;
    // Keeps the integer conversion defined for channels far outside 0..1.
    if (!(scaled > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (scaled >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(scaled);
}

} // namespace

RGBA RGBA::fromHex(const QString &text, double alpha)
{
    QString rest = trimSpacesAndTabs(text);
    if (rest.startsWith(QLatin1Char('#')))
        rest.remove(0, 1);
    const std::uint64_t number = scanHex(rest);
    // For "#7B61FF" the red byte is 0x7B, or 123, stored as 123 / 255, about 0.482.
    return { double((number >> 16) & 0xff) / 255, double((number >> 8) & 0xff) / 255,
        double(number & 0xff) / 255, alpha };
}

QString RGBA::hex() const
{
    return QString::asprintf(
        "#%02X%02X%02X", unsigned(channelByte(r)), unsigned(channelByte(g)), unsigned(channelByte(b)));
}

QColor RGBA::toQColor() const
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

RGBA RGBA::fromJson(const QJsonValue &value, const QString &path)
{
    const RecordReader reader(value, path);
    return { reader.required<double>("r"), reader.required<double>("g"), reader.required<double>("b"),
        reader.required<double>("a") };
}

QJsonObject RGBA::toJson() const
{
    return RecordWriter().put("r", r).put("g", g).put("b", b).put("a", a).object();
}

// Hashes the same four fields that equality compares, so equal colours get equal hashes.
size_t qHash(const RGBA &color, size_t seed) noexcept
{
    return qHashMulti(seed, color.r, color.g, color.b, color.a);
}

} // namespace corvelle
