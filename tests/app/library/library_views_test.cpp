// The projects and clips screens on real bundles in a temporary library, with the real central state's
// actions and the private home's freedesktop trash.
#include "app/library/choose_clip_sheet.h"
#include "app/library/clip_popups.h"
#include "app/library/clips_view.h"
#include "app/library/library_chrome.h"
#include "app/library/library_view.h"
#include "app/library/transcript_index.h"
#include "app/recording/recording_controller.h"
#include "app/state/app_state.h"
#include "app/ui/lib_empty_card.h"
#include "app/ui/lib_palette.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/popup_surface.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "core/storage/clip_library.h"
#include "core/storage/project_library.h"
#include "support/storage_fixtures.h"
#include "support/wait_until.h"
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace corvelle {
namespace {

// Makes clips with fresh ids for the screen tests, which work on real folders. A test writes its
// bundles first, then builds an AppState that reads them, then a view on that state. Clicks, keys
// and the shared UI state drive the view, and results are checked in the widgets, in the state and
// on disk. Bundles changed behind the state's back show after reloadLibrary, and searches in
// transcripts need waitForTranscripts first, as the index fills while events run.
Clip clipOf(double seconds, const QString &name = {})
{
    Clip clip(seconds, Size { 1920, 1080 }, Rect {}, SourceKind::display, QStringLiteral("Display 1"));
    clip.id = QUuid::createUuid();
    if (!name.isEmpty())
        clip.name = name;
    return clip;
}

// Pictures of the screens go here for looking at by eye; the tests check only that saving them
// works. The folder is made on demand, and making it again is harmless.
QString artifactDir()
{
    const QString dir = QStringLiteral(CORVELLE_BINARY_DIR "/test-artifacts/library");
    QDir().mkpath(dir);
    return dir;
}

// Returns the first row with exactly this text, or null, so callers assert before using it.
template <typename T> T *findRow(QWidget *root, const QString &text)
{
    for (T *row : root->findChildren<T *>()) {
        if (row->text() == text)
            return row;
    }
    return nullptr;
}

// Gives each test an empty library folder and points the library code at it.
class LibraryViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_library = m_dir.filePath(QStringLiteral("library"));
        QDir().mkpath(m_library);
        // The override is static, so TearDown has to take it back, or the next test would look in
        // a deleted folder.
        ProjectLibrary::setDirectoryOverride(m_library);
    }
    void TearDown() override { ProjectLibrary::setDirectoryOverride(std::nullopt); }

    ProjectBundle makeProject(
        const QString &name, double seconds, int ageDays = 0, std::optional<Clip> clip = {})
    {
        // A clip passed in replaces the one made here, and the length in seconds is then ignored.
        ProjectBundle bundle = ProjectBundle::create(m_library, name);
        bundle.writeProject(Project(name, clip ? *clip : clipOf(seconds)));
        // A placeholder for the recording: it has to exist, but its content is no real video.
        test::writeFile(bundle.url + QStringLiteral("/screen.mov"), "not really a movie");
        // Done last, because adding files to the folder moves its modification time to the
        // present.
        test::setModified(bundle.url, QDateTime::currentDateTime().addDays(-ageDays));
        return bundle;
    }

    // Words start half a second apart and last 0.4 s, which leaves 0.1 s of silence between them.
    void writeWords(const ProjectBundle &bundle, const QStringList &words)
    {
        Transcript transcript;
        double at = 0;
        for (const QString &word : words) {
            transcript.words.append(TranscriptWord(word, at, 0.4, false));
            at += 0.5;
        }
        bundle.writeTranscript(transcript);
    }

    std::unique_ptr<AppState> makeState()
    {
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        // The recorder is built with empty services and the hotkey hook does nothing, so the tests
        // touch no capture device and no desktop shortcuts.
        services.makeRecorder
            = [] { return std::make_unique<RecordingController>(RecordingController::Services {}); };
        services.installHotkeys = [] {};
        auto state = std::make_unique<AppState>(services);
        // The state starts with what is on disk now; bundles made later need another reload.
        state->reloadLibrary();
        return state;
    }

    // Waits until the transcripts of the listed projects have all been checked.
    static bool waitForTranscripts(AppState &app)
    {
        // The list comes from the state, so a project made since the last reload is not waited
        // for.
        QStringList bundles;
        for (const LibraryItem &item : app.library())
            bundles.append(item.bundle.url);
        // The index is shared by the whole process. A project without a transcript counts as
        // covered once it has been looked at. Gives false if the wait runs out.
        return test::waitUntil([&] { return TranscriptIndex::shared().covers(bundles); });
    }

    static QStringList names(const QList<LibraryItem> &items)
    {
        QStringList out;
        for (const LibraryItem &item : items)
            out.append(item.name);
        return out;
    }

    QString trashFolder() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Trash");
    }

    // Deletes the folder and what is in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_library;
};

// --- projects screen

TEST_F(LibraryViewsTest, CountsEmptyLibraryAndNoMatchAfterEveryTranscriptIsRead)
{
    {
        // The inner scope ends this view and its state before the projects are made, so the second
        // state is the first to see them.
        auto app = makeState();
        LibraryView view(*app);
        EXPECT_EQ(view.screenTitle()->count(), QStringLiteral("0 projects"));
        EXPECT_EQ(view.content(), LibraryView::Content::empty);
        view.resize(900, 600);
        EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/projects-empty.png")));
    }
    const ProjectBundle alpha = makeProject(QStringLiteral("Alpha"), 5, 1);
    makeProject(QStringLiteral("Beta"), 5, 0);
    writeWords(alpha, { QStringLiteral("Kangaroo"), QStringLiteral("jumps") });
    auto app = makeState();
    LibraryView view(*app);
    view.resize(900, 600);
    EXPECT_EQ(view.screenTitle()->count(), QStringLiteral("2 projects"));
    EXPECT_EQ(names(view.canvas()->items()), (QStringList { "Beta", "Alpha" }));

    // The query is set before the transcripts are read. The view must pick up the match by itself
    // once they are, without a further call.
    app->libraryUI().setProjectQuery(QStringLiteral("  KANGAROO "));
    ASSERT_TRUE(waitForTranscripts(*app));
    // Neither name contains the query, so the match comes from Alpha's transcript, with blanks
    // trimmed and case ignored on both sides.
    EXPECT_EQ(names(view.canvas()->items()), QStringList { "Alpha" });
    EXPECT_EQ(view.content(), LibraryView::Content::projects);

    // A key of the transcript file is no word of it.
    app->libraryUI().setProjectQuery(QStringLiteral("locale"));
    // The transcripts are already covered by the wait above, so the no-match card may show at
    // once.
    EXPECT_EQ(view.content(), LibraryView::Content::noMatch);
    EXPECT_EQ(view.noMatchCard()->title(), QStringLiteral("No projects match “locale”"));
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/projects-nomatch.png")));
}

TEST_F(LibraryViewsTest, SearchSeesTranscriptsWrittenAndRewrittenAfterTheFirstSearch)
{
    const ProjectBundle alpha = makeProject(QStringLiteral("Alpha"), 5);
    auto app = makeState();
    LibraryView view(*app);
    app->libraryUI().setProjectQuery(QStringLiteral("kangaroo"));
    // The index now holds the answer that Alpha has no transcript. The next steps check that this
    // answer is not kept for good.
    ASSERT_TRUE(waitForTranscripts(*app));
    EXPECT_TRUE(view.canvas()->items().isEmpty());

    writeWords(alpha, { QStringLiteral("kangaroo") });
    // The reload makes the index look at the files again, and the wait then lasts until the new
    // state of each is known.
    app->reloadLibrary();
    ASSERT_TRUE(waitForTranscripts(*app));
    EXPECT_EQ(names(view.canvas()->items()), QStringList { "Alpha" });

    // The same size, at once: the new inode of the atomic rewrite tells it apart.
    writeWords(alpha, { QStringLiteral("wallabys") });
    // "kangaroo" and "wallabys" both have eight letters and the same timing, so the file's length
    // can't give the change away.
    app->reloadLibrary();
    ASSERT_TRUE(waitForTranscripts(*app));
    // The query is still the old word, which must have gone from the index along with the old
    // file.
    EXPECT_TRUE(view.canvas()->items().isEmpty());
    // No wait is needed: the rewritten file has been read, and changing the query only filters
    // again.
    app->libraryUI().setProjectQuery(QStringLiteral("wallabys"));
    EXPECT_EQ(names(view.canvas()->items()), QStringList { "Alpha" });
}

TEST_F(LibraryViewsTest, RenameByReturnEscapeAndFocusLossCallsOnce)
{
    const ProjectBundle bundle = makeProject(QStringLiteral("Demo"), 5);
    auto app = makeState();
    LibraryView view(*app);
    view.resize(900, 600);
    view.show();
    ProjectCanvas *canvas = view.canvas();
    // One field serves all renames, so this pointer stays good for the whole test.
    QLineEdit *field = canvas->renameField();
    // Reads the project file afresh, so the checks see what was saved and not what the state
    // remembers.
    const auto nameOnDisk = [&] { return ProjectLibrary::tryReadProject(bundle)->name; };
    // Made after the first load, so it counts only the reloads the renames cause.
    QSignalSpy reloads(app.get(), &AppState::libraryChanged);

    canvas->beginRename(0);
    // Focus arrives through the event loop. Keys sent sooner, or a focus loss before any focus,
    // would test nothing.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->text(), QStringLiteral("Demo"));
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/projects-rename.png")));
    // The blanks at both ends are dropped before saving: "  Tour  " is stored as "Tour".
    field->setText(QStringLiteral("  Tour  "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Tour"));
    EXPECT_FALSE(app->libraryUI().renaming());
    EXPECT_EQ(reloads.size(), 1) << "Return and the focus loss that follows rename once";

    canvas->beginRename(0);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral("Dropped"));
    // Escape hides the field, which also costs it the focus; that loss must not save the text as
    // leaving the field otherwise does.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Tour"));
    EXPECT_FALSE(field->isVisible());

    reloads.clear();
    // The second value is the project's present name, saved by the first rename.
    for (const QString &blank : { QStringLiteral("   "), QStringLiteral("Tour") }) {
        canvas->beginRename(0);
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        field->setText(blank);
        QTest::keyClick(field, Qt::Key_Return);
    }
    EXPECT_EQ(reloads.size(), 0) << "a blank or unchanged name calls nothing";

    canvas->beginRename(0);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral("Focus lost"));
    // Moving to the search field is a real loss of focus with no key pressed, and it saves the
    // name.
    view.searchField()->editor()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !field->hasFocus(); }));
    EXPECT_EQ(nameOnDisk(), QStringLiteral("Focus lost"));
}

TEST_F(LibraryViewsTest, TheRecoveredBadgeStandsInItsProjectsNameRow)
{
    makeProject(QStringLiteral("Older"), 5, 2);
    const ProjectBundle recovered = makeProject(QStringLiteral("Recovered take"), 5, 1);
    // The status is changed by reading the project, editing the copy and writing it back.
    Project project = *ProjectLibrary::tryReadProject(recovered);
    project.status = ProjectStatus::recovered;
    recovered.writeProject(project);
    // Writing the project file touched the folder, so its age is set again to keep it between the
    // other two.
    test::setModified(recovered.url, QDateTime::currentDateTime().addDays(-1));
    makeProject(QStringLiteral("Newest"), 5);
    auto app = makeState();
    // Inside a window at an offset, as the main window's shell holds it.
    QWidget window;
    window.resize(1240, 860);
    // The window owns the view, and being declared after the state it is destroyed first, while
    // the state the view refers to still exists.
    auto *view = new LibraryView(*app, &window);
    view->setGeometry(220, 140, 1000, 700);
    window.show();
    ProjectCanvas *canvas = view->canvas();
    // Grid and list place the name row differently, so the same checks run in both.
    for (const bool list : { false, true }) {
        app->libraryUI().setProjectsAsList(list);
        // Lets the switch of layout take effect before any rectangle is read.
        QCoreApplication::processEvents();
        ASSERT_EQ(app->library().size(), 3);
        // Only the recovered project has a badge: right of its name, centred on the name's line.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(canvas->badgeRect(i).isNull(), app->library()[i].status != ProjectStatus::recovered)
                << i;
        // The recovered project is one day old, between the newest and the one of two days, so it
        // is at index 1.
        const QRectF badge = canvas->badgeRect(1);
        const QRectF name = canvas->nameRect(1);
        EXPECT_TRUE(canvas->tileRect(1).contains(badge)) << list;
        EXPECT_GE(badge.left(), name.right()) << list;
        EXPECT_NEAR(badge.center().y(), name.center().y(), 1) << list;

        // Drawn there in the window's own picture.
        const QImage picture = window.grab().toImage();
        // The point is mapped from the canvas to the window, so a badge painted without the view's
        // offset of 220 and 140 would be missed here.
        const QPoint probe = canvas->mapTo(&window, QPointF(badge.left() + 4, badge.center().y()).toPoint());
        // A small colour difference is allowed for blending.
        EXPECT_TRUE(test::sameColor(picture.pixelColor(probe), Theme::raised(), 6))
            << list << " " << picture.pixelColor(probe).name().toStdString();
    }
}

TEST_F(LibraryViewsTest, MenuDuplicatesAndTrashGoesThroughTheConfirmation)
{
    makeProject(QStringLiteral("Demo"), 5);
    auto app = makeState();
    LibraryView view(*app);
    view.resize(900, 600);
    view.show();
    ProjectCanvas *canvas = view.canvas();
    LibraryUIState &ui = app->libraryUI();

    canvas->toggleMenu(0);
    ASSERT_TRUE(canvas->menuPopup());
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/projects-menu.png")));
    // A click on a tile while a menu is open only closes the menu.
    canvas->handleTap(0);
    // The tap closed the menu, and the next check shows that it did not also open the project.
    EXPECT_FALSE(ui.menuProject());
    EXPECT_EQ(app->document(), nullptr);

    // Opened again because the tap above closed it.
    canvas->toggleMenu(0);
    PopupMenuRow *duplicate = findRow<PopupMenuRow>(canvas->menuPopup(), QStringLiteral("Duplicate"));
    ASSERT_TRUE(duplicate);
    duplicate->click();
    EXPECT_FALSE(ui.menuProject());
    EXPECT_EQ(names(app->library()).size(), 2);
    EXPECT_TRUE(names(app->library()).contains(QStringLiteral("Demo copy")));

    // Looked up by path, since the copy has joined the list and the first index may no longer be
    // Demo.
    const int demo = canvas->indexOf(m_library + QStringLiteral("/Demo.corvelle"));
    ASSERT_GE(demo, 0);
    // Copied now, because the item leaves the list once the project is trashed.
    const QString path = canvas->items()[demo].bundle.url;
    // This only asks: the layer appears, and the folder stays until the button is pressed.
    canvas->requestTrash(demo);
    TrashConfirmLayer *layer = view.confirmLayer();
    ASSERT_TRUE(layer->isVisible());
    EXPECT_EQ(
        layer->card()->titleLines().join(QLatin1Char(' ')), QStringLiteral("Move “Demo” to the Trash?"));
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/projects-trash.png")));
    // The scrim cancels; nothing moves.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
    // A cancelled request is also cleared from the shared state, not just hidden, so it can't be
    // confirmed later.
    EXPECT_FALSE(ui.confirmTrash());
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(QFileInfo::exists(path));

    canvas->requestTrash(demo);
    ASSERT_TRUE(layer->confirmButton());
    layer->confirmButton()->click();
    EXPECT_FALSE(QFileInfo::exists(path));
    // The freedesktop trash keeps the item in one folder and a record of where it came from in
    // another; both are needed for restoring it.
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/files/Demo.corvelle")));
    EXPECT_TRUE(QFileInfo::exists(trashFolder() + QStringLiteral("/info/Demo.corvelle.trashinfo")));
    // The list is already up to date here, without a reload by the test.
    EXPECT_EQ(names(app->library()), QStringList { "Demo copy" });
    ASSERT_TRUE(app->toast());
    EXPECT_EQ(*app->toast(), QStringLiteral("Moved “Demo” to the Trash"));
}

TEST_F(LibraryViewsTest, ClicksOpenFromTheThumbnailOrTheRowAndMoreTogglesOneMenu)
{
    makeProject(QStringLiteral("First"), 5, 0);
    makeProject(QStringLiteral("Second"), 5, 1);
    auto app = makeState();
    LibraryView view(*app);
    view.resize(900, 600);
    view.show();
    ProjectCanvas *canvas = view.canvas();
    LibraryUIState &ui = app->libraryUI();
    // Positions are in the canvas's own coordinates, the same ones its rectangles use, so the
    // clicks go through its real hit testing.
    const auto clickAt = [&](QPointF at) { QTest::mouseClick(canvas, Qt::LeftButton, {}, at.toPoint()); };

    clickAt(canvas->moreRect(0).center());
    EXPECT_EQ(ui.menuProject(), canvas->items()[0].bundle.url);
    clickAt(canvas->moreRect(1).center());
    // One path says whose menu is open, so opening another replaces the first, and a second press
    // on the same button clears it.
    EXPECT_EQ(ui.menuProject(), canvas->items()[1].bundle.url) << "the menu moves to the other tile";
    clickAt(canvas->moreRect(1).center());
    EXPECT_FALSE(ui.menuProject());

    // In the grid the caption opens nothing; the thumbnail opens the project.
    clickAt(canvas->nameRect(0).center());
    EXPECT_EQ(app->document(), nullptr);
    clickAt(canvas->thumbRect(0).center());
    ASSERT_NE(app->document(), nullptr);
    EXPECT_EQ(app->document()->project().name, canvas->items()[0].name);
    // Closed so that the document found after the next click can only come from that click.
    app->closeDocument();

    // In the list the whole row does, here at its right end before the subtitle.
    ui.setProjectsAsList(true);
    const QRectF row = canvas->tileRect(1);
    // A point 20 px right of the name, on neither thumbnail nor text, and still inside the row.
    clickAt(QPointF(canvas->nameRect(1).right() + 20, row.center().y()));
    ASSERT_NE(app->document(), nullptr);
    EXPECT_EQ(app->document()->project().name, canvas->items()[1].name);
}

TEST_F(LibraryViewsTest, PendingTrashOfAProjectThatLeftIsDroppedAndNotInheritedByItsPath)
{
    const ProjectBundle gone = makeProject(QStringLiteral("Gone"), 5);
    auto app = makeState();
    LibraryView view(*app);
    view.resize(900, 600);
    app->libraryUI().setConfirmTrash(gone.url);
    // The view is never shown in this test, so isVisible would be false throughout; isVisibleTo
    // tells whether the layer would show along with the view.
    ASSERT_TRUE(view.confirmLayer()->isVisibleTo(&view));
    // The folder goes without the state being told, as when another program deletes it.
    QDir(gone.url).removeRecursively();
    app->reloadLibrary();
    // The reload drops a request whose project is no longer in the library.
    EXPECT_FALSE(app->libraryUI().confirmTrash());
    EXPECT_FALSE(view.confirmLayer()->isVisibleTo(&view));
    const ProjectBundle reused = makeProject(QStringLiteral("Gone"), 5);
    // The same name must give the same path, or the last check would prove nothing.
    ASSERT_EQ(reused.url, gone.url);
    app->reloadLibrary();
    // Had the old path been kept and merely hidden, the new project would now stand under a
    // question nobody asked about it.
    EXPECT_FALSE(view.confirmLayer()->isVisibleTo(&view));
}

TEST_F(LibraryViewsTest, ErrorCardShowsAndDismisses)
{
    makeProject(QStringLiteral("Demo"), 5);
    auto app = makeState();
    LibraryView view(*app);
    view.resize(900, 600);
    view.show();
    // Set directly, since the card follows the shared state whatever action failed.
    app->libraryUI().setError(QStringLiteral("Couldn't rename “Demo”. Disk full."));
    ASSERT_TRUE(view.errorCard()->card());
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/projects-error.png")));
    // The button is found by its title, and stays null if there is none, which the assertion below
    // catches.
    StyledButton *dismiss = nullptr;
    for (StyledButton *button : view.errorCard()->findChildren<StyledButton *>()) {
        if (button->label().title == QStringLiteral("Dismiss"))
            dismiss = button;
    }
    ASSERT_TRUE(dismiss);
    dismiss->click();
    // Dismissing clears the error in the state, and the card hides as a result.
    EXPECT_FALSE(app->libraryUI().error());
    EXPECT_FALSE(view.errorCard()->isVisible());
}

TEST_F(LibraryViewsTest, ReloadSkipsUnreadableBundlesAndRereadsOnlyChangedProjects)
{
    const ProjectBundle kept = makeProject(QStringLiteral("Kept"), 5, 2);
    const ProjectBundle renamed = makeProject(QStringLiteral("Old name"), 5, 1);
    // Three ways a project can be unreadable: no project.json at all, a folder of that name, and a
    // file that isn't JSON.
    for (const QString &bad :
        { QStringLiteral("Missing"), QStringLiteral("Folder"), QStringLiteral("Garbage") }) {
        const ProjectBundle bundle = ProjectBundle::create(m_library, bad);
        // mkpath makes a folder where the file should be, so it exists but can't be opened for
        // reading.
        if (bad == QStringLiteral("Folder"))
            QDir().mkpath(bundle.url + QStringLiteral("/project.json"));
        else if (bad == QStringLiteral("Garbage"))
            test::writeFile(bundle.url + QStringLiteral("/project.json"), "{ not json");
    }
    auto app = makeState();
    // The bad bundles are left out without stopping the load of the others.
    EXPECT_EQ(names(app->library()), (QStringList { "Old name", "Kept" }));
    EXPECT_TRUE(app->library()[0].thumbnail.isEmpty());
    // One byte is no picture; the state reports the path of a file that exists and the picture
    // isn't needed for that.
    test::writeFile(kept.url + QStringLiteral("/thumbnail.jpg"), "x");
    // The new file touched the folder, so the age is put back to keep this project second.
    test::setModified(kept.url, QDateTime::currentDateTime().addDays(-2));

    // A rename rewrites project.json (a new file): the next reload reads it; the listing order stays.
    ProjectLibrary::rename(renamed, QStringLiteral("New name"));
    // The rename touched the folder too; setting the age again keeps the order fixed and leaves
    // the name as the difference.
    test::setModified(renamed.url, QDateTime::currentDateTime().addDays(-1));
    app->reloadLibrary();
    EXPECT_EQ(names(app->library()), (QStringList { "New name", "Kept" }));
    // This project's own project.json did not change, yet its new thumbnail is found, so
    // thumbnails are checked even for projects that aren't read again.
    EXPECT_EQ(app->library()[1].thumbnail, kept.url + QStringLiteral("/thumbnail.jpg"));
    EXPECT_EQ(app->recentProjects().first().name, QStringLiteral("New name"));
}

// --- clips screen

class ClipsViewTest : public LibraryViewsTest {
protected:
    // Clip X in three projects (A, B, C in that order of use), clip Y alone in project Q.
    void SetUp() override
    {
        // Must come first, as it makes the folder the projects are written into.
        LibraryViewsTest::SetUp();
        x = clipOf(42, QStringLiteral("Login screen"));
        // The zero length is ignored because a clip is passed.
        a = makeProject(QStringLiteral("A"), 0, 5, x);
        b = makeProject(QStringLiteral("B"), 5, 4);
        c = makeProject(QStringLiteral("C"), 5, 3);
        // Names the bundle the clip is taken from, the clip itself and its display name.
        const ClipSource source { a, x, QStringLiteral("Login screen") };
        ClipLibrary::add(source, b);
        ClipLibrary::add(source, c);
        y = clipOf(30, QStringLiteral("Pricing page"));
        q = makeProject(QStringLiteral("Q"), 0, 1, y);
    }

    // Returns a copy, so it stays good after the next reload. An id that isn't listed gives an
    // empty entry, whose list of projects has size zero.
    ClipEntry entryOf(const AppState &app, const QUuid &id) const
    {
        for (const ClipEntry &entry : app.clipEntries()) {
            if (entry.clip.id == id)
                return entry;
        }
        return {};
    }

    Clip x;
    Clip y;
    ProjectBundle a, b, c, q;
};

TEST_F(ClipsViewTest, ReplacePopupTicksAndRequestsInUseOrder)
{
    auto app = makeState();
    ClipsView view(*app);
    view.resize(1100, 800);
    view.show();
    ClipCanvas *canvas = view.canvas();
    // Looked up by id because the test doesn't depend on where the clip stands among the others.
    const int index = canvas->indexOf(x.id);
    ASSERT_GE(index, 0);
    // The same id in three projects makes one entry with three uses, not three entries.
    EXPECT_EQ(entryOf(*app, x.id).usedIn.size(), 3);

    canvas->pressReplace(index);
    ReplacePopup *popup = canvas->replacePopup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->rows().size(), 3);
    for (ReplaceCheckRow *row : popup->rows())
        EXPECT_TRUE(row->ticked());
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/clips-replace.png")));
    // A click on the popup's own padding keeps it open; one on the empty canvas closes nothing else.
    PopupSurface *surface = canvas->replaceSurface();
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->surfaceRect().topLeft() + QPoint(4, 4));
    EXPECT_EQ(app->libraryUI().replaceOpen(), x.id);
    // One click on each row unticks all three.
    for (ReplaceCheckRow *row : popup->rows())
        row->click();
    // With no project ticked there is nothing to replace in, so both ways on are disabled.
    EXPECT_FALSE(popup->recordButton()->isEnabled());
    EXPECT_FALSE(popup->chooseButton()->isEnabled());
    // Ticked last row first, so the targets below would come out reversed if they followed the
    // clicks and not the order of use.
    popup->rows()[2]->click();
    popup->rows()[0]->click();
    EXPECT_TRUE(popup->chooseButton()->isEnabled());
    const QList<ProjectRef> used = entryOf(*app, x.id).usedIn;
    const QStringList expected { used[0].bundle.url, used[2].bundle.url };
    EXPECT_EQ(popup->targets(), expected);
    popup->chooseButton()->click();
    ASSERT_TRUE(app->libraryUI().choosing());
    // The request carries the ticked projects and the clip's id on to the chooser, and the popup
    // closes.
    EXPECT_EQ(app->libraryUI().choosing()->projects, expected);
    EXPECT_EQ(app->libraryUI().choosing()->clipID, x.id);
    EXPECT_FALSE(app->libraryUI().replaceOpen());

    // Opening again starts with every project ticked; pressing it again closes it.
    canvas->pressReplace(index);
    // The old popup may linger until events run, so the wait is for a different one. The old
    // pointer is only compared here, never followed.
    ASSERT_TRUE(test::waitUntil([&] { return canvas->replacePopup() && canvas->replacePopup() != popup; }));
    for (ReplaceCheckRow *row : canvas->replacePopup()->rows())
        EXPECT_TRUE(row->ticked());
    canvas->pressReplace(index);
    EXPECT_FALSE(app->libraryUI().replaceOpen());
}

TEST_F(ClipsViewTest, AddPopupMarksAddedProjectsAndAddsToAnother)
{
    auto app = makeState();
    ClipsView view(*app);
    view.resize(1100, 800);
    view.show();
    ClipCanvas *canvas = view.canvas();
    canvas->pressAdd(canvas->indexOf(x.id));
    AddPopup *popup = canvas->addPopup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/clips-add.png")));
    QStringList added;
    AddProjectRow *target = nullptr;
    for (AddProjectRow *row : popup->rows()) {
        // Projects that already hold the clip stay in the list but can't be pressed, so it can't
        // be added to them again from here.
        if (row->added()) {
            added.append(row->text());
            EXPECT_FALSE(row->isEnabled());
        } else if (row->text() == QStringLiteral("Q")) {
            target = row;
        }
    }
    // Sorted because the order of the rows is not what is being tested.
    added.sort();
    EXPECT_EQ(added, (QStringList { "A", "B", "C" }));
    ASSERT_TRUE(target);
    // Blanks around the query are trimmed, and no project is called "nothing".
    popup->searchField()->setText(QStringLiteral("  nothing "));
    EXPECT_TRUE(canvas->addPopup()->showsNoMatch());
    popup->searchField()->setText(QString());
    // A search may rebuild the rows, so Q's row is looked up again and the earlier pointer is not
    // used.
    for (AddProjectRow *row : canvas->addPopup()->rows()) {
        if (row->text() == QStringLiteral("Q"))
            target = row;
    }
    target->click();
    EXPECT_FALSE(app->libraryUI().addOpen());
    ASSERT_TRUE(app->toast());
    EXPECT_EQ(*app->toast(), QStringLiteral("Added “Login screen” to Q"));
    // Three uses before, and Q makes four.
    EXPECT_EQ(entryOf(*app, x.id).usedIn.size(), 4);
}

TEST_F(ClipsViewTest, NewProjectFromAClip)
{
    auto app = makeState();
    ClipsView view(*app);
    view.resize(1100, 800);
    view.show();
    view.canvas()->pressAdd(view.canvas()->indexOf(y.id));
    ASSERT_TRUE(view.canvas()->addPopup());
    view.canvas()->addPopup()->newProjectRow()->click();
    ASSERT_TRUE(app->toast());
    // The new project takes its name from the clip.
    EXPECT_EQ(*app->toast(), QStringLiteral("Created “Pricing page”"));
    // Four projects from the setup and the new one.
    EXPECT_EQ(app->library().size(), 5);
}

TEST_F(ClipsViewTest, CountsAndNoMatchCards)
{
    auto app = makeState();
    ClipsView view(*app);
    view.resize(1100, 800);
    LibraryUIState &ui = app->libraryUI();
    // X and Y, plus the clips that B and C started with. X counts once although three projects use
    // it.
    EXPECT_EQ(view.screenTitle()->count(), QStringLiteral("4 clips"));
    ui.setClipQuery(QStringLiteral("zebra "));
    ASSERT_TRUE(waitForTranscripts(*app));
    EXPECT_EQ(view.content(), ClipsView::Content::noMatch);
    // The card quotes the query as typed, trailing blank included, although the search itself
    // trims it.
    EXPECT_EQ(view.noMatchCard()->title(), QStringLiteral("No clips match “zebra ”"));
    // The title counts all clips, so it does not fall to zero with the search.
    EXPECT_EQ(view.screenTitle()->count(), QStringLiteral("4 clips"));
    EXPECT_TRUE(view.grab().save(artifactDir() + QStringLiteral("/clips-nomatch.png")));
    // The filter is changed as well, so that one press of the button has to undo both it and the
    // query.
    ui.setClipFilter(ClipFilter::unused);
    view.noMatchButton()->click();
    EXPECT_EQ(ui.clipQuery(), QString());
    EXPECT_EQ(ui.clipFilter(), ClipFilter::all);
    EXPECT_EQ(view.content(), ClipsView::Content::clips);
}

TEST_F(ClipsViewTest, ChooserReplacesInTwoProjects)
{
    auto app = makeState();
    ClipsView view(*app);
    view.resize(1100, 800);
    view.show();
    LibraryUIState::ChooseRequest request;
    request.clipID = x.id;
    request.name = QStringLiteral("Login screen");
    // B is left out on purpose and must still have the old clip at the end.
    request.projects = { a.url, c.url };
    app->libraryUI().setChoosing(request);
    // The sheet is used without being shown, so its calls are made directly.
    ChooseClipSheet sheet(*app, request);
    EXPECT_EQ(sheet.subtitle(), QStringLiteral("Replaces “Login screen” in 2 projects."));
    QStringList offered;
    for (const ClipEntry &entry : sheet.candidates())
        offered.append(entry.name);
    EXPECT_FALSE(offered.contains(QStringLiteral("Login screen")));
    // "LOGIN" would match the name of the clip being replaced, and of no other.
    sheet.searchField()->setText(QStringLiteral("LOGIN"));
    EXPECT_TRUE(sheet.showsNoOtherClips()) << "the replaced clip is never offered";
    sheet.searchField()->setText(QString());
    // Gives the sheet its natural size, as no window lays it out before the picture is taken.
    sheet.resize(sheet.sizeHint());
    EXPECT_TRUE(sheet.grab().save(artifactDir() + QStringLiteral("/clips-chooser.png")));
    // The list lies on the sheet's own background.
    QWidget *inner = sheet.list()->parentWidget();
    // A point in the middle, 4 px above the lower edge of the list's container, mapped to the
    // sheet because the picture is of the whole sheet.
    const QPoint below = inner->mapTo(&sheet, QPoint(inner->width() / 2, inner->height() - 4));
    EXPECT_EQ(sheet.grab().toImage().pixelColor(below).rgb(), LibPalette::card().rgb());

    sheet.pick(entryOf(*app, y.id));
    // Picking ends the request in the shared state, as well as doing the replacement.
    EXPECT_FALSE(app->libraryUI().choosing());
    ASSERT_TRUE(app->toast());
    EXPECT_EQ(*app->toast(), QStringLiteral("Replaced in 2 projects"));
    for (const ProjectBundle &bundle : { a, c }) {
        // Read from disk, so the replacement must have been saved and not just shown.
        const std::optional<Project> project = ProjectLibrary::tryReadProject(bundle);
        ASSERT_TRUE(project);
        // The new clip keeps its own id in each project, which is how one entry can count its uses
        // across projects.
        const auto replacement = std::find_if(project->clips.cbegin(), project->clips.cend(),
            [&](const Clip &clip) { return clip.id == y.id; });
        ASSERT_NE(replacement, project->clips.cend()) << bundle.url.toStdString();
        // The path is resolved inside this project's folder, so the recording must have been
        // brought along and not left only in Q.
        EXPECT_TRUE(QFileInfo::exists(QDir(bundle.url).filePath(replacement->screenFile)))
            << bundle.url.toStdString();
    }
    // Three uses, less the two replaced.
    EXPECT_EQ(entryOf(*app, x.id).usedIn.size(), 1) << "B keeps the old clip";
}

} // namespace
} // namespace corvelle
