/*
 * Measures and draws key caps, as a widget of one cap or straight onto another widget's painter.
 * The size of a cap is decided in size() alone; rowSize, paintRow and sizeHint go through it, so a
 * row fits the measured space when both calls get the same keys and spacing. The widget paints
 * with the same static function as the rows.
 */
#include "app/ui/key_chip.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvelle::ui {

namespace {
const QColor capFill(0x45, 0x45, 0x4F);
}

KeyChip::KeyChip(QString key, QWidget *parent)
    : QWidget(parent)
    , m_key(std::move(key))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QFont KeyChip::font()
{
    return Theme::font(10.5, QFont::DemiBold);
}

QSizeF KeyChip::size(const QString &key)
{
    const QFontMetricsF metrics(font());
    // Text 7.2 wide gives 8 + 10 = 18, which is lifted to 20; text 23.4 wide gives 24 + 10 = 34.
    const double width = std::ceil(metrics.horizontalAdvance(key)) + 2 * horizontalPadding;
    return { std::max(minimumSide, width), std::max(minimumSide, std::ceil(metrics.height())) };
}

QSizeF KeyChip::rowSize(const QStringList &keys, double spacing)
{
    QSizeF total(0, 0);
    for (const QString &key : keys) {
        const QSizeF cap = size(key);
        total.rwidth() += cap.width();
        total.rheight() = std::max(total.height(), cap.height());
    }
    // The guard keeps an empty list at width 0 instead of minus one spacing.
    if (keys.size() > 1)
        total.rwidth() += spacing * double(keys.size() - 1);
    return total;
}

void KeyChip::paint(QPainter &painter, const QRectF &rect, const QString &key)
{
    RoundedShape::fill(painter, rect, radius, capFill);
    // The painter belongs to the caller, so its font and pen are put back.
    painter.save();
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, key);
    painter.restore();
}

void KeyChip::paintRow(QPainter &painter, const QPointF &topLeft, const QStringList &keys, double spacing)
{
    const double height = rowSize(keys, spacing).height();
    double x = topLeft.x();
    for (const QString &key : keys) {
        const QSizeF cap = size(key);
        // A cap lower than the tallest one is centred in the row's height.
        paint(painter, QRectF(QPointF(x, topLeft.y() + (height - cap.height()) / 2), cap), key);
        x += cap.width() + spacing;
    }
}

QSize KeyChip::sizeHint() const
{
    return size(m_key).toSize();
}

void KeyChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_key);
}

} // namespace corvelle::ui
