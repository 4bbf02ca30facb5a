/*
 * Turns the full project and clip lists into the shorter, ordered lists a screen shows, and forms
 * the small texts beside them. Each list function normalizes the query once, walks the input in
 * order and copies what passes; the two screen lists are then sorted, while the popup and chooser
 * lists keep the input order. An empty normalized query switches text matching off. No result is
 * kept, so a caller runs these again when its input changes.
 */
#include "app/library/library_filters.h"

#include "app/library/transcript_index.h"

#include <QCollator>

#include <algorithm>

namespace corvelle::LibraryFilters {

namespace {

bool isBlank(QChar c)
{
    // A tab is a control character to Unicode, so the category test alone would miss it; line
    // feeds are control characters too and stay.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

const QCollator &collator()
{
    // Each thread builds its own collator on first use, so threads do not share one and a sort
    // does not set one up per comparison.
    thread_local QCollator instance = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return instance;
}

// Key reads date, name and duration from T, which lets one sort serve both list types. Dates and
// durations go from high to low, names from low to high, and equal elements keep their input
// order.
template <typename T, typename Key> void stableSort(QList<T> &list, LibSort sort, Key key)
{
    switch (sort) {
    case LibSort::recent:
        std::stable_sort(
            list.begin(), list.end(), [&](const T &a, const T &b) { return key.date(a) > key.date(b); });
        break;
    case LibSort::name:
        std::stable_sort(list.begin(), list.end(),
            [&](const T &a, const T &b) { return compareNames(key.name(a), key.name(b)) < 0; });
        break;
    case LibSort::longest:
        std::stable_sort(list.begin(), list.end(),
            [&](const T &a, const T &b) { return key.duration(a) > key.duration(b); });
        break;
    }
}

struct ItemKey {
    QDateTime date(const LibraryItem &item) const { return item.date; }
    QString name(const LibraryItem &item) const { return item.name; }
    double duration(const LibraryItem &item) const { return item.duration; }
};

struct EntryKey {
    QDateTime date(const ClipEntry &entry) const { return entry.clip.recordedAt; }
    QString name(const ClipEntry &entry) const { return entry.name; }
    double duration(const ClipEntry &entry) const { return entry.clip.duration; }
};

bool transcriptHas(const TranscriptLookup &transcripts, const QString &bundle, const QString &query)
{
    // Calling an empty std::function would throw, so a missing lookup counts as no match.
    if (!transcripts)
        return false;
    const std::optional<QString> text = transcripts(bundle);
    // The match is case-sensitive and relies on both sides being lower-cased already.
    return text && text->contains(query);
}

} // namespace

QString normalizedQuery(const QString &typed)
{
    // Two indexes close in from the ends: for two spaces, "Demo Clip" and a tab, start stops at 2
    // and end at 11, giving "demo clip". In an all-blank text they meet and the result is empty.
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && isBlank(typed[start]))
        ++start;
    while (end > start && isBlank(typed[end - 1]))
        --end;
    return typed.mid(start, end - start).toLower();
}

bool clipNewerFirst(const ClipEntry &a, const ClipEntry &b)
{
    return a.clip.recordedAt > b.clip.recordedAt;
}

int compareNames(const QString &a, const QString &b)
{
    return collator().compare(a, b);
}

TranscriptLookup lookupIn(const TranscriptIndex &index)
{
    // The lookup holds a reference, so the index has to outlive it.
    return [&index](const QString &bundle) { return index.text(bundle); };
}

QList<LibraryItem> filteredItems(const QList<LibraryItem> &library, const QString &query, LibSort sort,
    const TranscriptLookup &transcripts)
{
    const QString q = normalizedQuery(query);
    QList<LibraryItem> kept;
    for (const LibraryItem &item : library) {
        if (item.status == ProjectStatus::recording)
            continue;
        if (!q.isEmpty() && !item.name.toLower().contains(q)
            && !transcriptHas(transcripts, item.bundle.url, q))
            continue;
        kept.append(item);
    }
    stableSort(kept, sort, ItemKey {});
    return kept;
}

QList<ClipEntry> filteredEntries(const QList<ClipEntry> &entries, ClipFilter filter, const QString &query,
    LibSort sort, const TranscriptLookup &transcripts)
{
    const QString q = normalizedQuery(query);
    QList<ClipEntry> kept;
    for (const ClipEntry &entry : entries) {
        if (filter == ClipFilter::unused && !entry.isUnused())
            continue;
        if (!q.isEmpty()) {
            bool match = entry.name.toLower().contains(q);
            for (qsizetype i = 0; !match && i < entry.usedIn.size(); ++i)
                match = entry.usedIn[i].name.toLower().contains(q);
            if (!match)
                match = transcriptHas(transcripts, entry.source.bundle.url, q);
            if (!match)
                continue;
        }
        kept.append(entry);
    }
    stableSort(kept, sort, EntryKey {});
    return kept;
}

QList<LibraryItem> addCandidates(const QList<LibraryItem> &library, const QString &query)
{
    const QString q = normalizedQuery(query);
    const qsizetype limit = q.isEmpty() ? 5 : 8;
    QList<LibraryItem> kept;
    for (const LibraryItem &item : library) {
        // Checked before the append, so the list never grows past the limit, and the first matches
        // in library order win.
        if (kept.size() == limit)
            break;
        if (item.status == ProjectStatus::recording)
            continue;
        if (!q.isEmpty() && !item.name.toLower().contains(q))
            continue;
        kept.append(item);
    }
    return kept;
}

QList<ClipEntry> chooserCandidates(
    const QList<ClipEntry> &entries, const QUuid &replaced, const QString &query)
{
    const QString q = normalizedQuery(query);
    QList<ClipEntry> kept;
    for (const ClipEntry &entry : entries) {
        if (entry.clip.id == replaced)
            continue;
        if (!q.isEmpty() && !entry.name.toLower().contains(q))
            continue;
        kept.append(entry);
    }
    return kept;
}

QString membershipText(const ClipEntry &entry)
{
    if (entry.isUnused())
        return QStringLiteral("Not in a project");
    QStringList names;
    for (const ProjectRef &ref : entry.usedIn)
        names.append(ref.name);
    return QStringLiteral("In ") + names.join(QStringLiteral(", "));
}

QString countText(qsizetype count, const QString &word)
{
    // Expects a singular word that takes a plain s: 0 gives "0 clips", 1 gives "1 clip".
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace corvelle::LibraryFilters
