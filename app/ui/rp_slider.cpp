/*
 * Pairs a painted header, title left and value right, with a RowSlider strip below it. A move of
 * the strip is stored in m_stored, shown in the header and sent to the binding; refresh() carries
 * the owner's value the other way. m_refreshing keeps that second path from writing back to the
 * binding.
 */
#include "app/ui/rp_slider.h"

#include "app/ui/palette.h"
#include "app/ui/slider_row.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvelle {

QString formatWhole(double value, const QString &suffix)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // The nudge away from zero repairs values a rounding error short of a whole number:
    // 2.9999999999 gives 3 and -2.9999999999 gives -3, while 2.9 still gives 2.
    const double nudged = std::trunc(value + std::copysign(1e-9, value));
    // 2^63 itself does not fit; anything at or past it has no 64-bit whole form.
    if (std::fabs(nudged) >= 9223372036854775808.0)
        return QStringLiteral("—");
    return QString::number(qint64(nudged)) + suffix;
}

QString formatRounded(double value)
{
    return QString::asprintf("%.0f", value);
}

namespace {

QFont titleFont()
{
    return Theme::labelFont();
}

QFont valueFont()
{
    return Theme::font(12, QFont::Normal, true);
}

SliderLook panelLook()
{
    SliderLook look;
    look.height = RPSlider::stripHeight;
    look.bed = 4;
    look.knob = 12;
    look.bedColor = Palette::track();
    look.insetBed = true;
    look.knobOutline = false;
    return look;
}

} // namespace

// An empty `format` falls back to formatRounded, so valueText() can call m_format unchecked.
RPSlider::RPSlider(
    const QString &title, double lower, double upper, std::function<QString(double)> format, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_format(format ? std::move(format) : std::function<QString(double)>(formatRounded))
    , m_strip(new RowSlider(lower, upper, panelLook(), this))
{
    m_strip->setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_strip, &RowSlider::valueChanged, this, [this](double value) {
        // This change came from the owner; sending it back could replace the owner's value with
        // what the strip made of it.
        if (m_refreshing)
            return;
        // Show what was sent at once; the owner's refresh confirms it.
        m_stored = value;
        // Only the header needs repainting here; the strip is a widget of its own. m_stored is set
        // before the setter runs, so a setter that calls refresh() with the same value finds
        // nothing changed.
        update(0, 0, width(), int(std::ceil(headerHeight())));
        if (m_binding.set)
            m_binding.set(value);
    });
    connect(m_strip, &RowSlider::editingFinished, this, [this] {
        if (m_onCommit)
            m_onCommit();
    });
}

void RPSlider::setBinding(Binding<double> binding)
{
    m_binding = std::move(binding);
    refresh();
}

void RPSlider::refresh()
{
    if (!m_binding.get)
        return;
    const double value = m_binding.get();
    // NaN never equals itself; the second test stops a repaint on every refresh while the value
    // stays NaN.
    const bool changed = !(value == m_stored || (std::isnan(value) && std::isnan(m_stored)));
    m_stored = value;
    m_refreshing = true;
    // Not-a-number leaves the knob where it was; infinities sit at an end.
    m_strip->setValue(value);
    m_refreshing = false;
    if (changed)
        update(0, 0, width(), int(std::ceil(headerHeight())));
}

bool RPSlider::isDragging() const
{
    return m_strip->isEditing();
}

QString RPSlider::valueText() const
{
    return m_format(m_stored);
}

double RPSlider::headerHeight() const
{
    return std::ceil(std::max(QFontMetricsF(titleFont()).height(), QFontMetricsF(valueFont()).height()));
}

QSize RPSlider::sizeHint() const
{
    return { 220, int(headerHeight() + spacing + stripHeight) };
}

QSize RPSlider::minimumSizeHint() const
{
    return { 60, int(headerHeight() + spacing + stripHeight) };
}

void RPSlider::resizeEvent(QResizeEvent *)
{
    // Uses the same header height and spacing as the size hints, so the strip ends at the bottom
    // of the hinted height.
    m_strip->setGeometry(0, int(headerHeight() + spacing), width(), int(stripHeight));
}

void RPSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double header = headerHeight();
    const QString text = valueText();
    const double valueWidth = std::ceil(QFontMetricsF(valueFont()).horizontalAdvance(text));
    painter.setFont(valueFont());
    painter.setPen(Palette::textPrimary());
    painter.drawText(
        QRectF(0, 0, width(), header), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    // The value is measured first and the title gets the rest, less a gap of 8, shortened with an
    // ellipsis if needed: width 220 and a value of 30 leave 182.
    const double titleWidth = std::max(0.0, width() - valueWidth - 8);
    painter.setFont(titleFont());
    painter.setPen(Palette::textSecondary());
    painter.drawText(QRectF(0, 0, titleWidth, header), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, titleWidth));
}

} // namespace corvelle
