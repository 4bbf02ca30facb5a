/*
 * Paints a row of chips and turns clicks and keys into calls of the caller's `toggle`, holding no
 * on/off state of its own. chipRects() measures the labels afresh each time and serves painting,
 * hit testing, the size hint and the keyboard helper, so they agree on where a chip is. m_shown
 * remembers what was last painted; refresh() compares the caller's present answers with it to
 * decide between nothing, a repaint, and a new size as well.
 */
#include "app/ui/multi_chips.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvelle {

namespace {

const QColor onFill(0x2A, 0x24, 0x40);
const QColor offFill(0x22, 0x22, 0x29);
const QColor offText(0xC9, 0xC9, 0xD1);
const QColor offBorder(0x2C, 0x2C, 0x35);

QFont chipFont()
{
    return Theme::font(11, QFont::DemiBold);
}

} // namespace

MultiChips::MultiChips(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    // One Tab stop for the row, landing on its first lit chip.
    , m_keys(this,
          { [this] { return m_options.count; }, [this](int i) { return chipRects().value(i); },
              [this](int i) {
                  if (m_options.toggle)
                      m_options.toggle(i);
              },
              [this] {
                  for (int i = 0; i < m_options.count; ++i)
                      if (m_options.isOn && m_options.isOn(i))
                          return i;
                  // With no chip lit, or no `isOn` given, the Tab stop is the first chip.
                  return 0;
              },
              6 })
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MultiChips::Shown MultiChips::shown() const
{
    Shown shown;
    for (int i = 0; i < m_options.count; ++i) {
        shown.on.append(m_options.isOn && m_options.isOn(i));
        // `isOn` and `toggle` may be left empty, but `label` is called unchecked and must be set
        // whenever there are options.
        shown.labels.append(m_options.label(i));
    }
    return shown;
}

void MultiChips::refresh()
{
    const Shown now = shown();
    if (m_shown == now)
        return;
    // Only labels affect the chip widths, so a mere on/off change skips the relayout. Before the
    // first paint m_shown is empty and both steps run.
    if (!m_shown || m_shown->labels != now.labels)
        updateGeometry();
    update();
}

QList<QRectF> MultiChips::chipRects() const
{
    QList<QRectF> rects;
    const QFontMetricsF metrics(chipFont());
    const double top = (height() - chipHeight) / 2;
    double x = 0;
    for (int i = 0; i < m_options.count; ++i) {
        // Rounded up so the text fits: an advance of 30.2 gives 31 + 18 = 49, and the next chip
        // starts at 49 + 6 = 55.
        const double w = std::ceil(metrics.horizontalAdvance(m_options.label(i))) + 2 * padding;
        rects.append(QRectF(x, top, w, chipHeight));
        x += w + spacing;
    }
    return rects;
}

QSize MultiChips::sizeHint() const
{
    const QList<QRectF> rects = chipRects();
    if (rects.isEmpty())
        return { 0, 0 };
    return { int(std::ceil(rects.last().right())), int(chipHeight) };
}

int MultiChips::chipAt(const QPointF &point) const
{
    const QList<QRectF> rects = chipRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(point))
            return i;
    }
    return -1;
}

void MultiChips::mousePressEvent(QMouseEvent *event)
{
    // Other buttons store -1, as does a press in a gap, so neither can lead to a toggle.
    m_pressed = event->button() == Qt::LeftButton ? chipAt(event->position()) : -1;
}

void MultiChips::mouseReleaseEvent(QMouseEvent *event)
{
    const int chip = chipAt(event->position());
    // Press and release must be on the same chip, so dragging off it cancels. The test for 0 or
    // more is needed because a miss on both ends gives -1 twice.
    if (chip >= 0 && chip == m_pressed && m_options.toggle)
        m_options.toggle(chip);
    m_pressed = -1;
}

void MultiChips::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_keys.focusIn();
}

void MultiChips::keyPressEvent(QKeyEvent *event)
{
    if (!m_keys.keyPress(event))
        QWidget::keyPressEvent(event);
}

void MultiChips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(chipFont());
    // Recorded here and not in refresh(), so that comparisons are made with what is on screen.
    m_shown = shown();
    const QList<QRectF> rects = chipRects();
    for (int i = 0; i < rects.size(); ++i) {
        const bool on = m_shown->on.value(i);
        RoundedShape::fill(painter, rects[i], 6, on ? onFill : offFill);
        RoundedShape::border(painter, rects[i], 6, on ? Theme::accent() : offBorder);
        painter.setPen(on ? Theme::text() : offText);
        painter.drawText(rects[i], Qt::AlignCenter, m_options.label(i));
    }
}

} // namespace corvelle
