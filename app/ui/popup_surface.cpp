/*
 * Draws menu rows and the floating surface that can hold them, and dismisses that surface on
 * Escape or an outside press. The surface widget is larger than its visible box by the shadow
 * margins, so sizing, moving and hit tests go through surfaceRect() or shadowMargins(). fit()
 * sizes the widget from its content, and the move methods then place the box. While a dismiss
 * callback is set and the surface is shown, an application-wide event filter watches for the
 * closing input; hiding removes it.
 */
#include "app/ui/popup_surface.h"

#include "app/ui/lib_palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/render/image_helpers.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
constexpr double rowInset = 9;
constexpr double rowSpacing = 8;
constexpr double iconSide = 11;
QFont rowFont()
{
    return Theme::font(12.5);
}
const QColor &accentRowText()
{
    static const QColor color(0xC9, 0xBE, 0xFF);
    return color;
}
} // namespace

PopupMenuRow::PopupMenuRow(
    const QString &title, const QString &icon, bool danger, bool accent, bool disabled, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_danger(danger)
    , m_accent(accent)
{
    setText(title);
    setEnabled(!disabled);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
}

// Danger wins over accent when a row has both, here and in iconColor().
QColor PopupMenuRow::textColor() const
{
    if (m_danger)
        return LibPalette::danger();
    return m_accent ? accentRowText() : LibPalette::primaryText();
}

QColor PopupMenuRow::iconColor() const
{
    if (m_danger)
        return LibPalette::danger();
    return m_accent ? accentRowText() : QColor(0xA0, 0xA0, 0xAD);
}

// Asks for one rowSpacing more than paintEvent() takes away, so a title has slack before it
// elides. A 60.5-wide title with an icon gives 18 + 60.5 + 8 + 19 = 105.5, rounded up to 106, and
// painting leaves it 106 - 18 - 19 = 69.
QSize PopupMenuRow::sizeHint() const
{
    const double title = QFontMetricsF(rowFont()).horizontalAdvance(text());
    const double icon = m_icon.isEmpty() ? 0 : rowSpacing + iconSide;
    return { int(std::ceil(2 * rowInset + title + rowSpacing + icon)), rowHeight };
}

void PopupMenuRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PopupMenuRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PopupMenuRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void PopupMenuRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity());
    if (m_hover && isEnabled())
        RoundedShape::fill(painter, rect(), 5, LibPalette::accentWash());
    const double iconRoom = m_icon.isEmpty() ? 0 : iconSide + rowSpacing;
    painter.setFont(rowFont());
    painter.setPen(textColor());
    const QRectF textRect(rowInset, 0, std::max(0.0, width() - 2 * rowInset - iconRoom), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(rowFont()).elidedText(text(), Qt::ElideRight, textRect.width()));
    if (!m_icon.isEmpty()) {
        const QImage symbol = Symbols::image(m_icon, iconSide, iconColor(), devicePixelRatioF());
        if (!symbol.isNull())
            painter.drawImage(
                QPointF(std::round(width() - rowInset - iconSide), std::round((height() - iconSide) / 2)),
                symbol);
    }
}

// --- PopupSurface

namespace {
constexpr double shadowSigma = 7; // blur radius 14
constexpr double shadowOffset = 6;
} // namespace

// Room for the blur on each side, moved down with the shadow: the spread is ceil(17.5) = 18, so
// the margins are 18 left and right, 12 on top and 24 below.
QMargins PopupSurface::shadowMargins()
{
    const int spread = int(std::ceil(2.5 * shadowSigma));
    return { spread, std::max(0, spread - int(shadowOffset)), spread, spread + int(shadowOffset) };
}

PopupSurface::PopupSurface(double width, double padding, double radius, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_padding(padding)
    , m_radius(radius)
    , m_content(content)
{
    if (m_content)
        m_content->setParent(this);
    fit();
}

QRect PopupSurface::surfaceRect() const
{
    const QMargins m = shadowMargins();
    return QRect(m.left(), m.top(), int(std::round(m_width)), height() - m.top() - m.bottom());
}

void PopupSurface::moveSurfaceTo(const QPoint &topLeft)
{
    const QMargins m = shadowMargins();
    move(topLeft - QPoint(m.left(), m.top()));
}

// Flips the box above the anchor, keeping the same gap, when it would run past the bottom. With
// bounds 800 tall, an anchor from 700 to 730 and a 200-high box wanted at 734, the gap is 4 and
// the box goes to 496. If there is no room above either, it slides up from the bottom limit; a box
// too large for the bounds keeps its top and left edges inside.
QPoint PopupSurface::placement(const QSize &size, const QPoint &topLeft, const QRect &anchor, const QRect &bounds)
{
    const int top = bounds.top() + margin;
    const int bottom = bounds.top() + bounds.height() - margin;
    int y = topLeft.y();
    if (y + size.height() > bottom) {
        const int gap = std::max(0, topLeft.y() - (anchor.top() + anchor.height()));
        const int above = anchor.top() - gap - size.height();
        y = above >= top ? above : std::max(top, bottom - size.height());
    }
    const int left = bounds.left() + margin;
    const int right = bounds.left() + bounds.width() - margin;
    const int x = std::max(left, std::min(topLeft.x(), right - size.width()));
    return { x, y };
}

void PopupSurface::moveSurfaceInside(const QPoint &topLeft, const QRect &anchor)
{
    QWidget *host = parentWidget();
    if (!host) {
        moveSurfaceTo(topLeft);
        return;
    }
    // What the window shows of the parent: its rect clipped by every ancestor up to the window.
    QRect shown = host->rect();
    // mapFrom() gives the ancestor's origin in the host's coordinates, so each clip stays in the
    // space that topLeft and anchor use.
    for (QWidget *w = host; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *up = w->parentWidget();
        if (up)
            shown &= QRect(host->mapFrom(up, QPoint(0, 0)), up->size());
    }
    moveSurfaceTo(placement(surfaceRect().size(), topLeft, anchor, shown));
}

// Presses on the widgets in `own`, or on their descendants, do not dismiss. The filter is
// installed here only if the surface is already visible; otherwise showEvent() does it, and
// m_watching keeps the two from installing it twice.
void PopupSurface::setDismiss(std::function<void()> dismiss, const QList<QWidget *> &own)
{
    m_dismiss = std::move(dismiss);
    m_own.clear();
    for (QWidget *widget : own)
        m_own.append(widget);
    if (m_dismiss && isVisible() && !m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

void PopupSurface::showEvent(QShowEvent *event)
{
    if (m_dismiss && !m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
    QWidget::showEvent(event);
}

void PopupSurface::hideEvent(QHideEvent *event)
{
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
    QWidget::hideEvent(event);
}

// The application filter sees events for every object, including QWindows, which fail this cast.
// eventFilter() relies on that for its later static_cast to QWidget.
bool PopupSurface::inWindow(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && widget->window() == window();
}

bool PopupSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_dismiss || !isVisible() || !inWindow(watched))
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Claimed from the window's shortcuts, so the press that follows comes here.
            event->accept();
            if (type == QEvent::KeyPress) {
                // Called through a copy, because the callback may call setDismiss() and replace
                // m_dismiss while it is still running.
                const std::function<void()> dismiss = m_dismiss;
                dismiss();
            }
            return true;
        }
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // A press reaches the top-level QWindow before the widget under it: only the widget's own
        // delivery tells where it lands.
        auto *widget = static_cast<QWidget *>(watched);
        const bool own = widget == this || isAncestorOf(widget)
            || std::any_of(m_own.cbegin(), m_own.cend(),
                [widget](const QPointer<QWidget> &w) { return w && (w == widget || w->isAncestorOf(widget)); });
        // The press is not consumed, so it still reaches the widget it landed on after the
        // dismissal.
        if (!own) {
            const std::function<void()> dismiss = m_dismiss;
            dismiss();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// For a width of 200, a padding of 5 and content 100 high, the content is measured at 190 wide,
// the box is 110 high and the widget 236 by 146. The position stays as it was, so a new height
// counts towards placement only at the next moveSurfaceInside().
void PopupSurface::fit()
{
    const QMargins m = shadowMargins();
    const int inner = int(std::round(m_width - 2 * m_padding));
    int contentHeight = 0;
    if (m_content) {
        contentHeight = m_content->hasHeightForWidth() ? m_content->heightForWidth(inner)
                                                       : m_content->sizeHint().height();
        contentHeight
            = std::max({ contentHeight, m_content->minimumSizeHint().height(), m_content->minimumHeight() });
    }
    const int boxHeight = int(std::ceil(contentHeight + 2 * m_padding));
    setFixedSize(int(std::round(m_width)) + m.left() + m.right(), boxHeight + m.top() + m.bottom());
    // Needed even though resizeEvent() places the content too: an unchanged size sends no resize.
    placeContent();
}

void PopupSurface::placeContent()
{
    if (!m_content)
        return;
    const QRect box = surfaceRect();
    const int p = int(std::round(m_padding));
    m_content->setGeometry(box.adjusted(p, p, -p, -p));
}

bool PopupSurface::event(QEvent *event)
{
    // Posted when the content's size hint changes, so the box follows its content.
    if (event->type() == QEvent::LayoutRequest)
        fit();
    return QWidget::event(event);
}

// Accepting keeps a press on the box's padding from travelling on to the parent, where the filter
// would take it for an outside press. A press on the shadow margin is ignored and does travel on.
void PopupSurface::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(surfaceRect().contains(event->position().toPoint()));
}

void PopupSurface::resizeEvent(QResizeEvent *event)
{
    placeContent();
    QWidget::resizeEvent(event);
}

void PopupSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = surfaceRect();
    ImageHelpers::drawShadow(
        painter, box.translated(0, shadowOffset), m_radius, shadowSigma, QColor(0, 0, 0, 115), rect());
    RoundedShape::fill(painter, box, m_radius, LibPalette::popup());
    RoundedShape::border(painter, box, m_radius, LibPalette::popupStroke());
}

} // namespace corvelle
