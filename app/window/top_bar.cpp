/*
 * Lays out and paints the strip of controls across the window's top. Changes of pane, document or
 * pill, resizes and layout requests from children all end in relayout, which computes every
 * position again from the current state. The right-hand parts share one running right edge, so
 * their order in that method is their order on screen. The brand and hint rectangles it stores are
 * what paintEvent draws and what the tool tip is tested against. The title and mark widgets come
 * from factories that have to be registered before they are needed.
 */
#include "app/window/top_bar.h"

#include "app/state/app_state.h"
#include "app/ui/app_mark.h"
#include "app/ui/key_names.h"
#include "app/ui/theme.h"
#include "app/window/export_status_pill.h"
#include "app/window/mode_switch.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace corvelle {

namespace {

const QColor barFill(0x12, 0x12, 0x16);
const QColor barLine(0x26, 0x26, 0x2E);
const QColor hintColor(0x8A, 0x8A, 0x96);
constexpr double padding = 12;
constexpr double spacing = 8;
constexpr double markSide = 22;
const QString hintTip = QStringLiteral("Start or stop recording from anywhere");

// The factory is a local static so that it is constructed on first use. Registration then works
// even from another file's static initialisation, whose order against this one is not defined.
TopBar::TitleFactory &titleFactory()
{
    static TopBar::TitleFactory factory;
    return factory;
}

TopBar::MarkFactory &markFactory()
{
    static TopBar::MarkFactory factory;
    return factory;
}

constexpr double wordHeight = 15;

double wordWidth()
{
    return wordHeight * BrandAssets::aspectRatio(BrandAssets::Asset::wordmark);
}

QFont hintFont()
{
    return Theme::font(12, QFont::Medium);
}

} // namespace

const QString TopBar::recordHint = KeyNames::inText(QStringLiteral("⌃⌥⌘R to record"));

void TopBar::registerProjectTitle(TitleFactory factory)
{
    titleFactory() = std::move(factory);
}

void TopBar::registerMark(MarkFactory factory)
{
    markFactory() = std::move(factory);
}

TopBar::TopBar(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_modeSwitch(new ModeSwitch(app, this))
    , m_pill(new ExportStatusPill(&app.ui(), this))
{
    // The mark is made only here, so a factory registered later does not change a bar that already
    // exists. The check matters because calling an empty std::function throws.
    if (markFactory())
        m_mark = markFactory()(this);
    setAccessibleName(QStringLiteral("Wendlow"));
    connect(m_pill, &ExportStatusPill::shownChanged, this, &TopBar::relayout);
    connect(&app, &AppState::paneChanged, this, &TopBar::relayout);
    connect(&app, &AppState::documentChanged, this, &TopBar::relayout);
    relayout();
}

void TopBar::setExportCenter(ExportCenter *exports)
{
    m_pill->setExportCenter(exports);
}

bool TopBar::showsHint() const
{
    return m_app.pane() == MainPane::record;
}

bool TopBar::showsProjectTitle() const
{
    return m_app.document() && m_app.pane() == MainPane::editor;
}

// Places the right-hand group from the right edge inwards, each shown part moving the edge left by
// its width plus the spacing. In a bar 1000 wide the edge starts at 988; a hint 150 wide takes 838
// to 988 and leaves the edge at 830, and a pill 100 wide then starts at 730 and leaves 722 for the
// title. A hidden part takes no room.
void TopBar::relayout()
{
    const QRectF brandBefore = m_brandRect;
    const QRectF hintBefore = m_hintRect;
    const double mid = height() / 2.0;
    m_brandRect = QRectF(padding, mid - markSide / 2, markSide + spacing + wordWidth(), markSide);
    if (m_mark)
        m_mark->setGeometry(int(padding), int(mid - markSide / 2), int(markSide), int(markSide));

    double right = width() - padding;
    m_hintRect = {};
    if (showsHint()) {
        const QFontMetricsF metrics(hintFont());
        const double w = std::ceil(metrics.horizontalAdvance(recordHint));
        m_hintRect = QRectF(right - w, mid - metrics.height() / 2, w, metrics.height());
        right = m_hintRect.left() - spacing;
    }
    const QSize pill = m_pill->sizeHint();
    // An empty size hint means the pill has nothing to show, so it is hidden and the edge stays
    // where it was.
    m_pill->setVisible(!pill.isEmpty());
    if (!pill.isEmpty()) {
        m_pill->setGeometry(int(right - pill.width()), int(mid - pill.height() / 2.0), pill.width(), pill.height());
        right = m_pill->x() - spacing;
    }
    // The title widgets are made for one document and dropped with it.
    if (m_title && (!showsProjectTitle() || m_title->property("corvelleDocument").value<QObject *>() != m_app.document())) {
        // Deletion waits for the event loop, since this method can run inside a signal or event.
        // Clearing the pointer at once lets the next block build the replacement in the same pass.
        m_title->deleteLater();
        m_title = nullptr;
    }
    if (showsProjectTitle() && !m_title && titleFactory()) {
        m_title = titleFactory()(m_app, this);
        // A factory may return null; the title then stays unset and the next relayout asks again.
        if (m_title) {
            m_title->setProperty("corvelleDocument", QVariant::fromValue<QObject *>(m_app.document()));
            // A child created after its parent became visible stays hidden until it is shown
            // explicitly.
            m_title->show();
        }
    }
    if (m_title) {
        const QSize title = m_title->sizeHint();
        m_title->setGeometry(int(right - title.width()), int(mid - title.height() / 2.0), title.width(), title.height());
    }

    // The switch is centred on the full width, independent of the room the right-hand group takes.
    const QSize modeSize = m_modeSwitch->sizeHint();
    m_modeSwitch->setGeometry(int((width() - modeSize.width()) / 2.0), int(mid - modeSize.height() / 2.0), modeSize.width(),
                              modeSize.height());
    // The bar paints only the mark and the hint (the parts repaint themselves when they move): the
    // tag's label changes on every save and must not repaint the whole bar with it.
    if (m_brandRect != brandBefore || m_hintRect != hintBefore)
        update();
}

void TopBar::resizeEvent(QResizeEvent *)
{
    relayout();
}

bool TopBar::event(QEvent *event)
{
    // The title asks for a new place when its width changes (typing a name, the tag's label).
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The hint is painted rather than being a widget, so its tip is found by position. Passing
        // the rectangle makes the tip go away once the pointer leaves the hint.
        if (m_hintRect.contains(help->pos()))
            QToolTip::showText(help->globalPos(), hintTip, this, m_hintRect.toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TopBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), barFill);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), barLine);

    // The word mark, 15 high, fitted with its aspect kept.
    const QRectF word(m_brandRect.left() + markSide + spacing, m_brandRect.center().y() - wordHeight / 2, wordWidth(),
                      wordHeight);
    const QImage wordmark = BrandAssets::image(BrandAssets::Asset::wordmark, word.size(), devicePixelRatioF());
    if (!wordmark.isNull()) {
        // The image size is in device pixels and must be divided by its ratio to give layout
        // units: 30 pixels at ratio 2 draw 15 high.
        const QSizeF size = QSizeF(wordmark.size()) / wordmark.devicePixelRatio();
        painter.drawImage(QRectF(word.left(), word.center().y() - size.height() / 2, size.width(), size.height()), wordmark);
    }

    if (!m_hintRect.isEmpty()) {
        painter.setFont(hintFont());
        painter.setPen(hintColor);
        painter.drawText(m_hintRect, Qt::AlignCenter, recordHint);
    }
}

void registerBrandMark()
{
    TopBar::registerMark([](QWidget *parent) { return new AppMark(false, parent); });
}

} // namespace corvelle
