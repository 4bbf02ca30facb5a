/*
 * Finds out what the program may use by trying it: it connects to the X server and asks for
 * extensions, opens each video node, and connects to the sound server. The functions in
 * PermissionProbe do the work and keep no results between calls; the SystemPermissionProbes
 * methods only pass them the stored options. For cameras and sound, trying is kept apart from
 * judging: the classify functions turn plain error codes into a verdict.
 */
#include "app/platform/permission_probes.h"

#include "app/platform/x11_connection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/mainloop.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace corvelle {

namespace PermissionProbe {

bool x11ScreenCapture(const QString &display)
{
    const X11Connection connection(display);
    if (!connection.isValid())
        return false;
    // Ask for all three before reading the first answer.
    for (xcb_extension_t *extension : { &xcb_randr_id, &xcb_xfixes_id, &xcb_shm_id })
        xcb_prefetch_extension_data(connection.get(), extension);
    return hasExtension(connection.get(), &xcb_randr_id) && hasExtension(connection.get(), &xcb_xfixes_id)
        && hasExtension(connection.get(), &xcb_shm_id);
}

bool x11InputMonitoring(const QString &display)
{
    const X11Connection connection(display);
    if (!connection.isValid() || !hasExtension(connection.get(), &xcb_input_id))
        return false;
    // The request names version 2.2 as the one this client speaks, and the reply carries the
    // version the server settles on. A failed request gives a null reply, which counts as no.
    const xcb_input_xi_query_version_cookie_t cookie = xcb_input_xi_query_version(connection.get(), 2, 2);
    const X11Reply<xcb_input_xi_query_version_reply_t> reply(
        xcb_input_xi_query_version_reply(connection.get(), cookie, nullptr));
    return reply && reply->major_version >= 2;
}

// One usable node decides at once, whatever the others say: {EACCES, EBUSY} is granted, {ENOENT,
// EACCES} is denied, and {ENOENT} or an empty list is notDetermined.
DeviceAccess classifyCameraNodes(const QList<int> &openErrors)
{
    bool anyPresent = false;
    for (const int error : openErrors) {
        if (error == ENOENT || error == ENODEV || error == ENXIO)
            continue;
        anyPresent = true;
        if (error != EACCES && error != EPERM)
            return DeviceAccess::granted;
    }
    return anyPresent ? DeviceAccess::denied : DeviceAccess::notDetermined;
}

DeviceAccess v4l2Camera(const QString &deviceFolder)
{
    static const QRegularExpression nodeName(QStringLiteral("^video[0-9]+$"));
    // QDir::System is needed because Qt lists device nodes as system files; without it they would
    // be left out.
    const QStringList names = QDir(deviceFolder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    QList<int> errors;
    for (const QString &name : names) {
        if (!nodeName.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(QDir(deviceFolder).filePath(name));
        // O_NONBLOCK keeps the open from waiting on the device, and O_CLOEXEC keeps the descriptor
        // out of programs started meanwhile.
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            // Zero is none of the errors that classifyCameraNodes() singles out, so it counts as
            // granted.
            errors.append(0);
        } else {
            errors.append(errno);
        }
    }
    return classifyCameraNodes(errors);
}

DeviceAccess classifyPulseFailure(int pulseError)
{
    // Any other code, such as a refused connection when no server listens, says nothing about
    // permission.
    return pulseError == PA_ERR_ACCESS ? DeviceAccess::denied : DeviceAccess::notDetermined;
}

DeviceAccess pulseMicrophone(const QString &server, int timeoutMs)
{
    // A plain mainloop runs on the calling thread, so this function blocks until there is a
    // verdict or the time is up.
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return DeviceAccess::notDetermined;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Wendlow");
    DeviceAccess access = DeviceAccess::notDetermined;
    if (context) {
        // Held in a variable so that the pointer from constData() stays valid during the connect
        // call.
        const QByteArray name = server.toLocal8Bit();
        // No autospawn: a probe must not start a sound server.
        if (pa_context_connect(
                context, server.isEmpty() ? nullptr : name.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
            < 0) {
            access = classifyPulseFailure(pa_context_errno(context));
        } else {
            const QDeadlineTimer deadline(timeoutMs);
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY) {
                    access = DeviceAccess::granted;
                    break;
                }
                if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
                    access = classifyPulseFailure(pa_context_errno(context));
                    break;
                }
                const qint64 remainingMs = deadline.remainingTime();
                // The mainloop takes microseconds: 250 ms left become 250000. Running out of time
                // or a loop error leaves the verdict at notDetermined.
                if (remainingMs <= 0 || pa_mainloop_prepare(loop, static_cast<int>(remainingMs * 1000)) < 0
                    || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                    break;
            }
        }
        // The context uses the loop's API, so it is released before the loop is freed.
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return access;
}

} // namespace PermissionProbe

bool SystemPermissionProbes::screenCapture()
{
    return PermissionProbe::x11ScreenCapture(m_options.display);
}

DeviceAccess SystemPermissionProbes::camera()
{
    return PermissionProbe::v4l2Camera(m_options.deviceFolder);
}

DeviceAccess SystemPermissionProbes::microphone()
{
    return PermissionProbe::pulseMicrophone(m_options.pulseServer, m_options.pulseTimeoutMs);
}

bool SystemPermissionProbes::inputMonitoring()
{
    return PermissionProbe::x11InputMonitoring(m_options.display);
}

} // namespace corvelle
