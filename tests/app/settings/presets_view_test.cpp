/*
 * Tests the presets manager by calling its methods directly and reading the outcome from the rows,
 * the shared library state, the settings and the preset folder on disk. The fixture builds a fresh
 * AppState, AppSettings and view over emptied storage, so its tests start without user presets or
 * a default. Because rename, menu and error state live in libraryUI(), a test can also set them
 * from outside and watch the view follow.
 */
#include "app/settings/presets_view.h"

#include "app/document/project_document.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/ui/info_card.h"
#include "app/ui/popup_surface.h"
#include "app/ui/styled_button.h"
#include "app/ui/theme.h"
#include "app/ui/wrapped_text.h"
#include "core/storage/look_preset.h"
#include "core/storage/project_bundle.h"
#include "core/storage/project_library.h"
#include "tests/support/media_fixture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace corvelle;

namespace {

class PresetsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both removals are needed: one clears a folder, the other a plain file at the same path,
        // which the refused-save test puts there. They and the cleared QSettings come before
        // load() and AppSettings, or values of an earlier test could get in.
        QDir(PresetStore::directory()).removeRecursively();
        QFile::remove(PresetStore::directory());
        QDir(ProjectLibrary::defaultDirectory()).removeRecursively();
        QSettings().clear();
        AppServices services;
        // A stub that does nothing, so no test moves files to the desktop's trash.
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
        app->setPresets(PresetStore::load());
        settings = std::make_unique<AppSettings>();
        view = std::make_unique<PresetsView>(*app, *settings);
        view->resize(460, 700);
        view->show();
    }
    void TearDown() override
    {
        // The view was built on references to the app and the settings, so it goes first; the
        // settings are destroyed with the fixture.
        view.reset();
        app.reset();
        QDir(PresetStore::directory()).removeRecursively();
        QFile::remove(PresetStore::directory());
    }

    // Keeps the order of the app's list and drops the built-ins, so tests can compare whole lists
    // without naming those.
    QStringList userNames() const
    {
        QStringList names;
        for (const LookPreset &preset : app->presets()) {
            if (!preset.builtIn)
                names.append(preset.name);
        }
        return names;
    }
    // No error and an empty error both read as an empty string here.
    QString error() const { return app->libraryUI().settingsError().value_or(QString()); }

    std::unique_ptr<AppState> app;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<PresetsView> view;
};

} // namespace

TEST(PresetNames, UniqueNamesCountUpFromTwo)
{
    const auto named = [](QStringList names) {
        QList<LookPreset> presets;
        for (const QString &name : names)
            presets.append(LookPreset(name, Look(), CameraStyle(), CursorStyle(), false));
        return presets;
    };
    EXPECT_EQ(PresetsView::uniqueName("New preset", named({})), QStringLiteral("New preset"));
    EXPECT_EQ(PresetsView::uniqueName("New preset", named({ "New preset" })), QStringLiteral("New preset 2"));
    EXPECT_EQ(PresetsView::uniqueName("New preset", named({ "New preset", "New preset 2" })), QStringLiteral("New preset 3"));
    // The comparison minds case: "paper" does not take "Paper", so no number is added.
    EXPECT_EQ(PresetsView::uniqueName("Paper", named({ "paper" })), QStringLiteral("Paper"));
}

TEST_F(PresetsViewTest, NewPresetsOpenTheirNameFieldAndRenamingFollowsTheRules)
{
    EXPECT_TRUE(view->footer()->isVisibleTo(view.get())); // no project open
    view->newPreset();
    EXPECT_EQ(app->libraryUI().presetRenaming(), QStringLiteral("New preset"));
    ASSERT_NE(view->renameField(), nullptr);
    EXPECT_EQ(view->renameField()->text(), QStringLiteral("New preset"));
    view->commitRename(QStringLiteral("  New preset  ")); // its own name: nothing
    EXPECT_FALSE(app->libraryUI().presetRenaming());
    EXPECT_TRUE(error().isEmpty());
    view->newPreset();
    // The second new preset finds its name taken and counts on to 2, as uniqueName() does above.
    EXPECT_EQ(userNames(), (QStringList { "New preset", "New preset 2" }));

    // A refused name ends the rename and leaves "New preset 2" as it was, so the next try has to
    // call startRenaming() again.
    view->commitRename(QStringLiteral("Paper")); // a built-in's name
    EXPECT_EQ(error(), QStringLiteral("There’s already a preset called “Paper”. Pick another name."));
    EXPECT_FALSE(app->libraryUI().presetRenaming());
    view->startRenaming(QStringLiteral("New preset 2"));
    // Differs from the built-in "Paper" by case alone, which is enough to be accepted.
    view->commitRename(QStringLiteral("paper"));
    EXPECT_EQ(userNames(), (QStringList { "New preset", "paper" }));
    EXPECT_EQ(PresetStore::load().size(), app->presets().size()); // saved

    // The default follows a rename and goes with a delete.
    view->toggleDefault(QStringLiteral("paper"));
    EXPECT_EQ(settings->defaultPresetName(), QStringLiteral("paper"));
    view->startRenaming(QStringLiteral("paper"));
    view->commitRename(QStringLiteral("Sheet"));
    EXPECT_EQ(settings->defaultPresetName(), QStringLiteral("Sheet"));
    EXPECT_TRUE(view->row(QStringLiteral("Sheet"))->defaultBadge()->isVisibleTo(view.get()));
    view->remove(QStringLiteral("Sheet"));
    EXPECT_FALSE(settings->defaultPresetName());
    EXPECT_EQ(userNames(), (QStringList { "New preset" }));
}

TEST_F(PresetsViewTest, ARenameFieldOpensFilledAndFocusedAndRowsKeepTheWindowsWidth)
{
    // Renaming set from outside the view (the other host, the harness): the field still opens with the
    // current name, selected, and takes the focus on the next turn.
    view->activateWindow();
    app->libraryUI().setPresetRenaming(QStringLiteral("Graphite"));
    // The field exists as soon as the state is set; only the focus arrives later, hence the wait
    // further down.
    QLineEdit *field = view->renameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Graphite"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Graphite"));
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));

    // Every row, the one with the field included, fits the 460-pt window with its "More" button.
    for (const QString &name : view->rowNames()) {
        PresetRow *row = view->row(name);
        // The button's corner is mapped into the view's coordinates before the comparison. At a
        // width of 460 the limit is 436, which keeps a margin of 24 on the right.
        const QRect more(row->moreButton()->mapTo(view.get(), QPoint(0, 0)), row->moreButton()->size());
        EXPECT_LE(more.right(), view->width() - 24) << name.toStdString();
        EXPECT_LE(row->mapTo(view.get(), QPoint(row->width(), 0)).x(), view->width() - 24)
            << name.toStdString();
    }
    EXPECT_TRUE(field->isVisible());
    EXPECT_GE(field->width(), 60);
}

TEST_F(PresetsViewTest, SummariesTakeAtMostTwoLinesAndTheRowTheirHeight)
{
    QCoreApplication::processEvents();
    for (const QString &name : view->rowNames()) {
        PresetRow *row = view->row(name);
        WrappedText *summary = row->summary();
        const QStringList lines = summary->lines(summary->width());
        EXPECT_GE(lines.size(), 1) << name.toStdString();
        EXPECT_LE(lines.size(), 2) << name.toStdString();
        // A height below what heightForWidth() asks for would clip the second line.
        EXPECT_GE(summary->height(), summary->heightForWidth(summary->width())) << name.toStdString();
        EXPECT_LE(summary->geometry().bottom(), row->height() - 10) << name.toStdString();
        // wrappedLines() can give more than two lines; where it does, the summary had to cut its
        // text and must show the ellipsis.
        if (InfoCard::wrappedLines(summary->text(), Theme::font(11.5), summary->width()).size() > 2) {
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << name.toStdString();
        }
    }
    // A summary too long for two lines ends the second one with an ellipsis.
    WrappedText *summary = view->row(QStringLiteral("Soft blur"))->summary();
    summary->setText(
        QStringLiteral("Gradient, rounded frame, soft shadow, padding 8 %, bubble bottom-left, white arrow, "
                       "ripple clicks, 16:9, camera circle at a quarter of the height"));
    const QStringList lines = summary->lines(summary->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
}

TEST_F(PresetsViewTest, DuplicatesAndTheMenuOfABuiltIn)
{
    view->duplicate(QStringLiteral("Paper"));
    view->duplicate(QStringLiteral("Paper"));
    EXPECT_EQ(userNames(), (QStringList { "Paper copy", "Paper copy 2" }));
    // The suffix goes after the whole name, so a copy of a copy does not count on to "Paper copy
    // 3".
    view->duplicate(QStringLiteral("Paper copy"));
    EXPECT_TRUE(userNames().contains(QStringLiteral("Paper copy copy")));

    PresetRow *paper = view->row(QStringLiteral("Paper"));
    ASSERT_NE(paper, nullptr);
    EXPECT_TRUE(paper->builtInBadge()->isVisibleTo(view.get()));
    view->toggleMenu(QStringLiteral("Paper"));
    ASSERT_NE(view->menu(), nullptr);
    // Disabled entries are listed too, with a mark, so the count of 4 takes in both kinds.
    QStringList enabled;
    for (auto *row : view->menu()->findChildren<QAbstractButton *>())
        enabled.append(row->text() + (row->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(enabled.size(), 4);
    view->toggleMenu(QStringLiteral("Paper")); // again on its row: closed
    EXPECT_EQ(view->menu(), nullptr);
    // Opened again so that the default action below has a menu to close.
    view->toggleMenu(QStringLiteral("Paper"));
    view->toggleDefault(QStringLiteral("Paper")); // a menu action closes the menu first
    EXPECT_FALSE(app->libraryUI().presetMenu());
    EXPECT_EQ(settings->defaultPresetName(), QStringLiteral("Paper"));
}

TEST_F(PresetsViewTest, ApplyingTwiceIsOneUndoStepAndTwoToasts)
{
    QTemporaryDir dir;
    const auto fixture = test::writeMediaBundle(dir.filePath(QStringLiteral("Take.corvelle")));
    ASSERT_TRUE(fixture);
    app->open(ProjectBundle(fixture->folder));
    ASSERT_NE(app->document(), nullptr);
    EXPECT_FALSE(view->footer()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->row(QStringLiteral("Paper"))->applyButton()->isVisibleTo(view.get()));
    // A copy by value, as applying a preset changes the document's own project.
    const Project before = app->document()->project();
    view->apply(QStringLiteral("Paper"));
    EXPECT_EQ(app->toast(), QStringLiteral("Applied Paper"));
    app->toast(QString()); // cleared, so the second toast shows anew
    view->apply(QStringLiteral("Paper"));
    EXPECT_EQ(app->toast(), QStringLiteral("Applied Paper"));
    EXPECT_NE(app->document()->project().look, before.look);
    // The canvas aspect belongs to the look, yet applying a preset leaves it alone.
    EXPECT_EQ(app->document()->project().look.canvasAspect, before.look.canvasAspect);
    // One undo brings back the first look and leaves nothing more to undo, which proves that the
    // second apply of the same preset added no step.
    app->document()->undo();
    EXPECT_EQ(app->document()->project().look, before.look);
    EXPECT_FALSE(app->document()->canUndo());
}

TEST_F(PresetsViewTest, AFolderThatIsAFileRefusesTheSave)
{
    // SetUp() removed the folder, and its parent may not exist yet either. The empty file then
    // takes the folder's path, so the store cannot create its directory there.
    QDir().mkpath(QFileInfo(PresetStore::directory()).path());
    QFile blocker(PresetStore::directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    view->newPreset();
    EXPECT_TRUE(error().startsWith(QStringLiteral("Couldn't save the preset. "))) << error().toStdString();
    // A failed save leaves nothing half done: no preset in the list and no rename waiting for a
    // name.
    EXPECT_TRUE(userNames().isEmpty());
    EXPECT_FALSE(app->libraryUI().presetRenaming());
    ASSERT_NE(view->errorCard(), nullptr);
}

// Grabs kept beside the test program (artifacts/settings) for a look against the design.
TEST_F(PresetsViewTest, GrabsOfTheManager)
{
    const QString folder = QStringLiteral(CORVELLE_BINARY_DIR "/artifacts/settings");
    QDir().mkpath(folder);
    view->toggleDefault(QStringLiteral("Graphite"));
    view->toggleMenu(QStringLiteral("Violet dusk"));
    view->setAutoFillBackground(true); // the hosts' background, #131318
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0x13, 0x13, 0x18));
    view->setPalette(palette);
    QCoreApplication::processEvents();
    // Closes the menu opened above and opens it again, now that the event pass has laid out the
    // rows, so the picture shows it open.
    view->toggleMenu(QStringLiteral("Violet dusk"));
    view->toggleMenu(QStringLiteral("Violet dusk"));
    EXPECT_TRUE(view->grab().save(folder + QStringLiteral("/presets.png")));
}

// A preset file whose name has 200,000 characters: the name is cut when read and elided in its row, so
// no row (the built-ins' neither) grows wider than the view.
TEST_F(PresetsViewTest, AHugeNameIsCutWhenReadAndElidedInItsRow)
{
    // The name makes the round trip through the disk; what comes back has exactly
    // largestNameLength letters.
    PresetStore::save(LookPreset(QString(200000, QLatin1Char('W')), Look(), CameraStyle(), CursorStyle(), false));
    app->setPresets(PresetStore::load());
    ASSERT_EQ(userNames(), QStringList { QString(LookPreset::largestNameLength, QLatin1Char('W')) });
    QCoreApplication::processEvents();
    PresetRow *huge = view->row(userNames().front());
    PresetRow *paper = view->row(QStringLiteral("Paper"));
    ASSERT_NE(huge, nullptr);
    ASSERT_NE(paper, nullptr);
    for (PresetRow *row : { huge, paper }) {
        EXPECT_LE(row->width(), view->width());
        EXPECT_LE(row->nameLabel()->geometry().right(), row->width());
    }
    // Only the label's text is shortened for display; the preset keeps its longer name, by which
    // the row was found.
    EXPECT_TRUE(huge->nameLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(paper->nameLabel()->text(), QStringLiteral("Paper"));
}
