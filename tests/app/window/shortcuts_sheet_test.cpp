/*
 * Tests the keyboard shortcut list from its filter up to the printed page. The filter tests
 * compare whole tables as one line of text, and the sheet tests check what a query does to the
 * shown groups, the height and the pixels. The overlay test drives a sheet through the app state,
 * which carries a query in and learns of the closing. The print tests read the written PDF back
 * with pdfinfo and pdftotext, so both tools must be installed.
 */
#include "app/window/shortcuts_sheet.h"

#include "app/state/app_state.h"
#include "app/ui/key_chip.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/styled_button.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace corvelle;

namespace {

// "TITLE: name, name | TITLE: name" for one filtered table.
QString describe(const QList<ShortcutGroup> &groups)
{
    // A group without rows would still appear here as its title and a colon. An empty result
    // therefore proves that the filter dropped the groups themselves, not only their rows.
    QStringList parts;
    for (const ShortcutGroup &group : groups) {
        QStringList names;
        for (const ShortcutItem &item : group.items)
            names.append(item.name);
        parts.append(group.title + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(" | "));
}

QString artifactDir()
{
    // Creating a path that already exists succeeds, so tests can call this in any order and as
    // often as they like.
    const QString dir = QStringLiteral(CORVELLE_BINARY_DIR "/test-artifacts/shell");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

TEST(ShortcutsFilter, Cases)
{
    const QString fullLeft = describe(ShortcutsSheet::leftGroups());
    const QString fullRight = describe(ShortcutsSheet::rightGroups());
    struct Case {
        QString query;
        QString left;
        QString right;
    };
    // Both columns are filtered with each query, and an empty expected string means that no group
    // is left in that column. Titles stay out of the search: "recording" leaves out "Pause or
    // resume" although its group is called RECORDING, and "timeline" finds "Fit timeline" but not
    // the two zoom rows beside it.
    const Case cases[] = {
        { {}, fullLeft, fullRight },
        { QStringLiteral("   "), fullLeft, fullRight },
        { QStringLiteral("recording"),
            QStringLiteral("RECORDING: Start or stop recording, Restart recording"), {} },
        { QStringLiteral("zoom"), {},
            QStringLiteral("PLAYBACK AND EDITING: Add zoom at playhead | TIMELINE VIEW: Zoom in, Zoom out") },
        { QStringLiteral("ESC"), QStringLiteral("RECORDING: Cancel the countdown"), {} },
        { QStringLiteral("esc"), QStringLiteral("RECORDING: Cancel the countdown"), {} },
        { QStringLiteral("\u21E7\u2318E"), QStringLiteral("APP: Export"), {} },
        { QStringLiteral("\u2318"),
            QStringLiteral(
                "RECORDING: Start or stop recording, Pause or resume, Restart recording | APP: Edit in "
                "Produce, All projects, Export, Settings, This list"),
            QStringLiteral("PLAYBACK AND EDITING: Undo, Redo | TIMELINE VIEW: Zoom in, Zoom out") },
        // The caps' own names find the rows too.
        { QStringLiteral("ctrl"),
            QStringLiteral(
                "RECORDING: Start or stop recording, Pause or resume, Restart recording | APP: Edit in "
                "Produce, All projects, Export, Settings, This list"),
            QStringLiteral("PLAYBACK AND EDITING: Undo, Redo | TIMELINE VIEW: Zoom in, Zoom out") },
        { QStringLiteral("Ctrl+Shift+Z"), {}, QStringLiteral("PLAYBACK AND EDITING: Redo") },
        { QStringLiteral("super"), QStringLiteral("RECORDING: Start or stop recording, Pause or resume, Restart recording"), {} },
        { QStringLiteral("xyz"), {}, {} },
        // Group titles are not searched.
        { QStringLiteral("timeline"), {}, QStringLiteral("TIMELINE VIEW: Fit timeline") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(filterShortcutGroups(ShortcutsSheet::leftGroups(), c.query)), c.left)
            << c.query.toStdString();
        EXPECT_EQ(describe(filterShortcutGroups(ShortcutsSheet::rightGroups(), c.query)), c.right)
            << c.query.toStdString();
    }
}

TEST(ShortcutsFilter, IdentitiesEmptyKeepsThemAMatchMakesNewGroups)
{
    // The id tells a table's own group from one the filter built. An empty query passes the group
    // through with its id, while a match yields a new id even though the title is the same.
    const auto &left = ShortcutsSheet::leftGroups();
    const QList<ShortcutGroup> same = filterShortcutGroups(left, QString());
    ASSERT_EQ(same.size(), left.size());
    EXPECT_EQ(same.first().id, left.first().id);
    const QList<ShortcutGroup> kept = filterShortcutGroups(left, QStringLiteral("e"));
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_NE(kept.first().id, left.first().id);
    EXPECT_EQ(kept.first().title, left.first().title);
    // The tables themselves never change.
    EXPECT_EQ(ShortcutsSheet::leftGroups().first().items.size(), 4);
}

TEST(ShortcutsSheet, HighlightAndNoMatchText)
{
    ShortcutsSheet sheet;
    EXPECT_EQ(sheet.width(), 900);
    EXPECT_FALSE(sheet.highlights());
    // Highlighting and filtering treat blanks differently. Three spaces already switch the
    // highlights on, but they filter nothing out, so both columns still begin with their usual
    // first rows.
    sheet.setQuery(QStringLiteral("   "));
    EXPECT_TRUE(sheet.highlights());
    EXPECT_EQ(sheet.shownLeftGroups().first().items.first().name, QStringLiteral("Start or stop recording"));
    EXPECT_EQ(sheet.shownRightGroups().first().items.first().name, QStringLiteral("Select"));

    const int fullHeight = sheet.height();
    // Typing goes through the search field here instead of setQuery(), and the text must arrive
    // untrimmed: the query and the quoted message both keep the outer spaces. With both columns
    // empty the sheet also shrinks, which is why the full height was taken beforehand.
    sheet.searchField()->setText(QStringLiteral(" xyz "));
    EXPECT_EQ(sheet.query(), QStringLiteral(" xyz "));
    EXPECT_TRUE(sheet.shownLeftGroups().isEmpty());
    EXPECT_TRUE(sheet.shownRightGroups().isEmpty());
    EXPECT_EQ(sheet.noMatchText(), QStringLiteral("No shortcuts match \u201C xyz \u201D"));
    EXPECT_LT(sheet.height(), fullHeight);
}

TEST(KeyChip, SquareForOneCharacterWiderForWords)
{
    // A cap is 20 high whatever its text; one character gives a square, and a word only adds
    // width.
    EXPECT_EQ(ui::KeyChip::size(QStringLiteral("V")), QSizeF(20, 20));
    EXPECT_GT(ui::KeyChip::size(QStringLiteral("Space")).width(), 20);
    EXPECT_EQ(ui::KeyChip::size(QStringLiteral("Space")).height(), 20);
}

TEST(ShortcutsSheet, GrabWhileSearchingZoom)
{
    ShortcutsSheet sheet;
    EXPECT_TRUE(sheet.grab().save(artifactDir() + QStringLiteral("/shortcuts-all.png")));
    sheet.setQuery(QStringLiteral("zoom"));
    const QImage image = sheet.grab().toImage();
    // The grabbed image is measured in device pixels, so its width is divided by the pixel ratio
    // before it is compared with the sheet's 900.
    EXPECT_EQ(image.width() / image.devicePixelRatio(), 900);
    EXPECT_TRUE(image.save(artifactDir() + QStringLiteral("/shortcuts-zoom.png")));
    // The right column's first row carries the highlight fill; the left column is empty.
    const double columnWidth = (900 - 48 - 40) / 2.0;
    // QRect::bottom() is the last row inside the rectangle, so the 1 steps to the first row below
    // the field before the gap of 20 is added.
    const int resultsTop = sheet.searchField()->geometry().bottom() + 1 + 20;
    const int rowY = resultsTop + 20 + 6 + 2 + 15; // below the group title, in the first row
    // Each column is (900 - 48 - 40) / 2 = 406 wide. The right sample is at x = 24 + 406 + 40 + 30
    // = 500 and the left one at 24 + 30 = 54, so both lie 30 into their column at the same height.
    EXPECT_EQ(image.pixelColor(int(24 + columnWidth + 40 + 30), rowY), QColor(0x2A, 0x24, 0x40));
    EXPECT_EQ(image.pixelColor(int(24 + 30), rowY), QColor(0x1B, 0x1B, 0x21));
}

// Holds the app state and the host window for an overlay. The overlay is a local of the test body,
// so it is destroyed before the window that is its parent, and the window, declared last, goes
// before the app state.
class ShortcutsOverlayTest : public ::testing::Test {
protected:
    ShortcutsOverlayTest()
        : app(makeServices())
    {
        window.resize(1680, 1020);
    }

    static AppServices makeServices()
    {
        // Runs from the constructor's initializer list, before app and window exist, so it is
        // static and touches neither. The trash function is an empty one, which keeps a delete
        // request away from the desktop's trash.
        AppServices services;
        services.arguments = { QStringLiteral("corvelle") };
        services.trash = [](const QString &) {};
        return services;
    }

    AppState app;
    QWidget window;
};

TEST_F(ShortcutsOverlayTest, HandOverFocusAndReturnFromTheSearchField)
{
    ShortcutsOverlay overlay(app, &window);
    window.show();
    overlay.show(); // as a host shows its layers
    // A plain show() does not open the overlay; it stays hidden until the flag is raised.
    EXPECT_TRUE(overlay.isHidden());

    // The query waits in the library state and is set before the flag, because opening the overlay
    // moves it into the sheet and clears the waiting copy. Without the clearing, the second
    // opening below would start with "zoom" again.
    app.libraryUI().setShortcutsQuery(QStringLiteral("zoom"));
    app.setShowShortcuts(true);
    EXPECT_FALSE(overlay.isHidden());
    EXPECT_EQ(overlay.sheet()->query(), QStringLiteral("zoom"));
    EXPECT_TRUE(app.libraryUI().shortcutsQuery().isEmpty());
    EXPECT_EQ(overlay.sheet()->geometry().x(), (1680 - 900) / 2);

    // Escape does not dismiss; Return in the search field is "Done".
    QLineEdit *editor = overlay.sheet()->searchField()->editor();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(app.showShortcuts());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(app.showShortcuts());
    EXPECT_TRUE(overlay.isHidden());

    // The next presentation starts empty.
    app.setShowShortcuts(true);
    EXPECT_TRUE(overlay.sheet()->query().isEmpty());
    overlay.sheet()->doneButton()->click();
    EXPECT_FALSE(app.showShortcuts());
}

TEST(ShortcutsPrint, OnePdfPageWithEveryGroupDuringASearch)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("shortcuts.pdf"));
    ShortcutsSheet sheet;
    sheet.setQuery(QStringLiteral("zoom"));
    bool printed = false;
    // The action runs inside click(), so the result is already in the flag when the next check
    // reads it.
    sheet.setPrintAction([&] { printed = printShortcutsToPdf(pdf); });
    sheet.printButton()->click();
    ASSERT_TRUE(printed);
    // QFile::copy() does not overwrite, so the copy left by an earlier run has to go first.
    QFile::remove(artifactDir() + QStringLiteral("/shortcuts.pdf"));
    QFile::copy(pdf, artifactDir() + QStringLiteral("/shortcuts.pdf"));
    // Hidden files are listed too, so a temporary file left beside the PDF would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("shortcuts.pdf") });

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { pdf });
    // Also false when the tool cannot be started, so a machine without it fails here and not in
    // the text checks below.
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString details = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(details.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("612 x 792 pts"))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Wendlow keyboard shortcuts"))) << details.toStdString();

    QProcess text;
    text.start(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(10000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(content.contains(QStringLiteral("Wendlow keyboard shortcuts")));
    // The sheet is filtered to "zoom", which empties its left column, yet the titles of both full
    // tables must be on the page: printing does not follow the search.
    for (const auto *table : { &ShortcutsSheet::leftGroups(), &ShortcutsSheet::rightGroups() }) {
        for (const ShortcutGroup &group : *table)
            EXPECT_TRUE(content.contains(group.title)) << group.title.toStdString();
    }
    EXPECT_TRUE(content.contains(QStringLiteral("Start or stop recording")));
}

TEST(ShortcutsPrint, AnUnwritableFolderFailsAndLeavesNothing)
{
    EXPECT_FALSE(printShortcutsToPdf(QStringLiteral("/nonexistent-folder/shortcuts.pdf")));
}
