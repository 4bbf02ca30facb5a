/*
 * Checks the panel's small building blocks: a filled compact button, a label whose icon follows
 * its text, and two palette entries that share a value. The button is judged by rendered pixels
 * and its size hint. The label is painted straight into an image, with an icon that records where
 * it was asked to draw. Expected text widths are measured with the same theme font and rounded up,
 * so the tests don't depend on which font is installed.
 */
#include "app/ui/accent_compact_button_style.h"
#include "app/ui/palette.h"
#include "app/ui/rp_label.h"
#include "app/ui/theme.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

namespace corvelle {
namespace {

using test::renderWidget;
using test::sameColor;
using test::withAlpha;

TEST(AccentCompactButtonStyle, AccentFillFollowsPressedAndEnabled)
{
    struct Case {
        bool enabled;
        bool pressed;
        double opacity;
    };
    // Pressing fades the accent to 0.8 and disabling to 0.4. The label fades nothing here: only
    // the background is sampled.
    for (const Case &c : { Case { true, false, 1.0 }, Case { true, true, 0.8 }, Case { false, false, 0.4 } }) {
        StyledButton button(std::make_shared<AccentCompactButtonStyle>(), QStringLiteral("Done"));
        button.setEnabled(c.enabled);
        button.setDown(c.pressed);
        const QImage image = renderWidget(button);
        ASSERT_EQ(image.height(), 28);
        // No border: the very edge is the fill.
        EXPECT_TRUE(sameColor(image.pixelColor(0, 14), withAlpha(Theme::accent(), c.opacity), 3)) << c.opacity;
        EXPECT_TRUE(sameColor(image.pixelColor(6, 14), withAlpha(Theme::accent(), c.opacity), 3)) << c.opacity;
    }
    StyledButton button(std::make_shared<AccentCompactButtonStyle>(), QStringLiteral("Done"));
    const double text = std::ceil(QFontMetricsF(Theme::font(12, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Done")));
    // The width is the rounded-up text plus 28 in all for the sides.
    EXPECT_EQ(button.sizeHint().width(), int(text) + 28);
}

TEST(RPLabel, IconTrailsTheTextSixApartEvenWhenTheTextIsEmpty)
{
    QRectF drawnAt;
    LabelIcon icon;
    icon.size = QSizeF(10, 10);
    // Draws nothing and only stores the rectangle it receives. That is why the image below can
    // stay unfilled: its pixels are never read.
    icon.paint = [&drawnAt](QPainter &, const QRectF &rect, const QColor &) { drawnAt = rect; };
    const QFont font = Theme::font(12, QFont::DemiBold);

    const ButtonLabel empty = RPLabel { QString(), icon };
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The 16-wide area is exactly 0 for the text, 6 for the gap and 10 for the icon. The gap stays
    // even without text, so the icon starts at x 6, and centring 10 in a height of 20 puts it at y
    // 5.
    TrailingIconLabelStyle::paint(painter, QRectF(0, 0, 16, 20), empty, font, Qt::white);
    EXPECT_EQ(drawnAt, QRectF(6, 5, 10, 10));

    const ButtonLabel withText = RPLabel { QStringLiteral("Export"), icon };
    const double text = std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Export")));
    EXPECT_DOUBLE_EQ(TrailingIconLabelStyle::size(withText, font).width(), text + 6 + 10);
}

TEST(Palette, ControlBorderAndTrackAreSeparateColoursOfOneValue)
{
    EXPECT_EQ(Palette::controlBorder(), Palette::track());
    // Comparing addresses requires both functions to return references to separate objects.
    // Folding them into one would tie the two colours together, even though their values are equal
    // today.
    EXPECT_NE(&Palette::controlBorder(), &Palette::track());
    EXPECT_EQ(Palette::controlFill(), QColor(0x22, 0x22, 0x29));
    EXPECT_EQ(Palette::textBright(), QColor(0xE6, 0xE6, 0xEA));
}

} // namespace
} // namespace corvelle
