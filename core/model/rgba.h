#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvelle {

// A colour in sRGB, channels and opacity 0..1, stored unclamped as an object {r, g, b, a}.
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    RGBA() = default;
    RGBA(double red, double green, double blue, double alpha)
        : r(red)
        , g(green)
        , b(blue)
        , a(alpha)
    {
    }

    // Reads "#7B61FF", "7b61ff", "0x7B61FF"; never fails: text that is no colour gives black.
    // Only the lowest 24 bits of the number count; an overflowing number reads as all ones.
    static RGBA fromHex(const QString &text, double alpha);
    static RGBA white() { return { 1, 1, 1, 1 }; }
    static RGBA black() { return { 0, 0, 0, 1 }; }

    // "#RRGGBB" in upper case; opacity is not written.
    QString hex() const;
    QColor toQColor() const;

    // Strict record: all four keys required.
    static RGBA fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;

    bool operator==(const RGBA &) const = default;
};

size_t qHash(const RGBA &color, size_t seed = 0) noexcept;

} // namespace corvelle
