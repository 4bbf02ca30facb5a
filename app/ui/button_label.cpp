/*
 * Measures and draws a button's title and the icon after it as one centred row. paint() takes the
 * row's width from size() and repeats its text rounding, so the two must change together or the
 * row goes off centre. The icon is a closure that draws itself when the label is painted.
 */
#include "app/ui/button_label.h"

#include "app/ui/symbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

LabelIcon LabelIcon::symbol(const QString &name, double side)
{
    LabelIcon icon;
    icon.size = QSizeF(side, side);
    // Name and side are captured by value, since the closure outlives this call. The pixel ratio
    // is read at each paint, so one icon stays sharp on different screens.
    icon.paint = [name, side](QPainter &painter, const QRectF &rect, const QColor &foreground) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QImage image = Symbols::image(name, side, foreground, ratio);
        if (!image.isNull())
            painter.drawImage(QPointF(rect.x(), rect.y()), image);
    };
    return icon;
}

namespace TrailingIconLabelStyle {

QSizeF size(const ButtonLabel &label, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double width = std::ceil(metrics.horizontalAdvance(label.title));
    double height = std::ceil(metrics.height());
    if (!label.icon.isNull()) {
        // A title 40.3 px wide with a 10 px icon 6 px away makes 41 + 6 + 10 = 57.
        width += label.spacing + label.icon.size.width();
        height = std::max(height, label.icon.size.height());
    }
    return { width, height };
}

void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const QFont &font, const QColor &color)
{
    const QSizeF content = size(label, font);
    const double left = std::round(rect.x() + (rect.width() - content.width()) / 2);
    const QFontMetricsF metrics(font);
    const double textWidth = std::ceil(metrics.horizontalAdvance(label.title));
    if (!label.title.isEmpty()) {
        painter.save();
        painter.setFont(font);
        painter.setPen(color);
        // drawText() clips to this rectangle, so one spare pixel is left for the last glyph.
        painter.drawText(QRectF(left, rect.y(), textWidth + 1, rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label.title);
        painter.restore();
    }
    if (!label.icon.isNull()) {
        const QSizeF iconSize = label.icon.size;
        const QRectF iconRect(left + textWidth + label.spacing,
            std::round(rect.y() + (rect.height() - iconSize.height()) / 2), iconSize.width(), iconSize.height());
        label.icon.paint(painter, iconRect, color);
    }
}

} // namespace TrailingIconLabelStyle
} // namespace corvelle
