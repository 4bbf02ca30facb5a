#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

struct Clip;
struct ProjectBundle;

// The timeline's media previews on the joined recording time axis: small still frames of every
// recording's screen video and one audio level per 0.05 s. Loaded off the GUI thread; the lists are
// replaced whole on the GUI thread as each recording finishes. One per editor.
class TimelineAssets : public QObject {
    Q_OBJECT

public:
    struct Thumbnail {
        double time = 0; // joined source seconds
        QImage image;
    };

    static constexpr double peakInterval = 0.05;

    explicit TimelineAssets(QObject *parent = nullptr);
    ~TimelineAssets() override;

    const QList<Thumbnail> &thumbnails() const { return m_thumbnails; }
    // Levels in 0...1, peak i covering [i × 0.05, (i + 1) × 0.05); empty when all is silent.
    const QList<float> &peaks() const { return m_peaks; }
    const std::optional<QString> &loadedFor() const { return m_loadedFor; }

    // Starts loading for the project's clips in their order; a request with the key of the last one does
    // nothing, a new one empties both lists and stops the earlier load from publishing.
    void load(const ProjectBundle &bundle, const QList<Clip> &clips);
    // Replaces both lists at once outside any load (benches and tests fill the lanes with it).
    void setLists(QList<Thumbnail> thumbnails, QList<float> peaks);
    // The thumbnail nearest t (the earlier on a tie), or nothing without thumbnails.
    std::optional<QImage> thumbnail(double t) const;

    // bundle path, "|", then "ID-duration" per clip joined with "," (the duration's shortest text with at
    // least one digit after the point).
    static QString cacheKey(const ProjectBundle &bundle, const QList<Clip> &clips);

    // The rules of one recording's material, pure so they can be checked alone.
    struct Rules {
        // Between 2 and 60 request times, one per 4 s, at the middle of equal parts.
        static QList<double> thumbnailTimes(double duration);
        // duration / 0.05 rounded half away from zero; 0 for a negative or unusable duration, and never
        // more than 24 h of peaks for one recording.
        static qsizetype peakCount(double duration);
        // Float samples to 16-bit the way FFmpeg converts them (round to nearest, clip).
        static qint16 toS16(float sample);
        // Keeps the first n, or pads with zeros to n.
        static QList<float> fitted(QList<float> peaks, qsizetype n);
        // Divides by the maximum (when above 0) and caps at 1.
        static QList<float> normalised(QList<float> peaks);
    };
    // The running maximum over windows of 400 samples (0.05 s at 8000 Hz); an unfinished window at the
    // end is dropped.
    class PeakAccumulator {
    public:
        void add(const qint16 *samples, qsizetype count);
        const QList<float> &peaks() const { return m_peaks; }

    private:
        QList<float> m_peaks;
        int m_max = 0;
        int m_count = 0;
    };

    // The peaks of one audio file at 8000 Hz mono, normalised; empty when it cannot be read. Stops
    // early when `stop` turns true.
    static QList<float> readPeaks(const QString &path, const std::function<bool()> &stop = {});
    // The thumbnails of one screen file at the given times (relative), at most 240 px on the longer
    // side; frames that fail are skipped.
    static QList<Thumbnail> readThumbnails(const QString &path, double duration, const std::function<bool()> &stop = {});

Q_SIGNALS:
    void thumbnailsChanged();
    void peaksChanged();

private:
    friend class TimelineAssetsLoader;
    void publishThumbnails(quint64 generation, QList<Thumbnail> list);
    void publishPeaks(quint64 generation, QList<float> list);
    void startJobs(const ProjectBundle &bundle, const QList<Clip> &clips);

    QList<Thumbnail> m_thumbnails;
    QList<float> m_peaks;
    std::optional<QString> m_loadedFor;
    // Bumped by every new load; a result of an older one is dropped.
    quint64 m_generation = 0;
    // Set to stop the workers of the load under way.
    std::shared_ptr<std::atomic<bool>> m_stop;
    QList<class QThread *> m_threads;
};

} // namespace corvelle
