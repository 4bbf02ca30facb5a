/*
 * Checks how key events become the chips that show typed text and shortcuts on screen. Typing
 * builds up a line, and each visible change gives a new chip with the whole line so far; shortcuts
 * and special keys end that line and get chips of their own. A chip ends when the next one starts
 * or after the hold time, and those that become too short are dropped. The mode decides whether
 * plain typing is shown, and chip() finds the one visible at a given time.
 */
#include "core/automation/keystroke_chips.h"

#include "support/input_event_fixtures.h"

#include <gtest/gtest.h>

using namespace corvelle;
using namespace corvelle::fixtures;

namespace {

const QString cmd = QStringLiteral("\u2318");
const QString shiftGlyph = QStringLiteral("\u21E7");

// Key code 0 is used for every character, so the text shown has to come from the character and not
// from the code.
InputEvent typed(double t, const QString &c)
{
    return key(t, 0, c);
}

InputEvent deleteKey(double t)
{
    return key(t, 51, QString(QChar(0x7F)));
}

struct Expected {
    double start;
    double end;
    QStringList keys;
};

void expectChips(const QList<KeyChip> &chips, const std::vector<Expected> &expected)
{
    ASSERT_EQ(chips.size(), expected.size());
    for (qsizetype i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(chips[i].start, expected[i].start, 1e-12);
        EXPECT_NEAR(chips[i].end, expected[i].end, 1e-12);
        EXPECT_EQ(chips[i].keys, expected[i].keys);
    }
}

} // namespace

// A chip stays for 1.3 s unless the next one cuts it off: "h" at 1.0 ends at 1.2, when "hi"
// starts, and "hi" runs to 2.5. A pause of 0.9 s or more starts a new line.
TEST(KeystrokeChips, TypedTextGrowsChipByChip)
{
    struct Case {
        const char *name;
        QList<InputEvent> events;
        std::vector<Expected> expected;
    };
    // The line outlives its chip: a delete at 6.2 still shortens "abc", which left the screen at
    // 2.5. A delete that empties the line adds no chip and does not cut the previous one, so "h"
    // keeps its full time to 2.3. Ignored control characters do not cut it either.
    const std::vector<Case> cases = {
        { "h then i", { typed(1.0, "h"), typed(1.2, "i") },
            { { 1.0, 1.2, { "h" } }, { 1.2, 2.5, { "hi" } } } },
        { "0.89 s continues", { typed(0.0, "h"), typed(0.89, "i") },
            { { 0.0, 0.89, { "h" } }, { 0.89, 2.19, { "hi" } } } },
        { "0.9 s starts a new line", { typed(0.0, "h"), typed(0.9, "i") },
            { { 0.0, 0.9, { "h" } }, { 0.9, 2.2, { "i" } } } },
        { "delete shortens", { typed(1.0, "h"), typed(1.2, "i"), deleteKey(1.4) },
            { { 1.0, 1.2, { "h" } }, { 1.2, 1.4, { "hi" } }, { 1.4, 2.7, { "h" } } } },
        { "delete empties without a chip", { typed(1.0, "h"), deleteKey(1.4) }, { { 1.0, 2.3, { "h" } } } },
        { "delete with no line", { deleteKey(1.0) }, {} },
        { "delete long after", { typed(1.0, "a"), typed(1.1, "b"), typed(1.2, "c"), deleteKey(6.2) },
            { { 1.0, 1.1, { "a" } }, { 1.1, 1.2, { "ab" } }, { 1.2, 2.5, { "abc" } },
                { 6.2, 7.5, { "ab" } } } },
        { "space types a space", { typed(1.0, "a"), key(1.1, 49, " "), typed(1.2, "b") },
            { { 1.0, 1.1, { "a" } }, { 1.1, 1.2, { "a " } }, { 1.2, 2.5, { "a b" } } } },
        { "option-space is typing", { typed(1.0, "a"), key(1.1, 49, QString(QChar(0xA0)), { "opt" }) },
            { { 1.0, 1.1, { "a" } }, { 1.1, 2.4, { "a " } } } },
        { "shift-A types from chars", { key(1.0, 0, "A", { "shift" }) }, { { 1.0, 2.3, { "A" } } } },
        { "return is a special key", { typed(1.0, "a"), key(1.5, 36, "\r"), typed(1.6, "b") },
            { { 1.0, 1.5, { "a" } }, { 1.5, 1.6, { "\u23CE" } }, { 1.6, 2.9, { "b" } } } },
        { "control characters are not text", { typed(1.0, "a"), key(1.1, 99999, "\x01"), typed(1.2, "b") },
            { { 1.0, 1.2, { "a" } }, { 1.2, 2.5, { "ab" } } } },
        { "shortcut ends the line", { typed(1.0, "a"), key(1.5, 1, "s", { "cmd" }), typed(1.6, "b") },
            { { 1.0, 1.5, { "a" } }, { 1.5, 1.6, { cmd, "S" } }, { 1.6, 2.9, { "b" } } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectChips(KeystrokeChips::chips(c.events, KeystrokeMode::allKeys), c.expected);
    }
}

TEST(KeystrokeChips, LineKeepsTheLastTwentyFourCharacters)
{
    QList<InputEvent> events;
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");
    // Keys are 0.1 s apart, well under the 0.9 s limit, so all thirty extend a single line.
    for (int i = 0; i < 30; ++i)
        events.push_back(typed(1.0 + 0.1 * i, alphabet.mid(i, 1)));
    // A character made of two code points counts once.
    events.push_back(typed(4.0, QStringLiteral("e\u0301")));
    const auto chips = KeystrokeChips::chips(events, KeystrokeMode::allKeys);
    ASSERT_EQ(chips.size(), 31u);
    // The limit counts characters, not code units: 24 characters of which one takes two units make
    // a size of 25.
    for (const KeyChip &chip : chips)
        EXPECT_LE(chip.text.size(), 25);
    EXPECT_EQ(chips[29].text, alphabet.right(24));
    EXPECT_EQ(chips[30].text, alphabet.right(23) + QStringLiteral("e\u0301"));
    // Delete removes the letter together with its combining accent, not just the last code point.
    const auto deleted = KeystrokeChips::chips(
        { typed(1.0, "a"), typed(1.1, QStringLiteral("e\u0301")), deleteKey(1.2) }, KeystrokeMode::allKeys);
    EXPECT_EQ(deleted.back().text, QStringLiteral("a"));
}

TEST(KeystrokeChips, ShortcutsInBothModes)
{
    struct Case {
        const char *name;
        InputEvent event;
        QStringList shortcutKeys; // empty: no chip in shortcuts mode
        QStringList allKeys; // empty: no chip in all-keys mode
    };
    // Shift alone makes no shortcut of a letter but does of Tab, and F5 counts without modifiers.
    // Option with Space stays typing. Modifier glyphs have a fixed order whatever the order of the
    // input, and a key unknown by code is shown by its upper-cased character if that is printable.
    const std::vector<Case> cases = {
        { "cmd-S", key(1, 1, "s", { "cmd" }), { cmd, "S" }, { cmd, "S" } },
        { "all four in glyph order", key(1, 1, "s", { "cmd", "shift", "opt", "ctrl" }),
            { "\u2303", "\u2325", shiftGlyph, cmd, "S" }, { "\u2303", "\u2325", shiftGlyph, cmd, "S" } },
        { "shift-tab", key(1, 48, "\t", { "shift" }), { shiftGlyph, "\u21E5" }, { shiftGlyph, "\u21E5" } },
        { "shift-A", key(1, 0, "A", { "shift" }), {}, { "A" } },
        { "F5", key(1, 96, std::nullopt), { "F5" }, { "F5" } },
        { "return", key(1, 36, "\r"), {}, { "\u23CE" } },
        { "opt-space is no shortcut", key(1, 49, " ", { "opt" }), {}, { " " } },
        { "unknown key takes its chars", key(1, 200, QStringLiteral("\u00E9"), { "cmd" }), { cmd, "\u00C9" },
            { cmd, "\u00C9" } },
        { "unknown key without chars", key(1, 200, std::nullopt, { "cmd" }), {}, {} },
        { "unknown key with a control char", key(1, 200, "\x7F", { "ctrl" }), {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &[mode, expected] : { std::pair { KeystrokeMode::shortcuts, c.shortcutKeys },
                 std::pair { KeystrokeMode::allKeys, c.allKeys } }) {
            const auto chips = KeystrokeChips::chips({ c.event }, mode);
            // An empty list stands for no chip at all, so the checks on chips[0] are skipped.
            if (expected.isEmpty()) {
                EXPECT_TRUE(chips.empty());
                continue;
            }
            ASSERT_EQ(chips.size(), 1u);
            EXPECT_EQ(chips[0].keys, expected);
            EXPECT_EQ(chips[0].text, expected.join(QLatin1Char(' ')));
            EXPECT_DOUBLE_EQ(chips[0].end, 1 + KeystrokeChips::hold);
        }
    }
    // A combination that shows nothing still ends the typing line.
    const auto chips = KeystrokeChips::chips(
        { typed(1.0, "a"), key(1.2, 200, std::nullopt, { "cmd" }), typed(1.3, "b") }, KeystrokeMode::allKeys);
    ASSERT_EQ(chips.size(), 2u);
    // At 0.3 s apart the two letters would otherwise have joined into "ab".
    EXPECT_EQ(chips[1].text, QStringLiteral("b"));
}

TEST(KeystrokeChips, ChipsAreCutAndTinyOnesDropped)
{
    const auto chips = KeystrokeChips::chips({ key(1.0, 1, "s", { "cmd" }), key(1.5, 6, "z", { "cmd" }),
                                                 key(1.51, 7, "x", { "cmd" }), key(1.52, 8, "c", { "cmd" }) },
        KeystrokeMode::shortcuts);
    // The chip at 1.5 is cut to 0.01 s and dropped, as is the one at 1.51.
    expectChips(chips, { { 1.0, 1.5, { cmd, "S" } }, { 1.52, 2.82, { cmd, "C" } } });
    EXPECT_TRUE(KeystrokeChips::chips({ move(1, 0.5, 0.5) }, KeystrokeMode::allKeys).empty());
}

TEST(KeystrokeChips, ChipLookup)
{
    const QList<KeyChip> chips { { 1.0, 1.5, "a" }, { 1.5, 2.8, "ab" }, { 4.0, 5.3, "x" } };
    struct Case {
        double t;
        std::optional<QString> text;
    };
    // The start of a chip is included and its end is not: 1.5 belongs to the second chip, and 5.3
    // to none.
    for (const Case &c : { Case { 0.5, {} }, Case { 1.0, "a" }, Case { 1.5, "ab" }, Case { 3.0, {} },
             Case { 4.0, "x" }, Case { 5.3, {} } }) {
        const auto found = KeystrokeChips::chip(c.t, chips);
        EXPECT_EQ(found ? std::optional(found->text) : std::nullopt, c.text) << c.t;
    }
    EXPECT_EQ(KeyChip(1, 2, "a").keys, QStringList { "a" });
}

TEST(KeystrokeChips, KeyHelpers)
{
    struct Name {
        int code;
        const char16_t *name;
    };
    // Without characters the name comes from the key code alone.
    for (const Name n : { Name { 0, u"A" }, Name { 50, u"`" }, Name { 42, u"\\" }, Name { 49, u"Space" },
             Name { 111, u"F12" }, Name { 121, u"\u21DF" }, Name { 76, u"\u23CE" },
             Name { 117, u"\u2326" } }) {
        EXPECT_EQ(KeystrokeChips::keys(n.code, std::nullopt, {}), QStringList { QString::fromUtf16(n.name) })
            << n.code;
    }
    // Code 10 shows the character that came with the press.
    EXPECT_EQ(
        KeystrokeChips::keys(10, QStringLiteral("\u00a7"), {}), QStringList { QStringLiteral("\u00a7") });
    // "fn" has no glyph here and is left out.
    EXPECT_EQ(KeystrokeChips::modifierGlyphs({ "shift", "fn", "cmd" }), (QStringList { shiftGlyph, cmd }));
    EXPECT_EQ(KeystrokeChips::label(1, "s", { "cmd", "shift" }), shiftGlyph + " " + cmd + " S");
    // With neither a key code nor characters there is nothing to show, so no label is returned.
    EXPECT_FALSE(KeystrokeChips::label(std::nullopt, "", {}).has_value());
    // Option makes a shortcut with key 123 but not without a key code, whereas control is enough
    // by itself.
    EXPECT_FALSE(KeystrokeChips::isShortcut(std::nullopt, { "opt" }));
    EXPECT_TRUE(KeystrokeChips::isShortcut(std::nullopt, { "ctrl" }));
    EXPECT_FALSE(KeystrokeChips::isShortcut(49, { "shift" }));
    EXPECT_TRUE(KeystrokeChips::isShortcut(123, { "opt" }));
    EXPECT_FALSE(KeystrokeChips::isShortcut(123, {}));
}

TEST(KeystrokeChips, RecordedSessionGivesOrderedDisjointChips)
{
    const auto events = syntheticSession(300, 5);
    for (KeystrokeMode mode : { KeystrokeMode::shortcuts, KeystrokeMode::allKeys }) {
        const auto chips = KeystrokeChips::chips(events, mode);
        ASSERT_FALSE(chips.isEmpty());
        for (qsizetype i = 0; i < chips.size(); ++i) {
            // Chips of 0.02 s or less are dropped, and the hold time is the upper limit; the small
            // margin below absorbs rounding in end - start.
            EXPECT_GT(chips[i].end - chips[i].start, 0.02);
            EXPECT_LE(chips[i].end - chips[i].start, KeystrokeChips::hold + 1e-9);
            if (i + 1 < chips.size()) {
                EXPECT_LE(chips[i].end, chips[i + 1].start);
            }
            // Where one chip ends exactly as the next starts, the lookup has to return the later
            // one.
            EXPECT_EQ(KeystrokeChips::chip(chips[i].start, chips), chips[i]);
        }
    }
}
