#pragma once

#include "app/state/autostart_entry.h"
#include "core/model/enum_strings.h"
#include "core/model/look.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace corvelle {

struct Project;
struct LookPreset;

// The user's application settings, each kept in the user defaults (the JSON QSettings store) under its
// key and written at once when it changes. Values are read once, when the object is made: a missing
// value, or one of the wrong type or no known raw value, gives the default without a message. GUI
// thread only.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(AfterRecording afterRecording READ afterRecording WRITE setAfterRecording NOTIFY
            afterRecordingChanged)
    Q_PROPERTY(
        bool showMenuBarTimer READ showMenuBarTimer WRITE setShowMenuBarTimer NOTIFY showMenuBarTimerChanged)
    Q_PROPERTY(
        bool hideDesktopIcons READ hideDesktopIcons WRITE setHideDesktopIcons NOTIFY hideDesktopIconsChanged)
    Q_PROPERTY(bool doNotDisturb READ doNotDisturb CONSTANT)
    Q_PROPERTY(
        bool highlightClicks READ highlightClicks WRITE setHighlightClicks NOTIFY highlightClicksChanged)
    Q_PROPERTY(corvelle::ExportFormat exportFormat READ exportFormat WRITE setExportFormat NOTIFY
            exportFormatChanged)
    Q_PROPERTY(
        corvelle::ExportResolution exportSize READ exportSize WRITE setExportSize NOTIFY exportSizeChanged)
    Q_PROPERTY(int exportFPS READ exportFPS WRITE setExportFPS NOTIFY exportFPSChanged)
    Q_PROPERTY(std::optional<QString> defaultPresetName READ defaultPresetName WRITE setDefaultPresetName
            NOTIFY defaultPresetNameChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(
        std::optional<QString> launchAtLoginError READ launchAtLoginError NOTIFY launchAtLoginErrorChanged)
    Q_PROPERTY(QString libraryFolder READ libraryFolder NOTIFY libraryFolderChanged)

public:
    // Where the application lands after a recording stops: the editor or the library.
    enum class AfterRecording { produce, library };
    Q_ENUM(AfterRecording)

    // The exporter's frame-rate limits; a stored or set rate outside them never reaches a project.
    static constexpr int minimumFPS = 1;
    static constexpr int maximumFPS = 240;

    // Seams for tests: the login item and the writability check of folders.
    struct Services {
        std::shared_ptr<LoginItem> loginItem;
        FolderWritable folderWritable;
    };

    // The one instance of the program, made on first use and kept for the life of the process.
    static AppSettings &shared();

    explicit AppSettings(Services services = {}, QObject *parent = nullptr);
    ~AppSettings() override;

    AfterRecording afterRecording() const { return m_afterRecording; }
    bool showMenuBarTimer() const { return m_showMenuBarTimer; }
    bool hideDesktopIcons() const { return m_hideDesktopIcons; }
    // Loaded for completeness; nothing writes it.
    bool doNotDisturb() const { return m_doNotDisturb; }
    bool highlightClicks() const { return m_highlightClicks; }
    ExportFormat exportFormat() const { return m_exportFormat; }
    ExportResolution exportSize() const { return m_exportSize; }
    int exportFPS() const { return m_exportFPS; }
    std::optional<QString> defaultPresetName() const { return m_defaultPresetName; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    std::optional<QString> launchAtLoginError() const { return m_launchAtLoginError; }
    // The folder the project library uses now.
    QString libraryFolder() const;

    void setAfterRecording(AfterRecording value);
    void setShowMenuBarTimer(bool value);
    void setHideDesktopIcons(bool value);
    void setHighlightClicks(bool value);
    void setExportFormat(ExportFormat value);
    void setExportSize(ExportResolution value);
    // A rate outside 1...240 is ignored: the exporter would refuse it.
    void setExportFPS(int value);
    // None removes the key.
    void setDefaultPresetName(const std::optional<QString> &value);

    // Registers or unregisters the login item. A failure leaves its message in launchAtLoginError;
    // launchAtLogin always shows the item's real state afterwards.
    void setLaunchAtLogin(bool enabled);

    // Makes `folder` the library folder (created with its parents). Returns nothing on success, else
    // the message for the user; the stored folder then stays the previous one.
    std::optional<QString> setLibraryFolder(const QString &folder);
    // Back to the default folder: removes "recordingsDirectory" (creates nothing) and announces it.
    void useDefaultLibraryFolder();
    // The error card's Dismiss.
    void dismissLaunchAtLoginError() { setLaunchAtLoginError(std::nullopt); }

    // Writes the default export settings into a project being created, then the default preset's look
    // (from `presets`, or the preset store when not given) and, with highlightClicks off, no click
    // effect.
    void applyDefaults(Project &project) const;
    void applyDefaults(Project &project, const QList<LookPreset> &presets) const;

Q_SIGNALS:
    void afterRecordingChanged();
    void showMenuBarTimerChanged();
    void hideDesktopIconsChanged();
    void highlightClicksChanged();
    void exportFormatChanged();
    void exportSizeChanged();
    void exportFPSChanged();
    void defaultPresetNameChanged();
    void launchAtLoginChanged();
    void launchAtLoginErrorChanged();
    void libraryFolderChanged();

private:
    void setLaunchAtLoginError(const std::optional<QString> &error);
    void store(const QString &key, const QVariant &value);

    Services m_services;
    AfterRecording m_afterRecording = AfterRecording::produce;
    bool m_showMenuBarTimer = true;
    bool m_hideDesktopIcons = true;
    bool m_doNotDisturb = true;
    bool m_highlightClicks = true;
    ExportFormat m_exportFormat = ExportFormat::mp4;
    ExportResolution m_exportSize = ExportResolution::p1080;
    int m_exportFPS = 60;
    std::optional<QString> m_defaultPresetName;
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginError;
};

template <> struct EnumTraits<AppSettings::AfterRecording> {
    static constexpr std::array cases { AppSettings::AfterRecording::produce,
        AppSettings::AfterRecording::library };
    static constexpr std::array raw { "Produce", "Library" };
};

} // namespace corvelle
