// One Wendlow per user and display: the first claim listens, a later one hands over its request, and a
// socket left by a killed instance does not stop the next start.
#include "app/state/single_instance.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvelle;

namespace {

// Claims on another thread: the claim blocks on the answer, which the first instance gives from this
// thread's event loop.
SingleInstance::Outcome claimBeside(const QString &path, const QString &openPath)
{
    std::atomic<bool> done = false;
    SingleInstance::Outcome outcome = SingleInstance::Outcome::alone;
    std::thread thread([&] {
        SingleInstance later(path);
        outcome = later.claim(openPath);
        done = true;
    });
    test::waitUntil([&] { return done.load(); });
    thread.join();
    return outcome;
}

} // namespace

TEST(SingleInstance, ALaterLaunchHandsItsOpenPathToTheFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendlow-test"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim(QString()), SingleInstance::Outcome::first);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    EXPECT_EQ(claimBeside(path, QStringLiteral("/projects/Tour “1”.corvelle")), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE(test::waitUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0][0].toString(), QStringLiteral("/projects/Tour “1”.corvelle"));

    EXPECT_EQ(claimBeside(path, QString()), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE(test::waitUntil([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked[1][0].toString(), QString());
}

TEST(SingleInstance, ASocketLeftByAKilledInstanceIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wendlow-test"));
    // What a killed instance leaves: a bound socket file no one listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance next(path);
    EXPECT_EQ(next.claim(QString()), SingleInstance::Outcome::first);
    EXPECT_EQ(claimBeside(path, QString()), SingleInstance::Outcome::handedOver);
}

TEST(SingleInstance, TheSocketIsNamedFromTheUserAndTheDisplayInTheRuntimeFolder)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7.0");
    const QString path = SingleInstance::socketPath();
    qputenv("DISPLAY", ":8");
    const QString other = SingleInstance::socketPath();
    qputenv("DISPLAY", saved);
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/wendlow-"))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("-_7.0"))) << path.toStdString();
    EXPECT_NE(path, other);
}
