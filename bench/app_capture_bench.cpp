// Per-frame and per-event costs of camera capture and the input-event recorder, on one thread: a
// 1080p camera frame must be decoded well inside its 33 ms, an input event must cost microseconds.
#include "app/platform/synthetic_camera.h"
#include "app/platform/v4l2_camera.h"
#include "app/platform/x11_event_tap.h"
#include "app/recording/event_recorder.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

namespace {

using namespace corvelle;

// Encodes a generated picture in memory, so the decoder gets real JPEG data without a camera or a
// file.
QByteArray mjpegFrame(QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(SyntheticCamera::pattern(size, 7));
    return bytes;
}

void mjpegDecode(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QByteArray frame = mjpegFrame(size);
    // The frame and the decoder are made once outside the loop, so only decoding is measured.
    V4l2FrameDecoder decoder(V4l2FrameDecoder::Format::mjpeg, size);
    for (auto _ : state) {
        QImage image
            = decoder.decode(reinterpret_cast<const uint8_t *>(frame.constData()), std::size_t(frame.size()));
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel("MJPEG to BGRA, one frame");
}
BENCHMARK(mjpegDecode)->Args({ 1280, 720 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond);

void yuyvConvert(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    // YUYV takes two bytes per pixel, so a 1920 by 1080 frame is 4,147,200 bytes. With every byte
    // at 0x80 the picture is a uniform grey.
    const QByteArray frame(size.width() * size.height() * 2, '\x80');
    V4l2FrameDecoder decoder(V4l2FrameDecoder::Format::yuyv, size);
    for (auto _ : state) {
        QImage image
            = decoder.decode(reinterpret_cast<const uint8_t *>(frame.constData()), std::size_t(frame.size()));
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(yuyvConvert)->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond);

void syntheticPattern(benchmark::State &state)
{
    qint64 index = 0;
    for (auto _ : state) {
        // The index advances on each pass, so successive calls ask for different frames.
        QImage image = SyntheticCamera::pattern(QSize(1920, 1080), index++);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(syntheticPattern)->Unit(benchmark::kMillisecond);

// One pointer event through the recorder (throttle, clock, normalisation, locked append), then one
// flush of a second's worth of events to the journal.
void recordEvents(benchmark::State &state)
{
    // Declared before the recorder so that it is destroyed after it, and the journal's folder
    // outlives its user.
    QTemporaryDir dir;
    double host = 100;
    EventRecorder recorder(
        EventClock { .mediaTime = [](double h) -> std::optional<double> { return h - 100; } },
        dir.filePath(QStringLiteral("events.jsonl")), QRectF(0, 0, 1920, 1080), nullptr);
    TapEvent event;
    event.kind = TapEvent::Kind::pointer;
    event.position = QPointF(960, 540);
    for (auto _ : state) {
        for (int i = 0; i < 120; ++i) {
            // Time moves on 10 ms per event and carries over between iterations, so the recorder
            // never sees it run backwards. One iteration covers 1.2 s of host time.
            host += 0.01;
            event.hostTime = host;
            recorder.handleTapEvent(event);
        }
        recorder.flush();
    }
    // Counts events rather than iterations, so the reported rate is per event, with each one
    // bearing its share of the flush.
    state.SetItemsProcessed(state.iterations() * 120);
    state.SetLabel("120 moves and one journal flush");
}
BENCHMARK(recordEvents)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform is read when the application object is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
