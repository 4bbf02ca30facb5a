// The lists the library screens show: query normalising, the filters in their order and the stable sorts.
#include "app/library/library_filters.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace corvelle {
namespace {

using namespace LibraryFilters;

// Makes the library items and, with the helpers below, the clips and transcripts that the filter
// functions run on, all in memory. A project's path is derived from its name, and the transcript
// lookup is keyed by that path. A query is normalised first, then tried against names, and the
// lookup is called for what the names miss; its call counter proves that order. Sorting comes last
// and leaves ties as they came in.
LibraryItem item(
    const QString &name, double duration = 10, int day = 1, ProjectStatus status = ProjectStatus::complete)
{
    LibraryItem out;
    out.bundle = ProjectBundle(QStringLiteral("/lib/") + name + QStringLiteral(".corvelle"));
    out.name = name;
    out.duration = duration;
    out.date = QDateTime(QDate(2025, 3, day), QTime(12, 0), QTimeZone::utc());
    out.status = status;
    return out;
}

// The bundle is independent of the clip's name and defaults to bundle a, so two clips can share
// one transcript without saying so.
ClipEntry entry(const QString &name, const QStringList &projects = {}, double duration = 10, int day = 1,
    const QString &bundle = QStringLiteral("/lib/a.corvelle"))
{
    ClipEntry out;
    // A fresh id for each entry lets the chooser test leave out one clip by identity, not by name.
    out.clip.id = QUuid::createUuid();
    out.clip.duration = duration;
    out.clip.recordedAt = QDateTime(QDate(2025, 3, day), QTime(12, 0), QTimeZone::utc());
    out.name = name;
    out.source.bundle = ProjectBundle(bundle);
    // Each project name also gives its bundle path, in the same form item() uses.
    for (const QString &project : projects)
        out.usedIn.append(
            { ProjectBundle(QStringLiteral("/lib/") + project + QStringLiteral(".corvelle")), project });
    return out;
}

template <typename T> QStringList names(const QList<T> &list)
{
    QStringList out;
    for (const T &t : list)
        out.append(t.name);
    return out;
}

// The lookup holds its own copy of the texts, so a temporary table may be passed. The counter is
// held by pointer and must outlive the lookup.
TranscriptLookup transcripts(const QHash<QString, QString> &texts, int *calls = nullptr)
{
    return [texts, calls](const QString &bundle) -> std::optional<QString> {
        // Counted before the search, so a lookup that finds nothing counts as well.
        if (calls)
            ++*calls;
        const auto found = texts.constFind(bundle);
        // A bundle missing from the table gives no value, meaning not read yet; one listed with an
        // empty string has been read and has no words.
        return found == texts.cend() ? std::optional<QString>() : *found;
    };
}

TEST(LibraryQuery, TrimsBlanksNotLineBreaksAndLowerCases)
{
    const struct {
        const char *typed;
        const char *query;
    } cases[] = {
        { "  Demo ", "demo" },
        { "\tDEMO\t", "demo" },
        { "\u00A0demo\u2003", "demo" }, // no-break and em spaces are space separators
        { "demo\n", "demo\n" },
        { "   ", "" },
        { "", "" },
        { "a b", "a b" },
    };
    // Blanks go from the ends only, so "a b" keeps its inner space, and a line break stays part of
    // the query.
    for (const auto &c : cases)
        EXPECT_EQ(normalizedQuery(QString::fromUtf8(c.typed)), QString::fromUtf8(c.query)) << c.typed;
}

TEST(ProjectFilter, DropsRecordingsMatchesNameThenTranscript)
{
    // The items share a date, so sorting by most recent leaves them in the order listed here.
    const QList<LibraryItem> library { item(QStringLiteral("Onboarding")), item(QStringLiteral("Billing")),
        item(QStringLiteral("Live"), 5, 1, ProjectStatus::recording),
        item(QStringLiteral("Rescued"), 5, 1, ProjectStatus::recovered) };
    int calls = 0;
    // Only Billing has a transcript; the others answer as not read yet.
    const TranscriptLookup words = transcripts(
        { { QStringLiteral("/lib/Billing.corvelle"), QStringLiteral("the invoice total") } }, &calls);

    EXPECT_EQ(names(filteredItems(library, QString(), LibSort::recent, words)),
        (QStringList { "Onboarding", "Billing", "Rescued" }));
    EXPECT_EQ(calls, 0) << "no query reads no transcript";
    EXPECT_EQ(names(filteredItems(library, QStringLiteral(" ONBOARD "), LibSort::recent, words)),
        QStringList { "Onboarding" });
    EXPECT_EQ(names(filteredItems(library, QStringLiteral("Invoice"), LibSort::recent, words)),
        QStringList { "Billing" });
    // A transcript not read yet matches nothing, and the recording in progress is never searched.
    EXPECT_TRUE(filteredItems(library, QStringLiteral("live"), LibSort::recent, words).isEmpty());
    // The kept line break makes the query longer than any text in "the invoice total", so it
    // misses although "total" alone would match.
    EXPECT_TRUE(filteredItems(library, QStringLiteral("total\n"), LibSort::recent, words).isEmpty());
    calls = 0;
    // "Onboarding" holds an "o" and needs no transcript. "Billing" and "Rescued" don't and are
    // looked up, and "Live" is dropped before the search: two calls.
    filteredItems(library, QStringLiteral("o"), LibSort::recent, words);
    EXPECT_EQ(calls, 2) << "only the items whose names miss consult their transcripts";
}

TEST(ProjectFilter, StableSorts)
{
    // Library order is the folder's (most recently modified first); dates and lengths differ from it.
    const QList<LibraryItem> library { item(QStringLiteral("beta"), 30, 2),
        item(QStringLiteral("Alpha"), 0, 5), item(QStringLiteral("BETA"), 30, 9),
        item(QStringLiteral("gamma"), 60, 1), item(QStringLiteral("alpha"), 10, 5) };
    // Case is ignored, so "Alpha" and "alpha" tie and keep their order in the library, as do
    // "beta" and "BETA". No query is given, so an empty lookup will do.
    EXPECT_EQ(names(filteredItems(library, {}, LibSort::name, {})),
        (QStringList { "Alpha", "alpha", "beta", "BETA", "gamma" }));
    // The lengths run 60, 30, 30, 10, 0; the two of 30 stay as they came, and zero sorts last.
    EXPECT_EQ(names(filteredItems(library, {}, LibSort::longest, {})),
        (QStringList { "gamma", "beta", "BETA", "alpha", "Alpha" }));
    // The days run 9, 5, 5, 2, 1, with the tie on day 5 left in library order.
    EXPECT_EQ(names(filteredItems(library, {}, LibSort::recent, {})),
        (QStringList { "BETA", "Alpha", "alpha", "beta", "gamma" }));
}

TEST(ClipFilterAndSearch, NameThenProjectNamesThenTranscriptWithTheFilter)
{
    // The first clip takes the default bundle a, which the third names outright, so they share a
    // transcript but not a project.
    const QList<ClipEntry> entries { entry(QStringLiteral("Login screen"),
                                         { QStringLiteral("Onboarding demo") }),
        entry(QStringLiteral("Webcam intro"), {}, 10, 1, QStringLiteral("/lib/b.corvelle")),
        entry(QStringLiteral("Pricing page"), {}, 10, 1, QStringLiteral("/lib/a.corvelle")) };
    int calls = 0;
    const TranscriptLookup words
        = transcripts({ { QStringLiteral("/lib/a.corvelle"), QStringLiteral("click the locale menu") },
                          { QStringLiteral("/lib/b.corvelle"), QString() } },
            &calls);
    // "onboarding" is in no clip name, only in the name of a project using the first clip. The
    // other two clips miss on names and are looked up.
    EXPECT_EQ(names(filteredEntries(
                  entries, ClipFilter::all, QStringLiteral("onboarding"), LibSort::recent, words)),
        QStringList { "Login screen" });
    EXPECT_EQ(calls, 2) << "the clip matched by its project's name reads no transcript";
    // Both clips of bundle a share its words; "locale" is only where a transcript says it.
    EXPECT_EQ(
        names(filteredEntries(entries, ClipFilter::all, QStringLiteral("LOCALE"), LibSort::recent, words)),
        (QStringList { "Login screen", "Pricing page" }));
    // "Login screen" matches by transcript too, but it is used in a project and the filter removes
    // it.
    EXPECT_EQ(
        names(filteredEntries(entries, ClipFilter::unused, QStringLiteral("locale"), LibSort::recent, words)),
        QStringList { "Pricing page" });
    // A query of blanks normalises to nothing, so the filter alone decides.
    EXPECT_EQ(
        names(filteredEntries(entries, ClipFilter::unused, QStringLiteral(" \t"), LibSort::recent, words)),
        (QStringList { "Webcam intro", "Pricing page" }));
    // "Webcam intro" would match without the line break, which is not trimmed.
    EXPECT_TRUE(filteredEntries(entries, ClipFilter::all, QStringLiteral("intro\n"), LibSort::recent, words)
                    .isEmpty());
    EXPECT_TRUE(filteredEntries({}, ClipFilter::unused, QStringLiteral("x"), LibSort::name, words).isEmpty());
}

TEST(ClipFilterAndSearch, StableSortsKeepTiesInIncomingOrder)
{
    const QList<ClipEntry> entries { entry(QStringLiteral("b"), {}, 20, 3),
        entry(QStringLiteral("A"), {}, 5, 3), entry(QStringLiteral("a"), {}, 20, 1),
        entry(QStringLiteral("zero"), {}, 0, 7) };
    // Day 7 comes first, then the two clips of day 3 as they came in, then day 1.
    EXPECT_EQ(names(filteredEntries(entries, ClipFilter::all, {}, LibSort::recent, {})),
        (QStringList { "zero", "b", "A", "a" }));
    EXPECT_EQ(names(filteredEntries(entries, ClipFilter::all, {}, LibSort::name, {})),
        (QStringList { "A", "a", "b", "zero" }));
    // Two clips last 20 and keep their order, followed by 5 and 0.
    EXPECT_EQ(names(filteredEntries(entries, ClipFilter::all, {}, LibSort::longest, {})),
        (QStringList { "b", "a", "A", "zero" }));
    // Equal dates must compare false both ways round, as a sort's comparison requires; otherwise
    // ties could not stay in order.
    EXPECT_FALSE(clipNewerFirst(entries[0], entries[1]));
    EXPECT_FALSE(clipNewerFirst(entries[1], entries[0]));
}

TEST(AddCandidates, LimitsAndRecordingsLeftOut)
{
    QList<LibraryItem> library;
    for (int i = 0; i < 10; ++i)
        library.append(item(QStringLiteral("Project %1").arg(i)));
    // Put first on purpose: if recordings were counted before being dropped, this one would take
    // one of the five places.
    library.insert(0, item(QStringLiteral("Project live"), 5, 1, ProjectStatus::recording));
    library.append(item(QStringLiteral("My demo")));
    // Without a query the list stops at five.
    EXPECT_EQ(names(addCandidates(library, QString())),
        (QStringList { "Project 0", "Project 1", "Project 2", "Project 3", "Project 4" }));
    // Ten finished projects match, and a search shows at most eight of them.
    EXPECT_EQ(addCandidates(library, QStringLiteral("project")).size(), 8);
    EXPECT_EQ(names(addCandidates(library, QStringLiteral("  Demo "))), QStringList { "My demo" });
    EXPECT_TRUE(
        addCandidates({ item(QStringLiteral("Live"), 1, 1, ProjectStatus::recording) }, QString()).isEmpty());
}

TEST(ChooserCandidates, OtherClipsByNameOnlyInLibraryOrder)
{
    const ClipEntry replaced = entry(QStringLiteral("Login screen"), { QStringLiteral("Onboarding") });
    const QList<ClipEntry> entries { entry(QStringLiteral("Zeta login"), {}, 1, 1), replaced,
        entry(QStringLiteral("Alpha"), { QStringLiteral("Login project") }, 1, 9) };
    // The replaced clip stands in the middle and is left out. "Zeta login" stays ahead of "Alpha"
    // although it is older and later in the alphabet, so nothing is sorted here.
    EXPECT_EQ(names(chooserCandidates(entries, replaced.clip.id, QString())),
        (QStringList { "Zeta login", "Alpha" }));
    // "Alpha" is used in "Login project", but project names are not searched, unlike in the clips
    // screen's own search.
    EXPECT_EQ(names(chooserCandidates(entries, replaced.clip.id, QStringLiteral(" LOGIN "))),
        QStringList { "Zeta login" });
    EXPECT_TRUE(chooserCandidates({ replaced }, replaced.clip.id, QString()).isEmpty());
}

TEST(ClipTexts, MembershipAndCounts)
{
    // An entry used nowhere gets a sentence of its own instead of an empty list.
    EXPECT_EQ(membershipText(entry(QStringLiteral("x"))), QStringLiteral("Not in a project"));
    EXPECT_EQ(membershipText(entry(QStringLiteral("x"), { QStringLiteral("A"), QStringLiteral("B") })),
        QStringLiteral("In A, B"));
    // One alone takes the singular; zero takes the plural.
    EXPECT_EQ(countText(0, QStringLiteral("clip")), QStringLiteral("0 clips"));
    EXPECT_EQ(countText(1, QStringLiteral("clip")), QStringLiteral("1 clip"));
    EXPECT_EQ(countText(12, QStringLiteral("project")), QStringLiteral("12 projects"));
}

} // namespace
} // namespace corvelle
