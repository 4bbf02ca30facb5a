#include "app/window/quit_during_export_card.h"

#include "app/state/library_ui_state.h"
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
        return { QuitDuringExportCard::cardWidth - 2 * 14, QWidget::sizeHint().height() };
    }
};

} // namespace

QuitDuringExportCard::QuitDuringExportCard(LibraryUIState &ui, std::function<void()> confirmQuit, QWidget *parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_confirmQuit(std::move(confirmQuit))
{
    auto *row = new ButtonRow;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch();
    m_keep = new StyledButton(std::make_shared<LibButtonStyle>(false, false, 28, 12), QStringLiteral("Keep exporting"), row);
    m_quit = new StyledButton(std::make_shared<LibButtonStyle>(true, false, 28, 12), QStringLiteral("Quit"), row);
    layout->addWidget(m_keep);
    layout->addWidget(m_quit);
    m_card = new InfoCard(InfoCard::Kind::warn, QStringLiteral("exclamationmark.triangle"),
                          QStringLiteral("Leave without exporting?"),
                          QStringLiteral("Your project is saved, but the export in progress will stop."), row, this);
    connect(m_keep, &QAbstractButton::clicked, this, [this] { m_ui.setConfirmQuit(false); });
    connect(m_quit, &QAbstractButton::clicked, this, [this] {
        m_ui.setConfirmQuit(false);
        if (m_confirmQuit)
            m_confirmQuit();
    });
    connect(&ui, &LibraryUIState::confirmQuitChanged, this, &QuitDuringExportCard::refresh);
    refresh();
}

void QuitDuringExportCard::refresh()
{
    const bool open = m_ui.confirmQuit();
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    setVisible(open);
    if (open)
        place();
}

QRect QuitDuringExportCard::cardRect() const
{
    const int h = m_card->heightForWidth(cardWidth);
    return QRect((width() - cardWidth) / 2, (height() - h) / 2, cardWidth, h);
}

void QuitDuringExportCard::place()
{
    m_card->setGeometry(cardRect());
}

void QuitDuringExportCard::resizeEvent(QResizeEvent *)
{
    place();
}

void QuitDuringExportCard::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && !cardRect().contains(event->position().toPoint()))
        m_ui.setConfirmQuit(false);
}

void QuitDuringExportCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255 + 0.5)));
    FloatingShadow::paint(painter, cardRect(), 12);
}

} // namespace corvelle
