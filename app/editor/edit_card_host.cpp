#include "app/editor/edit_card_host.h"

#include "app/editor/edit_card_view.h"

#include <QEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

const QColor cardFill(0x22, 0x22, 0x29);
const QColor cardBorder(0x34, 0x34, 0x3E);
constexpr double cardRadius = 12;
constexpr double shadowRadius = 18;
constexpr double shadowOffsetY = 10;

} // namespace

CardPlacement CardPlacement::compute(const QRectF &anchor, const QSizeF &bounds, double cardHeight)
{
    CardPlacement p;
    const double midX = anchor.center().x();
    const double W = bounds.width();
    const double H = bounds.height();
    p.x = std::min(std::max(midX - cardWidth / 2, 8.0), std::max(W - (cardWidth + 8), 8.0));
    p.arrowX = std::min(std::max(midX - p.x, 22.0), cardWidth - 22);
    p.below = anchor.bottom() + 14 + 330 < H - 6;
    const double arrowLeft = p.x + p.arrowX - arrowWidth / 2;
    if (p.below) {
        const double top = anchor.bottom() + 3;
        p.arrow = QRectF(arrowLeft, top, arrowWidth, arrowHeight);
        // Pulled up 1 pt so the card's top border covers the pointer's base.
        p.card = QRectF(p.x, top + arrowHeight - 1, cardWidth, cardHeight);
    } else {
        const double frame = std::max(anchor.top() - 3, 60.0);
        const double column = cardHeight + arrowHeight - 1;
        // The spacer pushes a card that fits to the bottom; a taller one is centred on the frame.
        const double top = column <= frame ? frame - column : (frame - column) / 2;
        p.card = QRectF(p.x, top, cardWidth, cardHeight);
        p.arrow = QRectF(arrowLeft, top + cardHeight - 1, arrowWidth, arrowHeight);
    }
    return p;
}

QPainterPath CardPlacement::arrowPath(const QRectF &r, bool up)
{
    QPainterPath path;
    if (up) {
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.right(), r.top());
    }
    path.closeSubpath();
    return path;
}

EditCardHost::EditCardHost(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_card(new EditCardView(app, this))
    , m_shadow(new ShadowLayer({ shadowRadius / 2, shadowOffsetY, QColor(0, 0, 0, int(std::lround(0.55 * 255))) }, parent))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_card->installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);
    hide();
    m_shadow->hide();
}

EditCardHost::~EditCardHost() = default;

void EditCardHost::present(const std::optional<TimelineSelection> &selection, const std::optional<QRectF> &anchor)
{
    m_anchor = anchor;
    const bool shown = selection && anchor;
    // The card keeps its widgets while the selection's kind and id stay.
    m_card->setSelection(shown ? selection : std::nullopt);
    setVisible(shown);
    m_shadow->setVisible(shown);
    if (shown) {
        place();
        m_shadow->stackUnder(this);
    }
}

void EditCardHost::place()
{
    QWidget *area = parentWidget();
    if (!area || !m_anchor)
        return;
    setGeometry(area->rect());
    const double cardHeight = m_card->hasHeightForWidth() ? m_card->heightForWidth(EditCardView::cardWidth)
                                                          : m_card->sizeHint().height();
    const CardPlacement placement = CardPlacement::compute(*m_anchor, QSizeF(area->size()), cardHeight);
    // An edit that keeps the card where it is leaves the panel as painted; the card's controls repaint
    // themselves. The card's fixed width can make its geometry narrower than the aligned rect of a card
    // at a fractional x, so the geometry is compared with the one it took.
    if (placement.card == m_placement.card && placement.arrow == m_placement.arrow && placement.below == m_placement.below
        && m_card->geometry() == m_cardGeometry)
        return;
    m_placement = placement;
    m_card->setGeometry(m_placement.card.toAlignedRect());
    m_cardGeometry = m_card->geometry();
    QPainterPath shape;
    shape.addRoundedRect(m_placement.card, cardRadius, cardRadius);
    shape.addPath(CardPlacement::arrowPath(m_placement.arrow.adjusted(-1, -1, 1, 1), m_placement.below));
    setMask(QRegion(shape.simplified().toFillPolygon().toPolygon()));
    // The layer covers only the shadow: the card is restacked above it after every change, and a layer
    // over the whole editor would repaint every view below it each time.
    m_shadow->castFrom(m_placement.card, cardRadius);
    update();
}

void EditCardHost::paintEvent(QPaintEvent *)
{
    if (!m_anchor)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = m_placement.card;
    QPainterPath panel;
    panel.addRoundedRect(card, cardRadius, cardRadius);
    painter.fillPath(panel, cardFill);
    QPainterPath border;
    border.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5, cardRadius - 0.5);
    painter.strokePath(border, QPen(cardBorder, 1));
    // The pointer over the card's edge: its base line lies on the card's border.
    const QPainterPath arrow = CardPlacement::arrowPath(m_placement.arrow, m_placement.below);
    painter.fillPath(arrow, cardFill);
    QPainterPath outline;
    const QRectF r = m_placement.arrow;
    if (m_placement.below) {
        outline.moveTo(r.left(), r.bottom());
        outline.lineTo(r.center().x(), r.top());
        outline.lineTo(r.right(), r.bottom());
    } else {
        outline.moveTo(r.left(), r.top());
        outline.lineTo(r.center().x(), r.bottom());
        outline.lineTo(r.right(), r.top());
    }
    painter.strokePath(outline, QPen(cardBorder, 1));
}

bool EditCardHost::eventFilter(QObject *watched, QEvent *event)
{
    if (isVisible() && ((watched == m_card && event->type() == QEvent::LayoutRequest)
                        || (watched == parentWidget() && event->type() == QEvent::Resize)))
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvelle
