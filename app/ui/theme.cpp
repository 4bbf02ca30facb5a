/*
 * Builds the application's colours and fonts on first use and hands out references that stay valid
 * while the program runs. The named fonts are made by font(), which takes its family from
 * family(), so the choice of an installed family is made once and shared by them all. The font
 * functions need a running QGuiApplication, because they ask the font database.
 */
#include "app/ui/theme.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace corvelle::Theme {

namespace {

QColor rgb(int red, int green, int blue, double opacity = 1)
{
    QColor color(red, green, blue);
    color.setAlphaF(float(opacity));
    return color;
}

const QString &family(bool monospaced)
{
    // Both families are settled on the first call, whichever is asked for; a font installed later
    // is not picked up.
    static const QString sans = [] {
        const QString inter = QStringLiteral("Inter");
        return QFontDatabase::hasFamily(inter) ? inter : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    static const QString mono = [] {
        const QString dejaVu = QStringLiteral("DejaVu Sans Mono");
        return QFontDatabase::hasFamily(dejaVu) ? dejaVu : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return monospaced ? mono : sans;
}

} // namespace

const QColor &background() { static const QColor c = rgb(0x0A, 0x0A, 0x0D); return c; }
const QColor &surface() { static const QColor c = rgb(0x13, 0x13, 0x18); return c; }
const QColor &raised() { static const QColor c = rgb(0x1B, 0x1B, 0x22); return c; }
const QColor &raisedHigh() { static const QColor c = rgb(0x23, 0x23, 0x2C); return c; }
const QColor &hairline() { static const QColor c = rgb(255, 255, 255, 0.08); return c; }
const QColor &faint() { static const QColor c = rgb(255, 255, 255, 0.14); return c; }
const QColor &text() { static const QColor c = rgb(255, 255, 255); return c; }
const QColor &textSecondary() { static const QColor c = rgb(255, 255, 255, 0.60); return c; }
const QColor &textTertiary() { static const QColor c = rgb(255, 255, 255, 0.38); return c; }
const QColor &accent() { static const QColor c = rgb(0x7B, 0x61, 0xFF); return c; }
const QColor &accentSoft() { static const QColor c = rgb(0x7B, 0x61, 0xFF, 0.18); return c; }
const QColor &danger() { static const QColor c = rgb(0xFF, 0x5A, 0x5F); return c; }
const QColor &windowBackground() { static const QColor c = rgb(0x0A, 0x0A, 0x0D); return c; }

// The returned font is shared and const; a caller who needs a variant changes a copy or calls
// font().
const QFont &bodyFont() { static const QFont f = font(13); return f; }
const QFont &labelFont() { static const QFont f = font(12, QFont::Medium); return f; }
const QFont &monoFont() { static const QFont f = font(12, QFont::Medium, true); return f; }

QFont font(double pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont result(family(monospaced));
    // Qt refuses pixel sizes of zero or less, hence the minimum of 1: 0.3 rounds to 0 and becomes
    // 1, while not-a-number becomes 13.
    result.setPixelSize(std::max(1, int(std::lround(std::isfinite(pixelSize) ? pixelSize : 13))));
    result.setWeight(weight);
    if (monospaced)
        result.setStyleHint(QFont::Monospace);
    return result;
}

QColor withOpacity(const QColor &color, double opacity)
{
    QColor result = color;
    // Multiplying keeps a translucent colour's own alpha: 0.60 at opacity 0.5 gives 0.30. The
    // clamp means the result is never more opaque than the colour passed in.
    result.setAlphaF(float(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return result;
}

} // namespace corvelle::Theme
