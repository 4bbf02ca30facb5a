/*
 * Turns a settings link into a permission kind, then walks a small table of desktop settings
 * programs and starts the first matching one that can be found and launched. When no row works
 * out, a help window with text for that kind is shown. Finding, starting and showing go through
 * three callables that the constructor fills in where the caller left them empty, so the other
 * methods call them without a check.
 */
#include "app/state/permission_settings_opener.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace corvelle {

namespace {

// One way to reach a section: the executable's bare name, the permission it serves and the
// arguments that select the section. Several rows may serve one kind, and their order is the order
// of preference.
struct SettingsProgram {
    const char *program;
    PermissionKind kind;
    QStringList arguments;
};

// Sections that exist: GNOME has camera and microphone privacy panels, Plasma a sound module. Screen
// capture and input on X11 have no switch anywhere, so those get the help text.
const QList<SettingsProgram> &settingsPrograms()
{
    // Built on the first call and kept for the run. The microphone has two rows, so where both
    // programs are installed gnome-control-center is tried first.
    static const QList<SettingsProgram> programs {
        { "gnome-control-center", PermissionKind::camera, { QStringLiteral("camera") } },
        { "gnome-control-center", PermissionKind::microphone, { QStringLiteral("microphone") } },
        { "systemsettings", PermissionKind::microphone, { QStringLiteral("kcm_pulseaudio") } },
    };
    return programs;
}

void showHelpWindow(const QString &title, const QString &text)
{
    // show() returns at once, without the nested event loop of exec(), so the box has to live on
    // the heap to outlast this function.
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok);
    // The box has no parent and its pointer is not kept, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("permissionHelp"));
    box->show();
}

} // namespace

PermissionSettingsOpener::PermissionSettingsOpener(Services services)
    : m_services(std::move(services))
{
    // Each default goes in only where the caller supplied nothing, so one callable can be replaced
    // while the others stay real. Calling an empty std::function would throw
    // std::bad_function_call.
    if (!m_services.findProgram)
        m_services.findProgram = [](const QString &name) { return QStandardPaths::findExecutable(name); };
    if (!m_services.startProgram)
        m_services.startProgram = [](const QString &program, const QStringList &arguments) {
            // Detached, so the settings program keeps running after this application quits. The
            // result tells only that it started, not that it reached the section.
            return QProcess::startDetached(program, arguments);
        };
    if (!m_services.showHelp)
        m_services.showHelp = showHelpWindow;
}

void PermissionSettingsOpener::open(const QUrl &url) const
{
    const std::optional<PermissionKind> kind = permissionKindOfSettingsURL(url);
    if (!kind)
        return;
    for (const SettingsProgram &entry : settingsPrograms()) {
        if (entry.kind != *kind)
            continue;
        const QString program = m_services.findProgram(QString::fromLatin1(entry.program));
        // A missing program and a failed start count alike: the loop moves on. For a microphone
        // link without gnome-control-center, the first lookup gives an empty path and
        // systemsettings is tried next with kcm_pulseaudio.
        if (!program.isEmpty() && m_services.startProgram(program, entry.arguments))
            return;
    }
    m_services.showHelp(helpTitle(*kind), helpText(*kind));
}

void PermissionSettingsOpener::openSpeechHelp() const
{
    m_services.showHelp(speechHelpTitle(), speechHelpText());
}

QString PermissionSettingsOpener::speechHelpTitle()
{
    return QStringLiteral("Speech recognition");
}

QString PermissionSettingsOpener::speechHelpText()
{
    return QStringLiteral("Captions and filler-word removal need on-device speech recognition. Install the "
                          "English speech model (the pocketsphinx-en-us package), then come back.");
}

QString PermissionSettingsOpener::helpTitle(PermissionKind kind)
{
    // Without a default label, a compiler that checks enum switches can point out a kind added
    // later. The return below the switch covers values outside the enum.
    switch (kind) {
    case PermissionKind::screen:
        return QStringLiteral("Screen recording");
    case PermissionKind::camera:
        return QStringLiteral("Camera");
    case PermissionKind::microphone:
        return QStringLiteral("Microphone");
    case PermissionKind::input:
        return QStringLiteral("Input monitoring");
    }
    return {};
}

QString PermissionSettingsOpener::helpText(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screen:
        return QStringLiteral("Wendlow records the screen through the X server (with the RandR, XFixes and "
                              "MIT-SHM extensions). Log in to an X11 session rather than Wayland, then open "
                              "Wendlow again.");
    case PermissionKind::camera:
        return QStringLiteral("Wendlow couldn't open a camera. Connect one and make sure your user may use "
                              "video devices (on most systems: member of the \u201Cvideo\u201D group), then "
                              "try again.");
    case PermissionKind::microphone:
        return QStringLiteral(
            "Wendlow couldn't connect to the sound server. Make sure PulseAudio or PipeWire "
            "runs for your user and lets Wendlow connect, then try again.");
    case PermissionKind::input:
        return QStringLiteral("Wendlow reads mouse and keyboard input through the X server's XInput2 "
                              "extension. Log in to an X11 session rather than Wayland, then open Wendlow "
                              "again.");
    }
    return {};
}

} // namespace corvelle
