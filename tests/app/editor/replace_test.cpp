// The missing-recording card and the Replace popover of the preview, on fixture bundles with an injected
// file chooser.
#include "app/editor/file_missing_card.h"
#include "app/editor/preview_area.h"
#include "app/editor/preview_replace_button.h"

#include "app/document/player_controller.h"
#include "app/document/project_document.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/storage/project_library.h"
#include "editor_fixture.h"
#include "support/media_fixture.h"
#include "support/storage_fixtures.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>

using namespace corvelle;

namespace {

// Whether any pixel of `image` is close to `colour`.
bool shows(const QImage &image, const QColor &colour)
{
    // Stops at the first match. The tolerance lets slightly blended pixels count, as thin text may
    // have few of the pure colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test::sameColor(image.pixelColor(x, y), colour, 24))
                return true;
    return false;
}

QByteArray bytes(const QString &path)
{
    // A file that cannot be opened reads as empty, so a comparison says something only if one side
    // is known to have contents.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A playable take whose screen movie was moved out of the bundle, open in a preview.
class MissingRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The movie is moved away before the project is opened, so the card is already visible
        // when the area is first shown, without any waiting. A failed assertion here keeps the
        // test's body from running.
        const auto fixture = test::writeMediaBundle(m_dir.filePath(QStringLiteral("Take.corvelle")));
        ASSERT_TRUE(fixture);
        bundle = ProjectBundle(fixture->folder);
        moved = m_dir.filePath(QStringLiteral("moved.mov"));
        ASSERT_TRUE(QFile::rename(QDir(bundle.url).filePath(QStringLiteral("screen.mov")), moved));
        app = std::make_unique<AppState>(AppServices {});
        app->open(bundle);
        ASSERT_TRUE(app->document());
        area = std::make_unique<PreviewArea>(*app);
        area->resize(900, 600);
        area->show();
        ASSERT_TRUE(area->missingCard()->isVisible());
    }
    // The chooser is static and shared by all cards, so one left in place would answer in later
    // tests.
    void TearDown() override { FileMissingCard::setFileChooser({}); }

    // Clicks "Locate file" with `path` as the chosen file and waits for the attempt to end.
    void locate(const QString &path)
    {
        // Answers immediately with the given path, in place of a dialog.
        FileMissingCard::setFileChooser([path](QWidget *, std::function<void(const QString &)> chosen) { chosen(path); });
        FileMissingCard *card = area->missingCard();
        QSignalSpy finished(card, &FileMissingCard::relinkFinished);
        // The relink has to finish later, from the event loop: wait() counts only signals that
        // arrive after it begins, so one emitted during the click would be missed and the wait
        // would time out.
        test::click(*card->locateButton(), card->locateButton()->rect().center());
        ASSERT_TRUE(finished.wait(20000));
    }

    // Members are destroyed in reverse order: the area goes before the AppState it refers to, and
    // the folder is removed last, when nothing uses its files.
    QTemporaryDir m_dir;
    ProjectBundle bundle;
    QString moved;
    std::unique_ptr<AppState> app;
    std::unique_ptr<PreviewArea> area;
};

} // namespace

TEST_F(MissingRecording, ANonVideoIsRefusedOnTheCardAndAMovieIsCopiedInAndReopened)
{
    FileMissingCard &card = *area->missingCard();
    const QString notes = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile text(notes);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie");
    text.close();
    // Kept only to be compared with the later document, not to be read through.
    ProjectDocument *before = app->document();

    locate(notes);
    // The refusal names the chosen file, not the missing one.
    EXPECT_EQ(card.problem(), QStringLiteral("“notes.txt” isn't a video Wendlow can open."));
    EXPECT_EQ(app->document(), before) << "the document stays open";
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(shows(test::renderWidget(card), Theme::danger()));

    // A second attempt on the same card, with the first one's problem still showing. The earlier
    // refusal must not block it.
    locate(moved);
    ASSERT_TRUE(app->document());
    EXPECT_NE(app->document(), before) << "the project was read again";
    // The chosen file can still be read at its old place, so the relink copies it and does not
    // move it. The copy takes the name the project expects, screen.mov, not that of the chosen
    // file.
    EXPECT_EQ(bytes(QDir(bundle.url).filePath(QStringLiteral("screen.mov"))), bytes(moved));
    EXPECT_FALSE(card.isVisible());
    EXPECT_FALSE(card.problem()) << "a new document starts without the old problem";
}

TEST_F(MissingRecording, AFailedCopyIsShownAndTheProjectStaysOpen)
{
    // The screen file's folder cannot be made: a file holds its name.
    app->document()->mutate(std::nullopt, [](Project &project) { project.clips[0].screenFile = QStringLiteral("rec/screen.mov"); });
    // The clip now expects its movie in a folder named rec. An ordinary file of that name keeps
    // the folder from being created, so the copy fails although the chosen movie is fine.
    QFile blocker(QDir(bundle.url).filePath(QStringLiteral("rec")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ProjectDocument *before = app->document();
    locate(moved);
    ASSERT_TRUE(area->missingCard()->problem());
    // Only the fixed beginning is compared; the rest is printed on failure, to tell what went
    // wrong.
    EXPECT_TRUE(area->missingCard()->problem()->startsWith(QStringLiteral("Couldn't copy the file into the project. ")))
        << area->missingCard()->problem()->toStdString();
    EXPECT_EQ(app->document(), before);
    EXPECT_TRUE(area->missingCard()->isVisible());
    // The card grew to hold the problem.
    EXPECT_EQ(area->missingCard()->height(), area->missingCard()->heightForWidth(area->missingCard()->width()));
}

TEST_F(MissingRecording, CancellingChangesNothingAndRemoveShowsTheProjects)
{
    // A chooser that never calls back stands for a cancelled dialog.
    FileMissingCard::setFileChooser([](QWidget *, std::function<void(const QString &)>) {});
    area->missingCard()->locateFile();
    // No callback will come to end an attempt, so relinking may start only when a file has been
    // chosen. Otherwise the card would stay busy for good.
    EXPECT_FALSE(area->missingCard()->relinking());
    EXPECT_TRUE(app->document());

    // Set beforehand so that the later check proves a change to the projects pane.
    app->setPane(MainPane::editor);
    test::click(*area->missingCard()->removeButton(), area->missingCard()->removeButton()->rect().center());
    EXPECT_FALSE(app->document());
    EXPECT_EQ(app->pane(), MainPane::projects);
    // The area outlives the closed project and must pick up the next one, so the same card appears
    // again.
    app->open(bundle);
    EXPECT_TRUE(area->missingCard()->isVisible()) << "the file is still missing";
}

// A screen file that is there but unusable gets the same card as a missing one, with its reason, and
// Locate file relinks it: the project opens again and plays.
TEST(UnusableRecording, TheCardNamesTheReasonAndLocateFileRelinksIt)
{
    // Each kind gets its own folder, AppState and area, so a relinked project cannot affect the
    // next pass.
    for (const test::UnusableScreen &kind : test::unusableScreens()) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        const auto fixture = test::writeMediaBundle(dir.filePath(QStringLiteral("Take.corvelle")));
        ASSERT_TRUE(fixture);
        const ProjectBundle bundle(fixture->folder);
        const QString screen = QDir(bundle.url).filePath(QStringLiteral("screen.mov"));
        const QString original = dir.filePath(QStringLiteral("original.mov"));
        // The good movie is copied aside before kind.make spoils the one in the bundle; it is the
        // file chosen for the relink later.
        ASSERT_TRUE(QFile::copy(screen, original));
        ASSERT_TRUE(kind.make(screen));

        AppState app(AppServices {});
        app.open(bundle);
        ASSERT_TRUE(app.document());
        PreviewArea area(app);
        area.resize(900, 600);
        area.show();
        FileMissingCard &card = *area.missingCard();
        const QString message = QStringLiteral("“screen.mov” can’t be used: ") + kind.reason
            + QStringLiteral(". Your edits are safe; point to the file to keep going.");
        // The file exists, so unlike a missing one it has to be read before the reason is known.
        // Waiting for the full text as well as for visibility makes sure that the reason has
        // arrived.
        ASSERT_TRUE(test::waitUntil([&] { return card.isVisible() && card.message() == message; }, 20000))
            << card.message().toStdString();
        EXPECT_EQ(card.title(), QStringLiteral("Recording can’t be used"));
        EXPECT_EQ(card.height(), card.heightForWidth(card.width()));
        // Nothing of the unusable file may count as playable.
        EXPECT_EQ(app.player().duration(), 0);

        FileMissingCard::setFileChooser([original](QWidget *, std::function<void(const QString &)> chosen) { chosen(original); });
        QSignalSpy finished(&card, &FileMissingCard::relinkFinished);
        test::click(*card.locateButton(), card.locateButton()->rect().center());
        ASSERT_TRUE(finished.wait(20000));
        // There is no TearDown in this test, so the chooser is put back by hand as soon as the
        // relink is done.
        FileMissingCard::setFileChooser({});
        EXPECT_FALSE(card.problem()) << card.problem().value_or(QString()).toStdString();
        const QFileInfo relinked(screen);
        // isFile() follows links, so isSymLink() is asked as well: the relink must leave a real
        // file in the bundle, not write through a link.
        EXPECT_TRUE(relinked.isFile() && !relinked.isSymLink());
        EXPECT_EQ(bytes(screen), bytes(original));
        // Equal bytes show only that the copy worked. The player becoming ready, with the clip's
        // own duration, shows that the project was opened again with it.
        ASSERT_TRUE(test::waitUntil([&] { return app.player().ready(); }, 20000));
        EXPECT_NEAR(app.player().duration(), fixture->project.clips[0].duration, 0.1);
        EXPECT_FALSE(card.isVisible());
    }
}

namespace {

// A project of a clip named "Demo" in a library folder of its own.
class ReplacePopoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag is static. One left set would open the popover as soon as the area is shown and
        // upset the counts of reloads.
        PreviewReplaceButton::setOpenReplaceOnAppear(false);
        editor = std::make_unique<test::EditorFixture>(20, [](Project &project) {
            project.name = QStringLiteral("Demo");
            project.clips[0].name = QStringLiteral("Demo");
        });
        // Points the library at the fixture's own folder, so its listing contains this project and
        // the popover finds the clip. It is set before the first click, which reads the listing.
        ProjectLibrary::setListingOverride(editor->bundle.folder.path());
        area = std::make_unique<PreviewArea>(*editor->app);
        area->resize(900, 600);
        area->show();
        // The area owns the button, so this pointer ends with the area.
        button = area->replaceButton();
    }
    void TearDown() override
    {
        // The area refers to the fixture's AppState and so must go first. The override is lifted
        // only when nothing is left that could list the library.
        area.reset();
        editor.reset();
        ProjectLibrary::setListingOverride(std::nullopt);
        PreviewReplaceButton::setOpenReplaceOnAppear(false);
    }
    void clickButton() { test::click(*button, button->rect().center()); }

    std::unique_ptr<test::EditorFixture> editor;
    std::unique_ptr<PreviewArea> area;
    PreviewReplaceButton *button = nullptr;
};

} // namespace

TEST_F(ReplacePopoverTest, EachClickSavesReloadsAndTogglesAndOutsideClicksOrEscapeClose)
{
    EXPECT_EQ(button->toolTip(), QStringLiteral("Swap this recording for a new take or another clip"));
    QSignalSpy reloads(editor->app.get(), &AppState::clipEntriesChanged);
    // Changes the document without saving it, so the text found on disk after the click can only
    // have been written by that click.
    editor->doc().mutate(std::nullopt, [](Project &project) { project.speakerNotes = QStringLiteral("unsaved"); });

    clickButton();
    EXPECT_TRUE(button->isOpen());
    ASSERT_TRUE(button->popover());
    EXPECT_TRUE(button->popover()->isVisible());
    EXPECT_EQ(editor->bundle.onDisk().speakerNotes, QStringLiteral("unsaved")) << "saved before the library reads it";
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_FALSE(button->popover()->missingEntry());
    EXPECT_TRUE(button->popover()->recordButton()->isEnabled());
    // The button sits at the window's bottom: no room under it, so the popover opens above it, inside
    // the window, its arrow on the button's top edge.
    const QRect anchor(button->mapTo(area.get(), QPoint(0, 0)), button->size());
    EXPECT_EQ(button->popover()->placement().side, PopoverSide::above);
    EXPECT_TRUE(QRectF(area->rect()).contains(button->popover()->boxInHost()));
    // The tip touches the button's top edge and, by the next two checks, stays between its left
    // and right edges, even if the box had to shift to fit the window.
    EXPECT_NEAR(button->popover()->tipInHost().y(), anchor.top(), 0.5);
    EXPECT_GE(button->popover()->tipInHost().x(), anchor.left());
    EXPECT_LE(button->popover()->tipInHost().x(), anchor.right());
    EXPECT_EQ(button->popover()->width(), int(ReplacePopover::boxWidth));

    clickButton();
    EXPECT_FALSE(button->isOpen());
    EXPECT_FALSE(button->popover()->isVisible());
    // The closing click reloads too, so the count rises with each click and not just with each
    // opening.
    EXPECT_EQ(reloads.count(), 2);

    // A press inside the popover keeps it; one elsewhere closes it.
    clickButton();
    test::mouse(*button->popover(), QEvent::MouseButtonPress, QPoint(20, 30));
    EXPECT_TRUE(button->isOpen());
    // This press lands on a different child widget, so the popover must notice presses beyond its
    // own area and its button.
    test::mouse(*area->gestureSurface(), QEvent::MouseButtonPress, QPoint(10, 10));
    EXPECT_FALSE(button->isOpen());

    // Escape is claimed from the shortcuts while the popover is open, then closes it.
    clickButton();
    QKeyEvent claim(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    // Qt events start out accepted. Without ignore(), the check below would pass even if nobody
    // had claimed the key.
    claim.ignore();
    QApplication::sendEvent(area.get(), &claim);
    EXPECT_TRUE(claim.isAccepted());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(area.get(), &escape);
    EXPECT_FALSE(button->isOpen());
    QKeyEvent later(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
    later.ignore();
    QApplication::sendEvent(area.get(), &later);
    EXPECT_FALSE(later.isAccepted()) << "a closed popover leaves Escape to the editor";
}

TEST_F(ReplacePopoverTest, RecordAgainAndChooseAClipHandOverTheOpenProject)
{
    clickButton();
    test::click(*button->popover()->recordButton(), button->popover()->recordButton()->rect().center());
    EXPECT_FALSE(button->isOpen());
    // The name comes from the clip. The count is 1 because the listed folder holds just this one
    // project using it.
    EXPECT_EQ(editor->app->toast(), QStringLiteral("Record the new take. It replaces “Demo” in 1 project."));
    EXPECT_EQ(editor->app->step(), WorkflowStep::record);
    ASSERT_TRUE(editor->app->pendingReplace());

    // Works again although a replacement is already pending and the step has moved on to record.
    clickButton();
    test::click(*button->popover()->chooseButton(), button->popover()->chooseButton()->rect().center());
    EXPECT_FALSE(button->isOpen());
    const std::optional<LibraryUIState::ChooseRequest> request = editor->app->libraryUI().choosing();
    ASSERT_TRUE(request);
    // The request carries the clip's id, its name and the projects it is used in, so whoever
    // answers it does not have to look these up again.
    EXPECT_EQ(request->clipID, editor->doc().project().mainClip()->id);
    EXPECT_EQ(request->name, QStringLiteral("Demo"));
    EXPECT_EQ(request->projects, QStringList { editor->bundle.bundle.url });
}

TEST_F(ReplacePopoverTest, AClipTheLibraryDoesNotListCannotBeReplaced)
{
    // Replaces the override made in SetUp before the first click. The listing is read when the
    // popover opens, so the clip is then not found.
    ProjectLibrary::setListingOverride(QDir::temp().filePath(QStringLiteral("corvelle-no-library")));
    clickButton();
    ASSERT_TRUE(button->isOpen());
    EXPECT_TRUE(button->popover()->missingEntry());
    EXPECT_FALSE(button->popover()->recordButton()->isEnabled());
    EXPECT_FALSE(button->popover()->chooseButton()->isEnabled());
    EXPECT_TRUE(shows(button->popover()->grab().toImage(), Theme::danger()));
    // The actions check again and do nothing.
    button->recordAgain();
    button->chooseClip();
    EXPECT_FALSE(editor->app->toast());
    EXPECT_FALSE(editor->app->libraryUI().choosing());
}

TEST_F(ReplacePopoverTest, TheHarnessFlagOpensAShownButtonOnceAndAButtonComingOnScreen)
{
    // A button on screen follows the flag when it is set.
    QSignalSpy reloads(editor->app.get(), &AppState::clipEntriesChanged);
    // A visible button opens within this very call, and the flag is used up by it, so no second
    // button can open from the same request.
    PreviewReplaceButton::setOpenReplaceOnAppear(true);
    EXPECT_TRUE(button->isOpen());
    EXPECT_FALSE(PreviewReplaceButton::openReplaceOnAppear());
    // Opening by the flag reloads the entries just as a click does.
    EXPECT_EQ(reloads.count(), 1);

    // A hidden button leaves it for the next button to show.
    button->setOpen(false);
    // Hiding the area hides the button inside it, so the flag finds no button on screen and has to
    // stay set.
    area->hide();
    PreviewReplaceButton::setOpenReplaceOnAppear(true);
    EXPECT_FALSE(button->isOpen());
    EXPECT_TRUE(PreviewReplaceButton::openReplaceOnAppear());
    area->show();
    // Waits because the button may open only once the event loop has run after the area is shown.
    EXPECT_TRUE(test::waitUntil([&] { return button->isOpen(); }));
    EXPECT_FALSE(PreviewReplaceButton::openReplaceOnAppear());
}
