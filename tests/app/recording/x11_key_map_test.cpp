#include "app/platform/x11_key_map.h"

#include <gtest/gtest.h>

namespace corvelle::test {

TEST(X11KeyMap, LevelOneKeysymElseTheUSPosition)
{
    struct Case {
        std::uint32_t keysym, xKeycode;
        std::optional<int> code;
    };
    const Case cases[] = {
        { 'a', 38, 0 }, // US a
        { 'a', 24, 0 }, // French a sits where US q is: the keysym wins
        { 's', 39, 1 }, { 'q', 38, 12 }, { 0x6d3, 54, 8 }, // Cyrillic_es on the C key
        { '&', 10, 18 }, // French 1 key
        { 0xffbe, 67, 122 }, // F1
        { 0xffc9, 96, 111 }, // F12
        { 0xff0d, 36, 36 }, // Return
        { 0xff8d, 104, 76 }, // KP_Enter
        { ' ', 65, 49 }, { 0xff08, 22, 51 }, // BackSpace
        { 0xff1b, 9, 53 }, // Escape
        { 0xffff, 119, 117 }, // Delete
        { 0xff51, 113, 123 }, // Left
        { 0xff9c, 87, 83 }, // KP_End without Num Lock is keypad 1
        { '[', 34, 33 }, { '`', 49, 50 }, { 0x1008ff13, 123, std::nullopt }, // a volume key has no code
        { 0x3c, 94, 10 }, // the ISO key left of Z
    };
    for (const Case &c : cases)
        EXPECT_EQ(X11KeyMap::keyCode(c.keysym, c.xKeycode), c.code)
            << std::hex << c.keysym << " " << std::dec << c.xKeycode;
}

TEST(X11KeyMap, USKeycodesOfTheHotKeyLetters)
{
    EXPECT_EQ(X11KeyMap::usKeycode('r'), 27u);
    EXPECT_EQ(X11KeyMap::usKeycode(0xff08), 22u);
    EXPECT_EQ(X11KeyMap::usKeycode(0x6d3), std::nullopt);
}

TEST(X11KeyMap, ModifierKeysymsRecordNothing)
{
    for (std::uint32_t keysym : { 0xffe1u, 0xffe3u, 0xffe9u, 0xffebu, 0xffe5u, 0xfe03u, 0xff7eu, 0xff7fu })
        EXPECT_TRUE(X11KeyMap::isModifierKeysym(keysym)) << std::hex << keysym;
    for (std::uint32_t keysym : { std::uint32_t('a'), 0xff0du, 0xffbeu, 0xff1bu })
        EXPECT_FALSE(X11KeyMap::isModifierKeysym(keysym)) << std::hex << keysym;
}

} // namespace corvelle::test
