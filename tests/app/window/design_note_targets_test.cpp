// Every pane of the main window, as a user reaches it, carries the design-notes names its views are
// tagged with: the overlay can name each element a note is about.
#include "app/document/export_center.h"
#include "app/editor/editor_view.h"
#include "app/editor/preview_area.h"
#include "app/inspector/inspector_view.h"
#include "app/settings/presets_view.h"
#include "app/settings/settings_view.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/permission_center.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_panel.h"
#include "app/window/editor_pane.h"
#include "app/window/library_panes.h"
#include "app/window/main_view.h"
#include "app/window/record_pane.h"
#include "core/storage/project_library.h"
#include "tests/app/document/document_fixture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

using namespace corvelle;

namespace {

// The views' registrations as the program's entry makes them.
void registerViews()
{
    // The registrations are kept by the classes and not by a window, so the test makes them before
    // it builds its MainView; a pane visited without its factory could not carry its names.
    registerEditorViews();
    registerRecordSetup();
    registerLibraryViews();
    // Each factory takes the state from the editor it is called with and passes on the parent,
    // which then owns the new view.
    EditorView::registerSlot(EditorSlot::preview,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new PreviewArea(editor.app(), parent); });
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
    EditorView::registerSlot(EditorSlot::inspector,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new InspectorView(editor.app(), parent); });
    // This pane and the presets pane below share one AppSettings object.
    MainView::registerPane(MainPane::settings, [](AppState &app, QWidget *parent) -> QWidget * {
        return new SettingsView(app, AppSettings::shared(), parent);
    });
    MainView::registerPane(MainPane::presets, [](AppState &app, QWidget *parent) -> QWidget * {
        return new PresetsView(app, AppSettings::shared(), parent);
    });
}

// The names that have no target, in the order asked. Tests compare the result with an empty list,
// so a failure prints exactly the names that are absent. Targets beyond those asked for are
// ignored.
QStringList missing(const QHash<QString, QRectF> &targets, const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        if (!targets.contains(name))
            out.append(name);
    }
    return out;
}

} // namespace

// Goes through the panes in turn and collects the names after each change, then does the same for
// the editor's inspector tabs and the export card. State set for one step, such as the open
// document, stays for those after it.
TEST(DesignNoteTargets, EveryPaneCarriesItsNames)
{
    // Set before the AppState exists and taken away at the end, as the environment is shared by
    // all tests in this process.
    qputenv("CORVELLE_SYNTHETIC_CAMERA", "1280x720@30");
    registerViews();
    QDir(ProjectLibrary::defaultDirectory()).removeRecursively();
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    // Does nothing, so no file can reach the user's trash from here.
    services.trash = [](const QString &) {};
    AppState app(services);
    // Filled from the enum's own list, so a kind added later is granted here as well.
    PermissionCenter::StatusMap granted;
    for (PermissionKind kind : EnumTraits<PermissionKind>::cases)
        granted.insert(kind, PermissionStatus::granted);
    app.permissions().setStatus(granted);
    app.permissions().setFrozen(true);
    MainView view(app);
    view.resize(1680, 1020);
    view.show();
    // Events are processed and 50 ms pass before the names are read, so the new pane can be built
    // and laid out. The result is a snapshot: it goes stale as soon as the pane, the tab or the
    // selection changes.
    const auto visit = [&](MainPane pane) {
        app.setPane(pane);
        QCoreApplication::processEvents();
        QTest::qWait(50);
        return view.noteTargets();
    };
    const QStringList shell = { "topbar.mode", "sidebar", "sidebar.projects", "sidebar.clips", "sidebar.presets",
        "sidebar.settings" };

    QHash<QString, QRectF> record = visit(MainPane::record);
    EXPECT_EQ(missing(record, shell + QStringList { "record.source", "record.devices", "record.notes", "record.start" }),
        QStringList());
    // The camera's elements may come later than the pane, so the pane is visited again on each
    // round until both names are there. On a timeout the message lists what is still absent.
    ASSERT_TRUE(test::waitUntil([&] {
        return missing(visit(MainPane::record), { "record.camera-preview", "record.camera-framing" }).isEmpty();
    })) << missing(view.noteTargets(), { "record.camera-preview", "record.camera-framing" }).join(' ').toStdString();

    EXPECT_EQ(missing(visit(MainPane::projects), { "projects", "topbar.mode" }), QStringList());
    EXPECT_EQ(missing(visit(MainPane::clips), { "clips" }), QStringList());
    EXPECT_EQ(missing(visit(MainPane::presets), { "presets" }), QStringList());
    EXPECT_EQ(missing(visit(MainPane::settings), { "settings" }), QStringList());

    // The editor with a zoom selected, then with the export card open on a job.
    test::BundleFixture fixture(30, [](Project &project) {
        project.edits.zooms.append(ZoomSegment(2, 6, 2, Point { 0.5, 0.5 }, false, false));
    });
    // The zoom was written into the bundle beforehand, so the opened document has it from the
    // start and its id can be read back for the selection.
    app.open(fixture.bundle);
    // The lines below use the document without a check of their own, so a failed open has to stop
    // the test here.
    ASSERT_NE(app.document(), nullptr);
    app.document()->setSelection(TimelineSelection::zoom(app.document()->project().edits.zooms.first().id));
    app.setInspectorTab(InspectorTab::overlays);
    QHash<QString, QRectF> editor = visit(MainPane::editor);
    ASSERT_TRUE(test::waitUntil([&] { return visit(MainPane::editor).contains(QStringLiteral("timeline.card")); }));
    // Read once more, as the map from the first visit may date from before the card appeared.
    editor = view.noteTargets();
    EXPECT_EQ(missing(editor,
                  { "topbar.mode", "preview.canvas", "preview.replace", "timeline", "timeline.tools", "timeline.play", "timeline.card",
                      "inspector", "inspector.tab.overlays", "inspector.tab.layout", "inspector.tab.auto-edit",
                      "inspector.tab.export", "inspector.cursor.style",
                      "inspector.cursor.click", "inspector.overlays.keystrokes", "inspector.overlays.textstyles",
                      "inspector.overlays.shapestyles" }),
        QStringList());
    // The tab buttons were checked above. The names from here on belong to a tab's content, so
    // each tab has to be chosen before its own are read.
    app.setInspectorTab(InspectorTab::layout);
    EXPECT_EQ(missing(visit(MainPane::editor),
                  { "inspector.look.presets", "inspector.look.background", "inspector.look.frame",
                      "inspector.camera.bubble" }),
        QStringList());
    app.setInspectorTab(InspectorTab::autoEdit);
    EXPECT_EQ(missing(visit(MainPane::editor),
                  { "inspector.edit.autozoom", "inspector.edit.pauses", "inspector.edit.typing", "inspector.edit.fillers",
                      "inspector.edit.trim", "inspector.edit.captions" }),
        QStringList());
    app.setInspectorTab(InspectorTab::exportTab);
    EXPECT_EQ(missing(visit(MainPane::editor), { "inspector.export-button", "inspector.export.settings" }), QStringList());

    // A job that never runs is enough for the card to show; the name covers the whole view, backdrop
    // included.
    auto *job = new ExportJob(QStringLiteral("Tour"), QStringLiteral("/tmp/tour.mp4"), ExportSettings {});
    job->setDuration(30);
    // The card refers to its job by id, so the job joins the queue before the card is pointed at
    // it and opened.
    app.exports().appendJob(job);
    app.ui().setExportCardJob(job->id());
    app.ui().setExportCardOpen(true);
    ASSERT_TRUE(test::waitUntil([&] { return visit(MainPane::editor).contains(QStringLiteral("export.card")); }));
    EXPECT_EQ(view.noteTargets().value(QStringLiteral("export.card")), QRectF(view.rect()));
    app.ui().setExportCardOpen(false);
    // Ends the job, so none counts as running when the state is destroyed.
    job->markDone();
    qunsetenv("CORVELLE_SYNTHETIC_CAMERA");
}
