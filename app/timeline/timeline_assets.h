#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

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
    // The thumbnail nearest t (the earlier on a tie), or nothing without thumbnails.
    std::optional<QImage> thumbnail(double t) const;

    // bundle path, "|", then "ID-duration" per clip joined with "," (the duration's shortest text with at
    // least one digit after the point).
    static QString cacheKey(const ProjectBundle &bundle, const QList<Clip> &clips);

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
};

} // namespace corvelle
