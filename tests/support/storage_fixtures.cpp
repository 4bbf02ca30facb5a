/*
 * Puts files and the process into states that storage tests need: a cap on file size, a chosen
 * modification time, generated media, and screen files that cannot be used. The table of unusable
 * screens pairs a label and an expected message with a function that spoils a given screen file in
 * place and returns whether that worked. The size cap applies to the whole process for as long as
 * its guard object lives.
 */
#include "support/storage_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvelle::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // By default SIGXFSZ ends the process. Ignoring it makes a write past the limit fail with an
    // error that the tested code can handle.
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    // Only the soft limit is lowered; the hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit is lifted before the old handler returns, so a write in between cannot raise the
    // signal. Nested guards must end in reverse order.
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failure is not reported; replaceWith below finds out by comparing sizes.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QString fixturePath(const QString &relative)
{
    return QStringLiteral(CORVELLE_TEST_DATA_DIR) + QLatin1Char('/') + relative;
}

void setModified(const QString &path, const QDateTime &when)
{
    // 1500 ms becomes 1 s and 500000000 ns, set as both access and modification time. The time
    // must not lie before 1970, where the nanosecond part could be negative and be rejected.
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = { { time_t(ms / 1000), long(ms % 1000) * 1000000 },
        { time_t(ms / 1000), long(ms % 1000) * 1000000 } };
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

namespace {

bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
        QStringList { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y") }
            + arguments);
    // The wait also fails when ffmpeg could not start, so this covers a missing tool, a timeout, a
    // crash and an error code.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

bool makeTestVideo(const QString &path, double seconds, int width, int height)
{
    QDir().mkpath(QFileInfo(path).path());
    // The width and height must be even, as libx264 requires for yuv420p.
    return runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=30").arg(seconds).arg(width).arg(height),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
        QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), path });
}

bool makeTestAudio(const QString &path, double seconds)
{
    QDir().mkpath(QFileInfo(path).path());
    return runFfmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-c:a"),
        QStringLiteral("aac"), path });
}

} // namespace corvelle::test

namespace corvelle::test {

QList<UnusableScreen> unusableScreens()
{
    const auto replaceWith = [](const QString &screen, const QByteArray &bytes) {
        // Removing the file first means that a link at this path is replaced, not written through
        // to its target.
        if (!QFile::remove(screen))
            return false;
        writeFile(screen, bytes);
        return QFileInfo(screen).size() == bytes.size();
    };
    return {
        { "zero bytes", QStringLiteral("it is empty"),
            [=](const QString &screen) { return replaceWith(screen, {}); } },
        { "text", QStringLiteral("it is not a movie Wendlow can read"),
            [=](const QString &screen) {
                return replaceWith(screen, "These are my notes for the take.\n");
            } },
        { "truncated", QStringLiteral("it is not a movie Wendlow can read"),
            [=](const QString &screen) {
                // The movie is read before replaceWith deletes it. An empty one is refused, since
                // its half would only repeat the zero bytes case.
                const QByteArray movie = readAll(screen);
                return !movie.isEmpty() && replaceWith(screen, movie.left(movie.size() / 2));
            } },
        { "audio only", QStringLiteral("it has no video track"),
            [](const QString &screen) {
                // Needs mic.m4a beside the screen file; without it the copy fails and the screen
                // is already gone.
                const QString mic = QFileInfo(screen).dir().filePath(QStringLiteral("mic.m4a"));
                return QFile::remove(screen) && QFile::copy(mic, screen);
            } },
        { "FIFO", QStringLiteral("it is not a regular file"),
            [](const QString &screen) {
                // A plain open of a FIFO for reading blocks until a writer comes, so a reader has
                // to check the file type first.
                return QFile::remove(screen) && ::mkfifo(QFile::encodeName(screen).constData(), 0600) == 0;
            } },
        { "folder", QStringLiteral("it is not a regular file"),
            [](const QString &screen) { return QFile::remove(screen) && QDir().mkdir(screen); } },
        { "symlink out of the bundle", QStringLiteral("it lies outside the project"),
            [](const QString &screen) {
                // A sound movie, but not the project's: it lies beside the bundle folder.
                const QFileInfo bundle(QFileInfo(screen).absolutePath());
                // For a bundle at /tmp/take this is /tmp/take-outside.mov.
                const QString outside
                    = bundle.dir().filePath(bundle.fileName() + QStringLiteral("-outside.mov"));
                // QFile::rename does not overwrite, so a file left by an earlier run would make it
                // fail.
                QFile::remove(outside);
                return QFile::rename(screen, outside) && QFile::link(outside, screen);
            } },
    };
}

} // namespace corvelle::test
