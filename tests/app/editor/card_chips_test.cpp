/*
 * Checks chips that wrap into rows, from the plain arithmetic that splits sizes into rows, through
 * the Qt layout that applies it to widgets, to a group that lights the chip matching one value.
 * The group reads that value through a getter lambda and hands clicks to a setter lambda, and both
 * share one local of the test.
 */
#include "app/editor/card_chips.h"
#include "app/ui/theme.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QTest>

#include <limits>

namespace corvelle {
namespace {

// The gap of 6 counts between children only, so the second child ends at 100 + 6 + 100 = 206 and a
// width of 205.9 pushes it down. Each new row starts 26 + 6 = 32 lower. The resulting size is that
// of the children, not maxWidth: 205.9 gives a width of 100.
TEST(FlowLayout, ArrangesRowsAtTheWidth)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QList<double> widths;
        double maxWidth;
        QList<QPointF> origins;
        QSizeF size;
    };
    const QList<Case> cases {
        { {}, 100, {}, { 0, 0 } },
        // A child wider than the row stays on the first row and sticks out.
        { { 300 }, 100, { { 0, 0 } }, { 300, 26 } },
        // The second ends exactly at 206: two on the first row.
        { { 100, 100, 100 }, 206, { { 0, 0 }, { 106, 0 }, { 0, 32 } }, { 206, 58 } },
        { { 100, 100, 100 }, 205.9, { { 0, 0 }, { 0, 32 }, { 0, 64 } }, { 100, 90 } },
        { { 100, 100, 100 }, inf, { { 0, 0 }, { 106, 0 }, { 212, 0 } }, { 312, 26 } },
    };
    for (const Case &c : cases) {
        QList<QSizeF> sizes;
        for (double w : c.widths)
            sizes.append({ w, 26 });
        const FlowLayout::Pass pass = FlowLayout::arrange(sizes, c.maxWidth, 6);
        ASSERT_EQ(pass.frames.size(), c.origins.size());
        for (qsizetype i = 0; i < c.origins.size(); ++i)
            EXPECT_EQ(pass.frames[i].topLeft(), c.origins[i]) << c.maxWidth << " child " << i;
        EXPECT_EQ(pass.size, c.size) << c.maxWidth;
    }
}

TEST(FlowLayout, PlacesWidgetsAndAnswersHeightForWidth)
{
    QWidget host;
    auto *layout = new FlowLayout(&host, 6);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<CardChip *> chips;
    for (const char *title : { "1.5×", "2×", "4×" }) {
        chips.append(new CardChip(QString::fromUtf8(title), false, {}, &host));
        layout->addWidget(chips.last());
    }
    const int oneRow = chips[0]->sizeHint().width() + chips[1]->sizeHint().width() + chips[2]->sizeHint().width() + 12;
    EXPECT_EQ(layout->sizeHint(), QSize(oneRow, 26));
    EXPECT_EQ(layout->heightForWidth(oneRow), 26);
    // One pixel short sends the third chip to a second row: 26 + 6 + 26 = 58.
    EXPECT_EQ(layout->heightForWidth(oneRow - 1), 58);
    host.resize(oneRow - 1, 58);
    // The host is never shown, so the geometry is applied by hand.
    layout->setGeometry(host.rect());
    EXPECT_EQ(chips[2]->geometry().topLeft(), QPoint(0, 32));
    EXPECT_EQ(chips[1]->geometry().left(), chips[0]->sizeHint().width() + 6);
}

TEST(CardChip, LooksFollowTheOnFlag)
{
    CardChip chip(QStringLiteral("Follow cursor"), false, {});
    chip.resize(chip.sizeHint());
    const int textWidth = int(std::ceil(QFontMetricsF(Theme::font(11.5, QFont::DemiBold)).horizontalAdvance(chip.text())));
    EXPECT_EQ(chip.sizeHint(), QSize(textWidth + 20, 26));
    EXPECT_EQ(chip.focusPolicy(), Qt::TabFocus) << "a click leaves the focus where it was; Tab reaches the chip";
    // Both samples sit at mid height, 13 of 26: x = 4 reads the fill and x = 0 the left edge,
    // which differ in colour only while the chip is off.
    EXPECT_EQ(test::renderWidget(chip).pixelColor(4, 13), QColor(0x2A, 0x2A, 0x33));
    EXPECT_EQ(test::renderWidget(chip).pixelColor(0, 13), QColor(0x34, 0x34, 0x3E));
    chip.setOn(true);
    EXPECT_EQ(test::renderWidget(chip).pixelColor(4, 13), Theme::accent());
    EXPECT_EQ(test::renderWidget(chip).pixelColor(0, 13), Theme::accent());
}

TEST(WrapChips, ClickWritesTheOptionEvenWhenAlreadyChosen)
{
    QWidget host;
    double value = 3;
    QList<double> writes;
    WrapChips<double> chips(&host, { 2, 3, 4, 6 }, [](const double &v) { return QString::number(v) + QStringLiteral("×"); },
                            [&] { return value; },
                            [&](const double &v) {
                                writes.append(v);
                                value = v;
                            });
    ASSERT_EQ(chips.chips().size(), 4u);
    EXPECT_TRUE(chips.chips()[1]->isOn());
    // Chip 1 stands for 3, the current value, yet its click still reaches the setter.
    chips.chips()[1]->click();
    chips.chips()[2]->click();
    EXPECT_EQ(writes, (QList<double> { 3, 4 }));
    EXPECT_FALSE(chips.chips()[1]->isOn());
    EXPECT_TRUE(chips.chips()[2]->isOn());
    // A value not among the options lights none.
    value = 2.5;
    // The value changed without a click, so the chips must be told to read it again.
    chips.refresh();
    for (CardChip *chip : chips.chips())
        EXPECT_FALSE(chip->isOn());
}

} // namespace
} // namespace corvelle
