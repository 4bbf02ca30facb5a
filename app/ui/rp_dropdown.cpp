/*
 * Paints a title and a value button, and turns a left click on the button or a menu key into a
 * popup menu. buttonRect() is the shared geometry: painting, hit testing, the focus ring and the
 * menu's position all use it, and it follows the current text. A choice leaves through m_choose as
 * an index and does not change the shown text; that takes a call to setCurrentText().
 */
#include "app/ui/rp_dropdown.h"

#include "app/ui/focus_order.h"
#include "app/ui/focus_ring.h"
#include "app/ui/palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace corvelle {

namespace {
constexpr double buttonHeight = 26;
constexpr double padding = 10;
constexpr double chevronSide = 8;
constexpr double chevronGap = 6;
constexpr double minimumSpace = 8;
constexpr double radius = 7;

QFont valueFont()
{
    return Theme::font(11.5, QFont::DemiBold);
}
} // namespace

RPDropdown::RPDropdown(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(title);
    // Tab reaches the button; Space, Return or an arrow key opens its menu.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::Shape ring;
    // Computed on demand, since the button moves with the text and the widget's size.
    ring.rect = [this] { return buttonRect(); };
    ring.radius = radius;
    FocusRing::setShape(this, ring);
}

void RPDropdown::setOptions(const QStringList &options)
{
    // Neither size nor painting depends on the options, so nothing is refreshed. A menu that is
    // already open keeps its old entries.
    m_options = options;
}

void RPDropdown::setCurrentText(const QString &text)
{
    if (text == m_current)
        return;
    m_current = text;
    // The text sets the button's width, so the layout, the painting and the focus ring all have to
    // follow.
    updateGeometry();
    update();
    FocusRing::refresh(this);
}

double RPDropdown::titleWidth() const
{
    return m_title.isEmpty() ? 0 : std::ceil(QFontMetricsF(Theme::labelFont()).horizontalAdvance(m_title));
}

double RPDropdown::buttonWidth() const
{
    return std::ceil(QFontMetricsF(valueFont()).horizontalAdvance(m_current)) + chevronGap + chevronSide
        + 2 * padding;
}

QRectF RPDropdown::buttonRect() const
{
    const double w = buttonWidth();
    // Right-aligned while there is room, else held just after the title and its gap, running past
    // the right edge. With a title of 50 and a button of 80, x is 120 at width 200 and 58 at width
    // 100.
    return { std::max(titleWidth() + minimumSpace, width() - w), (height() - buttonHeight) / 2, w,
        buttonHeight };
}

QSize RPDropdown::sizeHint() const
{
    return { int(titleWidth() + minimumSpace + buttonWidth()), int(buttonHeight) };
}

QMenu *RPDropdown::makeMenu()
{
    auto *menu = new QMenu(this);
    // Each opening builds a new menu; without this, closed ones would pile up as children of the
    // dropdown.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < m_options.size(); ++i) {
        QAction *action = menu->addAction(m_options[i]);
        // The index is captured by value, so options with equal text stay distinct.
        connect(action, &QAction::triggered, this, [this, i] {
            if (m_choose)
                m_choose(i);
        });
    }
    return menu;
}

void RPDropdown::mousePressEvent(QMouseEvent *event)
{
    // The title and the gap belong to the widget but not to the button; an ignored press goes on
    // to the parent.
    if (event->button() != Qt::LeftButton || !buttonRect().contains(event->position())) {
        event->ignore();
        return;
    }
    openMenu();
}

void RPDropdown::keyPressEvent(QKeyEvent *event)
{
    if (!FocusOrder::opensMenu(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    openMenu();
}

void RPDropdown::openMenu()
{
    QMenu *menu = makeMenu();
    // popup(), not exec(): no nested event loop.
    menu->popup(mapToGlobal(buttonRect().bottomLeft().toPoint()));
}

void RPDropdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_title.isEmpty()) {
        painter.setFont(Theme::labelFont());
        painter.setPen(Palette::textSecondary());
        painter.drawText(QRectF(0, 0, titleWidth() + 1, height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    }
    const QRectF button = buttonRect();
    RoundedShape::fill(painter, button, radius, Palette::controlFill());
    RoundedShape::border(painter, button, radius, Palette::controlBorder());
    painter.setFont(valueFont());
    painter.setPen(Palette::textBright());
    // Text, gap and chevron are placed by the same measures that buttonWidth() adds up. Change
    // both together, or the chevron no longer ends at the right padding.
    const double textWidth = std::ceil(QFontMetricsF(valueFont()).horizontalAdvance(m_current));
    painter.drawText(QRectF(button.left() + padding, button.top(), textWidth + 1, button.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_current);
    const QImage chevron = Symbols::image(
        QStringLiteral("chevron.down"), chevronSide, Palette::textBright(), devicePixelRatioF());
    if (!chevron.isNull())
        painter.drawImage(QPointF(button.left() + padding + textWidth + chevronGap,
                              std::round(button.center().y() - chevronSide / 2)),
            chevron);
}

} // namespace corvelle
