// TimelineLanes: the parts around the lanes: the ruler, the playhead, the label column and the section
// captions.

#include "app/timeline/timeline_lanes.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/timeline/timeline_icons.h"
#include "app/timeline/timeline_lanes_paint.h"
#include "app/ui/theme.h"
#include "core/model/project.h"
#include "core/render/render_scene.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvelle {

using Lane = LaneMetrics::Lane;
using LanePaint::advance;

namespace {

const QColor labelGrey(0x9A, 0x9A, 0xA6);

} // namespace

// Right-aligns the names against one edge, 10 pt inside the label column. A lane with a plus
// button gives up 24 pt of that, 18 for the button and 6 for the gap, so its name ends further
// left.
void TimelineLanes::paintLabels(QPainter &painter, const QRectF &)
{
    const LaneMetrics m = metrics();
    const QFont font = Theme::font(11, QFont::Medium);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const double right = TimeScale::labelWidth - 10;
    for (Lane lane : LaneMetrics::lanes(m.hasOverlays)) {
        QString name;
        bool add = false;
        switch (lane) {
        case Lane::zoom: name = QStringLiteral("Zoom"); add = true; break;
        case Lane::layout: name = QStringLiteral("Layout"); add = true; break;
        case Lane::speed: name = QStringLiteral("Speed"); add = true; break;
        case Lane::overlays: name = QStringLiteral("Overlays"); break;
        case Lane::main: name = QStringLiteral("Main"); break;
        case Lane::audio: name = QStringLiteral("Audio"); break;
        }
        const double top = m.y(lane) + 6;
        const double h = LaneMetrics::trackHeight(lane);
        double textRight = right;
        if (add) {
            // Centres the button in the track: a 34 pt track puts it (34 - 18) / 2 = 8 pt below
            // the track's top.
            const QRectF button(right - 18, top + (h - 18) / 2, 18, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x22, 0x22, 0x29));
            painter.drawRoundedRect(button, 4, 4);
            painter.setPen(QPen(QColor(0x3A, 0x3A, 0x44), 1));
            painter.setBrush(Qt::NoBrush);
            // The 1 pt outline is inset by half its width, with the radius cut by as much, so it
            // stays inside the filled shape.
            painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
            TimelineIcons::paintGlyph(painter, Glyph::plus, QRectF(button.center() - QPointF(5, 5), QSizeF(10, 10)), 3,
                labelGrey);
            textRight = button.left() - 6;
        }
        // Set again in each pass, because drawing a button leaves the painter with the outline's
        // pen.
        painter.setFont(font);
        painter.setPen(labelGrey);
        const double w = advance(font, name);
        painter.drawText(QRectF(textRight - w - 1, top, w + 2, h), Qt::AlignRight | Qt::AlignVCenter, name);
    }
    // Overlay lane names, 6 pt below the top of each overlay row.
    if (m_doc) {
        const QList<OverlayLane> &lanes = m_doc->project().overlayLanes;
        for (qsizetype i = 0; i < lanes.size(); ++i) {
            // Rows are 40 pt apart and the first starts 52 pt below Main's y. Row 2 therefore has
            // its text box at 2 * 40 + 58 = 138 pt below Main.
            const double top = i * 40 + m.y(Lane::main) + 46 + 6 + 6;
            painter.setPen(labelGrey);
            painter.drawText(QRectF(0, top, right, 34), Qt::AlignRight | Qt::AlignVCenter, lanes[i].name);
        }
    }
}

// Both captions are placed by their top edge. Drawing text at a point takes a baseline, so the
// font's ascent is added to each y. The second caption and its hairline hang off the Main lane and
// move with it.
void TimelineLanes::paintCaptions(QPainter &painter)
{
    const LaneMetrics m = metrics();
    QFont font = Theme::font(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    painter.setFont(font);
    painter.setPen(Theme::textTertiary());
    const QFontMetricsF fm(font);
    painter.drawText(QPointF(14, 31 + fm.ascent()), QStringLiteral("EDITS · apply to the whole video"));
    const double T = width() - 14;
    // Leaves 14 pt free at both ends: a width of 800 gives a line of 772. The clamp makes the line
    // empty in a widget narrower than 28 pt.
    painter.fillRect(QRectF(14, m.y(Lane::main) - 20, std::max(T - 14, 0.0), 1), Theme::hairline());
    painter.setPen(Theme::textTertiary());
    painter.drawText(QPointF(14, m.y(Lane::main) - 11 + fm.ascent()),
        QStringLiteral("RECORDINGS · Main first, extra clips play on top of it, Audio last"));
}

// Draws ticks at whole multiples of the step. A missing scene counts as duration 0, so nothing
// past the start is drawn.
void TimelineLanes::paintRuler(QPainter &painter, const QRectF &exposed)
{
    const auto s = scene();
    const double duration = s ? s->timeline.outputDuration() : 0;
    const double pps = m_scale.pps;
    const double step = LaneRules::rulerStep(pps);
    QFont font = Theme::font(10, QFont::Normal, true);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const double top = LaneMetrics::stackTopPadding;
    // Only the ticks in the exposed range (labels reach up to ~40 pt to the right of their tick): as
    // ticks are 50 pt apart, a paint walks at most its width / 50 + 3 of them whatever the duration.
    const double spacing = step * pps;
    // The extra 0.001 s keeps the last tick when rounding leaves the duration a hair short: with a
    // step of 5, a duration of 9.9999999 still reaches tick 2. NaN counts as 0.
    const double end = std::min(std::isnan(duration) ? 0.0 : duration + 0.001, (exposed.right() + 2) / pps);
    // With 50 pt between ticks and 300 to 700 exposed, this starts at floor(240 / 50) = 4. The 60
    // pt of slack brings in ticks left of the exposed area whose labels reach into it.
    const double first = std::max(std::floor((exposed.left() - 60) / spacing), 0.0);
    const double last = std::isfinite(step) ? std::floor(end / step) : 0.0;
    // Multiplying the index by the step, instead of adding up steps, keeps rounding errors from
    // piling up along a long ruler.
    for (double i = first; i <= last; ++i) {
        const double t = i * step;
        const double x = xOfOutput(t);
        painter.fillRect(QRectF(x, top + 14, 1, 6), Theme::faint());
        painter.setPen(QColor(138, 138, 150));
        painter.drawText(QPointF(x + 3, top + 6 - fm.height() / 2 + fm.ascent()), LaneRules::rulerLabel(t));
    }
}

// The 2 pt line and the 14 pt head are both centred on the player's current time. The head starts
// 4 pt above the line and covers its top end. The height comes from the Audio lane's y, so the
// line grows as that lane moves down.
void TimelineLanes::paintPlayhead(QPainter &painter)
{
    const LaneMetrics m = metrics();
    const double H = m.y(Lane::audio) + 40;
    const double x = xOfOutput(m_app.player().currentTime());
    const double top = LaneMetrics::stackTopPadding;
    painter.fillRect(QRectF(x - 1, top, 2, H), Theme::accent());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accent());
    painter.drawPath(TimelineIcons::playheadHead(QRectF(x - 7, top - 4, 14, 12)));
}

} // namespace corvelle
