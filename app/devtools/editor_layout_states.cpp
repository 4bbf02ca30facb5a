/*
 * Brings the opened project into a named editor layout by running a timed list of small steps on
 * the event loop. startEditorLayoutState accepts the name and waits for the editor;
 * runEditorLayoutState then sets a common starting point, stepsFor builds the list, and runFrom
 * plays it one timer at a time. The steps share no data of their own: each one asks AppState again
 * for the document and player, because either may have changed during a pause.
 */
#include "app/devtools/editor_layout_states.h"

#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/editor/audio_card_content.h"
#include "app/state/app_state.h"
#include "core/model/recording_timeline.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace corvelle::StateHarness {

namespace {

// A chain of steps, each after its own pause, run on the event loop while the central state lives.
struct Steps {
    // The pause counts from the end of the step before, not from the start of the chain.
    struct Step {
        int pauseMs;
        std::function<void(AppState &)> run;
    };
    QList<Step> steps;

    // A pause of 0 still goes through the event loop, so events already waiting are handled
    // between two steps.
    Steps &then(std::function<void(AppState &)> run) { return pause(0, std::move(run)); }
    Steps &pause(int ms, std::function<void(AppState &)> run)
    {
        steps.append({ ms, std::move(run) });
        return *this;
    }
    // Copies the other list with its pauses, so whatever is chained afterwards runs once those
    // steps are done.
    Steps &append(const Steps &more)
    {
        steps += more.steps;
        return *this;
    }
};

// Plays one step and arms the next, ending when the list is used up or the app state is gone. Each
// call comes from a fresh timer, so a long list doesn't deepen the stack, and the captured shared
// pointer keeps the steps alive between calls.
void runFrom(std::shared_ptr<const Steps> steps, qsizetype index, QPointer<AppState> app)
{
    if (!app || index >= steps->steps.size())
        return;
    const Steps::Step &step = steps->steps[index];
    // The app state is the timer's context object, so destroying it also drops the pending step.
    QTimer::singleShot(step.pauseMs, app.data(), [steps, index, app] {
        if (!app)
            return;
        steps->steps[index].run(*app);
        runFrom(steps, index + 1, app);
    });
}

ProjectDocument *doc(AppState &app)
{
    return app.document();
}

// Adds the sample take, then both sample callouts at 30 % of `duration`, the shape one left selected.
Steps sample(double duration)
{
    Steps s;
    s.then([](AppState &app) {
        ProjectDocument *document = doc(app);
        const std::optional<Clip> main = document ? document->project().mainClip() : std::nullopt;
        if (!main)
            return;
        Clip take = *main;
        // The take is a copy of the main clip and needs an id of its own to be told apart from it.
        take.id = QUuid::createUuid();
        take.duration = 14;
        take.name = std::nullopt;
        document->addRecording(take);
    });
    // `duration` was measured before the take was added, so for a 100 s project the playhead goes
    // to 30 s however long the take makes it.
    s.pause(1500, [duration](AppState &app) { app.player().seek(0.3 * duration); });
    s.pause(400, [duration](AppState &app) {
        ProjectDocument *document = doc(app);
        if (!document)
            return;
        // The time is read back from the player after the pause rather than computed again, so the
        // callouts start where the playhead really is.
        const auto [text, shape] = sampleCallouts(app.player().currentSourceTime(), duration);
        for (const Callout &callout : { text, shape }) {
            document->mutate(std::nullopt, [callout](Project &p) { p.edits.add(callout); });
            document->setSelection(TimelineSelection::callout(callout.id));
        }
        seekPastFadeIn(app);
    });
    return s;
}

// Selects the first callout of the kind in the project's own order, which may be one that was
// there before the sample. The selection stays as it is when there is none.
void selectFirstCallout(AppState &app, CalloutKind kind)
{
    ProjectDocument *document = doc(app);
    if (!document)
        return;
    for (const Callout &callout : document->project().edits.callouts) {
        if (callout.kind == kind) {
            document->setSelection(TimelineSelection::callout(callout.id));
            return;
        }
    }
}

Steps stepsFor(const QString &name, double duration)
{
    Steps s;
    // Returns a step that holds its own copy of the seconds, so it can run long after stepsFor has
    // returned.
    auto seek = [](double seconds) { return [seconds](AppState &app) { app.player().seek(seconds); }; };
    auto zoomAtPlayhead = [](AppState &app) {
        if (ProjectDocument *document = doc(app))
            document->addZoom(app.player().currentSourceTime());
    };
    if (name == QLatin1String("au-full")) {
        // The zoom waits 400 ms after the seek because it is placed at the time the player
        // reports, not at a fixed 12 s.
        s.append(sample(duration)).then(seek(12)).pause(400, zoomAtPlayhead);
    } else if (name == QLatin1String("au-text")) {
        // The sample leaves its shape selected, so this state has to move the selection to a text
        // callout.
        s.append(sample(duration)).then([](AppState &app) { selectFirstCallout(app, CalloutKind::text); });
    } else if (name == QLatin1String("au-shape")) {
        s.append(sample(duration)).then([](AppState &app) { selectFirstCallout(app, CalloutKind::shape); });
    } else if (name == QLatin1String("au-audio")) {
        s.then([](AppState &app) {
            AudioCardContent::setForceAllRows(true);
            if (ProjectDocument *document = doc(app))
                document->setSelection(TimelineSelection::audio());
        });
    } else if (name == QLatin1String("au-pick-text") || name == QLatin1String("au-pick-shape")) {
        const bool text = name == QLatin1String("au-pick-text");
        // Straight to the two fields, so an armed callout stays as it was.
        s.then([text](AppState &app) {
            app.assignTimelineTool(text ? TimelineTool::text : TimelineTool::shape);
            app.ui().setStylePicker(text ? CalloutTool::text : CalloutTool::shape);
        });
    } else if (name == QLatin1String("au-cut")) {
        s.append(sample(duration)).then([](AppState &app) { app.assignTimelineTool(TimelineTool::cut); }).then(seek(8));
        s.pause(400, [](AppState &) {});
    } else if (name == QLatin1String("au-w1000")) {
        // The width is set before the sample, so the callouts are added to an editor already told
        // to be narrow.
        s.then([](AppState &app) { app.ui().setDevWidth(1000); }).append(sample(duration)).then(seek(12));
        s.pause(400, [](AppState &) {});
    } else if (name == QLatin1String("au-w1000-tool")) {
        s.then([](AppState &app) {
            app.ui().setDevWidth(1000);
            app.assignTimelineTool(TimelineTool::split);
        });
    } else if (name == QLatin1String("au-w860")) {
        s.then([](AppState &app) { app.ui().setDevWidth(860); });
    } else if (name == QLatin1String("au-w860-sheet")) {
        s.then([](AppState &app) { app.ui().setDevWidth(860); }).pause(500, [](AppState &app) { app.ui().setPanelSheetOpen(true); });
    }
    return s;
}

void runEditorLayoutState(const QString &name, AppState &app)
{
    ProjectDocument *document = app.document();
    // The editor may be ready without a usable project; without a main clip there is nothing to
    // copy the sample take from.
    if (!document || !document->project().mainClip())
        return;
    app.setPane(MainPane::editor);
    app.assignTimelineTool(TimelineTool::select);
    const double duration = combinedDuration(document->project());
    runFrom(std::make_shared<const Steps>(stepsFor(name, duration)), 0, QPointer<AppState>(&app));
}

} // namespace

const QSet<QString> &editorLayoutStateNames()
{
    static const QSet<QString> names {
        QStringLiteral("au-full"), QStringLiteral("au-text"), QStringLiteral("au-shape"), QStringLiteral("au-audio"),
        QStringLiteral("au-pick-text"), QStringLiteral("au-pick-shape"), QStringLiteral("au-cut"), QStringLiteral("au-w1000"),
        QStringLiteral("au-w1000-tool"), QStringLiteral("au-w860"), QStringLiteral("au-w860-sheet"),
    };
    return names;
}

std::pair<Callout, Callout> sampleCallouts(double t, double duration)
{
    const QUuid textStyle = TextStyleDef::defaults().value(1).id;
    const QUuid shapeStyle = ShapeStyleDef::defaults().value(1).id;
    Callout text(QUuid::createUuid(), CalloutKind::text, t, std::min(t + 5, duration), Rect { 0.58, 0.62, 0.2, 0.08 },
                 QStringLiteral("Click Save"), textStyle, std::nullopt);
    // Near the end the shape starts earlier rather than end before it starts.
    const double shapeStart = std::max(std::min(t + 6, duration - 0.5), 0.0);
    const double shapeEnd = std::max(std::min(t + 10, duration), shapeStart);
    Callout shape(QUuid::createUuid(), CalloutKind::shape, shapeStart, shapeEnd, Rect { 0.2, 0.3, 0.3, 0.12 }, QString(),
                  std::nullopt, shapeStyle);
    return { text, shape };
}

bool startEditorLayoutState(const QString &name, AppState &app)
{
    // An unknown name is turned down before anything in the app is touched.
    if (!editorLayoutStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    afterEditor(app, [name](AppState &state) { runEditorLayoutState(name, state); });
    // True means the name was accepted; the steps run later from the callback, which holds its own
    // copy of the name.
    return true;
}

void registerEditorLayoutStates()
{
    registerGroup(Group::editorLayout, startEditorLayoutState);
}

} // namespace corvelle::StateHarness
