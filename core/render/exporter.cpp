/*
 * Turns a composition into a movie or GIF file. The job's settings are checked first, then frames
 * and sound are pulled from an ExportSource into a hidden temporary file beside the output, and a
 * rename puts it in place once it is complete. Movies are cut into two-second segments that
 * several threads render and encode at once, with one more thread for sound, while a GIF is
 * written frame by frame on the calling thread. Cancelling travels through tokens down to the
 * readers, and on failure or cancel the temporary is removed and an exception reports why.
 */
#include "core/render/exporter.h"

#include "core/media/composition_reader.h"
#include "core/media/video_writer.h"
#include "core/media/yuv_frame.h"
#include "core/render/gif_writer.h"
#include "core/render/render_scene.h"
#include "core/render/scene_box.h"
#include "core/render/svg_shape.h"
#include "core/storage/atomic_file.h"
#include "core/storage/file_copy.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle {

namespace {

// Used to turn the video's length into a number of stereo sample frames: 1.5 s is 72000.
constexpr int kAudioRate = 48000;

QString frameDetail(qint64 frameIndex, qint64 fps, const QString &why)
{
    // Frame 45 at 30 fps reads as 1.500 s. Both values go into one arg call, so a percent sign
    // with a digit inside `why` is not taken for a placeholder.
    return QStringLiteral("the frame at %1 s could not be rendered (%2)")
        .arg(QString::number(double(frameIndex) / double(fps), 'f', 3), why);
}

// Progress over frames finished by several workers: the fraction of the run of finished frames from
// the start, so a fast later segment never makes progress jump ahead and then seem to go back.
class ContiguousProgress {
public:
    // The number of segments is rounded up: 250 frames in segments of 60 make five counters, the
    // last for 10 frames.
    ContiguousProgress(qint64 totalFrames, qint64 framesPerSegment, const Exporter::Progress &report)
        : m_total(std::max<qint64>(1, totalFrames))
        , m_perSegment(framesPerSegment)
        , m_done(size_t((m_total + framesPerSegment - 1) / framesPerSegment), 0)
        , m_report(report)
    {
    }

    void frameDone(qint64 frameIndex)
    {
        // The callback runs under this lock, so reports come one at a time and in rising order. It
        // must not call back into frameDone, and a slow one holds up the workers.
        std::lock_guard lock(m_mutex);
        const size_t segment = size_t(frameIndex / m_perSegment);
        if (segment >= m_done.size())
            return;
        ++m_done[segment];
        qint64 run = 0;
        // Counts up to and including the first unfinished segment. With 120 frames in segments of
        // 60, 30 done in the first and 50 in the second count as 30, or 0.25; once the first is
        // full the run is 60 + 50.
        for (size_t s = 0; s < m_done.size(); ++s) {
            run += m_done[s];
            const qint64 full = std::min(m_perSegment, m_total - qint64(s) * m_perSegment);
            if (m_done[s] < full)
                break;
        }
        // Held below 1 because the file still has to be finished and renamed; exportSource reports
        // 1.0 after that.
        const double fraction = std::min(double(run) / double(m_total), 0.999);
        if (fraction > m_last) {
            m_last = fraction;
            if (m_report)
                m_report(fraction);
        }
    }

private:
    std::mutex m_mutex;
    // Must stay declared before m_done, whose size is worked out from it during construction.
    qint64 m_total;
    qint64 m_perSegment;
    std::vector<qint64> m_done;
    double m_last = 0;
    Exporter::Progress m_report;
};

// The longest export; more is a bogus duration or speed in the project, refused before anything is
// allocated for it.
constexpr double kLongestExportSeconds = 24 * 3600;
// Anything shorter is refused as empty; from here up the frame count is rounded up to at least
// one.
constexpr double kShortestExportSeconds = 0.001;

// Temporaries have short names of their own (any name the file system takes for the output must
// still be exportable) carrying the writer's process id, so the next export into the folder can
// remove what a killed one left.
const QString kTemporaryPrefix = QStringLiteral(".wendlow-export-");

QString temporaryPathFor(const QString &output)
{
    // The temporary sits in the output's own folder so that the final rename stays within one file
    // system. The name ends in the process id, eight hex digits and ".part", a form the pattern in
    // removeOrphanedTemporaries has to match.
    return QFileInfo(output).absolutePath() + QLatin1Char('/') + kTemporaryPrefix
           + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
           + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".part");
}

void removeOrphanedTemporaries(const QString &folder)
{
    // The whole name must match, so other files that merely share the prefix are left out. The
    // group captures the process id of the export that wrote the file.
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(kTemporaryPrefix) + QStringLiteral("([0-9]{1,10})-[0-9a-f]{8}\\.part")));
    FileCopy::removeOrphans(folder, kTemporaryPrefix + QStringLiteral("*.part"), name);
}

// Memory the system can give without swapping (MemAvailable), 0 when unknown.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report no size, so the text is read to its end instead of by length. The
    // value is padded with spaces and given in units of 1024 bytes, hence the trim and the factor.
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

// Takes the smaller of what the cores and the memory allow, and at least 1. With 16 cores the
// first limit is 4. At 1920 by 1080 with one track a worker counts as about 308 MB, so 2 GB
// available lowers that to 3, and a second decoded track lowers it to 2.
int Exporter::segmentWorkers(int cores, qint64 availableBytes, int width, int height, int decodedVideoTracks)
{
    // One libx264 instance keeps about three cores busy, so a worker per three cores; beyond four the
    // instances only crowd each other and hold more frames.
    int workers = std::clamp(cores / 3, 1, 4);
    // Each worker holds its encoder's frames and lookahead and its reader's decoders and frames in
    // flight: about 300 MB at 1080p, growing with the picture. Use at most half of what is free.
    if (availableBytes > 0) {
        // Each further track decoded at once (a camera, an overlay lane) holds its decoder's frames too.
        const double perWorker = 80e6 + 110.0 * double(width) * double(height)
            + std::max(0, decodedVideoTracks - 1) * (40e6 + 30.0 * double(width) * double(height));
        workers = std::clamp(int(double(availableBytes) / 2 / perWorker), 1, workers);
    }
    return workers;
}

namespace {

// Reads the frames from `first` up to but not including `end` through a CompositionReader of its
// own, so that segments can be read side by side.
class CompositionFrames : public ExportSource::FrameReader {
public:
    CompositionFrames(std::shared_ptr<const Composition> composition, const VideoComposition &video,
                      qint64 first, qint64 end, int compositors, bool yuvFrames, const CancelToken &cancel)
        : m_frame(video.frameDuration)
    {
        CompositionReader::Options options;
        options.cancel = cancel;
        options.readAudio = false;
        options.compositorInstances = compositors;
        options.yuvFrames = yuvFrames;
        // Several of these readers run at once, each beside its own encoder: one decoder thread
        // each keeps up and holds the fewest frames.
        if (yuvFrames)
            options.decoderThreads = 1;
        m_reader = std::make_unique<CompositionReader>(std::move(composition), video, std::nullopt, options);
        // Times are whole multiples of the frame duration, so neighbouring segments meet exactly,
        // without rounding. At 1/30 s per frame, frames 60 to 120 start at 60/30 and last 60/30.
        const MediaTime start(first * m_frame.value, m_frame.timeScale);
        m_reader->setTimeRange(MediaTimeRange(start, MediaTime((end - first) * m_frame.value, m_frame.timeScale)));
        m_reader->startReading();
    }

    // For callers that need a QImage whichever form the reader delivers; the GIF export uses it
    // and insists on 32-bit pixels.
    bool next(qint64 frameIndex, QImage &frame) override
    {
        std::shared_ptr<const YuvFrame> yuv;
        if (!nextEncodable(frameIndex, frame, yuv))
            return false;
        if (yuv)
            frame = yuv->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return true;
    }

    // The index is ignored: samples come in reading order, so callers must ask for frames one
    // after another from the first. On success either `yuv` is set or it is null and `frame` holds
    // the picture.
    bool nextEncodable(qint64, QImage &frame, std::shared_ptr<const YuvFrame> &yuv) override
    {
        std::optional<VideoSample> sample = m_reader->copyNextVideoSample();
        if (!sample) {
            // No sample means either the end or a failure. Throwing on failure keeps a broken
            // recording from passing as a short one; otherwise false is returned, so callers check
            // for cancellation themselves.
            if (m_reader->status() == CompositionReader::Status::failed) {
                const auto error = m_reader->error();
                throw Error(error ? error->message() : QStringLiteral("reader failed"));
            }
            return false;
        }
        yuv = std::move(sample->yuv);
        if (!yuv)
            frame = std::move(sample->image);
        return true;
    }

private:
    MediaTime m_frame;
    std::unique_ptr<CompositionReader> m_reader;
};

// Reads the mixed sound of the whole composition in chunks, with video reading switched off.
class CompositionAudio : public ExportSource::AudioReader {
public:
    CompositionAudio(std::shared_ptr<const Composition> composition, const AudioMix &mix, const CancelToken &cancel)
    {
        CompositionReader::Options options;
        options.cancel = cancel;
        options.readVideo = false;
        options.audioChunkFrames = 4800;
        m_reader = std::make_unique<CompositionReader>(std::move(composition), std::nullopt, mix, options);
        m_reader->startReading();
    }

    // An empty vector marks the end of the sound; a failed reader throws instead.
    std::vector<float> next() override
    {
        std::optional<AudioSample> sample = m_reader->copyNextAudioSample();
        if (!sample) {
            if (m_reader->status() == CompositionReader::Status::failed) {
                const auto error = m_reader->error();
                throw Error(error ? error->message() : QStringLiteral("reader failed"));
            }
            return {};
        }
        return std::move(sample->samples);
    }

private:
    std::unique_ptr<CompositionReader> m_reader;
};

} // namespace

// Wraps a composition in factories that open readers on demand. The composition must not be null,
// as it is used at once.
ExportSource ExportSource::fromComposition(std::shared_ptr<const Composition> composition, VideoComposition video,
                                           std::optional<AudioMix> audioMix, int compositorsPerReader, bool yuvFrames)
{
    ExportSource source;
    source.durationSeconds = composition->duration().seconds();
    // Tracks drawn throughout decode all along; of the others (overlay lanes) one is drawn at a time.
    int throughout = 0;
    bool others = false;
    for (const CompositionTrack *track : composition->tracks(MediaType::video)) {
        bool always = true;
        // A null instruction does not count against a track, and one instruction that doesn't draw
        // the track throughout is enough to move it to the others.
        for (const auto &instruction : video.instructions)
            always = always && (!instruction || instruction->drawsThroughout(track->trackID()));
        if (always)
            ++throughout;
        else
            others = true;
    }
    // For example, a screen and a camera shown all along plus three overlay lanes count as 2 + 1 =
    // 3 tracks decoded at once. This feeds the memory estimate in segmentWorkers.
    source.decodedVideoTracks = std::max(1, throughout + (others ? 1 : 0));
    // Captured by value, since the factory outlives this call. Movie workers call it from several
    // threads at once, and each call builds a separate reader.
    source.openFrames = [composition, video, compositorsPerReader, yuvFrames](qint64 first, qint64 end, const CancelToken &cancel) {
        return std::unique_ptr<FrameReader>(
            new CompositionFrames(composition, video, first, end, compositorsPerReader, yuvFrames, cancel));
    };
    // Without audio tracks openAudio stays empty, which exportMovie takes to mean a file without
    // sound.
    if (!composition->tracks(MediaType::audio).isEmpty()) {
        const AudioMix mix = audioMix.value_or(AudioMix{});
        source.openAudio = [composition, mix](const CancelToken &cancel) {
            return std::unique_ptr<AudioReader>(new CompositionAudio(composition, mix, cancel));
        };
    }
    return source;
}

ExportJobSpec::ExportJobSpec(ExportSettings settings, CanvasAspect canvasAspect, QString output)
    : settings(settings)
    , canvasAspect(canvasAspect)
    , output(std::move(output))
{
}

QSizeF ExportJobSpec::renderSize() const
{
    // A GIF ignores the chosen resolution and has a short side of 540, just as fps() fixes its
    // rate at 15.
    const int side = settings.format == ExportFormat::gif ? 540 : shortSide(settings.resolution);
    return canvasSize(canvasAspect, side).toQSizeF();
}

qint64 ExportJobSpec::fps() const
{
    return settings.format == ExportFormat::gif ? 15 : settings.fps;
}

// The preset's base rate applies to 1920 by 1080 (2073600 pixels) and scales with the pixel count,
// so 3840 by 2160 gets four times as much. Rates of 50 fps and up add 40 percent and HEVC takes 35
// percent off: the `better` preset at 1080p, 60 fps and HEVC comes to about 10 million bits per
// second.
qint64 ExportJobSpec::videoBitrate() const
{
    const QSizeF size = renderSize();
    double base = 18'000'000;
    if (settings.quality == QualityPreset::clientShare)
        base = 7'000'000;
    else if (settings.quality == QualityPreset::better)
        base = 11'000'000;
    const double rateFactor = settings.fps > 49 ? 1.4 : 1.0;
    const double codecFactor = settings.codec == VideoCodecChoice::hevc ? 0.65 : 1.0;
    return qint64(((size.width() * size.height() / 2073600.0) * base) * rateFactor * codecFactor);
}

int ExportJobSpec::audioBitrate() const
{
    return settings.quality == QualityPreset::best ? 256'000 : 160'000;
}

void ExportJobSpec::checkFrameRate() const
{
    // A zero rate would make the key frame interval zero, and exportMovie divides by it. GIF jobs
    // pass whatever settings.fps holds, because fps() is 15 for them.
    if (fps() < 1 || fps() > 240)
        throw ExportError::cannotRead(
            QStringLiteral("the frame rate %1 is outside 1 to 240 frames per second").arg(settings.fps));
}

// The message is the full sentence for the user; the detail keeps the bare reason without the
// prefix.
ExportError::ExportError(Kind kind, QString detail, QString message)
    : Error(std::move(message))
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}

ExportError ExportError::cannotRead(const QString &detail)
{
    return ExportError(Kind::cannotRead, detail, QStringLiteral("Couldn't read the project: ") + detail);
}

ExportError ExportError::cannotWrite(const QString &detail)
{
    return ExportError(Kind::cannotWrite, detail, QStringLiteral("Couldn't write the file: ") + detail);
}

// Has the kind cannotRead but a message of its own, without that kind's usual prefix.
ExportError ExportError::emptyVideo()
{
    return ExportError(Kind::cannotRead, QStringLiteral("the video would be empty"),
                       QStringLiteral("The video would be empty."));
}

ExportError ExportError::cancelled()
{
    return ExportError(Kind::cancelled, {}, QStringLiteral("Export cancelled."));
}

Exporter::Exporter() = default;

Exporter::Exporter(CancelToken cancel)
    : m_cancel(std::move(cancel))
{
}

void Exporter::cancel()
{
    // Returns at once without waiting; the running export notices the token, removes its temporary
    // and throws the cancelled error.
    m_cancel.cancel();
}

bool Exporter::isCancelled() const
{
    return m_cancel.isCancelled();
}

// Zero and negative lengths count as empty. NaN is not finite, so it skips that test and is
// refused as too long by lengthRefusal.
void ExportJobSpec::checkDuration(double seconds)
{
    // A speed of 1e308 leaves nothing of the recordings: that is no video, not a success.
    if (std::isfinite(seconds) && seconds < kShortestExportSeconds)
        throw ExportError::emptyVideo();
    if (const std::optional<QString> why = lengthRefusal(seconds))
        throw ExportError::cannotRead(*why);
}

std::optional<QString> ExportJobSpec::lengthRefusal(double seconds)
{
    // Exactly 24 hours is still accepted; 90000 s is refused as 25 hours. The comparison is false
    // for NaN, which therefore ends in the message without a number.
    if (seconds <= kLongestExportSeconds)
        return std::nullopt;
    return std::isfinite(seconds)
        ? QStringLiteral("the video would last %1 hours; an export can last at most 24 hours")
              .arg(QString::number(seconds / 3600, 'g', 4))
        : QStringLiteral("the video would be too long; an export can last at most 24 hours");
}

void Exporter::exportComposition(const BuiltComposition &built, const ExportJobSpec &spec, const Progress &progress)
{
    // exportSource makes these checks again, but here they must come before the rate and the
    // composition are used to build the source.
    spec.checkFrameRate();
    ExportJobSpec::checkDuration(built.duration.seconds());
    if (!built.composition)
        throw ExportError::cannotRead(QStringLiteral("no composition"));
    // A picture whose trial is still running would be left out of the frames it shows in.
    if (built.box) {
        if (const auto scene = built.box->scene())
            SVGShape::settle(scene->shapeFiles(), [this] { return isCancelled(); });
    }
    // Settling can end early because of a cancel, so this has to be looked at before going on.
    if (isCancelled())
        throw ExportError::cancelled();
    const QSizeF size = spec.renderSize();
    // A movie's segment workers run several readers at once, one compositor each; a GIF has one
    // reader, which spreads its frames over compositors of its own choice.
    const bool gif = spec.settings.format == ExportFormat::gif;
    ExportSource source = ExportSource::fromComposition(
        built.composition, built.makeVideoComposition(size, int(spec.fps()), true), built.audioMix, gif ? 0 : 1, !gif);
    // Replaces the length taken from the composition with the built one, which is the value
    // checked above and the one that sets the frame count.
    source.durationSeconds = built.duration.seconds();
    exportSource(source, spec, progress);
}

void Exporter::exportSource(const ExportSource &source, const ExportJobSpec &spec, const Progress &progress)
{
    spec.checkFrameRate();
    ExportJobSpec::checkDuration(source.durationSeconds);
    const QFileInfo output(spec.output);
    if (output.isDir())
        throw ExportError::cannotWrite(spec.output + QStringLiteral(" is a folder"));
    // The rename would put a regular file in place of a device or FIFO.
    const auto checkReplaceable = [&] {
        // Asked before the render to fail early, and again just before the rename because the path
        // may have changed during a long render.
        if (AtomicFile::irreplaceableReason(spec.output))
            throw ExportError::cannotWrite(spec.output + QStringLiteral(" isn't a regular file"));
    };
    checkReplaceable();
    // A name the folder cannot hold, or a folder that takes no files, would otherwise fail only at the
    // rename after the whole render.
    const QByteArray folder = QFile::encodeName(output.absolutePath());
    // pathconf gives -1 when there is no limit or the folder can't be queried; 255 is assumed
    // then. The limit is in bytes, so the encoded name is measured, where an accented letter can
    // take more than one.
    const long nameMax = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (QFile::encodeName(output.fileName()).size() > (nameMax > 0 ? nameMax : 255))
        throw ExportError::cannotWrite(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
    // Creating and renaming entries in a folder takes both write and search permission. A folder
    // that doesn't exist is not judged here.
    if (output.absoluteDir().exists() && ::access(folder.constData(), W_OK | X_OK) != 0)
        throw ExportError::cannotWrite(QString::fromLocal8Bit(std::strerror(errno)));
    removeOrphanedTemporaries(output.absolutePath());
    const QString temporary = temporaryPathFor(spec.output);
    try {
        if (spec.settings.format == ExportFormat::gif)
            exportGif(source, spec, temporary, progress);
        else
            exportMovie(source, spec, temporary, progress);
        // Catches a cancel that came too late for the last frame. It stands inside the try so that
        // the handler removes the temporary; after this point a cancel no longer stops the export.
        if (m_cancel.isCancelled())
            throw ExportError::cancelled();
    } catch (...) {
        QFile::remove(temporary);
        // A cancel can make readers or writers fail with errors of their own, so once the user has
        // cancelled, that is what gets reported.
        if (m_cancel.isCancelled())
            throw ExportError::cancelled();
        throw;
    }
    try {
        checkReplaceable();
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    // rename(2) replaces the earlier file in one step; until here it was untouched. The new file keeps
    // the old one's permissions, as a save in place would.
    struct stat previous { };
    // The mask keeps the permission bits and drops the file type. Nothing happens when there is no
    // earlier file, and a failed chmod does not stop the export.
    if (::stat(QFile::encodeName(spec.output).constData(), &previous) == 0 && S_ISREG(previous.st_mode))
        ::chmod(QFile::encodeName(temporary).constData(), previous.st_mode & 07777);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(spec.output).constData()) != 0) {
        // The reason is read from errno before the removal below can overwrite it.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        throw ExportError::cannotWrite(why);
    }
    if (progress)
        progress(1.0);
}

// Workers take segment numbers from a shared counter, and each segment gets its own reader, while
// all of them write to one VideoWriter. This thread starts them, passes on a cancel, joins them
// and finishes the file.
void Exporter::exportMovie(const ExportSource &source, const ExportJobSpec &spec, const QString &temporary,
                           const Progress &progress)
{
    const qint64 fps = spec.fps();
    const QSizeF size = spec.renderSize();
    VideoWriterSettings ws;
    ws.path = temporary;
    ws.container = spec.settings.format == ExportFormat::mov ? VideoContainer::mov : VideoContainer::mp4;
    ws.codec = spec.settings.codec == VideoCodecChoice::hevc ? VideoCodec::hevc : VideoCodec::h264;
    ws.width = int(size.width());
    ws.height = int(size.height());
    ws.fps = int(fps);
    ws.videoBitrate = spec.videoBitrate();
    // Two seconds of frames, 60 at 30 fps. It is also the segment length, so each segment begins
    // where a key frame is due.
    ws.keyFrameInterval = int(2 * fps);
    ws.hasAudio = bool(source.openAudio);
    ws.audioBitrate = spec.audioBitrate();

    const double duration = std::max(source.durationSeconds, 0.0);
    // The small subtraction absorbs floating-point noise: a product of 60.0000000001 stays 60
    // frames, while 2.01 s at 30 fps, 60.3, is rounded up to 61.
    const qint64 totalFrames = std::max<qint64>(1, qint64(std::ceil(duration * double(fps) - 1e-6)));
    const qint64 segments = (totalFrames + ws.keyFrameInterval - 1) / ws.keyFrameInterval;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    int workers = m_workers > 0 ? m_workers : segmentWorkers(cores, availableMemory(), ws.width, ws.height, source.decodedVideoTracks);
    // A short video has fewer segments than possible workers: 61 frames at 30 fps make two. Both
    // numbers are at least 1, so the division of the cores below is sound.
    workers = int(std::min<qint64>(workers, segments));
    ws.encoderThreads = std::max(1, cores / workers);

    std::unique_ptr<VideoWriter> writer;
    try {
        writer = std::make_unique<VideoWriter>(ws);
    } catch (const VideoWriterError &e) {
        // The user chose the output's name; the hidden temporary one would only puzzle them.
        QString detail = e.message();
        throw ExportError::cannotWrite(detail.replace(temporary, spec.output));
    }

    CancelToken stop; // set on the user's cancel or on the first failure
    std::mutex errorMutex;
    std::exception_ptr firstError;
    // Keeps the first error, since later ones may just be the result of the stop it triggers in
    // the other threads.
    const auto failWith = [&](std::exception_ptr error) {
        std::lock_guard lock(errorMutex);
        if (!firstError)
            firstError = error;
        stop.cancel();
    };
    // Also passes the user's cancel on to `stop`, so the loops need to ask only one question.
    const auto stopped = [&] {
        if (m_cancel.isCancelled())
            stop.cancel();
        return stop.isCancelled();
    };

    ContiguousProgress frames(totalFrames, ws.keyFrameInterval, progress);
    std::atomic<qint64> nextSegment{0};
    const auto work = [&] {
        try {
            // The atomic increment hands each segment to one worker. Quick workers simply take
            // more of them, so segments may finish out of order.
            for (qint64 seg = nextSegment++; seg < segments && !stopped(); seg = nextSegment++) {
                const qint64 first = seg * ws.keyFrameInterval;
                const qint64 last = std::min(totalFrames, first + ws.keyFrameInterval);
                std::unique_ptr<ExportSource::FrameReader> reader;
                try {
                    reader = source.openFrames(first, last, stop);
                } catch (const Error &e) {
                    throw ExportError::cannotRead(frameDetail(first, fps, e.message()));
                }
                QImage frame;
                std::shared_ptr<const YuvFrame> yuv;
                for (qint64 k = first; k < last && !stopped(); ++k) {
                    bool more = false;
                    try {
                        more = reader->nextEncodable(k, frame, yuv);
                    } catch (const Error &e) {
                        // A read that breaks off after a stop is a consequence, not a cause, and
                        // is not recorded as an error.
                        if (stopped())
                            return;
                        throw ExportError::cannotRead(frameDetail(k, fps, e.message()));
                    }
                    // A reader that ends early closes the segment with the frames it gave.
                    if (!more)
                        break;
                    if (yuv) {
                        if (yuv->size() != QSize(ws.width, ws.height))
                            throw ExportError::cannotRead(frameDetail(k, fps, QStringLiteral("wrong frame size")));
                        writer->writeVideoFrame(k, *yuv);
                        // Lets go of this thread's hold on the picture before the next one is
                        // read.
                        yuv = nullptr;
                    } else {
                        if (frame.width() != ws.width || frame.height() != ws.height || frame.depth() != 32)
                            throw ExportError::cannotRead(frameDetail(k, fps, QStringLiteral("wrong frame size")));
                        writer->writeVideoFrame(k, frame.constBits(), frame.bytesPerLine());
                    }
                    frames.frameDone(k);
                }
                // After a stop the segment may be incomplete, so it must not be declared ended.
                if (stopped())
                    return;
                writer->endSegment(seg);
            }
        } catch (const VideoWriterError &e) {
            // Nothing may escape the thread's body, as an uncaught exception would end the whole
            // program. The error is stored and rethrown on the calling thread.
            failWith(std::make_exception_ptr(ExportError::cannotWrite(e.message())));
        } catch (...) {
            failWith(std::current_exception());
        }
    };
    const auto pumpAudio = [&] {
        try {
            std::unique_ptr<ExportSource::AudioReader> audio = source.openAudio(stop);
            // Exactly the composition's length: a short mix is padded with silence, a long one cut.
            const qint64 wanted = qint64(std::llround(duration * kAudioRate));
            qint64 written = 0;
            while (written < wanted && !stopped()) {
                std::vector<float> chunk = audio->next();
                if (chunk.empty())
                    break;
                // Samples are interleaved stereo, two floats per frame. A chunk of 9600 floats is
                // 4800 frames; if 1000 are still wanted, 1000 are written.
                const qint64 n = std::min<qint64>(qint64(chunk.size() / 2), wanted - written);
                writer->writeAudio(chunk.data(), n);
                written += n;
            }
            // One block of 4800 stereo frames, a tenth of a second, written repeatedly to fill up
            // a short mix.
            const std::vector<float> silence(2 * 4800, 0.0f);
            while (written < wanted && !stopped()) {
                const qint64 n = std::min<qint64>(4800, wanted - written);
                writer->writeAudio(silence.data(), n);
                written += n;
            }
        } catch (const VideoWriterError &e) {
            failWith(std::make_exception_ptr(ExportError::cannotWrite(e.message())));
        } catch (const ExportError &) {
            // Must come before the handler for Error, its base class, which would wrap the message
            // a second time.
            failWith(std::current_exception());
        } catch (const Error &e) {
            failWith(std::make_exception_ptr(ExportError::cannotRead(e.message())));
        } catch (...) {
            failWith(std::current_exception());
        }
    };

    std::mutex doneMutex;
    std::condition_variable doneSignal;
    int running = 0;
    std::vector<std::thread> threads;
    const auto start = [&](const std::function<void()> &body) {
        {
            // Counted before the thread exists, so the waiting loop cannot see zero while threads
            // are still being started.
            std::lock_guard lock(doneMutex);
            ++running;
        }
        // The body is copied because the parameter is a temporary that is gone when start returns.
        // The other captures are references to locals here, so the threads must be joined before
        // this function returns.
        threads.emplace_back([&, body] {
            body();
            std::lock_guard lock(doneMutex);
            --running;
            doneSignal.notify_all();
        });
    };
    for (int i = 0; i < workers; ++i)
        start(work);
    if (source.openAudio)
        start(pumpAudio);
    {
        // The user's cancel goes on to the readers at once, so a decoder stops mid-picture instead of
        // when its worker next looks between two frames.
        std::unique_lock lock(doneMutex);
        // The wait releases the mutex, letting threads report their end. It wakes at least about
        // every 20 ms to look at the user's token, which does not signal this condition.
        while (running > 0) {
            doneSignal.wait_for(lock, std::chrono::milliseconds(20));
            if (m_cancel.isCancelled())
                stop.cancel();
        }
    }
    // The count reaches zero just before the threads really exit, and destroying a thread that has
    // not been joined would end the program.
    for (std::thread &t : threads)
        t.join();

    // Looked at before the stored error, which may only be a result of the cancel.
    if (m_cancel.isCancelled())
        throw ExportError::cancelled();
    if (firstError)
        std::rethrow_exception(firstError);
    try {
        // Reached with all threads joined and no error stored, so nothing else is writing to the
        // file.
        writer->finish();
    } catch (const VideoWriterError &e) {
        throw ExportError::cannotWrite(e.message());
    }
}

// Reads all frames through a single reader on the calling thread. Errors are translated here,
// while removing the temporary is left to exportSource.
void Exporter::exportGif(const ExportSource &source, const ExportJobSpec &spec, const QString &temporary,
                         const Progress &progress)
{
    const qint64 fps = spec.fps();
    const QSizeF size = spec.renderSize();
    const double duration = std::max(source.durationSeconds, 0.0);
    // The declared count: ceil(duration x rate), at least one image.
    const qint64 declared = std::max<qint64>(1, qint64(std::ceil(duration * double(fps) - 1e-6)));
    std::unique_ptr<GifWriter> gif;
    try {
        gif = std::make_unique<GifWriter>(temporary, int(size.width()), int(size.height()), int(fps));
    } catch (const GifWriterError &e) {
        // The message names the user's file in place of the hidden temporary.
        throw ExportError::cannotWrite(e.detail().replace(temporary, spec.output));
    }
    std::unique_ptr<ExportSource::FrameReader> reader;
    try {
        // The user's cancel itself, so it reaches the decoders while a frame is being read.
        reader = source.openFrames(0, declared, m_cancel);
    } catch (const Error &e) {
        throw ExportError::cannotRead(e.message());
    }
    // The whole video is one segment here, so progress is simply the number of frames done over
    // the declared count.
    ContiguousProgress frames(declared, declared, progress);
    QImage frame;
    for (qint64 k = 0; k < declared; ++k) {
        if (m_cancel.isCancelled())
            throw ExportError::cancelled();
        bool more = false;
        try {
            more = reader->next(k, frame);
        } catch (const Error &e) {
            if (m_cancel.isCancelled())
                throw ExportError::cancelled();
            throw ExportError::cannotRead(frameDetail(k, fps, e.message()));
        }
        // A reader that runs dry early ends the GIF with the frames it has; a cancelled reader can
        // look the same, which is why the token is asked again after the loop.
        if (!more)
            break;
        // Checked before the frame is handed on, so that the writer gets pictures of the size it
        // was opened with and 32 bits per pixel.
        if (frame.width() != int(size.width()) || frame.height() != int(size.height()) || frame.depth() != 32)
            throw ExportError::cannotRead(frameDetail(k, fps, QStringLiteral("wrong frame size")));
        try {
            gif->addFrame(frame);
        } catch (const GifWriterError &e) {
            throw ExportError::cannotWrite(e.detail());
        }
        frames.frameDone(k);
    }
    if (m_cancel.isCancelled())
        throw ExportError::cancelled();
    try {
        gif->finish();
    } catch (const GifWriterError &e) {
        throw ExportError::cannotWrite(e.detail());
    }
}

} // namespace corvelle
