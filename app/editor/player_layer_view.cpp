#include "app/editor/player_layer_view.h"

#include "app/document/media_player.h"
#include "app/document/player_frame_sink.h"

#include <QEvent>
#include <QPainter>

namespace corvelle {

PlayerLayerView::PlayerLayerView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayerLayerView::setPlayer(MediaPlayer *player)
{
    if (player == m_player)
        return;
    QObject::disconnect(m_frames);
    m_player = player;
    ++m_playerChanges;
    if (player)
        m_frames = connect(player->frameSink(), &PlayerFrameSink::frameReady, this, qOverload<>(&QWidget::update));
    requestSize();
    update();
}

QRectF PlayerLayerView::fittedRect(QSizeF frame, QRectF bounds)
{
    if (frame.isEmpty() || bounds.isEmpty())
        return {};
    const QSizeF size = frame.scaled(bounds.size(), Qt::KeepAspectRatio);
    return { bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(), size.height() };
}

void PlayerLayerView::requestSize()
{
    if (m_player)
        m_player->frameSink()->setTargetSize((QSizeF(size()) * devicePixelRatioF()).toSize());
}

void PlayerLayerView::resizeEvent(QResizeEvent *)
{
    requestSize();
}

bool PlayerLayerView::event(QEvent *event)
{
    // Moving to a screen of another pixel ratio changes the device-pixel size the sink should scale to.
    if (event->type() == QEvent::ScreenChangeInternal)
        requestSize();
    return QWidget::event(event);
}

void PlayerLayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage frame = m_player ? m_player->frameSink()->frame() : QImage();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRectF fitted = fittedRect(QSizeF(frame.size()) / frame.devicePixelRatio(), QRectF(rect()));
    // Only the letterbox bars are filled; the frame covers the rest.
    QRegion bars(rect());
    bars -= fitted.toAlignedRect().adjusted(1, 1, -1, -1);
    for (const QRect &bar : bars)
        painter.fillRect(bar, Qt::black);
    // Frames arrive at the view's device-pixel size, so the common case is a plain copy.
    if (fitted.size().toSize() * frame.devicePixelRatio() != frame.size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitted, frame);
}

} // namespace corvelle
