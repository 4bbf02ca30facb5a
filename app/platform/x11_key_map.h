#pragma once

#include <cstdint>
#include <optional>

namespace corvelle {

// X11 keys to the macOS virtual key codes the event journal stores.
namespace X11KeyMap {

// The code of a keysym (a -> 0, F1 -> 122, Return -> 36); none for keysyms without a key of their own
// there (non-Latin letters, modifiers).
std::optional<int> keyCodeForKeysym(std::uint32_t keysym);
// The code of the key at this position of a US keyboard; `xKeycode` is the X keycode (evdev + 8).
std::optional<int> keyCodeForPosition(std::uint32_t xKeycode);
// What the journal stores: the code of the level-1 keysym, else that of the US position.
std::optional<int> keyCode(std::uint32_t levelOneKeysym, std::uint32_t xKeycode);
// The X keycode of the key that carries `keysym` on a US keyboard; none when no key does.
std::optional<std::uint32_t> usKeycode(std::uint32_t keysym);
// Shift, Control, Alt, Super, Meta, Hyper, the lock and level keys: pressing one alone records nothing.
bool isModifierKeysym(std::uint32_t keysym);

} // namespace X11KeyMap

} // namespace corvelle
