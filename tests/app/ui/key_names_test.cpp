// Shortcut names as a Linux user presses them: Command is Ctrl, Option Alt, Control the Super key.
#include "app/ui/key_names.h"

#include <gtest/gtest.h>

using namespace corvelle;

// Each row goes through both text() and caps(), so the joined string and the list of key caps must
// agree on names and order. The order typed doesn't carry over: "⇧⌘E" and "⌘⇧E" style inputs both
// put Ctrl first, and "⌃⌥⌘R" starts with Control yet ends with Super just before the letter.
TEST(KeyNames, GlyphShortcutsBecomeThePlatformsNames)
{
    struct Case {
        QString glyphs;
        QString text;
        QStringList caps;
    };
    // A plus can itself be the key, as in "Ctrl++", so caps can't be recovered by splitting the
    // text at plus signs. The minus row takes the typographic sign and expects an ASCII hyphen.
    // Words such as "Esc" pass through whole, while the single letter "l" is raised to "L".
    const Case cases[] = {
        { QStringLiteral("⌘Z"), QStringLiteral("Ctrl+Z"), { "Ctrl", "Z" } },
        { QStringLiteral("⇧⌘Z"), QStringLiteral("Ctrl+Shift+Z"), { "Ctrl", "Shift", "Z" } },
        { QStringLiteral("⌘⇧E"), QStringLiteral("Ctrl+Shift+E"), { "Ctrl", "Shift", "E" } },
        { QStringLiteral("⌥⌘D"), QStringLiteral("Ctrl+Alt+D"), { "Ctrl", "Alt", "D" } },
        // One glyph, one key: Control is Super, never a second Ctrl.
        { QStringLiteral("⌃⌥⌘R"), QStringLiteral("Ctrl+Alt+Super+R"), { "Ctrl", "Alt", "Super", "R" } },
        { QStringLiteral("⌃⌥⌘⌫"), QStringLiteral("Ctrl+Alt+Super+Backspace"), { "Ctrl", "Alt", "Super", "Backspace" } },
        { QStringLiteral("⌘,"), QStringLiteral("Ctrl+,"), { "Ctrl", "," } },
        { QStringLiteral("⌘/"), QStringLiteral("Ctrl+/"), { "Ctrl", "/" } },
        { QStringLiteral("⌘+"), QStringLiteral("Ctrl++"), { "Ctrl", "+" } },
        { QStringLiteral("⌘−"), QStringLiteral("Ctrl+-"), { "Ctrl", "-" } },
        { QStringLiteral("⇧Z"), QStringLiteral("Shift+Z"), { "Shift", "Z" } },
        { QStringLiteral("⇧"), QStringLiteral("Shift"), { "Shift" } },
        { QStringLiteral("⌫"), QStringLiteral("Backspace"), { "Backspace" } },
        { QStringLiteral("Esc"), QStringLiteral("Esc"), { "Esc" } },
        { QStringLiteral("Space"), QStringLiteral("Space"), { "Space" } },
        { QStringLiteral("l"), QStringLiteral("L"), { "L" } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KeyNames::text(c.glyphs), c.text) << c.glyphs.toStdString();
        EXPECT_EQ(KeyNames::caps(c.glyphs), c.caps) << c.glyphs.toStdString();
    }
    // The list overload takes keys that are already separated and translates them element by
    // element.
    EXPECT_EQ(KeyNames::caps(QStringList{ "⌘", "O" }), (QStringList{ "Ctrl", "O" }));
}

TEST(KeyNames, ShortcutsInsideSentences)
{
    // Only the shortcut is replaced and the prose around it must survive. The comma after "⌥⌘D"
    // stays punctuation, although "⌘," elsewhere makes a comma the key.
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("Press ⌥⌘D, click any part"), QStringLiteral("Press Ctrl+Alt+D, click any part") },
        { QStringLiteral("⌃⌥⌘R to record"), QStringLiteral("Ctrl+Alt+Super+R to record") },
        { QStringLiteral("Stop (⌃⌥⌘R)"), QStringLiteral("Stop (Ctrl+Alt+Super+R)") },
        { QStringLiteral("Took it off. ⌘Z brings it back."), QStringLiteral("Took it off. Ctrl+Z brings it back.") },
        { QStringLiteral("hold ⇧ to ignore the ratio · Esc cancels"), QStringLiteral("hold Shift to ignore the ratio · Esc cancels") },
        { QStringLiteral("click to open, ⌫ restores"), QStringLiteral("click to open, Backspace restores") },
        { QStringLiteral("Zoom in ⌘+"), QStringLiteral("Zoom in Ctrl++") },
        { QStringLiteral("No keys here."), QStringLiteral("No keys here.") },
    };
    for (const auto &[sentence, expected] : cases)
        EXPECT_EQ(KeyNames::inText(sentence), expected) << sentence.toStdString();
}
