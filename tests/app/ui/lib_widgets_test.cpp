/*
 * Checks the library's buttons, search field and info card partly through their accessors and
 * partly by rendering them to an image and reading single pixels. A rendered image is a snapshot,
 * so hover, pressed state, size and text have to be set before it is taken. Pixels in column 0
 * stand for the border and those a few columns further in for the fill. Expected colours come
 * mostly from the theme and palette, so a changed shade there doesn't break the tests, whereas a
 * changed rule does.
 */
#include "app/ui/info_card.h"
#include "app/ui/lib_button_style.h"
#include "app/ui/lib_palette.h"
#include "app/ui/lib_search_field.h"
#include "app/ui/theme.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace corvelle {
namespace {

using test::click;
using test::fillAt;
using test::hover;
using test::renderWidget;
using test::sameColor;
using test::withAlpha;

TEST(LibButtonStyle, RadiusIsSevenUpTo28AndEightAbove)
{
    struct Case {
        double height;
        double radius;
    };
    // 28.5 pins the boundary: the larger radius starts right above 28, not at the next whole
    // height.
    for (const Case &c : { Case { 28, 7 }, Case { 28.5, 8 }, Case { 30, 8 }, Case { 32, 8 } })
        EXPECT_EQ(LibButtonStyle::cornerRadius(c.height), c.radius) << c.height;
}

// The rows are ordered by precedence: primary, active, hovered, then plain. The first two each set
// a second flag that must lose, so reordering the rules in the style shows up here.
TEST(LibButtonStyle, FillRulesInOrder)
{
    struct Case {
        bool primary;
        bool active;
        bool hovered;
        bool pressed;
        QColor fill;
        QColor edge;
    };
    const QColor accent = Theme::accent();
    // In the pressed row the two opacities multiply: the fill is 0.8 × 0.9 = 0.72, while the edge
    // gets only the button's 0.9.
    const Case cases[] = {
        { true, true, false, false, accent, accent }, // primary wins over active
        { false, true, true, false, LibPalette::accentWash(), accent }, // active wins over hover
        { false, false, true, false, Theme::raisedHigh(), LibPalette::buttonStroke() },
        { false, false, false, false, LibPalette::button(), LibPalette::buttonStroke() },
        // Pressed primary: fill at 80 % inside the whole button's 90 %.
        { true, false, false, true, withAlpha(accent, 0.72), withAlpha(accent, 0.9) },
    };
    for (const Case &c : cases) {
        StyledButton button(std::make_shared<LibButtonStyle>(c.primary, c.active, 30, 12.5), QStringLiteral("Import"));
        hover(button, c.hovered);
        // setDown() gives the pressed look without a mouse event, so nothing is clicked.
        button.setDown(c.pressed);
        const QImage image = renderWidget(button);
        // Asserted and not just expected, because row 15 is the vertical middle only when the
        // button is 30 high.
        ASSERT_EQ(image.height(), 30);
        EXPECT_TRUE(sameColor(image.pixelColor(5, 15), c.fill, 4)) << c.primary << c.active << c.hovered << c.pressed;
        EXPECT_TRUE(sameColor(image.pixelColor(0, 15), c.edge, 4)) << c.primary << c.active << c.hovered << c.pressed;
    }
}

TEST(LibSearchField, ClearButtonShowsForAnyTextAndEmptiesIt)
{
    LibSearchField field(QStringLiteral("Search"), 220, 30);
    EXPECT_EQ(field.size(), QSize(220, 30));
    // A child of a hidden parent never counts as visible, so without this call the isVisible()
    // checks on the clear button would fail or pass for the wrong reason.
    field.show();
    EXPECT_TRUE(field.showsSearchSymbol());
    EXPECT_FALSE(field.clearButton()->isVisible());

    QStringList seen;
    QObject::connect(&field, &LibSearchField::textChanged, [&seen](const QString &text) { seen << text; });
    // A lone space counts as text: the field must not trim it before deciding whether to offer the
    // clear button.
    field.editor()->setText(QStringLiteral(" "));
    EXPECT_FALSE(field.showsSearchSymbol());
    EXPECT_TRUE(field.clearButton()->isVisible());
    EXPECT_EQ(field.clearButton()->toolTip(), QStringLiteral("Clear search"));

    click(*field.clearButton(), QPoint(5, 5));
    EXPECT_EQ(field.text(), QString());
    EXPECT_TRUE(field.showsSearchSymbol());
    EXPECT_FALSE(field.clearButton()->isVisible());
    // Clearing through the button reports like typing does, with one signal for the space and one
    // for the empty string, so listeners needn't watch the button.
    EXPECT_EQ(seen, QStringList({ QStringLiteral(" "), QString() }));
}

TEST(InfoCard, TitleIsCutAfterTwoLinesAndTheMessageNever)
{
    const QString title = QStringLiteral("The library folder could not be read because it was moved to a drive that is "
                                         "no longer connected to this computer");
    const QString message = QStringLiteral("Connect the drive again, or choose another library folder in the settings. "
                                           "Your projects stay where they are until then.");
    InfoCard card(InfoCard::Kind::error, QStringLiteral("exclamationmark.triangle"), title, message, nullptr);
    // The title is broken for the card's current width, so the card needs its size before
    // titleLines() is read.
    card.resize(300, card.heightForWidth(300));
    const QStringList lines = card.titleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // Only the second line carries the ellipsis; the first must be an unaltered start of the
    // title.
    EXPECT_TRUE(title.startsWith(lines[0]));

    const QStringList wrapped = InfoCard::wrappedLines(message, Theme::font(12), 272);
    EXPECT_GT(wrapped.size(), 1);
    // Joining the lines with single spaces gives back the whole message, which proves that breaks
    // fall only at spaces and that no word is dropped or shortened.
    EXPECT_EQ(wrapped.join(QLatin1Char(' ')), message);
    // A narrower card grows taller instead of cutting the message.
    EXPECT_GT(card.heightForWidth(200), card.heightForWidth(300));

    const QImage image = renderWidget(card);
    EXPECT_TRUE(sameColor(image.pixelColor(6, image.height() / 2), InfoCard::colors(InfoCard::Kind::error).fill));
    // The outermost column has the error kind's border colour, different from the fill sampled at
    // column 6.
    EXPECT_TRUE(sameColor(image.pixelColor(0, image.height() / 2), QColor(0x5A, 0x2A, 0x30)));
}

} // namespace
} // namespace corvelle
