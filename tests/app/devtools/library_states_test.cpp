// The library states on a central state made here, over the demo library in the test's private cache.
#include "app/devtools/library_states.h"

#include "app/state/app_state.h"
#include "core/storage/project_library.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

// Each test gets a new AppState over its own services. The library directory override belongs to
// ProjectLibrary as a whole and not to app, so it is taken off after app is gone; otherwise the
// next test would start with the directory of this one.
class LibraryStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        // Trashing does nothing here, so a test cannot move a real folder to the user's trash.
        services.trash = [](const QString &) {};
        app = std::make_unique<AppState>(services);
    }
    void TearDown() override
    {
        app.reset();
        ProjectLibrary::setDirectoryOverride(std::nullopt);
    }

    // Looks a project up by its shown name; the first match wins, and nullopt means the library
    // has no such name.
    std::optional<QString> urlOf(const QString &name) const
    {
        for (const LibraryItem &item : app->library()) {
            if (item.name == name)
                return item.bundle.url;
        }
        return std::nullopt;
    }

    std::unique_ptr<AppState> app;
};

TEST_F(LibraryStates, OtherNamesChangeNothing)
{
    // A capital letter, a trailing space and an unrelated word: names have to match exactly.
    for (const QString &name :
        { QStringLiteral("Projects"), QStringLiteral("clips "), QStringLiteral("settings") })
        EXPECT_FALSE(StateHarness::applyLibraryState(name, *app)) << name.toStdString();
    EXPECT_EQ(app->pane(), MainPane::record);
}

TEST_F(LibraryStates, StatesOverTheDemoLibrary)
{
    LibraryUIState &ui = app->libraryUI();
    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("projects-menu"), *app));
    EXPECT_EQ(app->pane(), MainPane::projects);
    EXPECT_EQ(app->library().size(), 8);
    EXPECT_EQ(ui.menuProject(), urlOf(QStringLiteral("Invoice walkthrough")));
    EXPECT_EQ(ui.renaming(), urlOf(QStringLiteral("Settings tour")));

    // The states run one after another on the same app, so the list starts with the menu and the
    // renaming of the state before it.
    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("projects-list"), *app));
    EXPECT_TRUE(ui.projectsAsList());
    EXPECT_EQ(ui.menuProject(), urlOf(QStringLiteral("Invoice walkthrough")))
        << "the menu opens after the switch";

    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("clips-popups"), *app));
    EXPECT_EQ(app->pane(), MainPane::clips);
    EXPECT_TRUE(ui.replaceOpen());
    EXPECT_TRUE(ui.addOpen());

    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("clips-choose"), *app));
    ASSERT_TRUE(ui.choosing());
    EXPECT_EQ(ui.choosing()->name, QStringLiteral("Login screen"));
    EXPECT_EQ(ui.choosing()->projects.size(), 2);

    // This one comes last because it empties the library, after which urlOf would find no project.
    ASSERT_TRUE(StateHarness::applyLibraryState(QStringLiteral("clips-empty"), *app));
    EXPECT_TRUE(app->library().isEmpty());
    EXPECT_TRUE(app->clipEntries().isEmpty());
}

} // namespace
} // namespace corvelle
