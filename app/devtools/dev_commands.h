#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>
#include <variant>

namespace corvelle::DevCommands {

// The eight headless developer commands, in the order the dispatcher tests their flags.
enum class Command { permcheck, resizewin, transcribe, snap, relink, labedit, labprobe, exportFile };

// Parsed arguments of each command. Paths are absolute (a relative argument is taken from the working
// directory); whether they exist is the command's business.
struct PermCheck {
    QString output;
    bool operator==(const PermCheck &) const = default;
};
struct ResizeWindow {
    std::uint32_t windowID = 0;
    QString output;
    bool operator==(const ResizeWindow &) const = default;
};
struct Transcribe {
    QString media;
    std::optional<QString> output;
    bool operator==(const Transcribe &) const = default;
};
struct Snap {
    QString bundle;
    QString outputDir;
    QList<double> times;
    bool operator==(const Snap &) const = default;
};
struct Relink {
    QString bundle;
    QString media;
    bool operator==(const Relink &) const = default;
};
struct LabEdit {
    QString bundle;
    QStringList ops;
    bool operator==(const LabEdit &) const = default;
};
struct LabProbe {
    QString bundle;
    double from = 0;
    double to = 0;
    double step = 0;
    bool operator==(const LabProbe &) const = default;
};
struct Export {
    QString bundle;
    QString output;
    bool operator==(const Export &) const = default;
};

using Invocation = std::variant<PermCheck, ResizeWindow, Transcribe, Snap, Relink, LabEdit, LabProbe, Export>;

// The commands this build can run. A flag whose command is missing here is given up like a flag with
// too few arguments.
const std::set<Command> &availableCommands();

// Finds the command to start in the launch arguments (program path first): each flag in table order, at
// its first occurrence only, with the arguments after it taken as they stand. Pure; prints nothing.
std::optional<Invocation> match(const QStringList &arguments,
                                const std::set<Command> &available = availableCommands());

// The commands print their own lines only: Qt's notes (a missing XDG_RUNTIME_DIR, as under root or in
// CI) would come first on the terminal. Called before the application object is made, and by start().
void silenceQt();

// Starts a matched command. Needs the (offscreen) application object: inline commands run here and end
// the process; the others are queued or run on a worker thread and end the process when done, so the
// caller goes on to the application's event loop. The process exits 0 on success, 1 when the command
// printed its failure line ("export failed: …"), 130 when a signal cancelled it.
void start(const Invocation &invocation);

// Prints one line on standard output as UTF-8 and flushes, so lines survive an immediate exit.
void printLine(const QString &line);

// Ends the process at once with the given status after flushing standard output.
[[noreturn]] void exitProcess(int status);

} // namespace corvelle::DevCommands
