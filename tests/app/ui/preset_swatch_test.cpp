/*
 * Checks the small preview of a look preset, its one-line summary and two painted glyphs. The
 * preset cases start from plainPreset() and change the fields under test, so the rest keep their
 * struct defaults. Geometry is compared as numbers, while painting goes onto a transparent image
 * whose pixels are read back once the painter has ended.
 */
#include "app/ui/cursor_glyph.h"
#include "app/ui/preset_swatch.h"
#include "app/ui/shape_glyph.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace corvelle {
namespace {

using test::sameColor;

LookPreset plainPreset()
{
    return LookPreset(QStringLiteral("Plain"), Look {}, CameraStyle {}, CursorStyle {}, false);
}

TEST(PresetSwatch, GeometryFollowsPaddingAndBubbleShape)
{
    LookPreset preset = plainPreset();
    preset.look.padding = 0;
    EXPECT_EQ(PresetSwatch::screenRect(QSizeF(120, 67.5), preset), QRectF(0, 0, 120, 67.5));
    preset.camera.shape = CameraShape::rectangle;
    preset.camera.size = 0.26;
    const QRectF bubble = PresetSwatch::bubbleRect(QSizeF(120, 67.5), preset);
    // The size is a share of the 67.5 height: 0.26 × 67.5 = 17.55 high, and 4:3 makes that 23.4
    // wide. The gap to the left and bottom edges is 3.5 % of the height, 2.3625.
    EXPECT_NEAR(bubble.width(), 23.4, 1e-9);
    EXPECT_NEAR(bubble.height(), 17.55, 1e-9);
    EXPECT_NEAR(bubble.left(), 2.3625, 1e-9);
    EXPECT_NEAR(67.5 - bubble.bottom(), 2.3625, 1e-9);
    preset.camera.size = 0;
    EXPECT_EQ(PresetSwatch::bubbleRect(QSizeF(120, 67.5), preset).height(), 0);
}

TEST(PresetSwatch, SummaryNamesBackgroundFrameAndBubble)
{
    LookPreset preset = plainPreset();
    EXPECT_EQ(presetSummary(preset), QStringLiteral("Gradient background · rounded · circle bubble"));
    // A padding of 0.001 still counts as none, while 0.002 below does not. Without padding the
    // summary says so in place of the corner style.
    preset.look.padding = 0.001;
    preset.look.background.kind = BackgroundKind::blur;
    preset.camera.shape = CameraShape::rectangle;
    EXPECT_EQ(presetSummary(preset), QStringLiteral("Blurred screen background · no padding · wide bubble"));
    preset.look.padding = 0.002;
    preset.look.cornerRadius = 0;
    preset.look.background.kind = BackgroundKind::solid;
    preset.camera.shape = CameraShape::roundedSquare;
    EXPECT_EQ(presetSummary(preset), QStringLiteral("Solid background · square corners · square bubble"));
}

TEST(PresetSwatch, AGradientAt90DegreesRunsFromTheBottomUp)
{
    LookPreset preset = plainPreset();
    preset.look.padding = 0.45; // a small screen rect, clear of the probes
    // A zero size leaves the bubble no height, so it cannot cover a probe.
    preset.camera.size = 0;
    preset.look.background.angle = 90;
    preset.look.background.color = RGBA::fromHex(QStringLiteral("#FF0000"), 1);
    preset.look.background.color2 = RGBA::fromHex(QStringLiteral("#0000FF"), 1);
    QImage image(120, 68, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PresetSwatch::paint(painter, QRectF(0, 0, 120, 68), preset);
    painter.end();
    // Rows 2 and 65 of 68 lie near the two ends of the gradient. Comparing channels, not exact
    // colours, leaves room for the blend.
    const QColor top = image.pixelColor(60, 2);
    const QColor bottom = image.pixelColor(60, 65);
    EXPECT_GT(top.blue(), top.red());
    EXPECT_GT(bottom.red(), bottom.blue());
}

TEST(Glyphs, TheDotRingTakesTheForegroundAndTheShapeGlyphItsColour)
{
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CursorGlyph::paint(painter, QRectF(0, 0, 18, 18), CursorKind::dot, QColor(0, 0, 255));
    painter.end();
    // (9, 3) lies on the ring and (9, 9) in its hollow centre. The wide tolerance allows for
    // antialiased edges.
    EXPECT_TRUE(sameColor(image.pixelColor(9, 3), QColor(0, 0, 255), 60));
    EXPECT_EQ(image.pixelColor(9, 9).alpha(), 0);

    QImage glyph(44, 22, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    QPainter shape(&glyph);
    ShapeGlyph::paint(shape, QPointF(0, 0), ShapeKind::box, RGBA::fromHex(QStringLiteral("#F2C94C"), 1));
    shape.end();
    EXPECT_TRUE(sameColor(glyph.pixelColor(22, 3), QColor(0xF2, 0xC9, 0x4C), 40));
    EXPECT_EQ(glyph.pixelColor(22, 11).alpha(), 0);
}

} // namespace
} // namespace corvelle
