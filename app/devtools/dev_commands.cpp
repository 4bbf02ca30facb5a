/*
 * Turns launch arguments into one developer command, runs it and ends the process with a status a
 * script can read. match() walks the table and lets the row's parser build an Invocation; start()
 * visits that variant and runs the command inline, on a worker thread or from the event loop.
 * Commands that report by lines print through printAndNote, which records a failure in a shared
 * flag. finalStatus then combines that flag with the interrupt token just before exitProcess.
 */
#include "app/devtools/dev_commands.h"

#include "app/devtools/dev_arguments.h"
#include "app/devtools/dev_interrupt.h"
#include "app/devtools/export_command.h"
#include "app/devtools/lab_edit.h"
#include "app/devtools/lab_probe.h"
#include "app/devtools/relink_command.h"
#include "app/devtools/system_reports.h"
#include "app/devtools/transcribe_command.h"
#include "core/storage/project_bundle.h"

#include <QTimer>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace corvelle::DevCommands {

namespace {

using DevArguments::absolutePath;
using DevArguments::parseDouble;

// One row of the dispatch table: the flag and the parser of the arguments after it. A parser gets the
// arguments and the index of the flag and answers nothing when they are incomplete.
struct Row {
    Command command;
    const char *flag;
    std::optional<Invocation> (*parse)(const QStringList &args, qsizetype i);
};

std::optional<Invocation> parsePermCheck(const QStringList &args, qsizetype i)
{
    // The flag itself sits at i, so its argument exists only when i + 1 is inside the list; the
    // other parsers count the same way.
    if (i + 1 >= args.size())
        return std::nullopt;
    return PermCheck{absolutePath(args[i + 1])};
}

std::optional<Invocation> parseResizeWindow(const QStringList &args, qsizetype i)
{
    if (i + 2 >= args.size())
        return std::nullopt;
    const auto id = DevArguments::parseUInt32(args[i + 1]);
    if (!id)
        return std::nullopt;
    return ResizeWindow{*id, absolutePath(args[i + 2])};
}

std::optional<Invocation> parseTranscribe(const QStringList &args, qsizetype i)
{
    if (i + 1 >= args.size())
        return std::nullopt;
    Transcribe t{absolutePath(args[i + 1]), std::nullopt};
    // The second argument is optional, and whatever follows the media path is taken as the output,
    // even another flag.
    if (i + 2 < args.size())
        t.output = absolutePath(args[i + 2]);
    return t;
}

std::optional<Invocation> parseSnap(const QStringList &args, qsizetype i)
{
    if (i + 3 >= args.size())
        return std::nullopt;
    Snap s{absolutePath(args[i + 1]), absolutePath(args[i + 2]), {}};
    // Pieces that aren't numbers are dropped without giving up the command: "1,x,2.5" gives the
    // times 1 and 2.5, and "x" gives an empty list.
    for (const QString &piece : args[i + 3].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const auto t = parseDouble(piece))
            s.times.append(*t);
    }
    return s;
}

std::optional<Invocation> parseRelink(const QStringList &args, qsizetype i)
{
    if (i + 2 >= args.size())
        return std::nullopt;
    return Relink{absolutePath(args[i + 1]), absolutePath(args[i + 2])};
}

std::optional<Invocation> parseLabEdit(const QStringList &args, qsizetype i)
{
    if (i + 2 >= args.size())
        return std::nullopt;
    // The ops are everything up to the end of the arguments, so no other argument can follow them.
    // The count check above ensures at least one.
    return LabEdit{absolutePath(args[i + 1]), args.mid(i + 2)};
}

std::optional<Invocation> parseLabProbe(const QStringList &args, qsizetype i)
{
    if (i + 4 >= args.size())
        return std::nullopt;
    const auto from = parseDouble(args[i + 2]);
    const auto to = parseDouble(args[i + 3]);
    const auto step = parseDouble(args[i + 4]);
    // Only the form of the numbers is checked here, not their sign or order.
    if (!from || !to || !step)
        return std::nullopt;
    return LabProbe{absolutePath(args[i + 1]), *from, *to, *step};
}

std::optional<Invocation> parseExport(const QStringList &args, qsizetype i)
{
    if (i + 2 >= args.size())
        return std::nullopt;
    return Export{absolutePath(args[i + 1]), absolutePath(args[i + 2])};
}

// Row order decides when several flags are given: with complete arguments for both -export and
// -snap, -snap runs wherever it stands on the line.
constexpr Row kTable[] = {
    {Command::permcheck, "-permcheck", parsePermCheck},
    {Command::resizewin, "-resizewin", parseResizeWindow},
    {Command::transcribe, "-transcribe", parseTranscribe},
    {Command::snap, "-snap", parseSnap},
    {Command::relink, "-relink", parseRelink},
    {Command::labedit, "-labedit", parseLabEdit},
    {Command::labprobe, "-labprobe", parseLabProbe},
    {Command::exportFile, "-export", parseExport},
};

// Whether the command printed its failure line ("export failed: …"): a script reads the exit status.
std::atomic<bool> failurePrinted = false;

// printLine, noting a line that reports the command's failure.
void printAndNote(const QString &line)
{
    // Matches one lower-case word at the start of the line, so "export failed: disk full" counts
    // but "Export failed: disk full" or the same words later in a line don't.
    static const QRegularExpression failure(QStringLiteral("^[a-z]+ failed: "));
    if (failure.match(line).hasMatch())
        failurePrinted = true;
    printLine(line);
}

// 130 after a cancel by signal (128 + SIGINT, as shells report an interrupted command), 1 after a
// failure line, else the command's own status.
int finalStatus(int status)
{
    // Tested before the failure flag, so a cancelled job that also printed its failure line still
    // ends with 130.
    if (interruptToken().isCancelled())
        return 130;
    if (failurePrinted)
        return std::max(status, 1);
    return status;
}

// Runs a task command off the main thread; the process ends when the body returns, whatever the
// application's event loop is doing.
template<typename Body>
void runDetached(Body body)
{
    // The body is moved into the thread because start() returns while it still runs. Nobody joins
    // the thread; exitProcess, called from it, ends the whole process.
    std::thread([body = std::move(body)]() mutable {
        body();
        exitProcess(finalStatus(0));
    }).detach();
}

} // namespace

const std::set<Command> &availableCommands()
{
    static const std::set<Command> commands{Command::permcheck, Command::resizewin, Command::transcribe,
                                             Command::snap, Command::relink, Command::labedit,
                                             Command::labprobe, Command::exportFile};
    return commands;
}

std::optional<Invocation> match(const QStringList &arguments, const std::set<Command> &available)
{
    for (const Row &row : kTable) {
        const qsizetype i = arguments.indexOf(QLatin1String(row.flag));
        // A row that is absent, unavailable or incomplete doesn't end the search, so a later row
        // can still match.
        if (i < 0 || !available.contains(row.command))
            continue;
        if (auto invocation = row.parse(arguments, i))
            return invocation;
    }
    return std::nullopt;
}

void silenceQt()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

void start(const Invocation &invocation)
{
    silenceQt();
    ignoreFileSizeSignal();
    std::visit(
        [](const auto &args) {
            using Args = std::decay_t<decltype(args)>;
            if constexpr (std::is_same_v<Args, LabEdit>) {
                labEdit(ProjectBundle(args.bundle), args.ops, printAndNote);
                exitProcess(finalStatus(0));
            } else if constexpr (std::is_same_v<Args, Relink>) {
                // Handlers go in before the thread starts, so a signal arriving early in the job
                // already cancels it.
                watchSignals();
                // relink returns a status of its own, which runDetached would lose because it
                // always passes 0 to finalStatus.
                std::thread([args] { exitProcess(finalStatus(relink(ProjectBundle(args.bundle), args.media, printAndNote))); })
                    .detach();
            } else if constexpr (std::is_same_v<Args, Transcribe>) {
                runDetached([args] { transcribe(args.media, args.output, printAndNote); });
            } else if constexpr (std::is_same_v<Args, LabProbe>) {
                exitProcess(finalStatus(labProbe(ProjectBundle(args.bundle), args.from, args.to, args.step, printAndNote)));
            } else if constexpr (std::is_same_v<Args, Snap>) {
                runDetached([args] { snap(ProjectBundle(args.bundle), args.outputDir, args.times, printAndNote); });
            } else if constexpr (std::is_same_v<Args, Export>) {
                watchSignals();
                runDetached([args] { exportProject(ProjectBundle(args.bundle), args.output, printAndNote); });
            } else if constexpr (std::is_same_v<Args, PermCheck>) {
                // Queued: they run on the main thread once the event loop has started.
                QTimer::singleShot(0, [args] {
                    writePermissionReport(args.output);
                    exitProcess(0);
                });
            } else if constexpr (std::is_same_v<Args, ResizeWindow>) {
                QTimer::singleShot(0, [args] {
                    writeWindowReport(args.windowID, args.output);
                    exitProcess(0);
                });
            }
        },
        invocation);
}

void printLine(const QString &line)
{
    // Text and newline go out in one fwrite, which locks the stream, so lines from different
    // threads don't mix.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void exitProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no static destructors or atexit handlers, which matters while other threads may
    // still use those objects. It isn't bound to flush the streams, hence the two calls above.
    std::_Exit(status);
}

} // namespace corvelle::DevCommands
