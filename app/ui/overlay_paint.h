#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace corvelle {

// Painting shared by the export card, the chip and the toasts.
namespace OverlayPaint {

// A card or toast body: the drop shadow (black at `shadowOpacity`, `blur` radius, `offsetY` down),
// a continuous rounded rect of `fill` and a 1-px `border` inside its edge.
void card(QPainter &painter, const QRectF &rect, double radius, const QColor &fill, const QColor &border,
    double shadowOpacity, double blur, double offsetY);

// A capsule track with a capsule of `fill` from the leading edge, `fraction` (clamped to 0...1) of its
// width; nothing filled at or below 0.
void progressBar(QPainter &painter, const QRectF &track, double fraction, const QColor &trackColor,
    const QColor &fill);

// The percentage a progress shows: the whole per cent, fraction dropped ("42%").
QString percentText(double progress);

// Fades a widget in (showing it first) or out (hiding it at the end) with an opacity transition.
void fade(QWidget *widget, bool visible);

} // namespace OverlayPaint
} // namespace corvelle
