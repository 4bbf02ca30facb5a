/*
 * Runs whole exports and checks the finished files with ffprobe and ffmpeg, along with the render
 * settings and worker counts worked out beforehand. Frames and sound come from SyntheticSource,
 * which makes them in memory, or in one test from a composition over a generated movie.
 * ProgressLog gathers the progress callbacks and judges them once the export has returned. Several
 * tests first put a marker file at the output path: a complete export must replace it, while a
 * cancelled or failed one must leave its bytes alone and no temporary file beside it.
 */
#include "core/render/exporter.h"

#include "core/media/media_asset.h"

#include "support/export_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvelle;
using corvelle::test::ffprobe;
using corvelle::test::ffprobeStream;

namespace {

// Frames whose grey level counts the frame index; a frame may be made to fail.
struct SyntheticSource {
    // Has to be the job's render size: 1280 × 720 for the movies of spec720, 960 × 540 for its
    // GIFs. A GIF frame of another size is refused.
    QSize size;
    double duration = 2;
    // Index of the frame at which the reader throws. Indices start at 0, so −1 means that none
    // fails.
    qint64 failAt = -1;
    bool audio = true;

    ExportSource source() const
    {
        ExportSource s;
        s.durationSeconds = duration;
        // The lambda keeps a copy, because the exporter opens its readers later, when the
        // SyntheticSource that made them may be gone.
        const SyntheticSource self = *this;
        // Every call makes a reader with its own copy of the settings, so readers used side by
        // side share no state. The frame range and the cancel token are ignored here.
        s.openFrames = [self](qint64, qint64, const CancelToken &) -> std::unique_ptr<ExportSource::FrameReader> {
            struct Reader : ExportSource::FrameReader {
                SyntheticSource self;
                bool next(qint64 k, QImage &frame) override
                {
                    if (k == self.failAt)
                        throw Error(QStringLiteral("decoder gave up"));
                    // Offers one frame more than the duration needs: 2 s give ceil(60 − 1e-6) + 1
                    // = 61 frames, so the exporter has to stop at 60 by itself. The small
                    // subtraction keeps rounding noise from adding a frame.
                    if (k >= qint64(std::ceil(self.duration * 30 - 1e-6)) + 1)
                        return false;
                    frame = QImage(self.size, QImage::Format_ARGB32_Premultiplied);
                    // The red level runs from 20 to 219 and starts again after 200 frames, which
                    // keeps it within a byte.
                    frame.fill(QColor(int(k % 200) + 20, 90, 160));
                    return true;
                }
            };
            auto reader = std::make_unique<Reader>();
            reader->self = self;
            return reader;
        };
        // Without sound openAudio stays unset, and the export must then write no audio track.
        if (audio) {
            // The tone never ends by itself. The exporter has to cut it at the length of the
            // video, which the check of the audio duration depends on.
            s.openAudio = [](const CancelToken &) -> std::unique_ptr<ExportSource::AudioReader> {
                struct Tone : ExportSource::AudioReader {
                    // Position in frames, kept from chunk to chunk so that the sine goes on
                    // without a break at the joins.
                    qint64 at = 0;
                    std::vector<float> next() override
                    {
                        // A tenth of a second at 48000 frames, with both channels interleaved.
                        std::vector<float> chunk(2 * 4800);
                        for (size_t i = 0; i < 4800; ++i, ++at)
                            chunk[2 * i] = chunk[2 * i + 1] = float(0.2 * std::sin(2 * M_PI * 440.0 * double(at) / 48000.0));
                        return chunk;
                    }
                };
                return std::make_unique<Tone>();
            };
        }
        return s;
    }
};

// The common job of these tests: 1280 × 720 at 30 frames a second for movies. For a GIF the same
// settings come out as 960 × 540 at 15, so the source has to be made in that size.
ExportJobSpec spec720(ExportFormat format, const QString &out)
{
    ExportSettings settings;
    settings.format = format;
    settings.resolution = ExportResolution::p720;
    settings.fps = 30;
    settings.quality = QualityPreset::clientShare;
    return ExportJobSpec(settings, CanvasAspect::wide, out);
}

// The progress values in the order they arrived. The lock lets the callback run on more than one
// thread.
struct ProgressLog {
    std::mutex mutex;
    std::vector<double> values;
    void add(double v)
    {
        std::lock_guard lock(mutex);
        values.push_back(v);
    }
    // Call it after the export has returned, as it reads the values without the lock. Progress may
    // stand still but not fall; 1.0 comes once and last on success, and not at all after a cancel
    // or an error.
    void expectSound(bool succeeded) const
    {
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_GE(values[i], values[i - 1]) << "progress went down at " << i;
        const auto ones = std::count(values.begin(), values.end(), 1.0);
        EXPECT_EQ(ones, succeeded ? 1 : 0);
        if (succeeded) {
            ASSERT_FALSE(values.empty());
            EXPECT_EQ(values.back(), 1.0);
        }
        // All values but the closing 1.0 stay at 0.999 or below, so that progress can't look
        // complete before the export is. The 1 is added to i and not taken from size(), which
        // would wrap round for an empty log.
        for (size_t i = 0; i + (succeeded ? 1 : 0) < values.size(); ++i)
            EXPECT_LE(values[i], 0.999);
    }
};

// Hidden files are listed because the exporter's temporaries have names that begin with a dot.
QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Stands for the result of an earlier export; the tests look for this exact text afterwards.
void writeMarker(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier export");
}

// A file that is gone or can't be opened gives an empty array, so it fails the comparison with the
// marker.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ExportJobSpec, RenderSizeRateAndBitrate)
{
    struct Case {
        ExportFormat format;
        VideoCodecChoice codec;
        ExportResolution resolution;
        // The rate asked for. The rate used is the separate field below, as a GIF gets 15 whatever
        // was set.
        qint64 fps;
        QualityPreset quality;
        CanvasAspect aspect;
        QSizeF size;
        qint64 rate;
        qint64 bitrate;
        int audioBitrate;
    };
    // The bitrate scales with the pixels relative to 1920 × 1080: 2880 × 2160 has three times as
    // many, so 18,000,000 becomes 54,000,000. At 60 frames a second it is 1.4 times as high, and
    // HEVC takes 0.65 of that: 25,200,000 becomes 16,380,000. The result is cut to a whole number,
    // which is why 11,000,000 × 1.4 is 15,399,999. GIF rows follow the rate that was set and not
    // the 15 used: 18,000,000 × 0.25 × 1.4 = 6,300,000.
    const Case cases[] = {
        {ExportFormat::mp4, VideoCodecChoice::h264, ExportResolution::p1080, 30, QualityPreset::better, CanvasAspect::wide, {1920, 1080}, 30, 11'000'000, 160000},
        {ExportFormat::mp4, VideoCodecChoice::h264, ExportResolution::p1080, 60, QualityPreset::better, CanvasAspect::wide, {1920, 1080}, 60, 15'399'999, 160000},
        {ExportFormat::mp4, VideoCodecChoice::h264, ExportResolution::p1080, 60, QualityPreset::best, CanvasAspect::wide, {1920, 1080}, 60, 25'200'000, 256000},
        {ExportFormat::mov, VideoCodecChoice::hevc, ExportResolution::p1080, 60, QualityPreset::best, CanvasAspect::wide, {1920, 1080}, 60, 16'380'000, 256000},
        {ExportFormat::mp4, VideoCodecChoice::h264, ExportResolution::p720, 30, QualityPreset::clientShare, CanvasAspect::wide, {1280, 720}, 30, qint64(7'000'000.0 * (1280.0 * 720.0 / 2073600.0)), 160000},
        {ExportFormat::gif, VideoCodecChoice::h264, ExportResolution::p4k, 60, QualityPreset::best, CanvasAspect::wide, {960, 540}, 15, 6'300'000, 256000},
        {ExportFormat::gif, VideoCodecChoice::h264, ExportResolution::p1080, 30, QualityPreset::best, CanvasAspect::vertical, {540, 960}, 15, qint64(0.25 * 18e6), 256000},
        {ExportFormat::mp4, VideoCodecChoice::h264, ExportResolution::p4k, 30, QualityPreset::best, CanvasAspect::standard, {2880, 2160}, 30, 54'000'000, 256000},
    };
    for (const Case &c : cases) {
        ExportSettings s;
        s.format = c.format;
        s.codec = c.codec;
        s.resolution = c.resolution;
        s.fps = c.fps;
        s.quality = c.quality;
        const ExportJobSpec spec(s, c.aspect, QStringLiteral("/tmp/x"));
        EXPECT_EQ(spec.renderSize(), c.size);
        EXPECT_EQ(spec.fps(), c.rate);
        EXPECT_EQ(spec.videoBitrate(), c.bitrate) << c.bitrate;
        EXPECT_EQ(spec.audioBitrate(), c.audioBitrate) << c.bitrate;
    }
}

// Both the cores and the free memory limit the count, and the smaller limit wins: 15 cores allow 4
// workers, but with 2 GB free at 1920 × 1080 there are 3, and with 1 GB there is 1.
TEST(Exporter, SegmentWorkersFollowTheCoresAndTheFreeMemory)
{
    constexpr qint64 GB = 1'000'000'000;
    struct Case {
        int cores;
        qint64 free;
        int width, height;
        int workers;
    };
    // With 0 bytes free the cores alone decide, so that value acts as unknown and not as full.
    // More cores than 15 bring no more than 4 workers, and too little memory for even one still
    // gives 1.
    for (const Case &c : {Case{1, 16 * GB, 1920, 1080, 1}, Case{8, 16 * GB, 1920, 1080, 2},
                          Case{15, 16 * GB, 1920, 1080, 4}, Case{64, 64 * GB, 1920, 1080, 4},
                          Case{15, 0, 1920, 1080, 4}, Case{15, 1 * GB, 1920, 1080, 1},
                          Case{15, 2 * GB, 1920, 1080, 3}, Case{15, 4 * GB, 3840, 2160, 2},
                          Case{15, 100'000'000, 3840, 2160, 1}})
        EXPECT_EQ(Exporter::segmentWorkers(c.cores, c.free, c.width, c.height), c.workers)
            << c.cores << " cores, " << c.free << " bytes, " << c.width << "x" << c.height;
    // A camera and an overlay lane decoded beside the screen take room of their own.
    EXPECT_EQ(Exporter::segmentWorkers(15, 2 * GB, 1920, 1080, 3), 1);
}

TEST(Exporter, MovieReplacesTheEarlierFileOnlyWhenComplete)
{
    // MP4 with sound, index first; MOV of a composition without sound tracks: video only, index last.
    for (const bool mov : {false, true}) {
        // A new folder for each format, so that the list of entries must hold the output and
        // nothing else.
        QTemporaryDir dir;
        const QString name = mov ? QStringLiteral("talk.mov") : QStringLiteral("talk.mp4");
        const QString out = dir.filePath(name);
        // Written before the export, which therefore has to replace a file and not just create
        // one.
        writeMarker(out);
        ProgressLog log;
        Exporter exporter;
        // A fixed count makes the test independent of the machine's cores and memory. More than
        // one worker also puts the exact frame count below to the test.
        exporter.setWorkerCount(3);
        SyntheticSource synthetic{{1280, 720}};
        synthetic.audio = !mov;
        exporter.exportSource(synthetic.source(), spec720(mov ? ExportFormat::mov : ExportFormat::mp4, out),
                              [&](double v) { log.add(v); });
        log.expectSound(true);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{name}) << "no temporary file is left";

        // Makes ffprobe read the frames and count them, so that the check doesn't rest on a number
        // stored in the container.
        const QJsonObject probe = ffprobe(out, {QStringLiteral("-count_frames")});
        const QJsonObject video = ffprobeStream(probe, QStringLiteral("video"));
        EXPECT_EQ(video.value("width").toInt(), 1280);
        // 2 s at 30 frames a second, although the source could give a 61st frame.
        EXPECT_EQ(video.value("nb_read_frames").toString(), "60");
        EXPECT_EQ(video.value("r_frame_rate").toString(), "30/1");
        // The container lasts as long as its longest track, so sound that ends slightly after the
        // picture is allowed for.
        EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), 2.0, 1.0 / 30 + 0.03);
        const QStringList boxes = corvelle::test::topLevelBoxes(out);
        // The moov box holds the index and mdat the samples. With moov in front a player can start
        // before it has the whole file.
        EXPECT_EQ(boxes.indexOf("moov") < boxes.indexOf("mdat"), !mov) << boxes.join(',').toStdString();
        if (mov) {
            // A brand has four characters, so the two spaces belong to it.
            EXPECT_EQ(corvelle::test::majorBrand(out), QStringLiteral("qt  "));
            EXPECT_TRUE(ffprobeStream(probe, QStringLiteral("audio")).isEmpty()) << "no sound track";
            continue;
        }
        const QJsonObject audio = ffprobeStream(probe, QStringLiteral("audio"));
        EXPECT_EQ(audio.value("codec_name").toString(), "aac");
        EXPECT_NEAR(audio.value("duration").toString().toDouble(), 2.0, 0.03);
    }
}

// The cancel comes from inside the progress callback, while exportSource is still running. It must
// end as an error of kind cancelled, never as a normal return.
TEST(Exporter, CancelHalfwayKeepsTheEarlierFile)
{
    for (const ExportFormat format : {ExportFormat::mp4, ExportFormat::gif}) {
        QTemporaryDir dir;
        const QString out = dir.filePath(format == ExportFormat::gif ? QStringLiteral("a.gif") : QStringLiteral("a.mp4"));
        writeMarker(out);
        ProgressLog log;
        Exporter exporter;
        exporter.setWorkerCount(2);
        // Four seconds, so that work is still left when progress reaches one half.
        SyntheticSource synthetic{format == ExportFormat::gif ? QSize(960, 540) : QSize(1280, 720), 4};
        try {
            // Any value from 0.5 on cancels, so cancel() may be called more than once for the same
            // export.
            exporter.exportSource(synthetic.source(), spec720(format, out), [&](double v) {
                log.add(v);
                if (v >= 0.5)
                    exporter.cancel();
            });
            FAIL() << "export went through";
        } catch (const ExportError &e) {
            EXPECT_EQ(e.kind(), ExportError::Kind::cancelled);
            EXPECT_EQ(e.message(), QStringLiteral("Export cancelled."));
        }
        log.expectSound(false);
        // An export that wrote straight to the output path would have overwritten the marker by
        // now.
        EXPECT_EQ(contents(out), QByteArray("earlier export"));
        EXPECT_EQ(folderEntries(dir.path()).size(), 1) << folderEntries(dir.path()).join(',').toStdString();
    }
}

// Each row spoils one thing in an otherwise good export to b.mp4. Whatever the reason, the error
// must have the right kind and text, progress must not reach 1, and the marker must stay.
TEST(Exporter, FailuresLeaveTheEarlierFileAndSayWhy)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("b.mp4"));
    writeMarker(out);

    struct Case {
        const char *name;
        // Changes the exporter, the job or the source before the export starts; each row gets new
        // ones.
        std::function<void(Exporter &, ExportJobSpec &, SyntheticSource &)> setup;
        ExportError::Kind kind;
        // Only the beginning is compared, as some messages go on with details from the system.
        QString messageStart;
    };
    // Times in the messages are the frame index divided by the rate: frame 45 at 30 a second is
    // 1.500 s. A length of 1e15 s is 2.778e+11 hours. NaN has no length to print, so its message
    // names none, and 1e-300 s is above zero but still counts as empty.
    const Case cases[] = {
        {"cancel before the export starts", [](Exporter &e, ExportJobSpec &, SyntheticSource &) { e.cancel(); },
         ExportError::Kind::cancelled, QStringLiteral("Export cancelled.")},
        {"a frame that cannot be rendered", [](Exporter &, ExportJobSpec &, SyntheticSource &s) { s.failAt = 45; },
         ExportError::Kind::cannotRead, QStringLiteral("Couldn't read the project: the frame at 1.500 s could not be rendered (decoder gave up)")},
        {"a GIF frame that cannot be rendered", [](Exporter &, ExportJobSpec &spec, SyntheticSource &s) {
             spec.settings.format = ExportFormat::gif;
             s.size = {960, 540};
             // GIF frames come at 15 a second, so index 3 is the frame at 0.200 s.
             s.failAt = 3;
         },
         ExportError::Kind::cannotRead, QStringLiteral("Couldn't read the project: the frame at 0.200 s")},
        {"a GIF frame of the wrong size", [](Exporter &, ExportJobSpec &spec, SyntheticSource &) { spec.settings.format = ExportFormat::gif; },
         ExportError::Kind::cannotRead, QStringLiteral("Couldn't read the project: the frame at 0.000 s could not be rendered (wrong frame size)")},
        {"a frame rate out of range", [](Exporter &, ExportJobSpec &spec, SyntheticSource &) { spec.settings.fps = 500; },
         ExportError::Kind::cannotRead, QStringLiteral("Couldn't read the project: the frame rate 500 is outside 1 to 240")},
        {"a frame rate of zero", [](Exporter &, ExportJobSpec &spec, SyntheticSource &) { spec.settings.fps = 0; },
         ExportError::Kind::cannotRead, QStringLiteral("Couldn't read the project: the frame rate 0")},
        {"a folder at the output path", [&](Exporter &, ExportJobSpec &spec, SyntheticSource &) {
             spec.output = dir.filePath(QStringLiteral("folder.mp4"));
             // The folder stays for the rows after it. The count at the end lists files only, so
             // it doesn't disturb that.
             QDir().mkpath(spec.output);
         },
         ExportError::Kind::cannotWrite, QStringLiteral("Couldn't write the file: ") + dir.filePath(QStringLiteral("folder.mp4")) + QStringLiteral(" is a folder")},
        {"a missing folder", [&](Exporter &, ExportJobSpec &spec, SyntheticSource &) { spec.output = dir.filePath(QStringLiteral("none/b.mp4")); },
         ExportError::Kind::cannotWrite, QStringLiteral("Couldn't write the file: could not open ") + dir.filePath(QStringLiteral("none/b.mp4")) + QStringLiteral(" (")},
        {"a FIFO at the output path", [&](Exporter &, ExportJobSpec &spec, SyntheticSource &) {
             // Opening a FIFO for writing waits until somebody reads from it, so an exporter that
             // simply opened its output would hang here.
             spec.output = dir.filePath(QStringLiteral("pipe.mp4"));
             ::mkfifo(QFile::encodeName(spec.output).constData(), 0600);
         },
         ExportError::Kind::cannotWrite, QStringLiteral("Couldn't write the file: ") + dir.filePath(QStringLiteral("pipe.mp4")) + QStringLiteral(" isn't a regular file")},
        {"a video of more than a day", [](Exporter &, ExportJobSpec &, SyntheticSource &s) { s.duration = 1e15; },
         ExportError::Kind::cannotRead, QStringLiteral("Couldn't read the project: the video would last 2.778e+11 hours; an export can last at most 24 hours")},
        {"a video of no finite length", [](Exporter &, ExportJobSpec &, SyntheticSource &s) { s.duration = NAN; },
         ExportError::Kind::cannotRead, QStringLiteral("Couldn't read the project: the video would be too long; an export can last at most 24 hours")},
        {"a video of nothing", [](Exporter &, ExportJobSpec &, SyntheticSource &s) { s.duration = 1e-300; },
         ExportError::Kind::cannotRead, QStringLiteral("The video would be empty.")},
        {"a missing folder for a GIF", [&](Exporter &, ExportJobSpec &spec, SyntheticSource &s) {
             spec.output = dir.filePath(QStringLiteral("none/b.gif"));
             spec.settings.format = ExportFormat::gif;
             s.size = {960, 540};
         },
         ExportError::Kind::cannotWrite, QStringLiteral("Couldn't write the file: GIF destination (No such file or directory)")},
    };
    for (const Case &c : cases) {
        Exporter exporter;
        ExportJobSpec spec = spec720(ExportFormat::mp4, out);
        SyntheticSource synthetic{{1280, 720}};
        c.setup(exporter, spec, synthetic);
        ProgressLog log;
        try {
            exporter.exportSource(synthetic.source(), spec, [&](double v) { log.add(v); });
            ADD_FAILURE() << c.name << ": export went through";
        } catch (const ExportError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_TRUE(e.message().startsWith(c.messageStart)) << c.name << ": " << e.message().toStdString();
        }
        log.expectSound(false);
        // Looks at b.mp4 even in rows that export to another path, since no failure may touch the
        // files around it.
        EXPECT_EQ(contents(out), QByteArray("earlier export")) << c.name;
        // The folder and the FIFO from earlier rows are not regular files and aren't listed, so
        // b.mp4 is the one entry allowed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << c.name;
    }
}

// A device in place of the output stays a device; the test makes its own, never the system's.
TEST(Exporter, DeviceOutputIsLeftAlone)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("null.mp4"));
    // On Linux, 1 and 3 are the numbers of the null device. It takes any write without an error,
    // so the write itself would not stop the export; the exporter has to look at the kind of file.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs privileges";
    Exporter exporter;
    EXPECT_THROW(exporter.exportSource(SyntheticSource{{1280, 720}, 1}.source(), spec720(ExportFormat::mp4, device), {}),
                 ExportError);
    struct stat info { };
    // lstat looks at the path itself, so a symbolic link put in the device's place would not pass.
    ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Temporaries of killed exports go at the next export into the folder; a live writer's stays. Every
// name the file system takes is exportable, however long.
TEST(Exporter, OrphanedTemporariesGoAndLongNamesFit)
{
    QTemporaryDir dir;
    // The child exits at once, which gives a process ID that was real but belongs to no running
    // process. It uses _exit so that it doesn't run the exit handlers it inherited from the test
    // program.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // A failed fork gives −1, which is no ID to wait for. The wait that follows also matters:
    // until it is reaped, an exited child keeps its ID and could pass for a live writer.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const QString orphan = dir.filePath(QStringLiteral(".wendlow-export-%1-0123abcd.part").arg(child));
    // The same pattern with the ID of this process, which is running, so its owner counts as
    // alive. The IDs are all that sets the two names apart.
    const QString live = dir.filePath(QStringLiteral(".wendlow-export-%1-0123abcd.part").arg(::getpid()));
    writeMarker(orphan);
    writeMarker(live);

    // 251 letters and the suffix make 255 bytes, the longest name that common Linux file systems
    // take. A temporary named by adding to the output's name would no longer fit.
    const QString out = dir.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".mp4"));
    Exporter exporter;
    exporter.exportSource(SyntheticSource{{1280, 720}, 1}.source(), spec720(ExportFormat::mp4, out), {});
    EXPECT_TRUE(QFileInfo(out).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_TRUE(QFileInfo::exists(live));
}

// A name longer than the folder can hold is refused before anything is rendered.
TEST(Exporter, NamesTooLongFailBeforeTheRender)
{
    QTemporaryDir dir;
    // Set when the exporter asks for its first frame reader, which is taken as the start of the
    // render.
    bool opened = false;
    ExportSource source = SyntheticSource{{1280, 720}, 1}.source();
    // Kept so that the wrapper can pass the call on; without it, an export that did get this far
    // would have no frames.
    const auto open = source.openFrames;
    source.openFrames = [&](qint64 first, qint64 end, const CancelToken &cancel) {
        opened = true;
        return open(first, end, cancel);
    };
    // 252 letters and the suffix make 256 bytes, one more than the name in the test above.
    const QString out = dir.filePath(QString(252, QLatin1Char('n')) + QStringLiteral(".mp4"));
    try {
        Exporter().exportSource(source, spec720(ExportFormat::mp4, out), {});
        FAIL() << "exported";
    } catch (const ExportError &e) {
        EXPECT_EQ(e.kind(), ExportError::Kind::cannotWrite);
        // The detail is the system's own text for this error, without the sentence that the full
        // message begins with.
        EXPECT_EQ(e.detail(), QStringLiteral("File name too long"));
    }
    EXPECT_FALSE(opened);
    EXPECT_TRUE(folderEntries(dir.path()).isEmpty());
}

// Every format follows the umask, as any other program's new files do; a replaced file keeps its mode.
TEST(Exporter, OutputModesFollowTheUmask)
{
    QTemporaryDir dir;
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        for (const ExportFormat format : {ExportFormat::mp4, ExportFormat::mov, ExportFormat::gif}) {
            const bool gif = format == ExportFormat::gif;
            const QString out = dir.filePath(QStringLiteral("m%1.%2").arg(mask).arg(gif ? "gif" : "mp4"));
            // The umask belongs to the whole process, so it is set just around the export and put
            // back before the checks.
            const mode_t before = ::umask(mask);
            Exporter exporter;
            exporter.exportSource(SyntheticSource{gif ? QSize(960, 540) : QSize(1280, 720), 0.5}.source(),
                                  spec720(format, out), {});
            ::umask(before);
            struct stat info { };
            ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &info), 0);
            // Ordinary new files ask for 0666 and lose the bits of the mask: 022 leaves 0644 and
            // 077 leaves 0600. Output that kept the private mode of a temporary file would show
            // 0600 under both.
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << out.toStdString();
        }
    }
    // An export over an earlier file keeps that file's permissions.
    for (const ExportFormat format : {ExportFormat::mp4, ExportFormat::gif}) {
        const bool gif = format == ExportFormat::gif;
        const QString out = dir.filePath(gif ? QStringLiteral("private.gif") : QStringLiteral("private.mp4"));
        writeMarker(out);
        // Under a mask of 022 a new file would get 0644, so 0600 after the export shows that the
        // mode was carried over from the old file.
        ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0600), 0);
        Exporter exporter;
        exporter.exportSource(SyntheticSource{gif ? QSize(960, 540) : QSize(1280, 720), 0.5}.source(),
                              spec720(format, out), {});
        struct stat info { };
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << out.toStdString();
        // Without this, the check of the mode would also pass if the export had left the old file
        // in place.
        EXPECT_NE(contents(out), "earlier export");
    }
}

// The job asks for 1280 × 720 at 30 frames a second, but a GIF has limits of its own, so the file
// must come out smaller and slower.
TEST(Exporter, GifIsTheRenderSizeAtFifteenFramesAndLoops)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("c.gif"));
    ProgressLog log;
    Exporter exporter;
    exporter.exportSource(SyntheticSource{{960, 540}, 2}.source(), spec720(ExportFormat::gif, out),
                          [&](double v) { log.add(v); });
    log.expectSound(true);
    const QJsonObject video = ffprobeStream(ffprobe(out, {QStringLiteral("-count_frames")}), QStringLiteral("video"));
    EXPECT_EQ(video.value("codec_name").toString(), "gif");
    EXPECT_EQ(video.value("width").toInt(), 960);
    EXPECT_EQ(video.value("height").toInt(), 540);
    // 2 s at 15 frames a second; at the 30 of the settings there would be 60.
    EXPECT_EQ(video.value("nb_read_frames").toString(), "30");
    // This is the block that makes a GIF repeat, with a loop count of zero for endless. The length
    // is given because the text has zero bytes in it, at which a plain C string would end.
    EXPECT_TRUE(contents(out).contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16)));
}

namespace {

// Names one source track over one range and asks for nothing else, so that the grey levels of the
// source can be found again in the export.
class PassThrough : public VideoCompositionInstruction {
public:
    PassThrough(MediaTimeRange range, int track)
        : m_range(range)
        , m_track(track)
    {
    }
    MediaTimeRange timeRange() const override { return m_range; }
    QList<int> requiredSourceTrackIDs() const override { return {m_track}; }

private:
    MediaTimeRange m_range;
    int m_track;
};

// Lets ffmpeg pick the frame by its index and write it to standard output as raw 8-bit grey, then
// takes the byte halfway through. One byte is enough because each test frame is a single flat
// grey. Output too short to be a picture gives −1, which is no grey level.
int greyAt(const QString &path, int frame)
{
    QByteArray raw;
    // The comma in the select filter is escaped, as ffmpeg would otherwise take it for the start
    // of the next filter.
    corvelle::test::runProgram(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                                QStringLiteral("select=eq(n\\,%1)").arg(frame), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                                QStringLiteral("-")},
                               &raw);
    return raw.size() > 1000 ? quint8(raw[raw.size() / 2]) : -1;
}

} // namespace

// Goes the whole way from a movie on disk through a composition with a cut to an exported file.
// Since each source frame has its own grey level, the grey of an output frame tells which source
// frame it shows.
TEST(Exporter, ReadsACompositionThroughTheMediaLayer)
{
    QTemporaryDir dir;
    // Frame n of the source is grey level 20 + 2n.
    const QString source = dir.filePath(QStringLiteral("screen.mov"));
    // A quantizer of 0 makes the video lossless, so the source brings no coding error of its own
    // into the grey levels.
    ASSERT_EQ(corvelle::test::runProgram(
                  QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=black:s=1280x720:r=30:d=3,geq=lum='20+2*N':cb=128:cr=128"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3"),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"), QStringLiteral("-g"),
                   QStringLiteral("30"), QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                   QStringLiteral("-c:a"), QStringLiteral("aac"), source}),
              0);
    const auto asset = Asset::open(source);
    auto composition = std::make_shared<Composition>();
    CompositionTrack *video = composition->addTrack(MediaType::video);
    CompositionTrack *audio = composition->addTrack(MediaType::audio);
    const MediaTime second(60000, 60000);
    // Source [0, 1) then [2, 3): the second in the middle is cut.
    for (const auto &[from, at] : {std::pair{0, 0}, std::pair{2, 1}}) {
        // The pairs are whole seconds: (2, 1) puts source 2–3 at output 1–2. Each insert starts
        // where the one before ended, so there is no gap, and sound and picture get the same
        // ranges to stay together.
        const MediaTimeRange range(MediaTime(from * 60000, 60000), second);
        ASSERT_TRUE(video->insertTimeRange(range, *asset->firstTrack(MediaType::video), MediaTime(at * 60000, 60000)));
        ASSERT_TRUE(audio->insertTimeRange(range, *asset->firstTrack(MediaType::audio), MediaTime(at * 60000, 60000)));
    }
    VideoComposition vc;
    vc.frameDuration = MediaTime(1, 30);
    vc.renderSize = QSize(1280, 720);
    // One instruction covers the whole 2 s, so every output frame has one that names its source
    // track.
    vc.instructions = {std::make_shared<PassThrough>(MediaTimeRange(MediaTime::zero(), composition->duration()), video->trackID())};

    const QString out = dir.filePath(QStringLiteral("out.mp4"));
    ProgressLog log;
    Exporter exporter;
    exporter.setWorkerCount(2);
    ExportJobSpec spec = spec720(ExportFormat::mp4, out);
    // The higher bitrate keeps the coding error of the export small beside the tolerance of 4 grey
    // levels.
    spec.settings.quality = QualityPreset::best;
    exporter.exportSource(ExportSource::fromComposition(composition, vc, std::nullopt), spec, [&](double v) { log.add(v); });
    log.expectSound(true);

    const QJsonObject probe = ffprobe(out, {QStringLiteral("-count_frames")});
    EXPECT_EQ(ffprobeStream(probe, QStringLiteral("video")).value("nb_read_frames").toString(), "60");
    EXPECT_NEAR(ffprobeStream(probe, QStringLiteral("audio")).value("duration").toString().toDouble(), 2.0, 0.03);
    // geq writes limited-range luma; the grey read back is full range.
    const auto level = [](int n) { return (20 + 2 * n - 16) * 255.0 / 219.0; };
    // Before the cut, output and source frames have the same index: frame 10 is (40 − 16) × 255 /
    // 219, about 28.
    EXPECT_NEAR(greyAt(out, 10), level(10), 4);
    // The second piece begins at output frame 30 with source frame 60, so frame 45 is source frame
    // 75, a grey of about 179.
    EXPECT_NEAR(greyAt(out, 45), level(75), 4) << "output 1.5 s shows source 2.5 s";
    // Frames 29 and 30 lie on either side of the cut. The source jumps from 29 to 60 there, a grey
    // of about 72 and then 144, so a join that is off by one frame shows up.
    EXPECT_NEAR(greyAt(out, 29), level(29), 4);
    EXPECT_NEAR(greyAt(out, 30), level(60), 4);

    // Cancelling halfway stops every reader and keeps the file just written.
    const QByteArray before = [&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ProgressLog cancelled;
    Exporter again;
    again.setWorkerCount(2);
    try {
        // The source is made anew from the same composition, which the first export has only read.
        again.exportSource(ExportSource::fromComposition(composition, vc, std::nullopt), spec, [&](double v) {
            cancelled.add(v);
            if (v >= 0.5)
                again.cancel();
        });
        ADD_FAILURE() << "export went through";
    } catch (const ExportError &e) {
        EXPECT_EQ(e.kind(), ExportError::Kind::cancelled);
    }
    cancelled.expectSound(false);
    // Here the earlier file is a real export and not the marker, so all its bytes are compared.
    EXPECT_EQ(contents(out), before);
    // The generated screen.mov and the earlier out.mp4; a third entry would be a temporary left by
    // the cancelled export.
    EXPECT_EQ(folderEntries(dir.path()).size(), 2) << folderEntries(dir.path()).join(',').toStdString();
}
