// A -labedit or -relink of a bundle that a live Wendlow window has open was reported saved and then
// silently undone by the window's next save. With the shipped program's window holding the bundle, both
// commands are refused and write nothing; once the window has quit, they work.
#include "core/storage/project_bundle.h"
#include "support/corvelle_process.h"
#include "support/media_fixture.h"
#include "support/storage_fixtures.h"
#include "support/wait_until.h"
#include "support/x11_driving.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace corvelle;

TEST(WindowLockCommands, ACommandIsRefusedWhileAWindowHasTheProjectOpen)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Open.corvelle"));
    test::MediaFixtureOptions options;
    options.seconds = 3;
    // No microphone: the window's own voice detection would save project.json at a time of its choosing.
    options.audio = false;
    ASSERT_TRUE(test::writeMediaBundle(bundle, options));
    const QString video = dir.filePath(QStringLiteral("other.mov"));
    ASSERT_TRUE(test::makeTestVideo(video));
    const QString json = bundle + QStringLiteral("/project.json");
    const QString screen = bundle + QStringLiteral("/screen.mov");

    const QString home = dir.filePath(QStringLiteral("home"));
    QProcessEnvironment environment = test::privateProgramEnvironment(home);
    QDir().mkpath(home + QStringLiteral("/xdg_config_home/Wendlow"));
    test::writeFile(home + QStringLiteral("/xdg_config_home/Wendlow/Wendlow.json"), R"({"onboarding.welcomeSeen": true})");
    QProcess window;
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(CORVELLE_BINARY_DIR "/bin/corvelle"), {QStringLiteral("-open"), bundle});
    ASSERT_TRUE(window.waitForStarted());
    // The window holds the bundle once its lock names it.
    const auto held = [&] {
        return test::readAll(bundle + QStringLiteral("/window.lock")).startsWith(QByteArray::number(window.processId()) + '\n');
    };
    ASSERT_TRUE(test::waitUntil(held, 30000));
    QString main;
    ASSERT_TRUE(test::waitUntil([&] {
        test::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(window.processId()), QStringLiteral("--name"), QStringLiteral("^Wendlow")},
            &main);
        return !main.trimmed().isEmpty();
    }, 30000));

    const QByteArray jsonBefore = test::readAll(json);
    const QByteArray screenBefore = test::readAll(screen);
    const QString refusal = QStringLiteral(" failed: “Open.corvelle” is open in a Wendlow window; close it first.\n");
    test::CorvelleRun run = test::runCorvelle({QStringLiteral("-labedit"), bundle, QStringLiteral("cut:1:2")}, 60000);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QStringLiteral("labedit") + refusal);
    run = test::runCorvelle({QStringLiteral("-relink"), bundle, video}, 60000);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QStringLiteral("relink") + refusal);
    EXPECT_EQ(test::readAll(json), jsonBefore);
    EXPECT_EQ(test::readAll(screen), screenBefore);
    EXPECT_TRUE(held());

    // Ctrl+Q in the window, as a user quits it; then the commands work.
    test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main.split(QLatin1Char('\n')).first()});
    test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(window.waitForFinished(10000));
    EXPECT_EQ(window.exitCode(), 0);
    run = test::runCorvelle({QStringLiteral("-labedit"), bundle, QStringLiteral("cut:1:2")}, 60000);
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("saved;"))) << run.out.toStdString();
    EXPECT_EQ(ProjectBundle(bundle).readProject().edits.cuts.size(), 1);
    run = test::runCorvelle({QStringLiteral("-relink"), bundle, video}, 60000);
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    EXPECT_EQ(test::readAll(screen), test::readAll(video));
}
