/*
 * Steers the editor's inspector to a named panel in timed stages on the event loop.
 * startPanelState accepts the name and returns; runPanelState then waits through pollEditor,
 * switches to the editor pane and runs applyStep twice. applyStep joins the tab and section from
 * stepOf with a change to the document, and reaches the views through signals of the shared
 * DemoBus. The delayed callbacks hold the AppState in a QPointer and check it, since it may be
 * gone when they fire.
 */
#include "app/devtools/panel_states.h"

#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/demo_bus.h"
#include "app/ui/color_swatch_row.h"

#include <QPointer>
#include <QTimer>

#include <optional>

namespace corvelle::StateHarness {

namespace {

// The delays add up: with the poll done at 0 ms, the first pass runs at 1500, its scroll at 2500,
// the second pass at 1500 + 6000 = 7500 and its scroll at 8500.
constexpr int settleMs = 1500;
constexpr int scrollDelayMs = 1000;
constexpr int secondPassMs = 6000;

struct PanelStep {
    InspectorTab tab;
    // Empty means the tab is shown without a scroll request.
    std::optional<QString> section;
};

PanelStep stepOf(const QString &name)
{
    if (name == QLatin1String("panel-overlays-keys"))
        return { InspectorTab::overlays, QStringLiteral("Keystrokes") };
    if (name == QLatin1String("panel-overlays-styles"))
        return { InspectorTab::overlays, QStringLiteral("Text styles") };
    if (name == QLatin1String("panel-overlays-shapes"))
        return { InspectorTab::overlays, QStringLiteral("Shape styles") };
    if (name == QLatin1String("panel-layout-top") || name == QLatin1String("panel-picker"))
        return { InspectorTab::layout, std::nullopt };
    if (name == QLatin1String("panel-layout-bubble"))
        return { InspectorTab::layout, QStringLiteral("Bubble") };
    if (name == QLatin1String("panel-autoedit-top"))
        return { InspectorTab::autoEdit, std::nullopt };
    if (name == QLatin1String("panel-autoedit-mid"))
        return { InspectorTab::autoEdit, QStringLiteral("Typing speed-up") };
    if (name == QLatin1String("panel-autoedit-captions"))
        return { InspectorTab::autoEdit, QStringLiteral("Captions") };
    if (name == QLatin1String("panel-export"))
        return { InspectorTab::exportTab, std::nullopt };
    // Reached by "panel-overlays-top" and by the three cursor names, whose difference lies only in
    // the document change made by applyStep.
    return { InspectorTab::overlays, std::nullopt };
}

// One pass of the state's own step: the tab first, then the further action, then the scroll post.
void applyStep(const QString &name, AppState &app)
{
    const PanelStep step = stepOf(name);
    // Has to precede the tab switch: the request is for the next row that appears, and the switch
    // is what brings the layout tab up.
    if (name == QLatin1String("panel-picker"))
        ColorSwatchRow::setOpenEditorOnNextAppear(true);
    app.setInspectorTab(step.tab);
    // Checked in each pass, because the document can be closed during the seconds between them.
    // The tab and the scroll do not depend on it.
    if (ProjectDocument *document = app.document()) {
        if (name == QLatin1String("panel-overlays-keys"))
            document->demoEnableKeystrokes();
        else if (name == QLatin1String("panel-autoedit-captions"))
            document->demoEnableCaptions();
        else if (name == QLatin1String("panel-picker"))
            document->demoSolidBackground();
        else if (name == QLatin1String("panel-cursor-macos"))
            document->setCursorKind(CursorKind::arrowWhite);
        else if (name == QLatin1String("panel-cursor-arrow"))
            document->setCursorKind(CursorKind::arrow);
        else if (name == QLatin1String("panel-cursor-dot"))
            document->setCursorKind(CursorKind::dot);
    }
    if (name == QLatin1String("panel-overlays-styles") || name == QLatin1String("panel-overlays-shapes"))
        Q_EMIT DemoBus::shared().demoOpenStyles();
    // The scroll is held back so that the tab just selected has time to build its sections.
    if (step.section) {
        QPointer<AppState> state(&app);
        // The section is copied into the lambda, as the local step is gone by the time the timer
        // fires.
        QTimer::singleShot(scrollDelayMs, &app, [state, section = *step.section] {
            if (state)
                Q_EMIT DemoBus::shared().demoScroll(section);
        });
    }
}

void runPanelState(const QString &name, AppState &app)
{
    QPointer<AppState> state(&app);
    pollEditor(
        [state] { return editorReady(state); },
        [state, name] {
            // The poll also ends here when it gives up, so a document is not certain; without one
            // the run stops before touching the pane.
            if (!state || !state->document())
                return;
            QTimer::singleShot(settleMs, state, [state, name] {
                if (!state)
                    return;
                // Pane and tool are set once, ahead of the first pass; the second pass repeats
                // only applyStep.
                state->setPane(MainPane::editor);
                state->setTimelineTool(TimelineTool::select);
                applyStep(name, *state);
                // Everything in applyStep runs twice, including the calls on the document. An
                // action added there must give the same result when repeated, so a toggle would
                // undo itself.
                QTimer::singleShot(secondPassMs, state, [state, name] {
                    if (state)
                        applyStep(name, *state);
                });
            });
        });
}

} // namespace

const QSet<QString> &panelStateNames()
{
    static const QSet<QString> names {
        QStringLiteral("panel-overlays-top"),
        QStringLiteral("panel-overlays-keys"),
        QStringLiteral("panel-overlays-styles"),
        QStringLiteral("panel-overlays-shapes"),
        QStringLiteral("panel-layout-top"),
        QStringLiteral("panel-layout-bubble"),
        QStringLiteral("panel-autoedit-top"),
        QStringLiteral("panel-autoedit-mid"),
        QStringLiteral("panel-autoedit-captions"),
        QStringLiteral("panel-export"),
        QStringLiteral("panel-picker"),
        QStringLiteral("panel-cursor-macos"),
        QStringLiteral("panel-cursor-arrow"),
        QStringLiteral("panel-cursor-dot"),
    };
    return names;
}

bool startPanelState(const QString &name, AppState &app)
{
    if (!panelStateNames().contains(name))
        return false;
    // In a fresh home the first-start sheet would cover the capture.
    app.setShowPermissions(false);
    QPointer<AppState> state(&app);
    // A zero timer lets the caller have its answer first; the polling starts once control is back
    // in the event loop.
    QTimer::singleShot(0, &app, [state, name] {
        if (state)
            runPanelState(name, *state);
    });
    return true;
}

void registerPanelStates()
{
    registerGroup(Group::panel, startPanelState);
}

} // namespace corvelle::StateHarness
