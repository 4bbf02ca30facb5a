// A design note taken the whole way in the running main window under a window manager: Ctrl+Alt+D from
// the menu bar, a real click on the timeline's play button, typed text, "Save note". The note lands in
// the file and the typed keys reach only the card, never the editor's shortcuts or the project.
#include "app/devtools/design_notes_overlay.h"
#include "app/editor/editor_shortcuts.h"
#include "app/editor/editor_view.h"
#include "app/editor/preview_area.h"
#include "app/inspector/inspector_view.h"
#include "app/state/app_state.h"
#include "app/state/design_notes_store.h"
#include "app/timeline/timeline_panel.h"
#include "app/ui/styled_button.h"
#include "app/window/app_lifecycle.h"
#include "app/window/editor_pane.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/menu_commands.h"
#include "tests/app/document/document_fixture.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

using namespace corvelle;

namespace {

// Runs xdotool to its end and returns its exit code, or -1 when it can't start or takes over 10 s.
// A 0 says only that the input was sent: the window handles it later, so callers follow up with
// waitUntil on the state they expect.
int xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitCode();
}

// Takes screen coordinates. Move and click share one xdotool call, and --sync holds the click back
// until the pointer has arrived.
int clickAt(QPoint global)
{
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
        QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1") });
}

} // namespace

TEST(DesignNotesX11, NoteOnThePlayButtonFromTheRunningWindow)
{
    // Declared first, so it is destroyed last: the directory outlives the app and window that use
    // it.
    QTemporaryDir dir;
    const QString notesPath = dir.filePath(QStringLiteral("notes.json"));
    // Set before AppState is built, so the note goes to the temporary file read back at the end.
    qputenv("DesignNotesPath", QFile::encodeName(notesPath));
    registerDesignNotesOverlay();
    registerEditorViews();
    EditorView::registerSlot(EditorSlot::preview,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new PreviewArea(editor.app(), parent); });
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
    EditorView::registerSlot(EditorSlot::inspector,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new InspectorView(editor.app(), parent); });

    test::BundleFixture fixture(30);
    AppServices services;
    services.arguments = { QStringLiteral("corvelle") };
    services.installHotkeys = [] {};
    AppState app(services);
    // Window and lifecycle hold on to what is declared above them; reverse destruction takes the
    // window down first.
    AppLifecycle lifecycle(app);
    MainWindow window(app, &lifecycle);
    MenuCommands::install(*window.menuBar(), app, lifecycle, {});
    window.resize(1600, 1000);
    window.show();
    app.open(fixture.bundle);
    ASSERT_TRUE(app.document());
    // A copy by value, taken after the open and before any input, to compare with the project at
    // the end.
    const Project before = app.document()->project();
    MainView *view = window.mainView();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && view->paneView(MainPane::editor); }));
    auto *editor = qobject_cast<EditorView *>(view->paneView(MainPane::editor));
    ASSERT_TRUE(editor);
    // The shortcuts must already be listening, or the closing checks that no typed key reached
    // them would prove nothing. The play target must be there too, since value() gives a default
    // rectangle for a missing key.
    ASSERT_TRUE(test::waitUntil([&] {
        return editor->isVisible() && editor->shortcuts()->monitoring()
            && view->noteTargets().contains(QStringLiteral("timeline.play"));
    }));
    auto *overlay = qobject_cast<DesignNotesOverlay *>(view->layer(MainView::Layer::designNotes));
    ASSERT_TRUE(overlay);

    // xdotool sends keys to whichever window has the focus, so this one has to be active first.
    ASSERT_EQ(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId()) }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+d") }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return app.designNotes().active() && overlay->isVisible(); }))
        << "Ctrl+Alt+D from the View menu turns the mode on";

    // Note targets are in the main view's coordinates, hence the view's mapToGlobal for the click.
    const QPointF play = view->noteTargets().value(QStringLiteral("timeline.play")).center();
    ASSERT_EQ(clickAt(view->mapToGlobal(play.toPoint())), 0);
    ASSERT_TRUE(test::waitUntil([&] { return app.designNotes().draft().has_value() && overlay->card()->isVisible(); }));
    EXPECT_EQ(app.designNotes().draft()->element, QStringLiteral("timeline.play"));
    const QPointF clicked = app.designNotes().draft()->point;
    // The click lands on a whole pixel: a centre at 812.5 rounds to 813, and a draft point from
    // 812 to 814 passes.
    EXPECT_LE(std::abs(clicked.x() - std::round(play.x())), 1.0);
    EXPECT_LE(std::abs(clicked.y() - std::round(play.y())), 1.0);
    // Without the focus in the field, the typed text would go elsewhere.
    ASSERT_TRUE(test::waitUntil([&] { return overlay->textField()->hasFocus(); }));

    ASSERT_EQ(xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                  QStringLiteral("Bigger play button") }),
        0);
    ASSERT_TRUE(test::waitUntil(
        [&] { return overlay->textField()->toPlainText() == QLatin1String("Bigger play button"); }))
        << overlay->textField()->toPlainText().toStdString();
    // A click on a disabled button would save nothing, so wait until the text has enabled it.
    ASSERT_TRUE(test::waitUntil([&] { return overlay->saveButton()->isEnabled(); }));
    StyledButton *save = overlay->saveButton();
    ASSERT_EQ(clickAt(save->mapToGlobal(save->rect().center())), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !app.designNotes().draft() && app.designNotes().notes().size() == 1; }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is left + width - 1, so on a 1920 wide screen starting at 0 the pointer goes
    // to 1919, the last column.
    ASSERT_EQ(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.right()),
                  QString::number(screen.bottom()) }),
        0);
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->hover(); })) << "leaving the window clears the hover";
    EXPECT_FALSE(overlay->card()->isVisible());

    // Read from the disk rather than from the store, which shows that the note was really written.
    QFile file(notesPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QList<DesignNote>> notes = DesignNotesFile::decode(file.readAll());
    ASSERT_TRUE(notes);
    ASSERT_EQ(notes->size(), 1);
    const DesignNote &note = notes->first();
    EXPECT_EQ(note.status, QStringLiteral("open"));
    EXPECT_EQ(note.element, QStringLiteral("timeline.play"));
    EXPECT_EQ(note.view, QStringLiteral("editor"));
    EXPECT_EQ(note.note, QStringLiteral("Bigger play button"));
    ASSERT_TRUE(note.x && note.y);
    // QPointF compares with a small tolerance, so a tiny rounding difference from the file does no
    // harm.
    EXPECT_EQ(QPointF(*note.x, *note.y), clicked);
    EXPECT_EQ(app.designNotes().openNotes().size(), 1);

    // "z" would add a zoom, space play, "b" and the rest their tools: none of it reached the editor.
    EXPECT_TRUE(app.document()->project() == before);
    // Catches an edit that was made and then reversed, which the project comparison alone would
    // miss.
    EXPECT_FALSE(app.document()->canUndo());
    // The tool is asked of the app, not of the project, so it needs its own check.
    EXPECT_EQ(app.timelineTool(), TimelineTool::select);
    qunsetenv("DesignNotesPath");
}
