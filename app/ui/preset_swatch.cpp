/*
 * Paints a small preview of a look preset and describes the same preset in words. The widget keeps
 * its own preset and repaints when it is replaced, while the painting itself is static, so any
 * painter and rectangle can be used without a widget. Layers go down in order: clip, background,
 * shadow, screen with two placeholder lines, then the camera bubble on top. The screen and bubble
 * rectangles are derived from the swatch's height, so the layout scales with it, but the lines'
 * insets and thickness stay fixed in pixels.
 */
#include "app/ui/preset_swatch.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
constexpr double clipRadius = 8;
constexpr double shadowRadius = 4;
constexpr double shadowOffsetY = 2;
constexpr double bubbleInset = 0.035;
const QColor screenFill(0x2A, 0x2A, 0x33);
const QColor bubbleFill(0x9A, 0x8C, 0xFF);

// Fills the whole rectangle and leaves the rounding to the clip set by paint(), which must
// therefore come first.
void paintBackground(QPainter &painter, const QRectF &rect, const Background &background)
{
    switch (background.kind) {
    case BackgroundKind::solid:
        painter.fillRect(rect, background.color.toQColor());
        break;
    case BackgroundKind::gradient: {
        const double theta = qDegreesToRadians(background.angle);
        // Maps an angle to a point on the ellipse inscribed in the rectangle, with y flipped
        // because Qt's y axis points down. An angle of 0 runs the gradient from the left edge to
        // the right, and 90 from bottom to top. At 45 the end point lies at about 85 % of the
        // width, and the gradient's default spread fills the corners beyond it with the end
        // colours.
        auto at = [&](double angle) {
            return QPointF(rect.left() + rect.width() * (0.5 + 0.5 * std::cos(angle)),
                rect.top() + rect.height() * (0.5 - 0.5 * std::sin(angle)));
        };
        QLinearGradient gradient(at(theta + M_PI), at(theta));
        gradient.setColorAt(0, background.color.toQColor());
        gradient.setColorAt(1, background.color2.toQColor());
        painter.fillRect(rect, gradient);
        break;
    }
    case BackgroundKind::image: {
        painter.fillRect(rect, background.color.toQColor());
        const double side = 16;
        const QImage photo = Symbols::image(QStringLiteral("photo"), side, QColor(255, 255, 255, 102),
            painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        if (!photo.isNull())
            painter.drawImage(QPointF(rect.center().x() - side / 2, rect.center().y() - side / 2), photo);
        break;
    }
    case BackgroundKind::blur: {
        // A fixed picture: the screen is never sampled. The soft 2-px blur of a two-stop vertical
        // gradient is the gradient itself.
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, QColor(0x3A, 0x3F, 0x55));
        gradient.setColorAt(1, QColor(0x1D, 0x22, 0x30));
        painter.fillRect(rect, gradient);
        break;
    }
    }
}

} // namespace

PresetSwatch::PresetSwatch(const LookPreset &preset, QWidget *parent)
    : QWidget(parent)
    , m_preset(preset)
{
}

void PresetSwatch::setPreset(const LookPreset &preset)
{
    m_preset = preset;
    update();
}

// Padding is a fraction of the height on both axes, which keeps the margin even on all sides. A
// 100 × 60 swatch with padding 0.1 gives p = 6 and a screen of 88 × 48. Padding of 0.5 or more
// would make the height negative, so both sides stop at zero.
QRectF PresetSwatch::screenRect(const QSizeF &size, const LookPreset &preset)
{
    const double p = size.height() * preset.look.padding;
    return { p, p, std::max(0.0, size.width() - 2 * p), std::max(0.0, size.height() - 2 * p) };
}

// The bubble's size is a fraction of the height, and only the rectangle shape is wider, at 4:3.
// With a height of 60 and size 0.25, h is 15, a rectangle is 20 wide, the inset is 2.1 and the top
// lands at 42.9.
QRectF PresetSwatch::bubbleRect(const QSizeF &size, const LookPreset &preset)
{
    const double h = size.height() * preset.camera.size;
    const double w = preset.camera.shape == CameraShape::rectangle ? h * 4 / 3 : h;
    const double inset = bubbleInset * size.height();
    return { inset, size.height() - inset - h, w, h };
}

void PresetSwatch::paint(QPainter &painter, const QRectF &rect, const LookPreset &preset)
{
    // Save and restore hand the caller's painter back with its own clip and hints; intersecting
    // keeps a clip the caller had already set.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(RoundedShape::path(rect, clipRadius), Qt::IntersectClip);
    paintBackground(painter, rect, preset.look.background);

    const QRectF screen = screenRect(rect.size(), preset).translated(rect.topLeft());
    // The corner follows the swatch's height: a radius of 12 at a height of 90 gives 2 * 12 * 90 /
    // 1080 = 2. It never drops below 1.
    const double corner = std::max(2 * preset.look.cornerRadius * rect.height() / 1080, 1.0);
    const double shadow = std::clamp(preset.look.shadow, 0.0, 1.0) * 0.5;
    if (shadow > 0) {
        // A soft shadow from a few widening, fainter copies of the shape.
        for (int i = 4; i >= 1; --i) {
            // The copies grow by 4, 3, 2 and 1 px in total, half on each side, and their corners
            // grow by the same half to stay concentric. They overlap most near the screen, which
            // makes the shadow darkest there. At full strength each copy has alpha int(255 * 0.5 /
            // 4) = 31.
            const double grow = shadowRadius * i / 4;
            QColor c(0, 0, 0, int(255 * shadow / 4));
            RoundedShape::fill(painter,
                screen.adjusted(-grow / 2, -grow / 2 + shadowOffsetY, grow / 2, grow / 2 + shadowOffsetY),
                corner + grow / 2, c);
        }
    }
    RoundedShape::fill(painter, screen, corner, screenFill);
    const double lineTop = screen.top() + 6;
    RoundedShape::fill(
        painter, QRectF(screen.left() + 6, lineTop, 0.3 * rect.width(), 3), 1, QColor(255, 255, 255, 64));
    RoundedShape::fill(painter, QRectF(screen.left() + 6, lineTop + 6, 0.45 * rect.width(), 3), 1,
        QColor(255, 255, 255, 38));

    const QRectF bubble = bubbleRect(rect.size(), preset).translated(rect.topLeft());
    if (bubble.height() > 0) {
        const double radius = preset.camera.shape == CameraShape::circle ? 999
            : preset.camera.shape == CameraShape::roundedSquare          ? 6
                                                                         : 3;
        const QPainterPath outline = RoundedShape::path(bubble, radius);
        painter.fillPath(outline, bubbleFill);
        // The preset's border width only decides whether there is an outline; the stroke is 1.5 px
        // at any swatch size.
        if (preset.camera.borderWidth > 0)
            painter.strokePath(outline, QPen(preset.camera.borderColor.toQColor(), 1.5));
    }
    painter.restore();
}

void PresetSwatch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_preset);
}

QString presetSummary(const LookPreset &preset)
{
    QString background;
    switch (preset.look.background.kind) {
    case BackgroundKind::solid:
        background = QStringLiteral("Solid background");
        break;
    case BackgroundKind::gradient:
        background = QStringLiteral("Gradient background");
        break;
    case BackgroundKind::image:
        background = QStringLiteral("Image background");
        break;
    case BackgroundKind::blur:
        background = QStringLiteral("Blurred screen background");
        break;
    }
    // Padding is tested first, so a preset with padding 0 and corner radius 12 reads "no padding",
    // not "rounded".
    const QString frame = preset.look.padding <= 0.001 ? QStringLiteral("no padding")
        : preset.look.cornerRadius > 0                 ? QStringLiteral("rounded")
                                                       : QStringLiteral("square corners");
    QString bubble;
    switch (preset.camera.shape) {
    case CameraShape::circle:
        bubble = QStringLiteral("circle bubble");
        break;
    case CameraShape::roundedSquare:
        bubble = QStringLiteral("square bubble");
        break;
    case CameraShape::rectangle:
        bubble = QStringLiteral("wide bubble");
        break;
    }
    return background + QStringLiteral(" · ") + frame + QStringLiteral(" · ") + bubble;
}

} // namespace corvelle
