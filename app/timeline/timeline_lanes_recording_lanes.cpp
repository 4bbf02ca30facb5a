// TimelineLanes: the recording lanes: the main lane (thumbnails, chips and their labels, splits, cuts,
// trim handles), the overlay-clip lanes' chips, the drop marker of a dragged recording and the audio
// lane's waveform.

#include "app/timeline/timeline_lanes.h"

#include "app/document/project_document.h"
#include "app/timeline/timeline_assets.h"
#include "app/timeline/timeline_lanes_paint.h"
#include "app/ui/display_text.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "core/model/overlay_lanes.h"
#include "core/model/project.h"
#include "core/model/recording_timeline.h"
#include "core/render/image_helpers.h"
#include "core/render/render_scene.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

using Lane = LaneMetrics::Lane;
using LanePaint::advance;
using LanePaint::overlaps;

namespace {

// A rounded bar of corner radius 1 (or half its height), the shape addRoundedRect gives, built from
// fixed quarter-circle curves: a waveform has hundreds of them per paint and arcTo's trigonometry
// cost more than filling them.
void addBar(QPainterPath &path, const QRectF &r)
{
    // For a quarter circle drawn as one cubic, the control points lie this fraction of the radius
    // along the tangents.
    constexpr double kappa = 0.5522847498;
    // Halving the sides keeps opposite curves from crossing on small bars. A silent bar, 2 wide
    // and 1 high, gets rx = 1 and ry = 0.5, so its top and bottom curves meet at mid-height.
    const double rx = std::min(1.0, r.width() / 2);
    const double ry = std::min(1.0, r.height() / 2);
    const double kx = kappa * rx;
    const double ky = kappa * ry;
    const double x = r.x();
    const double y = r.y();
    const double right = r.right();
    const double bottom = r.bottom();
    // The outline runs clockwise from just under the top-left corner, and the closing call draws
    // the left edge. Each call starts its own subpath, so paintAudioLane can gather its bars in
    // one path and fill them at once.
    path.moveTo(x, y + ry);
    path.cubicTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    path.lineTo(right - rx, y);
    path.cubicTo(right - rx + kx, y, right, y + ry - ky, right, y + ry);
    path.lineTo(right, bottom - ry);
    path.cubicTo(right, bottom - ry + ky, right - rx + kx, bottom, right - rx, bottom);
    path.lineTo(x + rx, bottom);
    path.cubicTo(x + rx - kx, bottom, x, bottom - ry + ky, x, bottom - ry);
    path.closeSubpath();
}

} // namespace

// The rectangle is in content coordinates and starts 8 past the end of the lane. Its width is
// padding, text, a gap of 5, a 12 wide icon and padding: a text 80 wide gives 10 + 80 + 5 + 12 +
// 10 = 117. paintMainLane places the text and the icon with the same numbers, so change both
// together.
QRectF TimelineLanes::addRecordingRect() const
{
    const double textW = advance(Theme::font(11, QFont::DemiBold), QStringLiteral("Add recording"));
    return QRectF(laneWidth() + 8, laneTop(Lane::main), 10 + textW + 5 + 12 + 10, 46);
}

// Works out what a chip has room for: above 60 wide the name, above 130 a remove button, above 150
// the duration too. An empty result means there is no document or the chip is too narrow, and the
// rename code takes it as the sign that the chip can't be renamed in place.
std::optional<TimelineLanes::ChipLabel> TimelineLanes::chipLabel(const Span &span) const
{
    if (!m_doc)
        return std::nullopt;
    const Project &project = m_doc->project();
    // With several recordings each chip is drawn 3 narrower than its span, which leaves a gap
    // before the next one. paintMainLane and placeRenameField subtract the same gap, so the width
    // limits agree: a span of 63 then counts as 60 and gets no label.
    const double gap = project.clips.size() > 1 ? 3 : 0;
    const double width = span.x1 - span.x0 - gap;
    if (width <= 60)
        return std::nullopt;
    ChipLabel label;
    const qsizetype index = span.span.index;
    const Clip *clip = nullptr;
    for (const Clip &c : project.clips)
        if (c.id == span.span.id) {
            clip = &c;
            break;
        }
    label.name = clip ? displayName(*clip, index) : QStringLiteral("Recording");
    // The name stays free of the duration because the rename field and the removal message use it;
    // the title is the text that is drawn.
    label.title = label.name;
    if (width > 150)
        label.title += QStringLiteral(" · ") + LaneRules::durationText(span.span.duration);
    const double textW = advance(Theme::font(10.5, QFont::DemiBold), label.title);
    // A project's only recording gets no remove button, however wide its chip is.
    const bool removable = width > 130 && project.clips.size() >= 2;
    const double inner = textW + (removable ? 6 + 8 : 0);
    const double top = laneTop(Lane::main);
    // Measured on the first call and kept, since the height doesn't depend on the label's text.
    static const double lineHeight = QFontMetricsF(Theme::font(10.5, QFont::DemiBold)).height();
    // The capsule follows its contents but stops 6 short of the chip's right edge. On a chip 140
    // wide, a title 150 wide with a button would need 150 + 14 + 12 = 176 and gets 128.
    label.capsule = QRectF(span.x0 + 6, top + 6, std::min(inner + 12, std::max(width - 12, 40.0)), lineHeight + 4);
    // The 8 wide cross grows by 3 on each side into a target of 14, then loses what lies outside
    // the capsule. After a title too long for the capsule nothing is left, and paintMainLane takes
    // the empty rectangle to mean no button. In the example of 140 with the chip at x = 0, the
    // target would start at 165 while the capsule ends at 134.
    if (removable)
        label.remove = QRectF(label.capsule.x() + 6 + textW + 6, label.capsule.center().y() - 4, 8, 8)
                           .adjusted(-3, -3, 3, 3)
                           .intersected(label.capsule);
    return label;
}

// Paints from back to front, so the order of the blocks decides what covers what: thumbnails,
// speed bands, outlines, the add button, the selection, split and cut marks, labels, trim handles.
// The document is used without a check, so the caller must have one. The exposed rectangle is
// compared with span positions and must therefore be in content coordinates.
void TimelineLanes::paintMainLane(QPainter &painter, const QRectF &exposed)
{
    const Project &project = m_doc->project();
    const auto s = scene();
    const double top = laneTop(Lane::main);
    const double W = laneWidth();
    const bool multi = project.clips.size() > 1;
    const double gap = multi ? 3 : 0;
    const QList<Span> spans = recordingSpans();
    // Tiles keep a 16:9 shape at the lane's height of 46, which makes them about 81.8 wide.
    const double tile = 46.0 * 16 / 9;
    const bool haveThumbs = m_assets && !m_assets->thumbnails().isEmpty();
    for (const Span &span : spans) {
        if (!overlaps(span.x0, span.x1, exposed))
            continue;
        // A span shorter than the gap would give a negative width, so the chip is kept at least 1
        // wide.
        const QRectF chip(span.x0, top, std::max(span.x1 - span.x0 - gap, 1.0), 46);
        if (haveThumbs) {
            // The rounded clip is intersected with the clip already set, so nothing is painted
            // outside the caller's area, and the restore after the tiles takes it off again for
            // the layers that follow.
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(chip, 8, 8);
            painter.setClipPath(clip, Qt::IntersectClip);
            // Only the tiles in the exposed range, however long the recording.
            for (double k = std::max(std::floor((exposed.left() - span.x0) / tile), 0.0);; ++k) {
                // Tiles are counted from the chip's start and not from the exposed edge, so they
                // stay put as the view scrolls. With the chip at 0 and the exposed part starting
                // at 500, k starts at floor(500 / 81.8) = 6 and the first tile lies at about 491.
                const double x = span.x0 + k * tile;
                // Written as a negated comparison so that a position that is not a number also
                // ends the loop; x >= span.x1 would be false for it and the loop has no other
                // bound.
                if (!(x < span.x1) || x > exposed.right())
                    break;
                // The picture is taken for the time at the tile's middle. Where there is none yet,
                // the tile is left unpainted and the loop goes on.
                const std::optional<QImage> image = m_assets->thumbnail(sourceAtX(x + tile / 2));
                if (image)
                    painter.drawImage(QPointF(x, top), thumbnailTile(*image, QSizeF(tile, 46)));
            }
            painter.restore();
        }
    }
    // Speed bands under pieces not played at 1×.
    if (s)
        for (const TimelinePiece &piece : s->timeline.pieces)
            if (piece.speed != 1) {
                // Pieces are laid out in output time, unlike splits, cuts and selections, which
                // hold source times and go through xOfSource. The band covers the bottom 4 of the
                // lane's 46.
                const double x = xOfOutput(piece.outputStart);
                const double w = xOfOutput(piece.outputStart + piece.outputDuration()) - x;
                if (overlaps(x, x + w, exposed))
                    painter.fillRect(QRectF(x, top + 42, w, 4), Theme::withOpacity(Theme::accent(), 0.7));
            }
    // Outlines.
    const QFont labelFont = Theme::font(10.5, QFont::DemiBold);
    const QFontMetricsF fm(labelFont);
    for (const Span &span : spans) {
        if (!overlaps(span.x0, span.x1, exposed))
            continue;
        const double w = span.x1 - span.x0 - gap;
        const QRectF chip(span.x0, top, std::max(w, 1.0), 46);
        painter.setPen(QPen(multi ? QColor(0x3A, 0x3F, 0x4D) : Theme::faint(), 1));
        painter.setBrush(Qt::NoBrush);
        // Moving in by half the pen's width keeps the whole stroke inside the chip, and the radius
        // shrinks from 8 to 7.5 to stay parallel with it. The other outlines here follow the same
        // rule: a pen of 1.5 moves in by 0.75.
        painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }
    // The add-recording button after the last chip.
    {
        const QRectF add = addRecordingRect();
        if (overlaps(add.left(), add.right(), exposed)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x1B, 0x18, 0x28));
            painter.drawRoundedRect(add, 8, 8);
            painter.setPen(QPen(QColor(0x4B, 0x3E, 0x8F), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(add.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
            const QFont font = Theme::font(11, QFont::DemiBold);
            const QColor color(0xC9, 0xBE, 0xFF);
            const double textW = advance(font, QStringLiteral("Add recording"));
            painter.setFont(font);
            painter.setPen(color);
            // The text gets one unit more than its measured width, so that a rounding difference
            // doesn't clip the last letter.
            painter.drawText(QRectF(add.x() + 10, add.y(), textW + 1, add.height()), Qt::AlignVCenter, QStringLiteral("Add recording"));
            const QImage plus = Symbols::image(QStringLiteral("plus.circle"), 12, color, devicePixelRatioF());
            if (!plus.isNull())
                painter.drawImage(QRectF(add.x() + 10 + textW + 5, add.center().y() - 6, 12, 12), plus);
        }
    }
    const std::optional<TimelineSelection> &sel = m_doc->selection();
    if (sel && sel->kind == TimelineSelection::Kind::range) {
        const double a = xOfSource(sel->timeRange.start);
        // A range whose ends fall on the same or nearly the same x still shows as a mark 2 wide.
        const QRectF r(a, top, std::max(xOfSource(sel->timeRange.end) - a, 2.0), 46);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::accent(), 0.25));
        painter.drawRoundedRect(r, 6, 6);
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
    }
    if (sel && sel->kind == TimelineSelection::Kind::screen) {
        painter.setPen(QPen(Theme::accent(), 2));
        painter.setBrush(Qt::NoBrush);
        // This selection is outlined as one frame around the whole lane, across the gaps between
        // recordings.
        painter.drawRoundedRect(QRectF(0, top, W, 46).adjusted(1, 1, -1, -1), 7, 7);
    }
    // Split markers.
    for (double t : project.edits.splits) {
        const double x = xOfSource(t);
        if (!overlaps(x - 8, x + 8, exposed))
            continue;
        painter.fillRect(QRectF(x - 1, top, 2, 46), Theme::withOpacity(Qt::white, 0.85));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The circle spans 16 to 30 below the lane's top, so its centre is at 23, half of 46; the
        // 8 high symbol from 19 to 27 shares that centre.
        painter.drawEllipse(QRectF(x - 7, top + 16, 14, 14));
        const QImage divide = Symbols::image(QStringLiteral("divide"), 8, Qt::black, devicePixelRatioF());
        if (!divide.isNull())
            painter.drawImage(QRectF(x - 4, top + 19, 8, 8), divide);
    }
    // Cut chips.
    for (const TimeRange &r : project.edits.cuts) {
        // A cut is marked by one chip at the x of its start; its end isn't drawn.
        const double x = xOfSource(r.start);
        if (!overlaps(x - 8, x + 8, exposed))
            continue;
        // The selection holds a value and no reference to the cut, so the test builds the
        // selection this cut would give and compares the two.
        const bool selected = sel && *sel == TimelineSelection::cut(r);
        const QRectF circle(x - 8, top + 15, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? Theme::accent() : Theme::raisedHigh());
        painter.drawEllipse(circle);
        painter.setPen(QPen(Theme::faint(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        const QImage scissors = Symbols::image(QStringLiteral("scissors"), 8, Qt::white, devicePixelRatioF());
        if (!scissors.isNull())
            painter.drawImage(QRectF(x - 4, top + 19, 8, 8), scissors);
    }
    // Chip labels, above the split markers and cut chips so that no number of marks hides them.
    for (const Span &span : spans) {
        if (!overlaps(span.x0, span.x1, exposed))
            continue;
        const double w = span.x1 - span.x0 - gap;
        // The same limit as in chipLabel, tested first to spare narrow chips the search through
        // the clips.
        if (w <= 60)
            continue;
        const std::optional<ChipLabel> label = chipLabel(span);
        // The label makes way while its recording is being renamed, because the field is placed at
        // the capsule's own corner, 6 right and 6 down from the chip's.
        if (!label || (m_rename && m_rename->target == RenameTarget::recording && m_rename->id == span.span.id))
            continue;
        const QRectF capsule = label->capsule;
        painter.save();
        // The title is drawn at its natural width below, so this clip is what cuts a long one off
        // at the capsule's edge.
        painter.setClipRect(capsule);
        // The label fades only once the drag has started, so a mere press leaves it as it is. The
        // restore below brings the opacity back for the next label.
        if (m_drag && m_drag->hit.kind == HitKind::recordingChip && m_drag->hit.id == span.span.id && m_drag->started)
            painter.setOpacity(0.35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.55 * 255)));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(capsule.x() + 6, capsule.y(), advance(labelFont, label->title) + 1, capsule.height()),
            Qt::AlignVCenter, label->title);
        if (!label->remove.isEmpty()) {
            const QImage x = Symbols::image(QStringLiteral("xmark"), 8, Theme::withOpacity(Qt::white, 0.8),
                devicePixelRatioF());
            if (!x.isNull())
                painter.drawImage(label->remove, x);
        }
        painter.restore();
    }
    // Trim handles.
    for (double x : {-5.0, W - 5}) {
        // Each handle is centred on an end of the lane, so half of it lies outside: from -5 to 5
        // and from W - 5 to W + 5.
        const QRectF handle(x, top + 4, 10, 38);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(handle, 3, 3);
        painter.setBrush(Theme::background());
        painter.drawRoundedRect(QRectF(handle.center().x() - 1, handle.center().y() - 7, 2, 14), 1, 1);
    }
}

// Tiles are kept by picture for one pixel size at a time. A new device pixel ratio or tile size
// changes the pixel size and empties the cache, so tiles of different scales never mix.
QImage TimelineLanes::thumbnailTile(const QImage &image, QSizeF size)
{
    // Scaled once per picture and tile size, as drawing it scaled would sample it (nearest pixel),
    // instead of on every paint.
    const double dpr = devicePixelRatioF();
    // A tile of 81.8 by 46 at a ratio of 2 becomes 164 by 92 pixels.
    const QSize pixels(int(std::lround(size.width() * dpr)), int(std::lround(size.height() * dpr)));
    if (pixels != m_tileSize) {
        m_tiles.clear();
        m_tileSize = pixels;
    }
    // The cache key identifies an image's contents: copies that share pixels find the same tile,
    // and a modified image gets a new one.
    auto it = m_tiles.find(image.cacheKey());
    if (it == m_tiles.end()) {
        QImage tile = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Without the ratio, drawing at a point would count pixels as logical units and a tile of
        // 164 pixels would come out twice as wide as it should at a ratio of 2.
        tile.setDevicePixelRatio(dpr);
        it = m_tiles.insert(image.cacheKey(), tile);
    }
    return *it;
}

// Fills the look in stages and returns as soon as the chip has no room for more. The name is set
// in every case, which lets takeOverlayOff use it even for a chip too narrow for text; empty text
// or an empty remove rectangle means that part isn't shown.
TimelineLanes::OverlayChipLook TimelineLanes::overlayChipLook(const OverlayItem &item, int laneIndex) const
{
    OverlayChipLook look;
    look.name = ui::oneLine(item.clip.name.value_or(QStringLiteral("Overlay clip")));
    if (!m_doc)
        return look;
    const TimeRange r = span(item, combinedDuration(m_doc->project()));
    const double x0 = xOfSource(r.start);
    // A very short clip still gets a chip 6 wide.
    const double w = std::max(xOfSource(r.end) - x0, 6.0);
    look.chip = QRectF(x0, metrics().overlayLaneY(laneIndex) + 6, w, 34);
    if (w <= 60)
        return look;
    look.text = look.name;
    if (w > 150)
        look.text += QStringLiteral(" · ") + LaneRules::durationText(r.end - r.start);
    if (w > 130) {
        // The button follows the text at its natural width; the row is clipped 4 pt short of the chip's end.
        const double textWidth = advance(Theme::font(10.5, QFont::DemiBold), look.text);
        const QRectF button(x0 + 8 + textWidth + 6, look.chip.center().y() - 7, 14, 14);
        // With the chip at 100 and 160 wide, the row ends at 256. A text of 120 puts the button at
        // 234 to 248, all visible; one of 135 puts it at 249, leaving 7; one of 140 puts it at
        // 254, leaving 2, and under 4 the button is dropped.
        const QRectF shown = button.intersected(QRectF(x0, look.chip.y(), w - 4, 34));
        if (shown.width() >= 4)
            look.remove = shown;
    }
    return look;
}

// The look is worked out at the chip's resting place and then moved by the shift, so a dragged
// chip keeps the text and button it had when it lay still.
void TimelineLanes::paintOverlayChip(QPainter &painter, const OverlayItem &item, int laneIndex, QPointF shift, bool dragged)
{
    const OverlayChipLook look = overlayChipLook(item, laneIndex);
    const QRectF chip = look.chip.translated(shift);
    painter.setPen(Qt::NoPen);
    if (dragged) {
        // Black at 0.5, blur radius 8 (sigma 4), 3 pt down; cached by the helper, so a drag's frames
        // only blit it.
        const QRectF base = chip.translated(0, 3);
        ImageHelpers::drawShadow(painter, base, 8, 4, QColor(0, 0, 0, 128), base.adjusted(-16, -16, 16, 16));
    }
    painter.setBrush(QColor(0x2E, 0x33, 0x40));
    painter.drawRoundedRect(chip, 8, 8);
    painter.setPen(QPen(QColor(0x4A, 0x51, 0x63), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    if (look.text.isEmpty())
        return;
    painter.save();
    // The clip ends where overlayChipLook ends the row, so the strokes of a partly hidden button
    // stop at the edge of its remove rectangle.
    painter.setClipRect(QRectF(chip.x(), chip.y(), chip.width() - 4, chip.height()));
    painter.setFont(Theme::font(10.5, QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(chip.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, look.text);
    if (!look.remove.isEmpty()) {
        const QRectF button = look.remove.translated(shift);
        const QPointF c(button.left() + 7, button.center().y()); // clipping only ever trims the right side
        painter.setPen(QPen(QColor(255, 255, 255, int(0.8 * 255)), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The "xmark" symbol at 8 pt: two strokes of about 6 pt.
        painter.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        painter.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
    }
    painter.restore();
}

// Shows where a release would put the dragged recording. The place comes from mainDropTarget,
// which endMainChipDrag also uses, so marker and drop follow one set of rules; a change belongs in
// that method.
void TimelineLanes::paintDropMarker(QPainter &painter)
{
    if (!m_drag || !m_drag->started || m_drag->hit.kind != HitKind::recordingChip || !m_doc)
        return;
    const QList<Span> spans = recordingSpans();
    // Points into the local list of spans, which is const and outlives each use of the pointer.
    const Span *dragged = nullptr;
    for (const Span &span : spans)
        if (span.span.id == m_drag->hit.id)
            dragged = &span;
    if (!dragged)
        return;
    const QPointF shift = m_drag->lastWidget - m_drag->pressWidget;
    const double M = laneTop(Lane::main);
    const LaneMetrics m = metrics();
    const double W = laneWidth();
    const Drop drop = mainDropTarget(dragged->span.id, shift.x(), shift.y());
    switch (drop.kind) {
    case Drop::Kind::reorder: {
        const auto s = scene();
        if (!s)
            break;
        QList<double> starts; // of the other recordings, in order
        for (const RecordingSpan &span : s->recordings.spans)
            if (span.id != dragged->span.id)
                starts << span.start;
        // The index counts the recordings without the dragged one. With starts 0, 10 and 25, a
        // total of 40 and the first one dragged, the list is 10, 25: index 1 marks 25, and index 2
        // is past the end and marks 40.
        const double xs = drop.index < starts.size() ? starts[drop.index] : s->recordings.totalDuration();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, int(0.9 * 255)));
        // The line sticks out 3 above and 3 below the lane, so it can be seen between two chips.
        painter.drawRect(QRectF(xOfSource(xs) - 1, M - 3, 2, 52));
        break;
    }
    case Drop::Kind::lane: {
        const QList<OverlayLane> &lanes = m_doc->project().overlayLanes;
        // The drop names its lane by id, so the row has to be looked up to find its position.
        for (qsizetype i = 0; i < lanes.size(); ++i)
            if (lanes[i].id == drop.lane) {
                painter.setPen(QPen(Theme::accent(), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(QRectF(0, m.overlayLaneY(int(i)) + 6, W, 34).adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
            }
        break;
    }
    case Drop::Kind::newLane: {
        // Rows count from 0, so the number of existing lanes is the row just below the last one.
        const QRectF row(0, m.overlayLaneY(int(m_doc->project().overlayLanes.size())) + 6, W, 34);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1B, 0x18, 0x28, int(0.9 * 255)));
        painter.drawRoundedRect(row, 6, 6);
        QPen dashed(QColor(0x4B, 0x3E, 0x8F), 1.5);
        dashed.setDashPattern({5 / 1.5, 4 / 1.5}); // Qt counts dashes in pen widths
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
        painter.setFont(Theme::font(10.5, QFont::DemiBold));
        painter.setPen(QColor(0xC9, 0xBE, 0xFF));
        painter.drawText(row, Qt::AlignCenter, QStringLiteral("New overlay lane"));
        break;
    }
    // There is no marker without a target, but the ghost below still follows the pointer.
    case Drop::Kind::none: break;
    }
    // The ghost of the dragged chip, over the marker.
    const double x0 = dragged->x0;
    // The ghost moves freely in both directions and doesn't snap to the target. It stays at least
    // 8 wide so that a very short recording can be seen while dragged.
    const QRectF ghost(x0 + shift.x(), M + shift.y(), std::max(dragged->x1 - x0 - 3, 8.0), 46);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::accent(), 0.35));
    painter.drawRoundedRect(ghost, 8, 8);
    painter.setPen(QPen(Theme::accent(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ghost.adjusted(0.75, 0.75, -0.75, -0.75), 7.25, 7.25);
}

// The lane's background needs only a document, which the caller must have; the bars also need
// peaks and a scene.
void TimelineLanes::paintAudioLane(QPainter &painter, const QRectF &exposed)
{
    const double top = laneTop(Lane::audio);
    const double W = laneWidth();
    const double H = 34;
    const bool selected = m_doc->selection() == TimelineSelection::audio();
    const QRectF lane(0, top, W, H);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2A, 0x24, 0x40));
        painter.drawRoundedRect(lane, 6, 6);
    }
    painter.setPen(Qt::NoPen);
    // This fill is partly transparent, so the selection colour painted before it shows through.
    painter.setBrush(Theme::withOpacity(Theme::raised(), 0.6));
    painter.drawRoundedRect(lane, 6, 6);
    const auto s = scene();
    if (m_assets && !m_assets->peaks().isEmpty() && s) {
        const bool muted = m_doc->project().audio.micMuted;
        const QColor color = muted ? Theme::withOpacity(Theme::textTertiary(), 0.4) : Theme::withOpacity(Theme::textSecondary(), 0.75);
        // The device offset of the content, split into whole pixels and the fraction the bars are drawn at.
        const double dpr = devicePixelRatioF();
        const QPointF offset((TimeScale::labelWidth - m_scrollX) * dpr, -m_scrollY * dpr);
        // Floor and not truncation, so the fraction lies from 0 up to 1 on negative offsets too:
        // -0.4 splits into -1 and 0.6.
        const QPointF fraction(offset.x() - std::floor(offset.x()), offset.y() - std::floor(offset.y()));
        // Bars start at multiples of 3 from the lane's start, whatever part is exposed: an exposed
        // left edge of 100 gives 99. Otherwise the pattern would change with each exposed
        // rectangle.
        const double from = std::max(std::floor(exposed.left() / 3) * 3, 0.0);
        const double to = std::min(exposed.right() + 3, W);
        // The test below compares scale, geometry, colour and range, but neither the peaks nor the
        // time mapping. Code that changes one of those has to drop m_waveform itself.
        Waveform *cached = m_waveform.get();
        if (!cached || cached->pps != m_scale.pps || cached->width != W || cached->top != top || cached->dpr != dpr
            || cached->fraction != fraction || cached->color != color.rgba() || from < cached->from || to > cached->to) {
            // A viewport's width more on either side, so that a short scroll blits the same image.
            const double span = std::max(m_scale.viewportWidth, 200.0);
            Waveform made;
            // With 600 to 1600 exposed and a viewport 1000 wide, the image holds 0 to 2600, or up
            // to the lane's end if that comes first.
            made.from = std::max(std::floor((exposed.left() - span) / 3) * 3, 0.0);
            made.to = std::min(exposed.right() + span, W);
            // The new image has to pass the range test above for the same exposed part, or it
            // would be drawn again on each paint.
            made.from = std::min(made.from, from);
            made.to = std::max(made.to, to);
            made.pps = m_scale.pps;
            made.width = W;
            made.top = top;
            made.dpr = dpr;
            made.fraction = fraction;
            made.color = color.rgba();
            const QList<float> &peaks = m_assets->peaks();
            QPainterPath bars;
            for (double x = made.from; x < made.to; x += 3) {
                // The x gives an output time, which is mapped to the source time played there, so
                // the bars follow cuts and speed changes.
                const double t = s->timeline.sourceTime(std::max(x / m_scale.pps, 0.0));
                double a = 0;
                if (std::isfinite(t) && t >= 0) {
                    const double index = std::floor(t / TimelineAssets::peakInterval);
                    // The comparison is made in floating point before the cast, since a very large
                    // index would not fit the integer type. Times past the last peak, negative or
                    // not finite keep a height of 0.
                    if (index < double(peaks.size()))
                        a = peaks[qsizetype(index)];
                }
                const double h = std::max((H - 6) * a, 1.0);
                addBar(bars, QRectF(x, top + (H - h) / 2, 2, h));
            }
            // Device pixels of the image: the bars' bounds with a pixel of antialiasing around them.
            const QRectF reach = QRectF(made.from * dpr, top * dpr, (made.to + 3 - made.from) * dpr, H * dpr)
                                     .translated(fraction)
                                     .adjusted(-1, -1, 1, 1);
            // Rounded outward, so no partly covered pixel is lost. The last bar can start just
            // before made.to and is 2 wide, which the 3 added to the width above allows for.
            const QRect pixels = reach.toAlignedRect();
            made.origin = pixels.topLeft() + QPoint(int(std::floor(offset.x())), int(std::floor(offset.y())));
            made.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            made.image.fill(Qt::transparent);
            QPainter bake(&made.image);
            bake.setRenderHint(QPainter::Antialiasing);
            // Maps content coordinates to image pixels. At a ratio of 2, with made.from = 99 and a
            // fraction of 0.5, the image starts at pixel 197 and the first bar lands at 198.5 -
            // 197 = 1.5, inside the margin.
            bake.setTransform(QTransform(dpr, 0, 0, dpr, fraction.x() - pixels.left(), fraction.y() - pixels.top()));
            bake.setPen(Qt::NoPen);
            bake.setBrush(color);
            bake.drawPath(bars);
            // The painter has to let go of the image before the image is moved into the cache.
            bake.end();
            // Set only after the bars are drawn: the transform above already scales by the ratio,
            // and a painter on an image that carries a ratio would apply it a second time.
            made.image.setDevicePixelRatio(dpr);
            m_waveform = std::make_unique<Waveform>(std::move(made));
            // The assignment destroyed the image that the old pointer referred to, so the pointer
            // is fetched again.
            cached = m_waveform.get();
        }
        painter.save();
        painter.resetTransform();
        painter.drawImage(QPointF(cached->origin) / dpr, cached->image);
        painter.restore();
    }
    if (selected) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.drawRoundedRect(lane.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
        painter.setPen(QPen(Theme::withOpacity(Theme::accent(), 0.2), 3));
        // Moved out by half of the pen's 3, the halo lies wholly outside the lane, up to 3 beyond
        // its edge.
        painter.drawRoundedRect(lane.adjusted(-1.5, -1.5, 1.5, 1.5), 9.5, 9.5);
    }
}

} // namespace corvelle
