/*
 * Declares the library's choice enums with their text forms, and the object that holds what the
 * library screens currently show. Each field is read through a getter, written through a setter
 * and announced by its own signal without a value, so a listener reads the getter again. Optional
 * fields use nullopt for nothing open, pending or wrong. Only the plain strings and flags are
 * meta-object properties; the enums, the optionals and the set are reached from C++ through
 * getters, setters and signals.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace corvelle {

// Both sort fields start at `recent`. A new order also needs its text in rawValue and a place in
// allLibSorts.
enum class LibSort { recent, name, longest };
enum class ClipFilter { all, unused };

QString rawValue(LibSort sort);
QString rawValue(ClipFilter filter);
// Gives nullopt for any text that is not exactly one of the raw values, the empty string included,
// so the caller picks the fallback.
std::optional<LibSort> libSortFromRawValue(const QString &text);
std::optional<ClipFilter> clipFilterFromRawValue(const QString &text);
QList<LibSort> allLibSorts();
QList<ClipFilter> allClipFilters();

// "Today · 0:42", "Mar 4 · 2:05", "Dec 31, 2024 · 62:05": the day and length under a clip or project.
// `now` is a seam for tests; a non-finite or huge duration shows as 0:00.
QString clipSubtitle(const QDateTime &date, double durationSeconds,
                     const QDateTime &now = QDateTime::currentDateTime());

// The transient view state of the library screens and a few neighbours: searches, orders, layouts,
// which popup, menu, rename or confirmation is open, the pending replacement request and error texts.
// One object per run, never saved. Writing a sort, a layout or the clip filter closes the popups, even
// when the value does not change.
class LibraryUIState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString projectQuery READ projectQuery WRITE setProjectQuery NOTIFY projectQueryChanged)
    Q_PROPERTY(QString clipQuery READ clipQuery WRITE setClipQuery NOTIFY clipQueryChanged)
    Q_PROPERTY(bool projectsAsList READ projectsAsList WRITE setProjectsAsList NOTIFY projectsAsListChanged)
    Q_PROPERTY(bool clipsAsList READ clipsAsList WRITE setClipsAsList NOTIFY clipsAsListChanged)
    Q_PROPERTY(bool confirmQuit READ confirmQuit WRITE setConfirmQuit NOTIFY confirmQuitChanged)
    Q_PROPERTY(QString addQuery READ addQuery WRITE setAddQuery NOTIFY addQueryChanged)
    Q_PROPERTY(QString shortcutsQuery READ shortcutsQuery WRITE setShortcutsQuery NOTIFY shortcutsQueryChanged)
    Q_PROPERTY(QString settingsSection READ settingsSection WRITE setSettingsSection NOTIFY settingsSectionChanged)
    Q_PROPERTY(bool showPrivacy READ showPrivacy WRITE setShowPrivacy NOTIFY showPrivacyChanged)
    Q_PROPERTY(bool confirmRemoveUnused READ confirmRemoveUnused WRITE setConfirmRemoveUnused NOTIFY confirmRemoveUnusedChanged)

public:
    struct ChooseRequest {
        // Made anew for each default-built request and compared with the other fields, so asking
        // twice for the same clip gives two unequal values; a copy keeps the id and stays equal.
        QUuid id = QUuid::createUuid();
        QUuid clipID;
        QString name;
        QStringList projects; // bundle paths
        bool operator==(const ChooseRequest &) const = default;
    };

    explicit LibraryUIState(QObject *parent = nullptr);

    // The getters return copies, so a value held by a caller does not follow later writes.
    QString projectQuery() const { return m_projectQuery; }
    QString clipQuery() const { return m_clipQuery; }
    LibSort projectSort() const { return m_projectSort; }
    LibSort clipSort() const { return m_clipSort; }
    bool projectsAsList() const { return m_projectsAsList; }
    bool clipsAsList() const { return m_clipsAsList; }
    ClipFilter clipFilter() const { return m_clipFilter; }
    // Cleared by closePopups, and so also by every write of a sort, a layout or the clip filter.
    std::optional<QString> menuProject() const { return m_menuProject; }
    // Not touched by closePopups, so a rename in progress outlasts a change of sort or layout.
    std::optional<QString> renaming() const { return m_renaming; }
    // Counts as an open popup in anyPopupOpen, yet closePopups leaves it: it takes
    // setConfirmTrash(std::nullopt) to clear it.
    std::optional<QString> confirmTrash() const { return m_confirmTrash; }
    bool confirmQuit() const { return m_confirmQuit; }
    // The reason of the failed save while the quit waits for the unsaved-changes card.
    std::optional<QString> unsavedQuit() const { return m_unsavedQuit; }
    // Independent of addOpen: setting one does not clear the other, so a caller that wants a
    // single popup clears the first itself.
    std::optional<QUuid> replaceOpen() const { return m_replaceOpen; }
    std::optional<QUuid> addOpen() const { return m_addOpen; }
    // Holds the exceptions, so an empty set means that no project is unticked. closePopups does
    // not empty it.
    QSet<QString> replaceUnchecked() const { return m_replaceUnchecked; }
    QString addQuery() const { return m_addQuery; }
    std::optional<ChooseRequest> choosing() const { return m_choosing; }
    std::optional<QString> presetMenu() const { return m_presetMenu; }
    std::optional<QString> presetRenaming() const { return m_presetRenaming; }
    QString shortcutsQuery() const { return m_shortcutsQuery; }
    QString settingsSection() const { return m_settingsSection; }
    bool showPrivacy() const { return m_showPrivacy; }
    bool confirmRemoveUnused() const { return m_confirmRemoveUnused; }
    std::optional<QString> settingsError() const { return m_settingsError; }
    std::optional<QString> error() const { return m_error; }

    void setProjectQuery(const QString &value);
    void setClipQuery(const QString &value);
    void setProjectSort(LibSort value);
    void setClipSort(LibSort value);
    void setProjectsAsList(bool value);
    void setClipsAsList(bool value);
    void setClipFilter(ClipFilter value);
    // For this and the other optional setters, nullopt clears the field.
    void setMenuProject(const std::optional<QString> &value);
    void setRenaming(const std::optional<QString> &value);
    void setConfirmTrash(const std::optional<QString> &value);
    void setConfirmQuit(bool value);
    void setUnsavedQuit(const std::optional<QString> &value);
    void setReplaceOpen(const std::optional<QUuid> &value);
    void setAddOpen(const std::optional<QUuid> &value);
    // Replaces the whole set; to tick or untick one entry, copy the getter's set, change it and
    // pass it back.
    void setReplaceUnchecked(const QSet<QString> &value);
    void setAddQuery(const QString &value);
    void setChoosing(const std::optional<ChooseRequest> &value);
    void setPresetMenu(const std::optional<QString> &value);
    void setPresetRenaming(const std::optional<QString> &value);
    void setShortcutsQuery(const QString &value);
    void setSettingsSection(const QString &value);
    void setShowPrivacy(bool value);
    void setConfirmRemoveUnused(bool value);
    void setSettingsError(const std::optional<QString> &value);
    void setError(const std::optional<QString> &value);

    // Closes the tile menu and the clip popups (and empties the add search); renames, confirmations,
    // the unticked projects and the chooser stay.
    void closePopups();
    // True while the tile menu, the trash confirmation or either clip popup is set; the quit and
    // remove-unused confirmations, the renames, the preset menu and the chooser do not count.
    bool anyPopupOpen() const;

Q_SIGNALS:
    void projectQueryChanged();
    void clipQueryChanged();
    void projectSortChanged();
    void clipSortChanged();
    void projectsAsListChanged();
    void clipsAsListChanged();
    void clipFilterChanged();
    void menuProjectChanged();
    void renamingChanged();
    void confirmTrashChanged();
    void confirmQuitChanged();
    void unsavedQuitChanged();
    void replaceOpenChanged();
    void addOpenChanged();
    void replaceUncheckedChanged();
    void addQueryChanged();
    void choosingChanged();
    void presetMenuChanged();
    void presetRenamingChanged();
    void shortcutsQueryChanged();
    void settingsSectionChanged();
    void showPrivacyChanged();
    void confirmRemoveUnusedChanged();
    void settingsErrorChanged();
    void errorChanged();

private:
    QString m_projectQuery;
    QString m_clipQuery;
    // Both orders and the filter start at the first entry of their allLibSorts and allClipFilters
    // lists.
    LibSort m_projectSort = LibSort::recent;
    LibSort m_clipSort = LibSort::recent;
    bool m_projectsAsList = false;
    bool m_clipsAsList = false;
    ClipFilter m_clipFilter = ClipFilter::all;
    std::optional<QString> m_menuProject;
    std::optional<QString> m_renaming;
    std::optional<QString> m_confirmTrash;
    bool m_confirmQuit = false;
    std::optional<QString> m_unsavedQuit;
    std::optional<QUuid> m_replaceOpen;
    std::optional<QUuid> m_addOpen;
    QSet<QString> m_replaceUnchecked;
    QString m_addQuery;
    std::optional<ChooseRequest> m_choosing;
    std::optional<QString> m_presetMenu;
    std::optional<QString> m_presetRenaming;
    QString m_shortcutsQuery;
    // The section is held as plain text and the setter does not check it against a list of known
    // names.
    QString m_settingsSection = QStringLiteral("General");
    bool m_showPrivacy = false;
    bool m_confirmRemoveUnused = false;
    std::optional<QString> m_settingsError;
    std::optional<QString> m_error;
};

} // namespace corvelle
