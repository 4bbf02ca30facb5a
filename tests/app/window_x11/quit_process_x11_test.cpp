// The shipped program, started on a project with a private HOME and driven from outside with xdotool as
// a user would (Ctrl+, for Settings, Ctrl+Q): it ends when asked to quit, whichever of its windows is
// active, by Ctrl+Q or SIGTERM, within 3 s with status 0; and its windows come back where they were
// after a restart.
#include "tests/support/media_fixture.h"
#include "tests/support/x11_driving.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using corvelle::test::xdotool;

namespace {

QString xdotoolOut(const QStringList &arguments)
{
    QString out;
    xdotool(arguments, &out);
    return out.trimmed();
}

// The welcome was seen, so the window opens on the project; a later launch keeps what the last wrote.
QProcessEnvironment privateEnvironment(const QString &root)
{
    const QProcessEnvironment environment = corvelle::test::privateProgramEnvironment(root);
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
        const QString found = xdotoolOut({ QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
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
    // Ctrl+Q, or SIGTERM: whether the program ended within 3 s, with status 0.
    bool quit(bool sigterm = false)
    {
        if (sigterm)
            process.terminate();
        else
            xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+q") });
        if (process.waitForFinished(3000))
            return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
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
        // Closed once the program has taken its window down.
        QElapsedTimer closing;
        closing.start();
        while (closing.elapsed() < 20000 && clientPlace(window).x() >= 0
               && !xdotoolOut({ QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(first.process.processId()), QStringLiteral("--name"),
                      QStringLiteral("^Settings") }).isEmpty())
            QThread::msleep(50);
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
        Program program(dir.filePath(QStringLiteral("home")), bundle);
        ASSERT_FALSE(program.main.isEmpty());
        if (c.settings) {
            const QString settings = program.openSettings();
            ASSERT_FALSE(settings.isEmpty());
            xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), settings });
            ASSERT_EQ(xdotoolOut({ QStringLiteral("getactivewindow") }), settings);
        }
        EXPECT_TRUE(program.quit(c.sigterm));
    }
}
