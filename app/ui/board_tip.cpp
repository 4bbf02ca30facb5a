/*
 * Shows a small hint card near a control after the pointer has rested on it. A BoardTipModifier
 * watches its control's events and runs a one-shot timer; when that fires, showBoardTip() builds a
 * panel around a BoardTipCard, positions it and stores it in a single shared slot. Leaving, hiding
 * or destroying the control cancels the timer and empties the slot, unless the tip is pinned. The
 * card's size and its painting go through the same measuring helpers, so a change to the layout
 * has to be made in both.
 */
#include "app/ui/board_tip.h"
#include "app/ui/floating_window_support.h"

#include "app/ui/overlay_paint.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTextLayout>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cmath>
#include <cstdlib>

namespace corvelle {

// While true, hideBoardTip() does nothing, so the tip stays after the pointer leaves;
// showBoardTip() still replaces it.
bool boardTipPinned = false;

namespace {

const QColor titleColor(0xF4, 0xF4, 0xF6);
const QColor hintColor(0xA0, 0xA0, 0xAD);
const QColor cardFill(0x2A, 0x2A, 0x33);
const QColor cardBorder(0x3A, 0x3A, 0x44);
const QColor capFill(0x45, 0x45, 0x4F);

constexpr double paddingX = 10;
constexpr double paddingY = 7;
constexpr double lineGap = 3;
constexpr double titleToCaps = 8;
constexpr double capSpacing = 3;
constexpr double capMinimum = 18;
constexpr double capPadding = 4;
constexpr double capRadius = 4;
constexpr double hintExtraLeading = 1.5;
constexpr double shadowOpacity = 0.45;
constexpr double shadowBlur = 8;
constexpr double shadowOffsetY = 6;

QFont titleFont()
{
    return Theme::font(12, QFont::DemiBold);
}
QFont capFont()
{
    return Theme::font(10.5, QFont::DemiBold);
}
QFont hintFont()
{
    return Theme::font(11);
}

// The minimum keeps short keys from shrinking the cap: a 7-px letter needs 7 + 2 * 4 = 15 and gets
// 18, while a 25-px word gets 33. The height depends on the font alone, not on the key.
QSizeF capSize(const QString &key)
{
    const QFontMetricsF metrics(capFont());
    return { std::max(capMinimum, std::ceil(metrics.horizontalAdvance(key)) + 2 * capPadding),
        std::max(capMinimum, std::ceil(metrics.height())) };
}

// The hint's lines, laid out at most 220 wide with 1.5 px of extra leading.
struct HintLayout {
    // Tops are relative to the hint's first line, not to the card.
    QList<QPair<QString, double>> lines; // text and top
    QSizeF size;
};

// Breaks the hint into lines once for measuring and again for painting. Each line adds its height
// plus the extra leading, and the leading after the last line is taken off again: three lines of
// height 13 start at 0, 14.5 and 29 and make 43.5 - 1.5 = 42 in all.
HintLayout layoutHint(const QString &hint)
{
    HintLayout result;
    QTextLayout layout(hint, hintFont());
    layout.beginLayout();
    const double lineHeight = QFontMetricsF(hintFont()).height();
    double y = 0;
    double width = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the next createLine(), because it decides where this line
        // ends and the next begins.
        line.setLineWidth(BoardTipCard::hintWidth);
        // A wrapped line's range includes the space it broke at, so the text is trimmed.
        result.lines.append({ hint.mid(line.textStart(), line.textLength()).trimmed(), y });
        width = std::max(width, line.naturalTextWidth());
        y += lineHeight + hintExtraLeading;
    }
    layout.endLayout();
    result.size = QSizeF(std::ceil(width), result.lines.isEmpty() ? 0 : std::ceil(y - hintExtraLeading));
    return result;
}

double titleRowHeight(const BoardTipContent &content)
{
    const double title = std::ceil(QFontMetricsF(titleFont()).height());
    // The first key can stand for them all because every cap has the same height.
    return content.keys.isEmpty() ? title : std::max(title, capSize(content.keys.first()).height());
}

// Size of the text block without padding or shadow margin. The title never wraps, so a long one
// can make the card wider than the hint's limit. A 60-px title with two 18-px caps gives a row of
// 60 + 8 + 18 + 3 + 18 = 107.
QSizeF columnSize(const BoardTipContent &content)
{
    double row = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(content.title));
    if (!content.keys.isEmpty()) {
        row += titleToCaps;
        for (const QString &key : content.keys)
            row += capSize(key).width();
        row += capSpacing * double(content.keys.size() - 1);
    }
    double width = row;
    double height = titleRowHeight(content);
    if (content.hint) {
        const QSizeF hint = layoutHint(*content.hint).size;
        width = std::max(width, hint.width());
        height += lineGap + hint.height();
    }
    return { width, height };
}

// The one top-level that carries the card: a tool tip window that takes neither focus nor input.
class BoardTipPanel : public QWidget {
public:
    // The panel must not catch the pointer: its window can overlap the control, which would then
    // get a Leave event and close the tip just shown.
    explicit BoardTipPanel(const BoardTipContent &content)
        : QWidget(nullptr,
            Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                | Qt::WindowTransparentForInput)
        , m_card(new BoardTipCard(content, this))
    {
        setObjectName(QStringLiteral("boardTip"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QSize size = m_card->sizeHint();
        m_card->setGeometry(0, 0, size.width(), size.height());
        resize(size);
        // Without a compositor the clear margin would show black: keep only the card.
        if (!compositing())
            setMask(QRegion(
                RoundedShape::path(m_card->cardRect(), BoardTipCard::radius).toFillPolygon().toPolygon()));
    }

private:
    BoardTipCard *m_card;
};

// A QPointer, so the slot turns null by itself if the panel is destroyed elsewhere. It is returned
// by reference because callers also assign to it.
QPointer<QWidget> &panelSlot()
{
    static QPointer<QWidget> panel;
    return panel;
}

void dropPanel()
{
    if (QWidget *panel = panelSlot()) {
        panel->hide();
        // Deletion waits for the event loop, since this can run inside an event handler. The panel
        // is hidden and the slot cleared at once, so boardTipPanel() does not report it in the
        // meantime.
        panel->deleteLater();
    }
    panelSlot() = nullptr;
}

} // namespace

BoardTipCard::BoardTipCard(BoardTipContent content, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
{
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

// The margin on each side leaves the shadow room inside the window; cardRect() takes it off again.
QSize BoardTipCard::sizeHint() const
{
    const QSizeF column = columnSize(m_content);
    return { int(std::ceil(column.width() + 2 * paddingX + 2 * margin)),
        int(std::ceil(column.height() + 2 * paddingY + 2 * margin)) };
}

QRect BoardTipCard::cardRect() const
{
    const QSize size = sizeHint();
    return QRect(int(margin), int(margin), size.width() - int(2 * margin), size.height() - int(2 * margin));
}

void BoardTipCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();

    OverlayPaint::card(painter, card, radius, cardFill, cardBorder, shadowOpacity, shadowBlur, shadowOffsetY);

    const double left = card.left() + paddingX;
    const double top = card.top() + paddingY;
    const double rowHeight = titleRowHeight(m_content);
    const QFont title = titleFont();
    const double titleWidth = std::ceil(QFontMetricsF(title).horizontalAdvance(m_content.title));
    painter.setFont(title);
    painter.setPen(titleColor);
    // The extra pixel gives the last glyph some slack, as text outside the rectangle is clipped.
    painter.drawText(QRectF(left, top, titleWidth + 1, rowHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_content.title);

    // Must advance just as columnSize() adds up the row, or the caps would run past the card's
    // padding.
    double x = left + titleWidth + titleToCaps;
    painter.setFont(capFont());
    for (const QString &key : m_content.keys) {
        const QSizeF cap = capSize(key);
        const QRectF capRect(x, top + (rowHeight - cap.height()) / 2, cap.width(), cap.height());
        RoundedShape::fill(painter, capRect, capRadius, capFill);
        painter.setPen(titleColor);
        painter.drawText(capRect, Qt::AlignCenter | Qt::TextSingleLine, key);
        x += cap.width() + capSpacing;
    }

    if (m_content.hint) {
        const HintLayout hint = layoutHint(*m_content.hint);
        const double lineHeight = std::ceil(QFontMetricsF(hintFont()).height());
        painter.setFont(hintFont());
        painter.setPen(hintColor);
        for (const auto &[text, y] : hint.lines) {
            painter.drawText(QRectF(left, top + rowHeight + lineGap + y, hintWidth, lineHeight),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
}

// Centres the tip under the anchor, overlapping its lower edge by 8 px. An anchor at (100, 50) of
// 40 by 30 with a 120 by 60 tip gives x = 100 + 20 - 60 = 60 and y = 50 + 30 - 8 = 72.
QPoint boardTipPosition(const QRect &anchor, const QSize &size, const QList<BoardTipScreen> &screens,
    const std::optional<BoardTipScreen> &fallback)
{
    int x = int(std::lround(anchor.x() + anchor.width() / 2.0 - size.width() / 2.0));
    int y = anchor.y() + anchor.height() - 8;
    std::optional<BoardTipScreen> screen;
    for (const BoardTipScreen &candidate : screens) {
        // The full frame is used to find the screen, so an anchor inside a desktop panel still
        // matches; the available area is used only for placing. An anchor across two screens goes
        // to the first in the list.
        if (candidate.frame.intersects(anchor)) {
            screen = candidate;
            break;
        }
    }
    if (!screen)
        screen = fallback;
    // With no screen known there is nothing to clamp to, so the plain position stands.
    if (!screen)
        return { x, y };
    const QRect &v = screen->available;
    x = std::max(x, v.x() + 4);
    // The right edge is applied last, so a tip wider than the screen keeps its right side in view.
    x = std::min(x, v.x() + v.width() - size.width() - 4);
    // Too low for the screen, the tip flips above the anchor with the same 8-px overlap. On an
    // available height of 1080, an anchor at y = 1040 of height 30 puts a 60-px tip at 1062,
    // ending at 1122, so it moves to 1040 + 8 - 60 = 988.
    if (y + size.height() > v.y() + v.height())
        y = anchor.y() + 8 - size.height();
    return { x, y };
}

void showBoardTip(const BoardTipContent &content, const QRect &anchorScreenRect)
{
    // A new tip replaces the old one, pinned or not: there is only ever one on screen.
    dropPanel();
    auto *panel = new BoardTipPanel(content);

    QList<BoardTipScreen> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append({ screen->geometry(), screen->availableGeometry() });
    std::optional<BoardTipScreen> fallback;
    // Used when the anchor touches no screen: the screen of the focused window, or the primary one
    // when no window has focus.
    QScreen *focused = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->screen()
                                                      : QGuiApplication::primaryScreen();
    if (focused)
        fallback = BoardTipScreen { focused->geometry(), focused->availableGeometry() };

    // Moved before it is shown, so the tip does not appear elsewhere first and then jump.
    panel->move(boardTipPosition(anchorScreenRect, panel->size(), screens, fallback));
    panel->show();
    passInputThrough(panel);
    panelSlot() = panel;
}

void hideBoardTip()
{
    if (boardTipPinned)
        return;
    dropPanel();
}

QWidget *boardTipPanel()
{
    return panelSlot();
}

BoardTipModifier *BoardTipModifier::attach(QWidget *control, BoardTipContent content)
{
    // The modifier becomes a child of the control and is deleted with it, so the caller need not
    // keep the pointer.
    return new BoardTipModifier(control, std::move(content));
}

BoardTipModifier::BoardTipModifier(QWidget *control, BoardTipContent content)
    : QObject(control)
    , m_control(control)
    , m_content(std::move(content))
{
    // One shot: a rest on the control shows the tip once, and only a new Enter starts the wait
    // again.
    m_pending.setSingleShot(true);
    m_pending.setInterval(delayMs);
    connect(&m_pending, &QTimer::timeout, this, &BoardTipModifier::fire);
    control->installEventFilter(this);
}

BoardTipModifier::~BoardTipModifier()
{
    // The control is going away: nothing it scheduled or showed may stay.
    m_pending.stop();
    hideBoardTip();
}

bool BoardTipModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Enter:
            // Entering again starts the full delay afresh.
            m_pending.stop();
            m_pending.start();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        // Hide and Destroy count as leaving, since the control can vanish with the pointer still
        // over it.
        case QEvent::Destroy:
            m_pending.stop();
            hideBoardTip();
            break;
        default:
            break;
        }
    }
    // Passes the event on, so the control handles its own enter, leave and hide as usual.
    return QObject::eventFilter(watched, event);
}

void BoardTipModifier::fire()
{
    // The control may have been hidden during the delay, so it is checked again here. Its
    // top-level also needs a native window before its position on screen can be used as the
    // anchor.
    QWidget *control = m_control;
    if (!control || !control->isVisible() || !control->window()->windowHandle())
        return;
    showBoardTip(m_content, QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
}

} // namespace corvelle
