/*
 * Maps a pointer position or an arrow key to a value within a fixed range and shows that value in
 * a titled header. In RowSlider the input handlers compute a target, setValue() clamps it and
 * emits valueChanged, and editingFinished marks the end of a drag or a key step. SliderRow wraps
 * one RowSlider, keeps no copy of the value, repaints its header on each change and turns
 * editingFinished into the commit callback. trackRect() is the shared geometry: valueAt() and
 * knobRect() convert through it in opposite directions.
 */
#include "app/ui/slider_row.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
// A small control: a 4-px track and a 14-px knob in a 16-px high slider.
constexpr double sliderHeight = 16;
constexpr double rowSpacing = 6;
// An arrow key moves a hundredth of the range: 0.5 in a range of 0 to 50.
constexpr int keySteps = 100;
} // namespace

RowSlider::RowSlider(double minimum, double maximum, QWidget *parent)
    : RowSlider(minimum, maximum, SliderLook {}, parent)
{
}

// Guarantees a finite minimum and a maximum no lower than it, which std::clamp in setValue()
// relies on: 5 and 2 become 5 and 5, and a non-finite minimum becomes 0. m_maximum reads
// m_minimum, so m_minimum has to be declared first in the class.
RowSlider::RowSlider(double minimum, double maximum, const SliderLook &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_minimum(std::isfinite(minimum) ? minimum : 0)
    , m_maximum(std::isfinite(maximum) && maximum >= m_minimum ? maximum : m_minimum)
    , m_value(m_minimum)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowSlider::setValue(double value)
{
    // std::clamp lets NaN through, and NaN never equals m_value, so it is dropped here. Infinities
    // clamp to an end.
    if (std::isnan(value))
        return;
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    Q_EMIT valueChanged(m_value);
}

QSize RowSlider::sizeHint() const
{
    return { 160, int(std::ceil(m_look.height)) };
}

QSize RowSlider::minimumSizeHint() const
{
    return { int(m_look.knob * 2), int(std::ceil(m_look.height)) };
}

QRectF RowSlider::trackRect() const
{
    // The knob's centre travels between half a knob from either end.
    const double half = m_look.knob / 2;
    return { half, (height() - m_look.bed) / 2, std::max(0.0, width() - 2 * half), m_look.bed };
}

double RowSlider::valueAt(double x) const
{
    const QRectF track = trackRect();
    // A track narrower than one pixel takes the raw position.
    const double along = x - track.left();
    // With a 14-px knob in a 160-px slider the track starts at 7 and is 146 long, so x = 80 gives
    // (80 - 7) ÷ 146 = 0.5, the middle of the range. Positions beyond the track clamp to an end,
    // so a drag may leave the widget.
    const double fraction = std::clamp(track.width() >= 1 ? along / track.width() : along, 0.0, 1.0);
    return m_minimum + fraction * (m_maximum - m_minimum);
}

QRectF RowSlider::knobRect() const
{
    const double span = m_maximum - m_minimum;
    // An empty range would divide by zero; the knob then rests at the left end.
    const double fraction = span > 0 ? std::clamp((m_value - m_minimum) / span, 0.0, 1.0) : 0;
    const QRectF track = trackRect();
    const double half = m_look.knob / 2;
    const double x = track.left() + fraction * track.width();
    return { x - half, height() / 2.0 - half, m_look.knob, m_look.knob };
}

void RowSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF track = trackRect();
    const double knobX = knobRect().center().x();
    const double bed = m_look.bed;
    // The bed spans either the track or the whole width. The fill ends at the knob's centre, and
    // the knob is painted last to cover that end.
    const double start = m_look.insetBed ? track.left() : 0;
    const QRectF bar(start, track.top(), m_look.insetBed ? track.width() : width(), bed);
    RoundedShape::fill(painter, bar, bed / 2, m_look.bedColor.isValid() ? m_look.bedColor : Theme::faint());
    RoundedShape::fill(painter, QRectF(start, track.top(), knobX - start, bed), bed / 2,
        isEnabled() ? Theme::accent() : Theme::withOpacity(Theme::accent(), 0.4));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double radius = m_look.knob / 2;
    if (m_look.knobOutline) {
        painter.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
        painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(200, 200, 200));
        // Half of the 0.5 pen lies outside the ellipse; shrinking by 0.25 keeps the outer edge at
        // the knob's radius.
        painter.drawEllipse(QPointF(knobX, height() / 2.0), radius - 0.25, radius - 0.25);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(200, 200, 200));
        painter.drawEllipse(QPointF(knobX, height() / 2.0), radius, radius);
    }
}

void RowSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_editing = true;
    setValue(valueAt(event->position().x()));
}

void RowSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_editing)
        setValue(valueAt(event->position().x()));
}

void RowSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_editing || event->button() != Qt::LeftButton)
        return;
    setValue(valueAt(event->position().x()));
    // The last value is set and the drag closed before the signal, so a commit handler reads the
    // final state. The signal comes even when the value did not change.
    m_editing = false;
    Q_EMIT editingFinished();
}

void RowSlider::keyPressEvent(QKeyEvent *event)
{
    const double step = (m_maximum - m_minimum) / keySteps;
    double target = m_value;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target -= step;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target += step;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    setValue(target);
    // Each arrow press counts as a finished edit, also at an end of the range where setValue()
    // changes nothing.
    Q_EMIT editingFinished();
}

SliderRow::SliderRow(const QString &title, double value, double minimum, double maximum,
    std::function<QString(double)> format, std::function<void()> onCommit, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_format(std::move(format))
    , m_onCommit(std::move(onCommit))
    , m_slider(new RowSlider(minimum, maximum, this))
{
    // Set before the connections, so the starting value causes no valueChanged from the row.
    m_slider->setValue(value);
    m_slider->setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_slider, &RowSlider::valueChanged, this, [this](double current) {
        update(0, 0, width(), int(std::ceil(headerHeight())));
        Q_EMIT valueChanged(current);
    });
    connect(m_slider, &RowSlider::editingFinished, this, [this] {
        if (m_onCommit)
            m_onCommit();
    });
}

double SliderRow::value() const
{
    return m_slider->value();
}

void SliderRow::setValue(double value)
{
    m_slider->setValue(value);
}

double SliderRow::headerHeight() const
{
    return std::max(QFontMetricsF(Theme::labelFont()).height(), QFontMetricsF(Theme::monoFont()).height());
}

QSize SliderRow::sizeHint() const
{
    return { 220, int(std::ceil(headerHeight() + rowSpacing + sliderHeight)) };
}

void SliderRow::resizeEvent(QResizeEvent *event)
{
    // Rounds to the same total as sizeHint(): a 15.2 header puts the slider at 21.2 rounded up to
    // 22, and 22 + 16 = 38 is the hinted height.
    m_slider->setGeometry(0, int(std::ceil(headerHeight() + rowSpacing)), width(), int(sliderHeight));
    QWidget::resizeEvent(event);
}

void SliderRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF header(0, 0, width(), headerHeight());
    const QString valueText = m_format ? m_format(value()) : QString::number(value());
    const QFontMetricsF valueMetrics(Theme::monoFont());
    const double valueWidth = std::ceil(valueMetrics.horizontalAdvance(valueText));
    painter.setFont(Theme::monoFont());
    painter.setPen(Theme::text());
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, valueText);
    // The value text takes its width first and the title is elided to the rest: 220 - 40 - 8 = 172
    // for a 40-wide value in a 220 row.
    const double titleWidth = std::max(0.0, header.width() - valueWidth - 8);
    const QFontMetricsF titleMetrics(Theme::labelFont());
    painter.setFont(Theme::labelFont());
    painter.setPen(Theme::textSecondary());
    painter.drawText(QRectF(0, 0, titleWidth, header.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(m_title, Qt::ElideRight, titleWidth));
}

} // namespace corvelle
