/*
 * Lays two warning cards in one window-wide layer and shows at most one, picked from two flags in
 * the shared UI state. Buttons and backdrop write those flags and leave the cards alone. The
 * flags' change signals lead back to refresh, which sets the message, visibility, stacking and
 * position. Each quit button clears its own flag and then runs its callback, while keeping clears
 * both flags.
 */
#include "app/window/quit_during_export_card.h"

#include "app/state/library_ui_state.h"
#include "app/ui/focus_order.h"
#include "app/ui/info_card.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace corvelle {

namespace {

// The card lays its buttons out at their hint: this row asks for the card's full inner width, so
// its leading spacer pushes the buttons to the trailing edge.
class ButtonRow : public QWidget
{
public:
    QSize sizeHint() const override
    {
        // 380 - 2 * 14 = 352 wide; the height still comes from the layout, through the base class.
        return { QuitDuringExportCard::cardWidth - 2 * 14, QWidget::sizeHint().height() };
    }
};

} // namespace

QuitDuringExportCard::QuitDuringExportCard(LibraryUIState &ui, std::function<void()> confirmQuit, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_confirmQuit(std::move(confirmQuit))
{
    FocusOrder::setScope(this);
    m_exportCard = makeCard(QStringLiteral("Leave without exporting?"),
                            QStringLiteral("Your project is saved, but the export in progress will stop."),
                            QStringLiteral("Keep exporting"), QStringLiteral("Quit"));
    m_unsavedCard = makeCard(QStringLiteral("Your latest changes couldn't be saved."), QString(),
                             QStringLiteral("Keep editing"), QStringLiteral("Quit anyway"));
    connect(m_exportCard.quit, &QAbstractButton::clicked, this, [this] {
        // The flag is cleared before the callback, so the question is already answered when the
        // quit runs.
        m_ui.setConfirmQuit(false);
        if (m_confirmQuit)
            m_confirmQuit();
    });
    connect(m_unsavedCard.quit, &QAbstractButton::clicked, this, [this] {
        m_ui.setUnsavedQuit(std::nullopt);
        // Set after construction through setConfirmUnsavedQuit, so it is looked up at click time;
        // while it is empty, the button just dismisses the card.
        if (m_confirmUnsavedQuit)
            m_confirmUnsavedQuit();
    });
    connect(&ui, &LibraryUIState::confirmQuitChanged, this, &QuitDuringExportCard::refresh);
    connect(&ui, &LibraryUIState::unsavedQuitChanged, this, &QuitDuringExportCard::refresh);
    // Flags set before these connections send no signal here, so the first state is applied by
    // hand.
    refresh();
}

QuitDuringExportCard::Card QuitDuringExportCard::makeCard(const QString &title, const QString &message,
                                                          const QString &keep, const QString &quit)
{
    auto *row = new ButtonRow;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch();
    Card card;
    card.keep = new StyledButton(std::make_shared<LibButtonStyle>(false, false, 28, 12), keep, row);
    card.quit = new StyledButton(std::make_shared<LibButtonStyle>(true, false, 28, 12), quit, row);
    layout->addWidget(card.keep);
    layout->addWidget(card.quit);
    card.card = new InfoCard(InfoCard::Kind::warn, QStringLiteral("exclamationmark.triangle"), title, message, row, this);
    connect(card.keep, &QAbstractButton::clicked, this, &QuitDuringExportCard::keep);
    return card;
}

void QuitDuringExportCard::keep()
{
    m_ui.setConfirmQuit(false);
    m_ui.setUnsavedQuit(std::nullopt);
}

InfoCard *QuitDuringExportCard::shownCard() const
{
    // With both flags set the export question goes first; the unsaved card can follow once
    // confirmQuit is cleared.
    if (m_ui.confirmQuit())
        return m_exportCard.card;
    return m_ui.unsavedQuit() ? m_unsavedCard.card : nullptr;
}

void QuitDuringExportCard::refresh()
{
    // The reason has to be in the card before place() asks for its height, which depends on the
    // text.
    if (const std::optional<QString> reason = m_ui.unsavedQuit())
        m_unsavedCard.card->setMessage(*reason);
    InfoCard *shown = shownCard();
    // With neither flag set, shown is null and matches neither card, so both hide.
    m_exportCard.card->setVisible(shown == m_exportCard.card);
    m_unsavedCard.card->setVisible(shown == m_unsavedCard.card);
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    setVisible(shown);
    if (shown) {
        // Above whatever sheet raised itself since, the export sheet too.
        raise();
        // A resize while no card was shown placed nothing, so the geometry is worked out afresh.
        place();
    }
}

QRect QuitDuringExportCard::cardRect() const
{
    InfoCard *card = shownCard();
    // With no card shown the export card is measured instead, so callers still get a usable rect.
    // In a 1000 x 700 window a card 140 high lands at (310, 280).
    const int h = (card ? card : m_exportCard.card)->heightForWidth(cardWidth);
    return QRect((width() - cardWidth) / 2, (height() - h) / 2, cardWidth, h);
}

void QuitDuringExportCard::place()
{
    if (InfoCard *card = shownCard())
        card->setGeometry(cardRect());
}

void QuitDuringExportCard::resizeEvent(QResizeEvent *)
{
    place();
}

void QuitDuringExportCard::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Other buttons, and presses that land on the card, are swallowed without an answer.
    if (event->button() == Qt::LeftButton && !cardRect().contains(event->position().toPoint()))
        keep();
}

void QuitDuringExportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 0.45 * 255 + 0.5 = 115.25, cut to an alpha of 115.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255 + 0.5)));
    // Children paint after their parent, so this shadow lies above the backdrop and beneath the
    // card.
    FloatingShadow::paint(painter, cardRect(), 12);
}

} // namespace corvelle
