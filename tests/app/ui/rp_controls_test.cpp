/*
 * Checks number formatting and the side panel's slider, chips, button, section, toggle and
 * dropdown. The editing controls hold no model of their own: they read a value through a getter or
 * a text the caller sets, and report edits through a callback. The tests keep the model in local
 * variables and count the calls. A refresh pulls the model's value into the control and must not
 * write it back. For the slider, writes happen during a drag and the commit follows at release.
 */
#include "app/ui/accent_switch.h"
#include "app/ui/chips.h"
#include "app/ui/palette.h"
#include "app/ui/rp_button_style.h"
#include "app/ui/rp_dropdown.h"
#include "app/ui/rp_section.h"
#include "app/ui/rp_slider.h"
#include "app/ui/rp_toggle.h"
#include "app/ui/slider_row.h"
#include "app/ui/theme.h"

#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <cmath>
#include <limits>

namespace corvelle {
namespace {

using test::mouse;
using test::renderWidget;
using test::sameColor;

// A product such as 0.29 × 100 is 28.999999999999996 in binary floating point, and plain
// truncation would show 28%. A value a hair from a whole number is therefore taken as that number,
// while 60.5 still becomes 60%. A result of zero carries no minus sign, so -0.5 gives 0%.
TEST(FormatWhole, TruncatesThePercentProductWithoutLosingAWholeStep)
{
    struct Case {
        double value;
        const char *expected;
    };
    // The products of fractions × 100 that land a hair under a whole number keep it; real fractions
    // still truncate.
    const Case cases[] = {
        { 0.605 * 100, "60%" },
        { 0.999 * 100, "99%" },
        { 0.29 * 100, "29%" },
        { 0.58 * 100, "58%" },
        { 0.079 * 100, "7%" },
        { 0.07 * 100, "7%" },
        { 0.6 * 100, "60%" },
        { 0.26 * 100, "26%" },
        { -0.29 * 100, "-29%" },
        { -0.5, "0%" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatWhole(c.value, QStringLiteral("%")), QString::fromUtf8(c.expected)) << c.value;
    EXPECT_EQ(formatWhole(135.9, QStringLiteral("°")), QStringLiteral("135°"));
    EXPECT_EQ(
        formatWhole(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("%")), QStringLiteral("—"));
    // Infinity has no whole part to show, and 1e19 is beyond the range of a signed 64-bit integer
    // (about 9.22e18). Both give the dash, as NaN does.
    EXPECT_EQ(formatWhole(std::numeric_limits<double>::infinity(), QStringLiteral("%")), QStringLiteral("—"));
    EXPECT_EQ(formatWhole(1e19, QStringLiteral("%")), QStringLiteral("—"));
    // Unlike formatWhole, this one rounds to the nearest whole number: 74.6 gives 75, not 74.
    EXPECT_EQ(formatRounded(74.6), QStringLiteral("75"));
}

// Plays the part of the model behind a slider: the stored value, how often the slider wrote it and
// how often an edit was committed.
struct SliderProbe {
    double stored = 0;
    int writes = 0;
    int commits = 0;
};

// Builds a shown slider 200 px wide over the range 10 to 140. The callbacks hold a reference to
// the probe, so the probe has to outlive the slider; the tests declare it first for that reason.
std::unique_ptr<RPSlider> makeSlider(SliderProbe &probe, double initial)
{
    probe.stored = initial;
    auto slider = std::make_unique<RPSlider>(QStringLiteral("Blur"), 10, 140);
    // The getter and setter both go to the probe, so a test can change the stored value behind the
    // slider's back and then call refresh().
    slider->setBinding({ [&probe] { return probe.stored; },
        [&probe](const double &value) {
            probe.stored = value;
            ++probe.writes;
        },
        QString() });
    slider->setOnCommit([&probe] { ++probe.commits; });
    slider->resize(200, slider->sizeHint().height());
    slider->show(); // a hidden widget gets its resize event only when shown
    return slider;
}

TEST(RPSlider, AClickWritesTheValueUnderThePointerAndCommitsOnce)
{
    SliderProbe probe;
    auto slider = makeSlider(probe, 40);
    RowSlider *strip = slider->strip();
    ASSERT_EQ(strip->width(), 200);
    // The track is inset by 6 px at both ends, which leaves 188 px. A click at 100 is (100 - 6) /
    // 188 = 0.5 of the way, and 10 + 0.5 × 130 = 75.
    test::click(*strip, QPoint(100, 6));
    EXPECT_DOUBLE_EQ(probe.stored, 75);
    EXPECT_EQ(probe.commits, 1);
    // The text is read after a refresh, which fetches the value again through the binding.
    slider->refresh();
    EXPECT_EQ(slider->valueText(), QStringLiteral("75"));
}

TEST(RPSlider, DraggingPastEitherEndWritesThatBoundAndManyStepsCommitOnce)
{
    SliderProbe probe;
    auto slider = makeSlider(probe, 40);
    RowSlider *strip = slider->strip();
    mouse(*strip, QEvent::MouseButtonPress, QPoint(50, 6));
    // The pointer leaves the strip at the left while the button is held. Positions before the
    // track clamp to the lower bound, and the press keeps the drag alive out there.
    for (int x = 50; x >= -30; x -= 10)
        mouse(*strip, QEvent::MouseMove, QPoint(x, 6));
    EXPECT_DOUBLE_EQ(probe.stored, 10);
    mouse(*strip, QEvent::MouseMove, QPoint(260, 6));
    EXPECT_DOUBLE_EQ(probe.stored, 140);
    EXPECT_GT(probe.writes, 5);
    // Nothing is committed while the button is down, however many values were written, so one drag
    // makes one commit.
    EXPECT_EQ(probe.commits, 0);
    mouse(*strip, QEvent::MouseButtonRelease, QPoint(260, 6));
    EXPECT_EQ(probe.commits, 1);
}

TEST(RPSlider, AStoredValueOutsideTheRangeShowsItsOwnTextWithAFullFill)
{
    SliderProbe probe;
    auto slider = makeSlider(probe, 200);
    EXPECT_EQ(slider->valueText(), QStringLiteral("200"));
    // The text shows the stored 200, but the strip can draw no further than its upper bound.
    // Showing such a value must not write the clamped one back.
    EXPECT_DOUBLE_EQ(slider->strip()->value(), 140);
    // At 140 the knob spans columns 188 to 200, so column 180 is on the fill and column 198 on the
    // knob.
    const QImage image = renderWidget(*slider->strip());
    // The fill reaches the right end; the knob is centred on it.
    EXPECT_TRUE(sameColor(image.pixelColor(180, 6), Theme::accent(), 3));
    EXPECT_TRUE(sameColor(image.pixelColor(198, 6), Qt::white, 40));
    EXPECT_EQ(probe.writes, 0);
}

TEST(RPSlider, TheKnobIsWholeAtEitherEnd)
{
    SliderProbe probe;
    for (double value : { 10.0, 140.0 }) {
        auto slider = makeSlider(probe, value);
        RowSlider *strip = slider->strip();
        // The inset leaves half a knob of room at the ends: the knob spans 0 to 12 at the value 10
        // and 188 to 200 at 140.
        const QRectF knob = strip->knobRect();
        EXPECT_TRUE(QRectF(strip->rect()).contains(knob)) << value;
        EXPECT_DOUBLE_EQ(knob.width(), 12);
        // Drawn whole: white on both sides of its centre.
        const QImage image = renderWidget(*strip);
        EXPECT_TRUE(sameColor(image.pixelColor(int(knob.left()) + 2, 6), Qt::white, 40)) << value;
        EXPECT_TRUE(sameColor(image.pixelColor(int(knob.right()) - 3, 6), Qt::white, 40)) << value;
    }
}

// The track is inset by half a knob: the knob stays whole and its centre sits on the fill's end at every
// value, the bed ends under the knob's centre at the top, and a click on the knob's centre keeps the value.
TEST(RPSlider, TheKnobCentreSitsOnTheFillsEndOfAnInsetTrack)
{
    for (const double value : { 10.0, 27.5, 75.0, 140.0 }) {
        SliderProbe probe;
        auto slider = makeSlider(probe, value);
        RowSlider *strip = slider->strip();
        // The range is 140 - 10 = 130 wide. For 75 the fraction is 0.5 and the knob's centre lies
        // at 6 + 0.5 × 188 = 100.
        const double fraction = (value - 10) / 130;
        const QRectF knob = strip->knobRect();
        EXPECT_DOUBLE_EQ(knob.center().x(), 6 + fraction * 188) << value;
        const QImage image = renderWidget(*strip);
        // At the lowest value the knob starts at column 0 and there is no fill to its left to
        // sample.
        if (knob.left() > 9) {
            EXPECT_TRUE(sameColor(image.pixelColor(int(knob.left()) - 2, 6), Theme::accent(), 3)) << value;
        }
        // Column 2 lies before the track, which starts at 6. It is clear unless the knob itself
        // covers it, as it does at the value 10.
        EXPECT_EQ(image.pixelColor(2, 6).alpha() == 0, knob.left() > 2) << value << ": nothing before the track";
        // At the upper bound the knob hides the end of the track, so there is no bed to sample on
        // its right.
        if (value < 140) {
            EXPECT_TRUE(sameColor(image.pixelColor(int(knob.right()) + 2, 6), Palette::track(), 3)) << value;
            EXPECT_EQ(image.pixelColor(197, 6).alpha(), 0) << value << ": nothing after the track";
        }
        // The centre is rounded to a whole pixel before the click, so the value may shift by up to
        // one pixel's worth, 130 / 188 or about 0.69.
        test::click(*strip, knob.center().toPoint());
        EXPECT_NEAR(probe.stored, value, 130.0 / 188) << value;
    }
}

TEST(RPSlider, ARefreshDuringADragKeepsTheDragAndWritesNothing)
{
    SliderProbe probe;
    auto slider = makeSlider(probe, 40);
    RowSlider *strip = slider->strip();
    mouse(*strip, QEvent::MouseButtonPress, QPoint(100, 6));
    const int writes = probe.writes;
    probe.stored = 20; // an edit from elsewhere
    slider->refresh();
    EXPECT_EQ(probe.writes, writes);
    EXPECT_TRUE(slider->isDragging());
    // The drag carries on from the pointer's position, not from the 20 set elsewhere. Position 200
    // is past the track's end at 194, which gives 140.
    mouse(*strip, QEvent::MouseMove, QPoint(200, 6));
    EXPECT_DOUBLE_EQ(probe.stored, 140);
    mouse(*strip, QEvent::MouseButtonRelease, QPoint(200, 6));
    EXPECT_EQ(probe.commits, 1);
}

TEST(Chips, TheSelectedOptionIsLitAndAClickChoosesItsIndex)
{
    int selected = 1;
    QList<int> chosen;
    // The selection is read through the getter, so changing the local variable is enough for the
    // next rendering to show it.
    Chips chips(
        { QStringLiteral("None"), QStringLiteral("Ripple"), QStringLiteral("Circle") },
        [&] { return selected; }, [&](int i) { chosen.append(i); });
    chips.resize(chips.sizeHint());
    const QList<QRectF> rects = chips.chipRects();
    ASSERT_EQ(rects.size(), 3);
    QImage image = renderWidget(chips);
    // Three pixels in from the chip's left edge the probe meets the fill and not the label.
    EXPECT_TRUE(sameColor(image.pixelColor(int(rects[1].left()) + 3, 12), Palette::accentWash()));
    EXPECT_TRUE(sameColor(image.pixelColor(int(rects[0].left()) + 3, 12), Palette::controlFill()));
    // A click reports an index and leaves the selection to the caller. The variable still holds 1
    // here, so the second click shows that the selected chip reports as well.
    test::click(chips, rects[2].center().toPoint());
    test::click(chips, rects[1].center().toPoint());
    EXPECT_EQ(chosen, (QList<int> { 2, 1 }));
    selected = -1; // none of the options
    image = renderWidget(chips);
    for (const QRectF &rect : rects)
        EXPECT_TRUE(sameColor(image.pixelColor(int(rect.left()) + 3, 12), Palette::controlFill()));
}

TEST(RPButtonStyle, PressedFillsRaisedHighAndDisabledDimsOnlyTheText)
{
    StyledButton enabled(std::make_shared<RPButtonStyle>(), QStringLiteral("Choose…"));
    enabled.resize(enabled.sizeHint());
    EXPECT_EQ(enabled.sizeHint().height(), 26);
    EXPECT_TRUE(sameColor(test::fillAt(enabled), Palette::controlFill()));
    enabled.setDown(true);
    EXPECT_TRUE(sameColor(test::fillAt(enabled), Theme::raisedHigh()));

    RPButtonStyle style;
    // The third field of the state is the enabled flag. Disabling takes the text to 0.4 opacity,
    // while the fill checked below stays as it is.
    EXPECT_DOUBLE_EQ(style.foreground({ false, false, true }).alphaF(), 1.0);
    EXPECT_NEAR(style.foreground({ false, false, false }).alphaF(), 0.4, 0.01);
    // The button is disabled through its parent, which shows that the style follows the effective
    // state and not just a direct setEnabled() call. The parent also deletes the button.
    QWidget parent;
    auto *disabled = new StyledButton(std::make_shared<RPButtonStyle>(), QStringLiteral("Choose…"), &parent);
    parent.setEnabled(false);
    disabled->resize(disabled->sizeHint());
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_TRUE(sameColor(test::fillAt(*disabled), Palette::controlFill()));
    EXPECT_FALSE(disabled->state().enabled);
}

TEST(RPSection, ScrollIdentityIsTheIdWhenGivenElseTheTitle)
{
    // Without an id the title serves as the identity, so a title used twice would need an id to
    // tell the sections apart.
    RPSection plain(QStringLiteral("Auto-zoom"));
    EXPECT_EQ(plain.scrollIdentity(), QStringLiteral("Auto-zoom"));
    RPSection named(QStringLiteral("Bubble"), QStringLiteral("camera"));
    EXPECT_EQ(named.scrollIdentity(), QStringLiteral("camera"));
}

TEST(RPToggle, FlippingTheSwitchWritesTheBindingAndARefreshWritesNothing)
{
    bool on = false;
    int writes = 0;
    RPToggle toggle(QStringLiteral("Mirror"));
    toggle.setBinding({ [&] { return on; },
        [&](const bool &value) {
            on = value;
            ++writes;
        },
        QString() });
    toggle.resize(240, toggle.heightForWidth(240));
    toggle.toggle()->click();
    EXPECT_TRUE(on);
    EXPECT_EQ(writes, 1);
    // The model changes without the toggle's knowledge. The refresh must move the switch but not
    // count as a flip, or it would write the value it has just read.
    on = false;
    toggle.refresh();
    EXPECT_FALSE(toggle.toggle()->isChecked());
    EXPECT_EQ(writes, 1);

    RPToggle subtitled(QStringLiteral("Fill frame"),
        QStringLiteral(
            "Crop the screen to fill the video, following your cursor, even when it is a very long line"));
    // The long subtitle wraps at 200 px, so the row's height depends on the width it is given.
    EXPECT_GT(subtitled.heightForWidth(200), toggle.heightForWidth(200));
}

TEST(RPDropdown, TheMenuListsEveryOptionByPositionAndShowsTheCallersText)
{
    RPDropdown dropdown(QStringLiteral("Style"));
    // Two options share the same text, so a choice can be told apart by its position alone.
    dropdown.setOptions({ QStringLiteral("Label"), QStringLiteral("Label"), QStringLiteral("Title") });
    dropdown.setCurrentText(QStringLiteral("Gone"));
    QList<int> chosen;
    dropdown.setOnChoose([&](int i) { chosen.append(i); });
    QMenu *menu = dropdown.makeMenu();
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    for (QAction *action : actions)
        EXPECT_FALSE(action->isCheckable());
    actions[1]->trigger();
    EXPECT_EQ(chosen, QList<int> { 1 });
    // Choosing an option leaves the shown text unchanged; the caller sets it after handling the
    // index.
    EXPECT_EQ(dropdown.currentText(), QStringLiteral("Gone"));
    // The caller owns the menu, and the actions listed above go with it.
    delete menu;
}

} // namespace
} // namespace corvelle
