/*
 * Shows one inspector page at a time under a row of tabs, with the selected tab held in AppState
 * and not here. Clicks and arrow keys only set that state; its change signal then repaints the row
 * and makes InspectorView switch the stack, reset the incoming page and show or hide the export
 * footer. The pages are built once and all receive each new document, whether shown or not. Tab,
 * page and scroll area are tied together by index alone.
 */
#include "app/inspector/inspector_view.h"

#include "app/document/project_document.h"
#include "app/inspector/auto_edit_tab.h"
#include "app/inspector/export_tab.h"
#include "app/inspector/inspector_page.h"
#include "app/inspector/layout_tab.h"
#include "app/inspector/overlays_tab.h"
#include "app/state/demo_bus.h"
#include "app/ui/color_swatch_row.h"
#include "app/ui/export_arrow_icon.h"
#include "app/ui/flow_button_style.h"
#include "app/ui/focus_ring.h"
#include "app/ui/key_names.h"
#include "app/ui/note_target.h"
#include "app/ui/rp_section.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

// This order is the index used for the pages, the scroll areas and the stack, as well as the order
// drawn, so m_pages below must list its pages the same way.
constexpr std::array tabs { InspectorTab::overlays, InspectorTab::layout, InspectorTab::autoEdit,
    InspectorTab::exportTab };
const QColor unselectedTitle(0x9A, 0x9A, 0xA6);

QFont tabFont()
{
    return Theme::font(11.5, QFont::DemiBold);
}

// A tab missing from the array would give 4, one past the end, and the callers index with the
// result unchecked: every tab that can be selected has to be listed.
int indexOf(InspectorTab tab)
{
    return int(std::find(tabs.begin(), tabs.end(), tab) - tabs.begin());
}


} // namespace

// Tab row.

InspectorTabRow::InspectorTabRow(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One Tab stop, ringed round the selected tab; the arrow keys select the tab beside it.
    setFocusPolicy(Qt::TabFocus);
    // The ring asks for its rectangle through the lambda, so it follows the selected tab; the
    // handler below refreshes it when the selection moves.
    FocusRing::Shape ring;
    ring.rect = [this] { return buttonRect(m_app.inspectorTab()); };
    ring.radius = 6;
    FocusRing::setShape(this, ring);
    connect(&m_app, &AppState::inspectorTabChanged, this, [this] {
        update();
        FocusRing::refresh(this);
    });
}

// Steps one tab left or right and stops at the ends without wrapping: Left on the first tab gives
// -1, clamped to 0. Other keys, and arrows with a modifier, go to the base class so that shortcuts
// still work. The keypad flag is let through because arrow keys carry it on some platforms.
void InspectorTabRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    if (step == 0 || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int next = std::clamp(indexOf(m_app.inspectorTab()) + step, 0, int(tabs.size()) - 1);
    m_app.setInspectorTab(tabs[size_t(next)]);
}

QSize InspectorTabRow::sizeHint() const
{
    const double text = std::ceil(QFontMetricsF(tabFont()).height());
    return { 320, int(topPadding + labelTop + text + gap + underline) };
}

// Equal shares of the width between the side paddings. Painting, hit testing and the focus ring
// all use it, so they cannot drift apart.
QRectF InspectorTabRow::buttonRect(InspectorTab tab) const
{
    const double w = (width() - 2 * sidePadding) / double(tabs.size());
    return { sidePadding + indexOf(tab) * w, topPadding, w, height() - topPadding };
}

void InspectorTabRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Neighbouring rectangles share an edge and contains includes it; the first match wins, so a
    // release exactly there selects the left tab.
    for (InspectorTab tab : tabs) {
        if (buttonRect(tab).contains(event->position())) {
            m_app.setInspectorTab(tab);
            return;
        }
    }
}

void InspectorTabRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(tabFont());
    const double text = std::ceil(QFontMetricsF(tabFont()).height());
    // Collected and published on each paint, because the button rectangles change with the row's
    // width.
    QHash<QString, QRectF> notes;
    for (InspectorTab tab : tabs) {
        const bool selected = tab == m_app.inspectorTab();
        const QRectF button = buttonRect(tab);
        painter.setPen(selected ? QColor(Qt::white) : unselectedTitle);
        // Titles keep their ideal width even when a button is narrower.
        painter.drawText(QRectF(button.left() - 20, button.top() + labelTop, button.width() + 40, text),
            Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, rawValue(tab));
        if (selected)
            painter.fillRect(QRectF(button.left(), button.bottom() - underline, button.width(), underline),
                Theme::accent());
        notes.insert(QStringLiteral("inspector.tab.") + rawValue(tab).toLower(), button);
    }
    ShellNav::setNoteTargets(this, notes);
}

// The inspector.

InspectorView::InspectorView(AppState &app, QWidget *parent)
    : PanelBackground(16, Theme::surface(), parent)
    , m_app(app)
    , m_tabs(new InspectorTabRow(app))
    , m_stack(new QStackedWidget)
    , m_overlays(new OverlaysTab)
    , m_layout(new LayoutTab(app))
    , m_footer(new QWidget)
    , m_exportButton(new StyledButton(std::make_shared<FlowButtonStyle>(true, true, 32),
          ButtonLabel { QStringLiteral("Export"), ExportArrowIcon::labelIcon(13), 7 }))
{
    ShellNav::setNoteTarget(this, QStringLiteral("inspector"));
    ColorSwatchRow::setTypingHook([app = QPointer<AppState>(&app)](bool typing) {
        if (app)
            app->setTypingInField(typing);
    });
    auto *stackLayout = new QVBoxLayout(this);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->setSpacing(0);
    stackLayout->addWidget(m_tabs);
    stackLayout->addWidget(new Divider1);
    stackLayout->addWidget(m_stack, 1);

    m_autoEdit = new AutoEditTab;
    m_export = new ExportTab(app.exports());
    m_pages = { m_overlays, m_layout, m_autoEdit, m_export };
    for (size_t i = 0; i < m_pages.size(); ++i) {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The page takes the viewport's width, so its content wraps to the panel; with the
        // horizontal bar off, anything wider could not be reached.
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
        scroll->setWidget(m_pages[i]);
        // setWidget turns the page's background on; the panel's fill shows through instead.
        m_pages[i]->setAutoFillBackground(false);
        m_scrolls[i] = scroll;
        m_stack->addWidget(scroll);
    }

    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(new Divider1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(14, 14, 14, 14);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_exportButton);
    footer->addLayout(buttonRow);
    m_exportButton->setToolTip(KeyNames::inText(QStringLiteral("Export ⌘⇧E")));
    ShellNav::setNoteTarget(m_exportButton, QStringLiteral("inspector.export-button"));
    connect(m_exportButton, &QAbstractButton::clicked, this, [this] { m_app.exportCurrentProject(); });
    stackLayout->addWidget(m_footer);

    connect(&m_app, &AppState::inspectorTabChanged, this, &InspectorView::showTab);
    connect(&m_app, &AppState::documentChanged, this, &InspectorView::documentChanged);
    connect(&DemoBus::shared(), &DemoBus::demoScroll, this, &InspectorView::scrollToSection);
    // Opens the styles only while the overlays page is on screen, and otherwise ignores the
    // request.
    connect(&DemoBus::shared(), &DemoBus::demoOpenStyles, this, [this] {
        if (m_overlays->isVisible())
            m_overlays->openDemoStyles();
    });
    // The document goes in before the tab is chosen, so the first page shown already has its
    // content.
    documentChanged();
    showTab();
}

// The typing hook stays: it guards the state it points at, and another inspector may still show rows.
InspectorView::~InspectorView() = default;

QScrollArea *InspectorView::scrollArea(InspectorTab tab) const
{
    return m_scrolls[size_t(indexOf(tab))];
}

// Hidden pages are updated too, so switching tabs later needs no reload.
void InspectorView::documentChanged()
{
    m_document = m_app.document();
    for (InspectorPage *page : m_pages)
        page->setDocument(m_document);
}

// Choosing the tab that is already shown keeps its scroll position and view state. The first page
// added to a stack becomes current by itself, so the constructor's call resets nothing when that
// tab is the selected one.
void InspectorView::showTab()
{
    const int index = indexOf(m_app.inspectorTab());
    const bool changed = m_stack->currentIndex() != index;
    if (changed || !m_stack->currentWidget()) {
        // A page shown anew starts as a new one: at the top, its view state fresh.
        m_pages[size_t(index)]->startAsNew();
        // Reset before the switch, so the old position is not seen for a moment.
        m_scrolls[size_t(index)]->verticalScrollBar()->setValue(0);
        m_stack->setCurrentIndex(index);
    }
    m_footer->setVisible(m_app.inspectorTab() == InspectorTab::exportTab);
    m_tabs->update();
}

// Searches the current page only and takes the first section with that identity; an unknown name
// leaves the scroll position alone.
void InspectorView::scrollToSection(const QString &name)
{
    QScrollArea *scroll = m_scrolls[size_t(m_stack->currentIndex())];
    QWidget *page = scroll->widget();
    for (RPSection *section : page->findChildren<RPSection *>()) {
        if (section->scrollIdentity() != name)
            continue;
        // Lay the page out first so the section's position is current.
        page->layout()->activate();
        // The section's y within the page is the scroll value that brings it to the top. The bar
        // limits it to its maximum, so a section near the end stops lower in the view.
        scroll->verticalScrollBar()->setValue(section->mapTo(page, QPoint(0, 0)).y());
        return;
    }
}

} // namespace corvelle
