// The timeline's tool column in the real main window at its smallest size: every tool button shows
// whole inside the column and a click of the X server's pointer chooses its tool.
#include "app/editor/editor_view.h"
#include "app/state/app_state.h"
#include "app/state/produce_ui.h"
#include "app/timeline/timeline_panel.h"
#include "app/window/editor_pane.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "core/storage/project_bundle.h"
#include "tests/support/media_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

using namespace corvelle;

TEST(TimelineToolsX11, EveryToolIsInReachAtTheSmallestWindow)
{
    registerEditorViews();
    EditorView::registerSlot(EditorSlot::timeline, [](EditorView &editor, QWidget *parent) -> QWidget * {
        return new TimelinePanel(editor.app(), editor.timelineAssets(), parent);
    });
    QTemporaryDir folder;
    const QString bundle = QDir(folder.path()).filePath(QStringLiteral("Take.corvelle"));
    ASSERT_TRUE(test::writeMediaBundle(bundle));

    AppState app(AppServices {});
    MainWindow window(app, nullptr);
    window.show();
    app.open(ProjectBundle(bundle));
    ASSERT_TRUE(app.document());
    TimelinePanel *panel = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        auto *editor = qobject_cast<EditorView *>(window.mainView()->paneView(MainPane::editor));
        panel = editor ? editor->findChild<TimelinePanel *>() : nullptr;
        return panel && panel->isVisible();
    }, 20000));
    const QString id = QString::number(window.winId());
    ASSERT_EQ(test::xdotool({QStringLiteral("windowsize"), id, QStringLiteral("1000"), QStringLiteral("780")}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return window.size() == window.minimumSize(); }, 10000)) << window.size().width();
    ASSERT_EQ(test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}), 0);

    QWidget *column = panel->toolColumn();
    // Select last: it is the tool the editor starts with.
    for (const TimelineTool tool : {TimelineTool::split, TimelineTool::cut, TimelineTool::text, TimelineTool::shape,
             TimelineTool::select}) {
        QWidget *button = nullptr;
        for (QWidget *child : column->findChildren<QWidget *>())
            if (child->property("timelineTool").toString() == rawValue(tool))
                button = child;
        ASSERT_TRUE(button) << qPrintable(rawValue(tool));
        // Whole inside the column, and the column inside the panel: nothing of it is cut off.
        EXPECT_TRUE(column->rect().contains(button->geometry())) << qPrintable(rawValue(tool));
        EXPECT_TRUE(panel->rect().contains(column->geometry())) << qPrintable(rawValue(tool));
        EXPECT_GE(button->height(), 20) << qPrintable(rawValue(tool));
        const QPoint centre = button->mapToGlobal(button->rect().center());
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::widgetAt(centre) == button; }, 10000))
            << qPrintable(rawValue(tool));
        ASSERT_EQ(test::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                      QStringLiteral("click"), QStringLiteral("1")}),
            0);
        EXPECT_TRUE(test::waitUntil([&] { return app.timelineTool() == tool; }, 10000)) << qPrintable(rawValue(tool));
        // The callout tools open their style picker beside the column; Escape closes it.
        if (isCalloutTool(tool)) {
            ASSERT_TRUE(test::waitUntil([&] { return app.ui().stylePicker().has_value(); }, 10000));
            ASSERT_EQ(test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
            ASSERT_TRUE(test::waitUntil([&] { return !app.ui().stylePicker(); }, 10000)) << qPrintable(rawValue(tool));
        }
    }
}
