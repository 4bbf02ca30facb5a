#include "app/settings/settings_view.h"

#include "app/settings/settings_kit.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/autostart_entry.h"
#include "app/state/design_notes_store.h"
#include "app/state/library_ui_state.h"
#include "app/state/permission_center.h"
#include "app/ui/info_card.h"
#include "app/ui/key_chip.h"
#include "app/ui/lib_controls.h"
#include "app/ui/styled_button.h"
#include "core/model/project.h"
#include "core/storage/clip_library.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"
#include "core/storage/storage_error.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using namespace corvelle;

namespace {

// A login item that refuses every change.
class RefusingLoginItem : public LoginItem {
public:
    bool isEnabled() const override { return false; }
    // The exception must be caught by AppSettings, which turns it into launchAtLoginError(); the
    // tests call the setter without a try block.
    void setEnabled(bool) override { throw LoginItemError(QStringLiteral("the autostart folder is a file")); }
};

// A computer with every permission but no camera at all, or no sound server running.
class MissingDeviceProbes : public PermissionProbes {
public:
    explicit MissingDeviceProbes(PermissionKind missing)
        : m_missing(missing)
    {
    }
    bool screenCapture() override { return true; }
    DeviceAccess camera() override { return access(PermissionKind::camera); }
    DeviceAccess microphone() override { return access(PermissionKind::microphone); }
    bool inputMonitoring() override { return true; }

private:
    // Only the missing kind reports notDetermined and the other device reports granted, so a test
    // sees one row at a time ask for access.
    DeviceAccess access(PermissionKind kind) const { return kind == m_missing ? DeviceAccess::notDetermined : DeviceAccess::granted; }
    PermissionKind m_missing;
};

class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(ProjectLibrary::defaultDirectory()).removeRecursively();
        QSettings().clear();
        AppServices services;
        // Counts before it compares, so the first call is number 1. A call that does not throw
        // really deletes the folder, which lets the usage figure fall when the page measures
        // again.
        services.trash = [this](const QString &path) {
            if (++trashCalls == failTrashAt)
                throw FileSystemError(QStringLiteral("The trash is full."));
            QDir(path).removeRecursively();
        };
        app = std::make_unique<AppState>(services);
        settings = std::make_unique<AppSettings>(AppSettings::Services { std::make_shared<RefusingLoginItem>(), {} });
    }
    void TearDown() override
    {
        // The view holds on to the app it was built with, so it has to go before the app does.
        view.reset();
        app.reset();
    }

    // Builds the page from the state as it is now, so anything that must be there at the first
    // show is set before this call. The reference is valid until the view is reset or show() runs
    // again.
    SettingsView &show(QSize size = QSize(900, 700))
    {
        view = std::make_unique<SettingsView>(*app, *settings);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents(); // layouts settle
        return *view;
    }

    // A project of the library holding `spares` unused clips of 1,000 bytes each.
    void addProjectWithSpares(const QString &name, int spares)
    {
        const ProjectBundle bundle = ProjectBundle::create(ProjectLibrary::defaultDirectory(), name);
        Project project;
        project.id = QUuid::createUuid();
        project.name = name;
        project.createdAt = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < spares; ++i) {
            Clip clip(1.0, Size { 160, 90 }, Rect {}, SourceKind::display, QStringLiteral("Screen"));
            // The stored path is relative to the bundle, so the bundle's folder is put in front of
            // it to create the file.
            clip.screenFile = ClipFiles::folderFor(clip.id) + QStringLiteral("/screen.mov");
            QDir(bundle.url).mkpath(ClipFiles::folderFor(clip.id));
            QFile file(bundle.url + QLatin1Char('/') + clip.screenFile);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1000, 'x'));
            project.spareClips.append(clip);
        }
        // Written last, once the spare clips are in the list; a project saved earlier would not
        // name them.
        bundle.writeProject(project);
    }

    int scrollValue() const { return view->scrollArea()->verticalScrollBar()->value(); }
    // Measured in the scrolled content and not in the viewport, so the figure stays the same
    // wherever the page is scrolled and can be compared with the scroll bar's value.
    int sectionTop(const QString &title) const
    {
        return view->section(title)->mapTo(view->scrollArea()->widget(), QPoint(0, 0)).y();
    }

    int trashCalls = 0;
    // Number of the trash call that throws, counted from 1; -1 matches no call, so by default the
    // trash works.
    int failTrashAt = -1;
    std::unique_ptr<AppState> app;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<SettingsView> view;
};

} // namespace

TEST(SettingsFolderDisplay, StripsOnlyTheHomeFolderItself)
{
    // The home folder is dropped only as whole path parts: "/home/bob" is a prefix of
    // "/home/bobby/x" as text, yet that path keeps all its parts. A slash at the end of either
    // path makes no difference, and the home folder itself gives an empty string.
    const struct {
        const char *folder;
        const char *home;
        const char *shown;
    } cases[] = {
        { "/home/u/Videos/Wendlow", "/home/u", "Videos › Wendlow" },
        { "/home/u", "/home/u", "" },
        { "/home/u/", "/home/u", "" },
        { "/srv/a/b", "/home/u", "srv › a › b" },
        { "/home/bobby/x", "/home/bob", "home › bobby › x" },
        { "/home/bob/Desktop/Takes", "/home/bob/", "Desktop › Takes" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsView::folderDisplay(QString::fromUtf8(c.folder), QString::fromUtf8(c.home)), QString::fromUtf8(c.shown))
            << c.folder;
}

TEST_F(SettingsViewTest, ChoosingASectionScrollsItToTheTop)
{
    SettingsView &page = show();
    EXPECT_EQ(scrollValue(), 0);
    // Without room to scroll, the positions compared below would be 0 and prove nothing.
    ASSERT_GT(page.scrollArea()->verticalScrollBar()->maximum(), 0);
    app->libraryUI().setSettingsSection(QStringLiteral("Privacy"));
    EXPECT_EQ(page.sectionList()->selected(), QStringLiteral("Privacy"));
    // A section near the end cannot reach the top, because the bar stops at its maximum: with a
    // top of 900 and a maximum of 700, the page rests at 700.
    const int privacy = std::min(sectionTop(QStringLiteral("Privacy")), page.scrollArea()->verticalScrollBar()->maximum());
    ASSERT_GT(privacy, 0);
    ASSERT_TRUE(test::waitUntil([&] { return scrollValue() == privacy; }, 3000));
    app->libraryUI().setSettingsSection(QStringLiteral("Privacy")); // the same title again: nothing
    EXPECT_EQ(scrollValue(), privacy);

    // Without an updater "Updates" only selects.
    ASSERT_EQ(page.section(QStringLiteral("Updates")), nullptr);
    app->libraryUI().setSettingsSection(QStringLiteral("Updates"));
    EXPECT_EQ(page.sectionList()->selected(), QStringLiteral("Updates"));
    // Gives a scroll that was posted by mistake the chance to run before the position is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(scrollValue(), privacy);
}

TEST_F(SettingsViewTest, AFirstShowOffGeneralOpensAtTheSectionUnanimated)
{
    app->libraryUI().setSettingsSection(QStringLiteral("Storage"));
    // Built by hand instead of with show(), which runs the event loop and would hide the state
    // before the first turn. The lower height of 500 leaves more to scroll.
    view = std::make_unique<SettingsView>(*app, *settings);
    view->resize(900, 500);
    view->show();
    EXPECT_EQ(scrollValue(), 0); // posted to the next turn
    QCoreApplication::processEvents();
    ASSERT_GT(sectionTop(QStringLiteral("Storage")), 0);
    // A single event pass is enough to arrive, where an animated scroll would still be on its way.
    EXPECT_EQ(scrollValue(), std::min(sectionTop(QStringLiteral("Storage")), view->scrollArea()->verticalScrollBar()->maximum()));
    EXPECT_GT(scrollValue(), 0);
}

TEST_F(SettingsViewTest, OneCardForBothErrorsAndOneDismiss)
{
    SettingsView &page = show();
    EXPECT_EQ(page.errorCard(), nullptr);
    settings->setLaunchAtLogin(true); // refused by the login item
    EXPECT_FALSE(settings->launchAtLogin());
    ASSERT_TRUE(settings->launchAtLoginError());
    EXPECT_TRUE(settings->launchAtLoginError()->startsWith(QStringLiteral("Couldn't change Launch at login: ")));
    ASSERT_NE(page.errorCard(), nullptr);
    // The second error arrives while the first still stands. The page keeps to one card, and its
    // one button has to clear both sources, the library state and the settings.
    app->libraryUI().setSettingsError(QStringLiteral("Wendlow can't use Takes. Pick a folder you can write to."));
    ASSERT_NE(page.errorCard(), nullptr);
    auto *dismiss = page.errorCard()->buttons()->findChild<StyledButton *>();
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->label().title, QStringLiteral("Dismiss"));
    dismiss->click();
    EXPECT_EQ(page.errorCard(), nullptr);
    EXPECT_FALSE(app->libraryUI().settingsError());
    EXPECT_FALSE(settings->launchAtLoginError());
}

// The switch flips on the click; a registration that fails leaves the login item off, and the switch
// springs back to it, also after the card is dismissed.
TEST_F(SettingsViewTest, LaunchAtLoginSpringsBackAfterAFailure)
{
    SettingsView &page = show();
    // The cast gives null if the row's control is no button, which the next check catches before
    // it is used.
    auto *launch = qobject_cast<QAbstractButton *>(page.row(QStringLiteral("Launch at login"))->control());
    ASSERT_NE(launch, nullptr);
    EXPECT_FALSE(launch->isChecked());
    launch->click(); // refused by the login item
    ASSERT_NE(page.errorCard(), nullptr);
    EXPECT_FALSE(launch->isChecked());
    page.errorCard()->buttons()->findChild<StyledButton *>()->click();
    EXPECT_EQ(page.errorCard(), nullptr);
    EXPECT_FALSE(launch->isChecked());
}

// The global hot keys as a Linux user presses them, one cap per key.
TEST_F(SettingsViewTest, ShortcutRowsNameThePlatformsKeys)
{
    SettingsView &page = show();
    const std::pair<const char *, QStringList> rows[] = {
        { "Start / stop recording", { "Ctrl", "Alt", "Super", "R" } },
        { "Restart recording", { "Ctrl", "Alt", "Super", "Backspace" } },
    };
    for (const auto &[title, keys] : rows) {
        SettingsRow *row = page.row(QString::fromUtf8(title));
        ASSERT_NE(row, nullptr) << title;
        QStringList shown;
        // The chips are compared in the order in which findChildren() meets them, so the sequence
        // of the keys is checked along with their names.
        for (const ui::KeyChip *chip : row->control()->findChildren<ui::KeyChip *>())
            shown << chip->key();
        EXPECT_EQ(shown, keys) << title;
    }
}

TEST_F(SettingsViewTest, CardButtonsStandAtTheCardsTrailingEdge)
{
    // Both states are set before the page exists, so the cards must be built from what is already
    // there and not only from a change.
    app->libraryUI().setSettingsError(
        QStringLiteral("Wendlow can’t save into Locked folder. Pick a folder you can write to."));
    app->libraryUI().setConfirmRemoveUnused(true);
    SettingsView &page = show();
    QCoreApplication::processEvents();
    const struct {
        QWidget *card;
        QStringList titles;
    } cards[] = {
        { page.errorCard(), { QStringLiteral("Dismiss") } },
        { page.removalConfirmation(), { QStringLiteral("Cancel"), QStringLiteral("Move to Trash") } },
    };
    for (const auto &c : cards) {
        ASSERT_NE(c.card, nullptr);
        ASSERT_TRUE(c.card->isVisibleTo(&page));
        QList<StyledButton *> buttons = c.card->findChildren<StyledButton *>();
        // Puts the buttons in order from left to right, since findChildren() does not go by
        // position. x() is relative to the parent, so this holds for buttons that share one row.
        std::sort(
            buttons.begin(), buttons.end(), [](StyledButton *a, StyledButton *b) { return a->x() < b->x(); });
        QStringList titles;
        for (StyledButton *button : buttons)
            titles.append(button->label().title);
        ASSERT_EQ(titles, c.titles);
        // The last button ends at the card's 14-pt inset; the row starts right of the card's middle.
        const QRect last(buttons.last()->mapTo(c.card, QPoint(0, 0)), buttons.last()->size());
        // QRect::right() is the last pixel inside, one less than the edge, hence the 1. In a card
        // 400 wide the last button ends at 386 and the first starts beyond 200.
        EXPECT_EQ(last.right() + 1, c.card->width() - 14) << titles.join(',').toStdString();
        EXPECT_GT(buttons.first()->mapTo(c.card, QPoint(0, 0)).x(), c.card->width() / 2)
            << titles.join(',').toStdString();
    }
}

TEST_F(SettingsViewTest, TheFolderMenuShowsTheFolderTheLibraryLists)
{
    EXPECT_EQ(show().folderButton()->text(),
        SettingsView::folderDisplay(ProjectLibrary::defaultDirectory(), QDir::homePath()));
    view.reset();
    const QString sample = QDir::homePath() + QStringLiteral("/Sample library");
    // The override is static and would reach later tests, so the text is copied out and the
    // override lifted before the check that may fail.
    ProjectLibrary::setListingOverride(sample);
    const QString shown = show().folderButton()->text();
    ProjectLibrary::setListingOverride(std::nullopt);
    EXPECT_EQ(shown, QStringLiteral("Sample library"));
}

TEST_F(SettingsViewTest, GeneralRowsFollowPermissionsAndDesignNotes)
{
    using Status = PermissionCenter::StatusMap;
    // Input Monitoring is left out of the map, which the checks on its row below rely on.
    app->permissions().setStatus(Status { { PermissionKind::screen, PermissionStatus::granted },
        { PermissionKind::camera, PermissionStatus::granted }, { PermissionKind::microphone, PermissionStatus::denied } });
    SettingsView &page = show();
    SettingsRow *screen = page.row(QStringLiteral("Screen Recording"));
    SettingsRow *input = page.row(QStringLiteral("Input Monitoring"));
    // isHidden() asks about the label's own flag, so the answer does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(screen->subtitleLabel()->isHidden());
    EXPECT_EQ(static_cast<StyledButton *>(screen->control())->label().title, QStringLiteral("Allowed"));
    EXPECT_FALSE(input->subtitleLabel()->isHidden()); // missing counts as not granted
    EXPECT_EQ(input->subtitleLabel()->text(), QStringLiteral("Wendlow needs this to record"));
    EXPECT_EQ(static_cast<StyledButton *>(input->control())->label().title, QStringLiteral("Allow"));

    SettingsRow *notes = page.row(QStringLiteral("Design notes"));
    EXPECT_EQ(notes->subtitleLabel()->text(),
        QStringLiteral("Press Ctrl+Alt+D, click any part of the window and leave a note. 0 open."));
    auto *toggle = static_cast<StyledButton *>(notes->control());
    EXPECT_EQ(toggle->label().title, QStringLiteral("Turn on"));
    toggle->click();
    EXPECT_TRUE(app->designNotes().active());
    // The same button changes its label in place, so the pointer taken before the click still
    // serves.
    EXPECT_EQ(toggle->label().title, QStringLiteral("Turn off"));

    auto *after = static_cast<LibSegmented *>(page.row(QStringLiteral("After recording, open"))->control());
    // Segments count from 0, so this clicks the middle of the second one. The choice must reach
    // both the control and the stored settings.
    QTest::mouseClick(after, Qt::LeftButton, {}, after->segmentRect(1).center().toPoint());
    EXPECT_EQ(QSettings().value(QStringLiteral("afterRecording")).toString(), QStringLiteral("Library"));
    EXPECT_EQ(after->selectedIndex(), 1);
}

TEST_F(SettingsViewTest, AllowOnACameraOrMicrophoneRowWithNothingToAskSaysWhy)
{
    const struct {
        PermissionKind kind;
        QString row;
        QString says;
    } cases[] = {
        { PermissionKind::camera, QStringLiteral("Camera"), QStringLiteral("No camera found. Connect one, then click Allow.") },
        { PermissionKind::microphone, QStringLiteral("Microphone"),
            QStringLiteral("No sound server found. Start it, then click Allow.") },
    };
    for (const auto &c : cases) {
        AppServices services;
        services.permissions.probes = std::make_shared<MissingDeviceProbes>(c.kind);
        // Keeps a click on Allow from opening the desktop's settings during the test.
        services.permissions.openSettings = [](const QUrl &) {};
        // The old page refers to the app that the next line replaces, so it must be gone first.
        view.reset();
        app = std::make_unique<AppState>(services);
        SettingsRow *row = show().row(c.row);
        EXPECT_EQ(row->subtitleLabel()->text(), QStringLiteral("Wendlow needs this to record")) << c.row.toStdString();
        auto *allow = static_cast<StyledButton *>(row->control());
        ASSERT_EQ(allow->label().title, QStringLiteral("Allow"));
        allow->click();
        EXPECT_EQ(row->subtitleLabel()->text(), c.says);
        // The click changed the explanation but granted nothing, so the button still offers to try
        // again.
        EXPECT_EQ(static_cast<StyledButton *>(row->control())->label().title, QStringLiteral("Allow"));
    }
}

TEST_F(SettingsViewTest, ExportRowsShowStoredValuesAndItsDefaults)
{
    // None of the three stored values is usable, so the rows fall back to their defaults: the
    // first format, 1080p and the second frame rate.
    QSettings stored;
    stored.setValue(QStringLiteral("exportFormat"), QStringLiteral("webm"));
    stored.setValue(QStringLiteral("exportSize"), QStringLiteral("8K"));
    stored.setValue(QStringLiteral("exportFPS"), QStringLiteral("abc"));
    // The fixture made its settings before these values were stored, so they are built anew to
    // take them in. No page exists yet that could still refer to the old ones.
    settings = std::make_unique<AppSettings>(AppSettings::Services { std::make_shared<RefusingLoginItem>(), {} });
    SettingsView &page = show();
    auto *format = static_cast<LibSegmented *>(page.row(QStringLiteral("Format"))->control());
    auto *size = static_cast<LibDropdown *>(page.row(QStringLiteral("Size"))->control());
    auto *fps = static_cast<LibSegmented *>(page.row(QStringLiteral("Frame rate"))->control());
    EXPECT_EQ(format->selectedIndex(), 0);
    EXPECT_EQ(size->closedText(), QStringLiteral("1080p"));
    EXPECT_EQ(fps->selectedIndex(), 1);
    settings->setExportFPS(24); // a stored rate that is no option selects none
    EXPECT_EQ(fps->selectedIndex(), -1);
}

TEST_F(SettingsViewTest, StorageFigureAndRemovingUnusedClips)
{
    SettingsView &page = show();
    EXPECT_EQ(SettingsView::usageText(StorageUsage {}), QStringLiteral("0 bytes projects · 0 bytes unused clips"));
    // An empty library has nothing to remove, so the button stays off and the trash is not called.
    ASSERT_TRUE(test::waitUntil([&] { return trashCalls == 0 && !page.removeUnusedButton()->isEnabled(); }));

    addProjectWithSpares(QStringLiteral("One"), 1);
    addProjectWithSpares(QStringLiteral("Three"), 3);
    // The projects were added behind the page's back, so it has to be told to measure again; the
    // figure comes in later.
    page.refreshUsage();
    ASSERT_TRUE(test::waitUntil([&] { return page.usage().unusedBytes >= 4000; }));
    EXPECT_TRUE(page.removeUnusedButton()->isEnabled());
    // The click only brings up the confirmation. The removal itself is the separate call below,
    // which also takes the confirmation away.
    page.removeUnusedButton()->click();
    EXPECT_TRUE(app->libraryUI().confirmRemoveUnused());
    EXPECT_TRUE(page.removalConfirmation()->isVisibleTo(&page));
    page.removeUnusedClips();
    EXPECT_FALSE(app->libraryUI().confirmRemoveUnused());
    EXPECT_EQ(app->toast().value_or(QString()), QStringLiteral("Moved 4 unused clips to the Trash"));
    // The removal starts a new measurement by itself; the test does not call refreshUsage() again.
    ASSERT_TRUE(test::waitUntil([&] { return page.usage().unusedBytes == 0; }));
    EXPECT_FALSE(page.removeUnusedButton()->isEnabled());
    // With nothing left to move, a further call gives a toast of its own and no error.
    page.removeUnusedClips();
    EXPECT_EQ(app->toast().value_or(QString()), QStringLiteral("No unused clips"));
}

TEST_F(SettingsViewTest, AFailedRemovalShowsTheCardAndTheClipsAlreadyGone)
{
    addProjectWithSpares(QStringLiteral("First"), 1);
    addProjectWithSpares(QStringLiteral("Second"), 1);
    SettingsView &page = show();
    ASSERT_TRUE(test::waitUntil([&] { return page.usage().unusedBytes >= 2000; }));
    // With one clip in each project, the first call to the trash succeeds and the second one
    // throws.
    failTrashAt = 2;
    const QString toastBefore = app->toast().value_or(QString());
    page.removeUnusedClips();
    ASSERT_TRUE(app->libraryUI().settingsError());
    EXPECT_TRUE(app->libraryUI().settingsError()->startsWith(QStringLiteral("Couldn't move the unused clips to the Trash. ")));
    EXPECT_NE(page.errorCard(), nullptr);
    // A removal that stops halfway must not announce success, so the toast stays what it was.
    EXPECT_EQ(app->toast().value_or(QString()), toastBefore);
    // The first bundle's clip went before the failure: measured again, half is left.
    ASSERT_TRUE(test::waitUntil([&] { return page.usage().unusedBytes > 0 && page.usage().unusedBytes < 2000; }));
}

TEST_F(SettingsViewTest, PrivacyRowsWriteTheConsentAndOpenTheNote)
{
    SettingsView &page = show();
    auto *crash = static_cast<SettingSwitch *>(page.row(QStringLiteral("Send crash reports"))->control());
    EXPECT_FALSE(crash->isChecked());
    crash->click();
    EXPECT_TRUE(app->crashAutoSend());
    // The consent must be in the stored settings as well as in the running app, or it would be
    // lost at the next start.
    EXPECT_TRUE(QSettings().value(QStringLiteral("crash.autoSend")).toBool());
    static_cast<StyledButton *>(page.row(QStringLiteral("What Wendlow collects"))->control())->click();
    EXPECT_TRUE(app->libraryUI().showPrivacy());
}

// Grabs kept beside the test program (artifacts/settings) for a look against the design.
TEST_F(SettingsViewTest, GrabsOfThePage)
{
    const QString folder = QStringLiteral(CORVELLE_BINARY_DIR "/artifacts/settings");
    QDir().mkpath(folder);
    addProjectWithSpares(QStringLiteral("Spare"), 2);
    // Tall enough to get far more of the page into one picture than the usual 700 would.
    SettingsView &page = show(QSize(780, 1700));
    // Waits for the measured figure, so the picture does not show the page before its storage
    // numbers are in.
    ASSERT_TRUE(test::waitUntil([&] { return page.usage().unusedBytes > 0; }));
    app->libraryUI().setConfirmRemoveUnused(true);
    page.setAutoFillBackground(true); // the hosts' background, #131318
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor(0x13, 0x13, 0x18));
    page.setPalette(palette);
    EXPECT_TRUE(page.grab().save(folder + QStringLiteral("/settings.png")));
}

// The button row sits 12 pt under the "Space used" row, or under the confirmation while it shows.
TEST_F(SettingsViewTest, TheStorageButtonsKeepTwelvePointsUnderWhatShowsAboveThem)
{
    SettingsView &page = show();
    QWidget *confirmation = page.removalConfirmation();
    QWidget *section = confirmation->parentWidget();
    QWidget *buttons = page.removeUnusedButton()->parentWidget();
    // geometry() is relative to the parent, so the gaps below can only be computed between direct
    // children of the same section.
    ASSERT_EQ(buttons->parentWidget(), section);
    QWidget *usageRow = nullptr;
    for (QLabel *label : section->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Space used"))
            for (usageRow = label; usageRow->parentWidget() != section;)
                usageRow = usageRow->parentWidget();
    ASSERT_NE(usageRow, nullptr);
    const auto settled = [&](bool confirming) {
        // Waits for visibility alone; the layout may move the widgets a turn later, so the gaps
        // after a change are awaited separately.
        return test::waitUntil([&] {
            QCoreApplication::processEvents();
            return confirmation->isVisible() == confirming;
        });
    };
    ASSERT_TRUE(settled(false));
    // bottom() is the last pixel inside the row, hence the extra 1: a row whose bottom is 99 and
    // buttons whose top is 112 leave 112 - 99 - 1 = 12.
    EXPECT_EQ(buttons->geometry().top() - usageRow->geometry().bottom() - 1, 12);
    app->libraryUI().setConfirmRemoveUnused(true);
    ASSERT_TRUE(settled(true));
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        // Both gaps must hold in the same turn, so a layout caught halfway does not pass.
        return confirmation->geometry().top() - usageRow->geometry().bottom() - 1 == 12
            && buttons->geometry().top() - confirmation->geometry().bottom() - 1 == 12;
    }));
    app->libraryUI().setConfirmRemoveUnused(false);
    ASSERT_TRUE(settled(false));
    EXPECT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return buttons->geometry().top() - usageRow->geometry().bottom() - 1 == 12;
    }));
}

// The section list is one Tab stop: Down and Up choose the section beside the selected one.
TEST_F(SettingsViewTest, TheArrowsWalkTheSectionListOnceTabReachedIt)
{
    SettingsView &page = show();
    // A widget only has the focus while its window is active, so without this the wait below could
    // run out.
    QApplication::setActiveWindow(&page);
    SettingsSectionList *list = page.sectionList();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return list->hasFocus(); }));
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // sendEvent() delivers the key before it returns, so the selection can be checked at once.
        QApplication::sendEvent(list, &press);
    };
    key(Qt::Key_Up);
    EXPECT_EQ(list->selected(), QStringLiteral("General")) << "nothing above the first section";
    // Two steps down from "General" land on "Export", and the choice must reach the shared state
    // too, which is what the rest of the app reads.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(list->selected(), QStringLiteral("Export"));
    EXPECT_EQ(app->libraryUI().settingsSection(), QStringLiteral("Export"));
}
