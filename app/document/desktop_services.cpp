/*
 * Connects the app to the desktop: clipboard, file manager, browser and event sounds. Callers go
 * through DesktopServices::current(), which gives an installed replacement or else the system
 * version. Work that could block is moved off the caller's path, to an asynchronous D-Bus call or
 * a pool thread, and holds copies of what it needs, so it can finish after the services are gone.
 */
#include "app/document/desktop_services.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QThreadPool>
#include <QUuid>

#include <canberra.h>

#include <mutex>

#ifndef CORVELLE_UPLOAD_PAGE_URL
#define CORVELLE_UPLOAD_PAGE_URL ""
#endif

namespace corvelle {

namespace {

// Not owned: whoever installs an object keeps it alive until it is replaced, and installing null
// brings the system version back.
DesktopServices *installedServices = nullptr;

} // namespace

DesktopServices &DesktopServices::current()
{
    if (installedServices)
        return *installedServices;
    static SystemDesktopServices system;
    return system;
}

void DesktopServices::install(DesktopServices *services)
{
    installedServices = services;
}

QString DesktopServices::uploadPageAddress()
{
    // Tests whether the variable is set, not what it holds, so one set to nothing still overrides
    // the built-in address.
    if (qEnvironmentVariableIsSet("UploadPageURL"))
        return qEnvironmentVariable("UploadPageURL");
    return QStringLiteral(CORVELLE_UPLOAD_PAGE_URL);
}

// One libcanberra context for the run, made on first use.
struct SystemDesktopServices::Sounds {
    std::mutex lock;
    ca_context *context = nullptr;
    bool tried = false;

    ~Sounds()
    {
        if (context)
            ca_context_destroy(context);
    }

    // The lock keeps two pool threads from creating the context at once. `tried` is set before the
    // attempt, so a failure isn't repeated and later sounds are silently skipped.
    void play(const QByteArray &eventId)
    {
        std::lock_guard guard(lock);
        if (!tried) {
            tried = true;
            if (ca_context_create(&context) != CA_SUCCESS)
                context = nullptr;
            else
                ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Wendlow", nullptr);
        }
        if (context)
            ca_context_play(context, 0, CA_PROP_EVENT_ID, eventId.constData(), nullptr);
    }
};

SystemDesktopServices::SystemDesktopServices()
    : m_opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_sounds(std::make_shared<Sounds>())
{
}

SystemDesktopServices::~SystemDesktopServices() = default;

void SystemDesktopServices::copyFile(const QString &path)
{
    // Made absolute because the program that pastes has its own working directory.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    auto *data = new QMimeData;
    data->setUrls({ url });
    // GNOME and most file managers paste files from this list.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of the data, so it isn't deleted here.
    clipboard->setMimeData(data);
}

void SystemDesktopServices::copyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Asks the file manager to show the file itself. Without a session bus, or when the call fails,
// the containing folder is opened instead.
void SystemDesktopServices::reveal(const QString &path)
{
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_opener(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(file.absoluteFilePath()).toString() } << QString();
    // Asynchronous, so a slow or missing file manager never stalls the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // Copied so that the callback doesn't need `this`, as the reply can take up to 5 seconds.
    const auto opener = m_opener;
    // The watcher is its own context and deletes itself once the reply, an error or the timeout
    // has arrived.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, opener, folder] {
        if (watcher->isError())
            opener(folder);
        watcher->deleteLater();
    });
}

void SystemDesktopServices::openUrl(const QUrl &url)
{
    m_opener(url);
}

void SystemDesktopServices::playSound(const QString &eventId)
{
    // Connecting to the sound server can take a moment: never on the GUI thread.
    // The task shares the context, so it may outlive these services.
    std::shared_ptr<Sounds> sounds = m_sounds;
    const QByteArray id = eventId.toUtf8();
    QThreadPool::globalInstance()->start([sounds, id] { sounds->play(id); });
}

} // namespace corvelle
