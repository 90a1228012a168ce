/*
 * Maps an SDL key to a Windows virtual-key code in two stages. VirtualKeyFromSdl looks the key
 * code up in a table built on first use and, only when that misses, falls back to the key's
 * position through VirtualKeyFromScancode. A hit in the table therefore overrides the position,
 * and the extended flag can be true only for a table entry.
 */
#include "platform/sdl/SdlKeys.h"

#include <unordered_map>

#include "platform/Messages.h"

namespace plat {

namespace {

// The flag is kept beside the code because several keys share one: Return and the keypad's Enter
// both give VK_RETURN, and both Ctrl keys give VK_CONTROL, told apart by extended alone. The two
// Shift keys have equal entries, so a caller cannot tell them apart from this result.
struct KeyEntry {
    uint32_t vk;
    bool extended;
};

// The lambda lets the loops below fill the map before it becomes const. A local static is
// initialised once even if several threads arrive together, and later lookups only read it.
const std::unordered_map<SDL_Keycode, KeyEntry>& KeycodeTable()
{
    static const std::unordered_map<SDL_Keycode, KeyEntry> table = [] {
        std::unordered_map<SDL_Keycode, KeyEntry> t = {
            {SDLK_BACKSPACE, {VK_BACK, false}},
            {SDLK_TAB, {VK_TAB, false}},
            {SDLK_CLEAR, {VK_CLEAR, false}},
            {SDLK_RETURN, {VK_RETURN, false}},
            {SDLK_RETURN2, {VK_RETURN, false}},
            {SDLK_PAUSE, {VK_PAUSE, false}},
            {SDLK_CAPSLOCK, {VK_CAPITAL, false}},
            {SDLK_ESCAPE, {VK_ESCAPE, false}},
            {SDLK_SPACE, {VK_SPACE, false}},
            {SDLK_PAGEUP, {VK_PRIOR, true}},
            {SDLK_PAGEDOWN, {VK_NEXT, true}},
            {SDLK_END, {VK_END, true}},
            {SDLK_HOME, {VK_HOME, true}},
            {SDLK_LEFT, {VK_LEFT, true}},
            {SDLK_UP, {VK_UP, true}},
            {SDLK_RIGHT, {VK_RIGHT, true}},
            {SDLK_DOWN, {VK_DOWN, true}},
            {SDLK_SELECT, {VK_SELECT, false}},
            {SDLK_EXECUTE, {VK_EXECUTE, false}},
            {SDLK_PRINTSCREEN, {VK_SNAPSHOT, true}},
            {SDLK_INSERT, {VK_INSERT, true}},
            {SDLK_DELETE, {VK_DELETE, true}},
            {SDLK_HELP, {VK_HELP, false}},
            {SDLK_LGUI, {VK_LWIN, true}},
            {SDLK_RGUI, {VK_RWIN, true}},
            {SDLK_APPLICATION, {VK_APPS, true}},
            {SDLK_KP_MULTIPLY, {VK_MULTIPLY, false}},
            {SDLK_KP_PLUS, {VK_ADD, false}},
            {SDLK_KP_COMMA, {VK_SEPARATOR, false}},
            {SDLK_KP_MINUS, {VK_SUBTRACT, false}},
            {SDLK_KP_PERIOD, {VK_DECIMAL, false}},
            {SDLK_KP_DIVIDE, {VK_DIVIDE, true}},
            {SDLK_KP_ENTER, {VK_RETURN, true}},
            {SDLK_NUMLOCKCLEAR, {VK_NUMLOCK, true}},
            {SDLK_SCROLLLOCK, {VK_SCROLL, false}},
            {SDLK_LSHIFT, {VK_SHIFT, false}},
            {SDLK_RSHIFT, {VK_SHIFT, false}},
            {SDLK_LCTRL, {VK_CONTROL, false}},
            {SDLK_RCTRL, {VK_CONTROL, true}},
            {SDLK_LALT, {VK_MENU, false}},
            {SDLK_RALT, {VK_MENU, true}},
            {SDLK_MODE, {VK_MENU, true}},  // AltGr on some layouts
            {SDLK_SEMICOLON, {VK_OEM_1, false}},
            {SDLK_EQUALS, {VK_OEM_PLUS, false}},
            {SDLK_PLUS, {VK_OEM_PLUS, false}},
            {SDLK_COMMA, {VK_OEM_COMMA, false}},
            {SDLK_MINUS, {VK_OEM_MINUS, false}},
            {SDLK_PERIOD, {VK_OEM_PERIOD, false}},
            {SDLK_SLASH, {VK_OEM_2, false}},
            {SDLK_BACKQUOTE, {VK_OEM_3, false}},
            {SDLK_LEFTBRACKET, {VK_OEM_4, false}},
            {SDLK_BACKSLASH, {VK_OEM_5, false}},
            {SDLK_RIGHTBRACKET, {VK_OEM_6, false}},
            {SDLK_QUOTE, {VK_OEM_7, false}},
            {SDLK_LESS, {VK_OEM_102, false}},
        };
        // SDL's letter codes are the lower-case ASCII characters, virtual keys the upper-case
        // ones: for i = 2, SDLK_c gives 'C'.
        for (int i = 0; i < 26; ++i)
            t[SDLK_a + i] = {static_cast<uint32_t>('A' + i), false};
        for (int i = 0; i < 10; ++i)
            t[SDLK_0 + i] = {static_cast<uint32_t>('0' + i), false};
        // Listed one by one because SDL numbers keypad 0 after keypad 9, so SDLK_KP_0 + i would
        // name the wrong keys. Num Lock plays no part here: a keypad digit's code gives VK_NUMPAD0
        // to VK_NUMPAD9 either way.
        static constexpr SDL_Keycode kKeypad[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                                   SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
        for (int i = 0; i < 10; ++i)
            t[kKeypad[i]] = {VK_NUMPAD0 + i, false};
        // SDL's codes for F13 to F24 do not follow on from F12, while the virtual keys run without
        // a gap: i = 12 pairs SDLK_F13 with VK_F1 + 12, which is VK_F13.
        static constexpr SDL_Keycode kFunction[24] = {
            SDLK_F1,  SDLK_F2,  SDLK_F3,  SDLK_F4,  SDLK_F5,  SDLK_F6,  SDLK_F7,  SDLK_F8,
            SDLK_F9,  SDLK_F10, SDLK_F11, SDLK_F12, SDLK_F13, SDLK_F14, SDLK_F15, SDLK_F16,
            SDLK_F17, SDLK_F18, SDLK_F19, SDLK_F20, SDLK_F21, SDLK_F22, SDLK_F23, SDLK_F24};
        for (int i = 0; i < 24; ++i)
            t[kFunction[i]] = {VK_F1 + i, false};
        return t;
    }();
    return table;
}

// By position, for keys whose code the table does not know: the US layout's meaning of the spot.
uint32_t VirtualKeyFromScancode(SDL_Scancode s)
{
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return 'A' + (s - SDL_SCANCODE_A);
    // SDL places the 0 key after 9, as on the keyboard's top row, so 0 cannot join this range and
    // has its own case below.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return '1' + (s - SDL_SCANCODE_1);
    switch (s) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    // The extra key of ISO keyboards, beside the left Shift; a US ANSI keyboard has no such spot.
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: return 0;
    }
}

}  // namespace

// With a French layout the key at the US Q position sends SDLK_a, so the table gives 'A', not 'Q'.
// With a German layout the ö key sends a code the table lacks, so its position,
// SDL_SCANCODE_SEMICOLON, gives VK_OEM_1.
uint32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, bool* extended)
{
    const auto& table = KeycodeTable();
    if (auto it = table.find(key); it != table.end()) {
        if (extended)
            *extended = it->second.extended;
        return it->second.vk;
    }
    // Written on a miss too, so that the caller's variable does not keep the value of an earlier
    // key.
    if (extended)
        *extended = false;
    return VirtualKeyFromScancode(scancode);
}

}  // namespace plat
