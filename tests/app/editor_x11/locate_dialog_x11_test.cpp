// "Locate file" on the missing-recording card opens the real file dialog under a window manager; keys
// typed by the X server cancel it, or choose a file that then goes through the relink.
#include "app/editor/file_missing_card.h"
#include "app/editor/editor_view.h"
#include "app/editor/preview_area.h"
#include "app/editor/preview_replace_button.h"
#include "app/state/app_state.h"
#include "app/ui/styled_button.h"
#include "app/window/editor_pane.h"
#include "app/window/main_view.h"
#include "app/window/main_window.h"
#include "tests/app/document/document_fixture.h"
#include "tests/support/widget_probe.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QProcess>
#include <QSignalSpy>

using namespace corvelle;

namespace {

// Finds and drives the file dialog from outside Qt while the test keeps the event loop turning,
// first for the locate button's dialog and then for the replace popover. Dialog keys go through a
// separate xdotool process that looks the window up by title. In the popover test the style picker
// serves as the witness: it survives the first Escape and is cleared by the second.
QFileDialog *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Runs xdotool on the dialog's window while the event loop goes on; its exit code.
int xdotoolOnDialog(const QStringList &then)
{
    // One xdotool command line chains the steps: search waits for a visible window with the
    // dialog's title, windowactivate focuses it, and the caller's arguments then act on the
    // focused window.
    QProcess process;
    QStringList arguments { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
        QStringLiteral("--name"), FileMissingCard::dialogTitle(), QStringLiteral("windowactivate"), QStringLiteral("--sync") };
    arguments += then;
    process.start(QStringLiteral("xdotool"), arguments);
    // The dialog lives in this process, so a blocking wait for xdotool would stop it from handling
    // the very events xdotool waits for. The limit is 20 seconds.
    if (!test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000)) {
        process.kill();
        process.waitForFinished();
        // The callers expect 0, so a timeout shows up as a failed expectation.
        return -1;
    }
    return process.exitCode();
}

} // namespace

TEST(LocateDialogX11, EscapeCancelsAndATypedFileIsRelinked)
{
    test::BundleFixture fixture(20);
    AppState app(AppServices {});
    app.open(fixture.bundle);
    ASSERT_TRUE(app.document());
    FileMissingCard::setFileChooser({});
    PreviewArea area(app);
    area.resize(1000, 700);
    area.show();
    ASSERT_TRUE(test::waitUntil([&] { return area.isVisible() && area.missingCard()->isVisible(); }));
    FileMissingCard &card = *area.missingCard();
    ProjectDocument *document = app.document();

    test::click(*card.locateButton(), card.locateButton()->rect().center());
    ASSERT_TRUE(test::waitUntil([] { return shownDialog() != nullptr; }));
    EXPECT_EQ(xdotoolOnDialog({ QStringLiteral("key"), QStringLiteral("Escape") }), 0);
    EXPECT_TRUE(test::waitUntil([] { return shownDialog() == nullptr; }));
    // The same pointer as before means that cancelling did not reopen or replace the document.
    EXPECT_EQ(app.document(), document);
    EXPECT_FALSE(card.problem());
    EXPECT_FALSE(card.relinking());

    // A file typed into the dialog is taken: not a video, so the card says so and the project stays.
    const QString notes = QDir(fixture.folder.path()).filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    // Connected before the dialog opens, since the relink may finish while a later xdotool call is
    // still being waited for.
    QSignalSpy finished(&card, &FileMissingCard::relinkFinished);
    test::click(*card.locateButton(), card.locateButton()->rect().center());
    ASSERT_TRUE(test::waitUntil([] { return shownDialog() != nullptr; }));
    EXPECT_EQ(xdotoolOnDialog({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), notes }), 0);
    EXPECT_EQ(xdotoolOnDialog({ QStringLiteral("key"), QStringLiteral("Return") }), 0);
    // The count is checked first because wait() only sees signals emitted after it is called, and
    // the relink may already be done.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
    EXPECT_EQ(card.problem(), QStringLiteral("“notes.txt” isn't a video Wendlow can open."));
    EXPECT_EQ(app.document(), document);
}

TEST(ReplacePopoverX11, EscapeInTheMainWindowClosesThePopoverBeforeTheEditorSeesIt)
{
    registerEditorViews();
    // The preview slot needs a real PreviewArea, as the replace button is looked up inside the
    // window further down.
    EditorView::registerSlot(EditorSlot::preview,
        [](EditorView &editor, QWidget *parent) -> QWidget * { return new PreviewArea(editor.app(), parent); });
    test::BundleFixture fixture(20);
    AppState app(AppServices {});
    MainWindow window(app, nullptr);
    window.show();
    app.open(fixture.bundle);
    ASSERT_TRUE(app.document());
    PreviewReplaceButton *button = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        button = window.findChild<PreviewReplaceButton *>();
        return button && button->isVisible();
    }));
    const QString id = QString::number(window.winId());
    QProcess activate;
    activate.start(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id });
    ASSERT_TRUE(test::waitUntil([&] { return activate.state() == QProcess::NotRunning && window.isActiveWindow(); }));

    // An open style picker is something the editor's Escape would clear, so its survival shows
    // that the popover took the key.
    app.ui().setStylePicker(CalloutTool::shape);
    test::click(*button, button->rect().center());
    ASSERT_TRUE(button->isOpen());
    // Started without blocking, so that the wait below can deliver the key event to the window.
    QProcess key;
    key.start(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(test::waitUntil([&] { return !button->isOpen(); }));
    EXPECT_EQ(app.ui().stylePicker(), CalloutTool::shape) << "the editor's Escape did not run";

    // With the popover closed Escape is the editor's again.
    ASSERT_TRUE(test::waitUntil([&] { return key.state() == QProcess::NotRunning; }));
    key.start(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
    EXPECT_TRUE(test::waitUntil([&] { return !app.ui().stylePicker(); }));
}
