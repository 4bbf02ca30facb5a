/*
 * Puts the application into one of five named shell states over the demo library, for the state
 * harness. The dispatcher calls startShellState, which claims or declines the name at once and
 * leaves the work to a later turn of the event loop. There runShellState applies the steps
 * directly, except for the editor state, which first waits in pollEditor. The delayed steps hold a
 * weak pointer to the application and check it, because it may be gone by then.
 */
#include "app/devtools/shell_states.h"

#include "app/devtools/demo_library.h"
#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/ui/key_names.h"
#include "app/window/main_view.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corvelle::StateHarness {

namespace {

// The first visible window wider than 800, in the application's window order: the main window.
QWidget *wideWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::Desktop || type == Qt::ToolTip)
            continue;
        if (window->isVisible() && window->width() > 800)
            return window;
    }
    return nullptr;
}

void applySteps(const QString &name, AppState &app)
{
    installDemoLibrary(false);
    app.reloadLibrary();
    if (name == QLatin1String("shell-narrow")) {
        app.closeDocument();
        app.setPane(MainPane::projects);
        MainView::setDemoFoldedSidebar(true);
    } else if (name == QLatin1String("shell-quit")) {
        app.closeDocument();
        app.setPane(MainPane::projects);
        app.libraryUI().setConfirmQuit(true);
    } else if (name == QLatin1String("shell-tip")) {
        app.closeDocument();
        app.setPane(MainPane::projects);
        if (QWidget *window = wideWindow()) {
            boardTipPinned = true;
            // geometry() leaves out the window frame, so the anchor is measured from the content
            // area, as shellTipAnchor expects.
            showBoardTip(shellTip(), shellTipAnchor(window->geometry()));
        }
    } else if (name == QLatin1String("shell-record")) {
        app.closeDocument();
        app.go(WorkflowStep::record);
    } else if (name == QLatin1String("shell-produce")) {
        app.setPane(MainPane::editor);
        // The poll stops waiting after 80 failed checks and runs these steps anyway, so there may
        // still be no document to rename.
        if (ProjectDocument *document = app.document())
            document->renameForDemo();
    }
}

} // namespace

const QSet<QString> &shellStateNames()
{
    static const QSet<QString> names {
        QStringLiteral("shell-produce"),
        QStringLiteral("shell-record"),
        QStringLiteral("shell-narrow"),
        QStringLiteral("shell-quit"),
        QStringLiteral("shell-tip"),
    };
    return names;
}

bool startShellState(const QString &name, AppState &app)
{
    if (!shellStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    QPointer<AppState> state(&app);
    // The dispatcher gets its true, and logs the state as applied, before these steps run.
    QTimer::singleShot(0, &app, [state, name] {
        if (state)
            runShellState(name, *state);
    });
    return true;
}

void runShellState(const QString &name, AppState &app)
{
    QPointer<AppState> state(&app);
    auto steps = [state, name] {
        if (state)
            applySteps(name, *state);
    };
    if (name != QLatin1String("shell-produce")) {
        steps();
        return;
    }
    pollEditor(
        [state] { return editorReady(state); },
        steps);
}

BoardTipContent shellTip()
{
    return { QStringLiteral("Record"),
        KeyNames::caps(QStringLiteral("⌃⌥⌘R")), QStringLiteral("Start a new recording") };
}

QRect shellTipAnchor(const QRect &content)
{
    // The anchor's right edge meets the middle: content at (40, 40) and 1680 wide gives 40 + 840 -
    // 70 = 810 and 40 + 44 = 84, so a 70 by 30 rectangle at (810, 84).
    return QRect(content.x() + content.width() / 2 - 70, content.top() + 44, 70, 30);
}

void registerShellStates()
{
    registerGroup(Group::shell, startShellState);
}

} // namespace corvelle::StateHarness
