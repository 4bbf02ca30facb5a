// CPU per encoded screen frame: the take's screen writer (TrackWriter: conversion, libx264, fragments)
// against a bare libavcodec loop with ffmpeg's own settings for the same encoder (what
// `ffmpeg -f x11grab ... -pix_fmt yuv420p` runs per frame), on the same 60 different pictures. The
// process's CPU time per frame is the figure (the encoders' threads count); the writer is fed as fast
// as it takes frames, never dropping one. A ratio near 1 says the writer adds nothing of note.
#include "app/platform/synthetic_camera.h"
#include "app/recording/recording_clock.h"
#include "app/recording/track_writer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace corvelle;

// Screen-like pictures: the camera's moving bars with a text block that changes every frame.
const std::vector<QImage> &pictures(QSize size)
{
    static std::map<std::pair<int, int>, std::vector<QImage>> cache;
    auto &list = cache[{size.width(), size.height()}];
    if (list.empty()) {
        for (int i = 0; i < 60; ++i) {
            QImage image = SyntheticCamera::pattern(size, i).convertToFormat(QImage::Format_RGB32);
            QPainter painter(&image);
            painter.setPen(Qt::white);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
            for (int line = 0; line < 12; ++line)
                painter.drawText(80, 120 + line * 60, QStringLiteral("frame %1 line %2 — the quick brown fox").arg(i).arg(line));
            list.push_back(image);
        }
    }
    return list;
}

QSize sizeOf(const benchmark::State &state)
{
    return QSize(int(state.range(0)), int(state.range(1)));
}

void screenWriter(benchmark::State &state)
{
    const QSize size = sizeOf(state);
    const auto &frames = pictures(size);
    QTemporaryDir dir;
    auto clock = std::make_shared<RecordingClock>();
    const double start = 1000;
    clock->start(start);
    TrackWriter writer(dir.filePath(QStringLiteral("screen.mov")), TrackWriter::Kind::screen, clock);
    int sent = 0;
    for (auto _ : state) {
        // At most two frames wait, so none is dropped for age.
        while (writer.sampleCount() + writer.droppedCount() < sent - 2)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const QImage &image = frames[size_t(sent) % frames.size()];
        writer.appendImage(image, start + sent / 60.0);
        ++sent;
    }
    writer.finishAndWait(sent / 60.0);
    state.counters["dropped"] = writer.droppedCount();
    state.SetItemsProcessed(state.iterations());
}

// What ffmpeg's own loop does per frame: libswscale to yuv420p, then the encoder with ffmpeg's thread
// default (auto) and the benchmark's settings; packets are dropped, the container costs next to nothing.
void bareEncoder(benchmark::State &state)
{
    const QSize size = sizeOf(state);
    const auto &frames = pictures(size);
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = size.width();
    ctx->height = size.height();
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 60};
    ctx->framerate = AVRational{60, 1};
    ctx->bit_rate = TrackWriter::videoBitRate(TrackWriter::Kind::screen, size.width(), size.height());
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", TrackWriter::videoPreset, 0);
    ctx->max_b_frames = 0;
    if (avcodec_open2(ctx, codec, &options) < 0) {
        state.SkipWithError("encoder");
        return;
    }
    av_dict_free(&options);
    SwsContext *sws = sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGRA, size.width(), size.height(),
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    AVPacket *packet = av_packet_alloc();
    int64_t pts = 0;
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0)
            av_packet_unref(packet);
    };
    for (auto _ : state) {
        const QImage &image = frames[size_t(pts) % frames.size()];
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size.width();
        frame->height = size.height();
        av_frame_get_buffer(frame, 0);
        const uint8_t *source[1] = {image.constBits()};
        const int stride[1] = {int(image.bytesPerLine())};
        sws_scale(sws, source, stride, 0, size.height(), frame->data, frame->linesize);
        frame->pts = pts++;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(sws);
    avcodec_free_context(&ctx);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(screenWriter)->Args({1920, 1080})->Iterations(600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bareEncoder)->Args({1920, 1080})->Iterations(600)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(screenWriter)->Args({3840, 2160})->Iterations(200)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bareEncoder)->Args({3840, 2160})->Iterations(200)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
