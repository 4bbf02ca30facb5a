/*
 * Brings the running editor into named demo states by replaying edits as a chain of timed steps on
 * the GUI thread. A start function checks the name, hides the permissions view and waits in
 * afterEditor; then a builder turns the name and the project's main clip into a Steps list, and
 * runFrom plays it one timer at a time. The pauses let the app react to one step before the next
 * reads the outcome. Steps share only the AppState and what their lambdas hold, so those that need
 * the document ask for it again and do without when it is gone. registerTimelineStates has to run
 * before the dispatcher can reach either group.
 */
#include "app/devtools/timeline_states.h"

#include "app/devtools/dev_arguments.h"
#include "app/devtools/state_harness.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/platform/system_log.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/state/timeline_tool.h"
#include "core/model/project.h"
#include "core/render/render_scene.h"
#include "core/storage/atomic_file.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvelle::StateHarness {

namespace {

// A chain of steps, each after its pause, on the GUI thread; a step may stop the chain.
struct Steps {
    // The pause counts from the end of the previous step, not from the start of the chain, because
    // the next timer is armed only after that step has run.
    struct Step {
        int pauseMs = 0;
        std::function<bool(AppState &)> run; // false stops
    };
    QList<Step> steps;
    // Even with a pause of 0 the step runs from a timer, so control returns to the event loop
    // first and the step never runs inside the previous one.
    Steps &then(std::function<void(AppState &)> run) { return pause(0, std::move(run)); }
    Steps &pause(int ms, std::function<void(AppState &)> run)
    {
        // Wraps a step without a result into one that returns true, so it can't end the chain.
        steps.append({ms, [run = std::move(run)](AppState &app) {
                          run(app);
                          return true;
                      }});
        return *this;
    }
    // The one kind of step that can end the chain: when it returns false, the later steps never
    // start.
    Steps &check(int ms, std::function<bool(AppState &)> run)
    {
        steps.append({ms, std::move(run)});
        return *this;
    }
};

// Arms a single-shot timer for one step and, once that has run, calls itself for the next. The
// lambda shares ownership of the list, which keeps the steps alive between timers. For "tl-lanes"
// the pauses are 0, 1500, 0 and 400, so its steps run at about 0, 1500, 1500 and 1900 ms.
void runFrom(std::shared_ptr<const Steps> steps, qsizetype index, QPointer<AppState> app)
{
    if (!app || index >= steps->steps.size())
        return;
    // With the app as context object, Qt drops the pending timer if the app is destroyed during
    // the pause.
    QTimer::singleShot(steps->steps[index].pauseMs, app.data(), [steps, index, app] {
        if (!app)
            return;
        if (steps->steps[index].run(*app))
            runFrom(steps, index + 1, app);
    });
}

// The fresh id lets selections and edits tell the copy from the main clip; fields not set here
// stay as in the main clip. Without a name argument the copy has no name, rather than the main
// clip's.
Clip copyOf(const Clip &main, double duration, std::optional<QString> name = std::nullopt)
{
    Clip clip = main;
    clip.id = QUuid::createUuid();
    clip.duration = duration;
    clip.name = std::move(name);
    return clip;
}

// May be null, and the answer can change between two steps, so steps call this when they run
// instead of capturing the pointer.
ProjectDocument *doc(AppState &app)
{
    return app.document();
}

// Empty without a document as well as for a project without a main clip; start gives up in both
// cases.
std::optional<Clip> mainClip(AppState &app)
{
    ProjectDocument *d = doc(app);
    return d ? d->project().mainClip() : std::nullopt;
}

// Puts the clip in the project's spare list, apart from the recordings that addRecording handles.
void appendSpare(ProjectDocument &d, const Clip &clip)
{
    d.mutate(std::nullopt, [clip](Project &p) { p.spareClips.append(clip); });
}

// Two more recordings (14 s and 9 s) after the main one.
void addTwoRecordings(Steps &steps, const Clip &main)
{
    // The copies are made while the chain is built and captured by value, since `main` is a
    // reference that no longer holds when the step runs.
    const Clip a = copyOf(main, 14);
    const Clip b = copyOf(main, 9);
    steps.then([a, b](AppState &app) {
        if (ProjectDocument *d = doc(app)) {
            d->addRecording(a);
            d->addRecording(b);
        }
    });
}

// The empty step is there for its pause: it holds back whatever the caller appends next until
// pauseMs after the recordings went in.
void addSamples(Steps &steps, const Clip &main, int pauseMs)
{
    addTwoRecordings(steps, main);
    steps.pause(pauseMs, [](AppState &) {});
}

QString toolName(TimelineTool tool)
{
    return rawValue(tool);
}

QString selectionText(const std::optional<TimelineSelection> &selection)
{
    if (!selection)
        return QStringLiteral("nil");
    // Indexed by the number of the selection's kind, so order and length have to follow that enum.
    // A new kind needs its word here, or the lookup reads a wrong entry or runs past the end.
    static const char *const kinds[] = {"zoom", "layout", "speed", "cut", "range", "autoSpeed", "callout", "screen",
        "defaultLayout", "audio"};
    QString text = QString::fromLatin1(kinds[int(selection->kind)]);
    // Kinds without an id stay a bare word such as "range"; the others get theirs in brackets, in
    // upper case because Qt writes UUIDs in lower case.
    if (selection->hasID())
        text += QLatin1Char('(') + selection->id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char(')');
    return text;
}

// Goes by the object name, so renaming that object breaks the keyboard test. Null while no such
// window is visible.
QWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("main") && w->isVisible())
            return w;
    return nullptr;
}

// Delivers press and release directly through Qt. sendEvent returns after the handlers have run,
// so events on the stack are enough.
void sendKey(QWidget *window, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    // Keys go to the focus widget as real typing would, which is what lets a focused text field
    // take them. If nothing has the focus, or the focus is in another window, the given window
    // gets them.
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// With "-windowshot out" this is the absolute path of "out"; without the option, or when it is the
// last argument, the cache folder.
QString keysFolder(const AppState &app)
{
    const QStringList &arguments = app.arguments();
    const qsizetype shot = arguments.indexOf(QStringLiteral("-windowshot"));
    if (shot >= 0 && shot + 1 < arguments.size())
        return DevArguments::absolutePath(arguments[shot + 1]);
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// The keyboard self-test: fifteen lines of what each key press changed.
void addKeyboardSelfTest(Steps &steps)
{
    // Shared by the steps through a shared_ptr, because they run after addKeyboardSelfTest has
    // returned. The counts are the "before" numbers of the report lines. Field and window are
    // QPointers since either can be destroyed during a pause.
    struct Run {
        QStringList lines;
        int layouts0 = 0;
        int zooms0 = 0;
        int zooms1 = 0;
        QPointer<QLineEdit> field;
        QPointer<QWidget> window;
    };
    auto run = std::make_shared<Run>();
    steps.check(0, [run](AppState &) {
        run->window = mainWindow();
        // Without a visible main window there is nothing to type into: the chain ends here and no
        // report is written.
        if (!run->window)
            return false;
        // An inactive window keeps no focus widget and fires no shortcut for sent keys.
        run->window->activateWindow();
        run->window->raise();
        return true;
    });
    // Adds two steps per key: one sends it, the other, 250 ms later, adds "label -> result", so
    // the result shows what the key has led to. `steps` is captured by reference, which holds
    // because this lambda is called only while the list is being built; the steps themselves
    // capture copies.
    const auto key = [&steps, run](int k, Qt::KeyboardModifiers mods, const QString &chars, const QString &label,
                         std::function<QString(AppState &)> result) {
        steps.then([run, k, mods, chars](AppState &) {
            // If the window has closed, the key is skipped but its line is still written, so the
            // report keeps its number of lines.
            if (run->window)
                sendKey(run->window, k, mods, chars);
        });
        steps.pause(250, [run, label, result](AppState &app) { run->lines << label + QStringLiteral(" -> ") + result(app); });
    };
    const auto tool = [](AppState &app) { return QStringLiteral("tool=") + toolName(app.timelineTool()); };
    const auto zoomLine = [](AppState &app) { return QString::asprintf("timeline zoom=%.2f", app.ui().timelineZoom()); };
    // Window activation is asynchronous, so the first key has to wait until the focus has arrived.
    steps.pause(800, [](AppState &) {});
    key(Qt::Key_T, {}, QStringLiteral("t"), QStringLiteral("T"), tool);
    key(Qt::Key_R, {}, QStringLiteral("r"), QStringLiteral("R"), tool);
    key(Qt::Key_S, {}, QStringLiteral("s"), QStringLiteral("S"), tool);
    key(Qt::Key_C, {}, QStringLiteral("c"), QStringLiteral("C"), tool);
    key(Qt::Key_V, {}, QStringLiteral("v"), QStringLiteral("V"), tool);
    steps.then([](AppState &app) { app.player().seek(6); });
    // Both counts are taken before L and Z are pressed. With one zoom now and one more after Z,
    // the line reads "Z -> zooms 1 -> 2".
    steps.pause(300, [run](AppState &app) {
        if (ProjectDocument *d = doc(app)) {
            run->layouts0 = int(d->project().edits.layouts.size());
            run->zooms0 = int(d->project().edits.zooms.size());
        }
    });
    key(Qt::Key_L, {}, QStringLiteral("l"), QStringLiteral("L"), [run](AppState &app) {
        return doc(app) ? layoutChangeReport(run->layouts0, *doc(app)) : QString();
    });
    key(Qt::Key_Z, {}, QStringLiteral("z"), QStringLiteral("Z"), [run](AppState &app) {
        return doc(app) ? zoomReport(run->zooms0, *doc(app)) : QString();
    });
    // Plus is Shift and the equals key on a US keyboard, hence both modifiers. The label's command
    // sign stands for Qt's ControlModifier. Each of the three presses gets its own line.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("="), QStringLiteral("⌘+"), zoomLine);
    key(Qt::Key_Minus, Qt::ControlModifier, QStringLiteral("-"), QStringLiteral("⌘−"), zoomLine);
    key(Qt::Key_Z, Qt::ShiftModifier, QStringLiteral("Z"), QStringLiteral("⇧Z"), zoomLine);
    steps.then([run](AppState &app) {
        // Starts the typing part from a known tool: if the T typed into the field reached the tool
        // shortcut, its line would name another tool than this one.
        app.setTimelineTool(TimelineTool::select);
        if (!run->window)
            return;
        // As a child of the window, the field is deleted with it should the window close before
        // the clean-up step.
        run->field = new QLineEdit(run->window);
        run->field->setGeometry(10, 10, 120, 22);
        run->field->show();
        run->field->setFocus(Qt::OtherFocusReason);
    });
    steps.pause(100, [run](AppState &app) {
        const bool editor = run->field && QApplication::focusWidget() == run->field.data();
        run->lines << QStringLiteral("text field focused: field editor=") + (editor ? QStringLiteral("true") : QStringLiteral("false"));
        // Counted afresh because the earlier Z may have added a zoom. Equal numbers in the next
        // zoom line, such as "zooms 2 -> 2", mean that the field kept the key.
        if (ProjectDocument *d = doc(app))
            run->zooms1 = int(d->project().edits.zooms.size());
    });
    key(Qt::Key_T, {}, QStringLiteral("t"), QStringLiteral("T while typing"), tool);
    key(Qt::Key_Z, {}, QStringLiteral("z"), QStringLiteral("Z while typing"), [run](AppState &app) {
        return doc(app) ? zoomReport(run->zooms1, *doc(app)) : QString();
    });
    steps.then([run](AppState &app) {
        if (run->field) {
            run->field->clearFocus();
            delete run->field.data();
        }
        const QString text = run->lines.join(QLatin1Char('\n'));
        // Logged before the file is written, so the report is kept even when the folder can't be
        // used.
        systemLog(QStringLiteral("[keys]\n") + text);
        // An exception must not leave a timer callback, and the settings below have to be applied
        // whether or not the file could be written.
        try {
            const QString folder = keysFolder(app);
            QDir().mkpath(folder);
            AtomicFile::write(QDir(folder).filePath(QStringLiteral("keys.txt")), text.toUtf8());
        } catch (const std::exception &) {
        }
        // Ends in a fixed view, whatever tool and zoom the key presses left behind.
        app.setTimelineTool(TimelineTool::text);
        app.ui().setStylePicker(std::nullopt);
        app.ui().setTimelineZoom(0.45);
    });
}

// Only builds the list; the app is not changed until runFrom plays it. A name without a branch
// gives an empty list, which runFrom ends at once.
Steps timelineSteps(const QString &name, const Clip &main)
{
    Steps steps;
    if (name == QLatin1String("tl-lanes")) {
        addSamples(steps, main, 1500);
        steps.then([](AppState &app) { app.player().seek(12); });
        steps.pause(400, [](AppState &) {});
    } else if (name == QLatin1String("tl-picker")) {
        addSamples(steps, main, 1500);
        const Clip spare = [&] {
            Clip c = copyOf(main, 31, QStringLiteral("Old take"));
            // copyOf sets only the name, so the source name would otherwise still be the main
            // clip's.
            c.sourceName = QStringLiteral("Old take");
            return c;
        }();
        steps.then([spare, main](AppState &app) {
            if (ProjectDocument *d = doc(app)) {
                appendSpare(*d, spare);
                makeInvoiceWalkthrough(main, *d);
            }
            // The second project is written to the library folder directly, so the reload has to
            // follow it, and the picker opens 500 ms later on the refreshed library.
            app.reloadLibrary();
        });
        steps.pause(500, [](AppState &app) { app.ui().setAddRecordingOpen(true); });
    } else if (name == QLatin1String("tl-rename")) {
        addSamples(steps, main, 1500);
        // The recording may be gone by now (an undo between the pauses): then nothing happens.
        steps.then([](AppState &app) {
            ProjectDocument *d = doc(app);
            if (d && d->project().clips.size() > 1)
                app.ui().setPendingRename(d->project().clips[1].id);
        });
    } else if (name == QLatin1String("tl-zoom-card")) {
        steps.then([](AppState &app) { app.player().seek(8); });
        // The zoom is placed at the player's position, read when this step runs; the 400 ms give
        // the seek time to take effect.
        steps.pause(400, [](AppState &app) {
            ProjectDocument *d = doc(app);
            if (!d)
                return;
            d->addZoom(app.player().currentSourceTime());
            // The new segment is found through the selection. If something else or nothing is
            // selected after addZoom, the ease is left alone.
            if (d->selection() && d->selection()->kind == TimelineSelection::Kind::zoom) {
                const QUuid id = d->selection()->id;
                // The selection holds only an id, so the segment is searched for in the project
                // that mutate hands over; if the id isn't there, nothing changes.
                d->mutate(std::nullopt, [id](Project &p) {
                    for (ZoomSegment &z : p.edits.zooms)
                        if (z.id == id)
                            z.easeDuration = 0.6;
                });
            }
        });
    } else if (name == QLatin1String("tl-layout-card")) {
        steps.then([](AppState &app) { app.player().seek(11); });
        steps.pause(400, [](AppState &app) {
            ProjectDocument *d = doc(app);
            if (!d)
                return;
            d->insertLayoutSegment(LayoutKind::split, app.player().currentSourceTime());
            // As for the zoom card, the selection tells which block is new, so the fade doesn't
            // touch layouts the project already had.
            if (d->selection() && d->selection()->kind == TimelineSelection::Kind::layout) {
                const QUuid id = d->selection()->id;
                d->mutate(std::nullopt, [id](Project &p) {
                    for (LayoutSegment &l : p.edits.layouts)
                        if (l.id == id)
                            l.transition = LayoutTransition::fade;
                });
            }
        });
    } else if (name == QLatin1String("tl-speed-card")) {
        steps.then([](AppState &app) { app.player().seek(11); });
        steps.pause(400, [](AppState &app) {
            ProjectDocument *d = doc(app);
            if (!d)
                return;
            d->addSpeedChange(app.player().currentSourceTime(), 2, 3);
            // Mutes just the selected speed segment; the others keep their audio setting.
            if (d->selection() && d->selection()->kind == TimelineSelection::Kind::speed) {
                const QUuid id = d->selection()->id;
                d->mutate(std::nullopt, [id](Project &p) {
                    for (SpeedSegment &s : p.edits.speeds)
                        if (s.id == id)
                            s.muteAudio = true;
                });
            }
        });
    } else if (name == QLatin1String("tl-keys")) {
        addKeyboardSelfTest(steps);
    }
    return steps;
}

Steps laneSteps(const QString &name, const Clip &main)
{
    Steps steps;
    // Both states run the same steps and differ only in whether the second lane is asked to
    // rename. The recordings go in at 0 ms, the overlays at about 1200 and 1800, the lane name and
    // playhead follow at 2400 and the scroll at 2900.
    if (name == QLatin1String("ln-overlay") || name == QLatin1String("ln-rename")) {
        addTwoRecordings(steps, main);
        const Clip one = copyOf(main, 8, QStringLiteral("Recording 3"));
        const Clip two = copyOf(main, 5, QStringLiteral("Intro sting"));
        steps.pause(1200, [one](AppState &app) {
            if (ProjectDocument *d = doc(app))
                d->addOverlay(one, std::nullopt, 9.0);
        });
        steps.pause(600, [two](AppState &app) {
            if (ProjectDocument *d = doc(app))
                d->addOverlay(two, std::nullopt, 2.0);
        });
        const bool rename = name == QLatin1String("ln-rename");
        steps.pause(600, [rename](AppState &app) {
            ProjectDocument *d = doc(app);
            if (!d)
                return;
            // The lanes are counted again here, since an undo during the pauses may have removed
            // some: naming needs one lane, the rename request two.
            if (!d->project().overlayLanes.isEmpty())
                d->renameOverlayLane(d->project().overlayLanes.front().id, QStringLiteral("Demo"));
            if (rename && d->project().overlayLanes.size() >= 2)
                app.ui().setPendingLaneRename(d->project().overlayLanes[1].id);
            app.player().seek(12);
        });
        // The value is a counter, not a flag: adding one makes each request a change, even after
        // an earlier one.
        steps.pause(500, [](AppState &app) { app.ui().setScrollLanesToBottom(app.ui().scrollLanesToBottom() + 1); });
    } else if (name == QLatin1String("ln-picker")) {
        // Like "tl-picker", but with one sample recording, and with all additions made in a single
        // step.
        const Clip a = copyOf(main, 14);
        Clip spare = copyOf(main, 31, QStringLiteral("Old take"));
        spare.sourceName = QStringLiteral("Old take");
        steps.then([a, spare, main](AppState &app) {
            if (ProjectDocument *d = doc(app)) {
                d->addRecording(a);
                appendSpare(*d, spare);
                makeInvoiceWalkthrough(main, *d);
            }
            app.reloadLibrary();
        });
        steps.pause(800, [](AppState &app) { app.ui().setAddRecordingOpen(true); });
    } else if (name == QLatin1String("ln-reorder")) {
        addTwoRecordings(steps, main);
        steps.check(1200, [](AppState &app) {
            ProjectDocument *d = doc(app);
            // An undo between the pauses may have taken recordings away: stop silently.
            if (!d || d->project().clips.size() < 3)
                return false;
            const QStringList names {QStringLiteral("Intro"), QStringLiteral("Walkthrough"), QStringLiteral("Outro")};
            for (int i = 0; i < 3; ++i) {
                // Checked in each round because renaming edits the document this list is read
                // from.
                if (d->project().clips.size() <= i)
                    return false;
                // A copy, because renameRecording changes the document and a reference into its
                // clips might not survive that.
                const Clip clip = d->project().clips[i];
                // The name is optional, and one that is missing counts as different, so the
                // unnamed sample copies get theirs. A clip that already has the right name causes
                // no edit.
                if (clip.name != names[i])
                    d->renameRecording(clip.id, names[i].trimmed());
            }
            const auto scene = d->scene();
            if (!scene || scene->recordings.spans.size() < 3)
                return false;
            // Start of the third recording on the timeline. If it is 74 s, the zoom gets 76 and
            // 80, which still lies within the 9 s of that sample.
            const double s = scene->recordings.spans[2].start;
            d->insertZoomSegment(s + 2, s + 6);
            return true;
        });
        steps.check(600, [](AppState &app) {
            ProjectDocument *d = doc(app);
            if (!d || d->project().clips.size() < 3)
                return false;
            d->demoMoveRecording();
            // Cleared after the move, so that nothing selected by the zoom or the move remains in
            // the final view.
            d->setSelection(std::nullopt);
            app.player().seek(3);
            return true;
        });
        steps.pause(500, [](AppState &app) { app.ui().setScrollLanesToBottom(app.ui().scrollLanesToBottom() + 1); });
    } else if (name == QLatin1String("ln-speed")) {
        steps.then([](AppState &app) { app.player().seek(3); });
        steps.pause(500, [](AppState &app) {
            if (ProjectDocument *d = doc(app))
                d->addSpeedChange(app.player().currentSourceTime(), 2, 4);
        });
    }
    return steps;
}

// True means only that the start was requested: the steps begin when afterEditor calls back, and a
// project without a main clip ends there silently.
bool start(const QString &name, AppState &app, std::function<Steps(const QString &, const Clip &)> make)
{
    afterEditor(app, [name, make](AppState &app) {
        const std::optional<Clip> main = mainClip(app);
        if (!main)
            return;
        // Pane and tool are set before the first step, so a state doesn't depend on what was open
        // before.
        app.setPane(MainPane::editor);
        app.setTimelineTool(TimelineTool::select);
        runFrom(std::make_shared<const Steps>(make(name, *main)), 0, QPointer<AppState>(&app));
    });
    return true;
}

} // namespace

// Has to match the branches of timelineSteps: a name found only here starts an empty chain, and
// one found only there is refused by startTimelineState.
const QSet<QString> &timelineStateNames()
{
    static const QSet<QString> names {QStringLiteral("tl-lanes"), QStringLiteral("tl-picker"), QStringLiteral("tl-rename"),
        QStringLiteral("tl-zoom-card"), QStringLiteral("tl-layout-card"), QStringLiteral("tl-speed-card"),
        QStringLiteral("tl-keys")};
    return names;
}

// Keeps the same match with the branches of laneSteps.
const QSet<QString> &laneStateNames()
{
    static const QSet<QString> names {QStringLiteral("ln-overlay"), QStringLiteral("ln-rename"), QStringLiteral("ln-picker"),
        QStringLiteral("ln-reorder"), QStringLiteral("ln-speed")};
    return names;
}

void makeInvoiceWalkthrough(const Clip &clip, ProjectDocument &document)
{
    try {
        const ProjectBundle bundle = ProjectBundle::create(ProjectLibrary::defaultDirectory(), QStringLiteral("Invoice walkthrough"));
        for (const QString &file : {QStringLiteral("screen.mov"), QStringLiteral("events.json"), QStringLiteral("thumbnail.jpg")}) {
            const std::optional<QString> from = document.bundle().file(file);
            // A file the open project doesn't have is skipped, so the new project can come without
            // a thumbnail, for example.
            if (from)
                QFile::copy(*from, bundle.url + QLatin1Char('/') + file);
        }
        Clip copy = clip;
        copy.id = QUuid::createUuid();
        copy.duration = 38;
        copy.name = QStringLiteral("Invoice PDF");
        Project project(QStringLiteral("Invoice walkthrough"), copy);
        // 86400 seconds are one day, so the project counts as made yesterday.
        project.createdAt = QDateTime::currentDateTimeUtc().addSecs(-86400);
        bundle.writeProject(project);
    } catch (const std::exception &) {
    }
}

// The caller counts `before` ahead of the key press; the second number and the selection are read
// now. One added and selected layout gives "layout changes 1 -> 2, selected=layout(...)".
QString layoutChangeReport(int before, const ProjectDocument &document)
{
    return QStringLiteral("layout changes ") + QString::number(before) + QStringLiteral(" -> ")
        + QString::number(document.project().edits.layouts.size()) + QStringLiteral(", selected=")
        + selectionText(document.selection());
}

QString zoomReport(int before, const ProjectDocument &document)
{
    return QStringLiteral("zooms ") + QString::number(before) + QStringLiteral(" -> ")
        + QString::number(document.project().edits.zooms.size());
}

bool startTimelineState(const QString &name, AppState &app)
{
    // A name of another group returns false before anything in the app is changed.
    if (!timelineStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    return start(name, app, timelineSteps);
}

bool startLaneState(const QString &name, AppState &app)
{
    if (!laneStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    return start(name, app, laneSteps);
}

void registerTimelineStates()
{
    registerGroup(Group::timeline, startTimelineState);
    registerGroup(Group::lane, startLaneState);
}

} // namespace corvelle::StateHarness
