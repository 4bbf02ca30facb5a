// The main paths of the shipped program walked as a user walks them: each road on its own X server
// (the wrapper's), in a fresh home, by keys and clicks from xdotool only, checked by what shows on
// screen and what lands on disk. The program names no controls for a script to find, so the points are
// the fixed layout's measures in the main window at the size it opens at on a 1920 x 1200 screen.
#include "road.h"

#include "core/storage/project_bundle.h"
#include "support/media_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace corvelle::test;

namespace {

// The main window's first size; every point below is measured in it.
constexpr QSize mainSize(1680, 1020);

namespace at {
// The library's first project tile, its picture.
constexpr QPoint firstTilePicture(350, 240);
// The welcome sheet's page button ("Get started", then "Continue").
constexpr QPoint getStarted(1025, 738);
// Just 11 pixels from getStarted, so the first page's button may cover this point as well.
// passWelcome() therefore waits for the page to change before it looks for violet here.
constexpr QPoint continueButton(1036, 738);
// The editor.
constexpr QPoint exportTab(1619, 114);
// This chip and the two below it belong to the Export tab, so exportTab has to be clicked before
// them.
constexpr QPoint mp4Chip(1537, 184);
constexpr QPoint chip720p(1530, 251);
constexpr QPoint chip30fps(1565, 286);
// Also clicked without touching the chips, in the test that quits during an export.
constexpr QPoint exportButton(1605, 977);
// The button is there once the export has finished; clicking it earlier would hit whatever lies
// under that point.
constexpr QPoint exportedDone(979, 666);
// Arms the tool and opens the style picker, so labelStyle has to be clicked after it.
constexpr QPoint textTool(42, 922);
constexpr QPoint labelStyle(168, 923);
// A callout is placed by a click here, so its later drag can start a few pixels away and still
// take hold of it.
constexpr QPoint previewCentre(796, 338);
constexpr QPoint rulerOneSecond(253, 705);
// The menu bar is drawn inside the client area, hence the small positive height, unlike titleBar
// below.
constexpr QPoint editMenu(57, 9);
// A part of the main window whose brightness tells whether a card dims it.
constexpr QRect inspector(1100, 150, 400, 250);
// The record pane's "Region" source, which opens the region picker the first time.
constexpr QPoint regionSource(1570, 225);
// The main window's title bar, above its client area.
constexpr QPoint titleBar(840, -10);
// The library.
constexpr QPoint firstTileName(350, 329);
// One line of text, measured with inkWidth(). It has to stay clear of bright pixels that are not
// part of the name.
constexpr QRect sidebarFirstRecent(25, 220, 180, 20);
constexpr QPoint presets(56, 924);
// The first project card's "More" button, its menu's "Move to Trash" and the confirmation's "Move to Trash".
constexpr QPoint firstTileMore(477, 185);
// Where the menu opens; the share of pixels that change here shows that it is open.
// menuMoveToTrash lies inside it.
constexpr QRect firstTileMenu(312, 204, 177, 129);
constexpr QPoint menuMoveToTrash(368, 315);
// Watched in the same way for the confirmation, and contains confirmMoveToTrash. It does not
// overlap firstTileMenu, so the menu's closing cannot pass for the confirmation.
constexpr QRect trashConfirmation(760, 481, 360, 137);
constexpr QPoint confirmMoveToTrash(1051, 590);
// The Settings window's "After recording, open" choice "Library".
constexpr QPoint afterRecordingLibrary(704, 70);
} // namespace at

// For failure messages, for example "1680x1020 at 120,90".
QString describe(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// A JSON document holds an array or an object at its top, so a plain value is written as the one
// entry of an array and the brackets are cut off again: ["Road trip"] becomes "Road trip", quotes
// included.
QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return text.mid(1, text.size() - 2);
}

// A missing project, a missing "edits" and a missing list all read as an empty array.
QJsonArray edits(Road &road, const char *list)
{
    return road.project().value(QStringLiteral("edits")).toObject().value(QLatin1String(list)).toArray();
}

// Starts the program and waits for its main window at its first size.
void startMain(Road &road, quint64 &main, const QStringList &arguments = {})
{
    // A failed ASSERT returns from this function alone. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test stops as well, and the same holds for the other
    // void helpers here.
    ASSERT_TRUE(road.start(arguments)) << road.failure(QStringLiteral("the program did not start"));
    main = road.waitForWindow(QStringLiteral("^Wendlow$"));
    ASSERT_NE(main, 0u) << road.failure(QStringLiteral("no main window"));
    const QRect rect = road.geometry(main);
    // The points in `at` are measured in a window of this size. With another size the clicks would
    // land on the wrong controls, and the failure would show up far from its cause.
    ASSERT_EQ(rect.size(), mainSize) << road.failure(QStringLiteral("a main window of ") + describe(rect));
    // Key presses go to the window with the focus, so the road must not go on before this one has
    // it.
    ASSERT_TRUE(road.activate(main)) << road.failure(QStringLiteral("the main window never took the focus"));
}

// Whether the window shows the accent violet of a primary button around `point` (its label aside).
bool accentAt(Road &road, quint64 main, QPoint point)
{
    // Looks at the 11 x 11 = 121 pixels around the point and wants more than 40 of them violet,
    // which leaves room for the button's label. A colour such as (120, 90, 240) counts; white
    // fails on its red and green.
    const QImage picture = road.picture(main);
    int violet = 0;
    for (int y = point.y() - 5; y <= point.y() + 5; ++y) {
        for (int x = point.x() - 5; x <= point.x() + 5; ++x) {
            // A point at the edge, or an empty picture because the window is not there yet, means
            // no button.
            if (!picture.rect().contains(x, y))
                return false;
            const QColor colour = picture.pixelColor(x, y);
            violet += colour.blue() > 200 && colour.red() > 80 && colour.red() < 170 && colour.green() < 130;
        }
    }
    return violet > 121 / 3;
}

// The welcome sheet shows its page button.
void waitForWelcome(Road &road, quint64 main, QPoint button)
{
    // Guards a click: pressing before the button is painted could hit nothing, and the road would
    // fail later without a clear reason.
    ASSERT_TRUE(poll([&] { return accentAt(road, main, button); }, 20000))
        << road.failure(QStringLiteral("no violet page button at %1,%2").arg(button.x()).arg(button.y()));
}

// Through the welcome sheet: "Get started", then "Continue" on the permissions page; the sheet's dimming
// leaves the window.
void passWelcome(Road &road, quint64 main)
{
    road.step(QStringLiteral("the welcome sheet's Get started"));
    ASSERT_NO_FATAL_FAILURE(waitForWelcome(road, main, at::getStarted));
    // A corner of the window outside the card, where the sheet's dimming shows without the card's
    // own content.
    const QRect side(20, 40, 200, 200);
    // Measured while the sheet is known to be up; the last wait of this function compares against
    // it.
    const double dimmed = brightness(road.picture(main), side);
    const QRect card(380, 160, 920, 620);
    // Taken before the click, or the new page could already be in the reference picture.
    const QImage welcome = road.picture(main);
    ASSERT_TRUE(road.click(main, at::getStarted));
    double turned = 0;
    ASSERT_TRUE(poll([&] {
        turned = changed(road.picture(main), welcome, card);
        // 2 % of the 920 x 620 card is about 11400 pixels, more than a small change such as a
        // highlighted button should make.
        return turned > 0.02;
    }, 10000)) << road.failure(QStringLiteral("the sheet's page unchanged (%1 of it differs)").arg(turned));
    road.step(QStringLiteral("the permissions page's Continue"));
    ASSERT_NO_FATAL_FAILURE(waitForWelcome(road, main, at::continueButton));
    ASSERT_TRUE(road.click(main, at::continueButton));
    double now = 0;
    ASSERT_TRUE(poll([&] {
        now = brightness(road.picture(main), side);
        // Relative to the dimmed value, since the absolute brightness depends on the look: from 10
        // it has to rise above 16. The added 2 matters near black, where 1.4 times almost nothing
        // would accept noise.
        return now > dimmed * 1.4 + 2;
    }, 10000)) << road.failure(QStringLiteral("the window still dimmed (brightness %1, %2 under the sheet)").arg(now).arg(dimmed));
}

// The program's visible windows other than `except`, with their places: two readings of the server,
// however many windows show.
QList<QPair<quint64, QRect>> others(Road &road, quint64 except)
{
    QList<QPair<quint64, QRect>> found;
    // The two readings happen one after the other. A window that opens or closes between them is
    // in just one of them and is left out of this pass.
    const QHash<quint64, QRect> places = road.geometries();
    for (quint64 id : road.windows())
        if (id != except && places.contains(id))
            found.append({id, places.value(id)});
    return found;
}

// The countdown shows and ends, and the control bar is up: the take runs. Its bar in `bar`.
void waitForTakeRunning(Road &road, quint64 main, quint64 &bar)
{
    const QPoint screenCentre(960, 600);
    bool countdownSeen = false;
    // Reset because a caller may pass the bar of an earlier take, whose id would end the wait too
    // soon.
    bar = 0;
    // countdownSeen stays set from one pass to the next: the countdown may be gone again by the
    // time the bar is found, and the two need not show together.
    ASSERT_TRUE(poll([&] {
        for (const auto &[id, rect] : others(road, main)) {
            // The countdown is known by its place and size: a 200x200 window at 860,500 has its
            // centre at (959, 599), 2 away from the screen's.
            if (rect.width() < 250 && (rect.center() - screenCentre).manhattanLength() < 120)
                countdownSeen = true;
            // The control bar is wide, low and near the bottom of the screen, for example 300x60
            // with its last row at 1159. The width keeps it apart from the countdown, which is
            // narrower than 250.
            if (rect.width() > 250 && rect.width() < 420 && rect.height() < 130 && rect.bottom() > 1000)
                bar = id;
        }
        return countdownSeen && bar != 0;
    }, 15000)) << road.failure(QStringLiteral("countdown %1, control bar %2").arg(countdownSeen).arg(bar));
    // The bar can be up while the countdown still runs, so the take counts as running once no
    // window of the countdown's shape is left.
    ASSERT_TRUE(poll([&] {
        for (const auto &[id, rect] : others(road, main))
            if (rect.width() < 250 && (rect.center() - screenCentre).manhattanLength() < 120)
                return false;
        return true;
    }, 15000)) << road.failure(QStringLiteral("the countdown never ended"));
}

// A display take of `seconds` by the global hot key with the countdown on, ended by the control bar's
// Stop; back in the editor with the take's project on disk.
void recordTake(Road &road, quint64 main, int seconds)
{
    // The main window must have the focus and the welcome sheet must have been passed. On success
    // the main window has the focus again and project.json holds the take.
    road.step(QStringLiteral("the hot key Ctrl+Alt+Super+R starts the countdown; it ends and the take runs"));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+alt+super+r")));
    quint64 bar = 0;
    ASSERT_NO_FATAL_FAILURE(waitForTakeRunning(road, main, bar));
    // Counted from the end of the countdown. pause() turns the event loop, so the moving window
    // goes on giving the recording something to show.
    pause(seconds * 1000);
    road.step(QStringLiteral("the control bar's Stop"));
    const QRect barRect = road.geometry(bar);
    // Stop is measured from the bar's right end, so the bar's width does not matter: in one of
    // 300x60 the click goes to (236, 30).
    ASSERT_TRUE(road.click(bar, QPoint(barRect.width() - 64, barRect.height() / 2)));
    road.step(QStringLiteral("the editor shows the take"));
    double duration = 0;
    // Three things have to hold in the same pass: the take's length is on disk, the main window is
    // back and the bar is gone. Any one of them alone could be true while the program is still
    // finishing the take.
    ASSERT_TRUE(poll([&] {
        const QJsonArray clips = road.project().value(QStringLiteral("clips")).toArray();
        // 0 stands for no clip yet, so the wait goes on while the project is missing or empty.
        duration = clips.isEmpty() ? 0 : clips.first().toObject().value(QStringLiteral("duration")).toDouble();
        return duration > 0 && road.isViewable(main) && !road.isViewable(bar);
    }, 30000)) << road.failure(QStringLiteral("a take of %1 s, main window shown %2").arg(duration).arg(road.isViewable(main)));
    // A loaded machine may stretch the wait, never shorten it.
    ASSERT_GE(duration, seconds - 0.5) << road.failure(QStringLiteral("a take of %1 s").arg(duration));
    ASSERT_TRUE(road.activate(main)) << road.failure(QStringLiteral("the main window never took the focus back"));
    // The preview shows the take on the look's background once the player has loaded it.
    double shown = 0;
    // Samples the preview's area; 12 lies just above black, so the check asks for something
    // painted there and not for a certain picture.
    ASSERT_TRUE(poll([&] {
        shown = brightness(road.picture(main), QRect(412, 123, 767, 431));
        return shown > 12;
    }, 30000)) << road.failure(QStringLiteral("an empty preview (brightness %1)").arg(shown));
}

// The first start of a fresh home through the welcome sheet to a first take of `seconds` in the editor.
void firstTake(Road &road, quint64 &main, int seconds)
{
    // Each stage builds on the one before it, so the first failure ends the whole walk.
    ASSERT_TRUE(road.isValid());
    road.step(QStringLiteral("first start"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    ASSERT_NO_FATAL_FAILURE(passWelcome(road, main));
    ASSERT_NO_FATAL_FAILURE(recordTake(road, main, seconds));
}

// Waits for project.json to satisfy `holds`; the edits list `shown` as it last read goes in `seen`.
bool projectShows(Road &road, const char *shown, const std::function<bool(const QJsonObject &)> &holds, QString &seen,
                  int timeoutMs = 8000)
{
    // The project is read once per pass, so `seen` and the verdict of `holds` describe the same
    // state. After a timeout `seen` still has the last list for the failure message.
    return poll([&] {
        const QJsonObject project = road.project();
        seen = QStringLiteral("%1: %2").arg(QLatin1String(shown),
            compact(project.value(QStringLiteral("edits")).toObject().value(QLatin1String(shown))));
        return holds(project);
    }, timeoutMs);
}

// The zooms the user made. The take may carry automatic ones too: its input includes the click on the
// control bar's Stop, which a stop that takes a moment leaves long enough to zoom on.
qsizetype manualZoomCount(const QJsonObject &project)
{
    // An entry without "isAuto" counts as the user's. One automatic and one manual zoom give 1.
    qsizetype count = 0;
    for (const QJsonValue &zoom : project.value(QStringLiteral("edits")).toObject().value(QStringLiteral("zooms")).toArray())
        count += !zoom.toObject().value(QStringLiteral("isAuto")).toBool();
    return count;
}

// Ctrl+Q (or SIGTERM) ends the program within 3 s.
void endsWithin3s(Road &road, const QString &how)
{
    // `how` is both the choice and the text of the message: exactly "SIGTERM" sends the signal,
    // anything else presses Ctrl+Q in the window that has the focus. The caller gives the focus to
    // the window it wants to quit from.
    QElapsedTimer timer;
    timer.start();
    if (how == QLatin1String("SIGTERM"))
        road.terminate();
    else
        ASSERT_TRUE(road.key(QStringLiteral("ctrl+q")));
    // Checks that the program ended, not how. A test that cares about the status asks exitCode()
    // afterwards.
    ASSERT_TRUE(road.waitForExit(3000))
        << road.failure(QStringLiteral("the program still running %1 ms after %2").arg(timer.elapsed()).arg(how));
}

} // namespace

// Walks from the welcome sheet through a take, a zoom with undo and redo, and an export, then
// compares the movie's length with the timeline's.
TEST(UserRoads, FirstStartToFirstExport)
{
    Road road(QStringLiteral("first-export"));
    quint64 main = 0;
    ASSERT_NO_FATAL_FAILURE(firstTake(road, main, 5));

    QString seen;
    road.step(QStringLiteral("Z adds a zoom"));
    ASSERT_TRUE(road.key(QStringLiteral("z")));
    // Automatic zooms are left out of the count, so this holds exactly when the key press added
    // its one zoom.
    ASSERT_TRUE(projectShows(road, "zooms", [](const QJsonObject &p) { return manualZoomCount(p) == 1; }, seen)) << road.failure(seen);
    // The whole list, automatic zooms included, kept for the comparison after the redos.
    const QJsonValue added = edits(road, "zooms");
    // Adding a zoom at the playhead is two undo steps (the zoom, then its start moved before the
    // playhead), so each press must change project.json, and the second at the latest drops the zoom.
    int undos = 0;
    // The list as it was before the next key press. Each press is answered by a list that differs
    // from it, so two quick presses cannot be taken for one.
    QJsonValue last = added;
    while (manualZoomCount(road.project()) > 0) {
        road.step(QStringLiteral("Ctrl+Z %1 removes the zoom").arg(++undos));
        // The counter was raised just above, so a third round fails here before its key is sent.
        // Without this limit an undo that leaves the zoom in place would keep the loop going.
        ASSERT_LE(undos, 2) << road.failure(seen);
        ASSERT_TRUE(road.key(QStringLiteral("ctrl+z")));
        ASSERT_TRUE(projectShows(road, "zooms", [&](const QJsonObject &p) {
            return p.value(QStringLiteral("edits")).toObject().value(QStringLiteral("zooms")) != last;
        }, seen)) << road.failure(seen);
        last = edits(road, "zooms");
    }
    // As many redos as there were undos, one or two, each waiting for its own change.
    for (int redo = 1; redo <= undos; ++redo) {
        road.step(QStringLiteral("Ctrl+Shift+Z %1 brings the zoom back").arg(redo));
        ASSERT_TRUE(road.key(QStringLiteral("ctrl+shift+z")));
        ASSERT_TRUE(projectShows(road, "zooms", [&](const QJsonObject &p) {
            return p.value(QStringLiteral("edits")).toObject().value(QStringLiteral("zooms")) != last;
        }, seen)) << road.failure(seen);
        last = edits(road, "zooms");
    }
    // Equality of the full lists shows that the redo restored the zoom with all its values and
    // left the others alone.
    EXPECT_EQ(last, added) << road.failure(QStringLiteral("zooms %1 after the redos, %2 as added").arg(compact(last), compact(added)));

    road.step(QStringLiteral("the Export tab, MP4 at 720p and 30 fps, Export"));
    // Clicks inside the window reach it in order: each lands on what the one before it showed.
    for (QPoint point : {at::exportTab, at::mp4Chip, at::chip720p, at::chip30fps})
        ASSERT_TRUE(road.click(main, point));
    // The choice has to be on disk before Export is pressed, which shows that the clicks hit their
    // chips. `seen` is filled with the zooms here but not used; the message prints the export
    // settings instead.
    ASSERT_TRUE(projectShows(road, "zooms", [](const QJsonObject &p) {
        const QJsonObject settings = p.value(QStringLiteral("export")).toObject();
        return settings.value(QStringLiteral("format")).toString() == QLatin1String("mp4")
            && settings.value(QStringLiteral("fps")).toInt() == 30;
    }, seen)) << road.failure(compact(road.project().value(QStringLiteral("export"))));
    ASSERT_TRUE(road.click(main, at::exportButton));
    road.step(QStringLiteral("the exported file"));
    QString movie;
    // The library of this fresh home holds no other movie, so the first one found is the export.
    // The hidden .part file that stands for a running export, which the quit test looks for, does
    // not match this filter.
    ASSERT_TRUE(poll([&] {
        const QStringList files = QDir(road.library()).entryList({QStringLiteral("*.mp4")}, QDir::Files);
        movie = files.isEmpty() ? QString() : QDir(road.library()).filePath(files.first());
        return !movie.isEmpty();
    }, 80000)) << road.failure(QStringLiteral("no MP4 in %1").arg(road.library()));
    const QJsonObject project = road.project();
    // The project has the single clip of this take, and nothing but the start has been trimmed: a
    // duration of 5.2 with a trimStart of 0.4 gives a timeline of 4.8 s.
    const QJsonObject clip = project.value(QStringLiteral("clips")).toArray().first().toObject();
    const double timeline = clip.value(QStringLiteral("duration")).toDouble()
        - project.value(QStringLiteral("edits")).toObject().value(QStringLiteral("trimStart")).toDouble();
    // An unreadable movie gives -1, which is more than a second off and so fails the comparison
    // below too.
    const double probed = probeDuration(movie);
    // Within a frame; the movie's header states its length in whole milliseconds.
    EXPECT_LE(std::abs(probed - timeline), 1.0 / 30 + 0.001)
        << road.failure(QStringLiteral("a movie of %1 s for a timeline of %2 s").arg(probed).arg(timeline));
    // Closes the card that reports the finished export, so the quit is tested from the plain
    // editor.
    ASSERT_TRUE(road.click(main, at::exportedDone));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));
}

// Follows one callout through project.json: placed, typed into, dragged and put back. Each step
// waits for the file to show it, and the steps share the variable `callout`.
TEST(UserRoads, CalloutPlacedTypedMovedAndUndone)
{
    Road road(QStringLiteral("callouts"));
    quint64 main = 0;
    ASSERT_NO_FATAL_FAILURE(firstTake(road, main, 3));

    const QJsonArray styles = edits(road, "textStyles");
    // Callouts refer to their style by id, and ids are looked up by name here because the test
    // cannot know them beforehand.
    QString labelID;
    for (const QJsonValue &style : styles)
        if (style.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Label"))
            labelID = style.toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(labelID.isEmpty()) << road.failure(QStringLiteral("no Label style in ") + compact(styles));

    // The clicks and keys below reach the window in order, and each takes effect as it is handled (the
    // picker opens where it stays, the tool arms, the field takes the typing): none waits for a time.
    road.step(QStringLiteral("the Text tool and Label in the style picker"));
    ASSERT_TRUE(road.click(main, at::textTool));
    ASSERT_TRUE(road.click(main, at::labelStyle));
    road.step(QStringLiteral("a click on the preview places a Label callout"));
    ASSERT_TRUE(road.click(main, at::previewCentre));
    QString seen;
    QJsonObject callout;
    // Keeps the callout of the latest reading for the checks that follow. The list must have
    // exactly one entry: none, or a stray second one, clears `callout` and fails the condition.
    const auto firstCallout = [&](const QJsonObject &p) {
        const QJsonArray list = p.value(QStringLiteral("edits")).toObject().value(QStringLiteral("callouts")).toArray();
        callout = list.size() == 1 ? list.first().toObject() : QJsonObject();
        return !callout.isEmpty();
    };
    ASSERT_TRUE(projectShows(road, "callouts", firstCallout, seen)) << road.failure(seen);
    // Shows that the click in the picker chose Label and not a neighbouring style.
    ASSERT_EQ(callout.value(QStringLiteral("textStyleID")).toString(), labelID) << road.failure(seen);

    road.step(QStringLiteral("typing Hello"));
    // Typed without another click: a callout that has just been placed must already take the keys.
    ASSERT_TRUE(road.type(QStringLiteral("Hello")));
    ASSERT_TRUE(projectShows(road, "callouts", [&](const QJsonObject &p) {
        // firstCallout() has to come first, because it fills `callout` from this reading before
        // its text is looked at.
        return firstCallout(p) && callout.value(QStringLiteral("text")).toString() == QLatin1String("Hello");
    }, seen)) << road.failure(seen);
    // Read after the typing, so that a box that grew with its text is not mistaken for the drag's
    // effect.
    const QJsonValue placed = callout.value(QStringLiteral("rect"));
    // Ends the typing, so that the mouse press below drags the callout instead of working in its
    // text.
    ASSERT_TRUE(road.key(QStringLiteral("Escape")));

    road.step(QStringLiteral("a drag moves the callout"));
    // At 1 s the callout has faded in.
    ASSERT_TRUE(road.click(main, at::rulerOneSecond));
    // Presses at (816, 346), a little off the centre but still on the label, and lets go at (966,
    // 436), a move of 150 by 90.
    ASSERT_TRUE(road.drag(main, at::previewCentre + QPoint(20, 8), at::previewCentre + QPoint(170, 98)));
    // Asks for any change of the rectangle and not for an exact place, as the preview is scaled.
    ASSERT_TRUE(projectShows(road, "callouts", [&](const QJsonObject &p) {
        return firstCallout(p) && callout.value(QStringLiteral("rect")) != placed;
    }, seen)) << road.failure(seen);

    road.step(QStringLiteral("Edit › Undo puts it back"));
    // Taken before the click, so that the menu is the window that was not there yet.
    const QList<quint64> before = road.windows();
    ASSERT_TRUE(road.click(main, at::editMenu));
    quint64 menu = 0;
    // The menu is found as a new window, since it need not have a title to search for.
    ASSERT_TRUE(poll([&] {
        for (quint64 id : road.windows())
            if (!before.contains(id) && road.isViewable(id))
                menu = id;
        return menu != 0;
    }, 5000)) << road.failure(QStringLiteral("no Edit menu"));
    // Aims at the menu's first row, in coordinates of the menu's own window.
    ASSERT_TRUE(road.click(menu, QPoint(40, 12)));
    // A single Undo must bring back exactly the old rectangle, so the whole drag, with its eight
    // pointer steps, has to be one entry in the undo history.
    ASSERT_TRUE(projectShows(road, "callouts", [&](const QJsonObject &p) {
        return firstCallout(p) && callout.value(QStringLiteral("rect")) == placed;
    }, seen)) << road.failure(QStringLiteral("the callout at %1, placed at %2").arg(compact(callout.value(QStringLiteral("rect"))), compact(placed)));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));
}

// Renames a project, moves the window and changes a setting, quits with the Settings window
// focused, and checks all three after a second start in the same home.
TEST(UserRoads, RenameAndSettingsOutliveAQuitFromSettings)
{
    Road road(QStringLiteral("library-settings"));
    quint64 main = 0;
    ASSERT_NO_FATAL_FAILURE(firstTake(road, main, 2));

    road.step(QStringLiteral("All projects (Ctrl+O)"));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+o")));
    // The library's sidebar lists the take under its long first name ("Recording DATE at TIME").
    int oldInk = 0;
    // More than 120 pixels of text means that the long first name is really painted; a half-drawn
    // sidebar would give a reference that is too small for the comparison below.
    ASSERT_TRUE(poll([&] {
        oldInk = inkWidth(road.picture(main), at::sidebarFirstRecent);
        return oldInk > 120;
    }, 10000)) << road.failure(QStringLiteral("a sidebar name %1 pt wide").arg(oldInk));
    road.step(QStringLiteral("a double-click on the tile's name renames it"));
    // The second argument makes it a double-click in one xdotool call, with 80 ms between the
    // presses.
    ASSERT_TRUE(road.click(main, at::firstTileName, 2));
    // Leaves time for the name's field to open. Keys sent earlier would reach the library instead
    // of the text.
    pause(700);
    // Selects the old name so that the typing replaces it; otherwise the new text would be added
    // to it.
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(road.type(QStringLiteral("Road trip")));
    ASSERT_TRUE(road.key(QStringLiteral("Return")));
    // The file comes first: the rename has to be stored, not just shown.
    ASSERT_TRUE(poll([&] { return road.project().value(QStringLiteral("name")).toString() == QLatin1String("Road trip"); }, 8000))
        << road.failure(QStringLiteral("the name “%1”").arg(road.project().value(QStringLiteral("name")).toString()));
    road.step(QStringLiteral("the sidebar shows the new name"));
    int newInk = 0;
    ASSERT_TRUE(poll([&] {
        newInk = inkWidth(road.picture(main), at::sidebarFirstRecent);
        // The new name must be clearly shorter than the old: with 150 before, less than 100 now.
        // The lower limit of 20 rejects a line that is empty while it repaints.
        return newInk > 20 && newInk < oldInk * 2 / 3;
    }, 5000)) << road.failure(QStringLiteral("a sidebar name %1 pt wide, %2 before").arg(newInk).arg(oldInk));

    road.step(QStringLiteral("the main window moved by the user"));
    const QRect first = road.geometry(main);
    // The new place differs from the first in both directions, so a window that merely opens at
    // its default place again cannot pass the last check.
    ASSERT_TRUE(road.moveWindow(main, first.topLeft() + QPoint(140, 50)));
    QRect moved;
    // The window manager may put the frame, and not the client area, at the requested point. The
    // test therefore accepts any new place and remembers the one it reads; the size must stay.
    ASSERT_TRUE(poll([&] {
        moved = road.geometry(main);
        return moved.topLeft() != first.topLeft() && moved.size() == mainSize;
    }, 5000)) << road.failure(QStringLiteral("the main window at %1 before and after the move").arg(describe(moved)));
    // Gives the program a moment to take in the move before the next step.
    pause(500);

    road.step(QStringLiteral("Settings (Ctrl+,) and After recording, open: Library"));
    ASSERT_TRUE(road.activate(main));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+comma")));
    const quint64 settings = road.waitForWindow(QStringLiteral("^Settings"), 10000);
    ASSERT_NE(settings, 0u) << road.failure(QStringLiteral("no Settings window"));
    ASSERT_TRUE(road.activate(settings));
    // Has to be read before the click, or the change would already be in it.
    const QJsonObject before = road.settings();
    ASSERT_TRUE(road.click(settings, at::afterRecordingLibrary));
    QJsonObject after;
    QString changedKey;
    ASSERT_TRUE(poll([&] {
        // The setting's key is found by comparison and not written down here. A key that was
        // missing before counts as changed; if several differ, the last in key order is kept.
        after = road.settings();
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value())
                changedKey = it.key();
        return !changedKey.isEmpty();
    }, 5000)) << road.failure(QStringLiteral("settings unchanged: ") + compact(after));

    road.step(QStringLiteral("Ctrl+Q in the Settings window"));
    // Settings has the focus since activate() above, so this is the quit from a second window,
    // with the main one still open.
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));

    road.step(QStringLiteral("the second start keeps the setting, the name and the window's place"));
    ASSERT_TRUE(road.start());
    main = road.waitForWindow(QStringLiteral("^Wendlow$"));
    ASSERT_NE(main, 0u) << road.failure(QStringLiteral("no main window"));
    // EXPECT instead of ASSERT from here on, so that one run reports the setting, the name and the
    // place even if one of them is wrong.
    EXPECT_EQ(road.settings().value(changedKey), after.value(changedKey))
        << road.failure(QStringLiteral("%1 is %2").arg(changedKey, compact(road.settings().value(changedKey))));
    EXPECT_EQ(road.project().value(QStringLiteral("name")).toString(), QStringLiteral("Road trip"))
        << road.failure(QStringLiteral("the name “%1”").arg(road.project().value(QStringLiteral("name")).toString()));
    QRect again;
    // Compares place and size together, and polls because the window manager may still be moving a
    // window that has just appeared.
    EXPECT_TRUE(poll([&] {
        again = road.geometry(main);
        return again == moved;
    }, 3000)) << road.failure(QStringLiteral("the main window at %1, left at %2").arg(describe(again), describe(moved)));
    ASSERT_TRUE(road.activate(main));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));
}

// Starts the same home again and again and quits from a different state each time. The order
// matters: the first start leaves the welcome sheet unpassed, the second passes it, and the later
// ones count on it being gone.
TEST(UserRoads, EveryQuitPathEndsTheProgram)
{
    Road road(QStringLiteral("quit-paths"));
    ASSERT_TRUE(road.isValid());
    quint64 main = 0;

    road.step(QStringLiteral("Ctrl+Q with the welcome sheet open"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    // The sheet must be painted before the quit, or this would test the plain window.
    ASSERT_NO_FATAL_FAILURE(waitForWelcome(road, main, at::getStarted));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));

    road.step(QStringLiteral("Ctrl+Q from the main window"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    // The sheet is expected again here, since the first start was quit without going through it.
    ASSERT_NO_FATAL_FAILURE(passWelcome(road, main));
    // Named again because passWelcome() has set steps of its own, and a failed quit would be
    // reported under the last of them.
    road.step(QStringLiteral("Ctrl+Q from the main window"));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));

    road.step(QStringLiteral("Ctrl+Q from Settings"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+comma")));
    const quint64 settings = road.waitForWindow(QStringLiteral("^Settings"), 10000);
    ASSERT_NE(settings, 0u) << road.failure(QStringLiteral("no Settings window"));
    // Without the focus on Settings the key would go to the main window and repeat the case
    // before.
    ASSERT_TRUE(road.activate(settings));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));

    road.step(QStringLiteral("Ctrl+Q from Presets"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    // The start lands in the library, whose sidebar has this button; no Ctrl+O is needed.
    ASSERT_TRUE(road.click(main, at::presets));
    const quint64 presets = road.waitForWindow(QStringLiteral("^Presets"), 10000);
    ASSERT_NE(presets, 0u) << road.failure(QStringLiteral("no Presets window"));
    ASSERT_TRUE(road.activate(presets));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));

    road.step(QStringLiteral("Ctrl+Q with the shortcuts sheet open"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    const QRect side(20, 40, 200, 200);
    double plain = 0;
    // Waits for a painted sidebar first. A reference taken from a window that is still black could
    // not get darker, and the next wait would fail.
    ASSERT_TRUE(poll([&] {
        plain = brightness(road.picture(main), side);
        return plain > 10;
    }, 20000)) << road.failure(QStringLiteral("an unpainted sidebar (brightness %1)").arg(plain));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+slash")));
    double now = 0;
    ASSERT_TRUE(poll([&] {
        now = brightness(road.picture(main), side);
        // The sheet dims what lies behind it: from 40 the brightness has to fall below 30.
        return now < plain * 0.75;
    }, 10000)) << road.failure(QStringLiteral("no sheet over the window (brightness %1, %2 before)").arg(now).arg(plain));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));

    road.step(QStringLiteral("SIGTERM"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    // No key is involved, so this path does not depend on the focus.
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("SIGTERM")));

    road.step(QStringLiteral("Ctrl+Q during an export shows the quit-during-export card"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    // Works without passWelcome(), which an earlier start in this home has already been through.
    ASSERT_NO_FATAL_FAILURE(recordTake(road, main, 5));
    ASSERT_TRUE(road.click(main, at::exportTab));
    // The Export tab's content has to be there before its button is clicked.
    pause(500);
    ASSERT_TRUE(road.click(main, at::exportButton));
    // The hidden .part file shows that the export is writing. QDir leaves out names with a leading
    // dot unless QDir::Hidden is given.
    ASSERT_TRUE(poll([&] {
        return !QDir(road.library()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty();
    }, 10000)) << road.failure(QStringLiteral("no export under way"));
    pause(500);
    // Measured with the export under way, so that whatever the export itself shows in this area is
    // already part of the reference.
    const double exporting = brightness(road.picture(main), at::inspector);
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(poll([&] {
        now = brightness(road.picture(main), at::inspector);
        return now < exporting * 0.75;
    }, 10000)) << road.failure(QStringLiteral("no card over the window (brightness %1, %2 before)").arg(now).arg(exporting));
    // A program that was going to quit gets a second to do so before the check that it still runs.
    // The Road's destructor then ends it in the middle of the export.
    pause(1000);
    EXPECT_TRUE(road.running()) << road.failure(QStringLiteral("the program ended during its export"));
}

// A project.json whose recording lasts 1e13 s (hand-edited, or damaged) once froze the window for good
// in the timeline's ruler, and then SIGTERM too. Opened through the library and by "-open", it is
// refused with the export's reason; the window still answers, ends by Ctrl+Q and by SIGTERM with
// status 0, and the file stays byte for byte.
TEST(UserRoads, AProjectTooLongToExportIsRefusedAndTheWindowStillAnswers)
{
    Road road(QStringLiteral("too-long"));
    ASSERT_TRUE(road.isValid());
    // Written into the library before the first start, so it is the first and only tile there.
    const QString bundle = QDir(road.library()).filePath(QStringLiteral("Endless.corvelle"));
    // A real but tiny recording: apart from the length changed below, the bundle is complete, so
    // the refusal can be put down to that length.
    MediaFixtureOptions options;
    options.seconds = 2;
    options.width = 320;
    options.height = 180;
    std::optional<MediaFixture> fixture = writeMediaBundle(bundle, options);
    ASSERT_TRUE(fixture);
    fixture->project.clips[0].duration = 1e13;
    corvelle::ProjectBundle(bundle).writeProject(fixture->project);
    QFile file(bundle + QStringLiteral("/project.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes as they lie on disk after the damage; the last check compares against them.
    const QByteArray before = file.readAll();
    file.close();
    // 1e13 s / 3600 is about 2777777778 hours, which in four digits reads 2.778e+09. The test
    // finds the message in the program's output, so the wording has to match to the letter.
    const QString refusal = QStringLiteral("[toast] Couldn't open “Endless.corvelle”: the video would last 2.778e+09 hours; "
                                           "an export can last at most 24 hours.");
    const auto refused = [&] { return road.log().contains(refusal); };
    const QRect side(20, 40, 200, 200);
    // The shortcuts sheet (Ctrl+/) dims the window: the loop runs and paints.
    const auto answers = [&](quint64 main) {
        double plain = 0;
        double now = 0;
        EXPECT_TRUE(poll([&] {
            plain = brightness(road.picture(main), side);
            return plain > 10;
        }, 20000)) << road.failure(QStringLiteral("an unpainted sidebar (brightness %1)").arg(plain));
        EXPECT_TRUE(road.key(QStringLiteral("ctrl+slash")));
        EXPECT_TRUE(poll([&] {
            now = brightness(road.picture(main), side);
            return now < plain * 0.75;
        }, 10000)) << road.failure(QStringLiteral("no sheet over the window (brightness %1, %2 before)").arg(now).arg(plain));
        // Closes the sheet again, so that the quit which follows starts from the plain window.
        EXPECT_TRUE(road.key(QStringLiteral("Escape")));
    };
    quint64 main = 0;

    road.step(QStringLiteral("first start"));
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    ASSERT_NO_FATAL_FAILURE(passWelcome(road, main));
    road.step(QStringLiteral("All projects (Ctrl+O) and a click on the project's tile"));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+o")));
    // The tile can be clicked once the library is showing; there is no text to wait for that this
    // test relies on.
    pause(800);
    ASSERT_TRUE(road.click(main, at::firstTilePicture));
    ASSERT_TRUE(poll(refused, 10000)) << road.failure(QStringLiteral("no refusal"));
    road.step(QStringLiteral("the window answers after the refusal"));
    ASSERT_NO_FATAL_FAILURE(answers(main));
    road.step(QStringLiteral("Ctrl+Q after the refusal"));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));
    // exitCode() gives -1 for a crash, so 0 means that the program left in an orderly way.
    EXPECT_EQ(road.exitCode(), 0);

    road.step(QStringLiteral("-open of the project"));
    // Opening by argument must still bring up the main window at its usual size, although the
    // project itself is turned down.
    ASSERT_NO_FATAL_FAILURE(startMain(road, main, {QStringLiteral("-open"), bundle}));
    ASSERT_TRUE(poll(refused, 10000)) << road.failure(QStringLiteral("no refusal"));
    road.step(QStringLiteral("the window answers after the refusal"));
    ASSERT_NO_FATAL_FAILURE(answers(main));
    road.step(QStringLiteral("SIGTERM after the refusal"));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("SIGTERM")));
    // A process killed by the signal itself would be a crash exit and give -1. 0 shows that the
    // program caught SIGTERM and ended by its own means.
    EXPECT_EQ(road.exitCode(), 0);

    // The file was closed after the first reading, so opening it again reads from the start.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so that a difference prints the short message and not both
    // files.
    EXPECT_TRUE(file.readAll() == before) << "project.json changed";
}

// A region drawn and confirmed with the mouse alone, recorded from a maximized main window with a
// restart on the way: the take is the region's size, and the window stays maximized through the take,
// the restart and the next launch.
TEST(UserRoads, ARegionTakeByMouseFromAMaximizedWindow)
{
    Road road(QStringLiteral("region-take"));
    ASSERT_TRUE(road.isValid());
    quint64 main = 0;
    ASSERT_NO_FATAL_FAILURE(startMain(road, main));
    ASSERT_NO_FATAL_FAILURE(passWelcome(road, main));

    road.step(QStringLiteral("New recording › Region opens the region picker"));
    ASSERT_TRUE(road.click(main, at::regionSource));
    quint64 picker = 0;
    // The picker is the one other window that covers the whole 1920 x 1200 screen.
    ASSERT_TRUE(poll([&] {
        for (const auto &[id, rect] : others(road, main))
            if (rect == QRect(0, 0, 1920, 1200))
                picker = id;
        return picker != 0;
    }, 10000)) << road.failure(QStringLiteral("no full-screen picker"));
    road.step(QStringLiteral("a box dragged at 16:9 and “Use this region” clicked"));
    const QRect region(400, 300, 640, 360);
    // The picker starts at 0,0, so its coordinates are the screen's. The drag ends at (1040, 660),
    // one past the region's last pixel, to give a box of exactly 640 x 360.
    ASSERT_TRUE(road.drag(picker, region.topLeft(), region.topLeft() + QPoint(region.width(), region.height())));
    // The toolbar sits 16 below the box, centred under it; "Use this region" is its last button.
    const QPoint use(region.center().x() + 193, region.bottom() + 1 + 16 + 24);
    ASSERT_TRUE(road.click(picker, use));
    ASSERT_TRUE(poll([&] { return !road.isViewable(picker); }, 5000))
        << road.failure(QStringLiteral("the picker still open after the click"));

    road.step(QStringLiteral("a double-click on the title bar maximizes the main window"));
    // The picker had the input until now; the title bar must be clicked on a window that is in
    // front.
    ASSERT_TRUE(road.activate(main));
    ASSERT_TRUE(road.click(main, at::titleBar, 2));
    QRect maximized;
    // Only the width is compared with the screen's, because the title bar takes its share of the
    // height. The full rectangle is kept for the later checks.
    ASSERT_TRUE(poll([&] {
        maximized = road.geometry(main);
        return maximized.width() == 1920;
    }, 5000)) << road.failure(QStringLiteral("the main window at %1").arg(describe(maximized)));

    road.step(QStringLiteral("Ctrl+Alt+Super+R starts the take, Ctrl+Alt+Super+Backspace restarts it"));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+alt+super+r")));
    quint64 bar = 0;
    ASSERT_NO_FATAL_FAILURE(waitForTakeRunning(road, main, bar));
    // Lets the take run for a while, so that the restart has something to throw away.
    pause(1500);
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+alt+super+BackSpace")));
    // The helper starts from nothing, so the restart has to show a new countdown, and `bar` is
    // looked up afresh in case it is a new window.
    ASSERT_NO_FATAL_FAILURE(waitForTakeRunning(road, main, bar));
    pause(2000);
    road.step(QStringLiteral("the control bar's Stop"));
    const QRect barRect = road.geometry(bar);
    ASSERT_TRUE(road.click(bar, QPoint(barRect.width() - 64, barRect.height() / 2)));

    road.step(QStringLiteral("the take is the region, the main window maximized"));
    QJsonObject clip;
    // Waits for a stored length and a visible main window; the checks after it can then read the
    // clip without polling.
    ASSERT_TRUE(poll([&] {
        const QJsonArray clips = road.project().value(QStringLiteral("clips")).toArray();
        clip = clips.isEmpty() ? QJsonObject() : clips.first().toObject();
        return clip.value(QStringLiteral("duration")).toDouble() > 0 && road.isViewable(main);
    }, 30000)) << road.failure(QStringLiteral("no finished take: ") + compact(clip));
    EXPECT_EQ(clip.value(QStringLiteral("sourceKind")).toString(), QStringLiteral("region"));
    // The frame is written as [[x, y], [width, height]] and has to be the dragged box to the
    // pixel.
    EXPECT_EQ(compact(clip.value(QStringLiteral("captureFrame"))), QStringLiteral("[[400,300],[640,360]]"))
        << road.failure(compact(clip));
    EXPECT_EQ(compact(clip.value(QStringLiteral("pixelSize"))), QStringLiteral("[640,360]")) << road.failure(compact(clip));
    // Asks the recorded file itself, so a project.json that merely claims the right size does not
    // pass.
    const QSize movie = probeSize(road.bundle() + QStringLiteral("/screen.mov"));
    EXPECT_EQ(movie, QSize(640, 360)) << road.failure(QStringLiteral("a screen.mov of %1x%2").arg(movie.width()).arg(movie.height()));
    QRect after;
    EXPECT_TRUE(poll([&] {
        after = road.geometry(main);
        // Place and size together: a window that came back at its normal size would differ in
        // both.
        return after == maximized;
    }, 5000)) << road.failure(QStringLiteral("the main window at %1, maximized at %2").arg(describe(after), describe(maximized)));

    road.step(QStringLiteral("quit while maximized, start again: still maximized"));
    ASSERT_TRUE(road.activate(main));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));
    // startMain() would fail here, as it insists on the 1680 x 1020 size and this window is to
    // come back maximized.
    ASSERT_TRUE(road.start());
    main = road.waitForWindow(QStringLiteral("^Wendlow$"));
    ASSERT_NE(main, 0u) << road.failure(QStringLiteral("no main window"));
    EXPECT_TRUE(poll([&] {
        after = road.geometry(main);
        return after == maximized;
    }, 5000)) << road.failure(QStringLiteral("the main window at %1, maximized at %2").arg(describe(after), describe(maximized)));
    ASSERT_TRUE(road.activate(main));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));
}

// Records on a fresh account, trashes the project through the library's menu and checks the trash
// folder, its record and that no other folder gained anything.
TEST(UserRoads, AProjectTrashedOnAFreshAccountLandsInTheHomeTrash)
{
    // A new account: no ~/.local/share yet, and the program started from another folder than the home.
    Road road(QStringLiteral("fresh-trash"), Road::Account::fresh);
    quint64 main = 0;
    ASSERT_NO_FATAL_FAILURE(firstTake(road, main, 2));
    // The path has to be kept now, since bundle() finds nothing once the project is in the trash.
    const QString bundle = road.bundle();
    ASSERT_FALSE(bundle.isEmpty());
    const QString name = QFileInfo(bundle).fileName();
    const QString trash = road.home() + QStringLiteral("/.local/share/Trash");
    // The rest of the test depends on this: recording must not have made the data folder, or it
    // would not show that trashing creates it.
    ASSERT_FALSE(QFileInfo::exists(road.home() + QStringLiteral("/.local/share")));
    const auto entries = [](const QString &folder) {
        // Hidden entries are included because the folder of interest, .local, starts with a dot.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    // Both lists are taken after the recording, so what the program stored until then is not
    // counted as new.
    const QStringList homeBefore = entries(road.home());
    const QStringList workingBefore = entries(road.workingFolder());

    road.step(QStringLiteral("All projects (Ctrl+O), the card's More menu"));
    ASSERT_TRUE(road.key(QStringLiteral("ctrl+o")));
    // Text in the sidebar's first line shows that the library is up with the take in it.
    ASSERT_TRUE(poll([&] { return inkWidth(road.picture(main), at::sidebarFirstRecent) > 20; }, 10000))
        << road.failure(QStringLiteral("no library"));
    pause(500);
    // The window without the menu, taken before the click as the reference for the next wait.
    const QImage closed = road.picture(main);
    ASSERT_TRUE(road.click(main, at::firstTileMore));
    double shown = 0;
    ASSERT_TRUE(poll([&] {
        shown = changed(road.picture(main), closed, at::firstTileMenu);
        // 20 % of the menu's 177 x 129 place is about 4570 pixels, more than a highlight on the
        // button would change.
        return shown > 0.2;
    }, 5000)) << road.failure(QStringLiteral("no menu (%1 of its place changed)").arg(shown));

    road.step(QStringLiteral("the menu's Move to Trash, then the confirmation's"));
    // A new reference with the menu open, so that just what the next click brings counts as a
    // change.
    const QImage menu = road.picture(main);
    ASSERT_TRUE(road.click(main, at::menuMoveToTrash));
    ASSERT_TRUE(poll([&] {
        shown = changed(road.picture(main), menu, at::trashConfirmation);
        // A smaller share than for the menu: 8 % of 360 x 137 is about 3950 pixels.
        return shown > 0.08;
    }, 5000)) << road.failure(QStringLiteral("no confirmation (%1 of its place changed)").arg(shown));
    ASSERT_TRUE(road.click(main, at::confirmMoveToTrash));

    road.step(QStringLiteral("the project is in the home trash with its record"));
    // The trash keeps the data in "files" and a record of the same name plus ".trashinfo" in
    // "info".
    const QString info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    // Both conditions together mean that the move is complete: the record is written and the
    // bundle has left the library.
    ASSERT_TRUE(poll([&] { return QFileInfo::exists(info) && !QFileInfo::exists(bundle); }, 10000))
        << road.failure(QStringLiteral("the trash holds %1").arg(entries(trash + QStringLiteral("/files")).join(u',')));
    // Looks for a file inside the trashed bundle, so an empty folder of the right name is not
    // enough.
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/") + name + QStringLiteral("/project.json")));
    QFile record(info);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(record.readAll());
    // The record holds the path percent-encoded with its slashes kept: a space in the name becomes
    // %20. The comparison stops at the date, whose value the test cannot know.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Trash Info]\nPath=")
                    + QString::fromLatin1(QFile::encodeName(bundle).toPercentEncoding("/")) + QStringLiteral("\nDeletionDate=")))
        << text.toStdString();
    // Nothing is new in the home but the data folder the trash lives in.
    QStringList homeAfter = entries(road.home());
    // If .local is new, "share" must be all it holds, and it is taken off the list so that the
    // comparison below covers the rest of the home.
    if (!homeBefore.contains(QStringLiteral(".local"))) {
        EXPECT_EQ(entries(road.home() + QStringLiteral("/.local")), QStringList{QStringLiteral("share")});
        homeAfter.removeOne(QStringLiteral(".local"));
    }
    // The data folder may contain the trash and nothing else.
    EXPECT_EQ(entries(road.home() + QStringLiteral("/.local/share")), QStringList{QStringLiteral("Trash")});
    EXPECT_EQ(homeAfter, homeBefore) << road.failure(QStringLiteral("the home holds ") + homeAfter.join(u','));
    // The program ran with this folder as its current one, so a trash path taken as relative would
    // have left something here.
    EXPECT_EQ(entries(road.workingFolder()), workingBefore)
        << road.failure(QStringLiteral("the working folder holds ") + entries(road.workingFolder()).join(u','));
    ASSERT_NO_FATAL_FAILURE(endsWithin3s(road, QStringLiteral("Ctrl+Q")));
}
