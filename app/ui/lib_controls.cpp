/*
 * Three painted controls: a dropdown with a menu, a row of segments and a grid/list toggle. In the
 * last two, one rectangle function serves both painting and hit testing, so what is drawn is what
 * can be pressed. Mouse and keys there only emit chosen; the highlight moves when setSelection or
 * setAsList is called. Those setters return early on an equal value and emit nothing, so calling
 * them in answer to chosen starts no loop.
 */
#include "app/ui/lib_controls.h"

#include "app/ui/focus_order.h"
#include "app/ui/focus_ring.h"
#include "app/ui/lib_palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

const QColor &inactiveText()
{
    static const QColor color(0xA0, 0xA0, 0xAD);
    return color;
}

// The corner is rounded to a whole coordinate to keep the symbol crisp: a side of 9 centred at 16
// starts at 11.5, drawn at 12. A null image draws nothing.
void paintSymbol(QPainter &painter, const QString &name, const QPointF &centre, double side,
    const QColor &color, double dpr)
{
    const QImage image = Symbols::image(name, side, color, dpr);
    if (!image.isNull())
        painter.drawImage(
            QPointF(std::round(centre.x() - side / 2), std::round(centre.y() - side / 2)), image);
}

} // namespace

// --- LibDropdown

namespace {
constexpr double dropLeading = 12;
constexpr double dropTrailing = 10;
constexpr double dropSpacing = 8;
constexpr double dropHeight = 32;
constexpr double chevronSide = 9;
QFont dropFont()
{
    return Theme::font(12.5, QFont::Medium);
}
} // namespace

// The selection starts as the first option, or as an invalid QVariant when the list is empty. It
// is read from m_options, so that member has to be initialised before it.
LibDropdown::LibDropdown(QList<QVariant> options, LibOptionLabel label, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_label(std::move(label))
    , m_selection(m_options.value(0))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Tab reaches it; Space, Return or an arrow key opens its menu.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setRadius(this, 8);
}

void LibDropdown::setSelection(const QVariant &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    // The control is as wide as its closed text, so a new selection needs a new size as well as a
    // repaint.
    setFixedSize(sizeHint());
    update();
}

QSize LibDropdown::sizeHint() const
{
    // The fixed parts add up to 12 + 8 + 9 + 10 = 39, so a text 60.3 wide gives 99.3, rounded up
    // to 100.
    const double text = QFontMetricsF(dropFont()).horizontalAdvance(closedText());
    return { int(std::ceil(dropLeading + text + dropSpacing + chevronSide + dropTrailing)), int(dropHeight) };
}

QMenu *LibDropdown::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const QVariant &option : std::as_const(m_options)) {
        QAction *action = menu->addAction(m_label(option));
        // The option is captured by value because the function runs long after the loop has ended.
        // With this as the context, the connection ends if the dropdown is destroyed first.
        connect(action, &QAction::triggered, this, [this, option] { choose(option); });
    }
    return menu;
}

void LibDropdown::mousePressEvent(QMouseEvent *event)
{
    // Other buttons end here: the base class, which would ignore the event and let it go on to the
    // parent, is not called.
    if (event->button() != Qt::LeftButton)
        return;
    openMenu();
}

void LibDropdown::keyPressEvent(QKeyEvent *event)
{
    if (!FocusOrder::opensMenu(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    openMenu();
}

void LibDropdown::openMenu()
{
    QMenu *menu = buildMenu(this);
    // Each opening builds a new menu, so each is deleted as it closes; otherwise they would pile
    // up as children of the dropdown. popup returns at once, which is why the menu cannot be a
    // local object.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

void LibDropdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    RoundedShape::fill(painter, frame, 8, LibPalette::field());
    RoundedShape::border(painter, frame, 8, LibPalette::fieldStroke());
    painter.setFont(dropFont());
    painter.setPen(LibPalette::primaryText());
    // Takes the same parts off the right end as sizeHint added: at width 100 the text may run from
    // 12 to 73, enough for the 60.3 measured there.
    const double textRight = width() - dropTrailing - chevronSide - dropSpacing;
    painter.drawText(QRectF(dropLeading, 0, std::max(0.0, textRight - dropLeading), height()),
        Qt::AlignLeft | Qt::AlignVCenter, closedText());
    paintSymbol(painter, QStringLiteral("chevron.down"),
        QPointF(width() - dropTrailing - chevronSide / 2, height() / 2.0), chevronSide,
        LibPalette::textMuted(), devicePixelRatioF());
}

// --- LibSegmented

namespace {
constexpr double segInset = 10;
constexpr double trackInset = 2;
QFont segmentFont()
{
    return Theme::font(12, QFont::DemiBold);
}
} // namespace

LibSegmented::LibSegmented(QList<QVariant> options, LibOptionLabel label, double height, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_label(std::move(label))
    , m_height(height)
    , m_selection(m_options.value(0))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    // One Tab stop; the arrow keys choose the segment beside the selected one.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setRadius(this, 8);
}

void LibSegmented::setSelection(const QVariant &selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    // The size covers all options whichever is selected, so unlike the dropdown this needs only a
    // repaint.
    update();
}

// Walks from the left, adding up widths: labels 31.2 and 20 wide give segments of 52 at x = 2 and
// 40 at x = 54. An index outside the list, -1 included, gives an empty rectangle.
QRectF LibSegmented::segmentRect(int index) const
{
    const QFontMetricsF metrics(segmentFont());
    double x = trackInset;
    for (int i = 0; i < m_options.size(); ++i) {
        const double w = std::ceil(metrics.horizontalAdvance(m_label(m_options[i]))) + 2 * segInset;
        if (i == index)
            return QRectF(x, trackInset, w, m_height);
        x += w;
    }
    return {};
}

QSize LibSegmented::sizeHint() const
{
    const QRectF last = segmentRect(int(m_options.size()) - 1);
    // Without options there is no last segment, and the control shrinks to its two insets, 4 wide.
    // With the two segments of 52 and 40 it is 94 + 2 = 96.
    const double right = m_options.isEmpty() ? trackInset : last.right();
    return { int(std::ceil(right + trackInset)), int(std::ceil(m_height + 2 * trackInset)) };
}

void LibSegmented::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_options.size(); ++i) {
        // A press on the 2 px rim around the segments hits none and does nothing. A press on the
        // selected segment still emits chosen.
        if (segmentRect(i).contains(event->position())) {
            Q_EMIT chosen(m_options[i]);
            return;
        }
    }
}

void LibSegmented::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Keypad arrows count as arrows. Everything else, and any key while there are no options, goes
    // to the base class; this also keeps the clamp below from getting an upper bound of -1.
    if ((event->modifiers() & ~Qt::KeypadModifier) || m_options.isEmpty()
        || (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int step = key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1;
    const int at = selectedIndex();
    // With at below 0, a forward key starts at the first option and a backward key at the last.
    // Otherwise the step stops at the ends: with three options, Right at 2 clamps 3 back to 2.
    const int next = at < 0 ? (step > 0 ? 0 : int(m_options.size()) - 1)
                            : std::clamp(at + step, 0, int(m_options.size()) - 1);
    // At an end the key is used up without a signal, so it does not travel on to the parent.
    if (next != at)
        Q_EMIT chosen(m_options[next]);
}

void LibSegmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), 8, LibPalette::card());
    RoundedShape::border(painter, rect(), 8, LibPalette::fieldStroke());
    painter.setFont(segmentFont());
    const int selected = selectedIndex();
    for (int i = 0; i < m_options.size(); ++i) {
        const QRectF segment = segmentRect(i);
        // The wash goes down before the label, which would otherwise be covered.
        if (i == selected)
            RoundedShape::fill(painter, segment, 6, LibPalette::accentWash());
        painter.setPen(i == selected ? QColor(Qt::white) : inactiveText());
        painter.drawText(segment, Qt::AlignCenter, m_label(m_options[i]));
    }
}

// --- LibViewToggle

LibViewToggle::LibViewToggle(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    // One Tab stop; the arrow keys or Space switch between the grid and the list.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::setRadius(this, 8);
}

void LibViewToggle::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // These keys flip the view whichever is shown, while an arrow only goes towards its own side.
    // An arrow towards the side already shown falls through to the base class, unlike in
    // LibSegmented.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
        Q_EMIT chosen(!m_asList);
    else if ((key == Qt::Key_Left || key == Qt::Key_Up) && m_asList)
        Q_EMIT chosen(false);
    else if ((key == Qt::Key_Right || key == Qt::Key_Down) && !m_asList)
        Q_EMIT chosen(true);
    else
        QWidget::keyPressEvent(event);
}

void LibViewToggle::setAsList(bool asList)
{
    if (m_asList == asList)
        return;
    m_asList = asList;
    update();
}

QRectF LibViewToggle::buttonRect(bool list) const
{
    // The two buttons touch: grid covers x from 2 to 30 and list from 30 to 58. QRectF counts its
    // edges as inside, so a press at exactly 30 matches both and the loops, which test grid first,
    // take grid.
    return QRectF(list ? 30 : 2, 2, 28, 26);
}

void LibViewToggle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (bool list : { false, true }) {
        if (buttonRect(list).contains(event->position())) {
            Q_EMIT chosen(list);
            return;
        }
    }
}

bool LibViewToggle::event(QEvent *event)
{
    // One widget holds both buttons, so a single widget tooltip could not name them separately.
    // The rectangle handed to showText makes the tip go away once the mouse leaves that button.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (bool list : { false, true }) {
            if (buttonRect(list).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), list ? QStringLiteral("List") : QStringLiteral("Grid"),
                    this, buttonRect(list).toRect());
                return true;
            }
        }
        // Over the rim there is nothing to name, so a tip still showing is taken down and the
        // event counts as handled.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void LibViewToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedShape::fill(painter, rect(), 8, LibPalette::card());
    RoundedShape::border(painter, rect(), 8, LibPalette::fieldStroke());
    for (bool list : { false, true }) {
        const QRectF button = buttonRect(list);
        const bool selected = list == m_asList;
        if (selected)
            RoundedShape::fill(painter, button, 6, LibPalette::accentWash());
        // The grid button's centre is (16, 15), so its 12 px symbol starts at (10, 9).
        paintSymbol(painter, list ? QStringLiteral("list.bullet") : QStringLiteral("square.grid.2x2"),
            button.center(), 12, selected ? QColor(Qt::white) : LibPalette::textMuted(), devicePixelRatioF());
    }
}

} // namespace corvelle
