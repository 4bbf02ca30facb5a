/*
 * Produces a moving test picture at a fixed rate on a thread of its own, in place of a real
 * capture device. A text mode is parsed into a size and rate, and start() arms a timer from that
 * rate and launches the thread. The thread waits on the timer and on a stop descriptor, draws the
 * picture for the current frame index and hands it to the frame handler with a host time. stop()
 * wakes the thread, joins it and only then closes the descriptors. The frame handler therefore
 * runs on the worker thread and must not call stop() itself.
 */
#include "app/platform/synthetic_camera.h"

#include "app/platform/event_fd.h"

#include "app/platform/host_time.h"

#include <QPainter>
#include <QRegularExpression>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <thread>

namespace corvelle {

namespace {

constexpr int minimumSide = 16;
constexpr int maximumSide = 7680;
constexpr double minimumRate = 1;
constexpr double maximumRate = 120;

// Splits seconds into the whole part and nanoseconds, so 2.5 becomes { 2, 500000000 }. Rounding
// down keeps the nanoseconds within 0 to 999999999, the range the timer call accepts.
timespec toTimespec(double seconds)
{
    const double whole = std::floor(seconds);
    return { time_t(whole), long((seconds - whole) * 1e9) };
}

} // namespace

// Owns both descriptors but does not join: the thread must be joined before this is destroyed,
// since destroying a joinable std::thread terminates the process.
struct SyntheticCamera::Worker {
    std::thread thread;
    int stopFd = -1;
    int timerFd = -1;

    ~Worker()
    {
        if (stopFd >= 0)
            ::close(stopFd);
        if (timerFd >= 0)
            ::close(timerFd);
    }
};

std::optional<SyntheticCamera::Mode> SyntheticCamera::parseMode(const QString &value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})@(\\d{1,3}(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch match = form.match(value.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    const double rate = match.captured(3).toDouble();
    if (width < minimumSide || width > maximumSide || height < minimumSide || height > maximumSide
        || rate < minimumRate || rate > maximumRate)
        return std::nullopt;
    return Mode { QSize(width, height), rate };
}

std::optional<SyntheticCamera::Mode> SyntheticCamera::environmentMode()
{
    const QByteArray value = qgetenv("CORVELLE_SYNTHETIC_CAMERA");
    if (value.isEmpty())
        return std::nullopt;
    return parseMode(QString::fromLatin1(value));
}

SyntheticCamera::SyntheticCamera(Mode mode)
    : m_mode(mode)
{
}

SyntheticCamera::~SyntheticCamera()
{
    stop();
}

QString SyntheticCamera::name() const
{
    return QString::fromLatin1(deviceName);
}

QImage SyntheticCamera::pattern(QSize size, qint64 index)
{
    QImage image(size, QImage::Format_RGB32);
    static const QColor bars[] = { QColor(0xC0, 0xC0, 0xC0), QColor(0xC0, 0xC0, 0x00),
        QColor(0x00, 0xC0, 0xC0), QColor(0x00, 0xC0, 0x00), QColor(0xC0, 0x00, 0xC0),
        QColor(0xC0, 0x00, 0x00), QColor(0x00, 0x00, 0xC0) };
    constexpr int barCount = int(std::size(bars));
    QPainter painter(&image);
    const int width = size.width();
    // At least one pixel, so the divisions and remainders below never divide by zero. A width of
    // 1280 gives bars of 182 pixels and a cycle of 1274.
    const int barWidth = std::max(1, width / barCount);
    // The bars slide by a few pixels a frame and wrap, so every frame differs from the one before.
    const int shift = int((index * std::max(1, width / 240)) % (barWidth * barCount));
    // The part of a bar already pushed off the left edge. At width 1280 and index 40 the shift is
    // 200, so the offset is 18 and drawing starts at x = -18 with the second colour.
    const int offset = shift % barWidth;
    for (int i = 0; i * barWidth - offset < width; ++i)
        painter.fillRect(
            i * barWidth - offset, 0, barWidth, size.height(), bars[(shift / barWidth + i) % barCount]);
    // A white square travels along the bottom as a second, independent motion.
    const int square = std::max(4, size.height() / 8);
    const int travel = std::max(1, width - square);
    // A triangle wave that turns round at both edges. For 1280x720 the square is 90 and the travel
    // 1190; index 400 gives 1600, which is past 1190, so the square is drawn at 2380 - 1600 = 780.
    const int squareX = int((index * 4) % (2 * travel));
    painter.fillRect(
        squareX < travel ? squareX : 2 * travel - squareX, size.height() - square, square, square, Qt::white);
    return image;
}

bool SyntheticCamera::start(FrameHandler onFrame, ErrorHandler)
{
    // A second start keeps the running thread and its first handler; the new handler is dropped.
    if (m_worker)
        return true;
    // Held locally until the thread runs, so each early return closes whatever descriptors were
    // opened.
    auto worker = std::make_unique<Worker>();
    worker->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    worker->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (worker->stopFd < 0 || worker->timerFd < 0)
        return false;
    const double period = 1.0 / m_mode.framesPerSecond;
    // An absolute time for the CLOCK_MONOTONIC timer, so monotonicSeconds() has to read that same
    // clock.
    const double first = monotonicSeconds() + period;
    // Absolute deadlines: the rate does not drift with the time each frame takes.
    const itimerspec schedule { toTimespec(period), toTimespec(first) };
    if (timerfd_settime(worker->timerFd, TFD_TIMER_ABSTIME, &schedule, nullptr) != 0)
        return false;
    const int stopFd = worker->stopFd;
    const int timerFd = worker->timerFd;
    const QSize size = m_mode.size;
    worker->thread = std::thread([stopFd, timerFd, size, onFrame = std::move(onFrame)] {
        pthread_setname_np(pthread_self(), "corvelle.camera");
        pollfd fds[2] = { { timerFd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        qint64 index = 0;
        for (;;) {
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            // Checked before the timer, so no further frame is drawn once stop has been signalled,
            // even if both are ready.
            if (fds[1].revents)
                return;
            // The read gives the number of deadlines since the last read and rearms the poll.
            // After a slow handler it may be 3, and the index then advances by 3.
            uint64_t expirations = 0;
            if (!(fds[0].revents & POLLIN) || ::read(timerFd, &expirations, sizeof expirations) <= 0)
                continue;
            // Missed deadlines are skipped, like late frames of a real camera.
            index += qint64(expirations);
            const double hostTime = monotonicSeconds();
            if (onFrame)
                onFrame(pattern(size, index), hostTime);
        }
    });
    m_worker = std::move(worker);
    return true;
}

void SyntheticCamera::stop()
{
    if (!m_worker)
        return;
    // Signal, join, then reset: the thread still polls these descriptors until the join returns.
    signalEventFd(m_worker->stopFd);
    if (m_worker->thread.joinable())
        m_worker->thread.join();
    m_worker.reset();
}

} // namespace corvelle
