/*
 * Loads still frames and audio levels for a list of clips on two worker threads and hands them to
 * the owner's thread. Each worker walks the clips in order, takes a clip's result from a
 * process-wide cache or reads the file, and posts what it has gathered so far. A shared flag lets
 * workers give up early, and a generation number decides on arrival whether a result still counts.
 * The published lists are changed on the owner's thread and have no lock; the cache is shared
 * between threads and has one.
 */
#include "app/timeline/timeline_assets.h"

#include "core/model/json_record.h"
#include "core/model/project.h"
#include "core/storage/project_bundle.h"

#include "core/media/audio_reader.h"
#include "core/media/composition_reader.h"
#include "core/media/media_asset.h"
#include "core/media/media_time.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelle {

namespace {

// The shortest text that reads back as the same double: 5 becomes "5.0", while 2.5 and 1e+20 stay
// as they are. Infinity and NaN get no suffix.
QString durationText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

TimelineAssets::TimelineAssets(QObject *parent) : QObject(parent) {}

TimelineAssets::~TimelineAssets()
{
    // Raised before the waiting starts, so that workers leave at their next check instead of going
    // through the remaining clips. Each listed thread then gets up to 5 s of its own.
    if (m_stop)
        *m_stop = true;
    // Each finished worker deletes itself through this object's queued call, which dies with it: the
    // ones still listed are deleted here, or once they finish should they outlast the wait.
    for (QThread *thread : std::as_const(m_threads)) {
        if (thread->wait(5000))
            delete thread;
        else
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    }
}

QString TimelineAssets::cacheKey(const ProjectBundle &bundle, const QList<Clip> &clips)
{
    QStringList entries;
    entries.reserve(clips.size());
    // Clips enter in list order, so a reorder gives another key, as does a changed duration. The
    // file names are not part of it.
    for (const Clip &clip : clips)
        entries << JsonValues::encodeUuid(clip.id) + QLatin1Char('-') + durationText(clip.duration);
    return bundle.url + QLatin1Char('|') + entries.join(QLatin1Char(','));
}

void TimelineAssets::load(const ProjectBundle &bundle, const QList<Clip> &clips)
{
    const QString key = cacheKey(bundle, clips);
    if (m_loadedFor == key)
        return;
    // Remembered before any result is in, so a repeated request is ignored while the first is
    // still loading.
    m_loadedFor = key;
    // Must come before startJobs, which copies the number into its workers. Results still queued
    // from the earlier load then no longer match.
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
    // The list is in ascending time: the nearest is the first at or after t or the one before it.
    const auto after = std::lower_bound(m_thumbnails.cbegin(), m_thumbnails.cend(), t,
        [](const Thumbnail &item, double time) { return item.time < time; });
    if (after == m_thumbnails.cbegin())
        return after->image;
    if (after == m_thumbnails.cend())
        return std::prev(after)->image;
    const auto before = std::prev(after);
    // With frames at 2 and 6, t = 5 picks 6; t = 4 is a tie, and the strict comparison keeps 2.
    return std::fabs(after->time - t) < std::fabs(before->time - t) ? after->image : before->image;
}

void TimelineAssets::setLists(QList<Thumbnail> thumbnails, QList<float> peaks)
{
    // Raised although no job starts here: results still queued from a running load then miss, and
    // cannot overwrite these lists. m_loadedFor stays, so a later load with the same key leaves
    // them in place.
    ++m_generation;
    if (m_stop)
        *m_stop = true;
    m_thumbnails = std::move(thumbnails);
    m_peaks = std::move(peaks);
    Q_EMIT thumbnailsChanged();
    Q_EMIT peaksChanged();
}

void TimelineAssets::publishThumbnails(quint64 generation, QList<Thumbnail> list)
{
    // Runs on the thread that also changes m_generation, so the comparison needs no lock. The stop
    // flag alone would not do, since a result can already be queued when the flag is raised.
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

// ---- Rules ----

QList<double> TimelineAssets::Rules::thumbnailTimes(double duration)
{
    QList<double> times;
    if (!std::isfinite(duration) || duration < 0)
        return times;
    const double quarter = duration * 0.25;
    // Compared as a double before the cast, because converting a value too large for the integer
    // type is undefined.
    const qint64 raw = quarter < 60 ? qint64(quarter) : 60;
    // 20 s gives 5 parts and the times 2, 6, 10, 14 and 18. 3 s gives 0, raised to 2, and the
    // times 0.75 and 2.25. Past 240 s the count stays at 60 and the parts grow longer.
    const qint64 n = std::clamp<qint64>(raw, 2, 60);
    for (qint64 i = 0; i < n; ++i)
        times << (i + 0.5) * duration / double(n);
    return times;
}

qsizetype TimelineAssets::Rules::peakCount(double duration)
{
    // Our bound: one recording fills at most 24 h of peaks, so a bad duration cannot exhaust memory.
    constexpr double maxSeconds = 24 * 3600;
    if (!std::isfinite(duration) || !(duration > 0))
        return 0;
    // 7.03 s is 140.6 intervals and gives 141 peaks; the 24 h bound gives 1,728,000.
    return qsizetype(std::round(std::min(duration, maxSeconds) / peakInterval));
}

qint16 TimelineAssets::Rules::toS16(float sample)
{
    // Tested first, because std::clamp hands NaN back unchanged and casting it to an integer is
    // undefined.
    if (std::isnan(sample))
        return 0;
    const double scaled = std::nearbyint(double(sample) * 32768.0);
    // Clamped while still a double, so the cast stays in range. A sample of 1.0 scales to 32768,
    // one too many, and becomes 32767; -1.0 fits as -32768.
    return qint16(std::clamp(scaled, -32768.0, 32767.0));
}

QList<float> TimelineAssets::Rules::fitted(QList<float> peaks, qsizetype n)
{
    n = std::max<qsizetype>(n, 0);
    if (peaks.size() > n)
        peaks.resize(n);
    else
        peaks.resize(n, 0.0f);
    return peaks;
}

QList<float> TimelineAssets::Rules::normalised(QList<float> peaks)
{
    if (peaks.isEmpty())
        return peaks;
    const float top = *std::max_element(peaks.begin(), peaks.end());
    // A silent list goes back as it is, which also avoids dividing by 0. Otherwise 0.1 and 0.4
    // become 0.25 and 1. readPeaks calls this once per file, so a quiet recording reaches the same
    // height as a loud one.
    if (!(top > 0))
        return peaks;
    for (float &p : peaks)
        p = std::min(p / top, 1.0f);
    return peaks;
}

void TimelineAssets::PeakAccumulator::add(const qint16 *samples, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const int v = samples[i];
        // The magnitude of -32768 is 32768, which would give a level slightly above 1, so it
        // counts as 32767.
        const int magnitude = v == -32768 ? 32767 : std::abs(v);
        m_max = std::max(m_max, magnitude);
        // The count and the maximum outlive the call, so a window may begin in one block and end
        // in the next.
        if (++m_count == 400) {
            m_peaks << float(m_max) / 32767.0f;
            m_max = 0;
            m_count = 0;
        }
    }
}

// ---- Readers ----

QList<float> TimelineAssets::readPeaks(const QString &path, const std::function<bool()> &stop)
{
    try {
        AudioReader reader(path, AudioReader::Options {8000, 1});
        PeakAccumulator accumulator;
        std::vector<float> block(8000);
        std::vector<qint16> samples(block.size());
        for (;;) {
            // Asked once per block, so at most 8000 frames, one second of audio, are read after a
            // stop request.
            if (stop && stop())
                return {};
            const int64_t frames = reader.read(block.data(), int64_t(block.size()));
            if (frames <= 0)
                break;
            for (int64_t i = 0; i < frames; ++i)
                samples[size_t(i)] = Rules::toS16(block[size_t(i)]);
            accumulator.add(samples.data(), qsizetype(frames));
        }
        return Rules::normalised(accumulator.peaks());
    } catch (const std::exception &) {
        // A failure part way through also gives up the levels collected before it, unlike
        // readThumbnails, which keeps the frames it has.
        return {};
    }
}

QList<TimelineAssets::Thumbnail> TimelineAssets::readThumbnails(const QString &path, double duration,
    const std::function<bool()> &stop)
{
    QList<Thumbnail> list;
    try {
        // Half a second either way is close enough: a key frame that near needs no decoding on, and the
        // picture is made at most 240 px a side in the conversion itself.
        ImageGenerator generator(Asset::open(path),
            ImageGenerator::AssetOptions {MediaTime(300, 600), MediaTime(300, 600), QSize(240, 240)});
        for (double t : Rules::thumbnailTimes(duration)) {
            // A stopped read returns an empty list that looks the same as a failed one, so the
            // caller has to ask the flag again before using it.
            if (stop && stop())
                return {};
            try {
                const QImage image = generator.copyImage(MediaTime::fromSeconds(t, 600));
                // Filed under the requested time, not the time of the frame found, so the list
                // stays ascending, as the binary search in thumbnail() needs.
                if (!image.isNull())
                    list << Thumbnail {t, image};
            } catch (const std::exception &) {
            }
        }
    } catch (const std::exception &) {
    }
    return list;
}

namespace {

// One clip's share of a load, with its start on the joined time axis. Both workers get their own
// copy of the job list, so neither reaches back to the caller's clips.
struct Job {
    std::optional<QString> screen;
    std::optional<QString> audio;
    double duration = 0;
    double offset = 0;
};

// Per-clip results, shared by every editor of the process: a reorder or a reopen reuses them. Keyed
// by the file's canonical path, size and modification time and the clip's duration; the least
// recently used go past 256 MB.
class ClipCache {
public:
    static ClipCache &shared()
    {
        // Built on first use; the language guarantees that two workers arriving together still
        // create it once.
        static ClipCache cache;
        return cache;
    }
    static QString key(const QString &kind, const QString &path, double duration)
    {
        // A missing file gives an empty key, which callers take to mean that there is nothing to
        // look up. Size and modification time give a rewritten file a new key; the entry under the
        // old one stays until it is trimmed. 17 digits tell any two doubles apart.
        const QFileInfo info(path);
        if (!info.exists())
            return {};
        return kind + QLatin1Char('|') + info.canonicalFilePath() + QLatin1Char('|') + QString::number(info.size())
            + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
            + QString::number(duration, 'g', 17);
    }
    std::optional<QList<TimelineAssets::Thumbnail>> thumbnails(const QString &key)
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_thumbs.find(key);
        if (it == m_thumbs.end())
            return std::nullopt;
        // Makes this the most recently used entry, so trim reaches it last.
        it->used = ++m_clock;
        return it->value;
    }
    std::optional<QList<float>> peaks(const QString &key)
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_peaks.find(key);
        if (it == m_peaks.end())
            return std::nullopt;
        it->used = ++m_clock;
        return it->value;
    }
    void put(const QString &key, const QList<TimelineAssets::Thumbnail> &value)
    {
        qint64 bytes = 0;
        for (const auto &t : value)
            bytes += t.image.sizeInBytes();
        QMutexLocker lock(&m_mutex);
        // Replaces an entry already stored under the key. trim relies on the lock taken above and
        // does not take it itself.
        m_thumbs.insert(key, {value, bytes, ++m_clock});
        trim();
    }
    void put(const QString &key, const QList<float> &value)
    {
        QMutexLocker lock(&m_mutex);
        m_peaks.insert(key, {value, qint64(value.size()) * 4, ++m_clock});
        trim();
    }

private:
    template <class T> struct Entry {
        T value;
        qint64 bytes = 0;
        quint64 used = 0;
    };
    // Each round adds up both tables and drops the one entry with the lowest use number, until the
    // total fits. Pictures and levels share one clock, so they compete by age alone: at 200 MB
    // plus 80 MB the oldest entry goes, whichever table holds it. A single entry above the limit
    // is dropped as well.
    void trim()
    {
        constexpr qint64 limit = 256ll * 1024 * 1024;
        for (;;) {
            qint64 total = 0;
            quint64 oldest = std::numeric_limits<quint64>::max();
            QString oldestKey;
            bool oldestThumb = false;
            for (auto it = m_thumbs.cbegin(); it != m_thumbs.cend(); ++it) {
                total += it->bytes;
                if (it->used < oldest) {
                    oldest = it->used;
                    oldestKey = it.key();
                    oldestThumb = true;
                }
            }
            for (auto it = m_peaks.cbegin(); it != m_peaks.cend(); ++it) {
                total += it->bytes;
                if (it->used < oldest) {
                    oldest = it->used;
                    oldestKey = it.key();
                    oldestThumb = false;
                }
            }
            if (total <= limit || oldestKey.isEmpty())
                return;
            if (oldestThumb)
                m_thumbs.remove(oldestKey);
            else
                m_peaks.remove(oldestKey);
        }
    }

    QMutex m_mutex;
    QHash<QString, Entry<QList<TimelineAssets::Thumbnail>>> m_thumbs;
    QHash<QString, Entry<QList<float>>> m_peaks;
    // Counts uses, not time; read and raised under m_mutex.
    quint64 m_clock = 0;
};

std::optional<QString> existingFile(const ProjectBundle &bundle, const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    // A name leading out of the bundle reads as a missing file.
    return bundle.file(*name);
}

} // namespace

void TimelineAssets::startJobs(const ProjectBundle &bundle, const QList<Clip> &clips)
{
    // The old flag is raised and then replaced, not reset. Earlier workers hold their own
    // reference and must go on seeing true, while the new ones start from false.
    if (m_stop)
        *m_stop = true;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The ones still stopping are waited for on destruction; finished ones take themselves off the list.
    QList<Job> jobs;
    double offset = 0;
    for (const Clip &clip : clips) {
        Job job;
        job.screen = existingFile(bundle, clip.screenFile);
        // System audio counts only when the clip names no microphone file. A microphone file that
        // is named but missing is not replaced by it.
        job.audio = existingFile(bundle, clip.micFile ? clip.micFile : clip.systemAudioFile);
        job.duration = clip.duration;
        job.offset = offset;
        jobs << job;
        // Grows by the stated duration even when files are missing, so clips of 10, 5 and 8 s
        // start at 0, 10 and 15.
        offset += clip.duration;
    }
    const quint64 generation = m_generation;
    const auto stop = m_stop;
    const auto stopped = [stop] { return stop->load(); };
    // The workers capture this guarded pointer instead of a bare this, because they can outlast
    // the object when the destructor's wait runs out.
    QPointer<TimelineAssets> self(this);

    QThread *thumbs = QThread::create([jobs, generation, stopped, self] {
        QList<Thumbnail> accumulator;
        for (const Job &job : jobs) {
            if (stopped())
                return;
            QList<Thumbnail> list;
            const QString key = job.screen ? ClipCache::key(QStringLiteral("t"), *job.screen, job.duration) : QString();
            if (const auto cached = key.isEmpty() ? std::nullopt : ClipCache::shared().thumbnails(key)) {
                list = *cached;
            } else if (job.screen) {
                list = readThumbnails(*job.screen, job.duration, stopped);
                // Asked again before caching: a stopped read comes back empty and would otherwise
                // be kept as this clip's result.
                if (stopped())
                    return;
                if (!key.isEmpty())
                    ClipCache::shared().put(key, list);
            }
            // Cached times are relative to their clip. The offset is added to a local copy, so the
            // same entry still fits when the clip moves to another place.
            for (Thumbnail &t : list) {
                t.time += job.offset;
                accumulator << t;
            }
            // Sends everything gathered so far, because publishing replaces the whole list.
            QMetaObject::invokeMethod(self, [self, generation, accumulator] {
                if (self)
                    self->publishThumbnails(generation, accumulator);
            });
        }
    });
    QThread *peaks = QThread::create([jobs, generation, stopped, self] {
        QList<float> accumulator;
        for (const Job &job : jobs) {
            if (stopped())
                return;
            const qsizetype n = Rules::peakCount(job.duration);
            QList<float> list;
            const bool present = job.audio && QFileInfo::exists(*job.audio);
            const QString key = present ? ClipCache::key(QStringLiteral("p"), *job.audio, job.duration) : QString();
            if (const auto cached = key.isEmpty() ? std::nullopt : ClipCache::shared().peaks(key)) {
                list = *cached;
            } else if (present) {
                list = readPeaks(*job.audio, stopped);
                if (stopped())
                    return;
                list = Rules::fitted(list, n);
                ClipCache::shared().put(key, list);
            }
            // Runs for clips without audio too, where the empty list becomes n zeros. A silent
            // clip of 10 s adds 200 of them, so the next clip's levels start at index 200, in line
            // with its pictures.
            accumulator += Rules::fitted(list, n);
            const bool sound = std::any_of(accumulator.cbegin(), accumulator.cend(), [](float v) { return v > 0; });
            // Silence so far goes out as an empty list, but the accumulator keeps its zeros. Once
            // a later clip has sound, the list is published with them in front.
            QList<float> published = sound ? accumulator : QList<float>();
            QMetaObject::invokeMethod(self, [self, generation, published] {
                if (self)
                    self->publishPeaks(generation, published);
            });
        }
    });
    for (QThread *thread : {thumbs, peaks}) {
        // Taken off the list in the same step that deletes it, so the list never holds a deleted worker
        // (a deferred delete can run before a queued call posted after it).
        connect(thread, &QThread::finished, this, [this, thread] {
            m_threads.removeAll(thread);
            thread->deleteLater();
        });
        m_threads << thread;
        // Started after the connection is made, so a worker that ends at once is still taken off
        // the list.
        thread->start(QThread::LowPriority);
    }
}

} // namespace corvelle
