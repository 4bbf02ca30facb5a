#include "app/document/project_upkeep.h"

#include "core/automation/zoom_generator.h"
#include "core/media/composition_reader.h"
#include "core/media/ffmpeg_util.h"
#include "core/media/media_asset.h"
#include "core/model/recording_timeline.h"
#include "core/storage/atomic_file.h"
#include "core/storage/project_library.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QPointer>
#include <QThreadPool>
#include <QtEndian>
#include <QTransform>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelle {

namespace {

constexpr int thumbnailSide = 640;
constexpr int thumbnailQuality = 80;
// The lock the recording engine holds on a take while it writes it.
const QString recordingLockName = QStringLiteral("recording.lock");

// The writing of a movie that stopped inside a fragment's header (a kill, a full disk) leaves a last box
// that runs past the end of the file, and no reader opens a file so cut: that box goes, so the fragments
// before it play. A cut picture box (mdat) stays: its whole pictures still play. Only a movie that opens
// with its file type and header boxes is touched.
void cutTornLastBox(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 size = file.size();
    qint64 at = 0;
    bool headerSeen = false;
    while (at < size) {
        if (!file.seek(at))
            return;
        const QByteArray head = file.read(16);
        quint64 boxSize = head.size() >= 8 ? qFromBigEndian<quint32>(head.constData()) : 0;
        const QByteArray type = head.mid(4, 4);
        if (boxSize == 1 && head.size() == 16)
            boxSize = qFromBigEndian<quint64>(head.constData() + 8);
        if (at == 0 && type != "ftyp")
            return;
        const bool torn = head.size() < 8 || (boxSize == 1 && head.size() < 16) || at + qint64(boxSize) > size;
        if (torn) {
            if (type == "mdat" || !headerSeen)
                return;
            file.close();
            QFile::resize(path, at);
            return;
        }
        if (boxSize == 0)
            return; // the last box, to the end of the file
        if (boxSize < 8)
            return; // not a movie's boxes: left to the reader
        headerSeen = headerSeen || type == "moov";
        at += qint64(boxSize);
    }
}

bool overlapsAsStored(const ZoomSegment &a, const ZoomSegment &b)
{
    return std::min(a.start, a.end) < std::max(b.start, b.end) && std::min(b.start, b.end) < std::max(a.start, a.end);
}

// Clockwise degrees that turn the stored picture upright, from the stream's display matrix.
double displayRotation(const QString &path)
{
    try {
        const ffmpeg::FormatContextPtr format = ffmpeg::openInput(path);
        const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return 0;
        const uint8_t *matrix = av_stream_get_side_data(format->streams[index], AV_PKT_DATA_DISPLAYMATRIX, nullptr);
        if (!matrix)
            return 0;
        const double rotation = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        return std::isfinite(rotation) ? rotation : 0;
    } catch (const Error &) {
        return 0;
    }
}

// The end of the last video packet, in seconds from the first: the length of a fragmented movie whose
// writer was killed before it could record a duration.
double lastVideoPacketEnd(const QString &path)
{
    try {
        const ffmpeg::FormatContextPtr format = ffmpeg::openInput(path);
        const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return 0;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const AVRational timeBase = format->streams[index]->time_base;
        ffmpeg::PacketPtr packet(av_packet_alloc());
        int64_t first = std::numeric_limits<int64_t>::max();
        int64_t last = std::numeric_limits<int64_t>::min();
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            // A packet whose bytes the kill cut off is flagged corrupt: it does not play.
            if (packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_CORRUPT)) {
                const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (time != AV_NOPTS_VALUE) {
                    first = std::min(first, time);
                    last = std::max(last, time + std::max<int64_t>(packet->duration, 0));
                }
            }
            av_packet_unref(packet.get());
        }
        if (last < first)
            return 0;
        return double(last - first) * av_q2d(timeBase);
    } catch (const Error &) {
        return 0;
    }
}

void clearMissing(const ProjectBundle &bundle, std::optional<QString> &file)
{
    if (file && !bundle.exists(*file))
        file.reset();
}

void writeQuietly(const ProjectBundle &bundle, const Project &project)
{
    try {
        bundle.writeProject(project);
    } catch (const Error &) {
        // The take stays as it was on disk and is tried again at the next start.
    }
}

} // namespace

void regenerateAutoZooms(Project &project, const QList<InputEvent> &events)
{
    const std::optional<Clip> main = project.mainClip();
    if (!main)
        return;
    QList<ZoomSegment> kept;
    for (const ZoomSegment &zoom : project.edits.zooms) {
        if (!zoom.isAuto)
            kept.append(zoom);
    }
    if (!project.edits.autoZoom.enabled) {
        project.edits.zooms = kept;
        return;
    }
    ZoomGenerator generator;
    generator.defaultScale = project.edits.autoZoom.defaultScale;
    generator.minScale = 1.3;
    generator.leadIn = 0.9;
    generator.holdAfter = 1.8;
    generator.maxClusterGap = 3.0;
    generator.maxClusterDistance = 0.22;
    generator.mergeGap = 1.2;
    generator.farTravel = 0.4;
    generator.minSegment = 1.0;
    generator.aspect = main->pixelSize.width / std::max(main->pixelSize.height, 1.0);
    QList<ZoomSegment> zooms = kept;
    for (const ZoomSegment &generated : generator.generate(events, combinedDuration(project))) {
        const bool overlapsManual = std::any_of(kept.begin(), kept.end(),
            [&generated](const ZoomSegment &manual) { return overlapsAsStored(manual, generated); });
        if (!overlapsManual)
            zooms.append(generated);
    }
    std::stable_sort(zooms.begin(), zooms.end(),
        [](const ZoomSegment &a, const ZoomSegment &b) { return a.start < b.start; });
    project.edits.zooms = zooms;
}

double screenMovieDuration(const QString &path)
{
    double container = 0;
    try {
        container = Asset::open(path)->duration().seconds();
    } catch (const Error &) {
        return 0;
    }
    // A killed take's last fragment may be announced but cut short: what can be read is what plays.
    const double readable = lastVideoPacketEnd(path);
    if (readable > 0)
        return readable;
    return std::isfinite(container) && container > 0 ? container : 0;
}

double playableScreenMovieDuration(const QString &path)
{
    // A write the disk filled in the middle of leaves the file's last packet cut short: it does not play,
    // yet a player would still find and show it. The file ends after its last whole packet instead.
    cutTornLastBox(path);
    qint64 wholeEnd = -1;
    bool torn = false;
    try {
        const ffmpeg::FormatContextPtr format = ffmpeg::openInput(path);
        ffmpeg::PacketPtr packet(av_packet_alloc());
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->flags & AV_PKT_FLAG_CORRUPT)
                torn = true;
            else if (packet->pos >= 0)
                wholeEnd = std::max(wholeEnd, qint64(packet->pos) + packet->size);
            av_packet_unref(packet.get());
        }
    } catch (const Error &) {
        return 0;
    }
    if (torn && wholeEnd > 0 && wholeEnd < QFileInfo(path).size())
        QFile::resize(path, wholeEnd);
    return screenMovieDuration(path);
}

bool writeThumbnail(const ProjectBundle &bundle)
{
    const std::optional<QString> path = bundle.file(BundleFile::screen);
    if (!path)
        return false;
    try {
        const std::shared_ptr<const Asset> asset = Asset::open(*path);
        const double duration = asset->duration().seconds();
        const double seconds = std::isfinite(duration) && duration > 0 ? std::min(duration / 2, 1.0) : 0;
        ImageGenerator generator(asset);
        QImage image = generator.copyImage(MediaTime(std::llround(seconds * 600), 600));
        if (image.isNull())
            return false;
        if (const double rotation = displayRotation(*path); rotation != 0)
            image = image.transformed(QTransform().rotate(rotation));
        if (image.width() > thumbnailSide || image.height() > thumbnailSide)
            image = image.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", thumbnailQuality))
            return false;
        AtomicFile::write(bundle.writableFile(BundleFile::thumbnail), bytes);
        return true;
    } catch (const Error &) {
        return false;
    }
}

QList<ProjectBundle> recoverInterruptedRecordings(const QString &folder)
{
    QList<ProjectBundle> recovered;
    ProjectLibrary::removeLeftovers(folder);
    bool takeRunning = false;
    for (const ProjectBundle &bundle : ProjectLibrary::interruptedBundles(folder)) {
        // Held by a live process: that take is being recorded right now. A dead holder's lock is stale
        // and taken over, whatever its age.
        QLockFile lock(QDir(bundle.url).filePath(recordingLockName));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) {
            takeRunning = true;
            continue;
        }
        Project project;
        try {
            project = bundle.readProject();
        } catch (const Error &) {
            continue;
        }
        std::optional<Clip> main = project.mainClip();
        if (!main)
            continue;
        try {
            bundle.finalizeEventJournal();
        } catch (const Error &) {
        }
        const std::optional<QString> screen = bundle.file(main->screenFile);
        if (screen)
            cutTornLastBox(*screen);
        const double duration = screen ? screenMovieDuration(*screen) : 0;
        project.status = ProjectStatus::recovered;
        if (duration > 0.2) {
            main->duration = duration;
            clearMissing(bundle, main->cameraFile);
            clearMissing(bundle, main->micFile);
            clearMissing(bundle, main->systemAudioFile);
            project.clips = { *main };
            regenerateAutoZooms(project, bundle.readEvents().events);
            writeQuietly(bundle, project);
            writeThumbnail(bundle);
            recovered.append(bundle);
        } else {
            main->duration = 0;
            project.clips = { *main };
            writeQuietly(bundle, project);
        }
    }
    // The space a take held beside its bundle, left by a quit or kill during the take.
    if (!takeRunning && !folder.isEmpty())
        QFile::remove(QDir(folder).filePath(QStringLiteral(".recording-reserve")));
    return recovered;
}

void recoverInterruptedRecordingsAsync(QObject *context, std::function<void(QList<ProjectBundle>)> done)
{
    QPointer<QObject> receiver(context);
    const QString folder = ProjectLibrary::defaultDirectory();
    QThreadPool::globalInstance()->start([receiver, folder, done = std::move(done)] {
        const QList<ProjectBundle> recovered = recoverInterruptedRecordings(folder);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, recovered, done] {
                if (receiver && done)
                    done(recovered);
            },
            Qt::QueuedConnection);
    });
}

void writeThumbnailAsync(const ProjectBundle &bundle, QObject *context, std::function<void()> done)
{
    QPointer<QObject> receiver(context);
    const bool wantsDone = context && done;
    QThreadPool::globalInstance()->start([receiver, wantsDone, bundle, done = std::move(done)] {
        writeThumbnail(bundle);
        if (!wantsDone)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done] {
                if (receiver)
                    done();
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvelle
