/*
 * Renders the error card's buttons and the settings glyph offscreen and compares single pixels
 * with the expected colours or coverage. The button tests read the fill beside the title and the
 * border at the top centre, at rest and pressed. The glyph tests draw on a transparent image, so
 * alpha alone tells where there is ink.
 */
#include "app/ui/error_card_button_style.h"
#include "app/ui/theme.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace corvelle {
namespace {

using test::fillAt;
using test::renderWidget;
using test::sameColor;
using test::withAlpha;

TEST(ErrorCardButtonStyle, PressingChangesOnlyTheFill)
{
    StyledButton primary(std::make_shared<ErrorCardButtonStyle>(true), QStringLiteral("Open system settings"));
    EXPECT_EQ(primary.sizeHint().height(), 28);
    const QImage rest = renderWidget(primary);
    // Halfway down the 28 high button and 5 in from the left, inside the padding, so no letter of
    // the title covers the pixel.
    EXPECT_TRUE(sameColor(rest.pixelColor(5, 14), Theme::accent()));
    primary.setDown(true);
    const QImage pressed = renderWidget(primary);
    // The tolerance of 3 allows for rounding when the translucent fill is blended.
    EXPECT_TRUE(sameColor(pressed.pixelColor(5, 14), withAlpha(Theme::accent(), 0.8), 3));
    // The accent border stays at full strength while the fill drops.
    EXPECT_TRUE(sameColor(pressed.pixelColor(pressed.width() / 2, 0), Theme::accent(), 3));

    StyledButton secondary(std::make_shared<ErrorCardButtonStyle>(false), QStringLiteral("Record without camera"));
    const QImage plain = renderWidget(secondary);
    EXPECT_TRUE(sameColor(plain.pixelColor(5, 14), QColor(0x22, 0x22, 0x29)));
    EXPECT_TRUE(sameColor(plain.pixelColor(plain.width() / 2, 0), QColor(0x2C, 0x2C, 0x35)));
    secondary.setDown(true);
    EXPECT_TRUE(sameColor(fillAt(secondary), QColor(0x2A, 0x2A, 0x32)));
    EXPECT_TRUE(sameColor(renderWidget(secondary).pixelColor(plain.width() / 2, 0), QColor(0x2C, 0x2C, 0x35)));
}

TEST(ErrorCardButtonStyle, WidthIsTheTitlePlus24)
{
    const QString title = QStringLiteral("Record without camera");
    StyledButton button(std::make_shared<ErrorCardButtonStyle>(false), title);
    const double text = QFontMetricsF(Theme::font(12, QFont::DemiBold)).horizontalAdvance(title);
    // The hint is in whole pixels while the text advance is fractional, so rounding may move the
    // width by up to one.
    EXPECT_NEAR(button.sizeHint().width(), text + 24, 1.01);
}

// Draws the glyph in white over the full size given, with the painter ended before the image is
// converted and read.
QImage glyph(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SettingsTargetGlyph::paint(painter, QRectF(QPointF(), QSizeF(size)), Qt::white);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(SettingsTargetGlyph, RingAndTicksAt24Points)
{
    const QImage image = glyph(QSize(24, 24));
    // More than half covered counts as ink. The centre lines run between pixels 11 and 12, so
    // several checks accept either of two neighbouring pixels.
    auto inked = [&](int x, int y) { return image.pixelColor(x, y).alpha() > 128; };
    // The ring of radius 3 about (12, 12), 2 wide, and nothing filled inside it.
    EXPECT_TRUE(inked(15, 12) || inked(14, 12));
    EXPECT_TRUE(inked(11, 9) || inked(12, 9));
    EXPECT_FALSE(inked(12, 12));
    // Ticks from 2 to 5 and from 19 to 22 on the centre lines; the gaps between ring and ticks stay clear.
    for (const QPoint p : { QPoint(11, 3), QPoint(11, 20), QPoint(3, 11), QPoint(20, 11) })
        EXPECT_TRUE(inked(p.x(), p.y()) || inked(p.x() + 1, p.y() + 1)) << p.x() << "," << p.y();
    // The ring reaches up to y = 8 and the top tick ends at y = 5, which leaves row 7 in the gap.
    EXPECT_FALSE(inked(12, 7) && inked(11, 7));
    EXPECT_FALSE(inked(0, 0));
    EXPECT_FALSE(inked(23, 23));
}

TEST(SettingsTargetGlyph, NonSquareFramesScaleByWidth)
{
    // 24 wide and 48 high: the same drawing as 24 × 24, the lower half empty.
    const QImage tall = glyph(QSize(24, 48));
    const QImage square = glyph(QSize(24, 24));
    // The scale is 24 / 24 = 1 in both images. Scaling by height would double the tall one, and
    // centring would shift it down.
    EXPECT_EQ(tall.copy(0, 0, 24, 24), square);
    bool lowerEmpty = true;
    for (int y = 24; y < 48; ++y)
        for (int x = 0; x < 24; ++x)
            lowerEmpty = lowerEmpty && tall.pixelColor(x, y).alpha() == 0;
    EXPECT_TRUE(lowerEmpty);
    EXPECT_FALSE(SettingsTargetGlyph::icon().isNull());
    EXPECT_EQ(SettingsTargetGlyph::icon().size, QSizeF(12, 12));
}

} // namespace
} // namespace corvelle
