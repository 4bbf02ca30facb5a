// The shipped program, started on a project with a private HOME and driven from outside with xdotool as
// a user would (Ctrl+, for Settings, Ctrl+Q): it ends when asked to quit, whichever of its windows is
// active, by Ctrl+Q or SIGTERM, within 3 s with status 0; and its windows come back where they were
// after a restart.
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
    // The welcome was seen: the window opens on the project. A later launch keeps what the last wrote.
    const QString settings = root + QStringLiteral("/xdg_config_home/Wendlow");
    QDir().mkpath(settings);
    QFile file(settings + QStringLiteral("/Wendlow.json"));
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write(R"({"onboarding.welcomeSeen": true})");
    return environment;
}

// The first visible window of the process whose title holds `name`, waited for.
QString windowOf(qint64 pid, const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const QString found = xdotool({ QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid), QStringLiteral("--name"), name });
        if (!found.isEmpty())
            return found.split(QLatin1Char('\n')).first();
        QThread::msleep(100);
    }
    return {};
}

// Where the window's client area is on the screen, by the X server.
QPoint clientPlace(const QString &window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window });
    process.waitForFinished(10000);
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    const auto number = [&info](const QString &label) {
        const qsizetype at = info.indexOf(label);
        return at < 0 ? -1 : info.mid(at + label.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return { number(QStringLiteral("Absolute upper-left X:")), number(QStringLiteral("Absolute upper-left Y:")) };
}

struct Program {
    QProcess process;
    QString main;

    Program(const QString &home, const QString &bundle)
    {
        process.setProcessEnvironment(privateEnvironment(home));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), { QStringLiteral("-open"), bundle });
        if (process.waitForStarted())
            main = windowOf(process.processId(), QStringLiteral("^Wendlow"));
        if (!main.isEmpty())
            xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), main });
    }
    QString openSettings()
    {
        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+comma") });
        return windowOf(process.processId(), QStringLiteral("^Settings"));
    }
    bool quit()
    {
        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+q") });
        if (process.waitForFinished(3000))
            return true;
        process.kill();
        process.waitForFinished(3000);
        return false;
    }
};

// The window manager's placement comes after the map: the place once it stopped changing.
QPoint settledPlace(const QString &window)
{
    QPoint last = clientPlace(window);
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(150);
        const QPoint now = clientPlace(window);
        if (now == last && i >= 3)
            break;
        last = now;
    }
    return last;
}

} // namespace

TEST(QuitProcessX11, WindowsComeBackWhereTheyWereAfterARestart)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Place.corvelle"));
    corvelle::test::MediaFixtureOptions options;
    options.seconds = 3;
    ASSERT_TRUE(corvelle::test::writeMediaBundle(bundle, options));
    const QString home = dir.filePath(QStringLiteral("home"));

    QPoint main;
    QPoint settings;
    {
        Program first(home, bundle);
        ASSERT_FALSE(first.main.isEmpty());
        xdotool({ QStringLiteral("windowmove"), first.main, QStringLiteral("150"), QStringLiteral("90") });
        main = settledPlace(first.main);
        ASSERT_GE(main.x(), 150);
        const QString window = first.openSettings();
        ASSERT_FALSE(window.isEmpty());
        settings = settledPlace(window); // where it opened, not moved
        // Closed by the window manager (Alt+F4), as a user closes it.
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
        xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") });
        QThread::msleep(500);
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), first.main });
        ASSERT_TRUE(first.quit());
    }
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        Program again(home, bundle);
        ASSERT_FALSE(again.main.isEmpty());
        EXPECT_EQ(settledPlace(again.main), main);
        const QString window = again.openSettings();
        ASSERT_FALSE(window.isEmpty());
        EXPECT_EQ(settledPlace(window), settings);
        ASSERT_TRUE(again.quit());
    }
}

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
