/*
 * Puts the open editor into one of a few named demonstration states. Registration hands the start
 * function to the harness; that function accepts a known name, hides the permissions sheet and
 * queues the steps until the editor is ready. The steps then reset the pane and tool to a common
 * starting point before branching on the name. The callout state also writes its drawing into the
 * bundle first and adds the callout after a short delay.
 */
#include "app/devtools/extra_editor_states.h"

#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/editor/preview_replace_button.h"
#include "app/state/app_state.h"
#include "core/model/callout.h"
#include "core/render/svg_shape.h"
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace corvelle::StateHarness {

namespace {

// D: the main recording's length, 10 s without one.
double recordingLength(const ProjectDocument &document)
{
    const std::optional<Clip> main = document.project().mainClip();
    return main ? main->duration : 10.0;
}

void writeSample(const ProjectDocument &document)
{
    // Failures are the harness's to ignore: the callout is added all the same.
    try {
        QDir().mkpath(QDir(document.bundle().url).filePath(QStringLiteral("svg")));
        const QString path = document.bundle().writableFile(sampleSVGPath);
        AtomicFile::write(path, sampleSVG());
        // Tried now, as an upload tries it, so the first frame with the callout already shows it.
        SVGShape::settle({ path });
    } catch (const std::exception &) {
    }
}

void runExtraEditorState(const QString &name, AppState &app)
{
    ProjectDocument *document = app.document();
    if (!document)
        return;
    app.setPane(MainPane::editor);
    app.assignTimelineTool(TimelineTool::select);
    const double duration = recordingLength(*document);

    if (name == QLatin1String("x-svg-picker") || name == QLatin1String("x-svg-error")) {
        // Straight to the fields, so the picker shows without arming anything.
        app.assignTimelineTool(TimelineTool::shape);
        app.ui().setStylePicker(CalloutTool::shape);
        if (name == QLatin1String("x-svg-error"))
            app.ui().setSvgError(true);
    } else if (name == QLatin1String("x-svg-shape")) {
        writeSample(*document);
        // With a 25 s recording this seeks to 10 s, and with none to 4 s. The callout's start is
        // read back from the player when the timer fires, not taken from this figure.
        app.player().seek(0.4 * duration);
        QPointer<AppState> state(&app);
        // The project can be closed during the 400 ms, so the document is fetched again and not
        // captured. Having the app as context also cancels the timer if the app is destroyed.
        QTimer::singleShot(400, &app, [state, duration] {
            ProjectDocument *document = state ? state->document() : nullptr;
            if (!document)
                return;
            const Callout callout = sampleSVGCallout(state->player().currentSourceTime(), duration);
            document->mutate(std::nullopt, [callout](Project &project) { project.edits.add(callout); });
            // The callout must be in the project before its id is selected; the lambda above adds
            // a copy that carries the same id.
            document->setSelection(TimelineSelection::callout(callout.id));
            seekPastFadeIn(*state);
        });
    } else if (name == QLatin1String("x-replace")) {
        PreviewReplaceButton::setOpenReplaceOnAppear(true);
        document->setSelection(std::nullopt);
    } else if (name == QLatin1String("x-mov-export")) {
        app.setInspectorTab(InspectorTab::exportTab);
        document->demoSetExportMov();
    }
}

} // namespace

const QSet<QString> &extraEditorStateNames()
{
    // Keep this in step with the branches of runExtraEditorState: a name listed here without a
    // branch is accepted but gets only the common steps.
    static const QSet<QString> names {
        QStringLiteral("x-svg-picker"),
        QStringLiteral("x-svg-error"),
        QStringLiteral("x-svg-shape"),
        QStringLiteral("x-replace"),
        QStringLiteral("x-mov-export"),
    };
    return names;
}

QByteArray sampleSVG()
{
    // The rectangle's stroke adds 3 on each side, so it spans 1 to 199 by 1 to 119 and stays
    // inside the 200 by 120 view box.
    return QByteArrayLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"120\" viewBox=\"0 0 200 120\">\n"
        "  <rect x=\"4\" y=\"4\" width=\"192\" height=\"112\" rx=\"24\" fill=\"#7B61FF\" stroke=\"#FFFFFF\" "
        "stroke-width=\"6\"/>\n"
        "  <path d=\"M52 62 L88 94 L148 30\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"14\" "
        "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
        "</svg>");
}

// Lasts 5 s but ends no later than the recording: in 10 s, a start at 4 gives 4 to 9 and a start
// at 8 gives 8 to 10.
Callout sampleSVGCallout(double t, double duration)
{
    Callout callout(QUuid::createUuid(), CalloutKind::shape, t, std::min(t + 5, duration), Rect { 0.55, 0.35, 0.22, 0.2 },
        QString(), std::nullopt, ShapeStyleDef::defaults().first().id);
    callout.svgFile = sampleSVGPath;
    return callout;
}

bool startExtraEditorState(const QString &name, AppState &app)
{
    if (!extraEditorStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    // The name is captured by value because the steps run after this function has returned.
    afterEditor(app, [name](AppState &state) { runExtraEditorState(name, state); });
    return true;
}

void registerExtraEditorStates()
{
    registerGroup(Group::extraEditor, startExtraEditorState);
}

} // namespace corvelle::StateHarness
