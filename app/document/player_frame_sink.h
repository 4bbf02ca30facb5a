#pragma once

#include "core/media/media_time.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <mutex>

namespace corvelle {

// Where the preview's frames land. Workers hand in frames already scaled to targetSize(); the newest
// frame replaces one the view has not drawn yet, so a slow view never queues frames. frameReady() is
// emitted on the sink's thread (the GUI thread), at most once per batch of frames that arrived.
class PlayerFrameSink : public QObject {
    Q_OBJECT
public:
    explicit PlayerFrameSink(QObject *parent = nullptr);

    // The size frames should be scaled to (the view's size in device pixels); an empty size keeps the
    // render size. Any thread.
    void setTargetSize(QSize size);
    QSize targetSize() const;

    // Any thread. `time` is the frame's composition time.
    void present(QImage frame, MediaTime time);

    // The newest frame and its time (GUI thread, also from paint events).
    QImage frame() const;
    MediaTime frameTime() const;
    // Frames handed in since the sink was made.
    int presentedCount() const;

Q_SIGNALS:
    void frameReady();

private:
    mutable std::mutex m_lock;
    QSize m_targetSize;
    QImage m_frame;
    MediaTime m_frameTime;
    int m_presented = 0;
    bool m_notifyPending = false;
};

// The size a frame of `size` takes in the sink: shrunk to fit `target`, keeping its aspect; `size` itself
// when it already fits or no target is set.
QSize fittedForSink(QSize size, QSize target);
// Shrinks a composed frame to fittedForSink(); the frame itself when that is its own size.
QImage scaledForSink(const QImage &frame, QSize target);

} // namespace corvelle
