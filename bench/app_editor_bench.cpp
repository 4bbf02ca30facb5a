// The editor workspace on a one-hour project (300 zooms, 500 callouts, 1,000 cuts):
// - relayout: EditorView resized back and forth between 1680 and 860 pt wide (goal: at most 2 ms).
// - cardRefresh: the whole-recording card after a document change that keeps the selection (goal: at
//   most 1 ms); the counter `widgetsMade` must stay 0.
// - bodyRefresh/0 and /1: the zoom card while its ease moves and the text callout card while its words
//   change (each change keyed like the card's own, the scene rebuilt outside the timing): the card's
//   refresh, goal at most 1 ms, `widgetsMade` 0.
#include "bench/hour_project.h"
#include "app/document/project_document.h"
#include "app/editor/edit_card_view.h"
#include "app/editor/editor_view.h"
#include "app/state/app_state.h"

#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

using namespace corvelle;

namespace {

using bench::hourLongProject;

struct OpenEditor {
    QTemporaryDir folder;
    ProjectBundle bundle { QDir(folder.path()).filePath(QStringLiteral("Hour.corvelle")) };
    AppState app { AppServices {} };

    OpenEditor()
    {
        QDir().mkpath(bundle.url);
        bundle.writeProject(hourLongProject());
        app.open(bundle);
    }
};

// Counts the widgets made under a card.
class ChildCounter : public QObject
{
public:
    int made = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++made;
        return false;
    }
};

} // namespace

static void relayout(benchmark::State &state)
{
    OpenEditor editor;
    EditorView view(editor.app);
    view.resize(1680, 1000);
    view.show();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        view.resize(wide ? 860 : 1680, 1000);
        view.relayout();
    }
}
BENCHMARK(relayout)->Unit(benchmark::kMicrosecond);

static void cardRefresh(benchmark::State &state)
{
    OpenEditor editor;
    ProjectDocument &doc = *editor.app.document();
    EditCardView card(editor.app);
    doc.setSelection(TimelineSelection::screen());
    card.setSelection(TimelineSelection::screen());
    ChildCounter counter;
    for (QObject *child : card.findChildren<QObject *>())
        child->installEventFilter(&counter);
    card.installEventFilter(&counter);
    double trim = 0;
    for (auto _ : state) {
        state.PauseTiming();
        trim = trim > 5 ? 0 : trim + 0.1;
        doc.mutate(QStringLiteral("trim"), [trim](Project &p) { p.edits.trimStart = trim; });
        state.ResumeTiming();
        card.refresh();
    }
    state.counters["widgetsMade"] = counter.made;
}
// Each change rebuilds the hour's scene outside the timing, so the count is kept small.
BENCHMARK(cardRefresh)->Unit(benchmark::kMicrosecond)->Iterations(100);

static void bodyRefresh(benchmark::State &state)
{
    OpenEditor editor;
    ProjectDocument &doc = *editor.app.document();
    const bool callout = state.range(0) == 1;
    const QUuid id = callout ? doc.project().edits.callouts[250].id : doc.project().edits.zooms[150].id;
    const TimelineSelection selection = callout ? TimelineSelection::callout(id) : TimelineSelection::zoom(id);
    EditCardView card(editor.app);
    card.setThumbnailSource([](double) { return std::optional(QImage(240, 135, QImage::Format_RGB32)); });
    doc.setSelection(selection);
    card.setSelection(selection);
    ChildCounter counter;
    for (QObject *child : card.findChildren<QObject *>())
        child->installEventFilter(&counter);
    card.installEventFilter(&counter);
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++step;
        if (callout) {
            doc.updateCallout(QStringLiteral("callout.bench"), id, [step](Callout &c) { c.text = QString(step % 40 + 1, QLatin1Char('a')); });
        } else {
            doc.mutate(QStringLiteral("zoom.bench"), [id, step](Project &p) {
                for (ZoomSegment &zoom : p.edits.zooms) {
                    if (zoom.id == id)
                        zoom.easeDuration = 0.1 * (step % 15 + 1);
                }
            });
        }
        state.ResumeTiming();
        card.refresh();
    }
    state.counters["widgetsMade"] = counter.made;
}
BENCHMARK(bodyRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(100);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    corvelle::test::TestEnvironment environment;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
