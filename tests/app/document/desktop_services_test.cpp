/*
 * Checks the desktop helper against a live clipboard and a session bus that the second test starts
 * for itself. Copying is verified by reading the clipboard back in the formats other programs
 * would ask for. Revealing is tried twice on that bus: first while nobody owns the file manager's
 * name, so the folder goes to the injected URL opener, then with the stub registered, so the call
 * lands in its list. That order matters, because the fallback can be seen only before the name is
 * claimed.
 */
#include "app/document/desktop_services.h"

#include "player_test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

using namespace corvelle;
using corvelle::test::waitUntil;

namespace {

// Stands in for the file manager on a private session bus.
class FileManagerStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per call, so comparing the whole list also catches a repeated request.
    QList<QStringList> shown;
public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

} // namespace

TEST(DesktopServices, CopiesTheFileAsAFileAndTextAsText)
{
    SystemDesktopServices desktop;
    desktop.copyFile(QStringLiteral("/videos/Wendlow/Demo 2.mp4"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{ QUrl::fromLocalFile(QStringLiteral("/videos/Wendlow/Demo 2.mp4")) });
    // This format is a verb line followed by percent-encoded URIs, which is why the space in the
    // name becomes %20.
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
        QByteArray("copy\nfile:///videos/Wendlow/Demo%202.mp4"));

    desktop.copyText(QStringLiteral("Couldn't write the file: disk full"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Couldn't write the file: disk full"));
    // Text replaces the clipboard's contents, so the file's URL from the first copy must be gone.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->urls().isEmpty());
}

TEST(DesktopServices, RevealAsksTheFileManagerElseOpensTheFolder)
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Qt connects to the session bus once per process, so the address has to be in place before
    // the first use.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    SystemDesktopServices desktop;
    QList<QUrl> opened;
    desktop.setUrlOpener([&](const QUrl &url) { opened << url; });

    // Nobody owns the file manager's name yet: the folder opens instead.
    desktop.reveal(QStringLiteral("/videos/Wendlow/Demo.mp4"));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 6000));
    EXPECT_EQ(opened, QList<QUrl>{ QUrl::fromLocalFile(QStringLiteral("/videos/Wendlow")) });

    QDBusConnection owner = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("file-manager"));
    ASSERT_TRUE(owner.isConnected());
    FileManagerStub fileManager;
    // The object is exported before the name is claimed, so a caller that sees the name can
    // already reach it.
    ASSERT_TRUE(owner.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    opened.clear();
    desktop.reveal(QStringLiteral("/videos/Wendlow/Demo.mp4"));
    ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }, 6000));
    EXPECT_EQ(fileManager.shown, QList<QStringList>{ { QStringLiteral("file:///videos/Wendlow/Demo.mp4") } });
    // Leaves time for a late fallback to show itself before the list is checked.
    test::spin(200);
    EXPECT_TRUE(opened.isEmpty()) << "the file manager took it";

    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    bus.terminate();
    bus.waitForFinished();
}

#include "desktop_services_test.moc"
