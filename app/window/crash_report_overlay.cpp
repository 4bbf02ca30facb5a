/*
 * Dims the area it covers and shows a card in the middle that asks whether to send a crash report.
 * AppState decides when it is open: refresh() follows that state, and the two buttons hand the
 * answer back to it. Only the buttons are child widgets; the text, the tile and the check box are
 * painted and the check box row is hit-tested by hand. layoutCard() stores the card's height, from
 * which cardRect() and checkBoxRect() derive the geometry that painting and clicks share.
 */
#include "app/window/crash_report_overlay.h"

#include "app/state/app_state.h"
#include "app/ui/focus_order.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/render/image_helpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace corvelle {

namespace {

// The card's measures are logical pixels. The row heights 36, 18 and 30 are written out where they
// are used, so changing one means changing it in layoutCard(), checkBoxRect() and paintEvent()
// alike.
constexpr int cardWidth = 420;
constexpr int padding = 20;
constexpr int spacing = 14;
const QColor cardFill(0x1B, 0x1B, 0x21);
const QColor cardStroke(0x34, 0x34, 0x3E);
const QColor tileFill(0x3A, 0x2A, 0x14);
const QColor warning(0xF5, 0xB8, 0x3D);
const QColor titleColor(0xF4, 0xF4, 0xF6);
const QColor bodyColor(0xA0, 0xA0, 0xAD);
const QColor boxLabelColor(0xC8, 0xC8, 0xD0);
const QColor boxStroke(0x5A, 0x5A, 0x66);

const QString cardTitle = QStringLiteral("Wendlow quit unexpectedly");
const QString cardBody = QStringLiteral("Send the crash report so it can be fixed? It has the technical details only, never "
                                    "your recordings, screen or voice. Your recording was saved.");
const QString boxLabel = QStringLiteral("Always send, don’t ask again");

// Wraps the layout's text to `width` with `extraLeading` between lines; returns its height.
double layOut(QTextLayout &layout, double width, double extraLeading)
{
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + extraLeading;
    }
    layout.endLayout();
    // The loop adds the leading after the last line too, so it is taken off again: three lines of
    // 16 with a leading of 3 end at 57 and return 54. Without any line the result would be
    // negative, hence the max.
    return std::max(0.0, y - extraLeading);
}

} // namespace

CrashReportOverlay::CrashReportOverlay(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_body(cardBody, Theme::font(13))
{
    FocusOrder::setScope(this);
    // The body wraps to the card's fixed width, so it is laid out once.
    m_bodyHeight = int(std::ceil(layOut(m_body, cardWidth - 2 * padding, 3)));
    auto secondary = std::make_shared<LibButtonStyle>(false, false, 30, 12.5);
    auto primary = std::make_shared<LibButtonStyle>(true, false, 30, 12.5);
    m_dontSend = new StyledButton(secondary, QStringLiteral("Don’t send"), this);
    m_send = new StyledButton(primary, QStringLiteral("Send report"), this);
    // The check box counts only when the report is sent: declining does not pass m_always on.
    connect(m_dontSend, &QAbstractButton::clicked, this, [this] { m_app.declineCrashReport(); });
    connect(m_send, &QAbstractButton::clicked, this, [this] { m_app.answerCrashReport(m_always); });
    connect(&m_app, &AppState::crashCardOpenChanged, this, &CrashReportOverlay::refresh);
    // The card may already be due before this object exists, and no change signal would come for
    // that.
    refresh();
}

void CrashReportOverlay::setAlways(bool always)
{
    if (m_always == always)
        return;
    m_always = always;
    Q_EMIT alwaysChanged();
    // The card's geometry does not depend on the check box, so repainting its row is enough.
    update(checkBoxRect());
}

void CrashReportOverlay::refresh()
{
    const bool open = m_app.crashCardOpen();
    // While closed, the overlay must not take clicks meant for what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    setVisible(open);
    if (open) {
        // Siblings made or raised since the last showing could otherwise cover the card.
        raise();
        layoutCard();
    }
}

QRect CrashReportOverlay::cardRect() const
{
    return QRect((width() - cardWidth) / 2, (height() - m_cardHeight) / 2, cardWidth, m_cardHeight);
}

QRect CrashReportOverlay::checkBoxRect() const
{
    const QRect card = cardRect();
    const int titleRow = 36;
    // Adds up the same rows as layoutCard(). With the card's top at 100 and a body of 60, the row
    // starts at 100 + 20 + 36 + 14 + 60 + 14 = 244.
    const int top = card.top() + padding + titleRow + spacing + m_bodyHeight + spacing;
    return QRect(card.left() + padding, top, cardWidth - 2 * padding, 18);
}

void CrashReportOverlay::layoutCard()
{
    // From top to bottom: title row, body, check box row and buttons, with spacing between them
    // and padding at both ends. A body of 60 gives 226. This must be set before cardRect() is
    // called, which centres the card by it.
    m_cardHeight = padding + 36 + spacing + m_bodyHeight + spacing + 18 + spacing + 30 + padding;
    const QRect card = cardRect();
    const QSize send = m_send->sizeHint();
    const QSize dontSend = m_dontSend->sizeHint();
    // QRect::bottom() and right() name the last pixel inside the rect, so 1 is added to reach the
    // edge. A card at 100 with height 226 has bottom() 325, which puts the buttons at 326 - 20 -
    // 30 = 276, one spacing below the check box row.
    const int y = card.bottom() + 1 - padding - 30;
    m_send->setGeometry(card.right() + 1 - padding - send.width(), y, send.width(), 30);
    // Placed leftwards from the send button, so its position follows that button's width.
    m_dontSend->setGeometry(m_send->x() - 8 - dontSend.width(), y, dontSend.width(), 30);
    update();
}

void CrashReportOverlay::resizeEvent(QResizeEvent *)
{
    layoutCard();
}

void CrashReportOverlay::mousePressEvent(QMouseEvent *event)
{
    // The dim layer swallows clicks; the whole check-box row toggles.
    if (checkBoxRect().contains(event->position().toPoint()))
        setAlways(!m_always);
    // Accepting also the presses that hit nothing keeps them from travelling on to the parent
    // widget.
    event->accept();
}

void CrashReportOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Adding 0.5 before the cast rounds to the nearest alpha: 0.45 * 255 = 114.75 becomes 115.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255 + 0.5)));

    const QRectF card = cardRect();
    ImageHelpers::drawShadow(painter, card.translated(0, 24), 14, 15, QColor(0, 0, 0, int(0.6 * 255)), rect());
    RoundedShape::fill(painter, card, 14, cardFill);
    RoundedShape::border(painter, card, 14, cardStroke);

    // Title row: the warning tile and the title, centred vertically.
    const QRectF tile(card.left() + padding, card.top() + padding, 36, 36);
    RoundedShape::fill(painter, tile, 9, tileFill);
    const QImage symbol = Symbols::image(QStringLiteral("exclamationmark.triangle"), 17, warning, devicePixelRatioF());
    if (!symbol.isNull()) {
        // The symbol is rendered for the screen's pixel ratio, so its pixel size is divided by
        // that ratio to centre it in logical units.
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawImage(QRectF(tile.center() - QPointF(size.width() / 2, size.height() / 2), size), symbol);
    }
    painter.setFont(Theme::font(15, QFont::Bold));
    painter.setPen(titleColor);
    // The title starts 12 px after the tile and ends at the padding: 420 - 20 - 56 - 12 = 332 px
    // wide.
    painter.drawText(QRectF(tile.right() + 12, tile.top(), card.right() - padding - tile.right() - 12, 36),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, cardTitle);

    const double bodyTop = tile.bottom() + spacing;
    painter.setPen(bodyColor);
    // The layout carries its own font but takes its colour from the painter's pen, so the pen is
    // set first.
    m_body.draw(&painter, QPointF(card.left() + padding, bodyTop));

    // The check box row.
    const QRectF row = checkBoxRect();
    // The 14 px box sits centred in the 18 px row, 2 px below its top.
    const QRectF box(row.left(), row.center().y() - 7, 14, 14);
    if (m_always) {
        RoundedShape::fill(painter, box, 4, Theme::accent());
        const QImage check = Symbols::image(QStringLiteral("checkmark"), 8, Qt::white, devicePixelRatioF());
        if (!check.isNull()) {
            const QSizeF size = QSizeF(check.size()) / check.devicePixelRatio();
            painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), check);
        }
        RoundedShape::border(painter, box, 4, Theme::accent(), 1.5);
    } else {
        RoundedShape::border(painter, box, 4, boxStroke, 1.5);
    }
    painter.setFont(Theme::font(12.5));
    painter.setPen(boxLabelColor);
    // The 22 taken off the width is the box's 14 plus the gap of 8, so the label ends at the row's
    // right edge.
    painter.drawText(QRectF(box.right() + 8, row.top(), row.width() - 22, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     boxLabel);
}

} // namespace corvelle
