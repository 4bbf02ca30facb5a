#pragma once

#include <QList>
#include <QString>

namespace corvelle {

// How far the platform lets the application use a capture device.
enum class DeviceAccess { granted, denied, notDetermined };

// What the platform lets the application do, asked afresh on every call. Implementations are safe to
// call from any thread, so a slow question can go to a worker.
class PermissionProbes {
public:
    virtual ~PermissionProbes() = default;
    // An X display with the RandR, XFixes and MIT-SHM extensions.
    virtual bool screenCapture() = 0;
    // V4L2 camera nodes: one that opens grants, EACCES on every one denies, none is undetermined.
    virtual DeviceAccess camera() = 0;
    // PulseAudio: a connection grants, a refused one denies, no server is undetermined.
    virtual DeviceAccess microphone() = 0;
    // XInput2 on the X display (raw input events).
    virtual bool inputMonitoring() = 0;
};

// The probes of this computer, through xcb, the /dev/video* nodes and libpulse.
class SystemPermissionProbes : public PermissionProbes {
public:
    struct Options {
        QString display; // empty: $DISPLAY
        QString deviceFolder = QStringLiteral("/dev");
        QString pulseServer; // empty: libpulse's default ($PULSE_SERVER, ...)
        int pulseTimeoutMs = 1000;
    };

    SystemPermissionProbes() = default;
    explicit SystemPermissionProbes(Options options)
        : m_options(std::move(options))
    {
    }

    bool screenCapture() override;
    DeviceAccess camera() override;
    DeviceAccess microphone() override;
    bool inputMonitoring() override;

private:
    Options m_options;
};

namespace PermissionProbe {

bool x11ScreenCapture(const QString &display);
bool x11InputMonitoring(const QString &display);
// Opens every "video<N>" node in the folder for a moment.
DeviceAccess v4l2Camera(const QString &deviceFolder);
// The verdict from the errno of opening each node (0 when it opened). Nodes that vanished meanwhile do
// not count; a busy node is one the user may use.
DeviceAccess classifyCameraNodes(const QList<int> &openErrors);
DeviceAccess pulseMicrophone(const QString &server, int timeoutMs);
// The verdict from a failed connection's libpulse error code.
DeviceAccess classifyPulseFailure(int pulseError);

} // namespace PermissionProbe

} // namespace corvelle
