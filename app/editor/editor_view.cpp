/*
 * Builds the editor's child widgets once and then positions them from a plain geometry
 * calculation. Slot factories and chrome hooks sit in static storage that the constructor reads,
 * so they have to be registered before an editor is created. Resizes, UI state signals and project
 * changes lead to relayout(), which computes the rectangles, applies them and ends by placing the
 * edit card. A drag on the grip does not move widgets itself: it writes a height to the UI state,
 * and the resulting signal brings the layout round again.
 */
#include "app/editor/editor_view.h"

#include "app/document/project_document.h"
#include "app/editor/edit_card_host.h"
#include "app/editor/edit_card_view.h"
#include "app/editor/editor_shortcuts.h"
#include "app/state/app_state.h"
#include "app/timeline/lane_metrics.h" // nests: the editor sizes the timeline from its lanes
#include "app/timeline/timeline_assets.h" // nests: the editor owns the timeline's thumbnails and peaks
#include "app/ui/panel_sheet.h"
#include "app/ui/shared_styles.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

// A function-local static is built on first use, so a factory can be registered during static
// initialisation, whatever order the program's files are initialised in.
QHash<int, EditorView::SlotFactory> &slotFactories()
{
    static QHash<int, EditorView::SlotFactory> factories;
    return factories;
}

EditorView::Chrome &chromeHooks()
{
    static EditorView::Chrome chrome;
    return chrome;
}

// What stands in a slot whose subsystem registered nothing: an empty panel.
QWidget *standIn(QWidget *parent, const QString &name)
{
    auto *panel = new PanelBackground(12, Theme::surface(), parent);
    panel->setObjectName(name);
    return panel;
}

QRect pixelRect(const QRectF &rect)
{
    return QRect(int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
                 int(std::lround(rect.height())));
}

// Keeps the project's order, so comparing two of these lists detects a clip added, removed or
// moved, but not one trimmed.
QList<QUuid> clipIDs(const Project &project)
{
    QList<QUuid> ids;
    for (const Clip &clip : project.clips)
        ids.append(clip.id);
    return ids;
}

} // namespace

// For 1200 x 800 with no forced width, no chosen height and a default of 300, the timeline limit
// is 320 and the column is 1200 - 300 - 12 = 888 wide. The top row is 800 - 8 - 8 - 300 = 484
// high, the preview starts at 224 and is 664 wide, the grip starts at 488, and the timeline runs
// from 500 to 800.
EditorGeometry EditorGeometry::compute(double offeredWidth, double offeredHeight, std::optional<double> devWidth,
                                       std::optional<double> timelineHeight, double defaultTimelineHeight)
{
    EditorGeometry g;
    g.width = devWidth.value_or(offeredWidth);
    g.height = offeredHeight;
    g.maxTimeline = std::max(0.4 * g.height, 220.0);
    // The cap affects this layout alone. The chosen height stays as it was in the UI state, so it
    // comes back when the window grows again.
    g.timeline = std::min(g.maxTimeline, timelineHeight.value_or(defaultTimelineHeight));
    g.narrow = g.width < narrowBelow;
    g.folded = g.width < foldedBelow;
    const double column = std::max(0.0, g.narrow ? g.width : g.width - inspectorWidth - spacing);
    const double side = g.folded ? railWidth : sidebarWidth;
    // The preview keeps 200 pt; a window too short for that lets the column run past its bottom.
    const double row = std::max(minPreviewHeight, g.height - 2 * columnSpacing - gripHeight - g.timeline);
    g.sidebar = QRectF(0, 0, side, row);
    g.preview = QRectF(side + spacing, 0, std::max(0.0, column - side - spacing), row);
    g.grip = QRectF(0, row + columnSpacing, column, gripHeight);
    // QRectF::bottom() is y plus height, without the one-pixel offset of QRect::bottom(), so no
    // correction is needed here.
    g.timelineRect = QRectF(0, g.grip.bottom() + columnSpacing, column, g.timeline);
    if (!g.narrow)
        g.inspector = QRectF(column + spacing, 0, inspectorWidth, g.height);
    return g;
}

// Dragging up gives a negative translation and so a taller timeline: 300 with -50 asks for 350,
// which a limit of 320 cuts to 320. The limit is applied last; compute() keeps it at 220 or more,
// above the 216 minimum, so the two bounds do not cross.
double EditorGeometry::draggedHeight(double startHeight, double translation, double maxTimeline)
{
    return std::min(std::max(startHeight - translation, minTimelineHeight), maxTimeline);
}

// A second registration for the same slot replaces the first. Widgets already made from the old
// factory stay in place.
void EditorView::registerSlot(EditorSlot slot, SlotFactory factory)
{
    slotFactories().insert(int(slot), std::move(factory));
}

void EditorView::registerChrome(Chrome chrome)
{
    chromeHooks() = std::move(chrome);
}

const EditorView::Chrome &EditorView::chrome()
{
    return chromeHooks();
}

EditorView::EditorView(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_assets(std::make_unique<TimelineAssets>())
{
    setObjectName(QStringLiteral("editor"));
    const Chrome &hooks = chrome();
    m_sidebar = hooks.sidebar ? hooks.sidebar(app, this) : standIn(this, QStringLiteral("editor.sidebar"));
    m_folded = hooks.foldedSidebar ? hooks.foldedSidebar(app, this) : standIn(this, QStringLiteral("editor.rail"));
    auto make = [this](EditorSlot slot, const QString &name) {
        const SlotFactory factory = slotFactories().value(int(slot));
        QWidget *widget = factory ? factory(*this, this) : nullptr;
        return widget ? widget : standIn(this, name);
    };
    // The factories run while the editor is still under construction. The timeline assets already
    // exist, but the grip, card host, shortcuts and any slot made later are still null when a
    // factory looks at them.
    m_preview = make(EditorSlot::preview, QStringLiteral("editor.preview"));
    m_timeline = make(EditorSlot::timeline, QStringLiteral("editor.timeline"));
    m_inspector = make(EditorSlot::inspector, QStringLiteral("editor.inspector"));
    for (QWidget *widget : { m_sidebar, m_folded, m_preview, m_timeline, m_inspector })
        widget->setParent(this);

    // Created after the slot widgets, so it starts above them in the sibling stacking order.
    m_grip = new EditorGrip(*this, this);

    m_editPanel = new StyledButton(std::make_shared<SecondaryButtonStyle>(true),
                                   ButtonLabel { QStringLiteral("Edit panel"), LabelIcon::symbol(QStringLiteral("sidebar.right"), 13), 6 },
                                   this);
    m_editPanel->setObjectName(QStringLiteral("editor.editPanel"));
    m_editPanel->setFocusPolicy(Qt::NoFocus);
    connect(m_editPanel, &QAbstractButton::clicked, this, [this] { m_app.ui().setPanelSheetOpen(true); });

    m_cardHost = new EditCardHost(app, this);
    // The zoom card aims on the timeline's still frames.
    EditCardView *card = m_cardHost->card();
    // The assets object is created once and loaded again for each document, never replaced, so the
    // captured pointer does not need updating when the document changes.
    card->setThumbnailSource([assets = m_assets.get()](double t) { return assets->thumbnail(t); });
    connect(m_assets.get(), &TimelineAssets::thumbnailsChanged, card, &EditCardView::refresh);
    if (hooks.setNoteTarget)
        hooks.setNoteTarget(m_cardHost, QStringLiteral("timeline.card"));
    m_shortcuts = new EditorShortcuts(app, this);

    ProduceUI &ui = app.ui();
    for (auto signal : { &ProduceUI::devWidthChanged, &ProduceUI::timelineHeightChanged, &ProduceUI::panelSheetOpenChanged })
        connect(&ui, signal, this, &EditorView::relayout);
    connect(&ui.cardAnchor(), &CardAnchorKey::changed, this, &EditorView::placeCard);
    connect(&app, &AppState::documentChanged, this, &EditorView::followDocument);
    // Comes last because it runs relayout(), which uses the grip, the button and the card host.
    // Nothing loads yet: that waits for the first show.
    followDocument();
}

// Defined here because the header has only a forward declaration of TimelineAssets, and unique_ptr
// needs the complete type to delete it.
EditorView::~EditorView() = default;

QWidget *EditorView::slotWidget(EditorSlot slot) const
{
    switch (slot) {
    case EditorSlot::preview: return m_preview;
    case EditorSlot::timeline: return m_timeline;
    case EditorSlot::inspector: return m_inspector;
    }
    return nullptr;
}

// The result changes with callouts and the number of overlay lanes, which is why a project change
// has to trigger a new layout. Without a document it is computed for no callouts and zero lanes.
double EditorView::defaultTimelineHeight() const
{
    const ProjectDocument *doc = m_app.document();
    const bool overlays = doc && doc->project().edits.hasCallouts();
    const int lanes = doc ? int(doc->project().overlayLanes.size()) : 0;
    return LaneMetrics::y(LaneMetrics::Lane::audio, overlays, lanes) + 34 + 6 + 53 + 6 + 46;
}

// The old document's connections are dropped first, so its later signals cannot alter this view.
// On the first call the connections are empty and disconnecting them does nothing.
void EditorView::followDocument()
{
    disconnect(m_projectConnection);
    disconnect(m_selectionConnection);
    ProjectDocument *doc = m_app.document();
    // Stored before connecting, so the first projectChanged is compared with the clips present now
    // and does not count as a new order by itself.
    m_clipIDs = doc ? clipIDs(doc->project()) : QList<QUuid>();
    if (doc) {
        m_projectConnection = connect(doc, &ProjectDocument::projectChanged, this, [this](const Project &project) {
            // Only a new order of recordings reloads; their lengths changing does not.
            const QList<QUuid> ids = clipIDs(project);
            if (ids != m_clipIDs) {
                m_clipIDs = ids;
                loadAssets();
            }
            relayout();
        });
        m_selectionConnection = connect(doc, &ProjectDocument::selectionChanged, this, &EditorView::placeCard);
        // Before the first show this is skipped, and showEvent() loads whichever document is open
        // by then.
        if (m_shownOnce)
            loadAssets();
    }
    relayout();
}

void EditorView::loadAssets()
{
    ProjectDocument *doc = m_app.document();
    if (!doc)
        return;
    ++m_assetLoads;
    m_assets->load(doc->bundle(), doc->project().clips);
}

void EditorView::relayout()
{
    ProduceUI &ui = m_app.ui();
    m_geometry = EditorGeometry::compute(width(), height(), ui.devWidth(), ui.timelineHeight(), defaultTimelineHeight());
    const EditorGeometry &g = m_geometry;
    // m_lastNarrow is empty on the first pass, so an editor that starts out wide leaves the sheet
    // state alone.
    if (m_lastNarrow && *m_lastNarrow && !g.narrow)
        ui.setPanelSheetOpen(false); // a sheet closes once the editor is wide enough for the column
    m_lastNarrow = g.narrow;

    QWidget *side = g.folded ? m_folded : m_sidebar;
    QWidget *other = g.folded ? m_sidebar : m_folded;
    other->hide();
    side->setGeometry(pixelRect(g.sidebar));
    side->show();
    m_preview->setGeometry(pixelRect(g.preview));
    m_timeline->setGeometry(pixelRect(g.timelineRect));
    // The margin equals the column spacing, so the grip exactly fills the gap: with a 484 high row
    // it covers 484 to 500, where the timeline begins.
    m_grip->setGeometry(pixelRect(g.grip).adjusted(-EditorGrip::hitMargin, -EditorGrip::hitMargin, EditorGrip::hitMargin,
                                                   EditorGrip::hitMargin));
    // Under the card and its shadow, which stay above: restacking the shadow, a layer over the whole
    // editor, would repaint every view of it.
    m_grip->stackUnder(m_cardHost->shadowLayer());
    m_inspector->setVisible(!g.narrow);
    if (!g.narrow)
        m_inspector->setGeometry(pixelRect(g.inspector));
    m_editPanel->setVisible(g.narrow);
    if (g.narrow) {
        const QSize size = m_editPanel->sizeHint();
        const QRect preview = pixelRect(g.preview);
        // QRect::right() is one less than the true edge, hence the + 1. In an 800 wide editor the
        // preview ends at 800, so a 100 wide button starts at 800 - 12 - 100 = 688.
        m_editPanel->setGeometry(preview.right() + 1 - 12 - size.width(), preview.top() + 12, size.width(), size.height());
        m_editPanel->stackUnder(m_grip);
    }
    const bool sheet = g.narrow && ui.panelSheetOpen();
    if (sheet)
        ensureSheet();
    if (m_sheet) {
        m_sheet->setVisible(sheet);
        if (sheet) {
            m_sheet->setGeometry(0, 0, int(std::lround(g.width)), height());
            m_sheet->raise();
        }
    }
    // Runs after the children have moved, because the anchor is mapped from its widget's current
    // position.
    placeCard();
}

void EditorView::ensureSheet()
{
    if (m_sheet)
        return;
    // The sheet's inspector is a second instance, made when the sheet first opens, so the column's
    // never moves between parents.
    const SlotFactory factory = slotFactories().value(int(EditorSlot::inspector));
    // This is the same factory the column used, so an inspector factory must be able to make two
    // independent widgets for one editor.
    QWidget *content = factory ? factory(*this, this) : nullptr;
    if (!content)
        content = standIn(this, QStringLiteral("editor.sheetInspector"));
    // The pointer clears itself if the app state is destroyed first, and the callback then does
    // nothing.
    QPointer<AppState> app(&m_app);
    m_sheet = new PanelSheet([app](bool open) {
        if (app)
            app->ui().setPanelSheetOpen(open);
    }, content, this);
    m_sheet->setObjectName(QStringLiteral("editor.panelSheet"));
}

void EditorView::placeCard()
{
    ProjectDocument *doc = m_app.document();
    const std::optional<CardAnchor> &anchor = m_app.ui().cardAnchor().value();
    std::optional<QRectF> rect;
    if (anchor) {
        if (auto *widget = qobject_cast<QWidget *>(anchor->widget.data())) {
            // The anchor is in its own widget's coordinates: (30, 20) in a timeline at (0, 500)
            // becomes (30, 520). mapTo() needs this view as an ancestor, so a rectangle from
            // outside the editor is used untranslated.
            const QPointF origin = (widget == this || isAncestorOf(widget)) ? QPointF(widget->mapTo(this, QPoint(0, 0))) : QPointF();
            rect = anchor->rect.translated(origin);
        }
    }
    const std::optional<TimelineSelection> selection = doc ? doc->selection() : std::nullopt;
    m_cardHost->present(selection, rect);
    if (selection && rect) {
        // Above everything of the editor but an open sheet.
        m_cardHost->raise();
        // Raising the card host alone would leave the shadow behind the editor's other children,
        // so it is moved to just below the card.
        m_cardHost->shadowLayer()->stackUnder(m_cardHost);
        if (m_sheet && m_sheet->isVisible())
            m_sheet->raise();
    }
}

void EditorView::resizeEvent(QResizeEvent *)
{
    relayout();
}

void EditorView::showEvent(QShowEvent *)
{
    m_shortcuts->setMonitoring(true);
    // Assets load once here. Hiding and showing the editor again only switches the key monitor.
    if (!m_shownOnce) {
        m_shownOnce = true;
        loadAssets();
    }
}

void EditorView::hideEvent(QHideEvent *)
{
    m_shortcuts->setMonitoring(false);
}

EditorGrip::EditorGrip(EditorView &editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    setCursor(Qt::SizeVerCursor);
    setToolTip(QStringLiteral("Drag to resize the timeline. Up to 40% of the window"));
    setAttribute(Qt::WA_NoSystemBackground);
}

void EditorGrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(width() / 2.0 - 18, height() / 2.0 - 1.5, 36, 3);
    QPainterPath path;
    path.addRoundedRect(capsule, 1.5, 1.5);
    painter.fillPath(path, Theme::withOpacity(Qt::white, 0.18));
}

void EditorGrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_press = event->globalPosition();
    event->accept();
}

void EditorGrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press)
        return;
    // Measured on the screen: the band itself moves as the timeline grows.
    const QPointF moved = event->globalPosition() - *m_press;
    if (!m_startHeight && std::hypot(moved.x(), moved.y()) < 1)
        return;
    const EditorGeometry &g = m_editor.geometry();
    // The start is the height on screen, which may be lower than the chosen one because of the
    // cap, so the first movement does not jump.
    if (!m_startHeight)
        m_startHeight = g.timeline;
    // Each move is applied to the fixed start height, not to the current one; otherwise the total
    // movement would be added again on each event.
    m_editor.app().ui().setTimelineHeight(EditorGeometry::draggedHeight(*m_startHeight, moved.y(), g.maxTimeline));
}

void EditorGrip::mouseReleaseEvent(QMouseEvent *)
{
    m_press.reset();
    m_startHeight.reset();
}

} // namespace corvelle
