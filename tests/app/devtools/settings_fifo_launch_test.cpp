// A FIFO in the place of the settings file: the window starts as with no settings, and the FIFO stays.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

bool isFifo(const QString &path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

TEST(SettingsFifoLaunch, TheWindowStartsAndTheFifoIsNotWrittenOver)
{
    for (const char *name : { "Wendlow/Wendlow.json", "Wendlow.json" }) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("config"));
        const QString fifo = config + QLatin1Char('/') + QString::fromLatin1(name);
        QDir().mkpath(QFileInfo(fifo).absolutePath());
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        process.setProcessEnvironment(environment);
        // The window shot ends the run once it has saved the main window (and written the settings).
        process.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"),
                      { QStringLiteral("-windowshot"), dir.filePath(QStringLiteral("shots")), QStringLiteral("0.5") });
        const bool finished = process.waitForFinished(60000);
        if (!finished) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(finished) << "the start hangs on the FIFO";
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("shots/00-main.png"))));
        EXPECT_TRUE(isFifo(fifo));
    }
}
