/*
 * Builds the video panel from stacked child widgets and turns mouse gestures on the canvas into
 * edits of the document. Presses and moves enter at the gesture surface, are converted to area
 * points and reach dragChanged(), dragEnded() and hoverChanged(). Their edits come back as
 * signals: place() lays the children out again, or only refreshes the overlay when nothing it
 * placed has changed, while follow() hands over the player and runs the spinner. The overlay keeps
 * no state of its own beyond what it last painted and asks the area for the rest. Callout rects
 * are stored normalised, so drawing and hit testing go through canvas() to convert them.
 */
#include "app/editor/preview_area.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/editor/file_missing_card.h"
#include "app/editor/player_layer_view.h"
#include "app/editor/preview_replace_button.h"
#include "app/state/app_state.h"
#include "app/ui/note_target.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"
#include "core/model/enum_strings.h"
#include "core/model/json_record.h"
#include "core/model/look.h"
#include "core/model/recording_timeline.h"
#include "core/render/callout_renderer.h"
#include "core/render/exporter.h"
#include "core/render/image_helpers.h"
#include "core/render/layout_engine.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {

constexpr double panelRadius = 16;
constexpr double canvasRadius = 6;
constexpr double hitSlop = 0.01;
// Keeps the origin of a moved callout at least 2% of the canvas short of the right and bottom
// edges, so some of it stays in reach of the pointer.
constexpr double furthestOrigin = 0.98;
const QColor panelFill(18, 18, 22);
const QColor regionFill(14, 14, 18);
const QColor hintText(226, 220, 255);

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

// --- CalloutTextSizes

QSizeF CalloutTextSizes::size(const QString &text, const ResolvedText &style, double unit)
{
    // The colours do not change the box; font, size, weight and background do.
    QString key;
    key.reserve(text.size() + style.font.size() + 32);
    key += style.font;
    // The separator keeps neighbouring numbers apart: size 1 with weight 23 and size 12 with
    // weight 3 would otherwise both read 123.
    key += QLatin1Char('\x1f');
    key += QString::number(int(style.size));
    key += QLatin1Char('\x1f');
    key += QString::number(int(style.weight));
    key += QLatin1Char('\x1f');
    key += QString::number(int(style.background));
    key += QLatin1Char('\x1f');
    // 17 significant digits tell any two doubles apart, so two canvas sizes with nearly equal
    // units never share an entry.
    key += QString::number(unit, 'g', 17);
    key += QLatin1Char('\x1f');
    // The text goes last because it is the free-form part: a separator typed into it cannot be
    // taken for the end of a later field.
    key += text;
    const auto found = m_sizes.constFind(key);
    if (found != m_sizes.constEnd())
        return *found;
    // Each new text and each new canvas size adds keys, so the cache is bounded by emptying it
    // whole; the sizes still in use are measured again on the next call.
    if (m_sizes.size() >= 4096)
        m_sizes.clear();
    const QSizeF size = CalloutRenderer::textSize(text, style, unit);
    m_sizes.insert(key, size);
    return size;
}

// --- PreviewOverlay

PreviewOverlay::PreviewOverlay(PreviewArea &area)
    : QWidget(&area)
    , m_area(area)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PreviewOverlay::Picture PreviewOverlay::picture() const
{
    const QString &error = m_area.app().player().error();
    const bool spinning = m_area.spinning();
    // The phase is reported as 0 while the spinner rests, because m_spin keeps its last value and
    // would otherwise make two equal pictures differ.
    return { m_area.selectionOutline(), m_area.drawingRect(), m_area.canvas(), m_area.recordingMissing(), error,
        spinning, spinning ? m_area.spinPhase() : 0, m_area.hintText() };
}

void PreviewOverlay::refresh()
{
    const Picture now = picture();
    if (now == m_shown)
        return;
    // The new picture with the old boxes put back: if that equals what was painted, only the boxes
    // have moved and the small repaint below is enough.
    Picture rest = now;
    rest.outline = m_shown.outline;
    rest.drawing = m_shown.drawing;
    if (!(rest == m_shown)) {
        update();
        return;
    }
    // The outline's and the drawn box's 1.5-pt borders reach a pixel past their rects.
    QRegion dirty;
    // Both the old and the new place of each box are repainted, the old to wipe the border and the
    // new to draw it. An outline that has just vanished still contributes its old rect.
    for (const std::optional<QRectF> &box : { m_shown.outline, now.outline, m_shown.drawing, now.drawing })
        if (box)
            dirty += box->toAlignedRect().adjusted(-2, -2, 2, 2);
    update(dirty);
}

void PreviewOverlay::paintEvent(QPaintEvent *)
{
    // Recorded while painting and not in refresh(), so several refreshes between two paints are
    // each compared with what is really on the screen.
    m_shown = picture();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF canvas = m_shown.canvas;

    if (const std::optional<QRectF> &outline = m_shown.outline)
        RoundedShape::border(painter, *outline, 4, Theme::accent(), 1.5);
    if (const std::optional<QRectF> &drawing = m_shown.drawing) {
        RoundedShape::fill(painter, *drawing, 4, Theme::withOpacity(Theme::accent(), 0.15));
        RoundedShape::border(painter, *drawing, 4, Theme::accent(), 1.5);
    }

    // The missing-recording card is a widget above; the error and the spinner give way to it.
    PlayerController &player = m_area.app().player();
    if (!m_shown.missing) {
        if (!player.error().isEmpty()) {
            painter.setFont(Theme::bodyFont());
            // The 64 is a margin of 20 outside the box and a padding of 12 inside it, on both
            // sides: a canvas 640 wide wraps the error at 576. The floor of 60 keeps a narrow
            // canvas from giving a zero or negative width.
            const double wrap = std::max(canvas.width() - 64, 60.0);
            const QRectF text = QFontMetricsF(Theme::bodyFont())
                                    .boundingRect(QRectF(0, 0, wrap, 4000), Qt::TextWordWrap, player.error());
            const QRectF box(canvas.topLeft() + QPointF(20, 20), text.size() + QSizeF(24, 24));
            RoundedShape::fill(painter, box, 10, Theme::surface());
            painter.setPen(Theme::textSecondary());
            painter.drawText(box.adjusted(12, 12, -12, -12), Qt::TextWordWrap, player.error());
        } else if (m_shown.spinning) {
            const QPointF centre = canvas.center();
            // Twelve ticks, 30 degrees apart, each drawn straight up from the centre and turned
            // into place; save() and restore() keep the rotations from adding up.
            for (int i = 0; i < 12; ++i) {
                painter.save();
                painter.translate(centre);
                painter.rotate(i * 30.0);
                QColor tick = Theme::text();
                // The tick at the phase is the faintest and the one just before it the brightest.
                // At phase 3, tick 3 gives 0 and an opacity of 0.15, and tick 2 gives 11 and an
                // opacity of 1. Adding 12 keeps the remainder from going negative.
                tick.setAlphaF(0.15 + 0.85 * (((i - m_area.spinPhase() + 12) % 12) / 11.0));
                painter.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(0, -4), QPointF(0, -8));
                painter.restore();
            }
        }
    }

    const QString &hint = m_shown.hint;
    if (!hint.isEmpty()) {
        const QFont font = Theme::font(11.5, QFont::DemiBold);
        const double width = QFontMetricsF(font).horizontalAdvance(hint) + 20;
        const QRectF capsule(canvas.topLeft() + QPointF(12, 12), QSizeF(width, 26));
        RoundedShape::fill(painter, capsule, 13, Theme::accentSoft());
        RoundedShape::border(painter, capsule, 13, Theme::withOpacity(Theme::accent(), 0.6), 1);
        painter.setFont(font);
        painter.setPen(hintText);
        painter.drawText(capsule, Qt::AlignCenter, hint);
    }
}

// --- PreviewGestureSurface

PreviewGestureSurface::PreviewGestureSurface(PreviewArea &area)
    : QWidget(&area)
    , m_area(area)
{
    // Without tracking, moves arrive only while a button is held, and the crosshair could not
    // follow an idle pointer.
    setMouseTracking(true);
}

// With the region at 12 and the surface at 40, a local x of 5 becomes 45 in the panel and 33 in
// area points.
QPointF PreviewGestureSurface::areaPoint(const QPointF &local) const
{
    // The surface sits on whole pixels; area points are the region's.
    return local + QPointF(pos()) - m_area.regionRect().topLeft();
}

void PreviewGestureSurface::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_start = areaPoint(event->position());
    // The press itself is reported as a drag of no length, so an armed shape has its start point
    // at once; for a callout move it stays below the click distance and does nothing.
    m_area.dragChanged(*m_start, *m_start);
}

void PreviewGestureSurface::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = areaPoint(event->position());
    // The button state is checked as well as the start point, so a move without the left button
    // held counts as hovering.
    if (m_start && (event->buttons() & Qt::LeftButton))
        m_area.dragChanged(*m_start, point);
    else
        m_area.hoverChanged(point);
}

void PreviewGestureSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_start)
        return;
    // Copied and cleared before dragEnded() runs, so whatever that call sets off already finds no
    // drag in progress on the surface.
    const QPointF start = *m_start;
    m_start.reset();
    m_area.dragEnded(start, areaPoint(event->position()));
    // Placing a callout disarms it, and the pointer may not move afterwards, so the cursor is
    // worked out again here.
    if (rect().contains(event->position().toPoint()))
        m_area.hoverChanged(areaPoint(event->position()));
}

void PreviewGestureSurface::leaveEvent(QEvent *)
{
    m_area.hoverChanged(std::nullopt);
}

// --- PreviewArea

PreviewArea::PreviewArea(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_player(new PlayerLayerView(this))
    , m_overlay(new PreviewOverlay(*this))
    , m_surface(new PreviewGestureSurface(*this))
    , m_missing(new FileMissingCard(app, this))
    , m_replace(new PreviewReplaceButton(app, this))
    , m_spinner(new QTimer(this))
{
    ShellNav::setNoteTarget(m_player, QStringLiteral("preview.canvas"));
    m_player->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_missing->hide();
    // Twelve steps of 80 ms make one turn of the spinner in 960 ms.
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spin = (m_spin + 1) % 12;
        m_overlay->update();
    });
    PlayerController &player = app.player();
    // Readiness and errors decide the picture and the spinner, so they go to follow(); a screen
    // problem shows or hides the card, which is the work of place().
    connect(&player, &PlayerController::readyChanged, this, &PreviewArea::follow);
    connect(&player, &PlayerController::errorChanged, this, &PreviewArea::follow);
    connect(&player, &PlayerController::screenProblemChanged, this, &PreviewArea::place);
    // The whole overlay is repainted as the time changes, because a selected callout's outline
    // comes and goes with the playhead.
    connect(&player, &PlayerController::currentTimeChanged, m_overlay, qOverload<>(&QWidget::update));
    connect(&app.ui(), &ProduceUI::pendingChanged, m_overlay, qOverload<>(&QWidget::update));
    connect(&app, &AppState::timelineToolChanged, m_overlay, qOverload<>(&QWidget::update));
    connect(&app, &AppState::documentChanged, this, &PreviewArea::followDocument);
    // Signals report only later changes, so the document and player that exist now are taken in by
    // hand.
    followDocument();
    follow();
}

void PreviewArea::followDocument()
{
    // Drops the links to the previous document; on the first call both connections are still empty
    // and this does nothing.
    disconnect(m_projectConnection);
    disconnect(m_selectionConnection);
    // A gesture under way refers to the old document, and m_moveOrig even holds the id of one of
    // its callouts, so it must not carry on in the new one.
    m_drawStart.reset();
    m_drawNow.reset();
    m_moveOrig.reset();
    if (ProjectDocument *document = m_app.document()) {
        m_projectConnection = connect(document, &ProjectDocument::projectChanged, this, &PreviewArea::place);
        m_selectionConnection
            = connect(document, &ProjectDocument::selectionChanged, m_overlay, qOverload<>(&QWidget::update));
    }
    place();
    follow();
}

QRectF PreviewArea::canvasRect(QSizeF region, double aspect)
{
    // A region of 1000 × 600 leaves 960 × 560 inside the margins; at 16:9 the width is the limit,
    // which gives 960 × 540 at (20, 30).
    const Rect inner { 20, 20, std::max(region.width() - 40, 10.0), std::max(region.height() - 40, 10.0) };
    const Rect fit = LayoutEngine::aspectFit(aspect, inner);
    return { fit.x, fit.y, fit.width, fit.height };
}

QRectF PreviewArea::canvas() const
{
    // From the current size: a hidden widget gets its resize event only when it shows.
    return canvasRect(regionRect().size(), aspect());
}

double PreviewArea::aspect() const
{
    // With no document the canvas falls back to the wide aspect, so the layout still has a canvas
    // to place.
    const ProjectDocument *document = m_app.document();
    return ratio(document ? document->project().look.canvasAspect : CanvasAspect::wide);
}

QString PreviewArea::sizeLabel() const
{
    const ProjectDocument *document = m_app.document();
    if (!document)
        return {};
    const Project &project = document->project();
    // Only the render size is asked for: the output path is a placeholder and nothing is written.
    const ExportJobSpec job(project.exportSettings, project.look.canvasAspect, QStringLiteral("/tmp/x"));
    const QSizeF size = job.renderSize();
    return QStringLiteral("%1 × %2 · %3")
        .arg(qint64(size.width()))
        .arg(qint64(size.height()))
        .arg(rawValue(project.look.canvasAspect));
}

double PreviewArea::statusHeight() const
{
    // The taller of the button and the text, so neither is cut. regionRect(), place() and
    // paintEvent() all take the height from here and must agree on it.
    return std::max<double>(m_replace->sizeHint().height(), QFontMetricsF(Theme::font(12, QFont::Normal, true)).height());
}

// A panel 600 high with a status line of 24 gives a region from 12 to 554: 12 of padding, 24, 2
// and 8 are taken off at the bottom.
QRectF PreviewArea::regionRect() const
{
    // The stack: the region, 8 pt, the status line with 2 pt below it, all 12 pt inside the panel.
    return QRectF(rect()).adjusted(padding, padding, -padding, -padding - statusHeight() - 2 - 8);
}

bool PreviewArea::spinning() const
{
    // The timer itself is the state; follow() is where it starts and stops.
    return m_spinner->isActive();
}

void PreviewArea::place()
{
    const QRectF region = regionRect();
    const QRectF area = canvas();
    // Child widgets need whole pixels, so the canvas grows outwards to the next ones, while `area`
    // keeps the exact rect in area points.
    const QRect canvas = area.translated(region.topLeft()).toAlignedRect();
    const bool missing = recordingMissing();
    const QString label = sizeLabel();
    const QSize button = m_replace->sizeHint();
    // A move of a callout changes the project many times a second: only what it touches is redone.
    if (canvas == m_placed.canvas && missing == m_placed.missing && label == m_placed.label && size() == m_placed.size
        && button == m_placed.button) {
        m_overlay->refresh();
        return;
    }
    // Each field stands for something that must be redone when it changes: the label is painted by
    // paintEvent(), the button's size feeds the status height, and the panel's size can change
    // while the canvas stays put.
    m_placed = { canvas, missing, label, size(), button };

    // The mask clips the picture to its rounded corners. It is in the view's own coordinates,
    // hence the origin at 0, and is rebuilt only when the geometry changes.
    if (m_player->geometry() != canvas) {
        m_player->setGeometry(canvas);
        m_player->setMask(QRegion(
            RoundedShape::path(QRectF(QPointF(0, 0), canvas.size()), canvasRadius).toFillPolygon().toPolygon()));
    }
    // The region starts at whole pixels, so the overlay's origin is the region's and its painting
    // can use area points without an offset.
    m_overlay->setGeometry(region.toAlignedRect());
    // The surface covers the canvas only, so a press on the dark margin around it starts no
    // gesture.
    m_surface->setGeometry(canvas);

    if (missing) {
        // The card keeps 20 from each side of the canvas and is between 120 and 420 wide: a canvas
        // of 300 gives 260, one of 960 gives 420.
        const double width = std::max(std::min(area.width() - 40, 420.0), 120.0);
        const int height = m_missing->heightForWidth(int(width));
        m_missing->setGeometry(QRectF(region.left() + area.center().x() - width / 2,
            region.top() + area.center().y() - 70, width, height)
                .toRect());
    }
    m_missing->setVisible(missing);

    // The gap of 8 is the one regionRect() sets aside and paintEvent() uses for the label; change
    // all three together.
    const double statusTop = region.bottom() + 8;
    m_replace->setGeometry(QRectF(width() - padding - 6 - button.width(),
        statusTop + (statusHeight() - button.height()) / 2, button.width(), button.height())
            .toRect());
    // The order matters: the overlay lies over the picture, the surface above it takes the
    // gestures, and the missing card comes last so that the mouse reaches it before the surface.
    m_overlay->raise();
    m_surface->raise();
    m_missing->raise();
    // The shadow and the status text are painted by the panel itself, so it needs a repaint along
    // with its children.
    update();
    m_overlay->update();
}

void PreviewArea::follow()
{
    PlayerController &player = m_app.player();
    m_player->setPlayer(player.player());
    // An error ends the loading state as readiness does, since the overlay then shows its text
    // where the spinner was.
    const bool loading = m_app.document() && !player.ready() && player.error().isEmpty();
    // Starting a running QTimer begins its interval anew, so repeated calls would hold the spinner
    // back; hence the check.
    if (loading && !m_spinner->isActive())
        m_spinner->start();
    else if (!loading)
        m_spinner->stop();
    m_overlay->update();
}

void PreviewArea::resizeEvent(QResizeEvent *)
{
    place();
}

void PreviewArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel(rect());
    RoundedShape::fill(painter, panel, panelRadius, panelFill);
    RoundedShape::border(painter, panel, panelRadius, Theme::hairline(), 1);
    const QRectF region = regionRect();
    RoundedShape::fill(painter, region, panelRadius, regionFill);
    // The shadow belongs to the panel and not to the player view, whose mask would cut it off. It
    // lies 10 lower than the picture.
    if (const QRectF canvas = this->canvas(); !canvas.isEmpty())
        ImageHelpers::drawShadow(painter, canvas.translated(region.topLeft()).translated(0, 10), canvasRadius, 12,
            QColor(0, 0, 0, 128), QRectF(rect()));

    painter.setFont(Theme::font(12, QFont::Normal, true));
    painter.setPen(Theme::textTertiary());
    const QRectF status(padding + 6, region.bottom() + 8, width() - 2 * padding - 12, statusHeight());
    painter.drawText(status, Qt::AlignLeft | Qt::AlignVCenter, sizeLabel());
}

// --- What the picture shows

bool PreviewArea::recordingMissing() const
{
    const ProjectDocument *document = m_app.document();
    if (!document)
        return false;
    const std::optional<Clip> main = document->project().mainClip();
    // An unusable file is repaired as a missing one is: the file's kind at once, its contents once the
    // player's build has read them.
    return main && (document->bundle().screenProblem(*main, false) || m_app.player().screenProblem());
}

std::optional<PendingCallout> PreviewArea::effectivePending() const
{
    // An armed callout goes first. Otherwise the Text or Shape tool stands for the first style of
    // its kind, and with no such style nothing is pending, so clicks and drags act as they do
    // without a tool.
    if (const std::optional<PendingCallout> pending = m_app.ui().pending())
        return pending;
    const ProjectDocument *document = m_app.document();
    if (!document)
        return std::nullopt;
    const Edits &edits = document->project().edits;
    if (m_app.timelineTool() == TimelineTool::text && !edits.textStyles.isEmpty())
        return PendingCallout { CalloutTool::text, edits.textStyles.first().id, std::nullopt };
    if (m_app.timelineTool() == TimelineTool::shape && !edits.shapeStyles.isEmpty())
        return PendingCallout { CalloutTool::shape, edits.shapeStyles.first().id, std::nullopt };
    return std::nullopt;
}

QList<Callout> PreviewArea::activeCallouts() const
{
    const ProjectDocument *document = m_app.document();
    if (!document)
        return {};
    // Visibility is judged at the player's source time, the same clock dragEnded() uses to place
    // new callouts.
    const double t = m_app.player().currentSourceTime();
    QList<Callout> active;
    for (const Callout &callout : document->project().edits.callouts) {
        if (callout.isVisible(t))
            active.append(callout);
    }
    return active;
}

QRectF PreviewArea::hitRect(const Callout &callout, const QRectF &canvas) const
{
    const Rect rect = callout.rect.standardized();
    if (callout.kind == CalloutKind::shape)
        return { rect.x, rect.y, rect.width, rect.height };
    const ProjectDocument *document = m_app.document();
    const QList<TextStyleDef> styles = document ? document->project().edits.textStyles : QList<TextStyleDef> {};
    // The renderer's unit is the short side over 1080; the canvas height alone would oversize boxes on a
    // vertical canvas.
    const double unit = std::min(canvas.width(), canvas.height()) / 1080.0;
    // An empty callout is measured as a single space, so that its box comes from a line of text
    // and not from an empty string.
    const QString text = callout.text.isEmpty() ? QStringLiteral(" ") : callout.text;
    const QSizeF size = m_textSizes.size(text, callout.resolvedText(styles), unit);
    // Pixels become fractions of the canvas: a text of 192 × 54 on a canvas of 960 × 540 gives 0.2
    // × 0.1. The floor of 1 avoids a division by zero.
    return { rect.x, rect.y, size.width() / std::max(canvas.width(), 1.0), size.height() / std::max(canvas.height(), 1.0) };
}

QPointF PreviewArea::normalised(const QPointF &point) const
{
    // On a canvas of 960 × 540 at (20, 30), the point (500, 300) gives (0.5, 0.5). A point beyond
    // an edge is held at that edge, so a shape dragged out of the canvas ends at its border.
    const QRectF frame = canvas();
    const double w = std::max(frame.width(), 1.0);
    const double h = std::max(frame.height(), 1.0);
    return { clamp01((point.x() - frame.left()) / w), clamp01((point.y() - frame.top()) / h) };
}

std::optional<QUuid> PreviewArea::hitTest(const QPointF &point) const
{
    const QList<Callout> active = activeCallouts();
    if (active.isEmpty())
        return std::nullopt;
    const QPointF q = normalised(point);
    const QRectF frame = canvas();
    for (auto it = active.crbegin(); it != active.crend(); ++it) {
        // On a canvas of 960 × 540 the slop adds 9.6 sideways and 5.4 up and down, which makes
        // thin shapes easier to hit.
        const QRectF box = hitRect(*it, frame).adjusted(-hitSlop, -hitSlop, hitSlop, hitSlop);
        // Edges count: a point on the grown box's border is inside.
        if (q.x() >= box.left() && q.x() <= box.right() && q.y() >= box.top() && q.y() <= box.bottom())
            return it->id;
    }
    return std::nullopt;
}

std::optional<QRectF> PreviewArea::selectionOutline() const
{
    const ProjectDocument *document = m_app.document();
    if (!document || !document->selection() || document->selection()->kind != TimelineSelection::Kind::callout)
        return std::nullopt;
    const QUuid id = document->selection()->id;
    const QRectF frame = canvas();
    // Only callouts visible at the playhead are searched, so a selected one loses its outline
    // outside its time and stays selected.
    for (const Callout &callout : activeCallouts()) {
        if (callout.id != id)
            continue;
        const QRectF r = hitRect(callout, frame);
        // Back to area points with 4 of air on each side: a box at (0.5, 0.5) of size 0.2 × 0.1 on
        // a 960 × 540 canvas at (20, 30) gives an outline at (496, 296) of 200 × 62.
        return QRectF(frame.left() + r.left() * frame.width() - 4, frame.top() + r.top() * frame.height() - 4,
            r.width() * frame.width() + 8, r.height() * frame.height() + 8);
    }
    return std::nullopt;
}

std::optional<QRectF> PreviewArea::drawingRect() const
{
    if (!m_drawStart || !m_drawNow)
        return std::nullopt;
    // Normalised, so a drag up or to the left also gives a positive width and height.
    return QRectF(*m_drawStart, *m_drawNow).normalized();
}

QString PreviewArea::hintText() const
{
    const std::optional<PendingCallout> pending = effectivePending();
    if (!pending)
        return {};
    return pending->tool == CalloutTool::shape ? QStringLiteral("Drag on the preview to draw")
                                               : QStringLiteral("Click the preview where the words go");
}

// --- The gesture

void PreviewArea::dragChanged(const QPointF &start, const QPointF &current)
{
    ProjectDocument *document = m_app.document();
    if (!document)
        return;
    // While something is pending no callout moves: a shape updates its rubber band, and a text
    // waits for the release.
    if (const std::optional<PendingCallout> pending = effectivePending()) {
        if (pending->tool == CalloutTool::shape) {
            m_drawStart = start;
            m_drawNow = current;
            m_overlay->update();
        }
        return;
    }
    // A shift of (2, 1) adds up to 3 and is still a click; (2, 2) adds up to 4 and starts a move.
    const QPointF translation = current - start;
    if (std::abs(translation.x()) + std::abs(translation.y()) <= clickDistance)
        return;
    // The callout is looked up once per move, under the point of the press and not under the
    // pointer, which has already travelled. Its id and rect are kept until dragEnded(), so passing
    // over another callout does not switch to it.
    if (!m_moveOrig) {
        const std::optional<QUuid> hit = hitTest(start);
        if (!hit)
            return;
        for (const Callout &callout : document->project().edits.callouts) {
            if (callout.id == *hit) {
                m_moveOrig = std::pair(callout.id, callout.rect);
                break;
            }
        }
        if (!m_moveOrig)
            return;
        document->setSelection(TimelineSelection::callout(*hit));
    }
    const auto [id, orig] = *m_moveOrig;
    const QRectF frame = canvas();
    const double dx = translation.x() / std::max(frame.width(), 1.0);
    const double dy = translation.y() / std::max(frame.height(), 1.0);
    // Only the origin is held in range, not the far edge: 0.95 moved by 0.1 stops at 0.98, and the
    // box may reach past the canvas.
    const double x = std::min(std::max(orig.x + dx, 0.0), furthestOrigin);
    const double y = std::min(std::max(orig.y + dy, 0.0), furthestOrigin);
    // Always from the rect at the start of the move, so the changes never add up errors; one key, one step.
    document->mutate(QStringLiteral("callout-move-") + JsonValues::encodeUuid(id), [id = id, x, y](Project &project) {
        updateCallout(project, id, [x, y](Callout &callout) {
            callout.rect.x = x;
            callout.rect.y = y;
        });
    });
    m_overlay->update();
}

void PreviewArea::dragEnded(const QPointF &start, const QPointF &end)
{
    ProjectDocument *document = m_app.document();
    const QPointF translation = end - start;
    const double moved = std::abs(translation.x()) + std::abs(translation.y());
    const std::optional<PendingCallout> pending = effectivePending();
    // With nothing pending only a click is left to handle, since dragChanged() has already applied
    // a longer drag.
    if (document && !pending) {
        if (moved <= clickDistance) {
            if (const std::optional<QUuid> hit = hitTest(end)) {
                document->setSelection(TimelineSelection::callout(*hit));
            } else {
                // Only a callout selection is dropped by a click on the bare picture; a selection
                // of another kind survives it, and playback toggles in both cases.
                if (document->selection() && document->selection()->kind == TimelineSelection::Kind::callout)
                    document->setSelection(std::nullopt);
                m_app.player().togglePlay();
            }
        }
    } else if (document && pending) {
        const double t0 = m_app.player().currentSourceTime();
        const double duration = combinedDuration(document->project());
        // Kept half a second inside the recording, so a callout placed at the very end can still be
        // seen and selected.
        const double begin = std::min(std::max(t0, 0.0), std::max(duration - 0.5, 0.0));
        // In a recording of 10 seconds, a playhead at 3 gives 3 to 8, and one at 9.8 gives 9.5 to
        // 10. A recording shorter than half a second starts the callout at 0 and ends it at the
        // full duration.
        const double finish = std::min(begin + 5, duration);
        std::optional<Callout> made;
        if (pending->tool == CalloutTool::text) {
            // A text is placed where the button is released, whether or not the pointer moved in
            // between.
            const QPointF q = normalised(end);
            made = Callout(QUuid::createUuid(), CalloutKind::text, begin, finish, Rect { q.x(), q.y(), 0.2, 0.08 },
                QStringLiteral("Your text"), pending->styleID, std::nullopt);
        } else if (moved > clickDistance) {
            // The corners are sorted, so the drag may run in any direction, and each side is at
            // least 0.03: from (0.2, 0.3) to (0.5, 0.31) gives 0.3 × 0.03.
            const QPointF a = normalised(start);
            const QPointF b = normalised(end);
            made = Callout(QUuid::createUuid(), CalloutKind::shape, begin, finish,
                Rect { std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(std::abs(a.x() - b.x()), 0.03),
                    std::max(std::abs(a.y() - b.y()), 0.03) },
                QString(), std::nullopt, pending->styleID);
            made->svgFile = pending->svgFile;
        }
        // Nothing is made when a shape was only clicked, and the tool then stays armed for another
        // try.
        if (made) {
            document->addCallout(*made);
            document->setSelection(TimelineSelection::callout(made->id));
            m_app.ui().setPending(std::nullopt);
            m_app.ui().setStylePicker(std::nullopt);
            // Clearing the pending callout is not enough: with the Text or Shape tool still on,
            // effectivePending() would offer its first style and the next click would place
            // another.
            m_app.assignTimelineTool(TimelineTool::select);
        }
    }
    // Cleared on each way out, document or not; a leftover m_moveOrig would make the next drag
    // move the previous callout.
    m_drawStart.reset();
    m_drawNow.reset();
    m_moveOrig.reset();
    m_overlay->update();
}

void PreviewArea::hoverChanged(const std::optional<QPointF> &point)
{
    // Only an explicitly armed callout shows the crosshair, not the Text or Shape tool alone.
    if (point && m_app.ui().pending())
        m_surface->setCursor(Qt::CrossCursor);
    else
        m_surface->setCursor(Qt::ArrowCursor);
}

} // namespace corvelle
