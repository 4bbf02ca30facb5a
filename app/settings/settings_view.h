#pragma once

#include "app/ui/info_card.h"
#include "core/storage/clip_library.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace corvelle {

class AppSettings;
class AppState;
class LibDropdown;
class LibSegmented;
class SettingSwitch;
class SettingsRow;
class SettingsSection;
class SettingsSectionList;
class StyledButton;
class UsageBar;

// The settings page: the section list at the left, a 1-pt line, and the sections in a scroll area
// (at most 700 pt wide against the left edge). Every control writes its setting at the click; failures
// show in the error card at the top. What must survive a host (the section, the error, the privacy
// sheet, the removal confirmation) lives in LibraryUIState, so the page's two hosts, the main window's
// pane and the settings window, always agree; the storage figure and the widgets are the view's own.
// Built once; refreshed in place from the state objects' signals.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    static const QStringList sections; // "General", "Recording", "Export", "Storage", "Shortcuts", "Updates", "Privacy"
    static constexpr int contentMaxWidth = 700;
    static constexpr int scrollMs = 300;

    // Asks for a folder: nothing when cancelled. The real one is a non-native directory dialog.
    using FolderChooser = std::function<std::optional<QString>(QWidget *parent, const QString &start)>;

    SettingsView(AppState &app, AppSettings &settings, QWidget *parent = nullptr);
    ~SettingsView() override;

    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // The library folder as short text: without the home folder in front (only the folder itself or a
    // path continuing with "/"), components joined with " › ".
    static QString folderDisplay(const QString &folder, const QString &home);
    QString libraryFolderDisplay() const;
    // "<projects> projects · <unused> unused clips".
    static QString usageText(const StorageUsage &usage);

    void refreshUsage();
    void chooseLibraryFolder();
    void useDefaultLibraryFolder();
    void removeUnusedClips();

    const StorageUsage &usage() const { return m_usage; }
    // The section's widget, or nullptr ("Updates" without an updater).
    QWidget *section(const QString &title) const;
    QScrollArea *scrollArea() const { return m_scroll; }
    SettingsSectionList *sectionList() const { return m_list; }
    InfoCard *errorCard() const { return m_errorCard; }
    QWidget *removalConfirmation() const { return m_confirm; }
    StyledButton *removeUnusedButton() const { return m_removeUnused; }
    SettingsRow *row(const QString &title) const;
    QAbstractButton *folderButton() const { return m_folderButton; }

Q_SIGNALS:
    // A storage measurement came back and is shown.
    void usageChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildGeneral();
    QWidget *buildRecording();
    QWidget *buildExport();
    QWidget *buildStorage();
    QWidget *buildShortcuts();
    QWidget *buildUpdates();
    QWidget *buildPrivacy();
    SettingsRow *addRow(SettingsSection *section, const QString &title, const QString &subtitle, QWidget *control,
        bool wraps = false);
    void ensureUpdates();
    void scrollToSection(const QString &title, bool animated);
    void refreshError();
    void refreshGeneral();
    void refreshRecordingAndExport();
    void refreshStorage();

    AppState &m_app;
    AppSettings &m_settings;
    FolderChooser m_chooseFolder;
    StorageUsage m_usage;
    quint64 m_usageGeneration = 0;

    SettingsSectionList *m_list = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QVariantAnimation *m_scrollAnimation = nullptr;
    QHash<QString, QWidget *> m_sections;
    QHash<QString, SettingsRow *> m_rows;

    QPointer<InfoCard> m_errorCard;
    QString m_errorShown;

    LibSegmented *m_afterRecording = nullptr;
    SettingSwitch *m_launchAtLogin = nullptr;
    SettingSwitch *m_menuBarTimer = nullptr;
    QList<std::pair<SettingsRow *, std::pair<StyledButton *, QWidget *>>> m_permissionRows;
    StyledButton *m_designNotes = nullptr;
    QAbstractButton *m_folderButton = nullptr;
    SettingSwitch *m_hideIcons = nullptr;
    SettingSwitch *m_highlightClicks = nullptr;
    LibSegmented *m_format = nullptr;
    LibDropdown *m_size = nullptr;
    LibSegmented *m_fps = nullptr;
    UsageBar *m_usageBar = nullptr;
    QLabel *m_usageLabel = nullptr;
    QWidget *m_confirm = nullptr;
    StyledButton *m_removeUnused = nullptr;
    SettingSwitch *m_autoUpdates = nullptr;
    QLabel *m_versionLine = nullptr;
    SettingSwitch *m_crashReports = nullptr;
};

} // namespace corvelle
