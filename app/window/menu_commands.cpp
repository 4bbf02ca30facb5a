/*
 * Builds the menu bar and wires each command to the central state, the open document, the player
 * or the caller's callbacks. The handlers keep pointers to the state and the lifecycle, so both
 * must outlive the bar. They look up the document and the player when triggered, so switching
 * projects needs no new menus. Undo and Redo also follow the open document's signals, and one
 * application-wide event filter keeps their keys from being taken by text fields.
 */
#include "app/window/menu_commands.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"
#include "app/window/app_lifecycle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace corvelle::MenuCommands {

namespace {

// Takes Ctrl+Z and Shift+Ctrl+Z before a focused text field claims them, so they reach the
// project's undo and redo actions.
class UndoKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends ShortcutOverride to the focused widget before it tries shortcuts, and a widget
        // that accepts it gets the key as plain input. Ignoring the event and returning true keeps
        // the widget from seeing it, so the shortcut lookup goes ahead.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Masking drops flags such as the keypad one, while Alt and Meta stay in so that
            // Ctrl+Alt+Z doesn't match and passes through.
            const auto mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
            if (key->key() == Qt::Key_Z && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The menu owns the action, and the action is also the connection's context, so the handler goes
// away with it. An empty key list leaves the command without a shortcut.
QAction *add(QMenu *menu, const QString &title, const QList<QKeySequence> &keys, std::function<void()> triggered)
{
    QAction *action = menu->addAction(title);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(action, &QAction::triggered, action, [triggered = std::move(triggered)] { triggered(); });
    return action;
}

} // namespace

double zoomStep(double zoom, double step)
{
    return std::min(std::max(zoom + step, 0.0), 1.0);
}

void install(QMenuBar &bar, AppState &app, AppLifecycle &lifecycle, const Actions &actions)
{
    // The lambdas copy this pointer. Capturing the parameters by reference would tie handlers that
    // run long after install() returns to its scope.
    AppState *state = &app;

    QMenu *file = bar.addMenu(QStringLiteral("File"));
    add(file, QStringLiteral("New Recording"), {QKeySequence(Qt::CTRL | Qt::Key_N)}, [state] { state->go(WorkflowStep::record); });
    add(file, QStringLiteral("All Projects"), {QKeySequence(Qt::CTRL | Qt::Key_O)}, [state] { state->setPane(MainPane::projects); });
    add(file, QStringLiteral("Edit in Produce"), {QKeySequence(Qt::CTRL | Qt::Key_E)}, [state] { state->go(WorkflowStep::edit); });
    add(file, QStringLiteral("Export…"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        [state] { state->go(WorkflowStep::exportStep); });
    file->addSeparator();
    AppLifecycle *life = &lifecycle;
    // The result is ignored: when the quit is refused, the application just keeps running.
    add(file, QStringLiteral("Quit Wendlow"), {QKeySequence(Qt::CTRL | Qt::Key_Q)}, [life] { life->requestQuit(); });

    QMenu *edit = bar.addMenu(QStringLiteral("Edit"));
    QAction *undo = add(edit, QStringLiteral("Undo"), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [state] {
        if (state->document())
            state->document()->undo();
    });
    QAction *redo = add(edit, QStringLiteral("Redo"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, [state] {
        if (state->document())
            state->document()->redo();
    });
    edit->addSeparator();
    // The callbacks are captured by value, so the caller's struct may go away after install().
    // Calling an empty std::function throws, hence the check before each call.
    add(edit, QStringLiteral("Settings…"), {QKeySequence(Qt::CTRL | Qt::Key_Comma)}, [actions] {
        if (actions.openSettings)
            actions.openSettings();
    });

    // Reads the current document instead of the signal's sender, so a late signal from a document
    // that is no longer open still leaves the right state. Without a document both commands are
    // disabled.
    auto refreshUndo = [state, undo, redo] {
        ProjectDocument *document = state->document();
        undo->setEnabled(document && document->canUndo());
        redo->setEnabled(document && document->canRedo());
    };
    auto watchDocument = [state, refreshUndo, undo] {
        refreshUndo();
        if (ProjectDocument *document = state->document()) {
            // With the undo action as context, these connections end when either the action or the
            // document is destroyed.
            QObject::connect(document, &ProjectDocument::canUndoChanged, undo, refreshUndo);
            QObject::connect(document, &ProjectDocument::canRedoChanged, undo, refreshUndo);
        }
    };
    QObject::connect(state, &AppState::documentChanged, undo, watchDocument);
    // The signal only reports later changes, so a document that is already open is picked up by
    // this first call.
    watchDocument();

    QMenu *view = bar.addMenu(QStringLiteral("View"));
    QAction *notes = add(view, QStringLiteral("Design Notes"), {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)},
                         [state] { state->designNotes().setActive(!state->designNotes().active()); });
    QObject::connect(&app.designNotes(), &DesignNotesStore::activeChanged, notes, [state, notes] {
        // The label names what the next trigger will do, and changes on the store's signal, so it
        // also follows switches made outside this menu.
        notes->setText(state->designNotes().active() ? QStringLiteral("Hide Design Notes") : QStringLiteral("Design Notes"));
    });

    QMenu *playback = bar.addMenu(QStringLiteral("Playback"));
    add(playback, QStringLiteral("Play / Pause"), {}, [state] { state->player().togglePlay(); });
    add(playback, QStringLiteral("Add Zoom at Playhead"), {}, [state] {
        if (state->document())
            state->document()->addZoom(state->player().currentSourceTime());
    });
    add(playback, QStringLiteral("Add Layout Change at Playhead"), {}, [state] {
        if (state->document())
            state->document()->addLayoutChange(state->player().currentSourceTime());
    });
    playback->addSeparator();
    // Each action captures its own copy of the tool, so it keeps selecting that one after the loop
    // has moved on.
    for (TimelineTool tool : allTimelineTools())
        add(playback, rawValue(tool) + QStringLiteral(" Tool"), {}, [state, tool] { state->setTimelineTool(tool); });
    playback->addSeparator();
    // Two shortcuts, because on many keyboards plus is Shift with the equals key. Ctrl+= then
    // zooms in without Shift.
    add(playback, QStringLiteral("Zoom In Timeline"),
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [state] { state->ui().setTimelineZoom(zoomStep(state->ui().timelineZoom(), 0.12)); });
    add(playback, QStringLiteral("Zoom Out Timeline"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        [state] { state->ui().setTimelineZoom(zoomStep(state->ui().timelineZoom(), -0.12)); });
    // Zero is also the lower limit of zoomStep(), so zooming out repeatedly ends at the same
    // value.
    add(playback, QStringLiteral("Fit Timeline"), {}, [state] { state->ui().setTimelineZoom(0); });

    QMenu *help = bar.addMenu(QStringLiteral("Help"));
    add(help, QStringLiteral("Keyboard Shortcuts"), {QKeySequence(Qt::CTRL | Qt::Key_Slash)},
        [state] { state->setShowShortcuts(true); });
    help->addSeparator();
    add(help, QStringLiteral("Check for Updates…"), {}, [actions] {
        if (actions.checkForUpdates)
            actions.checkForUpdates();
    });
    add(help, QStringLiteral("About Wendlow"), {}, [actions] {
        if (actions.openAbout)
            actions.openAbout();
    });

    // The static pointer keeps it to one filter however many menu bars are installed. The
    // application object must exist by now, since it owns the filter and passes it events ahead of
    // their receivers.
    static UndoKeyFilter *filter = nullptr;
    if (!filter) {
        filter = new UndoKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace corvelle::MenuCommands
