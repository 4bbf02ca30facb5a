#pragma once

#include "app/state/app_state.h"
#include "app/state/library_ui_state.h"
#include "core/storage/clip_library.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace corvelle {

class TranscriptIndex;

// The lists the library screens show, computed from the central state's lists and the UI state.
namespace LibraryFilters {

// Trims spaces, tabs and the other space separators (never line breaks) and lower-cases.
QString normalizedQuery(const QString &typed);

// Newest recording first; equal dates compare equal. The sidebar's recent clips use it too.
bool clipNewerFirst(const ClipEntry &a, const ClipEntry &b);
// The localized, case-insensitive name order: negative, 0 or positive.
int compareNames(const QString &a, const QString &b);

// What a search can ask of a transcript: the bundle's lower-cased words, or nothing while unread.
using TranscriptLookup = std::function<std::optional<QString>(const QString &bundlePath)>;
TranscriptLookup lookupIn(const TranscriptIndex &index);

// The projects screen: no recordings in progress; name, then transcript; stable sort.
QList<LibraryItem> filteredItems(const QList<LibraryItem> &library, const QString &query, LibSort sort,
    const TranscriptLookup &transcripts);
// The clips screen: the filter, then name, project names and transcript in that order; stable sort.
QList<ClipEntry> filteredEntries(const QList<ClipEntry> &entries, ClipFilter filter, const QString &query,
    LibSort sort, const TranscriptLookup &transcripts);
// The add popup's projects: no recordings in progress; at most 5, or 8 for a search.
QList<LibraryItem> addCandidates(const QList<LibraryItem> &library, const QString &query);
// The chooser's clips: every other clip whose name matches, in the library's order.
QList<ClipEntry> chooserCandidates(
    const QList<ClipEntry> &entries, const QUuid &replaced, const QString &query);

// "In A, B" or "Not in a project".
QString membershipText(const ClipEntry &entry);
// "3 clips", "1 project".
QString countText(qsizetype count, const QString &word);

} // namespace LibraryFilters
} // namespace corvelle
