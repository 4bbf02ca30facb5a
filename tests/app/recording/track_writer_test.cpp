#include "app/recording/track_writer.h"

#include "tests/support/export_probe.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace corvelle;

namespace {

struct WriterRig {
    QTemporaryDir dir;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();

    WriterRig() { clock->start(100); }
    QString path(const QString &name) const { return dir.filePath(name); }
};

VideoSample grey(int width, int height, uchar level)
{
    auto image = std::make_shared<QImage>(width, height, QImage::Format_ARGB32);
    image->fill(QColor(level, level, level));
    return {width, height, int(image->bytesPerLine()), image->constBits(), image};
}

AudioSample tone(double seconds, int channels, double hz = 440)
{
    AudioSample sample;
    sample.channels = channels;
    const int frames = int(seconds * 48000);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            sample.samples.push_back(float(0.5 * std::sin(2 * M_PI * hz * i / 48000.0)));
    return sample;
}

// Presentation times of the video packets and of the key frames among them.
struct PacketTimes {
    QList<double> all;
    QList<double> keys;
};

PacketTimes videoPackets(const QString &path)
{
    const QJsonObject probe = test::ffprobe(path, {"-show_packets", "-select_streams", "v:0"});
    PacketTimes times;
    for (const QJsonValue &packet : probe["packets"].toArray()) {
        const double t = packet["pts_time"].toString().toDouble();
        times.all.append(t);
        if (packet["flags"].toString().startsWith('K'))
            times.keys.append(t);
    }
    std::sort(times.all.begin(), times.all.end());
    return times;
}

// Recording seconds of the first decoded sample louder than -20 dBFS, as a player places it.
double firstLoudTime(const QString &path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVStream *stream = format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, stream->codecpar);
    ctx->pkt_timebase = stream->time_base;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    double found = -1;
    while (found < 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(ctx, packet) >= 0) {
            while (found < 0 && avcodec_receive_frame(ctx, frame) >= 0) {
                const auto *samples = reinterpret_cast<const float *>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    if (std::abs(samples[i]) > 0.1) {
                        found = frame->best_effort_timestamp * av_q2d(stream->time_base) + i / 48000.0;
                        break;
                    }
                }
            }
        }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return found;
}

} // namespace

TEST(TrackWriter, VideoStartsAtZeroAndHoldsItsLastFrame)
{
    const struct {
        double stop;      // recording seconds at finish
        int heldFrames;   // extra frame at the end
    } cases[] = {{5.25, 1}, {3.255, 0}};
    for (const auto &c : cases) {
        WriterRig rig;
        TrackWriter writer(rig.path("screen.mov"), TrackWriter::Kind::screen, rig.clock);
        writer.appendVideo(grey(320, 240, 10), 103.2);
        writer.appendVideo(grey(320, 240, 20), 103.25);
        writer.appendVideo(grey(320, 240, 30), 103.25); // same time: dropped
        EXPECT_TRUE(writer.finishAndWait(c.stop));
        EXPECT_EQ(writer.sampleCount(), 2);
        const PacketTimes times = videoPackets(rig.path("screen.mov"));
        ASSERT_EQ(times.all.size(), 2 + c.heldFrames) << c.stop;
        EXPECT_DOUBLE_EQ(times.all[0], 0);
        EXPECT_DOUBLE_EQ(times.all[1], 3.25);
        if (c.heldFrames) {
            EXPECT_DOUBLE_EQ(times.all[2], c.stop);
        }
        const QJsonObject stream = test::ffprobeStream(test::ffprobe(rig.path("screen.mov")), "video");
        EXPECT_EQ(stream["codec_name"].toString(), "h264");
        EXPECT_EQ(stream["has_b_frames"].toInt(), 0);
        EXPECT_EQ(stream["color_primaries"].toString(), "bt709");
        EXPECT_EQ(stream["width"].toInt(), 320);
    }
}

TEST(TrackWriter, ForcesAKeyFrameEveryTwoSecondsOfRecordingTime)
{
    WriterRig rig;
    TrackWriter writer(rig.path("screen.mov"), TrackWriter::Kind::screen, rig.clock);
    for (int i = 0; i < 5 * 30; ++i) {
        writer.appendVideo(grey(160, 120, uchar(i)), 100 + i / 30.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // mostly under the queue's bound
    }
    writer.finishAndWait(5);
    const PacketTimes times = videoPackets(rig.path("screen.mov"));
    // The first frame at or after each two-second mark is a key frame.
    QList<double> expected;
    for (double mark : {0.0, 2.0, 4.0})
        expected.append(*std::find_if(times.all.begin(), times.all.end(), [&](double t) { return t >= mark - 1e-6; }));
    for (double t : expected)
        EXPECT_TRUE(times.keys.contains(t)) << t;
}

TEST(TrackWriter, SamplesOutsideRecordedTimeAreDropped)
{
    WriterRig rig;
    rig.clock->pause(102);
    TrackWriter writer(rig.path("mic.m4a"), TrackWriter::Kind::audio, rig.clock);
    writer.appendAudio(tone(0.1, 1), 99);  // before the start
    writer.appendAudio(tone(0.1, 1), 103); // inside the open pause
    EXPECT_FALSE(writer.finishAndWait(3));
    EXPECT_FALSE(QFile::exists(rig.path("mic.m4a")));
}

TEST(TrackWriter, AudioKeepsItsLateStartAndChannelCount)
{
    const struct {
        int sourceChannels;
        int channels;
        int bitRate;
    } cases[] = {{1, 1, 96000}, {2, 2, 192000}, {6, 2, 192000}};
    for (const auto &c : cases) {
        WriterRig rig;
        TrackWriter writer(rig.path("system.m4a"), TrackWriter::Kind::audio, rig.clock);
        // 0.4 s in, then 10 buffers of 0.1 s; the fifth lands 5 ms late (joined as is), the eighth
        // 200 ms late (a gap of silence), so the stream still ends at 0.4 + 1.2 s.
        double at = 100.4;
        for (int i = 0; i < 10; ++i) {
            const double late = i == 4 ? 0.005 : 0;
            if (i == 7)
                at += 0.2;
            writer.appendAudio(tone(0.1, c.sourceChannels), at + late);
            at += 0.1;
        }
        EXPECT_TRUE(writer.finishAndWait(2));
        const QJsonObject probe = test::ffprobe(rig.path("system.m4a"));
        const QJsonObject stream = test::ffprobeStream(probe, "audio");
        EXPECT_EQ(stream["codec_name"].toString(), "aac");
        EXPECT_EQ(stream["sample_rate"].toString(), "48000");
        EXPECT_EQ(stream["channels"].toInt(), c.channels);
        EXPECT_NEAR(stream["bit_rate"].toString().toDouble(), c.bitRate, c.bitRate * 0.25);
        EXPECT_NEAR(firstLoudTime(rig.path("system.m4a")), 0.4, 0.002) << c.sourceChannels;
        EXPECT_NEAR(stream["start_time"].toString().toDouble() + probe["format"]["duration"].toString().toDouble(),
                    1.6, 0.03);
    }
}

AudioSample silence(double seconds, int channels)
{
    AudioSample sample = tone(seconds, channels);
    std::fill(sample.samples.begin(), sample.samples.end(), 0.0f);
    return sample;
}

TEST(TrackWriter, SoundFromBeforeTheStartAndASilentMonitorStartWithTheTake)
{
    const struct {
        const char *name;
        bool startsWithTake;
        double firstBuffer; // host time of a loud 0.1 s buffer, the clock starting at 100
        double firstLoud;   // where its sound lies in the file
        double streamStart;
    } cases[] = {
        // A buffer that began before the start keeps its part after it (it was dropped whole).
        {"straddling", false, 99.95, 0.0, 0.0},
        // The monitor of an idle sink sends its first buffer late: silence comes before it.
        {"late monitor", true, 100.6, 0.6, 0.0},
        {"late microphone", false, 100.6, 0.6, 0.6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriterRig rig;
        TrackWriter writer(rig.path("system.m4a"), TrackWriter::Kind::audio, rig.clock);
        writer.setStartsWithTake(c.startsWithTake);
        writer.appendAudio(tone(0.1, 2), c.firstBuffer);
        writer.appendAudio(silence(0.5, 2), c.firstBuffer + 0.1);
        EXPECT_TRUE(writer.finishAndWait(1.5));
        EXPECT_NEAR(firstLoudTime(rig.path("system.m4a")), c.firstLoud, 0.002);
        const QJsonObject probe = test::ffprobe(rig.path("system.m4a"));
        const double start = test::ffprobeStream(probe, "audio")["start_time"].toString().toDouble();
        EXPECT_NEAR(std::max(start, 0.0), c.streamStart, 0.03);
    }
}

TEST(TrackWriter, ScreenBitRatesFollowTheSize)
{
    EXPECT_EQ(TrackWriter::videoBitRate(TrackWriter::Kind::screen, 1920, 1080), 12'441'600);
    EXPECT_EQ(TrackWriter::videoBitRate(TrackWriter::Kind::screen, 1280, 720), 12'000'000);
    EXPECT_EQ(TrackWriter::videoBitRate(TrackWriter::Kind::camera, 1920, 1080), 7'464'960);
    EXPECT_EQ(TrackWriter::videoBitRate(TrackWriter::Kind::camera, 1280, 720), 6'000'000);
}

TEST(TrackWriter, ReplacesAnExistingFileAndStretchesNewSizes)
{
    WriterRig rig;
    QFile old(rig.path("screen.mov"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TrackWriter writer(rig.path("screen.mov"), TrackWriter::Kind::screen, rig.clock);
    writer.appendVideo(grey(321, 241, 50), 100.5); // odd sizes become even
    writer.appendVideo(grey(640, 200, 80), 101);   // another size: stretched to the first
    writer.finishAndWait(1.5);
    EXPECT_EQ(writer.pixelSize(), (Size{320, 240}));
    EXPECT_EQ(videoPackets(rig.path("screen.mov")).all.size(), 3);
}

namespace {

bool eventually(const std::function<bool()> &condition, int ms = 15000)
{
    for (int waited = 0; waited < ms && !condition(); waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return condition();
}

// The end of the last packet of the file's first stream, in seconds; 0 when nothing can be read.
double readableEnd(const QString &path)
{
    const QJsonObject probe = test::ffprobe(path, {"-show_packets"});
    double end = 0;
    for (const QJsonValue &packet : probe["packets"].toArray())
        end = std::max(end, packet["pts_time"].toString().toDouble() + packet["duration_time"].toString().toDouble());
    return end;
}

} // namespace

TEST(TrackWriter, ScreensEncodeOnSeveralThreads)
{
    // One encoder thread cannot keep 60 fps at these sizes; libx264 writes its settings into the
    // stream. Slice threads hold no frame back.
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        WriterRig rig;
        TrackWriter writer(rig.path("screen.mov"), TrackWriter::Kind::screen, rig.clock);
        writer.appendVideo(grey(size.width(), size.height(), 40), 100.1);
        EXPECT_TRUE(writer.finishAndWait(0.5));
        QFile file(rig.path("screen.mov"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const qsizetype at = bytes.indexOf(" threads=");
        ASSERT_GE(at, 0);
        const int threads = bytes.mid(at + 9, 3).split(' ').first().toInt();
        EXPECT_GE(threads, std::min(2u, std::thread::hardware_concurrency())) << size.width();
        EXPECT_LE(threads, 64) << size.width();
        EXPECT_TRUE(bytes.contains("sliced_threads=1"));
        EXPECT_TRUE(bytes.contains("bframes=0"));
    }
}

TEST(TrackWriter, AQuarterSecondStallOfTheEncoderLosesNoGrab)
{
    // The capture grabs into eight buffers, each back once its picture is converted; a grab that finds
    // none free is lost. Sixty grabs a second go on while the encoder is stalled for 0.25 s.
    WriterRig rig;
    TrackWriter writer(rig.path("screen.mov"), TrackWriter::Kind::screen, rig.clock);
    auto inUse = std::make_shared<std::atomic<int>>(0);
    int lost = 0;
    const int grabs = 45;
    for (int i = 0; i < grabs; ++i) {
        if (i == 5)
            writer.stallEncoder(std::chrono::milliseconds(250));
        if (inUse->load() >= 8) {
            ++lost;
        } else {
            VideoSample sample = grey(320, 240, uchar(i * 5));
            ++*inUse;
            sample.owner = std::shared_ptr<const void>(sample.owner.get(), [inUse, keep = sample.owner](const void *) { --*inUse; });
            writer.appendVideo(std::move(sample), 100 + i / 60.0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    EXPECT_TRUE(writer.finishAndWait(1.0));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(writer.droppedCount(), 0);
    EXPECT_EQ(writer.sampleCount(), grabs);
    EXPECT_EQ(videoPackets(rig.path("screen.mov")).all.size(), grabs + 1); // the last held to the end
}

TEST(TrackWriter, WhatWasAppendedReachesTheFileWhileTheTakeGoesOn)
{
    // A killed take keeps what its file holds. A picture must not wait in the encoder or in the open
    // fragment for frames that may never come (a still screen, a pause), so a few samples and then
    // none reach the file before any finish.
    for (const auto kind : {TrackWriter::Kind::screen, TrackWriter::Kind::camera, TrackWriter::Kind::audio}) {
        WriterRig rig;
        const QString path = rig.path(kind == TrackWriter::Kind::audio ? "mic.m4a" : "screen.mov");
        TrackWriter writer(path, kind, rig.clock);
        double last = 0;
        for (int i = 0; i < 5; ++i) {
            if (kind == TrackWriter::Kind::audio) {
                writer.appendAudio(tone(0.1, 1), 100 + i * 0.1);
                last = (i + 1) * 0.1 - 0.1; // the encoder keeps a frame or two of 1024 samples back
            } else {
                writer.appendVideo(grey(320, 240, uchar(40 * i)), 100 + i * 0.1);
                last = i * 0.1;
            }
        }
        EXPECT_TRUE(eventually([&] { return readableEnd(path) >= last; })) << int(kind);
        // Finished, the file is whole: the picture held to the end time, the sound as it came.
        writer.finishAndWait(1.0);
        EXPECT_NEAR(readableEnd(path), kind == TrackWriter::Kind::audio ? 0.5 : 1.0, 0.05) << int(kind);
    }
}

TEST(TrackWriter, NothingRunsPastTheEndTime)
{
    // Capture stops after the end time is taken: samples stamped later are dropped or cut.
    WriterRig rig;
    rig.clock->finishAt(0.75);
    TrackWriter screen(rig.path("screen.mov"), TrackWriter::Kind::screen, rig.clock);
    TrackWriter sound(rig.path("system.m4a"), TrackWriter::Kind::audio, rig.clock);
    for (int i = 0; i <= 10; ++i)
        screen.appendVideo(grey(160, 120, uchar(20 * i)), 100 + i * 0.1); // the last one 1.0 s in
    sound.appendAudio(tone(0.5, 2), 100.0);
    sound.appendAudio(tone(0.5, 2), 100.5); // to 1.0 s
    screen.finishAndWait(0.75);
    sound.finishAndWait(0.75);
    const PacketTimes times = videoPackets(rig.path("screen.mov"));
    ASSERT_FALSE(times.all.isEmpty());
    EXPECT_DOUBLE_EQ(times.all.last(), 0.75); // 0.7 s held to the end; 0.8 s and later dropped
    // The sound's own end (an encoder frame lasts 21 ms, the last one only as far as its samples).
    const QJsonObject probe = test::ffprobe(rig.path("system.m4a"));
    EXPECT_NEAR(test::ffprobeStream(probe, "audio")["start_time"].toString().toDouble()
                    + probe["format"]["duration"].toString().toDouble(),
                0.75, 0.01);
}
