/*
 * Brings the library, settings, presets and shortcuts screens into a named state over a freshly
 * installed demo library. applyLibraryState first lays common ground for every accepted name:
 * permission sheet hidden, demo library loaded, document closed, pane chosen. It then sets the UI
 * state for that one name and last sends settings and presets names on through ShellNav. The small
 * lookups turn titles from the demo data into the URLs, ids and names that the UI state takes, so
 * they have to run after the library is reloaded. Everything happens within the one call, without
 * timers.
 */
#include "app/devtools/library_states.h"

#include "app/devtools/demo_library.h"
#include "app/devtools/state_harness.h"
#include "app/state/app_settings.h"
#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "app/window/shell_nav.h"

namespace corvelle::StateHarness {

namespace {

// Names need not be unique: the first match wins. A missing project gives nullopt, which the
// setters then receive in place of a URL.
std::optional<QString> projectURL(const QList<LibraryItem> &library, const QString &name)
{
    for (const LibraryItem &item : library) {
        if (item.name == name)
            return item.bundle.url;
    }
    return std::nullopt;
}

// Callers use the pointer at once and copy what they need out of the entry; none keeps it.
const ClipEntry *clipEntry(const AppState &app, const QString &name)
{
    for (const ClipEntry &entry : app.clipEntries()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

std::optional<QUuid> clipID(const AppState &app, const QString &name)
{
    const ClipEntry *entry = clipEntry(app, name);
    return entry ? std::optional<QUuid>(entry->clip.id) : std::nullopt;
}

std::optional<QString> secondPreset(const AppState &app)
{
    // Takes index 1, so with fewer than two presets there is nothing to name. In "presets-menu"
    // the first preset becomes the default, and the menu therefore belongs to one that is not the
    // default.
    return app.presets().size() >= 2 ? std::optional<QString>(app.presets()[1].name) : std::nullopt;
}

} // namespace

const QSet<QString> &libraryStateNames()
{
    // This set is the gate for applyLibraryState: a new state needs its name here as well as a
    // branch below. Names such as "projects", "clips-empty" or "settings" have no branch of their
    // own in the chain, because the common steps and the final routing are enough for them.
    static const QSet<QString> names = { QStringLiteral("projects"), QStringLiteral("projects-menu"),
        QStringLiteral("projects-rename"), QStringLiteral("projects-list"), QStringLiteral("projects-delete"),
        QStringLiteral("projects-empty"), QStringLiteral("projects-noresults"), QStringLiteral("projects-error"),
        QStringLiteral("clips"), QStringLiteral("clips-add"), QStringLiteral("clips-replace"),
        QStringLiteral("clips-popups"), QStringLiteral("clips-unused"), QStringLiteral("clips-list"),
        QStringLiteral("clips-choose"), QStringLiteral("clips-empty"), QStringLiteral("settings"),
        QStringLiteral("settings-storage"), QStringLiteral("settings-error"), QStringLiteral("presets"),
        QStringLiteral("presets-menu"), QStringLiteral("presets-rename"), QStringLiteral("shortcuts"),
        QStringLiteral("shortcuts-search") };
    return names;
}

bool applyLibraryState(const QString &name, AppState &app)
{
    // Checked before the first change, so a name of another group leaves the app as it was.
    if (!libraryStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    installDemoLibrary(name == QLatin1String("projects-empty") || name == QLatin1String("clips-empty"));
    // The project, clip and preset lookups below search the app's lists, so the reload has to come
    // between the installation and them.
    app.reloadLibrary();
    if (app.document())
        app.closeDocument();
    // Settings, presets and shortcuts names get the projects pane too; the first two are moved on
    // by ShellNav at the end.
    app.setPane(name.startsWith(QLatin1String("clips")) ? MainPane::clips : MainPane::projects);

    LibraryUIState &ui = app.libraryUI();
    const QList<LibraryItem> library = app.library();
    // Captures the local list by reference, which is enough because the lambda is used only within
    // this call.
    const auto project = [&library](const char *title) { return projectURL(library, QString::fromUtf8(title)); };
    if (name == QLatin1String("projects-menu")) {
        // The menu and the rename are set on two different projects, so both can be open at once.
        ui.setMenuProject(project("Invoice walkthrough"));
        ui.setRenaming(project("Settings tour"));
    } else if (name == QLatin1String("projects-rename")) {
        ui.setRenaming(project("Settings tour"));
    } else if (name == QLatin1String("projects-list")) {
        ui.setProjectsAsList(true); // closes the popups, so the menu opens after it
        ui.setMenuProject(project("Invoice walkthrough"));
    } else if (name == QLatin1String("projects-delete")) {
        ui.setConfirmTrash(project("Settings tour"));
    } else if (name == QLatin1String("projects-noresults")) {
        ui.setProjectQuery(QStringLiteral("roadmap"));
    } else if (name == QLatin1String("projects-error")) {
        ui.setError(
            QStringLiteral("Couldn’t move “Settings tour” to the Trash. The file is in use by another app."));
    } else if (name == QLatin1String("clips-add")) {
        ui.setAddOpen(clipID(app, QStringLiteral("Webcam intro")));
    } else if (name == QLatin1String("clips-replace")) {
        ui.setReplaceOpen(clipID(app, QStringLiteral("Login screen")));
    } else if (name == QLatin1String("clips-popups")) {
        ui.setReplaceOpen(clipID(app, QStringLiteral("Login screen")));
        ui.setAddOpen(clipID(app, QStringLiteral("Webcam intro")));
    } else if (name == QLatin1String("clips-unused")) {
        ui.setClipFilter(ClipFilter::unused);
    } else if (name == QLatin1String("clips-list")) {
        // Same order as in "projects-list": the view mode first, the popup after it.
        ui.setClipsAsList(true);
        ui.setReplaceOpen(clipID(app, QStringLiteral("Login screen")));
    } else if (name == QLatin1String("clips-choose")) {
        // Without the clip no chooser is requested, yet the state still counts as applied and true
        // is returned.
        if (const ClipEntry *entry = clipEntry(app, QStringLiteral("Login screen"))) {
            LibraryUIState::ChooseRequest request;
            request.clipID = entry->clip.id;
            request.name = entry->name;
            // The request carries the URL of each project that uses the clip, in the order of
            // usedIn.
            for (const ProjectRef &ref : entry->usedIn)
                request.projects.append(ref.bundle.url);
            ui.setChoosing(request);
        }
    } else if (name == QLatin1String("settings-storage")) {
        ui.setSettingsSection(QStringLiteral("Storage"));
    } else if (name == QLatin1String("settings-error")) {
        ui.setSettingsError(QStringLiteral("Wendlow can’t save into Locked folder. Pick a folder you can write to."));
        ui.setConfirmRemoveUnused(true);
    } else if (name == QLatin1String("presets-menu")) {
        ui.setPresetMenu(secondPreset(app));
    } else if (name == QLatin1String("presets-rename")) {
        ui.setPresetRenaming(secondPreset(app));
    } else if (name == QLatin1String("shortcuts")) {
        app.setShowShortcuts(true);
    } else if (name == QLatin1String("shortcuts-search")) {
        // The sheet takes a prepared search as it opens.
        ui.setShortcutsQuery(QStringLiteral("zoom"));
        app.setShowShortcuts(true);
    }

    // Goes by prefix, so "settings-storage" and "settings-error" open the settings with their
    // section or error already set above. "shortcuts" matches neither prefix and stays over the
    // projects pane.
    if (name.startsWith(QLatin1String("settings")))
        ShellNav::openSettings(app);
    else if (name.startsWith(QLatin1String("presets")))
        ShellNav::openPresets(app);
    // Makes the first preset the default, or clears the default when there are no presets.
    // "presets-rename" leaves the setting as it finds it.
    if (name == QLatin1String("presets") || name == QLatin1String("presets-menu")) {
        AppSettings::shared().setDefaultPresetName(
            app.presets().isEmpty() ? std::nullopt : std::optional<QString>(app.presets().first().name));
    }
    return true;
}

void registerLibraryStates()
{
    registerGroup(Group::library, applyLibraryState);
}

} // namespace corvelle::StateHarness
