#include "app/devtools/library_states.h"

#include "app/devtools/demo_library.h"
#include "app/devtools/state_harness.h"
#include "app/state/app_state.h"

namespace corvelle::StateHarness {

namespace {

std::optional<QString> projectURL(const QList<LibraryItem> &library, const QString &name)
{
    for (const LibraryItem &item : library) {
        if (item.name == name)
            return item.bundle.url;
    }
    return std::nullopt;
}

std::optional<ClipEntry> clipNamed(const AppState &app, const QString &name)
{
    for (const ClipEntry &entry : app.clipEntries()) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

std::optional<QUuid> clipID(const AppState &app, const QString &name)
{
    if (const std::optional<ClipEntry> entry = clipNamed(app, name))
        return entry->clip.id;
    return std::nullopt;
}

} // namespace

const QSet<QString> &libraryStateNames()
{
    static const QSet<QString> names {
        QStringLiteral("projects"),
        QStringLiteral("projects-menu"),
        QStringLiteral("projects-rename"),
        QStringLiteral("projects-list"),
        QStringLiteral("projects-delete"),
        QStringLiteral("projects-empty"),
        QStringLiteral("projects-noresults"),
        QStringLiteral("projects-error"),
        QStringLiteral("clips"),
        QStringLiteral("clips-add"),
        QStringLiteral("clips-replace"),
        QStringLiteral("clips-popups"),
        QStringLiteral("clips-unused"),
        QStringLiteral("clips-list"),
        QStringLiteral("clips-choose"),
        QStringLiteral("clips-empty"),
    };
    return names;
}

bool applyLibraryState(const QString &name, AppState &app)
{
    if (!libraryStateNames().contains(name))
        return false;
    app.setShowPermissions(false);
    installDemoLibrary(name == QLatin1String("projects-empty") || name == QLatin1String("clips-empty"));
    app.reloadLibrary();
    if (app.document())
        app.closeDocument();
    app.setPane(name.startsWith(QLatin1String("clips")) ? MainPane::clips : MainPane::projects);
    const QList<LibraryItem> library = app.library();
    LibraryUIState &ui = app.libraryUI();
    if (name == QLatin1String("projects-menu")) {
        ui.setMenuProject(projectURL(library, QStringLiteral("Invoice walkthrough")));
        ui.setRenaming(projectURL(library, QStringLiteral("Settings tour")));
    } else if (name == QLatin1String("projects-rename")) {
        ui.setRenaming(projectURL(library, QStringLiteral("Settings tour")));
    } else if (name == QLatin1String("projects-list")) {
        ui.setProjectsAsList(true);
        ui.setMenuProject(projectURL(library, QStringLiteral("Invoice walkthrough")));
    } else if (name == QLatin1String("projects-delete")) {
        ui.setConfirmTrash(projectURL(library, QStringLiteral("Settings tour")));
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
        ui.setClipsAsList(true);
        ui.setReplaceOpen(clipID(app, QStringLiteral("Login screen")));
    } else if (name == QLatin1String("clips-choose")) {
        if (const std::optional<ClipEntry> entry = clipNamed(app, QStringLiteral("Login screen"))) {
            LibraryUIState::ChooseRequest request;
            request.clipID = entry->clip.id;
            request.name = entry->name;
            for (const ProjectRef &ref : entry->usedIn)
                request.projects.append(ref.bundle.url);
            ui.setChoosing(request);
        }
    }
    return true;
}

void registerLibraryStates()
{
    registerGroup(Group::library, applyLibraryState);
}

} // namespace corvelle::StateHarness
