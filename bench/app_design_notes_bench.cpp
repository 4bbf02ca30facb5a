// Design notes: a note added to a file of 10,000 (reload, append, save on the GUI thread; goal under
// 100 ms) and a pointer move over the overlay to its repainted outline (goal under 8 ms).
#include "app/devtools/design_notes_overlay.h"
#include "app/platform/settings_store.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"
#include "app/window/main_view.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

using namespace corvelle;

// Times the notes file alone and the path through the overlay, all on one thread. The decode,
// encode and add cases share this generated list, so their times can be set against each other;
// the last case drives the overlay of an offscreen or visible main view without that list. Cases
// that need untimed work inside a pass report their own time from a timer, and the two plain codec
// cases let the library time the loop. Each case that touches disk keeps its file in its own
// temporary directory.
QList<DesignNote> tenThousandNotes()
{
    QList<DesignNote> notes;
    for (int i = 0; i < 10000; ++i) {
        DesignNote note;
        note.id = QUuid::createUuid();
        note.view = QStringLiteral("editor");
        note.element = QStringLiteral("timeline.play");
        note.note = QStringLiteral("Note %1 about the play button").arg(i);
        // The seconds wrap at 60, so timestamps repeat: notes 5 and 65 both get 09:00:05. Only the
        // id and the note's number tell such notes apart in every case.
        note.timestamp = QDateTime(QDate(2026, 12, 1), QTime(9, 0, i % 60), Qt::UTC);
        note.x = i % 1600;
        note.y = i % 900;
        notes.append(note);
    }
    return notes;
}

// The parts of an added note, apart: decoding the file read back, encoding it whole.
void BM_DecodeTenThousand(benchmark::State &state)
{
    // Encoded once before the loop, so the timing holds decoding alone.
    const QByteArray bytes = DesignNotesFile::encode(tenThousandNotes());
    for (auto _ : state)
        benchmark::DoNotOptimize(DesignNotesFile::decode(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeTenThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EncodeTenThousand(benchmark::State &state)
{
    const QList<DesignNote> notes = tenThousandNotes();
    for (auto _ : state)
        benchmark::DoNotOptimize(DesignNotesFile::encode(notes));
}
BENCHMARK(BM_EncodeTenThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AddNoteToTenThousand(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.json"));
    const QList<DesignNote> notes = tenThousandNotes();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(DesignNotesFile::encode(notes));
    // Closing flushes the buffered bytes, so the whole file is on disk before the store is made.
    file.close();
    DesignNotesStore store(path);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        store.addNote(QStringLiteral("Bigger play button"), QStringLiteral("timeline.play"), QPointF(10, 20),
            QStringLiteral("editor"));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    // Read after the loop, so it includes the notes the passes added; the fixed iteration count
    // keeps that growth small beside 10,000.
    state.counters["notes"] = double(store.notes().size());
}
BENCHMARK(BM_AddNoteToTenThousand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same after someone else changed the file (a status set outside before each note): the whole file
// is decoded again.
void BM_AddNoteAfterAnOutsideChange(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.json"));
    QFile seed(path);
    seed.open(QIODevice::WriteOnly);
    seed.write(DesignNotesFile::encode(tenThousandNotes()));
    seed.close();
    DesignNotesStore store(path);
    int i = 0;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        file.close();
        // Even steps mark every note done, odd steps open again.
        const bool reopen = i++ % 2;
        // The quotes limit the match to whole JSON strings. Both words have four letters, so the
        // swap changes the content but not the file's size: pass 0 turns open into done, pass 1
        // turns it back.
        bytes.replace(reopen ? "\"done\"" : "\"open\"", reopen ? "\"open\"" : "\"done\"");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        // Started only after the outside rewrite is closed, so the reported time leaves that
        // rewrite out.
        QElapsedTimer timer;
        timer.start();
        store.addNote(QStringLiteral("Bigger play button"), QStringLiteral("timeline.play"), QPointF(10, 20),
            QStringLiteral("editor"));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["notes"] = double(store.notes().size());
}
BENCHMARK(BM_AddNoteAfterAnOutsideChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PointerMoveToOutline(benchmark::State &state)
{
    QTemporaryDir dir;
    // Set before the application state and view are built, so they start with the temporary path
    // in the environment.
    qputenv("DesignNotesPath", QFile::encodeName(dir.filePath(QStringLiteral("notes.json"))));
    registerDesignNotesOverlay();
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.makeRecorder = [] { return std::make_unique<RecordingController>(RecordingController::Services {}); };
    services.installHotkeys = [] {};
    AppState app(services);
    app.setPane(MainPane::projects);
    MainView view(app);
    view.resize(1680, 1020);
    view.show();
    // Handles the events queued by showing the view, so they don't fall into the first sample.
    QCoreApplication::processEvents();
    app.designNotes().setActive(true);
    QWidget *overlay = view.layer(MainView::Layer::designNotes);
    int i = 0;
    for (auto _ : state) {
        const int step = i++;
        // Both coordinates advance by one per pass, so each move lands on a new point: pass 0 at
        // (100, 40), pass 199 at (299, 239). The wraps keep any step within the 1680 by 1020 view.
        const QPointF at(100 + (step % 1400), 40 + (step % 900));
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, at, overlay->mapToGlobal(at), Qt::NoButton, {}, {});
        QApplication::sendEvent(overlay, &move);
        // Paints before returning, where update() would only queue the work and leave it outside
        // the timer.
        overlay->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    qunsetenv("DesignNotesPath");
}
BENCHMARK(BM_PointerMoveToOutline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    corvelle::test::TestEnvironment environment;
    corvelle::SettingsStore::install();
    // Qt gets a count of its own that covers just the program name, leaving the benchmark flags
    // for the library to parse. It must outlive the application object, which keeps a reference to
    // it.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
