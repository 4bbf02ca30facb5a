// The shipped program ends when asked to quit, whichever of its windows is active: started on a
// project with a private HOME, driven from outside with xdotool as a user would (Ctrl+, for Settings,
// then Ctrl+Q), or sent SIGTERM. Each road ends the process within 3 s with status 0.
#include "tests/support/media_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QProcessEnvironment privateEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        environment.insert(QString::fromLatin1(name), dir);
    }
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QDir().mkpath(root + QStringLiteral("/Videos"));
    environment.insert(QStringLiteral("XDG_VIDEOS_DIR"), root + QStringLiteral("/Videos"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The welcome was seen: the window opens on the project.
    const QString settings = root + QStringLiteral("/xdg_config_home/Wendlow");
    QDir().mkpath(settings);
    QFile file(settings + QStringLiteral("/Wendlow.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"onboarding.welcomeSeen": true})");
    return environment;
}

// The first visible window of the process whose title holds `name`, waited for.
QString windowOf(qint64 pid, const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const QString found = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid), QStringLiteral("--name"), name });
        if (!found.isEmpty())
            return found.split(QLatin1Char('\n')).first();
        QThread::msleep(100);
    }
    return {};
}

} // namespace

TEST(QuitProcessX11, CtrlQAndSigtermEndTheProgramFromTheMainWindowAndFromSettings)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Quit.corvelle"));
    corvelle::test::MediaFixtureOptions options;
    options.seconds = 3;
    ASSERT_TRUE(corvelle::test::writeMediaBundle(bundle, options));

    struct Case {
        const char *name;
        bool settings;
        bool sigterm;
    };
    const Case cases[] = {
        { "main, Ctrl+Q", false, false },
        { "Settings, Ctrl+Q", true, false },
        { "main, SIGTERM", false, true },
        { "Settings, SIGTERM", true, true },
        { "Settings again, Ctrl+Q", true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess program;
        program.setProcessEnvironment(privateEnvironment(dir.filePath(QStringLiteral("home"))));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), { QStringLiteral("-open"), bundle });
        ASSERT_TRUE(program.waitForStarted());
        const QString main = windowOf(program.processId(), QStringLiteral("^Wendlow"));
        ASSERT_FALSE(main.isEmpty());
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), main });
        if (c.settings) {
            xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+comma") });
            const QString settings = windowOf(program.processId(), QStringLiteral("^Settings"));
            ASSERT_FALSE(settings.isEmpty());
            xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), settings });
            ASSERT_EQ(xdotool({ QStringLiteral("getactivewindow") }), settings);
        }
        if (c.sigterm)
            program.terminate();
        else
            xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+q") });
        const bool ended = program.waitForFinished(3000);
        if (!ended) {
            program.kill();
            program.waitForFinished(3000);
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}
