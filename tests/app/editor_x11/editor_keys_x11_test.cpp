// The editor's keyboard in the real main window under a window manager: keys typed by the X server
// reach the key monitor and the invisible buttons before the window's menus and focused widgets.
#include "app/editor/editor_shortcuts.h"
#include "app/editor/editor_view.h"
#include "app/state/app_state.h"
#include "app/window/editor_pane.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "tests/app/document/document_fixture.h"
#include "tests/support/widget_probe.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QShortcut>
#include <QSignalSpy>

using namespace corvelle;

namespace {

using test::xdotool;

} // namespace

// Drives a shown MainWindow with real key events once its editor is monitoring keys and the window
// is active, checking each key through the document, a shortcut's signal or the app state. The
// steps build on each other: the zoom that z adds leaves a selection, and the closing Escape has
// to clear it.
TEST(EditorKeysX11, ZSpaceAndEscapeInTheMainWindow)
{
    registerEditorViews();
    test::BundleFixture fixture(30);
    AppState app(AppServices {});
    MainWindow window(app, nullptr);
    window.show();
    app.open(fixture.bundle);
    ASSERT_TRUE(app.document());
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible() && window.mainView()->paneView(MainPane::editor); }));
    auto *editor = qobject_cast<EditorView *>(window.mainView()->paneView(MainPane::editor));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::waitUntil([&] { return editor->isVisible() && editor->shortcuts()->monitoring(); }));
    const QString id = QString::number(window.winId());
    // The --sync option makes xdotool wait for the activation, but Qt learns of it from its own
    // events, so isActiveWindow is awaited separately before keys are sent.
    ASSERT_EQ(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }), 0);
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));

    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("z") }), 0);
    EXPECT_TRUE(test::waitUntil([&] { return app.document()->project().edits.zooms.size() == 1; }));
    EXPECT_TRUE(app.document()->selection().has_value()) << "the new zoom is selected";

    QShortcut *space = nullptr;
    for (QShortcut *shortcut : editor->shortcuts()->buttons()) {
        if (shortcut->key() == QKeySequence(Qt::Key_Space))
            space = shortcut;
    }
    ASSERT_TRUE(space);
    // The spy has to exist before the key is sent, or the activation could pass unrecorded.
    QSignalSpy played(space, &QShortcut::activated);
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("space") }), 0);
    EXPECT_TRUE(test::waitUntil([&] { return played.count() == 1; }));

    // Leaving select first gives Escape a tool to go back from, so the wait below cannot succeed
    // on the starting value.
    app.setTimelineTool(TimelineTool::shape);
    ASSERT_EQ(xdotool({ QStringLiteral("key"), QStringLiteral("Escape") }), 0);
    EXPECT_TRUE(test::waitUntil([&] { return app.timelineTool() == TimelineTool::select; }));
    EXPECT_FALSE(app.document()->selection());
    EXPECT_FALSE(app.ui().stylePicker());
}
