/*
 * Leaves a crash report behind when one of five fatal signals arrives. install() does the work
 * that allocates or needs Qt and keeps the results in globals; handler() later reads those, has
 * openReport() create a file, and writes the header, the signal lines and the backtrace. The
 * globals must be filled before the handlers are registered, because a signal can come straight
 * after. The `writing` flag lets only the first crash write a report.
 */
#include "app/state/crash_writer.h"

#include <QDateTime>
#include <QDir>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace corvelle::CrashWriter {

namespace {

constexpr int signalsHandled[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t headerCapacity = 512;

std::atomic<bool> installed{false};
std::atomic<bool> writing{false};
// Stays open for the life of the process, so the handler can create a file by name alone.
int folderFd = -1;
long utcOffsetSeconds = 0;
char header[headerCapacity] = {};
size_t headerLength = 0;

// A small fixed buffer formatter: only what the handler needs, no allocation, no locale.
struct Line {
    // Enough for both uses: a file name takes 29 bytes and the signal lines about 100. Longer text
    // is cut without notice.
    char bytes[160];
    size_t length = 0;
    void text(const char *s)
    {
        while (*s && length < sizeof(bytes))
            bytes[length++] = *s++;
    }
    // Collects the digits lowest first, pads with zeros up to `width`, then copies them out in
    // reverse: 7 with width 2 gives "07". The do loop makes 0 print as "0".
    void number(unsigned long long value, int width = 0, int base = 10)
    {
        char digits[24];
        int count = 0;
        do {
            const int d = int(value % unsigned(base));
            digits[count++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            value /= unsigned(base);
        } while (value && count < 24);
        while (count < width && count < 24)
            digits[count++] = '0';
        while (count > 0 && length < sizeof(bytes))
            bytes[length++] = digits[--count];
    }
};

void writeAll(int fd, const char *data, size_t size)
{
    // A write may take only part of the data or be interrupted by a signal, so it goes on from
    // where it stopped. Any other failure ends it quietly, as a dying process has nobody to tell.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// Civil date from days since 1970 (Howard Hinnant's algorithm): pure arithmetic, safe in a handler.
void civilFromDays(long long z, int &year, unsigned &month, unsigned &day)
{
    // Counts from 1 March of year 0, so a leap day falls at the end of its year. For z = 0 this
    // gives era 4, doe 135080, yoe 369, y 1969, doy 306 and mp 10, hence day 1, month 1 and year
    // 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = int(y + (month <= 2));
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

int openReport()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Uses the offset saved at install, because the library's local time conversion is not
    // async-signal-safe.
    const long long local = (long long)now.tv_sec + utcOffsetSeconds;
    long long days = local / 86400;
    long long secondOfDay = local % 86400;
    // Division rounds towards zero, so a time before 1970 leaves a negative remainder: -1 becomes
    // second 86399 of the day before.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    // When a name is taken, the next second is tried, up to 60 names, so two crashes within one
    // second both get a file.
    for (int attempt = 0; attempt < 60; ++attempt) {
        const long long s = secondOfDay + attempt;
        Line name;
        name.text("Wendlow-");
        name.number(unsigned(year), 4);
        name.text("-");
        name.number(month, 2);
        name.text("-");
        name.number(day, 2);
        name.text("-");
        name.number(unsigned((s / 3600) % 24), 2);
        name.number(unsigned((s / 60) % 60), 2);
        name.number(unsigned(s % 60), 2);
        name.text(".ips");
        name.bytes[std::min(name.length, sizeof(name.bytes) - 1)] = '\0';
        const int fd = ::openat(folderFd, name.bytes, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a taken name is worth another try; any other error would meet the next name too.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void handler(int sig, siginfo_t *info, void *)
{
    if (!writing.exchange(true)) {
        const int fd = openReport();
        if (fd >= 0) {
            writeAll(fd, header, headerLength);
            Line line;
            line.text("Exception Type: ");
            line.text(signalName(sig));
            line.text("\nSignal: ");
            line.number(unsigned(sig));
            line.text("\nFault Address: 0x");
            line.number(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 0, 16);
            line.text("\nProcess: ");
            line.number(unsigned(::getpid()));
            line.text("\n\nBacktrace:\n");
            writeAll(fd, line.bytes, line.length);
            void *frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::fsync(fd);
            ::close(fd);
        }
    }
    // SA_RESETHAND restored the default action: raising again ends the process with the same signal
    // (and a core file where the system keeps them).
    ::raise(sig);
}

} // namespace

QString reportsFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path is ignored, as the XDG base directory rules ask, and the default under the
    // home folder is used.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Wendlow/DiagnosticReports");
}

bool install(const QString &folder, const QString &appVersion)
{
    // Claims the installation in one step. The failure paths below give the claim back, so a later
    // call can try again.
    if (installed.exchange(true))
        return true;
    if (!QDir().mkpath(folder)) {
        installed = false;
        return false;
    }
    folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        installed = false;
        return false;
    }
    utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();

    const QByteArray text = QStringLiteral("Process: Wendlow\nVersion: %1\nOS Version: %2 (%3)\n")
                                .arg(appVersion, QSysInfo::prettyProductName(), QSysInfo::kernelVersion())
                                .toUtf8();
    // A longer text is cut at the buffer's size. No zero byte is added: the handler writes exactly
    // headerLength bytes.
    headerLength = std::min(size_t(text.size()), headerCapacity);
    std::memcpy(header, text.constData(), headerLength);

    // The first backtrace() loads the unwinder; doing it here keeps the handler free of dlopen.
    void *warm[4];
    ::backtrace(warm, 4);

    // After a stack overflow the normal stack has no room for the handler. The buffer is static
    // because it must outlive this call, and it serves only the thread that calls install().
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : signalsHandled)
        ::sigaction(sig, &action, nullptr);
    return true;
}

} // namespace corvelle::CrashWriter
