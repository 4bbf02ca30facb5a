/*
 * Reads the state of four permissions through probes, publishes it as a status map and reacts to
 * the user's requests to grant one. A refresh turns a raw reading into statuses and hands them to
 * setStatus, which signals only on change; it runs at creation, after a request, and in the
 * background when the application becomes active. A request can open the desktop's settings or
 * probe a device again on a worker. Freezing stops readings from replacing the statuses, while
 * setStatus itself does not check for it.
 */
#include "app/state/permission_center.h"

#include "app/platform/settings_store.h"
#include "app/state/permission_settings_opener.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QProcess>
#include <QPromise>
#include <QSettings>
#include <QThreadPool>

namespace corvelle {

namespace {

const QString settingsScheme = QStringLiteral("x-wendlow-settings");

const char *anchorOf(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screen:
        return "Privacy_ScreenCapture";
    case PermissionKind::camera:
        return "Privacy_Camera";
    case PermissionKind::microphone:
        return "Privacy_Microphone";
    case PermissionKind::input:
        return "Privacy_ListenEvent";
    }
    return "";
}

PermissionStatus statusOf(DeviceAccess access)
{
    switch (access) {
    case DeviceAccess::granted:
        return PermissionStatus::granted;
    case DeviceAccess::denied:
        return PermissionStatus::denied;
    case DeviceAccess::notDetermined:
        break;
    }
    return PermissionStatus::notDetermined;
}

bool askedScreen()
{
    return SettingsStore::readBool(QSettings(), PermissionCenter::askedScreenKey).value_or(false);
}

// What the probes say; the screen's "denied" needs the asked flag, read on the GUI thread.
struct Reading {
    bool screen = false;
    DeviceAccess camera = DeviceAccess::notDetermined;
    DeviceAccess microphone = DeviceAccess::notDetermined;
    bool input = false;
};

// Touches nothing but the probes, so it can run on a worker; the values land in Reading's fields
// in the order declared.
Reading read(PermissionProbes &probes)
{
    return { probes.screenCapture(), probes.camera(), probes.microphone(), probes.inputMonitoring() };
}

PermissionCenter::StatusMap statusOf(const Reading &reading)
{
    PermissionCenter::StatusMap status;
    if (reading.screen)
        status.insert(PermissionKind::screen, PermissionStatus::granted);
    else
        status.insert(PermissionKind::screen, askedScreen() ? PermissionStatus::denied : PermissionStatus::notDetermined);
    status.insert(PermissionKind::camera, statusOf(reading.camera));
    status.insert(PermissionKind::microphone, statusOf(reading.microphone));
    // A false reading gives notDetermined, never denied; only the screen has an asked flag to tell
    // the two apart.
    status.insert(PermissionKind::input, reading.input ? PermissionStatus::granted : PermissionStatus::notDetermined);
    return status;
}

} // namespace

QString permissionTitle(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screen:
        return QStringLiteral("Screen Recording");
    case PermissionKind::camera:
        return QStringLiteral("Camera");
    case PermissionKind::microphone:
        return QStringLiteral("Microphone");
    case PermissionKind::input:
        return QStringLiteral("Input Monitoring");
    }
    return {};
}

QString notFoundText(PermissionKind kind)
{
    if (kind == PermissionKind::microphone)
        return QStringLiteral("No sound server found. Start it, then click Allow.");
    // Every kind other than the microphone gets the camera text, so this fits only the two device
    // kinds that setNotFound marks.
    return QStringLiteral("No camera found. Connect one, then click Allow.");
}

QUrl settingsURL(PermissionKind kind)
{
    return QUrl(settingsScheme + QLatin1Char(':') + QLatin1String(anchorOf(kind)));
}

std::optional<PermissionKind> permissionKindOfSettingsURL(const QUrl &url)
{
    for (const PermissionKind kind : allCases<PermissionKind>()) {
        // Compares whole URLs built by settingsURL, so the two stay in step when an anchor
        // changes, and any extra part in the URL leads to nullopt.
        if (url == settingsURL(kind))
            return kind;
    }
    return std::nullopt;
}

PermissionCenter::PermissionCenter(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Empty services get their defaults before the refresh at the end, which already calls the
    // probes.
    if (!m_services.probes)
        m_services.probes = std::make_shared<SystemPermissionProbes>();
    if (!m_services.openSettings)
        m_services.openSettings = [](const QUrl &url) { PermissionSettingsOpener().open(url); };
    if (!m_services.startProgram)
        m_services.startProgram = [](const QString &program, const QStringList &arguments) {
            // Detached, so the new program outlives this process.
            return QProcess::startDetached(program, arguments);
        };
    if (!m_services.quit)
        m_services.quit = [] { QCoreApplication::quit(); };
    // A permission changed in the desktop's settings shows when the user comes back.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Without a GUI application the cast gives null, and no reading follows activation.
        connect(
            application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refreshInBackground();
            });
    }
    refresh();
}

PermissionCenter::~PermissionCenter() = default;

void PermissionCenter::setStatus(const StatusMap &status)
{
    // Runs before the comparison, so a known camera or microphone loses its not-found mark even
    // when the map is unchanged. An undetermined one keeps its mark.
    for (const PermissionKind kind : { PermissionKind::camera, PermissionKind::microphone })
        if (status.value(kind, PermissionStatus::notDetermined) != PermissionStatus::notDetermined)
            setNotFound(kind, false);
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void PermissionCenter::setFrozen(bool frozen)
{
    if (frozen == m_frozen)
        return;
    // Unfreezing reads nothing by itself: the old statuses stand until the next refresh.
    m_frozen = frozen;
    Q_EMIT frozenChanged();
}

bool PermissionCenter::screenGranted() const
{
    return m_status.value(PermissionKind::screen, PermissionStatus::notDetermined)
        == PermissionStatus::granted;
}

void PermissionCenter::refresh()
{
    if (m_frozen)
        return;
    setStatus(statusOf(read(*m_services.probes)));
}

void PermissionCenter::refreshInBackground()
{
    if (m_frozen)
        return;
    // The probes are shared, not the center: the work never touches this object.
    m_reading.run(
        this, [probes = m_services.probes] { return read(*probes); },
        [this](const Reading &reading) {
            // A harness preset written while the reading was in flight wins over it.
            if (!m_frozen)
                setStatus(statusOf(reading));
        });
}

void PermissionCenter::openSettings(PermissionKind kind)
{
    m_services.openSettings(settingsURL(kind));
}

void PermissionCenter::request(PermissionKind kind)
{
    PermissionProbes &probes = *m_services.probes;
    switch (kind) {
    case PermissionKind::screen:
        // There is no prompt to show: the first unsuccessful request only marks that we asked, the
        // second sends the user to the settings.
        if (!probes.screenCapture()) {
            // The flag is tested before it is set. The first failed request finds false and stores
            // true, and the refresh below then turns notDetermined into denied; the second finds
            // true and opens the settings.
            if (askedScreen())
                m_services.openSettings(settingsURL(kind));
            QSettings().setValue(askedScreenKey, true);
        }
        break;
    case PermissionKind::camera:
    case PermissionKind::microphone: {
        const DeviceAccess access = kind == PermissionKind::camera ? probes.camera() : probes.microphone();
        // There is no prompt to show: an undetermined camera is one with no device node, an undetermined
        // microphone one with no sound server.
        if (!m_frozen)
            setNotFound(kind, access == DeviceAccess::notDetermined);
        // Granted and denied both lead to the settings, where access can be changed; only an
        // undetermined device is probed again.
        if (access == DeviceAccess::notDetermined)
            askOnWorker(kind);
        else
            m_services.openSettings(settingsURL(kind));
        break;
    }
    case PermissionKind::input:
        if (!probes.inputMonitoring())
            m_services.openSettings(settingsURL(kind));
        break;
    }
    // Does not wait for the worker started above, which brings one more refresh when it finishes.
    refresh();
}

void PermissionCenter::askOnWorker(PermissionKind kind)
{
    // The watcher belongs to this object, so an answer that comes after it is gone is dropped.
    auto promise = std::make_shared<QPromise<void>>();
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        // Deleted later because this runs inside the watcher's own signal.
        watcher->deleteLater();
        refresh();
    });
    // Set after the connection is made, so that a quick finish cannot be missed.
    watcher->setFuture(promise->future());
    promise->start();
    // The lambda holds the probes and the promise by shared pointer, so both live until the task
    // ends even if this object is gone first.
    QThreadPool::globalInstance()->start([probes = m_services.probes, promise, kind] {
        // The answer is dropped; the refresh after the finish reads the device again.
        if (kind == PermissionKind::camera)
            probes->camera();
        else
            probes->microphone();
        promise->finish();
    });
}

void PermissionCenter::setNotFound(PermissionKind kind, bool notFound)
{
    // Signals only on a real change: marking a kind twice emits once.
    if (notFound == m_notFound.contains(kind))
        return;
    if (notFound)
        m_notFound.insert(kind);
    else
        m_notFound.remove(kind);
    Q_EMIT notFoundChanged();
}

void PermissionCenter::relaunch()
{
    // The first argument is the program's own name, so it is left out: "app --x" passes on only
    // "--x".
    m_services.startProgram(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    // Quit whether or not the new instance started, after this call has returned.
    QMetaObject::invokeMethod(
        this, [quit = m_services.quit] { quit(); }, Qt::QueuedConnection);
}

} // namespace corvelle
