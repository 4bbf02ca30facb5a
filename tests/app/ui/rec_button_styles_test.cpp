/*
 * Checks the fills, heights and widths of the recording buttons. A style object is handed to a
 * StyledButton, the button is put into a state by hover, setDown or setEnabled, and one pixel of
 * the rendered widget is compared with the expected colour. The label test works on size hints
 * alone and needs no rendering.
 */
#include "app/ui/rec_button_label.h"
#include "app/ui/rec_button_styles.h"
#include "app/ui/theme.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace corvelle {
namespace {

using test::fillAt;
using test::hover;
using test::renderWidget;
using test::sameColor;
using test::withAlpha;

// Measures with the same font as the label and rounds up to whole pixels, as the button's width
// does. A change of the label's font or size has to be repeated here, or the width test fails.
double textWidth(const QString &text)
{
    return std::ceil(QFontMetricsF(Theme::font(12.5, QFont::DemiBold)).horizontalAdvance(text));
}

TEST(RecPrimaryButtonStyle, AccentFillFollowsPressedAndEnabled)
{
    struct Case {
        bool enabled;
        bool pressed;
        double opacity;
    };
    // The opacity multiplies the accent's alpha: full at rest, 0.8 while pressed, 0.4 when
    // disabled.
    for (const Case &c : { Case { true, false, 1.0 }, Case { true, true, 0.8 }, Case { false, false, 0.4 } }) {
        StyledButton button(std::make_shared<RecPrimaryButtonStyle>(36), QStringLiteral("Start recording"));
        button.setEnabled(c.enabled);
        button.setDown(c.pressed);
        EXPECT_EQ(button.sizeHint().height(), 36);
        EXPECT_TRUE(sameColor(fillAt(button), withAlpha(Theme::accent(), c.opacity), 3)) << c.opacity;
    }
}

TEST(RecSecondaryButtonStyle, HoverAndPressLightTheFill)
{
    StyledButton button(std::make_shared<RecSecondaryButtonStyle>(32), QStringLiteral("Pick window"));
    const QImage rest = renderWidget(button);
    // At half height of the 32 px button, column 5 is inside the fill and column 0 is the border
    // line.
    EXPECT_TRUE(sameColor(rest.pixelColor(5, 16), QColor(0x22, 0x22, 0x29)));
    EXPECT_TRUE(sameColor(rest.pixelColor(0, 16), QColor(0x2C, 0x2C, 0x35)));
    hover(button, true);
    EXPECT_TRUE(sameColor(fillAt(button), QColor(0x2A, 0x2A, 0x32)));
    // The hover ends before the press is tested, so the lit fill further down comes from the press
    // alone.
    hover(button, false);
    EXPECT_TRUE(sameColor(fillAt(button), QColor(0x22, 0x22, 0x29)));
    button.setDown(true);
    EXPECT_TRUE(sameColor(fillAt(button), QColor(0x2A, 0x2A, 0x32)));
    // Only the primary style has a disabled look.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_TRUE(sameColor(fillAt(button), QColor(0x22, 0x22, 0x29)));
}

TEST(RecGhostButtonStyle, WashOnlyUnderThePointerOrWhilePressed)
{
    StyledButton button(std::make_shared<RecGhostButtonStyle>(), QStringLiteral("Skip"));
    EXPECT_EQ(button.sizeHint().height(), 32);
    EXPECT_EQ(fillAt(button).alpha(), 0);
    hover(button, true);
    EXPECT_TRUE(sameColor(fillAt(button), withAlpha(Qt::white, 0.06), 3));
    hover(button, false);
    button.setDown(true);
    EXPECT_TRUE(sameColor(fillAt(button), withAlpha(Qt::white, 0.06), 3));
}

TEST(RecButtonLabel, WidthIsTheLabelPlus26AndTheIconGapOnlyWithAnIcon)
{
    const QString longTitle = QStringLiteral("A title much longer than any space a panel would offer a button");
    StyledButton plain(std::make_shared<RecSecondaryButtonStyle>(28), RecButtonLabel { longTitle, std::nullopt });
    EXPECT_EQ(plain.sizeHint().width(), int(textWidth(longTitle)) + 26);
    StyledButton withIcon(std::make_shared<RecSecondaryButtonStyle>(28), RecButtonLabel { longTitle, QStringLiteral("chevron.down") });
    // The icon adds a 7 px gap and its own 11 px, which makes 44 beyond the text instead of 26.
    EXPECT_EQ(withIcon.sizeHint().width(), int(textWidth(longTitle)) + 26 + 7 + 11);
    // Never cut: the button keeps its width whatever it is offered.
    EXPECT_EQ(plain.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(plain.minimumSizeHint(), plain.sizeHint());
}

} // namespace
} // namespace corvelle
