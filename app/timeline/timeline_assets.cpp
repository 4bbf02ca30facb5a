#include "app/timeline/timeline_assets.h"

#include "core/model/json_record.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace corvelle {

namespace {

QString durationText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

TimelineAssets::TimelineAssets(QObject *parent) : QObject(parent) {}

TimelineAssets::~TimelineAssets() = default;

QString TimelineAssets::cacheKey(const ProjectBundle &bundle, const QList<Clip> &clips)
{
    QStringList entries;
    entries.reserve(clips.size());
    for (const Clip &clip : clips)
        entries << JsonValues::encodeUuid(clip.id) + QLatin1Char('-') + durationText(clip.duration);
    return bundle.url + QLatin1Char('|') + entries.join(QLatin1Char(','));
}

void TimelineAssets::load(const ProjectBundle &bundle, const QList<Clip> &clips)
{
    const QString key = cacheKey(bundle, clips);
    if (m_loadedFor == key)
        return;
    m_loadedFor = key;
    ++m_generation;
    m_thumbnails.clear();
    m_peaks.clear();
    Q_EMIT thumbnailsChanged();
    Q_EMIT peaksChanged();
    startJobs(bundle, clips);
}

std::optional<QImage> TimelineAssets::thumbnail(double t) const
{
    if (m_thumbnails.isEmpty())
        return std::nullopt;
    const Thumbnail *best = &m_thumbnails.front();
    for (const Thumbnail &item : m_thumbnails)
        if (std::fabs(item.time - t) < std::fabs(best->time - t))
            best = &item;
    return best->image;
}

void TimelineAssets::publishThumbnails(quint64 generation, QList<Thumbnail> list)
{
    if (generation != m_generation)
        return;
    m_thumbnails = std::move(list);
    Q_EMIT thumbnailsChanged();
}

void TimelineAssets::publishPeaks(quint64 generation, QList<float> list)
{
    if (generation != m_generation)
        return;
    m_peaks = std::move(list);
    Q_EMIT peaksChanged();
}

void TimelineAssets::startJobs(const ProjectBundle &, const QList<Clip> &)
{
    // The media loaders come next; until then the lists stay empty.
}

} // namespace corvelle
