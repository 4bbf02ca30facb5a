/*
 * Exercises the library screen's UI state and the subtitle shown for a clip. The state tests write
 * through setters and then check which popups count as open, which writes close them and when a
 * change signal is sent. The subtitle tests pass in a fixed current time, so the wording for
 * today, yesterday and older days does not depend on when they run. One of them changes the
 * process time zone and has to put it back.
 */
#include "app/state/library_ui_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace corvelle {
namespace {

TEST(LibraryUIState, StartsEmpty)
{
    LibraryUIState state;
    EXPECT_TRUE(state.projectQuery().isEmpty());
    EXPECT_TRUE(state.clipQuery().isEmpty());
    EXPECT_EQ(state.projectSort(), LibSort::recent);
    EXPECT_EQ(state.clipSort(), LibSort::recent);
    EXPECT_FALSE(state.projectsAsList());
    EXPECT_FALSE(state.clipsAsList());
    EXPECT_EQ(state.clipFilter(), ClipFilter::all);
    EXPECT_EQ(state.settingsSection(), QStringLiteral("General"));
    EXPECT_TRUE(state.replaceUnchecked().isEmpty());
    EXPECT_FALSE(state.menuProject() || state.renaming() || state.confirmTrash() || state.replaceOpen()
                 || state.addOpen() || state.choosing() || state.presetMenu() || state.presetRenaming()
                 || state.settingsError() || state.error());
    EXPECT_FALSE(state.confirmQuit() || state.showPrivacy() || state.confirmRemoveUnused());
    EXPECT_FALSE(state.anyPopupOpen());
}

TEST(LibraryUIState, PopupsAndTheirClosing)
{
    LibraryUIState state;
    // Renaming and choosing are modes rather than popups, so setting both still leaves
    // anyPopupOpen false.
    state.setRenaming(QStringLiteral("/a.corvelle"));
    state.setChoosing(LibraryUIState::ChooseRequest{});
    EXPECT_FALSE(state.anyPopupOpen());

    state.setConfirmTrash(QStringLiteral("/a.corvelle"));
    EXPECT_TRUE(state.anyPopupOpen());
    state.closePopups();
    EXPECT_TRUE(state.anyPopupOpen()); // a waiting confirmation stays

    LibraryUIState add;
    add.setAddOpen(QUuid::createUuid());
    add.setAddQuery(QStringLiteral("abc"));
    // Closing popups drops the add popup together with its search text, but the set of unchecked
    // projects is a choice that has to survive it.
    add.setReplaceUnchecked({QStringLiteral("/b.corvelle")});
    add.closePopups();
    EXPECT_FALSE(add.addOpen());
    EXPECT_TRUE(add.addQuery().isEmpty());
    EXPECT_EQ(add.replaceUnchecked(), QSet<QString>({QStringLiteral("/b.corvelle")}));
}

TEST(LibraryUIState, OrderLayoutAndFilterWritesCloseMenusEvenUnchanged)
{
    using Write = std::function<void(LibraryUIState &)>;
    // Several of these write back the value already held, so the closing cannot hang on the value
    // having changed. A setter that returned early on an equal value before closing the menus
    // would fail here.
    const QList<Write> closing = {
        [](LibraryUIState &s) { s.setClipSort(s.clipSort()); },
        [](LibraryUIState &s) { s.setProjectSort(LibSort::name); },
        [](LibraryUIState &s) { s.setProjectsAsList(s.projectsAsList()); },
        [](LibraryUIState &s) { s.setClipsAsList(true); },
        [](LibraryUIState &s) { s.setClipFilter(s.clipFilter()); },
    };
    for (const Write &write : closing) {
        // A fresh state for each write, with one menu and one popup open, keeps an earlier write
        // from hiding one that closes nothing.
        LibraryUIState state;
        state.setMenuProject(QStringLiteral("/a.corvelle"));
        state.setReplaceOpen(QUuid::createUuid());
        write(state);
        EXPECT_FALSE(state.menuProject());
        EXPECT_FALSE(state.replaceOpen());
    }
    LibraryUIState state;
    state.setMenuProject(QStringLiteral("/a.corvelle"));
    // Typing in either search field leaves an open menu alone, unlike the order, layout and filter
    // writes above.
    state.setClipQuery(QStringLiteral("x"));
    state.setProjectQuery(QStringLiteral("y"));
    EXPECT_TRUE(state.menuProject());
}

TEST(LibraryUIState, RawValuesAreExact)
{
    // Matching is exact in case and spacing: "Name" is found, while "name" and "Name " give no
    // value.
    EXPECT_EQ(libSortFromRawValue(QStringLiteral("Name")), LibSort::name);
    EXPECT_FALSE(libSortFromRawValue(QStringLiteral("name")));
    EXPECT_FALSE(libSortFromRawValue(QStringLiteral("Name ")));
    EXPECT_EQ(clipFilterFromRawValue(QStringLiteral("Not in a project")), ClipFilter::unused);
    EXPECT_EQ(rawValue(LibSort::longest), QStringLiteral("Longest"));
}

TEST(LibraryUIState, ChangeSignalsOnlyForChanges)
{
    LibraryUIState state;
    QSignalSpy spy(&state, &LibraryUIState::clipQueryChanged);
    state.setClipQuery(QStringLiteral("a"));
    // The second write equals the first and must stay silent, so the count is 1 rather than 2.
    state.setClipQuery(QStringLiteral("a"));
    EXPECT_EQ(spy.count(), 1);
}

TEST(ClipSubtitle, DayAndLength)
{
    const QDateTime now(QDate(2026, 6, 15), QTime(14, 30));
    struct Case {
        QDateTime date;
        double duration;
        const char *text;
    };
    // Seconds are rounded before they are split: 59.5 becomes 60 and reads 1:00. Minutes never
    // roll over into hours, so 3725 s is 62:05 and 6000 s is 100:00. The year appears only when it
    // differs from the current one, and a later day such as Jun 18 is written as a plain date. NaN
    // and negative lengths read 0:00.
    const Case cases[] = {
        {QDateTime(QDate(2026, 6, 15), QTime(9, 0)), 42.4, "Today · 0:42"},
        {QDateTime(QDate(2026, 6, 14), QTime(23, 59, 59)), 59.5, "Yesterday · 1:00"},
        {QDateTime(QDate(2026, 6, 15), QTime(0, 0)), 0, "Today · 0:00"},
        {QDateTime(QDate(2026, 3, 4), QTime(12, 0)), 125, "Mar 4 · 2:05"},
        {QDateTime(QDate(2024, 12, 31), QTime(12, 0)), 3725, "Dec 31, 2024 · 62:05"},
        {QDateTime(QDate(2026, 6, 18), QTime(12, 0)), 6000, "Jun 18 · 100:00"},
        {QDateTime(QDate(2026, 6, 15), QTime(9, 0)), std::nan(""), "Today · 0:00"},
        {QDateTime(QDate(2026, 6, 15), QTime(9, 0)), -24, "Today · 0:00"},
        {QDateTime(QDate(2026, 6, 15), QTime(9, 0)), -125.6, "Today · 0:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clipSubtitle(c.date, c.duration, now), QString::fromUtf8(c.text));
}

// The days are the user's: in Berlin a recording at 22:30 UTC on the 14th was made today.
TEST(ClipSubtitle, DaysInTheLocalTimeZone)
{
    // The zone belongs to the whole process, so the old value is kept for the end of the test. A
    // null array means that TZ was not set at all.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the new TZ now; the change to the environment alone need not reach
    // its time functions.
    tzset();
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), berlin);
    struct Case {
        QDateTime date;
        double duration;
        const char *text;
    };
    // Berlin is two hours ahead of UTC in June, so 22:30 UTC on the 14th is 00:30 on the 15th and
    // counts as today. Comparing the dates as stored would call it yesterday.
    const Case cases[] = {
        { QDateTime(QDate(2025, 6, 15), QTime(9, 0), berlin), 42.4, "Today · 0:42" },
        { QDateTime(QDate(2025, 6, 14), QTime(22, 30), QTimeZone::utc()), 10, "Today · 0:10" },
        { QDateTime(QDate(2025, 6, 14), QTime(23, 59, 59), berlin), 59.5, "Yesterday · 1:00" },
        { QDateTime(QDate(2025, 3, 4), QTime(12, 0), berlin), 125, "Mar 4 · 2:05" },
        { QDateTime(QDate(2024, 12, 31), QTime(12, 0), berlin), 3725, "Dec 31, 2024 · 62:05" },
        { QDateTime(QDate(2025, 6, 18), QTime(12, 0), berlin), 0, "Jun 18 · 0:00" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(clipSubtitle(c.date, c.duration, now), QString::fromUtf8(c.text)) << c.text;
    // Tells an unset TZ from an empty one, since writing back an empty string would leave the
    // variable set. The checks above are EXPECT, not ASSERT, so a failed one still gets here and
    // later tests keep their zone.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST(LibraryUIState, AnyPopupOpenCountsMenusPopupsAndTheConfirmationOnly)
{
    const QString url = QStringLiteral("/lib/A.corvelle");
    const QUuid id = QUuid::createUuid();
    // Each case sets one field on a new state, so the result can come from that field alone. The
    // false rows guard against counting every optional that happens to be set.
    const struct {
        const char *field;
        std::function<void(LibraryUIState &)> set;
        bool open;
    } cases[] = {
        { "menuProject", [&](LibraryUIState &ui) { ui.setMenuProject(url); }, true },
        { "confirmTrash", [&](LibraryUIState &ui) { ui.setConfirmTrash(url); }, true },
        { "replaceOpen", [&](LibraryUIState &ui) { ui.setReplaceOpen(id); }, true },
        { "addOpen", [&](LibraryUIState &ui) { ui.setAddOpen(id); }, true },
        { "renaming", [&](LibraryUIState &ui) { ui.setRenaming(url); }, false },
        { "choosing", [&](LibraryUIState &ui) { ui.setChoosing(LibraryUIState::ChooseRequest {}); }, false },
    };
    for (const auto &c : cases) {
        LibraryUIState ui;
        c.set(ui);
        EXPECT_EQ(ui.anyPopupOpen(), c.open) << c.field;
    }
}

} // namespace
} // namespace corvelle
