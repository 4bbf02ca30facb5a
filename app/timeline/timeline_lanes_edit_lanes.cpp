// TimelineLanes: the edit lanes (zoom, layout, speed and callouts), their chips and where the empty-lanes
// hint goes.

#include "app/timeline/timeline_lanes.h"

#include "app/document/project_document.h"
#include "app/timeline/timeline_icons.h"
#include "app/timeline/timeline_lanes_paint.h"
#include "app/ui/display_text.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/model/project.h"
#include "core/render/render_scene.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace corvelle {

using Lane = LaneMetrics::Lane;
using LanePaint::advance;
using LanePaint::emptyHintText;
using LanePaint::overlaps;

namespace {

// The corner radius of the chip's outer edge, used by the fill as it is; the outline in paintChip
// subtracts half its line width from it, so both follow the same curve.
constexpr double chipCorner = 6;

// One item of a chip's label row: text or a painted icon.
struct LabelItem {
    // Ignored once icon is set: itemWidth and paintChip both test icon first.
    QString text;
    QFont font;
    // Unset takes the chip's foreground, which changes with selection; a set color stays the same
    // on a selected chip.
    std::optional<QColor> color;
    // Called with the painter, the square to fill and the resolved color, so one item fits a chip
    // in either state.
    std::function<void(QPainter &, const QRectF &, const QColor &)> icon;
    // Side of the square an icon is painted in, and the width it takes up in the row. Unused for
    // text.
    double iconSize = 0;
};

// The horizontal room an item takes, without the gap after it. paintChip advances by this value,
// so it has to agree with what is drawn there.
double itemWidth(const LabelItem &item)
{
    if (item.icon)
        return item.iconSize;
    return advance(item.font, item.text);
}

LabelItem textItem(const QString &text, const QFont &font, std::optional<QColor> color = std::nullopt)
{
    LabelItem item;
    // The text is put on one line before it is stored, so the string that is measured is the very
    // string that is drawn.
    item.text = ui::oneLine(text);
    item.font = font;
    item.color = color;
    return item;
}

LabelItem glyphItem(Glyph glyph, double size, double lineWidth)
{
    LabelItem item;
    item.iconSize = size;
    // Captures by value: the item is painted after this function has returned, when its parameters
    // are gone.
    item.icon = [glyph, lineWidth](QPainter &p, const QRectF &r, const QColor &c) {
        TimelineIcons::paintGlyph(p, glyph, r, lineWidth, c);
    };
    return item;
}

LabelItem symbolItem(const QString &name, double size)
{
    LabelItem item;
    item.iconSize = size;
    item.icon = [name](QPainter &p, const QRectF &r, const QColor &c) {
        // The image is requested at paint time because color and device pixel ratio are known only
        // then; a painter without a device counts as ratio 1. A null image leaves an empty square,
        // but the items after it keep their places.
        const QImage image = Symbols::image(name, r.width(), c, p.device() ? p.device()->devicePixelRatioF() : 1);
        if (!image.isNull())
            p.drawImage(r, image);
    };
    return item;
}

// The colors and spacing paintChip needs, worked out beforehand from the palette and the
// selection. Callers may still change single fields, as the speed lane does with foreground and
// spacing.
struct ChipLook {
    QColor fill;
    QColor stroke;
    bool selected = false;
    // Outer glow of a selected chip. It is filled in for unselected chips too, but paintChip reads
    // it only when selected is true.
    QColor ring;
    QColor foreground;
    // Gap in points after each label item.
    double spacing = 4;
};

ChipLook fullStrength(const LanePalette &palette, bool selected)
{
    ChipLook look;
    look.fill = selected ? palette.selectedFill : palette.fill;
    look.stroke = selected ? palette.selectedStroke : palette.stroke;
    look.selected = selected;
    look.ring = Theme::withOpacity(palette.selectedStroke, 0.22);
    look.foreground = selected ? QColor(Qt::white) : Theme::withOpacity(Theme::text(), 0.9);
    return look;
}

// The quieter look of chips that stand for a default or an automatic result. Selecting one gives
// it the full selected look, so only the unselected state differs from fullStrength.
ChipLook faded(const LanePalette &palette, bool selected)
{
    ChipLook look = fullStrength(palette, selected);
    if (!selected) {
        look.fill = Theme::withOpacity(palette.fill, 0.55);
        look.stroke = Theme::withOpacity(palette.stroke, 0.6);
    }
    return look;
}

// Narrow unselected chips of one look, gathered so a zoomed-out lane of thousands is painted as plain
// fills: snapped to whole points, each chip is its stroke's rectangle with the fill's inside it, which
// at 8 pt or less looks the same as a stroked outline and costs two fills instead of a rasterised path.
struct ChipBatch {
    // The one fill and stroke shared by the whole batch; paintChip compares a chip's look with
    // both before adding it, and paints a chip that differs on its own.
    QColor fill;
    QColor stroke;
    QList<QRectF> rects;
    // Paints the gathered chips and empties the list. It has to run after the lane's loop, under
    // the same painter transform the rectangles were gathered in; without it the narrow chips
    // would not appear. They therefore lie on top of the wider chips already painted.
    void flush(QPainter &painter)
    {
        if (rects.isEmpty())
            return;
        // The transform is read before it is reset: the rectangles are mapped by hand so that they
        // can be rounded in the painter's untransformed coordinates, where a whole number falls on
        // a whole point.
        const QTransform world = painter.worldTransform();
        painter.save();
        painter.resetTransform();
        painter.setRenderHint(QPainter::Antialiasing, false);
        QList<QRect> inner;
        inner.reserve(rects.size());
        QList<QRect> outer;
        outer.reserve(rects.size());
        for (const QRectF &r : std::as_const(rects)) {
            const QRectF d = world.mapRect(r);
            const int x0 = int(std::lround(d.left()));
            const int y0 = int(std::lround(d.top()));
            // Both edges are rounded, not the width, so chips keep their true positions: 10.4 to
            // 12.6 becomes 10 to 13, 3 wide. The minimum of 1 keeps a chip visible when both edges
            // round to the same point.
            const QRect px(x0, y0, std::max(int(std::lround(d.right())) - x0, 1), std::max(int(std::lround(d.bottom())) - y0, 1));
            outer << px;
            // The inner rectangle leaves a 1 pt border: 6 × 22 gives 4 × 20. A chip 2 pt wide or
            // less has no room for one and shows in the stroke color alone.
            if (px.width() > 2 && px.height() > 2)
                inner << px.adjusted(1, 1, -1, -1);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(stroke);
        // All strokes go first and all fills second, since each fill has to cover the middle of
        // its own stroke rectangle.
        painter.drawRects(outer.constData(), int(outer.size()));
        painter.setBrush(fill);
        painter.drawRects(inner.constData(), int(inner.size()));
        painter.restore();
        rects.clear();
    }
};

// The common chip form: frame max(w − 2, 2) × (lane height − 6), 3 pt below the lane's top.
void paintChip(QPainter &painter, double x0, double w, double laneTop, double laneHeight, const ChipLook &look,
    const QList<LabelItem> &items, ChipBatch *batch = nullptr)
{
    // The 2 pt taken off the width is the gap between chips that touch in time. A 28 pt lane gives
    // a frame 22 pt high; a chip 3 pt wide still gets a frame of 2.
    const QRectF frame(x0, laneTop + 3, std::max(w - 2, 2.0), laneHeight - 6);
    // A selected chip is never batched, because its ring and thicker line need the full path.
    // Without a batch, or with other colors, the chip is painted at once, whatever its width.
    if (batch && !look.selected && frame.width() <= 8 && look.fill == batch->fill && look.stroke == batch->stroke) {
        // At 8 pt or less the 6 pt corners are all but gone: plain rectangles, drawn together.
        batch->rects << frame;
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.fill);
    painter.drawRoundedRect(frame, chipCorner, chipCorner);
    const double line = look.selected ? 1.5 : 1;
    painter.setPen(QPen(look.stroke, line));
    painter.setBrush(Qt::NoBrush);
    // A pen is centered on its path, so the outline is inset by half its width to stay inside the
    // frame. The radius shrinks with it: 5.5 for a 1 pt line, 5.25 for the selected 1.5 pt.
    painter.drawRoundedRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2), chipCorner - line / 2,
        chipCorner - line / 2);
    if (look.selected) {
        // Centered on the frame's edge, the 5 pt ring reaches 2.5 pt outward, across the 2 pt gap
        // and slightly into a touching neighbor.
        painter.setPen(QPen(look.ring, 5));
        painter.drawRoundedRect(frame, 8, 8);
    }
    // The label starts 8 pt in and is clipped to the frame: on a narrower chip nothing of it shows.
    if (items.isEmpty() || frame.width() <= 8)
        return;
    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    double x = frame.x() + 8;
    for (const LabelItem &item : items) {
        const double width = itemWidth(item);
        const QColor color = item.color.value_or(look.foreground);
        if (item.icon) {
            item.icon(painter, QRectF(x, frame.center().y() - item.iconSize / 2, item.iconSize, item.iconSize), color);
        } else {
            painter.setFont(item.font);
            painter.setPen(color);
            // The extra point of width is slack, so that a small difference between measured and
            // drawn width does not cut the last letter.
            painter.drawText(QRectF(x, frame.y(), width + 1, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, item.text);
        }
        x += width + look.spacing;
        // Later items would be clipped away entirely, so order decides what survives: in a 45 pt
        // chip (frame 43), a 60 pt text moves x to 8 + 60 + 4 = 72 and the icon after it is
        // skipped.
        if (x > frame.right())
            break;
    }
    painter.restore();
}

// Whether a chip of width w shows any of its label (paintChip clips it away at a frame of 8 pt or less), so
// the thousands of narrow chips of a zoomed-out lane build no label items.
bool labelShows(double w)
{
    // Mirrors paintChip's frame width and its limit of 8, and has to change with them: w = 10
    // gives a frame of 8 and no label, w = 11 gives 9 and a label.
    return w - 2 > 8;
}

QString defaultLayoutText(LayoutKind layout)
{
    return corvelle::title(layout) + QStringLiteral(" · default");
}

} // namespace

// Needs a document, as the other lane painters here do: m_doc is used without a check. The lane
// height of 28 is passed to the track and to each chip, and the two have to match for the chips to
// sit centered.
void TimelineLanes::paintZoomLane(QPainter &painter, const QRectF &exposed)
{
    const double top = laneTop(Lane::zoom);
    paintTrack(painter, top, 28);
    const std::optional<TimelineSelection> &sel = m_doc->selection();
    const QFont scaleFont = Theme::font(10.5, QFont::DemiBold);
    const QFont autoFont = Theme::font(9);
    ChipBatch batch {LanePalette::zoom().fill, LanePalette::zoom().stroke, {}};
    for (const ZoomSegment &z : m_doc->project().edits.zooms) {
        // Segments are stored in source time; both ends are mapped to lane x separately, and the
        // width is their distance, not the duration times the scale.
        const double x0 = xOfSource(z.start);
        const double w = xOfSource(z.end) - x0;
        // A zoom that comes out at 1 pt or less is left out altogether, before any label or look
        // is built; so is one outside the exposed area.
        if (w <= 1 || !overlaps(x0, x0 + w, exposed))
            continue;
        QList<LabelItem> items;
        if (labelShows(w)) {
            const LaneRules::ZoomLabel label = LaneRules::zoomLabel(w, z.isAuto);
            if (label.scale)
                items << textItem(QString::asprintf("%.1f", z.scale) + QStringLiteral("×"), scaleFont);
            if (label.autoText)
                items << textItem(QStringLiteral("auto"), autoFont, Theme::textTertiary());
            if (label.magnifier)
                items << glyphItem(Glyph::magnifier, 10, 2.5);
        }
        // With nothing selected, sel is empty and compares unequal to every selection value, so no
        // chip is marked.
        paintChip(painter, x0, w, top, 28, fullStrength(LanePalette::zoom(), sel == TimelineSelection::zoom(z.id)), items,
            &batch);
    }
    batch.flush(painter);
}

std::optional<QRectF> TimelineLanes::emptyHintRect() const
{
    if (!m_doc)
        return std::nullopt;
    const Edits &edits = m_doc->project().edits;
    const auto s = scene();
    // Callouts do not count here. Without a scene, automatic speeds are taken as absent.
    if (!edits.zooms.isEmpty() || !edits.layouts.isEmpty() || !edits.speeds.isEmpty() || (s && !s->autoSpeeds.isEmpty()))
        return std::nullopt;
    // With no layout changes the default-layout chip spans the lane: the hint follows the chip, where
    // the add-recording button starts below it, and is elided at the lanes' end. Where not even its
    // first words fit, there is none.
    const QFont font = Theme::font(10.5);
    const double W = laneWidth();
    // The limit of 2 is the one paintLayoutLane uses for the default-layout chip: at or below it
    // there is no chip to follow, and the hint starts at 10. Otherwise it starts 8 pt past the
    // lane's end.
    const double x = W > 2 ? W + 8 : 10;
    // Keeps 8 pt free at the right: a content width of 800 and W = 500 give x = 508 and 284 pt of
    // room, and a longer hint gets a rectangle of just that width.
    const double room = m_scale.contentWidth - 8 - x;
    if (room < advance(font, QStringLiteral("Nothing here yet…")))
        return std::nullopt;
    return QRectF(x, laneTop(Lane::layout) + 4, std::min(advance(font, emptyHintText()), room), QFontMetricsF(font).height());
}

// A layout segment is used by its start alone: it lasts until the next one starts, and the last
// runs to the lane's end. The stretch before the first belongs to the project's default layout.
void TimelineLanes::paintLayoutLane(QPainter &painter, const QRectF &exposed)
{
    const double top = laneTop(Lane::layout);
    paintTrack(painter, top, 28);
    const Project &project = m_doc->project();
    const std::optional<TimelineSelection> &sel = m_doc->selection();
    QList<LayoutSegment> sorted = project.edits.layouts;
    // Sorts a copy, since each width depends on the next start. Being stable, it keeps segments
    // with equal starts in document order; all but the last of them get width 0 and are not
    // painted.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    const double W = laneWidth();
    // Width of the default-layout chip, the whole lane without segments. With starts at x = 100
    // and 250 and W = 400, the default chip takes 100 pt and the two segments 150 pt each.
    const double g = sorted.isEmpty() ? W : xOfSource(sorted.front().start);
    if (g > 2 && overlaps(0, g, exposed)) {
        const bool selected = sel == TimelineSelection::defaultLayout();
        paintChip(painter, 0, g, top, 28, faded(LanePalette::layout(), selected),
            {textItem(defaultLayoutText(project.camera.defaultLayout), Theme::font(10.5, QFont::Medium),
                Theme::textTertiary())});
    }
    ChipBatch batch {LanePalette::layout().fill, LanePalette::layout().stroke, {}};
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const double x0 = xOfSource(sorted[i].start);
        const double x1 = i + 1 < sorted.size() ? xOfSource(sorted[i + 1].start) : W;
        const double w = x1 - x0;
        if (w <= 1 || !overlaps(x0, x1, exposed))
            continue;
        QList<LabelItem> items;
        if (labelShows(w)) {
            // The title needs more than 70 pt, the icon only a visible label, so a 60 pt chip
            // shows its icon alone.
            if (w > 70)
                items << textItem(corvelle::title(sorted[i].layout), Theme::font(10.5, QFont::DemiBold));
            switch (sorted[i].layout) {
            case LayoutKind::bubble: items << symbolItem(QStringLiteral("person.crop.circle"), 11); break;
            case LayoutKind::hidden: items << symbolItem(QStringLiteral("eye.slash"), 11); break;
            case LayoutKind::cameraFull: items << symbolItem(QStringLiteral("person.crop.rectangle"), 11); break;
            case LayoutKind::split: items << glyphItem(Glyph::splitScreen, 11, 2); break;
            }
        }
        paintChip(painter, x0, w, top, 28, fullStrength(LanePalette::layout(), sel == TimelineSelection::layout(sorted[i].id)),
            items, &batch);
    }
    batch.flush(painter);
}

void TimelineLanes::paintSpeedLane(QPainter &painter, const QRectF &exposed)
{
    const double top = laneTop(Lane::speed);
    paintTrack(painter, top, 24);
    const std::optional<TimelineSelection> &sel = m_doc->selection();
    const QFont factorFont = Theme::font(10, QFont::DemiBold);
    // Automatic speeds come from the scene, not from the project's edits, and are painted first,
    // so the project's own speed chips lie over them where both cover the same time.
    if (const auto s = scene())
        for (const SpeedSegment &sp : s->autoSpeeds) {
            // The ends are put in order first, as the width and the selection's TimeRange are both
            // built from them.
            const double lo = std::min(sp.start, sp.end);
            const double hi = std::max(sp.start, sp.end);
            const double x0 = xOfSource(lo);
            const double w = xOfSource(hi) - x0;
            if (w <= 1 || !overlaps(x0, x0 + w, exposed))
                continue;
            // An automatic speed is selected by its time range, not by an id as the project's
            // speeds are, so the range built here has to equal the selected one.
            ChipLook look = faded(LanePalette::speed(), sel == TimelineSelection::autoSpeed(TimeRange(lo, hi)));
            // Replaces the foreground for the selected state as well.
            look.foreground = Theme::textSecondary();
            look.spacing = 3;
            QList<LabelItem> items;
            if (w > 18)
                items << textItem(formatSeconds(sp.speed) + QStringLiteral("×"), factorFont);
            if (w > 44)
                items << textItem(QStringLiteral("typing"), Theme::font(9.5));
            // Passed without a batch: each automatic chip is painted on its own, even a narrow
            // one.
            paintChip(painter, x0, w, top, 24, look, items);
        }
    ChipBatch batch {LanePalette::speed().fill, LanePalette::speed().stroke, {}};
    for (const SpeedSegment &sp : m_doc->project().edits.speeds) {
        const double x0 = xOfSource(sp.start);
        const double w = xOfSource(sp.end) - x0;
        if (w <= 1 || !overlaps(x0, x0 + w, exposed))
            continue;
        ChipLook look = fullStrength(LanePalette::speed(), sel == TimelineSelection::speed(sp.id));
        look.spacing = 3;
        QList<LabelItem> items;
        if (labelShows(w) && w > 18)
            items << textItem(formatSeconds(sp.speed) + QStringLiteral("×"), factorFont);
        // A factor of exactly 1 gets the tortoise. Between 18 and 44 pt the chip shows its factor
        // only.
        if (w > 44)
            items << symbolItem(sp.speed > 1 ? QStringLiteral("hare") : QStringLiteral("tortoise"), 10);
        paintChip(painter, x0, w, top, 24, look, items, &batch);
    }
    batch.flush(painter);
}

void TimelineLanes::paintCalloutLane(QPainter &painter, const QRectF &exposed)
{
    const double top = laneTop(Lane::overlays);
    paintTrack(painter, top, 26);
    const Edits &edits = m_doc->project().edits;
    const std::optional<TimelineSelection> &sel = m_doc->selection();
    ChipBatch batch {LanePalette::callout().fill, LanePalette::callout().stroke, {}};
    for (const Callout &co : edits.callouts) {
        const double x0 = xOfSource(co.start);
        const double w = xOfSource(co.end) - x0;
        if (w <= 1 || !overlaps(x0, x0 + w, exposed))
            continue;
        QList<LabelItem> items;
        if (w > 40) {
            // A text callout shows its own words in quotes; other kinds show the title of their
            // shape, resolved against the project's shape styles.
            const QString text = co.kind == CalloutKind::text ? QStringLiteral("“") + co.text + QStringLiteral("”")
                                                              : corvelle::title(co.resolvedShape(edits.shapeStyles).shape);
            items << textItem(text, Theme::font(10.5, QFont::DemiBold));
        }
        // Added after the text, so on chips of 40 pt or less the glyph stands alone at the start,
        // while a long text on a wider chip can push it out of the frame.
        if (labelShows(w))
            items << glyphItem(co.kind == CalloutKind::text ? Glyph::textT : Glyph::shapes, 10, 2.5);
        paintChip(painter, x0, w, top, 26, fullStrength(LanePalette::callout(), sel == TimelineSelection::callout(co.id)),
            items, &batch);
    }
    batch.flush(painter);
}

} // namespace corvelle
