/*
 * Checks the sample callouts that StateHarness places at a playhead time, including projects too
 * short to hold them, and the list of editor layout state names. Both callouts must end within the
 * duration and never run backwards.
 */
#include "app/devtools/editor_layout_states.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

TEST(EditorLayoutStates, SampleCalloutsStayInsideTheProject)
{
    struct Case {
        double t, duration;
        double textEnd, shapeStart, shapeEnd;
    };
    // With room to spare, text lasts 5 s from t, and the shape starts 1 s later for 4 s: 7.2 gives
    // 12.2, then 13.2 to 17.2. At duration 0.3, half a second before the end would be -0.2, so the
    // start is held at 0.
    for (const Case &c : { Case { 7.2, 38, 12.2, 13.2, 17.2 },
                           // A short project: the shape moves to half a second before the end.
                           Case { 1.5, 5, 5, 4.5, 5 }, Case { 4.9, 5, 5, 4.5, 5 }, Case { 0, 0.3, 0.3, 0, 0.3 } }) {
        const auto [text, shape] = StateHarness::sampleCallouts(c.t, c.duration);
        EXPECT_EQ(text.kind, CalloutKind::text);
        EXPECT_EQ(text.text, QStringLiteral("Click Save"));
        EXPECT_DOUBLE_EQ(text.start, c.t);
        EXPECT_DOUBLE_EQ(text.end, c.textEnd) << c.t << " of " << c.duration;
        EXPECT_EQ(text.textStyleID, TextStyleDef::defaults()[1].id);
        EXPECT_EQ(shape.kind, CalloutKind::shape);
        EXPECT_EQ(shape.shapeStyleID, ShapeStyleDef::defaults()[1].id);
        EXPECT_DOUBLE_EQ(shape.start, c.shapeStart) << c.t << " of " << c.duration;
        EXPECT_DOUBLE_EQ(shape.end, c.shapeEnd) << c.t << " of " << c.duration;
        EXPECT_LE(shape.start, shape.end);
        EXPECT_LE(text.start, text.end);
    }
    EXPECT_EQ(StateHarness::editorLayoutStateNames().size(), 11);
    EXPECT_TRUE(StateHarness::editorLayoutStateNames().contains(QStringLiteral("au-w860-sheet")));
}

} // namespace
} // namespace corvelle
