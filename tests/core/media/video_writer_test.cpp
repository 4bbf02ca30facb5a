/*
 * Exercises the video writer end to end: frames go in from several threads, the file is finished,
 * and ffprobe, ffmpeg and a box reader then examine what was written. Pictures carry their own
 * index as a grey level, so reading one pixel back shows whether the segments were joined in
 * order. Within a segment, frames are written first and endSegment follows; finish comes last,
 * once all segments are closed and the audio is in. The remaining tests cover settings refused at
 * construction, gaps refused at finish, and decoded frames mixed with RGB ones.
 */
#include "core/media/video_writer.h"

#include "core/media/video_frame_source.h"
#include "core/media/yuv_frame.h"

#include "support/export_probe.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>
#include <thread>
#include <vector>

using namespace corvelle;
using corvelle::test::ffprobe;
using corvelle::test::ffprobeStream;

namespace {

// Frame k is flat grey at level 40 + 2k on the left half and a fixed blue on the right, so a decoded
// frame tells its index within the compression error.
QImage syntheticFrame(int width, int height, int k)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The level fits a byte up to k = 107, which gives 254. At k = 108 it would be 256, which qRgb
    // masks to 0, so clips that rely on the level must stay shorter than that.
    const QRgb grey = qRgb(40 + 2 * k, 40 + 2 * k, 40 + 2 * k);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = x < width / 2 ? grey : qRgb(30, 60, 200);
    }
    return image;
}

// Lets ffmpeg pick one frame by index and emit it as raw grey, then samples the middle row a
// quarter of the way across, well inside the grey half. It returns -1 when ffmpeg fails or gives
// too little data, a value no byte can have.
int decodedLeftLevel(const QString &path, int frameIndex, int width, int height)
{
    QByteArray raw;
    // The comma inside eq() is escaped because ffmpeg would otherwise read it as the separator
    // between two filters.
    const int rc = corvelle::test::runProgram(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
         QStringLiteral("select=eq(n\\,%1)").arg(frameIndex), QStringLiteral("-frames:v"), QStringLiteral("1"),
         QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
         QStringLiteral("-")},
        &raw);
    if (rc != 0 || raw.size() < width * height)
        return -1;
    // Raw grey has one byte per pixel and no row padding, so the row stride is the width. At
    // 320x180 the sample is byte 90 * 320 + 80 = 28880. The cast keeps levels above 127 from
    // turning negative where char is signed.
    return quint8(raw[(height / 2) * width + width / 4]);
}

struct Written {
    QString path;
    VideoWriterSettings settings;
};

// Writes `frames` frames, each segment on its own thread, plus a 440 Hz tone when audio is on.
void writeClip(const VideoWriterSettings &settings, int frames)
{
    VideoWriter writer(settings);
    const int perSegment = writer.framesPerSegment();
    // Rounds up so that a short last segment is counted: with 30 frames per segment, 95 frames
    // give (95 + 29) / 30 = 4.
    const int segments = (frames + perSegment - 1) / perSegment;
    std::vector<std::thread> threads;
    // One slot per segment, sized before any thread starts. Each thread writes only its own slot
    // and the slots are read after the joins, so no lock is needed.
    std::vector<std::exception_ptr> errors(static_cast<size_t>(segments));
    // Later segments start first, so the join cannot rely on completion order.
    for (int seg = segments - 1; seg >= 0; --seg) {
        // seg is captured by value because the loop changes it while the threads run; everything
        // else is shared by reference and must outlive the joins below.
        threads.emplace_back([&, seg] {
            try {
                // The minimum cuts the last segment short: of 95 frames at 30 per segment, segment
                // 3 covers 90 to 94.
                for (int k = seg * perSegment; k < std::min(frames, (seg + 1) * perSegment); ++k) {
                    const QImage image = syntheticFrame(settings.width, settings.height, k);
                    writer.writeVideoFrame(k, image.constBits(), image.bytesPerLine());
                }
                writer.endSegment(seg);
            } catch (...) {
                // An exception that leaves a thread's function ends the whole process, so it is
                // parked here and rethrown on the calling thread.
                errors[static_cast<size_t>(seg)] = std::current_exception();
            }
        });
    }
    if (settings.hasAudio) {
        // Multiplying before dividing keeps the length exact for whole results: 95 frames at 30
        // fps give 152000 samples per channel.
        const int samples = frames * 48000 / settings.fps;
        std::vector<float> tone(static_cast<size_t>(2 * samples));
        // The noise comes from unsigned arithmetic on i, which wraps without undefined behaviour
        // and repeats identically in every run. It stays within -0.1 and 0.1.
        for (int i = 0; i < samples; ++i)
        {
            // A tone under noise, so the encoder has to spend its whole bit rate.
            const float noise = 0.2f * (float((i * 1103515245u + 12345u) >> 16 & 0x7fff) / 32768.0f - 0.5f);
            tone[2 * i] = 0.3f * float(std::sin(2 * M_PI * 440.0 * i / 48000.0)) + noise;
            // Left holds tone plus noise, so taking the noise away twice leaves tone minus noise
            // on the right. The channels therefore differ, and the encoder can't save bits by
            // treating them as one.
            tone[2 * i + 1] = tone[2 * i] - 2 * noise;
        }
        // Audio is fed from this thread while the video threads are still running. The buffer is
        // interleaved stereo, hence the offset of 2 * i, while the count is per channel: 152000
        // samples make 31 full blocks and a last one of 3200.
        for (int i = 0; i < samples; i += 4800)
            writer.writeAudio(tone.data() + 2 * i, std::min(4800, samples - i));
    }
    for (auto &t : threads)
        t.join();
    // Only the failure of the lowest-numbered segment is reported, and finish is then not reached.
    for (auto &e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    writer.finish();
}

} // namespace

TEST(VideoWriter, H264Mp4WithAudioJoinsParallelSegmentsInOrder)
{
    QTemporaryDir dir;
    VideoWriterSettings s;
    s.path = dir.filePath(QStringLiteral("clip.mp4"));
    s.width = 320;
    s.height = 180;
    s.fps = 30;
    s.videoBitrate = 2'000'000;
    s.keyFrameInterval = 30;
    s.hasAudio = true;
    s.audioBitrate = 256'000;
    s.encoderThreads = 2;
    // 95 is not a multiple of the key frame interval of 30, so the clip ends in a segment of five
    // frames.
    writeClip(s, 95);

    // With -count_frames ffprobe decodes the stream to fill nb_read_frames, so the count reflects
    // frames that really decode.
    const QJsonObject probe = ffprobe(s.path, {QStringLiteral("-count_frames")});
    const QJsonObject video = ffprobeStream(probe, QStringLiteral("video"));
    const QJsonObject audio = ffprobeStream(probe, QStringLiteral("audio"));
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("profile").toString(), "High");
    EXPECT_EQ(video.value("width").toInt(), 320);
    EXPECT_EQ(video.value("height").toInt(), 180);
    EXPECT_EQ(video.value("r_frame_rate").toString(), "30/1");
    EXPECT_EQ(video.value("nb_read_frames").toString(), "95");
    EXPECT_GT(video.value("has_b_frames").toInt(), 0);
    for (const char *key : {"color_primaries", "color_transfer", "color_space"})
        EXPECT_EQ(video.value(key).toString(), "bt709") << key;
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
    EXPECT_EQ(audio.value("channels").toInt(), 2);
    EXPECT_NEAR(audio.value("bit_rate").toString().toDouble(), 256000, 256000 * 0.1);

    const QStringList boxes = corvelle::test::topLevelBoxes(s.path);
    // indexOf gives -1 for a missing box, which would satisfy the order check below, so both boxes
    // must be present first.
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(',').toStdString();
    // With the index ahead of the media data, a player can start before it has the whole file.
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));

    // The indices sit on both sides of the joins at 30 and 60 and at the very end. Neighbouring
    // frames differ by 2 levels, so a tolerance of 4 absorbs compression, while a segment out of
    // place would shift the level by 60.
    for (int k : {0, 29, 30, 31, 59, 60, 94})
        EXPECT_NEAR(decodedLeftLevel(s.path, k, 320, 180), 40 + 2 * k, 4) << "frame " << k;
}

TEST(VideoWriter, HevcIsTaggedHvc1InMp4AndMov)
{
    QTemporaryDir dir;
    for (const VideoContainer container : {VideoContainer::mp4, VideoContainer::mov}) {
        VideoWriterSettings s;
        const bool mov = container == VideoContainer::mov;
        s.path = dir.filePath(mov ? QStringLiteral("clip.mov") : QStringLiteral("clip.mp4"));
        s.container = container;
        s.codec = VideoCodec::hevc;
        s.width = 320;
        s.height = 180;
        s.fps = 60;
        s.videoBitrate = 1'000'000;
        s.keyFrameInterval = 20;
        s.encoderThreads = 1;
        writeClip(s, 45);

        const QJsonObject probe = ffprobe(s.path, {QStringLiteral("-count_frames")});
        const QJsonObject video = ffprobeStream(probe, QStringLiteral("video"));
        EXPECT_EQ(video.value("codec_name").toString(), "hevc");
        EXPECT_EQ(video.value("codec_tag_string").toString(), "hvc1");
        EXPECT_EQ(video.value("profile").toString(), "Main");
        // At this time base a frame at 60 fps lasts exactly 1000 ticks.
        EXPECT_EQ(video.value("time_base").toString(), "1/60000");
        EXPECT_EQ(video.value("nb_read_frames").toString(), "45");
        EXPECT_EQ(video.value("color_primaries").toString(), "bt709");
        // A major brand is four characters long, so the two trailing spaces belong to the
        // QuickTime value.
        EXPECT_EQ(corvelle::test::majorBrand(s.path), mov ? QStringLiteral("qt  ") : QStringLiteral("isom"));
        const QStringList boxes = corvelle::test::topLevelBoxes(s.path);
        if (mov) {
            EXPECT_GT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << "MOV keeps its index at the end";
        }
        // Frame 21 was drawn at 40 + 2 * 21 = 82 and lies just after the key frame due at 20.
        EXPECT_NEAR(decodedLeftLevel(s.path, 21, 320, 180), 82, 5);
    }
}

TEST(VideoWriter, RefusesBadSettingsAndUnwritablePaths)
{
    QTemporaryDir dir;
    VideoWriterSettings s;
    s.width = 320;
    s.height = 180;
    // The parent folders do not exist, so the constructor itself has to fail rather than a later
    // write.
    s.path = dir.filePath(QStringLiteral("missing/folder/clip.mp4"));
    EXPECT_THROW(VideoWriter{s}, VideoWriterError);
    // The path is made valid again so that the frame rate alone can cause the next refusals.
    s.path = dir.filePath(QStringLiteral("clip.mp4"));
    for (int fps : {0, 241, -5}) {
        s.fps = fps;
        EXPECT_THROW(VideoWriter{s}, VideoWriterError) << fps;
    }
    s.fps = 30;
    // 4:2:0 video stores chroma at half width, and 321 has no whole half.
    s.width = 321;
    EXPECT_THROW(VideoWriter{s}, VideoWriterError);
}

TEST(VideoWriter, FinishRefusesMissingSegments)
{
    QTemporaryDir dir;
    VideoWriterSettings s;
    s.path = dir.filePath(QStringLiteral("clip.mp4"));
    s.width = 64;
    s.height = 64;
    s.fps = 10;
    s.keyFrameInterval = 5;
    VideoWriter writer(s);
    const QImage frame = syntheticFrame(64, 64, 0);
    // With a key frame interval of 5, frames 10 and 11 open segment 2, while segments 0 and 1 get
    // nothing. Finishing must throw instead of producing a clip with a hole at its start.
    for (int k : {10, 11})
        writer.writeVideoFrame(k, frame.constBits(), frame.bytesPerLine());
    writer.endSegment(2);
    EXPECT_THROW(writer.finish(), VideoWriterError);
}

// Decoded frames go to the encoder as they are, but their picture types (a key frame every 10 in this
// source) must not become the new stream's; frames drawn in RGB join them in the same file.
TEST(VideoWriter, DecodedFramesAreEncodedAsTheyStandWithTheirOwnKeyFrames)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mov"));
    ASSERT_EQ(corvelle::test::runProgram(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                   QStringLiteral("-i"), QStringLiteral("testsrc2=size=320x180:rate=30:duration=2"),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0"),
                   QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                   QStringLiteral("-colorspace"), QStringLiteral("bt709"), source}),
              0);
    VideoFrameSource decoder(source, 0);
    VideoWriterSettings s;
    s.path = dir.filePath(QStringLiteral("clip.mp4"));
    s.width = 320;
    s.height = 180;
    s.fps = 30;
    s.videoBitrate = 4'000'000;
    s.keyFrameInterval = 30;
    s.encoderThreads = 2;
    {
        // The inner scope destroys the writer before ffprobe opens the file.
        VideoWriter writer(s);
        for (int k = 0; k < 60; ++k) {
            const std::shared_ptr<const YuvFrame> yuv = decoder.yuvFrameAt(MediaTime(k, 30));
            ASSERT_TRUE(yuv) << k;
            // The switch from decoded to RGB frames falls on the segment border, so each segment
            // holds one kind and the join has to match them.
            if (k < 30) {
                writer.writeVideoFrame(k, *yuv);
            } else {
                const QImage image = yuv->toImage();
                writer.writeVideoFrame(k, image.constBits(), image.bytesPerLine());
            }
            if (k % 30 == 29)
                writer.endSegment(k / 30);
        }
        const QImage wrong(64, 36, QImage::Format_RGB32);
        YuvConverter converter;
        const auto small = converter.convert(wrong);
        ASSERT_TRUE(small);
        // Frame 60 would be the next index, so the size is what is wrong with it. The refusal must
        // leave the writer usable: finish still succeeds and the count below stays at 60.
        EXPECT_THROW(writer.writeVideoFrame(60, *small), VideoWriterError);
        writer.finish();
    }
    QByteArray keys;
    ASSERT_EQ(corvelle::test::runProgram(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v"),
                   QStringLiteral("-show_entries"), QStringLiteral("frame=key_frame"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), s.path},
                  &keys),
              0);
    // One line per frame; a frame with side data adds a line of its own and a trailing comma.
    QList<QByteArray> flags;
    for (const QByteArray &line : keys.split('\n')) {
        const QByteArray flag = line.trimmed().split(',').value(0);
        if (!flag.isEmpty())
            flags.append(flag);
    }
    ASSERT_EQ(flags.size(), 60);
    // The source has key frames at 10, 20, 40 and 50 as well; those must read 0 here, leaving only
    // 0 and 30.
    for (int k = 0; k < 60; ++k)
        EXPECT_EQ(flags[k], k % 30 == 0 ? "1" : "0") << "frame " << k;
    // The test pattern has no level known in advance, so the clip is compared with the same frame
    // of the source.
    for (int k : {0, 15, 29, 30, 59})
        EXPECT_NEAR(decodedLeftLevel(s.path, k, 320, 180), decodedLeftLevel(source, k, 320, 180), 6) << "frame " << k;
}
