#include "app/shell/corvelle_app.h"

#include "app/devtools/dev_commands.h"
#include "app/shell/settings_store.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace corvelle {

int runApplication(int argc, char **argv)
{
    // The developer commands see the arguments before any application object exists, so a command
    // never depends on a display: it gets an offscreen application for fonts, images and event loops.
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const auto invocation = DevCommands::match(arguments);
    if (!invocation) {
        // Before any QSettings exists, so the core's readers of the user defaults see the same store.
        SettingsStore::install();
        std::puts("Wendlow: the application window arrives in a later version.");
        return 2;
    }

    // Qt sees the program path only: the arguments after a flag belong to the command, and Qt would
    // otherwise act on ones that look like its own options ("-platform", "-style").
    qputenv("QT_QPA_PLATFORM", "offscreen");
    DevCommands::silenceQt();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    DevCommands::start(*invocation);
    return QApplication::exec();
}

} // namespace corvelle
