#include "app/editor/player_layer_view.h"

#include "app/document/media_player.h"
#include "app/document/player_frame_sink.h"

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

void PlayerLayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_player)
        return;
    const QImage frame = m_player->frameSink()->frame();
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(QSizeF(frame.size()) / frame.devicePixelRatio(), QRectF(rect())), frame);
}

} // namespace corvelle
