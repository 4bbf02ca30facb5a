/*
 * Decides whether SVG bytes can be drawn by handing them to a helper process and keeping its
 * answer under their SHA-256 hash. verdict() marks a new hash pending and starts a detached
 * thread; that thread waits for a free slot, runs the helper, and stores the outcome that callers
 * may be waiting for. One shared table, guarded by a single mutex and condition variable, links
 * callers and threads. The mutex is released while a child runs, so other callers can still look
 * up verdicts.
 */
#include "core/render/svg_trial.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvelle::SVGTrial {

namespace {

// Trials of different files run side by side, a few at a time.
constexpr int parallelTrials = 3;

// `lock` guards every other field. `changed` serves two kinds of waiter, threads that want a free
// slot and callers that want a verdict, so a finished trial has to wake them all.
struct Trials {
    std::mutex lock;
    std::condition_variable changed;
    QHash<QByteArray, Verdict> verdicts;
    QString unavailableReason;
    std::optional<QString> program; // set by tests
    int started = 0;
    int running = 0;
};

// Never destroyed: a trial thread may still finish while the process exits.
Trials &trials()
{
    static Trials *shared = new Trials;
    return *shared;
}

// A write may take only part of the data: if 4096 of 10000 bytes go in, the next round offers the
// remaining 5904. A result of zero counts as failure, since retrying it could loop for ever.
bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

const QString helperName = QStringLiteral("corvelle-svg-trial");

struct Outcome {
    Verdict verdict = Verdict::failed;
    QString reason; // why the helper could not run, for `unavailable`
};

// `why` must read on from the helper's name, as in "is missing beside the program". Both values go
// into one arg() call, so a "%1" inside `why` is not substituted again.
Outcome couldNotRun(const QString &why)
{
    return { Verdict::unavailable,
        QStringLiteral("the SVG checker %1 %2 (install it with corvelle)").arg(helperName, why) };
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Runs the helper on `data` (its standard input, a memory file) and says whether it drew the picture
// within the time limit, or why it could not run. The helper sets its own memory limit; it gets no other
// file descriptors.
Outcome runChild(const QByteArray &data)
{
    QByteArray program = QFile::encodeName(programPath());
    if (program.isEmpty())
        return couldNotRun(QStringLiteral("is missing beside the program"));
    const int input = memfd_create("svg-trial", MFD_CLOEXEC);
    if (input < 0)
        return couldNotRun(QStringLiteral("could not be given the file: ") + systemText(errno));
    // Writing leaves the offset at the end, and the child's standard input shares that offset:
    // without the rewind it would read an empty file.
    if (!writeAll(input, data) || ::lseek(input, 0, SEEK_SET) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(input);
        return couldNotRun(QStringLiteral("could not be given the file: ") + systemText(error));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    // librsvg reports a panic on standard error: nobody needs to read it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, and so does a blocked mask. Resetting both keeps
    // the child from inheriting how this process treats them.
    for (const int signal : { SIGPIPE, SIGXFSZ, SIGXCPU, SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // One malloc arena: the memory limit counts address space, and every arena reserves 64 MiB of it.
    std::vector<char *> environment;
    // The array borrows the strings of `environ`. An existing MALLOC_ARENA_MAX is dropped, as a
    // lookup could otherwise find the old entry before the one appended below.
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "MALLOC_ARENA_MAX=", 17) != 0)
            environment.push_back(*entry);
    }
    static char arenas[] = "MALLOC_ARENA_MAX=1";
    environment.push_back(arenas);
    environment.push_back(nullptr);
    char *arguments[] = { program.data(), nullptr };

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, &attributes, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawned != 0)
        return couldNotRun(QStringLiteral("could not be run: ") + systemText(spawned));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wallMilliseconds);
    int status = 0;
    // Polls, because waitpid has no timeout of its own: 0 means the child still runs, and an
    // interrupted call simply goes round again.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // Before reading a byte: its libraries did not load, or it could not set its limits.
            if (code == exitStartFailed || code == exitLoaderFailed)
                return couldNotRun(QStringLiteral("could not start"));
            // A child ended by a signal has code -1 and counts as failed, like any exit status not
            // handled above.
            return { code == exitDrawn ? Verdict::passed : Verdict::failed, {} };
        }
        if (done < 0 && errno != EINTR)
            return couldNotRun(QStringLiteral("could not be waited for: ") + systemText(errno));
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait is short; it reaps the child, which would
            // otherwise stay a zombie. The default Outcome returned next is `failed`.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

void runTrial(const QByteArray &data, const QByteArray &key)
{
    Trials &t = trials();
    {
        std::unique_lock lock(t.lock);
        t.changed.wait(lock, [&] { return t.running < parallelTrials; });
        ++t.running;
    }
    // Must run without the lock: programPath() takes the same non-recursive mutex, and other
    // trials could not run side by side.
    const Outcome outcome = runChild(data);
    std::lock_guard lock(t.lock);
    --t.running;
    t.verdicts.insert(key, outcome.verdict);
    if (outcome.verdict == Verdict::unavailable)
        t.unavailableReason = outcome.reason;
    t.changed.notify_all();
}

} // namespace

Verdict verdict(const QByteArray &data, int waitMilliseconds)
{
    const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    Trials &t = trials();
    std::unique_lock lock(t.lock);
    const auto known = t.verdicts.constFind(key);
    // A pending entry never starts a second trial, so callers with equal bytes share one. An
    // unavailable verdict is retried only for a negative wait; polling with 0 or 20 gets the
    // stored answer back.
    if (known == t.verdicts.constEnd() || (known.value() == Verdict::unavailable && waitMilliseconds < 0)) {
        t.verdicts.insert(key, Verdict::pending);
        ++t.started;
        std::thread(runTrial, data, key).detach();
    }
    const auto decided = [&] {
        const auto it = t.verdicts.constFind(key);
        return it != t.verdicts.constEnd() && it.value() != Verdict::pending;
    };
    if (waitMilliseconds < 0)
        t.changed.wait(lock, decided);
    else if (waitMilliseconds > 0)
        t.changed.wait_for(lock, std::chrono::milliseconds(waitMilliseconds), decided);
    // Still pending when the wait ran out. The default covers an entry that clear() removed
    // meanwhile.
    return t.verdicts.value(key, Verdict::pending);
}

QString unavailableReason()
{
    std::lock_guard lock(trials().lock);
    return trials().unavailableReason;
}

QString programPath()
{
    {
        std::lock_guard lock(trials().lock);
        // A set but empty path is returned too, and runChild then reports the helper as missing.
        if (trials().program)
            return *trials().program;
    }
    // QCoreApplication reads /proc/self/exe too, but exists only once the program made one.
    const QString programFolder = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QFileInfo beside(programFolder + QLatin1Char('/') + helperName);
    if (beside.isFile() && beside.isExecutable())
        return beside.filePath();
#if defined(CORVELLE_SVG_TRIAL_BUILD_PATH) && defined(CORVELLE_BUILD_TREE)
    const QString tree = QFileInfo(QStringLiteral(CORVELLE_BUILD_TREE)).canonicalFilePath();
    const QString folder = QFileInfo(programFolder).canonicalFilePath();
    // The added slash keeps "/src/build2" from passing as part of "/src/build". An empty `tree`,
    // from a folder that does not exist, would otherwise match every absolute path.
    if (!tree.isEmpty() && (folder == tree || folder.startsWith(tree + QLatin1Char('/')))) {
        const QFileInfo built(QStringLiteral(CORVELLE_SVG_TRIAL_BUILD_PATH));
        if (built.isFile() && built.isExecutable())
            return built.filePath();
    }
#endif
    return {};
}

void setProgramPath(const std::optional<QString> &path)
{
    std::lock_guard lock(trials().lock);
    trials().program = path;
}

int trialsStarted()
{
    std::lock_guard lock(trials().lock);
    return trials().started;
}

// `running` is left alone, since active trials will still decrement it; they also store their
// verdicts after this call. The path set by setProgramPath() stays as well.
void clear()
{
    std::lock_guard lock(trials().lock);
    trials().verdicts.clear();
    trials().unavailableReason.clear();
    trials().started = 0;
}

} // namespace corvelle::SVGTrial
