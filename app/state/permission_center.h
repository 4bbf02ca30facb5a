#pragma once

#include "app/platform/latest_result.h"
#include "app/platform/permission_probes.h"
#include "core/model/enum_strings.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace corvelle {

enum class PermissionKind { screen, camera, microphone, input };
template <> struct EnumTraits<PermissionKind> {
    static constexpr std::array cases { PermissionKind::screen, PermissionKind::camera,
        PermissionKind::microphone, PermissionKind::input };
    static constexpr std::array raw { "screen", "camera", "microphone", "input" };
};

enum class PermissionStatus { granted, denied, notDetermined };

// Our own link to a privacy section ("x-wendlow-settings:Privacy_Camera"); the settings opener turns it
// into the desktop's settings program or the permission's help text.
QUrl settingsURL(PermissionKind kind);
// "Screen Recording", "Camera", "Microphone", "Input Monitoring".
QString permissionTitle(PermissionKind kind);
// What the camera or microphone row says in place of its detail while notFound() holds for it.
QString notFoundText(PermissionKind kind);
// The kind a settings link names, or nothing for any other link.
std::optional<PermissionKind> permissionKindOfSettingsURL(const QUrl &url);

// Whether the application may capture the screen, use the camera and microphone and read input, and
// the one place that asks for them. Statuses change only through refresh() (or the state harness's
// setStatus) and are published together. GUI thread only; the camera and microphone questions of a
// request go to a worker and come back through refresh().
class PermissionCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(StatusMap status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool frozen READ frozen WRITE setFrozen NOTIFY frozenChanged)
    Q_PROPERTY(bool screenGranted READ screenGranted NOTIFY statusChanged)

public:
    using StatusMap = QMap<PermissionKind, PermissionStatus>;

    // Seams: the probes, the opener of settings links, starting a program, and the quit request.
    struct Services {
        std::shared_ptr<PermissionProbes> probes;
        std::function<void(const QUrl &)> openSettings;
        std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
        std::function<void()> quit;
    };

    // True once screen capture was asked for and not granted.
    static inline const QString askedScreenKey = QStringLiteral("onboarding.askedScreen");

    explicit PermissionCenter(Services services = {}, QObject *parent = nullptr);
    ~PermissionCenter() override;

    StatusMap status() const { return m_status; }
    // For the state harness, which then freezes the statuses it wrote.
    void setStatus(const StatusMap &status);
    bool frozen() const { return m_frozen; }
    void setFrozen(bool frozen);
    bool screenGranted() const;
    // True once a request for the camera or microphone found nothing to ask (an undetermined camera here
    // is one with no device node, an undetermined microphone one with no sound server to reach), until a
    // reading finds it; the permission rows then say so.
    bool notFound(PermissionKind kind) const { return m_notFound.contains(kind); }

    // Reads all four statuses again; nothing while frozen. Blocks: the probes open every camera node,
    // wait for PulseAudio and connect to X.
    void refresh();
    // The same reading on the thread pool, newest answer only, published on the GUI thread; an answer
    // that arrives after the statuses were frozen is dropped. For timers and other repeated readings.
    void refreshInBackground();
    // Asks for one permission, or opens its settings section when asking no longer helps; refreshes
    // before it returns.
    void request(PermissionKind kind);
    // Opens the settings section of one permission through the settings opener.
    void openSettings(PermissionKind kind);
    // Starts the program again with the same arguments, then asks the application to quit (through
    // its quit decision, which may keep it running).
    void relaunch();

Q_SIGNALS:
    void statusChanged();
    void frozenChanged();
    void notFoundChanged();

private:
    void askOnWorker(PermissionKind kind);
    void setNotFound(PermissionKind kind, bool notFound);

    Services m_services;
    StatusMap m_status;
    bool m_frozen = false;
    QSet<PermissionKind> m_notFound;
    LatestResult m_reading;
};

} // namespace corvelle
