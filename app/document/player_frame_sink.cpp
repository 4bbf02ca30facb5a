/*
 * Keeps one frame slot behind a mutex. A new frame overwrites the image and its time, and the
 * first one after the last notice posts a call to the sink's thread that emits frameReady(), so a
 * reader then fetches whatever is newest. The free functions work out the fitted size and shrink
 * an image to it without touching the sink.
 */
#include "app/document/player_frame_sink.h"

#include "core/render/image_helpers.h"

#include <QMetaObject>
#include <QPainter>

namespace corvelle {

PlayerFrameSink::PlayerFrameSink(QObject *parent)
    : QObject(parent)
{
}

void PlayerFrameSink::setTargetSize(QSize size)
{
    std::lock_guard lock(m_lock);
    m_targetSize = size;
}

QSize PlayerFrameSink::targetSize() const
{
    std::lock_guard lock(m_lock);
    return m_targetSize;
}

void PlayerFrameSink::present(QImage frame, MediaTime time)
{
    bool notify = false;
    {
        std::lock_guard lock(m_lock);
        m_frame = std::move(frame);
        m_frameTime = time;
        ++m_presented;
        // exchange() returns the old flag, so only the call that turns it on posts a notice; later
        // frames just replace the image until that notice runs.
        notify = !std::exchange(m_notifyPending, true);
    }
    if (notify) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    // Cleared and unlocked before the signal: a frame arriving during a slot posts
                    // a fresh notice, and a slot may call frame() without deadlocking on this
                    // non-recursive mutex.
                    std::lock_guard lock(m_lock);
                    m_notifyPending = false;
                }
                Q_EMIT frameReady();
            },
            Qt::QueuedConnection);
    }
}

QImage PlayerFrameSink::frame() const
{
    std::lock_guard lock(m_lock);
    return m_frame;
}

MediaTime PlayerFrameSink::frameTime() const
{
    std::lock_guard lock(m_lock);
    return m_frameTime;
}

int PlayerFrameSink::presentedCount() const
{
    std::lock_guard lock(m_lock);
    return m_presented;
}

QSize fittedForSink(QSize size, QSize target)
{
    if (size.isEmpty() || target.isEmpty())
        return size;
    // 1920x1080 into 960x960 gives 960x540. A 4000x1 strip into 100x100 rounds to height 0, so the
    // strip keeps its own size.
    const QSize fitted = size.scaled(target, Qt::KeepAspectRatio);
    // Never enlarged: the view stretches a small frame when it paints, without the memory.
    if (fitted.width() >= size.width() || fitted.isEmpty())
        return size;
    return fitted;
}

QImage scaledForSink(const QImage &frame, QSize target)
{
    if (frame.isNull())
        return frame;
    const QSize fitted = fittedForSink(frame.size(), target);
    if (fitted == frame.size())
        return frame;
    // Bilinear, box-averaged first for strong shrinks: much cheaper than Qt's smooth scaling, which
    // would cost a good part of the frame budget at 1080p.
    QImage scaled(fitted, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show through wherever the frame is
    // translucent.
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    ImageHelpers::drawScaled(painter, QRectF(QPointF(0, 0), QSizeF(fitted)), frame, QRectF(frame.rect()));
    painter.end();
    return scaled;
}

} // namespace corvelle
