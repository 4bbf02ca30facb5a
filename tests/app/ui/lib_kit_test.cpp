// The rest of the library kit: dropdown, segmented control, view toggle, empty card, popup rows and
// the popup surface.
#include "app/ui/lib_controls.h"
#include "app/ui/lib_empty_card.h"
#include "app/ui/lib_palette.h"
#include "app/ui/popup_surface.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>

namespace corvelle {
namespace {

using test::click;
using test::hover;
using test::renderWidget;
using test::sameColor;

// Returns the option's own string, so the tests can compare what a control displays directly with
// the option values they passed in.
QString labelOf(const QVariant &option)
{
    return option.toString();
}

// One counter serves both rows. It must still be 0 after the disabled row is clicked, so the final
// value of 1 can only come from the enabled row.
TEST(PopupMenuRow, DisabledRowIsFadedInertAndWithoutHover)
{
    // The three flags are danger, accent and disabled, in that order. Swapping the last two would
    // still compile, since all of them are bool.
    PopupMenuRow row(QStringLiteral("Rename"), QStringLiteral("pencil"), false, false, true);
    row.resize(170, 28);
    int runs = 0;
    QObject::connect(&row, &QAbstractButton::clicked, [&runs] { ++runs; });
    hover(row, true);
    click(row, QPoint(20, 14));
    EXPECT_EQ(runs, 0);
    EXPECT_DOUBLE_EQ(row.drawOpacity(), 0.45);
    // No wash behind a hovered disabled row: the corner stays transparent.
    EXPECT_EQ(renderWidget(row).pixelColor(4, 14).alpha(), 0);

    PopupMenuRow enabled(QStringLiteral("Rename"), QStringLiteral("pencil"), false, false, false);
    enabled.resize(170, 28);
    QObject::connect(&enabled, &QAbstractButton::clicked, [&runs] { ++runs; });
    hover(enabled, true);
    // This is the same pixel that had to be transparent on the disabled row. Finding the wash here
    // shows that the hover helper works and that the earlier transparency came from the disabled
    // state.
    EXPECT_TRUE(sameColor(renderWidget(enabled).pixelColor(4, 14), LibPalette::accentWash()));
    click(enabled, QPoint(20, 14));
    EXPECT_EQ(runs, 1);
    EXPECT_DOUBLE_EQ(enabled.drawOpacity(), 1.0);
}

// With both flags set, the row takes the danger red and not the accent violet. In either special
// case text and icon share one colour; only the plain row gives its icon a dimmer grey than its
// text.
TEST(PopupMenuRow, DangerWinsOverAccent)
{
    const struct {
        bool danger;
        bool accent;
        QColor text;
        QColor icon;
    } cases[] = {
        { true, true, QColor(0xFF, 0x8A, 0x8C), QColor(0xFF, 0x8A, 0x8C) },
        { false, true, QColor(0xC9, 0xBE, 0xFF), QColor(0xC9, 0xBE, 0xFF) },
        { false, false, QColor(0xF4, 0xF4, 0xF6), QColor(0xA0, 0xA0, 0xAD) },
    };
    for (const auto &c : cases) {
        PopupMenuRow row(QStringLiteral("Move to Trash"), QStringLiteral("trash"), c.danger, c.accent, false);
        EXPECT_EQ(row.textColor(), c.text) << c.danger << c.accent;
        EXPECT_EQ(row.iconColor(), c.icon) << c.danger << c.accent;
    }
}

// The given width is that of the visible box, padding included: 180 less 5 on each side leaves 170
// for the content. Height works the other way round, growing from the content: 40 plus twice 5 is
// 50.
TEST(PopupSurface, ContentGetsTheWidthInsideThePadding)
{
    auto *content = new QWidget;
    content->setMinimumHeight(40);
    PopupSurface surface(180, 5, 9, content);
    surface.resize(surface.size());
    EXPECT_EQ(surface.surfaceRect().width(), 180);
    EXPECT_EQ(content->width(), 170);
    EXPECT_EQ(surface.surfaceRect().height(), 50);
    // Compared relative to surfaceRect() and not to the widget's origin, so the check holds
    // wherever the box lies inside the widget.
    EXPECT_EQ(content->geometry().topLeft(), surface.surfaceRect().topLeft() + QPoint(5, 5));
    // The target names where the box's corner goes, not the widget's. Mapping surfaceRect() to the
    // parent must therefore give exactly (100, 60), whatever room the widget keeps around the box.
    surface.moveSurfaceTo(QPoint(100, 60));
    EXPECT_EQ(surface.mapToParent(surface.surfaceRect().topLeft()), QPoint(100, 60));
    // The box is drawn on the popup fill, its edge in the popup border.
    const QImage image = renderWidget(surface);
    const QPoint inside = surface.surfaceRect().topLeft() + QPoint(2, 20);
    EXPECT_TRUE(
        sameColor(image.pixelColor(surface.surfaceRect().left(), inside.y()), LibPalette::popupStroke(), 6));
}

TEST(PopupSurface, PlacementKeepsTheBoxInsideItsBounds)
{
    // A 200 x 150 box hanging 4 below a 28 x 28 button inside a 460 x 700 window, 8 from its edges.
    const QRect bounds(0, 0, 460, 700);
    const QSize box(200, 150);
    struct Case {
        const char *what;
        QRect anchor;
        QPoint hang;
        QPoint expected;
    };
    // For a 28-high button at y 100 the box hangs at 100 + 28 + 4 = 132. At y 600 it would end at
    // 632 + 150 = 782, beyond 692, so it flips to 600 - 4 - 150 = 446. Sideways it only slides:
    // the right limit is 460 - 8 - 200 = 252 and the left limit is 8. In the last row flipping
    // would give 100 - 4 - 150 = -54, so the box settles at 700 - 8 - 150 = 542 and overlaps its
    // anchor.
    const Case cases[] = {
        { "fits below", QRect(400, 100, 28, 28), QPoint(228, 132), QPoint(228, 132) },
        { "opens upward near the bottom", QRect(400, 600, 28, 28), QPoint(228, 632), QPoint(228, 446) },
        { "shifts in from the left edge", QRect(10, 100, 28, 28), QPoint(-162, 132), QPoint(8, 132) },
        { "shifts in from the right edge", QRect(400, 100, 28, 28), QPoint(300, 132), QPoint(252, 132) },
        { "no room either way: as low as fits", QRect(400, 100, 28, 500), QPoint(228, 604), QPoint(228, 542) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopupSurface::placement(box, c.hang, c.anchor, bounds), c.expected) << c.what;
    // A box taller than the bounds keeps its top inside.
    EXPECT_EQ(PopupSurface::placement(QSize(200, 800), QPoint(228, 132), QRect(400, 100, 28, 28), bounds).y(), 8);
}

TEST(LibSegmented, SelectionOutsideTheOptionsSelectsNothing)
{
    LibSegmented segmented({ QStringLiteral("All"), QStringLiteral("Not in a project") }, labelOf, 26);
    // The control is 4 higher than the 26 passed in for its segments.
    EXPECT_EQ(segmented.height(), 30);
    // Before any selection is set, the first option counts as selected.
    EXPECT_EQ(segmented.selectedIndex(), 0);
    // An unknown value has to clear the selection, giving -1, and must not leave the previous
    // segment marked.
    segmented.setSelection(QStringLiteral("Other"));
    EXPECT_EQ(segmented.selectedIndex(), -1);
    const QImage image = renderWidget(segmented);
    // Both segments are sampled near their left edge at half height and must show the bare card
    // colour, so the drawing agrees with the index of -1.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(sameColor(image.pixelColor(segmented.segmentRect(i).toRect().topLeft() + QPoint(3, 13)),
            LibPalette::card()));
    QSignalSpy chosen(&segmented, &LibSegmented::chosen);
    // The spy is already listening here, yet only the two clicks below may be counted. Setting the
    // selection from code is silent, which keeps an owner that writes the selection back from
    // triggering itself.
    segmented.setSelection(QStringLiteral("All"));
    click(segmented, segmented.segmentRect(0).center().toPoint()); // pressing the selected one reports it too
    click(segmented, segmented.segmentRect(1).center().toPoint());
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("All"));
    EXPECT_EQ(chosen[1][0].toString(), QStringLiteral("Not in a project"));
}

TEST(LibDropdown, ShowsTheLabelOfAnySelectionAndMarksNothing)
{
    LibDropdown dropdown(
        { QStringLiteral("Most recent"), QStringLiteral("Name"), QStringLiteral("Longest") }, labelOf);
    EXPECT_EQ(dropdown.height(), 32);
    // "Oldest" isn't one of the three options. The closed control must still show its label,
    // because the text is made from the selection and not looked up in the list.
    dropdown.setSelection(QStringLiteral("Oldest"));
    EXPECT_EQ(dropdown.closedText(), QStringLiteral("Oldest"));
    // Built without a parent, so the unique_ptr is the menu's sole owner.
    std::unique_ptr<QMenu> menu(dropdown.buildMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    QSignalSpy chosen(&dropdown, &LibDropdown::chosen);
    for (QAction *action : menu->actions())
        EXPECT_FALSE(action->isCheckable()) << action->text().toStdString();
    // Triggering the action stands in for a click on the menu entry, so the menu never has to be
    // opened on screen.
    menu->actions()[1]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("Name"));
    // Choosing only reports the value. The dropdown keeps showing its old selection until
    // setSelection() is called.
    EXPECT_EQ(dropdown.closedText(), QStringLiteral("Oldest")) << "the owner writes the selection back";
}

TEST(LibViewToggle, ButtonsReportGridAndList)
{
    LibViewToggle toggle;
    EXPECT_EQ(toggle.size(), QSize(60, 30));
    QSignalSpy chosen(&toggle, &LibViewToggle::chosen);
    // The bool means "as list", both in buttonRect() and in the signal, so the list button is
    // clicked first and must report true.
    click(toggle, toggle.buttonRect(true).center().toPoint());
    click(toggle, toggle.buttonRect(false).center().toPoint());
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_TRUE(chosen[0][0].toBool());
    EXPECT_FALSE(chosen[1][0].toBool());
    // Set explicitly because the sampled button has to be the active one, whatever the clicks
    // before it did.
    toggle.setAsList(true);
    EXPECT_TRUE(
        sameColor(renderWidget(toggle).pixelColor(toggle.buttonRect(true).toRect().topLeft() + QPoint(3, 13)),
            LibPalette::accentWash()));
}

TEST(LibEmptyCard, FixedWidthAndHeightFollowsTheMessage)
{
    auto *buttons = new QWidget;
    buttons->setFixedHeight(32);
    LibEmptyCard card(
        QStringLiteral("film.stack"), QStringLiteral("No clips yet"), QStringLiteral("Short."), buttons);
    EXPECT_EQ(card.sizeHint().width(), 560);
    // Kept before the texts change, since it is the baseline for the longer message.
    const int shortHeight = card.sizeHint().height();
    // Eighty words can't fit on one line of a 560-wide card, so the message wraps. The check then
    // reads height() and not sizeHint(): setTexts() itself has to resize the card.
    card.setTexts(
        QStringLiteral("film.stack"), QStringLiteral("No clips yet"), QStringLiteral("word ").repeated(80));
    EXPECT_GT(card.height(), shortHeight);
    EXPECT_EQ(buttons->geometry().left(), 28);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1. The buttons keep 28 below them as they do on the left, with one pixel allowed for
    // rounding.
    EXPECT_NEAR(buttons->geometry().bottom() + 1, card.height() - 28, 1);
}

} // namespace
} // namespace corvelle
