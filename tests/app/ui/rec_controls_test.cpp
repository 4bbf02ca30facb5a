/*
 * Checks the notes size setting and the toggle and dropdown rows of the recording panel. Stored
 * values are fed in as loose variants, and the widgets are driven by synthetic clicks or triggered
 * menu actions. The results are read from signals, accessible values and the text on the
 * dropdown's face.
 */
#include "app/ui/rec_controls.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace corvelle {
namespace {

// Two readings of one stored value are compared. An unknown number such as 7 is shown at the
// normal 18 points but keeps its index 7, whereas text that is no number, or an invalid variant,
// falls back to index 1.
TEST(NotesSize, StoredIndexReadsAsTheThreeSizes)
{
    struct Case {
        QVariant stored;
        double points;
        int index;
    };
    const Case cases[] = {
        { 0, 15, 0 }, { 1, 18, 1 }, { 2, 22, 2 }, { 3, 18, 3 }, { 7, 18, 7 }, { -1, 18, -1 },
        { QStringLiteral("2"), 22, 2 }, // as read back from the settings file
        { QStringLiteral("large"), 18, 1 }, { QVariant(), 18, 1 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NotesSizes::pointSize(NotesSizes::fromStored(c.stored)), c.points) << c.stored.toString().toStdString();
        EXPECT_EQ(NotesSizes::storedIndex(c.stored), c.index) << c.stored.toString().toStdString();
    }
    EXPECT_EQ(NotesSizes::label(NotesSize::normal), QStringLiteral("A"));
    EXPECT_EQ(NotesSizes::label(NotesSize::larger), QStringLiteral("A++"));
}

TEST(RecToggleRow, TheSwitchFlipsOncePerClick)
{
    RecToggleRow row(QStringLiteral("3-2-1 countdown"), std::nullopt);
    row.resize(400, row.sizeHint().height());
    EXPECT_EQ(row.toggle()->sizeHint(), QSize(36, 22));
    int changes = 0;
    QObject::connect(&row, &RecToggleRow::isOnChanged, [&] { ++changes; });
    // (18, 11) is the centre of the 36 × 22 switch.
    test::click(*row.toggle(), QPoint(18, 11));
    EXPECT_TRUE(row.isOn());
    EXPECT_EQ(changes, 1);
    test::click(*row.toggle(), QPoint(18, 11));
    EXPECT_FALSE(row.isOn());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(row.toggle()->accessibleValue(), QStringLiteral("Off"));
    // A value set from outside is shown without a signal loop.
    row.setIsOn(true);
    EXPECT_EQ(row.toggle()->accessibleValue(), QStringLiteral("On"));
}

TEST(RecDropdown, MenuListsEveryOptionUnmarkedAndTheFaceShowsTheSelection)
{
    // An invalid variant is a real option here, so the label function must handle it. Upper-casing
    // the others proves that both menu and face go through this function.
    RecDropdown dropdown(QStringLiteral("Camera"), [](const QVariant &option) {
        return option.isValid() ? option.toString().toUpper() : QStringLiteral("No camera");
    });
    dropdown.resize(460, 34);
    dropdown.setOptions({ QVariant(), QStringLiteral("cam1"), QStringLiteral("cam2") });
    dropdown.setSelection(QStringLiteral("gone"));
    // A selection that is not among the options still shows its label.
    EXPECT_EQ(dropdown.faceText(), QStringLiteral("GONE"));
    // The caller owns the menu that buildMenu() returns.
    std::unique_ptr<QMenu> menu(dropdown.buildMenu());
    QStringList titles;
    for (QAction *action : menu->actions()) {
        titles << action->text();
        EXPECT_FALSE(action->isCheckable());
    }
    EXPECT_EQ(titles, (QStringList { QStringLiteral("No camera"), QStringLiteral("CAM1"), QStringLiteral("CAM2") }));
    QVariant chosen;
    QObject::connect(&dropdown, &RecDropdown::selected, [&](const QVariant &option) { chosen = option; });
    // Triggering an action both emits the option's value and moves the selection, so the face
    // changes without a call to setSelection().
    menu->actions()[2]->trigger();
    EXPECT_EQ(chosen, QVariant(QStringLiteral("cam2")));
    EXPECT_EQ(dropdown.faceText(), QStringLiteral("CAM2"));
    EXPECT_EQ(dropdown.faceRect().height(), 34);
    // 459 is the last pixel column of a widget 460 wide, so the face reaches its right edge.
    EXPECT_EQ(dropdown.faceRect().right(), 459);

    // With no options the menu is empty, yet the face still asks the label function for its text.
    RecDropdown empty(QStringLiteral("Display"), [](const QVariant &) { return QStringLiteral("Display"); });
    std::unique_ptr<QMenu> none(empty.buildMenu());
    EXPECT_TRUE(none->actions().isEmpty());
    EXPECT_EQ(empty.faceText(), QStringLiteral("Display"));
}

} // namespace
} // namespace corvelle
