#include "app/editor/preview_area.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/editor/player_layer_view.h"
#include "app/state/app_state.h"
#include "app/ui/note_target.h"
#include "app/ui/rounded_shape.h"
#include "app/ui/theme.h"
#include "core/model/enum_strings.h"
#include "core/render/exporter.h"
#include "core/render/layout_engine.h"
#include "core/render/image_helpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace corvelle {

namespace {

constexpr double panelRadius = 16;
constexpr double canvasRadius = 6;
const QColor panelFill(18, 18, 22);
const QColor regionFill(14, 14, 18);

double aspectOf(CanvasAspect aspect)
{
    switch (aspect) {
    case CanvasAspect::wide:
        return 16.0 / 9.0;
    case CanvasAspect::standard:
        return 4.0 / 3.0;
    case CanvasAspect::square:
        return 1.0;
    case CanvasAspect::vertical:
        return 0.5625;
    }
    return 16.0 / 9.0;
}

} // namespace

PreviewArea::PreviewArea(AppState &app, QWidget *parent)
    : QWidget(parent)
    , m_app(app)
    , m_player(new PlayerLayerView(this))
    , m_spinner(new QTimer(this))
{
    ShellNav::setNoteTarget(m_player, QStringLiteral("preview.canvas"));
    m_player->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spin = (m_spin + 1) % 12;
        update(m_canvas.toAlignedRect().adjusted(-1, -1, 1, 1));
    });
    PlayerController &player = app.player();
    connect(&player, &PlayerController::readyChanged, this, &PreviewArea::follow);
    connect(&player, &PlayerController::errorChanged, this, &PreviewArea::follow);
    connect(&app, &AppState::documentChanged, this, [this] {
        if (ProjectDocument *document = m_app.document())
            connect(document, &ProjectDocument::projectChanged, this, &PreviewArea::place, Qt::UniqueConnection);
        place();
    });
    if (ProjectDocument *document = app.document())
        connect(document, &ProjectDocument::projectChanged, this, &PreviewArea::place, Qt::UniqueConnection);
    m_player->setPlayer(player.player());
    follow();
}

QRectF PreviewArea::canvasRect(QSizeF region, double aspect)
{
    const Rect inner { 20, 20, std::max(region.width() - 40, 10.0), std::max(region.height() - 40, 10.0) };
    const Rect fit = LayoutEngine::aspectFit(aspect, inner);
    return { fit.x, fit.y, fit.width, fit.height };
}

double PreviewArea::aspect() const
{
    const ProjectDocument *document = m_app.document();
    return aspectOf(document ? document->project().look.canvasAspect : CanvasAspect::wide);
}

QString PreviewArea::sizeLabel() const
{
    const ProjectDocument *document = m_app.document();
    if (!document)
        return {};
    const Project &project = document->project();
    const ExportJobSpec spec(project.exportSettings, project.look.canvasAspect, QStringLiteral("/tmp/x"));
    const QSizeF size = spec.renderSize();
    return QStringLiteral("%1 × %2 · %3").arg(qint64(size.width())).arg(qint64(size.height())).arg(rawValue(project.look.canvasAspect));
}

QRectF PreviewArea::regionRect() const
{
    return QRectF(rect()).adjusted(padding, padding, -padding, -padding - statusHeight - 8);
}

void PreviewArea::place()
{
    const QRectF region = regionRect();
    m_canvas = canvasRect(region.size(), aspect()).translated(region.topLeft());
    const QRect canvas = m_canvas.toAlignedRect();
    m_player->setGeometry(canvas);
    m_player->setMask(QRegion(RoundedShape::path(QRectF(QPointF(0, 0), canvas.size()), canvasRadius).toFillPolygon().toPolygon()));
    update();
}

void PreviewArea::follow()
{
    PlayerController &player = m_app.player();
    m_player->setPlayer(player.player());
    const bool loading = m_app.document() && !player.ready() && player.error().isEmpty();
    if (loading && !m_spinner->isActive())
        m_spinner->start();
    else if (!loading)
        m_spinner->stop();
    update();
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
    if (!m_canvas.isEmpty())
        ImageHelpers::drawShadow(painter, m_canvas.translated(0, 10), canvasRadius, 12, QColor(0, 0, 0, 128), QRectF(rect()));

    PlayerController &player = m_app.player();
    if (!player.error().isEmpty()) {
        painter.setFont(Theme::bodyFont());
        const QRectF text = QFontMetricsF(Theme::bodyFont())
                                .boundingRect(QRectF(0, 0, std::max(m_canvas.width() - 64, 60.0), 400),
                                    Qt::TextWordWrap, player.error());
        const QRectF box(m_canvas.topLeft() + QPointF(20, 20), text.size() + QSizeF(24, 24));
        RoundedShape::fill(painter, box, 10, Theme::surface());
        painter.setPen(Theme::textSecondary());
        painter.drawText(box.adjusted(12, 12, -12, -12), Qt::TextWordWrap, player.error());
    } else if (m_spinner->isActive()) {
        const QPointF centre = m_canvas.center();
        for (int i = 0; i < 12; ++i) {
            painter.save();
            painter.translate(centre);
            painter.rotate(i * 30.0);
            QColor tick = Theme::text();
            tick.setAlphaF(0.15 + 0.85 * (((i - m_spin + 12) % 12) / 11.0));
            painter.setPen(QPen(tick, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -4), QPointF(0, -8));
            painter.restore();
        }
    }

    painter.setFont(Theme::font(12, QFont::Normal, true));
    painter.setPen(Theme::textTertiary());
    const QRectF status(padding + 6, region.bottom() + 8, width() - 2 * padding - 12, statusHeight);
    painter.drawText(status, Qt::AlignLeft | Qt::AlignVCenter, sizeLabel());
}

void PreviewArea::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the picture plays or pauses; placing and moving callouts come with the callout tools.
    if (event->button() == Qt::LeftButton && m_canvas.contains(event->position()) && m_app.document())
        m_app.player().togglePlay();
}

} // namespace corvelle
