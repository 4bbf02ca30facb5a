/*
 * Lays out and paints a notice card by hand, with an optional real button as its child. The card
 * is a vertical stack of header, wrapped text and button, and its height depends on the width
 * because the text wraps. Measuring, placing the button and painting each walk that stack
 * separately with the same constants and helpers, so a change to one has to be made in all three.
 */
#include "app/inspector/inline_notice.h"

#include "app/ui/rounded_shape.h"
#include "app/ui/shared_styles.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvelle {

namespace {
constexpr double padding = 12;
constexpr double spacing = 8;
constexpr double radius = 10;
constexpr double symbolSide = 11;

QFont titleFont()
{
    return Theme::font(12, QFont::DemiBold);
}

QFont textFont()
{
    return Theme::font(11);
}
} // namespace

// Without a button m_button stays null, and the layout code tests for that.
InlineNotice::InlineNotice(const QString &icon, const QString &title, const QString &text,
    std::optional<Button> button, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_title(title)
    , m_text(text)
{
    if (button) {
        m_button = new StyledButton(std::make_shared<SecondaryButtonStyle>(true),
            ButtonLabel {
                button->title, LabelIcon::symbol(QStringLiteral("arrow.up.forward.square"), 11), 6 },
            this);
        // The action is copied into the connection, as the Button argument is gone once the
        // constructor returns. An empty action makes the click do nothing; calling it would throw.
        connect(m_button, &QAbstractButton::clicked, this, [action = button->action] {
            if (action)
                action();
        });
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Rounded up, so the text below starts on a whole pixel.
double InlineNotice::headerHeight() const
{
    return std::ceil(std::max(QFontMetricsF(titleFont()).height(), symbolSide));
}

// At 280 px the text wraps within 280 - 24 = 256. The huge height stands for "no limit", and the
// floor of 1 keeps the box valid on a very narrow card. The font and the wrap flag must match
// those in paintEvent, or the text would outgrow its space.
double InlineNotice::textHeight(int width) const
{
    const QRectF bounds = QFontMetricsF(textFont())
                              .boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * padding), 100000),
                                  Qt::TextWordWrap, m_text);
    return std::ceil(bounds.height());
}

// With a header of 15, text of 28 and a button of 24 the height is 12 + 15 + 8 + 28 + 8 + 24 + 12
// = 107.
int InlineNotice::heightForWidth(int width) const
{
    double height = padding + headerHeight() + spacing + textHeight(width);
    if (m_button)
        height += spacing + m_button->sizeHint().height();
    return int(std::ceil(height + padding));
}

QSize InlineNotice::sizeHint() const
{
    return { 280, heightForWidth(280) };
}

QSize InlineNotice::minimumSizeHint() const
{
    return { 120, heightForWidth(120) };
}

void InlineNotice::resizeEvent(QResizeEvent *)
{
    if (!m_button)
        return;
    const QSize size = m_button->sizeHint();
    // Mirrors heightForWidth up to the button: in the same example 12 + 15 + 8 + 28 + 8 = 71,
    // leaving 24 for the button and 12 below it.
    const double top = padding + headerHeight() + spacing + textHeight(width()) + spacing;
    // The button keeps its width at the trailing edge; a narrow card lets it reach the leading edge.
    const int w = std::min(size.width(), int(width() - 2 * padding));
    m_button->setGeometry(int(width() - padding - w), int(top), w, size.height());
}

void InlineNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card(rect());
    RoundedShape::fill(painter, card, radius, Theme::withOpacity(Theme::raised(), 0.6));
    RoundedShape::border(painter, card, radius, Theme::hairline());
    const double header = headerHeight();
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    const double titleWidth = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(m_title));
    painter.drawText(QRectF(padding, padding, titleWidth + 1, header),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    // Rendered for the screen's pixel ratio so it stays sharp. A null image is skipped and leaves
    // the title alone.
    const QImage symbol = Symbols::image(m_icon, symbolSide, Theme::textSecondary(), devicePixelRatioF());
    if (!symbol.isNull())
        painter.drawImage(
            QPointF(padding + titleWidth + 6, padding + std::round((header - symbolSide) / 2)), symbol);
    painter.setFont(textFont());
    painter.setPen(Theme::textTertiary());
    painter.drawText(QRectF(padding, padding + header + spacing, width() - 2 * padding, textHeight(width())),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

} // namespace corvelle
