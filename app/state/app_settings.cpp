/*
 * Keeps the user's preferences in members backed by QSettings and copies them into new projects.
 * The constructor loads the members once; a setter then updates the member, the store and the
 * listeners in that order, so a handler finds the new value in both places. Launch at login
 * follows what the login item reports, and the library folder has no member: it is asked from
 * ProjectLibrary. applyDefaults writes the export, preset and click settings into a project.
 */
#include "app/state/app_settings.h"

#include "app/platform/settings_store.h"

#include "core/model/project.h"
#include "core/storage/look_preset.h"
#include "core/storage/project_library.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace corvelle {

namespace {

// These strings are the names in the user's store; changing one makes the saved value unreachable.
const QString afterRecordingKey = QStringLiteral("afterRecording");
const QString showMenuBarTimerKey = QStringLiteral("showMenuBarTimer");
const QString hideDesktopIconsKey = QStringLiteral("hideDesktopIcons");
const QString doNotDisturbKey = QStringLiteral("doNotDisturb");
const QString highlightClicksKey = QStringLiteral("highlightClicks");
const QString exportFormatKey = QStringLiteral("exportFormat");
const QString exportSizeKey = QStringLiteral("exportSize");
const QString exportFPSKey = QStringLiteral("exportFPS");
const QString defaultPresetNameKey = QStringLiteral("defaultPresetName");

bool readBool(const QSettings &defaults, const QString &key, bool fallback)
{
    return SettingsStore::readBool(defaults, key).value_or(fallback);
}

// Absent or not a string counts as the empty string, which matches no raw value.
template <StoredEnum E> E readEnum(const QSettings &defaults, const QString &key, E fallback)
{
    return enumFromRaw<E>(SettingsStore::readString(defaults, key).value_or(QString())).value_or(fallback);
}

// A whole number within the exporter's limits; anything else would give new projects a rate the
// exporter refuses.
int readFPS(const QSettings &defaults)
{
    // A rate outside the limits becomes 60; it is not moved to the nearer limit.
    const std::optional<qint64> fps = SettingsStore::readInteger(defaults, exportFPSKey);
    if (!fps || *fps < AppSettings::minimumFPS || *fps > AppSettings::maximumFPS)
        return 60;
    return static_cast<int>(*fps);
}

// The short folder name for messages: "/media/clips/" gives "clips". The root has no last part, so
// "/" is returned whole.
QString lastComponent(const QString &folder)
{
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    return name.isEmpty() ? QDir::cleanPath(folder) : name;
}

} // namespace

// Created on first use and never deleted, so it can still be used while other static objects are
// destroyed at exit.
AppSettings &AppSettings::shared()
{
    static AppSettings *instance = new AppSettings();
    return *instance;
}

AppSettings::AppSettings(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Services left out by the caller are filled in before anything else, because the
    // constructor's last line already calls the login item.
    if (!m_services.loginItem)
        m_services.loginItem = std::make_shared<AutostartEntry>();
    if (!m_services.folderWritable)
        m_services.folderWritable = isFolderWritable;

    const QSettings defaults;
    m_afterRecording = readEnum(defaults, afterRecordingKey, AfterRecording::produce);
    m_showMenuBarTimer = readBool(defaults, showMenuBarTimerKey, true);
    m_hideDesktopIcons = readBool(defaults, hideDesktopIconsKey, true);
    m_doNotDisturb = readBool(defaults, doNotDisturbKey, true);
    m_highlightClicks = readBool(defaults, highlightClicksKey, true);
    m_exportFormat = readEnum(defaults, exportFormatKey, ExportFormat::mp4);
    m_exportSize = readEnum(defaults, exportSizeKey, ExportResolution::p1080);
    m_exportFPS = readFPS(defaults);
    m_defaultPresetName = SettingsStore::readString(defaults, defaultPresetNameKey);
    m_launchAtLogin = m_services.loginItem->isEnabled();
}

AppSettings::~AppSettings() = default;

QString AppSettings::libraryFolder() const
{
    return ProjectLibrary::defaultDirectory();
}

// An invalid QVariant removes the key, so the next start finds the setting absent and not empty.
void AppSettings::store(const QString &key, const QVariant &value)
{
    QSettings defaults;
    if (value.isValid())
        defaults.setValue(key, value);
    else
        defaults.remove(key);
}

void AppSettings::setAfterRecording(AfterRecording value)
{
    // An unchanged value is neither written nor signalled; this also ends loops between a control
    // and its setting. The similar setters below follow the same rule.
    if (value == m_afterRecording)
        return;
    m_afterRecording = value;
    store(afterRecordingKey, rawValue(value));
    Q_EMIT afterRecordingChanged();
}

void AppSettings::setShowMenuBarTimer(bool value)
{
    if (value == m_showMenuBarTimer)
        return;
    m_showMenuBarTimer = value;
    store(showMenuBarTimerKey, value);
    Q_EMIT showMenuBarTimerChanged();
}

void AppSettings::setHideDesktopIcons(bool value)
{
    if (value == m_hideDesktopIcons)
        return;
    m_hideDesktopIcons = value;
    store(hideDesktopIconsKey, value);
    Q_EMIT hideDesktopIconsChanged();
}

void AppSettings::setHighlightClicks(bool value)
{
    if (value == m_highlightClicks)
        return;
    m_highlightClicks = value;
    store(highlightClicksKey, value);
    Q_EMIT highlightClicksChanged();
}

void AppSettings::setExportFormat(ExportFormat value)
{
    if (value == m_exportFormat)
        return;
    m_exportFormat = value;
    store(exportFormatKey, rawValue(value));
    Q_EMIT exportFormatChanged();
}

void AppSettings::setExportSize(ExportResolution value)
{
    if (value == m_exportSize)
        return;
    m_exportSize = value;
    store(exportSizeKey, rawValue(value));
    Q_EMIT exportSizeChanged();
}

// A rate outside the limits is ignored without a signal and the old one stays, so readFPS accepts
// what is written here.
void AppSettings::setExportFPS(int value)
{
    if (value == m_exportFPS || value < minimumFPS || value > maximumFPS)
        return;
    m_exportFPS = value;
    store(exportFPSKey, value);
    Q_EMIT exportFPSChanged();
}

// No preset and an empty name are different values: the first removes the key, the second is
// stored as a string.
void AppSettings::setDefaultPresetName(const std::optional<QString> &value)
{
    if (value == m_defaultPresetName)
        return;
    m_defaultPresetName = value;
    store(defaultPresetNameKey, value ? QVariant(*value) : QVariant());
    Q_EMIT defaultPresetNameChanged();
}

// Only the saved choice is removed; no folder is moved or deleted.
void AppSettings::useDefaultLibraryFolder()
{
    QSettings().remove(ProjectLibrary::directoryDefaultsKey);
    Q_EMIT libraryFolderChanged();
}

void AppSettings::setLaunchAtLoginError(const std::optional<QString> &error)
{
    if (error == m_launchAtLoginError)
        return;
    m_launchAtLoginError = error;
    Q_EMIT launchAtLoginErrorChanged();
}

// A failure becomes a message and does not reach the caller; a success clears the message of an
// earlier attempt.
void AppSettings::setLaunchAtLogin(bool enabled)
{
    try {
        m_services.loginItem->setEnabled(enabled);
        setLaunchAtLoginError(std::nullopt);
    } catch (const Error &error) {
        setLaunchAtLoginError(QStringLiteral("Couldn't change Launch at login: ") + error.message());
    }
    // Read back after success and failure alike, so the member shows the real state. If enabling
    // throws and the item is still off, only the error text changes.
    const bool state = m_services.loginItem->isEnabled();
    if (state != m_launchAtLogin) {
        m_launchAtLogin = state;
        Q_EMIT launchAtLoginChanged();
    }
}

// Returns nothing on success, else a message for the user. The folder is saved only after both
// checks, so a refused one leaves the earlier choice in place.
std::optional<QString> AppSettings::setLibraryFolder(const QString &folder)
{
    const QString name = lastComponent(folder);
    // Stored as an absolute path, so its meaning does not depend on the working directory of a
    // later start.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // mkpath creates missing parents and also succeeds for a folder that already exists.
    if (folder.isEmpty() || !QDir().mkpath(path) || !QFileInfo(path).isDir())
        return QStringLiteral("Wendlow can't use %1. Pick a folder you can write to.").arg(name);
    if (!m_services.folderWritable(path))
        return QStringLiteral("Wendlow can't save into %1. Pick a folder you can write to.").arg(name);
    store(ProjectLibrary::directoryDefaultsKey, path);
    Q_EMIT libraryFolderChanged();
    return std::nullopt;
}

// The presets are loaded only when a default name is set; without one the other overload never
// looks at the list.
void AppSettings::applyDefaults(Project &project) const
{
    if (m_defaultPresetName)
        applyDefaults(project, PresetStore::load());
    else
        applyDefaults(project, {});
}

void AppSettings::applyDefaults(Project &project, const QList<LookPreset> &presets) const
{
    project.exportSettings.format = m_exportFormat;
    project.exportSettings.resolution = m_exportSize;
    project.exportSettings.fps = m_exportFPS;
    if (m_defaultPresetName) {
        // The first preset with exactly this name is applied. If it has been renamed or deleted,
        // none is, and the other defaults still hold.
        for (const LookPreset &preset : presets) {
            if (preset.name == *m_defaultPresetName) {
                preset.apply(project);
                break;
            }
        }
    }
    // Comes last so that switched-off click highlights win over a click effect set by the preset.
    // When they are on, the effect already in the project stays.
    if (!m_highlightClicks)
        project.cursor.clickEffect = ClickEffect::none;
}

} // namespace corvelle
