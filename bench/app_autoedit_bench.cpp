// The Auto-Edit tab and the transcript sheet on a one-hour project (200,000 events, 300 zooms, voice
// ranges, 9,000 transcript words): a refresh of the tab, a zoom-level drag (each move to the refreshed
// tab, the document's edit included; p50 and p95), showing the sheet and saving 100 changed cues.
#include "app/document/project_document.h"
#include "app/inspector/auto_edit_tab.h"
#include "app/inspector/transcript_sheet.h"
#include "app/ui/rp_slider.h"
#include "app/ui/slider_row.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace corvelle;

namespace {

// Builds the project on disk and opens it. The member order matters: the bundle's path needs the
// folder, and destruction runs in reverse, so the document goes before the temporary folder is
// removed.
struct HourDocument {
    QTemporaryDir folder;
    ProjectBundle bundle { QDir(folder.path()).filePath(QStringLiteral("Hour.corvelle")) };
    std::unique_ptr<ProjectDocument> document;
    HourDocument()
    {
        QDir().mkpath(bundle.url);
        Project project(QStringLiteral("One hour"),
            Clip(3600, Size { 1920, 1080 }, Rect { 0, 0, 1920, 1080 }, SourceKind::display, QStringLiteral("Display")));
        project.clips[0].micFile = QStringLiteral("mic.m4a");
        QList<TimeRange> voice;
        // 900 ranges starting 4 s apart fill the 3600 s, each with 2.5 s of voice and a gap of 1.5
        // s.
        for (int i = 0; i < 900; ++i)
            voice.append(TimeRange(i * 4.0, i * 4.0 + 2.5));
        project.clips[0].voiceRanges = voice;
        // One 4 s zoom starts every 12 s, so none overlap and the last one ends at 3592 s.
        for (int i = 0; i < 300; ++i)
            project.edits.zooms.append(ZoomSegment(i * 12.0, i * 12.0 + 4, 2, Point { 0.3, 0.6 }, true, i % 2 == 0));
        project.edits.captions.enabled = true;
        bundle.writeProject(project);
        QList<InputEvent> events;
        for (int i = 0; i < 200000; ++i) {
            // Events lie 0.018 s apart. Every 50th is a button press, which gives 4,000 presses,
            // one each 0.9 s; the others are moves along a sine path.
            const double t = i * 3600.0 / 200000;
            events.append(InputEvent { .t = t, .type = i % 50 == 0 ? InputEventType::down : InputEventType::move,
                .x = 0.5 + 0.3 * std::sin(i * 0.01), .y = 0.5, .button = i % 50 == 0 ? std::optional(0) : std::nullopt });
        }
        bundle.writeEvents(EventLog(events));
        QList<TranscriptWord> words;
        // Words start every 0.4 s and last 0.3 s, so 9,000 of them span the hour. The remainder by
        // 97 makes the texts repeat.
        for (int i = 0; i < 9000; ++i)
            words.append(TranscriptWord(QStringLiteral("word%1").arg(i % 97), i * 0.4, 0.3, false));
        const Transcript transcript(words, QStringLiteral("en-US"), QStringLiteral("mic.m4a"));
        bundle.writeTranscript(transcript);
        // Opened only after the project, events and transcript have been written, so that the
        // files are there for it.
        document = std::make_unique<ProjectDocument>(bundle);
        document->setTranscript(transcript);
    }
};

// Builds a left-button mouse event the way Qt reports one: a move names no changing button but
// still holds the left one, and a release holds none. sendEvent returns after the widget has
// handled it, so timing around this call covers the handling.
void send(QWidget &widget, QEvent::Type type, double x)
{
    const QPointF local(x, 6);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

static void BM_AutoEditRefreshHourProject(benchmark::State &state)
{
    HourDocument hour;
    AutoEditTab tab;
    tab.setDocument(hour.document.get());
    tab.resize(300, 2000);
    tab.show();
    // Work posted by showing the tab is done here, outside the timed loop.
    QApplication::processEvents();
    for (auto _ : state)
        tab.refresh();
}
BENCHMARK(BM_AutoEditRefreshHourProject)->Unit(benchmark::kMicrosecond);

static void BM_ZoomLevelDragHourProject(benchmark::State &state)
{
    HourDocument hour;
    AutoEditTab tab;
    tab.setDocument(hour.document.get());
    tab.resize(300, 2000);
    tab.show();
    QApplication::processEvents();
    RowSlider &strip = *tab.zoomSlider()->strip();
    std::vector<double> millis;
    // The press starts the drag once, before timing; the loop then sends only moves.
    send(strip, QEvent::MouseButtonPress, 5);
    int step = 0;
    for (auto _ : state) {
        // Steps through 50 positions and starts over. On a strip 210 wide that is 4 units a step,
        // from 5 up to 201, then back to 5, so successive moves land on different positions.
        const double x = 5 + (step++ % 50) * (strip.width() - 10) / 50.0;
        // Each move is timed by hand because percentiles need the single samples, which the
        // library's average does not give.
        const auto start = std::chrono::steady_clock::now();
        send(strip, QEvent::MouseMove, x);
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
        state.counters["p50_ms"] = millis[millis.size() / 2];
        // With the 100 iterations set below, the sorted samples at index 50 and 95 are reported.
        state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    }
}
BENCHMARK(BM_ZoomLevelDragHourProject)->Unit(benchmark::kMillisecond)->Iterations(100);

static void BM_TranscriptSheetShowHourProject(benchmark::State &state)
{
    HourDocument hour;
    QWidget host;
    host.resize(1200, 800);
    host.show();
    for (auto _ : state) {
        auto *sheet = new TranscriptEditorSheet(*hour.document, &host);
        QApplication::processEvents();
        // Dismissing the sheet and handling the events that follow stay out of the measured time.
        state.PauseTiming();
        sheet->cancel();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TranscriptSheetShowHourProject)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_TranscriptSave100CuesHourProject(benchmark::State &state)
{
    HourDocument hour;
    QWidget host;
    host.resize(1200, 800);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *sheet = new TranscriptEditorSheet(*hour.document, &host);
        // The round number goes into the text, so each iteration writes words that differ from
        // those the previous one saved.
        ++round;
        // Changes every tenth cue, from 0 to 990, so the edits are spread over the transcript
        // rather than bunched at its start.
        for (int i = 0; i < 100; ++i)
            sheet->setText(i * 10, QStringLiteral("changed %1 words").arg(round));
        state.ResumeTiming();
        sheet->save();
    }
}
BENCHMARK(BM_TranscriptSave100CuesHourProject)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Must be set before the QApplication exists, since the platform plugin is chosen in its
    // constructor. Offscreen lets the benchmarks run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
