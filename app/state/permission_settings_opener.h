#pragma once

#include "app/state/permission_center.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace corvelle {

// Opens a privacy section link ("x-wendlow-settings:Privacy_Camera"): the desktop's settings program at
// that section when one is installed and has one (started directly with fixed arguments, no shell),
// otherwise a note that tells the user what the permission needs on this system.
class PermissionSettingsOpener {
public:
    struct Services {
        // The program's path, or empty when it is not on PATH.
        std::function<QString(const QString &name)> findProgram;
        std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
        std::function<void(const QString &title, const QString &text)> showHelp;
    };

    explicit PermissionSettingsOpener(Services services = {});

    // Links that name no permission are ignored.
    void open(const QUrl &url) const;

    // Speech recognition has no settings pane on any desktop: the help names the package to install.
    void openSpeechHelp() const;
    static QString speechHelpTitle();
    static QString speechHelpText();

    static QString helpTitle(PermissionKind kind);
    static QString helpText(PermissionKind kind);

private:
    Services m_services;
};

} // namespace corvelle
