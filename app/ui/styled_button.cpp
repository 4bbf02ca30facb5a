#include "app/ui/styled_button.h"

#include "app/ui/theme.h"

#include <QEnterEvent>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QPainter>

#include <cmath>

namespace corvelle {

namespace {

// Whether a Tab press is being delivered: Qt also hands a hidden widget's focus on with the Tab
// reason, and only a focus that Tab moved shows the ring. The flag drops once the event loop turns.
class TabWatch : public QObject {
public:
    static TabWatch *instance()
    {
        static QPointer<TabWatch> watch;
        if (!watch && qApp) {
            watch = new TabWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return watch;
    }
    bool tabbing() const { return m_tabbing; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !m_tabbing) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                m_tabbing = true;
                QTimer::singleShot(0, this, [this] { m_tabbing = false; });
            }
        }
        return false;
    }

private:
    using QObject::QObject;
    bool m_tabbing = false;
};

} // namespace

StyledButton::StyledButton(std::shared_ptr<const ButtonStyle> style, ButtonLabel label, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_label(std::move(label))
{
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::TabFocus);
    TabWatch::instance();
    setText(m_label.title);
    refreshGeometry();
}

StyledButton::StyledButton(std::shared_ptr<const ButtonStyle> style, const QString &title, QWidget *parent)
    : StyledButton(std::move(style), ButtonLabel { title, {}, TrailingIconLabelStyle::spacing }, parent)
{
}

void StyledButton::setButtonStyle(std::shared_ptr<const ButtonStyle> style)
{
    m_style = std::move(style);
    refreshGeometry();
    update();
}

void StyledButton::setLabel(ButtonLabel label)
{
    m_label = std::move(label);
    setText(m_label.title);
    refreshGeometry();
    update();
}

ButtonState StyledButton::state() const
{
    return { isDown(), m_hovered, isEnabled() };
}

QSize StyledButton::sizeHint() const
{
    const QSizeF frame = m_style->frameSize(TrailingIconLabelStyle::size(m_label, m_style->font()));
    return { int(std::ceil(frame.width())), int(std::ceil(frame.height())) };
}

QSize StyledButton::minimumSizeHint() const
{
    return sizeHint();
}

void StyledButton::refreshGeometry()
{
    setSizePolicy(m_style->fullWidth() ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void StyledButton::paintEvent(QPaintEvent *)
{
    const ButtonState current = state();
    const QRectF frame = rect();
    const auto draw = [&](QPainter &painter) {
        m_style->paintChrome(painter, frame, current);
        TrailingIconLabelStyle::paint(painter, frame, m_label, m_style->font(), m_style->foreground(current));
    };
    const double opacity = m_style->opacity(current);
    QPainter painter(this);
    if (opacity >= 1) {
        draw(painter);
        paintFocusRing(painter);
        return;
    }
    // The whole button fades as one layer, so the border does not show the fill through it.
    const double ratio = devicePixelRatioF();
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        draw(layerPainter);
    }
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), layer);
    painter.setOpacity(1);
    paintFocusRing(painter);
}

// Only a button reached by the keyboard shows where the keyboard is.
void StyledButton::paintFocusRing(QPainter &painter) const
{
    if (!showsFocusRing())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::accent(), 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = std::min(7.0, ring.height() / 2);
    painter.drawRoundedRect(ring, radius, radius);
    painter.restore();
}

void StyledButton::focusInEvent(QFocusEvent *event)
{
    const TabWatch *tab = TabWatch::instance();
    m_keyboardFocus = (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) && tab
        && tab->tabbing();
    QAbstractButton::focusInEvent(event);
    update();
}

void StyledButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void StyledButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

// Hover starts false every time the button is shown again.
void StyledButton::hideEvent(QHideEvent *event)
{
    setHovered(false);
    QAbstractButton::hideEvent(event);
}

bool StyledButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void StyledButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
    Q_EMIT hoveredChanged();
}

} // namespace corvelle
