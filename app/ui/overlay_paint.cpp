/*
 * Shared drawing for overlay cards and progress bars, the percentage text, and a fade that shows
 * or hides a widget. The fade keeps its effect and animation on the widget itself, so later calls
 * find and reuse them.
 */
#include "app/ui/overlay_paint.h"

#include "app/ui/rounded_shape.h"
#include "core/render/image_helpers.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace corvelle::OverlayPaint {

namespace {
constexpr int fadeMilliseconds = 200;
} // namespace

void card(QPainter &painter, const QRectF &rect, double radius, const QColor &fill, const QColor &border,
    double shadowOpacity, double blur, double offsetY)
{
    const QRectF shadow = rect.translated(0, offsetY);
    // A blur of 24 gives a sigma of 12 and lets the shadow reach 36 px beyond its rect on each
    // side.
    const double sigma = blur / 2;
    const double spread = 3 * sigma;
    ImageHelpers::drawShadow(painter, shadow, radius, sigma, QColor(0, 0, 0, int(std::lround(255 * shadowOpacity))),
        shadow.adjusted(-spread, -spread, spread, spread));
    RoundedShape::fill(painter, rect, radius, fill);
    RoundedShape::border(painter, rect, radius, border);
}

void progressBar(QPainter &painter, const QRectF &track, double fraction, const QColor &trackColor,
    const QColor &fill)
{
    RoundedShape::fill(painter, track, RoundedShape::capsuleRadius(track), trackColor);
    // NaN and infinity count as no progress, so even an infinite fraction leaves just the track.
    const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (clamped <= 0)
        return;
    const QRectF filled(track.topLeft(), QSizeF(track.width() * clamped, track.height()));
    RoundedShape::fill(painter, filled, RoundedShape::capsuleRadius(filled), fill);
}

QString percentText(double progress)
{
    const double per = std::isfinite(progress) ? progress * 100 : 0;
    // Cut off, not rounded, so 0.999 reads 99%. The value is not clamped: 1.25 reads 125%.
    return QString::number((long long)(std::trunc(per))) + QLatin1Char('%');
}

void fade(QWidget *widget, bool visible)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        // Starts from what is on screen: a hidden widget begins at 0 and so does not flash at full
        // opacity when shown below.
        effect->setOpacity(widget->isVisible() ? 1 : 0);
        widget->setGraphicsEffect(effect);
    }
    auto *animation = widget->findChild<QPropertyAnimation *>(QStringLiteral("fade"), Qt::FindDirectChildrenOnly);
    if (!animation) {
        animation = new QPropertyAnimation(effect, "opacity", widget);
        animation->setObjectName(QStringLiteral("fade"));
        animation->setDuration(fadeMilliseconds);
        QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget, effect] {
            // This also runs at the end of a fade-in, where the opacity is 1 and the widget must
            // stay. Stopping a fade midway does not emit finished, so a reversed fade-out hides
            // nothing.
            if (effect->opacity() <= 0)
                widget->hide();
        });
    }
    const double target = visible ? 1 : 0;
    if (visible)
        widget->show();
    else if (!widget->isVisible())
        return;
    // A repeated call for the same target lets the running fade go on instead of restarting its
    // 200 ms.
    if (animation->state() == QAbstractAnimation::Running && animation->endValue().toDouble() == target)
        return;
    animation->stop();
    // A reversal carries on from the present opacity: turned round at 0.6, it runs from 0.6 to 0
    // without a jump.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(target);
    animation->start();
}

} // namespace corvelle::OverlayPaint
