#include "app/devtools/library_states.h"

#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/window/auxiliary_windows.h"
#include "core/storage/look_preset.h"
#include "core/storage/project_library.h"

#include <gtest/gtest.h>

#include <QSettings>

namespace corvelle {
namespace {

class LibraryStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
        app->setPresets(PresetStore::load());
    }
    void TearDown() override
    {
        AuxiliaryWindows::closeAuxiliaryWindows();
        app.reset();
        ProjectLibrary::setDirectoryOverride(std::nullopt);
        QSettings().clear();
    }
    std::unique_ptr<AppState> app;
};

TEST_F(LibraryStates, EveryNameAppliesOverTheDemoLibraryAndOthersChangeNothing)
{
    EXPECT_FALSE(StateHarness::applyLibraryState(QStringLiteral("Projects"), *app));
    EXPECT_FALSE(StateHarness::applyLibraryState(QStringLiteral("panel-export"), *app));
    EXPECT_EQ(StateHarness::libraryStateNames().size(), 24);
    for (const QString &name : StateHarness::libraryStateNames()) {
        app->setShowPermissions(true);
        ASSERT_TRUE(StateHarness::applyLibraryState(name, *app)) << name.toStdString();
        EXPECT_FALSE(app->showPermissions());
        EXPECT_EQ(app->pane(), name.startsWith(QLatin1String("clips")) ? MainPane::clips : MainPane::projects);
        EXPECT_EQ(app->library().isEmpty(), name.endsWith(QLatin1String("-empty"))) << name.toStdString();
        app->setShowShortcuts(false);
        app->libraryUI().closePopups();
    }
}

TEST_F(LibraryStates, StatesOpenWhatTheyName)
{
    LibraryUIState &ui = app->libraryUI();
    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("projects-list"), *app));
    EXPECT_TRUE(ui.projectsAsList());
    ASSERT_TRUE(ui.menuProject());
    EXPECT_TRUE(ui.menuProject()->endsWith(QStringLiteral("Invoice walkthrough.corvelle")));

    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("clips-popups"), *app));
    EXPECT_TRUE(ui.replaceOpen());
    EXPECT_TRUE(ui.addOpen());

    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("clips-choose"), *app));
    ASSERT_TRUE(ui.choosing());
    EXPECT_EQ(ui.choosing()->name, QStringLiteral("Login screen"));
    EXPECT_EQ(ui.choosing()->projects.size(), 2);

    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("settings-error"), *app));
    EXPECT_TRUE(ui.settingsError());
    EXPECT_TRUE(ui.confirmRemoveUnused());
    QWidget *settings = AuxiliaryWindows::window(QStringLiteral("settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());

    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("presets-menu"), *app));
    ASSERT_GE(app->presets().size(), 2);
    EXPECT_EQ(ui.presetMenu(), app->presets()[1].name);
    EXPECT_EQ(AppSettings::shared().defaultPresetName(), app->presets()[0].name);
    EXPECT_NE(AuxiliaryWindows::window(QStringLiteral("presets")), nullptr);

    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("shortcuts-search"), *app));
    EXPECT_TRUE(app->showShortcuts());
}

} // namespace
} // namespace corvelle
