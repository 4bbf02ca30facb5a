/*
 * Turns the library's sort and filter choices into text and back, formats the line of day and
 * length, and stores the screens' view state. Each setter hands its field, the new value and that
 * field's change signal to setPublished. The sort, layout and clip filter setters then call
 * closePopups, which works through other setters so that the reset takes the same path as any
 * other write.
 */
#include "app/state/library_ui_state.h"

#include "app/state/published_field.h"

#include <QLocale>

#include <cmath>

namespace corvelle {

QString rawValue(LibSort sort)
{
    switch (sort) {
    case LibSort::recent: return QStringLiteral("Most recent");
    case LibSort::name: return QStringLiteral("Name");
    case LibSort::longest: return QStringLiteral("Longest");
    }
    return {};
}

QString rawValue(ClipFilter filter)
{
    // Every value other than `all` reads as the second text, so a third filter would need its own
    // case here.
    return filter == ClipFilter::all ? QStringLiteral("All") : QStringLiteral("Not in a project");
}

// libSortFromRawValue searches this list, so an enumerator left out here could be written as text
// but not read back.
QList<LibSort> allLibSorts() { return {LibSort::recent, LibSort::name, LibSort::longest}; }
QList<ClipFilter> allClipFilters() { return {ClipFilter::all, ClipFilter::unused}; }

std::optional<LibSort> libSortFromRawValue(const QString &text)
{
    // The match is exact and case-sensitive: "Longest" gives LibSort::longest, while "longest"
    // gives nullopt.
    for (LibSort sort : allLibSorts())
        if (rawValue(sort) == text)
            return sort;
    return std::nullopt;
}

std::optional<ClipFilter> clipFilterFromRawValue(const QString &text)
{
    for (ClipFilter filter : allClipFilters())
        if (rawValue(filter) == text)
            return filter;
    return std::nullopt;
}

QString clipSubtitle(const QDateTime &date, double durationSeconds, const QDateTime &now)
{
    // Both times are taken to local time first, so the day turns at local midnight: a clip from
    // 23:30 seen at 00:10 is "Yesterday" after only 40 minutes.
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    QString dayText;
    if (day == today)
        dayText = QStringLiteral("Today");
    else if (day == today.addDays(-1))
        dayText = QStringLiteral("Yesterday");
    else {
        // The fixed locale keeps month names English whatever the user's language. The year shows
        // only when it differs from the current one, and the yesterday test comes first: Dec 31,
        // 2024 is "Yesterday" on Jan 1, 2025 and "Dec 31, 2024" a day later.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        dayText = english.toString(date.toLocalTime(), day.year() == today.year() ? QStringLiteral("MMM d")
                                                                                   : QStringLiteral("MMM d, yyyy"));
    }
    // Recording lengths are finite, not negative and far below the integer range; anything else shows
    // as nothing.
    long long s = 0;
    // The upper bound keeps the rounded value inside long long. Rounding comes before the split
    // into minutes, so 59.6 seconds gives 60 and shows as 1:00, never 0:60.
    if (std::isfinite(durationSeconds) && durationSeconds > 0 && durationSeconds < 9.0e15)
        s = std::llround(durationSeconds);
    // Minutes run on past an hour and the seconds are padded to two digits: 3725 gives 62 and 5,
    // shown as 62:05.
    return dayText + QStringLiteral(" · ") + QString::number(s / 60) + QLatin1Char(':')
        + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

LibraryUIState::LibraryUIState(QObject *parent)
    : QObject(parent)
{
}


void LibraryUIState::setProjectQuery(const QString &v) { setPublished(this, m_projectQuery, v, &LibraryUIState::projectQueryChanged); }
void LibraryUIState::setClipQuery(const QString &v) { setPublished(this, m_clipQuery, v, &LibraryUIState::clipQueryChanged); }
void LibraryUIState::setProjectSort(LibSort v)
{
    // The order is stored before the popups close, so a listener to a popup's signal already reads
    // the new one.
    setPublished(this, m_projectSort, v, &LibraryUIState::projectSortChanged);
    closePopups();
}
void LibraryUIState::setClipSort(LibSort v)
{
    setPublished(this, m_clipSort, v, &LibraryUIState::clipSortChanged);
    closePopups();
}
void LibraryUIState::setProjectsAsList(bool v)
{
    setPublished(this, m_projectsAsList, v, &LibraryUIState::projectsAsListChanged);
    closePopups();
}
void LibraryUIState::setClipsAsList(bool v)
{
    setPublished(this, m_clipsAsList, v, &LibraryUIState::clipsAsListChanged);
    closePopups();
}
void LibraryUIState::setClipFilter(ClipFilter v)
{
    setPublished(this, m_clipFilter, v, &LibraryUIState::clipFilterChanged);
    closePopups();
}
void LibraryUIState::setMenuProject(const std::optional<QString> &v) { setPublished(this, m_menuProject, v, &LibraryUIState::menuProjectChanged); }
void LibraryUIState::setRenaming(const std::optional<QString> &v) { setPublished(this, m_renaming, v, &LibraryUIState::renamingChanged); }
void LibraryUIState::setConfirmTrash(const std::optional<QString> &v) { setPublished(this, m_confirmTrash, v, &LibraryUIState::confirmTrashChanged); }
void LibraryUIState::setConfirmQuit(bool v) { setPublished(this, m_confirmQuit, v, &LibraryUIState::confirmQuitChanged); }
void LibraryUIState::setUnsavedQuit(const std::optional<QString> &v) { setPublished(this, m_unsavedQuit, v, &LibraryUIState::unsavedQuitChanged); }
void LibraryUIState::setReplaceOpen(const std::optional<QUuid> &v) { setPublished(this, m_replaceOpen, v, &LibraryUIState::replaceOpenChanged); }
void LibraryUIState::setAddOpen(const std::optional<QUuid> &v) { setPublished(this, m_addOpen, v, &LibraryUIState::addOpenChanged); }
void LibraryUIState::setReplaceUnchecked(const QSet<QString> &v) { setPublished(this, m_replaceUnchecked, v, &LibraryUIState::replaceUncheckedChanged); }
void LibraryUIState::setAddQuery(const QString &v) { setPublished(this, m_addQuery, v, &LibraryUIState::addQueryChanged); }
void LibraryUIState::setChoosing(const std::optional<ChooseRequest> &v) { setPublished(this, m_choosing, v, &LibraryUIState::choosingChanged); }
void LibraryUIState::setPresetMenu(const std::optional<QString> &v) { setPublished(this, m_presetMenu, v, &LibraryUIState::presetMenuChanged); }
void LibraryUIState::setPresetRenaming(const std::optional<QString> &v) { setPublished(this, m_presetRenaming, v, &LibraryUIState::presetRenamingChanged); }
void LibraryUIState::setShortcutsQuery(const QString &v) { setPublished(this, m_shortcutsQuery, v, &LibraryUIState::shortcutsQueryChanged); }
void LibraryUIState::setSettingsSection(const QString &v) { setPublished(this, m_settingsSection, v, &LibraryUIState::settingsSectionChanged); }
void LibraryUIState::setShowPrivacy(bool v) { setPublished(this, m_showPrivacy, v, &LibraryUIState::showPrivacyChanged); }
void LibraryUIState::setConfirmRemoveUnused(bool v) { setPublished(this, m_confirmRemoveUnused, v, &LibraryUIState::confirmRemoveUnusedChanged); }
void LibraryUIState::setSettingsError(const std::optional<QString> &v) { setPublished(this, m_settingsError, v, &LibraryUIState::settingsErrorChanged); }
void LibraryUIState::setError(const std::optional<QString> &v) { setPublished(this, m_error, v, &LibraryUIState::errorChanged); }

void LibraryUIState::closePopups()
{
    setMenuProject(std::nullopt);
    setReplaceOpen(std::nullopt);
    setAddOpen(std::nullopt);
    setAddQuery(QString());
}

bool LibraryUIState::anyPopupOpen() const
{
    // An optional counts by being set, so an empty string in it still reads as open. The trash
    // confirmation counts too but closePopups leaves it, so this can stay true after that call.
    return m_menuProject || m_confirmTrash || m_replaceOpen || m_addOpen;
}

} // namespace corvelle
