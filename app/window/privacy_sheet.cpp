/*
 * Shows the privacy note as a modal card over a dimmed host widget. The constructor lays the text
 * out once, and its height fixes the card's height, from which the button and the painting take
 * their positions. attach() creates the sheet, keeps it as large as the host through an event
 * filter and shows or hides it with the showPrivacy flag. Done only clears that flag, and the
 * resulting signal hides the sheet.
 */
#include "app/window/privacy_sheet.h"

#include "app/state/library_ui_state.h"
#include "app/ui/focus_order.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/render/image_helpers.h"
#include "core/storage/crash_report_logic.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextCharFormat>

#include <cmath>

namespace corvelle {

namespace {

constexpr int padding = 20;
constexpr int spacing = 14;
constexpr int paragraphSpacing = 10;
constexpr double lineSpacing = 3;
constexpr int buttonHeight = 30;
constexpr double cornerRadius = 12;
const QColor cardFill(0x1B, 0x1B, 0x21);
const QColor cardStroke(0x34, 0x34, 0x3E);
const QColor strongText(0xF4, 0xF4, 0xF6);
const QColor bodyText(0xC8, 0xC8, 0xD0);

// The width for both the title and the wrapped paragraphs, inside the padding on each side of the
// card.
constexpr int textWidth = PrivacySheet::cardWidth - 2 * padding;

} // namespace

PrivacySheet::PrivacySheet(std::function<void()> done, QWidget *parent)
    : QWidget(parent)
    , m_doneAction(std::move(done))
{
    FocusOrder::setScope(this);
    setObjectName(QStringLiteral("privacySheet"));
    setFocusPolicy(Qt::StrongFocus);
    m_done = new StyledButton(
        std::make_shared<LibButtonStyle>(true, false, buttonHeight, 12.5), QStringLiteral("Done"), this);
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        if (m_doneAction)
            m_doneAction();
    });

    m_titleHeight = QFontMetricsF(Theme::font(16, QFont::Bold)).height();

    // The paragraphs wrap to the card's fixed width, so they are laid out once.
    const QFont body = Theme::font(13);
    QTextCharFormat lead;
    lead.setFont(Theme::font(13, QFont::Bold));
    lead.setForeground(strongText);
    QTextCharFormat text;
    text.setFont(body);
    text.setForeground(bodyText);
    double y = 0;
    for (const PrivacyNote::Paragraph &paragraph : PrivacyNote::paragraphs()) {
        auto layout = std::make_unique<QTextLayout>(paragraph.lead + paragraph.text, body);
        // The two ranges meet where the lead ends: a lead of 10 characters and a text of 50 give 0
        // to 9 in bold and 50 more from position 10.
        layout->setFormats({ { 0, int(paragraph.lead.size()), lead },
            { int(paragraph.lead.size()), int(paragraph.text.size()), text } });
        layout->beginLayout();
        double lineY = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // The width has to be set before the height is read, since it decides which text the
            // line takes.
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, lineY));
            lineY += line.height() + lineSpacing;
        }
        layout->endLayout();
        layout->setPosition(QPointF(0, y));
        // The spacing after the last line is taken off again: three lines of 16 make lineY 57, so
        // the paragraph counts 54 and the next starts 64 further down. The lower bound covers a
        // paragraph without lines.
        y += std::max(0.0, lineY - lineSpacing) + paragraphSpacing;
        m_paragraphs.push_back(std::move(layout));
    }
    // Drops the gap after the last paragraph; with no paragraphs at all the result is 0 and not
    // -10.
    m_paragraphsHeight = std::max(0.0, y - paragraphSpacing);
}

PrivacySheet::~PrivacySheet() = default;

PrivacySheet *PrivacySheet::attach(QWidget *host, LibraryUIState &state)
{
    if (!host)
        return nullptr;
    // A host has at most one sheet made here. A second call returns the first sheet, which stays
    // bound to the state it was created with.
    if (auto *existing = host->findChild<PrivacySheet *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // The state may be destroyed before the sheet; Done then does nothing and a refresh hides the
    // sheet.
    QPointer<LibraryUIState> observed(&state);
    auto *sheet = new PrivacySheet(
        [observed] {
            if (observed)
                observed->setShowPrivacy(false);
        },
        host);
    sheet->setGeometry(host->rect());
    host->installEventFilter(sheet);
    const auto refresh = [sheet, observed] {
        const bool show = observed && observed->showPrivacy();
        sheet->setVisible(show);
        if (show)
            sheet->raise();
    };
    connect(&state, &LibraryUIState::showPrivacyChanged, sheet, refresh);
    // Applies the current flag, as the signal tells only of changes.
    refresh();
    return sheet;
}

int PrivacySheet::cardHeight() const
{
    // The fixed parts add up to 98, so a title of 20 and paragraphs of 200 make a card 318 high.
    return int(
        std::ceil(padding + m_titleHeight + spacing + m_paragraphsHeight + spacing + buttonHeight + padding));
}

QRect PrivacySheet::cardRect() const
{
    const int height = cardHeight();
    // On a host lower than the card, the top stays at 0 so that the title remains in view and the
    // overflow is at the bottom.
    return QRect((width() - cardWidth) / 2, std::max(0, (this->height() - height) / 2), cardWidth, height);
}

void PrivacySheet::resizeEvent(QResizeEvent *)
{
    const QRect card = cardRect();
    const int buttonWidth = m_done->sizeHint().width();
    // QRect's right() and bottom() name the last pixel inside, one short of the edge, hence the +
    // 1.
    m_done->setGeometry(card.right() + 1 - padding - buttonWidth, card.bottom() + 1 - padding - buttonHeight,
        buttonWidth, buttonHeight);
}

void PrivacySheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Takes the focus from the window below, so that keyPressEvent() receives the keys.
    setFocus(Qt::OtherFocusReason);
}

bool PrivacySheet::focusNextPrevChild(bool next)
{
    // Hiding hands the focus on from here: the window finds it a place outside.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    // Tab stays on the sheet rather than reaching the window underneath.
    FocusOrder::move(this, next);
    return true;
}

bool PrivacySheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on and not consumed, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void PrivacySheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_done->click();
        return;
    }
    // Nothing under the sheet gets keys while it shows.
    event->accept();
}

void PrivacySheet::mousePressEvent(QMouseEvent *event)
{
    // An ignored press would travel on to the host; accepting it makes the dimmed area block
    // clicks.
    event->accept();
}

void PrivacySheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255 + 0.5)));

    const QRectF card = cardRect();
    ImageHelpers::drawShadow(
        painter, card.translated(0, 16), cornerRadius, 14, QColor(0, 0, 0, int(0.5 * 255)), rect());
    RoundedShape::fill(painter, card, cornerRadius, cardFill);
    RoundedShape::border(painter, card, cornerRadius, cardStroke);

    painter.setFont(Theme::font(16, QFont::Bold));
    painter.setPen(strongText);
    const QRectF title(card.left() + padding, card.top() + padding, textWidth, m_titleHeight);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, PrivacyNote::title());

    const QPointF origin(card.left() + padding, title.bottom() + spacing);
    // Each layout carries its own vertical offset from the constructor, so one origin serves them
    // all.
    for (const auto &layout : m_paragraphs)
        layout->draw(&painter, origin);
}

} // namespace corvelle
