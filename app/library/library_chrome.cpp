/*
 * Supplies the shared look of the library screens: the functions build buttons and paint tile
 * parts without keeping state, and the two widgets show a counted title and the current error. A
 * tile first asks for its picture and then passes the result, null or not, to the area painter,
 * which picks between picture and placeholder. The error card follows the UI state: a change
 * signal rebuilds the inner card, and its dismiss button writes back to that state rather than
 * touching the card.
 */
#include "app/library/library_chrome.h"

#include "app/state/library_ui_state.h"
#include "app/ui/display_text.h"
#include "app/ui/info_card.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/lib_palette.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "app/ui/thumb.h"
#include "app/ui/thumbnail_cache.h"
#include "core/render/image_helpers.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace corvelle {

StyledButton *LibraryChrome::button(const QString &title, const QString &symbol, bool primary, double height,
    double fontSize, QWidget *parent)
{
    ButtonLabel label { title, symbol.isEmpty() ? LabelIcon() : LabelIcon::symbol(symbol, fontSize), 6 };
    auto *button
        = new StyledButton(std::make_shared<LibButtonStyle>(primary, false, height, fontSize), label, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

namespace {
class TrailingRow : public QWidget {
public:
    using QWidget::QWidget;
    // As wide as the card allows: the card clamps the hint to its own width.
    QSize sizeHint() const override { return { 100000, QWidget::sizeHint().height() }; }
};
} // namespace

QWidget *LibraryChrome::trailingRow(const QList<QWidget *> &buttons, int spacing)
{
    // The row starts without a parent, so the caller has to place it in one; adding the buttons to
    // its layout makes them children of the row.
    auto *row = new TrailingRow;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    for (QWidget *button : buttons)
        layout->addWidget(button);
    return row;
}

void LibraryChrome::paintThumbArea(QPainter &painter, const QRectF &rect, double radius, const QImage &image)
{
    // One antialiased fill per layer instead of a clip path, which the raster engine pays for per pixel.
    if (!image.isNull()) {
        // The crop is worked out in logical units and scaled back to device pixels below: an image
        // of 400 by 200 pixels at ratio 2 counts as 200 by 100, and a crop starting at x 10 reads
        // from pixel 20.
        const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
        const QRectF source = Thumb::cropRect(logical, rect.size());
        if (!source.isEmpty()) {
            RoundedShape::fill(painter, rect, radius, Theme::raised());
            const double ratio = image.devicePixelRatio();
            ImageHelpers::fillRoundedWithImage(
                painter, rect, radius, image, QRectF(source.topLeft() * ratio, source.size() * ratio));
            return;
        }
    }
    RoundedShape::fill(painter, rect, radius, Theme::raised());
    // The plate loses 36 in each direction, so an area of 64 by 36 leaves 28 by 0 and gets the
    // plain fill alone.
    const QRectF plate = rect.adjusted(18, 18, -18, -18);
    if (plate.width() > 0 && plate.height() > 0)
        RoundedShape::fill(painter, plate, 5, QColor(255, 255, 255, 31));
}

QImage LibraryChrome::thumbnailFor(const QString &path, const QRectF &area, double devicePixelRatio)
{
    // Rounding up keeps the request from falling short of the area: 203 wide at ratio 1.25 is
    // 253.75 and asks for 254.
    const QSize pixels(
        int(std::ceil(area.width() * devicePixelRatio)), int(std::ceil(area.height() * devicePixelRatio)));
    return ThumbnailCache::shared().image(path, pixels);
}

void LibraryChrome::drawLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
    const QColor &color, Qt::Alignment alignment)
{
    if (rect.width() <= 0)
        return;
    const QString line = ui::oneLine(text);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment | Qt::TextSingleLine,
        QFontMetricsF(font).elidedText(line, Qt::ElideRight, rect.width()));
}

ScreenTitle::ScreenTitle(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ScreenTitle::setCount(const QString &count)
{
    if (m_count == count)
        return;
    m_count = count;
    // The size hint depends on the count's width, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize ScreenTitle::sizeHint() const
{
    const double title = QFontMetricsF(Theme::font(18, QFont::Bold)).horizontalAdvance(m_title);
    const double count = QFontMetricsF(Theme::font(12)).horizontalAdvance(m_count);
    // Uses the same fonts and the same gap of 10 as paintEvent; change them together. Widths of
    // 95.4 and 50.2 give 155.6, rounded up to 156, plus 1 spare.
    return { int(std::ceil(title + 10 + count)) + 1, 32 };
}

void ScreenTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont titleFont = Theme::font(18, QFont::Bold);
    painter.setFont(titleFont);
    painter.setPen(LibPalette::primaryText());
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(m_title);
    painter.drawText(QRectF(0, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.setFont(Theme::font(12));
    painter.setPen(LibPalette::textFaint());
    painter.drawText(QRectF(titleWidth + 10, 0, std::max(0.0, width() - titleWidth - 10), height()),
        Qt::AlignLeft | Qt::AlignVCenter, m_count);
}

LibraryErrorCard::LibraryErrorCard(LibraryUIState &ui, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&ui, &LibraryUIState::errorChanged, this, &LibraryErrorCard::refresh);
    refresh();
}

void LibraryErrorCard::refresh()
{
    const std::optional<QString> error = m_ui.error();
    if (m_card) {
        m_card->hide();
        // Deleted later because Dismiss sits in this card, and its click can lead back here while
        // the button is still handling it.
        m_card->deleteLater();
    }
    m_card = nullptr;
    if (error) {
        StyledButton *dismiss = LibraryChrome::button(QStringLiteral("Dismiss"), QString(), true, 28, 12);
        QWidget *buttons = LibraryChrome::trailingRow({ dismiss }, 8);
        connect(dismiss, &QAbstractButton::clicked, this, [this] { m_ui.setError(std::nullopt); });
        m_card = new InfoCard(InfoCard::Kind::error, QStringLiteral("exclamationmark.octagon"),
            QStringLiteral("That didn’t work"), *error, buttons, this);
        // No layout manages the card, so it is sized here and again in resizeEvent.
        m_card->setGeometry(rect());
        m_card->show();
    }
    setVisible(error.has_value());
    updateGeometry();
}

QSize LibraryErrorCard::sizeHint() const
{
    // Measured at 400 or more, so a widget that is still narrow before layout does not report the
    // height of a squeezed card.
    return { 400, m_card ? m_card->heightForWidth(std::max(width(), 400)) : 0 };
}

int LibraryErrorCard::heightForWidth(int width) const
{
    return m_card ? m_card->heightForWidth(width) : 0;
}

void LibraryErrorCard::resizeEvent(QResizeEvent *event)
{
    if (m_card)
        m_card->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace corvelle
