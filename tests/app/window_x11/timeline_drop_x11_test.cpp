// A clip dragged by the X server's pointer from the editor's sidebar onto the timeline: the real drag
// and drop of the window system (XDND under openbox), staged on a worker and added as a recording.
#include "app/document/project_document.h"
#include "app/editor/editor_view.h"
#include "app/state/app_state.h"
#include "app/timeline/timeline_lanes.h"
#include "app/timeline/timeline_panel.h"
#include "app/window/editor_pane.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "app/window/sidebar.h"
#include "core/storage/project_library.h"
#include "tests/support/media_fixture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace corvelle;

TEST(TimelineDropX11, ClipDraggedFromTheSidebarBecomesARecording)
{
    registerEditorViews();
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
    // The dragged clip is another project's, in the library; the open project lies outside it.
    test::MediaFixtureOptions options;
    options.seconds = 3;
    ASSERT_TRUE(test::writeMediaBundle(QDir(ProjectLibrary::defaultDirectory()).filePath(QStringLiteral("Other.corvelle")), options));
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("Target.corvelle"));
    options.seconds = 10;
    ASSERT_TRUE(test::writeMediaBundle(target, options));

    AppState app(AppServices {});
    MainWindow window(app, nullptr);
    window.show();
    app.reloadLibrary();
    app.open(ProjectBundle(target));
    ASSERT_TRUE(app.document());
    EditorView *editor = nullptr;
    Sidebar *sidebar = nullptr;
    TimelinePanel *panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        editor = qobject_cast<EditorView *>(window.mainView()->paneView(MainPane::editor));
        sidebar = editor ? editor->findChild<Sidebar *>() : nullptr;
        panel = editor ? editor->findChild<TimelinePanel *>() : nullptr;
        return editor && editor->isVisible() && sidebar && sidebar->isVisible() && !sidebar->clipRows().isEmpty() && panel
            && panel->isVisible();
    }, 20000));
    ASSERT_EQ(app.document()->project().clips.size(), 1);
    const QUuid dragged = sidebar->clipRows().front().source.clip.id;
    std::optional<QRectF> row;
    for (const Sidebar::Item &item : sidebar->items())
        if (item.kind == Sidebar::Kind::clipRow && item.index == 0)
            row = item.rect;
    ASSERT_TRUE(row);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                            QString::number(window.winId())}),
        0);

    // The window manager places the window after it is mapped: the row is found where it ends up.
    QPoint from;
    ASSERT_TRUE(test::waitUntil([&] {
        from = sidebar->mapToGlobal(row->center().toPoint());
        // A board tip's hotspot may lie over the row; it passes the press on to the sidebar.
        QWidget *under = QApplication::widgetAt(from);
        return under && (under == sidebar || sidebar->isAncestorOf(under));
    }, 10000));
    TimelineLanes *lanes = panel->lanes();
    const QPoint to = lanes->mapToGlobal(QPoint(lanes->width() / 2, lanes->height() / 2));
    const auto xy = [](QPoint p) { return QStringList {QString::number(p.x()), QString::number(p.y())}; };
    // Run alongside the event loop: the drag's own loop must see the moves as they come.
    QStringList steps {QStringLiteral("mousemove")};
    steps << xy(from) << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousedown") << QStringLiteral("1")
          << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousemove") << xy(from + QPoint(30, 0))
          << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousemove") << xy((from + to) / 2)
          << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousemove") << xy(to)
          << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousemove") << xy(to + QPoint(5, 5))
          << QStringLiteral("sleep") << QStringLiteral("0.5") << QStringLiteral("mouseup") << QStringLiteral("1");
    struct Seen : QObject {
        bool dropped = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            dropped = dropped || event->type() == QEvent::Drop;
            return false;
        }
    } seen;
    panel->installEventFilter(&seen);
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), steps);
    ASSERT_TRUE(test::waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(xdotool.exitCode(), 0);
    // The copy into the project runs on a worker, then the clip is added after the first.
    ASSERT_TRUE(test::waitUntil([&] { return app.document()->project().clips.size() == 2; }, 20000))
        << "the panel saw a drop: " << seen.dropped;
    EXPECT_EQ(app.document()->project().clips[1].id, dragged);
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(app.document()->project().clips[1].screenFile)));
}
