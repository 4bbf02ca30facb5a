/*
 * Puts the editor into a named state for the harness: an inspector tab, a timeline card, sample
 * callouts or a staged export job. startEditorState accepts the name, waits for the editor and a
 * settling pause, and hands over to run(), which resets pane and tool before it branches. States
 * that depend on the playhead go through atPlayhead, which seeks, waits again and acts at the time
 * the player reports. The export states add a job with made-up figures, and the finished one also
 * gets a file on disk.
 */
#include "app/devtools/editor_states.h"

#include "app/devtools/state_harness.h"
#include "app/document/export_center.h"
#include "app/document/export_job.h"
#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/state/timeline_tool.h"
#include "app/ui/color_swatch_row.h"
#include "core/model/recording_timeline.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::StateHarness {

namespace {

// The wait between the editor being ready and run(), then the shorter one between a seek and the
// step that reads the playhead.
constexpr int settleMs = 1500;
constexpr int cardPauseMs = 400;
constexpr qint64 doneBytes = 48'000'000;

// Adds one callout of up to 5 s and selects it. `style` is an index into the project's own styles
// of that kind; past the end of the list the callout gets no style id. With t = 40 and end = 42 it
// lasts 2 s.
void addCallout(ProjectDocument &doc, CalloutKind kind, int style, const QString &text, Rect rect, double t, double end)
{
    const Edits &edits = doc.project().edits;
    std::optional<QUuid> textStyle;
    std::optional<QUuid> shapeStyle;
    if (kind == CalloutKind::text && style < edits.textStyles.size())
        textStyle = edits.textStyles[style].id;
    if (kind == CalloutKind::shape && style < edits.shapeStyles.size())
        shapeStyle = edits.shapeStyles[style].id;
    const Callout callout(QUuid::createUuid(), kind, t, std::min(t + 5, end), rect, text, textStyle, shapeStyle);
    doc.mutate(std::nullopt, [callout](Project &p) { p.edits.add(callout); });
    doc.setSelection(TimelineSelection::callout(callout.id));
}

void addSampleJob(const QString &name, AppState &app, ProjectDocument &doc)
{
    const QString folder = exportDemoFolder();
    // Without the demo folder the job only names a path in the temporary directory; no file is
    // written there.
    const QString output = QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(QStringLiteral("Onboarding demo.mp4"));
    if (name == QStringLiteral("export-done") && !folder.isEmpty())
        writeSparseFile(output, doneBytes);
    auto *job = new ExportJob(doc.project().name, output, doc.project().exportSettings);
    job->setDuration(151);
    // With 62 s elapsed and a progress of 0.62, a steady export would take 100 s and have 38 s
    // left.
    job->setStartedAt(QDateTime::currentDateTime().addSecs(-62));
    const double progress = name == QStringLiteral("export-running") ? 0.62 : name == QStringLiteral("export-done") ? 1.0 : 0.71;
    job->reportProgress(progress);
    app.exports().appendJob(job);
    // The outcome is set once the job is in the list; "export-running" gets none and stays at its
    // reported progress.
    if (name == QStringLiteral("export-done"))
        job->markDone();
    else if (name == QStringLiteral("export-failed"))
        job->markFailed(QStringLiteral("Encoder error -12903"));
    app.setInspectorTab(InspectorTab::exportTab);
    // The card is given its job before it is opened, so it doesn't open on an earlier one.
    app.ui().setExportCardJob(job->id());
    app.ui().setExportCardOpen(true);
}

// The card and callout states: the playhead to fraction × D, then after a pause the step at the time
// the player then shows.
void atPlayhead(QPointer<AppState> state, double fraction, std::function<void(AppState &, ProjectDocument &, double t, double d)> step)
{
    // Used without a null check: run() has just made sure of the document, and nothing goes back
    // to the event loop in between.
    ProjectDocument *doc = state->document();
    const double d = combinedDuration(doc->project());
    state->player().seek(fraction * d);
    QTimer::singleShot(cardPauseMs, state, [state, step, d] {
        // The document is fetched again because it may have been closed or replaced during the
        // pause. `d` is still the duration measured before the seek.
        ProjectDocument *doc = state ? state->document() : nullptr;
        if (!doc)
            return;
        step(*state, *doc, state->player().currentSourceTime(), d);
    });
}

// The caller must pass a live state, since it is dereferenced at once; only the document is
// checked here.
void run(const QString &name, QPointer<AppState> state)
{
    AppState &app = *state;
    ProjectDocument *doc = app.document();
    if (!doc)
        return;
    app.setPane(MainPane::editor);
    app.setTimelineTool(TimelineTool::select);
    if (name == QStringLiteral("produce") || name == QStringLiteral("tab-overlays"))
        app.setInspectorTab(InspectorTab::overlays);
    else if (name == QStringLiteral("tab-layout"))
        app.setInspectorTab(InspectorTab::layout);
    else if (name == QStringLiteral("tab-autoedit"))
        app.setInspectorTab(InspectorTab::autoEdit);
    else if (name == QStringLiteral("tab-export"))
        app.setInspectorTab(InspectorTab::exportTab);
    else if (name == QStringLiteral("timeline-zoom-card"))
        atPlayhead(state, 0.45, [](AppState &, ProjectDocument &d, double t, double) { d.addZoom(t); });
    else if (name == QStringLiteral("timeline-layout-card"))
        atPlayhead(state, 0.45, [](AppState &, ProjectDocument &d, double t, double) { d.insertLayoutSegment(LayoutKind::split, t); });
    else if (name == QStringLiteral("timeline-speed-card"))
        atPlayhead(state, 0.45, [](AppState &, ProjectDocument &d, double t, double) { d.addSpeedChange(t, 2, 3); });
    else if (name == QStringLiteral("timeline-text-card"))
        atPlayhead(state, 0.4, [](AppState &app, ProjectDocument &d, double t, double end) {
            addCallout(d, CalloutKind::text, 1, QStringLiteral("Click Save"), Rect { 0.58, 0.62, 0.2, 0.08 }, t, end);
            seekPastFadeIn(app);
        });
    else if (name == QStringLiteral("callouts")) {
        app.setInspectorTab(InspectorTab::overlays);
        atPlayhead(state, 0.4, [](AppState &app, ProjectDocument &d, double t, double end) {
            // All three callouts start at the same time, so they are on screen together.
            addCallout(d, CalloutKind::shape, 4, QString(), Rect { 0.2, 0.3, 0.3, 0.12 }, t, end);
            addCallout(d, CalloutKind::shape, 1, QString(), Rect { 0.62, 0.55, 0.16, 0.2 }, t, end);
            addCallout(d, CalloutKind::text, 1, QStringLiteral("Click Save"), Rect { 0.6, 0.48, 0.2, 0.08 }, t, end);
            // Each addCallout selects what it added, so the selection is cleared to show the
            // callouts without one.
            d.setSelection(std::nullopt);
            seekPastFadeIn(app);
        });
    } else if (name == QStringLiteral("colorpicker")) {
        // The request is set before the tab changes, so a swatch row that appears with the tab
        // finds it already there.
        ColorSwatchRow::setOpenEditorOnNextAppear(true);
        app.setInspectorTab(InspectorTab::layout);
        doc->demoSolidBackground();
    } else if (name == QStringLiteral("audiocard"))
        doc->setSelection(TimelineSelection::audio());
    else if (name.startsWith(QStringLiteral("export-")))
        addSampleJob(name, app, *doc);
}

} // namespace

const QSet<QString> &editorStateNames()
{
    static const QSet<QString> names { QStringLiteral("produce"), QStringLiteral("tab-overlays"), QStringLiteral("tab-layout"),
        QStringLiteral("tab-autoedit"), QStringLiteral("tab-export"), QStringLiteral("timeline-zoom-card"),
        QStringLiteral("timeline-layout-card"), QStringLiteral("timeline-speed-card"), QStringLiteral("timeline-text-card"),
        QStringLiteral("callouts"), QStringLiteral("colorpicker"), QStringLiteral("audiocard"), QStringLiteral("export-running"),
        QStringLiteral("export-done"), QStringLiteral("export-failed") };
    return names;
}

// Returns the demo folder, private to the current user, or an empty string when it can't be had.
// Callers must test for empty before writing.
QString exportDemoFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = QDir(cache).filePath(QStringLiteral("Wendlow/export-demo"));
    QDir().mkpath(QDir(cache).filePath(QStringLiteral("Wendlow")));
    const QByteArray path = QFile::encodeName(folder);
    // Only the last level is made with mkdir, which sets the mode at creation. A folder left by an
    // earlier run gives EEXIST and goes on to the checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    // A link or someone else's folder in its place is not used.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    // An existing folder with mode 0755, for example, is narrowed to 0700 before use.
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return {};
    return folder;
}

// Makes a file of the given length without writing its contents. An old file or link of that name
// is removed first, and O_EXCL makes the call fail if something takes the name again before the
// open.
bool writeSparseFile(const QString &path, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // ftruncate only sets the length, so on a file system with sparse files the 48 MB take up
    // almost no space.
    const bool sized = ::ftruncate(fd, off_t(bytes)) == 0;
    // close stands first so the descriptor is released even when setting the length failed.
    return ::close(fd) == 0 && sized;
}

bool startEditorState(const QString &name, AppState &app)
{
    if (!editorStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    afterEditor(app, [name](AppState &app) {
        if (!app.document())
            return;
        QPointer<AppState> state(&app);
        // The name is copied into the timer's callback, and the app state as context drops the
        // callback if it is destroyed during the wait.
        QTimer::singleShot(settleMs, &app, [state, name] {
            if (state)
                run(name, state);
        });
    });
    return true;
}

void registerEditorStates()
{
    registerGroup(Group::editor, startEditorState);
}

} // namespace corvelle::StateHarness
