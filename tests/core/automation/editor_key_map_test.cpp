/*
 * Pins which key presses turn into editor commands and how far one zoom step goes. Table rows pass
 * a press and a text-field flag to EditorKeyMap::command and compare the optional result, where an
 * empty one means no command. The remaining tests cover equality of presses and the limits of the
 * zoom value.
 */
#include "core/automation/editor_key_map.h"

#include <gtest/gtest.h>

using namespace corvelle;
using Kind = EditorCommand::Kind;

namespace {

TEST(EditorKeyMapTest, MapsPressesToCommands)
{
    struct Case {
        EditorKeyPress press;
        bool textFieldFocused;
        std::optional<EditorCommand> expected;
    };
    // Letters work without the first flag, while the zoom keys, including the minus sign U+2212,
    // need it. The second flag turns z into fitTimeline but leaves v and l without a command. A
    // focused text field suppresses keys that otherwise match, and a key of two characters such as
    // "vs" selects no tool.
    const Case cases[] = {
        {EditorKeyPress(QStringLiteral("z")), false, EditorCommand::of(Kind::addZoomAtPlayhead)},
        {EditorKeyPress(QStringLiteral("Z"), false, true), false, EditorCommand::of(Kind::fitTimeline)},
        {EditorKeyPress(QStringLiteral("z"), true), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("v"), false, true), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("v")), false, EditorCommand::tool(u'v')},
        {EditorKeyPress(QStringLiteral("R")), false, EditorCommand::tool(u'r')},
        {EditorKeyPress(QStringLiteral("x")), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("l")), false, EditorCommand::of(Kind::addLayoutAtPlayhead)},
        {EditorKeyPress(QStringLiteral("L"), false, true), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("vs")), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("=")), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("="), true), false, EditorCommand::of(Kind::timelineZoomIn)},
        {EditorKeyPress(QStringLiteral("+"), true, true), false, EditorCommand::of(Kind::timelineZoomIn)},
        {EditorKeyPress(QStringLiteral("\u2212"), true), false, EditorCommand::of(Kind::timelineZoomOut)},
        {EditorKeyPress(QStringLiteral("-"), true), false, EditorCommand::of(Kind::timelineZoomOut)},
        {EditorKeyPress(QStringLiteral("_"), true, true), false, EditorCommand::of(Kind::timelineZoomOut)},
        {EditorKeyPress(QStringLiteral("v"), true), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("="), true, false, true), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("z"), false, false, false, true), false, std::nullopt},
        {EditorKeyPress(QStringLiteral("z")), true, std::nullopt},
        {EditorKeyPress(QStringLiteral("v")), true, std::nullopt},
        {EditorKeyPress(QStringLiteral("="), true), true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.press.key.toStdString() + (c.press.command ? " cmd" : "") + (c.press.shift ? " shift" : "")
                     + (c.textFieldFocused ? " in a field" : ""));
        EXPECT_EQ(EditorKeyMap::command(c.press, c.textFieldFocused), c.expected);
    }
}

TEST(EditorKeyMapTest, KeysAreStoredLowerCased)
{
    // Case is folded when the press is built, so a capital letter alone says nothing about shift;
    // the flags carry that and take part in equality.
    EXPECT_EQ(EditorKeyPress(QStringLiteral("Z")), EditorKeyPress(QStringLiteral("z")));
    EXPECT_NE(EditorKeyPress(QStringLiteral("z"), true), EditorKeyPress(QStringLiteral("z")));
}

TEST(EditorKeyMapTest, ZoomStepsStayWithinRange)
{
    // One step is 0.12 and the result is clamped to 0..1: 0.95 + 0.12 stops at 1, and 0.05 - 0.12
    // stops at 0.
    EXPECT_DOUBLE_EQ(EditorKeyMap::zoomed(0.95, true), 1.0);
    EXPECT_DOUBLE_EQ(EditorKeyMap::zoomed(0.05, false), 0.0);
    EXPECT_NEAR(EditorKeyMap::zoomed(0.5, true), 0.62, 1e-12);
    EXPECT_NEAR(EditorKeyMap::zoomed(0.5, false), 0.38, 1e-12);
}

} // namespace
