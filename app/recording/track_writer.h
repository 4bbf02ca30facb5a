#pragma once

#include "app/recording/recording_clock.h"
#include "core/model/geometry.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct AVFrame;

namespace corvelle {

// One BGRA picture from a capture back-end. `owner` keeps the pixels alive (a shared-memory buffer goes
// back to its pool when the last reference drops), so a frame costs no copy until it is converted.
struct VideoSample {
    int width = 0;
    int height = 0;
    int stride = 0;
    const uchar *bgra = nullptr;
    std::shared_ptr<const void> owner;
};

// Interleaved 32-bit float samples at 48 kHz.
struct AudioSample {
    std::vector<float> samples;
    int channels = 0;
};

// One media file of a take (screen.mov, camera.mov, mic.m4a, system.m4a) written from live samples on
// the take's recording time line. Appends only enqueue (a full queue is a counted drop, never a wait),
// so capture threads never wait for the disk; the file is made lazily from the first sample that maps
// to recording time. The movie is fragmented every second, so a process killed mid-take keeps every
// complete fragment; finish() writes the index. A writer is used for one file once.
// Video is H.264. A thread of its own converts each picture to the encoder's 4:2:0 as it comes, so the
// capture's buffer goes back at once and a stalled encoder finds the pictures queued at 1.5 bytes a
// pixel: a quarter-second stall loses none.
class TrackWriter
{
public:
    enum class Kind { screen, camera, audio };

    TrackWriter(QString path, Kind kind, std::shared_ptr<RecordingClock> clock);
    ~TrackWriter();
    TrackWriter(const TrackWriter &) = delete;
    TrackWriter &operator=(const TrackWriter &) = delete;

    void appendVideo(VideoSample sample, double hostTime);
    void appendImage(const QImage &image, double hostTime);
    void appendAudio(AudioSample sample, double hostTime);

    // Handles everything enqueued before it, holds the last video frame to endTime and completes the
    // file. `done` runs on the writer's thread with hasSamples(); callers hop back to their own thread.
    void finish(double endTime, std::function<void(bool hasSamples)> done);
    // finish() and wait for it; for tests and tools, never for the GUI thread.
    bool finishAndWait(double endTime);

    // An audio track that begins at the take's start: the time before its first buffer is silence. For
    // system sound: the monitor of a sink that plays nothing delivers nothing (up to seconds after it
    // connects), which is silence all the same. Call before the first sample.
    void setStartsWithTake(bool on) { m_startsWithTake = on; }

    // Called once, on the writer's thread, when writing fails after the file was made (disk full): the
    // file keeps what was written, later samples are dropped.
    void setErrorHandler(std::function<void(const QString &message)> handler);

    const QString &path() const { return m_path; }
    QString fileName() const;
    Kind kind() const { return m_kind; }
    bool hasSamples() const { return m_sampleCount.load() > 0; }
    int sampleCount() const { return m_sampleCount.load(); }
    int droppedCount() const { return m_dropped.load(); }
    std::optional<QString> failure() const;
    Size pixelSize() const;

    // Average bit rates of the video kinds, bit/s.
    static qint64 videoBitRate(Kind kind, int width, int height);
    // The libx264 preset of both video kinds: of the presets whose pictures of text and interface,
    // scrolled, keep an SSIM within 0.002 of libx265 ultrafast's at the screen's bit rate, the fastest
    // (bench/recording_preset_bench.sh).
    static constexpr const char *videoPreset = "ultrafast";
    // What the pictures waiting for the encoder may take: at 2560x1440, 43 of them, 0.7 s at 60 fps.
    static constexpr qint64 pictureQueueBudget = 240'000'000;

    // Keeps the encoder's thread busy for `duration`, as a loaded machine can; for tests and benchmarks.
    void stallEncoder(std::chrono::milliseconds duration);

private:
    struct Encoder;
    using Job = std::function<void()>;

    struct Converter;

    bool enqueue(Job job, bool bounded);
    // Runs `job` on the converter's thread, in order with the others; bounded: a full queue drops it.
    bool convertThen(Job job, bool bounded);
    void run();
    void runConverter();
    void handleVideo(AVFrame *picture, double hostTime);
    void handleAudio(const AudioSample &sample, double hostTime);
    void handleFinish(double endTime);
    void upkeep(bool idle);
    // The end of the take as far as it is known: the clock's end or the finish's end time.
    double endTime() const;
    void fail(const QString &message, bool afterStart);

    const QString m_path;
    const Kind m_kind;
    const std::shared_ptr<RecordingClock> m_clock;

    mutable std::mutex m_queueLock;
    std::condition_variable m_queueReady;
    std::deque<Job> m_queue;
    int m_boundedPending = 0;
    bool m_stopping = false;
    std::atomic<int> m_videoQueueLimit;

    // Video only: the pictures still to convert.
    std::mutex m_convertLock;
    std::condition_variable m_convertReady;
    std::deque<Job> m_convertQueue;
    int m_convertPending = 0;
    bool m_convertStopping = false;
    std::unique_ptr<Converter> m_converter; // converter-thread only

    mutable std::mutex m_stateLock; // guards m_failure, m_pixelSize, m_errorHandler for readers
    std::optional<QString> m_failure;
    Size m_pixelSize;
    std::function<void(const QString &)> m_errorHandler;

    std::atomic<int> m_sampleCount{0};
    std::atomic<int> m_dropped{0};
    std::atomic<double> m_endTime{std::numeric_limits<double>::infinity()};
    std::atomic<bool> m_startsWithTake{false};

    // Writer-thread only.
    std::unique_ptr<Encoder> m_encoder;
    bool m_finished = false;
    double m_lastPts = -1;

    std::thread m_thread;
    std::thread m_convertThread;
};

} // namespace corvelle
