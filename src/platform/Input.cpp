/*
 * Turns raw key, text, mouse and activation events into Win32-style messages, and converts points
 * between an output and its letterboxed game area. InputTranslator keeps the held modifiers and
 * buttons; an event that changes them does so before it emits, so the message shows the new state.
 * Typing is split in two: Key sends the control characters and Text the printable ones. Letterbox
 * makes the rectangle that both point conversions take.
 */
#include "platform/Input.h"

#include <algorithm>

#include "platform/Text.h"

namespace plat {

uint8_t KeyCharacter(uint32_t vk, bool ctrl)
{
    switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    default: break;
    }
    if (ctrl && vk >= 'A' && vk <= 'Z')
        return static_cast<uint8_t>(vk - 'A' + 1);
    return 0;
}

int32_t KeyLParam(bool down, bool repeat, bool extended, bool altContext, uint8_t scanCode)
{
    uint32_t l = 1u | (static_cast<uint32_t>(scanCode) << 16);
    if (extended)
        l |= 1u << 24;
    if (altContext)
        l |= 1u << 29;
    // The previous-state bit is set on a release too, as the key was down before it. Letting go of
    // scan code 0x1E, not extended and without Alt, gives 0xC01E0001.
    if (!down || repeat)
        l |= 1u << 30;
    if (!down)
        l |= 1u << 31;
    return static_cast<int32_t>(l);
}

uint32_t InputTranslator::KeyStateFlags() const
{
    uint32_t flags = mButtons;
    if (mShift)
        flags |= MK_SHIFT;
    if (ControlDown())
        flags |= MK_CONTROL;
    return flags;
}

void InputTranslator::Key(uint32_t vk, bool down, bool repeat, bool rightSide, uint8_t scanCode)
{
    if (vk == 0 || vk > 0xFF)
        return;
    // The held state changes before the message is built. An Alt release can therefore find
    // AltDown already false, which is why alt below also tests for that key.
    switch (vk) {
    case VK_SHIFT: mShift = down; break;
    case VK_CONTROL: (rightSide ? mCtrlRight : mCtrlLeft) = down; break;
    case VK_MENU: (rightSide ? mAltRight : mAltLeft) = down; break;
    default: break;
    }
    // As Win32: a key with Alt held (and no Ctrl), Alt itself and F10 are system keys.
    const bool alt = AltDown() || (vk == VK_MENU && !down);
    constexpr uint32_t kF10 = VK_F1 + 9;
    const bool system = vk == kF10 || vk == VK_MENU || (alt && !ControlDown());
    const uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    Emit(message, vk, KeyLParam(down, repeat, rightSide, alt, scanCode));

    // The characters of keys that text input does not deliver: control keys and Ctrl+letters.
    if (down && !AltDown()) {
        if (const uint8_t ch = KeyCharacter(vk, ControlDown()))
            Emit(WM_CHAR, ch, KeyLParam(true, repeat, false, false, scanCode));
    }
}

void InputTranslator::Text(std::string_view utf8)
{
    // Ctrl without Alt makes control characters, which come from Key; AltGr is Ctrl+Alt or the right
    // Alt, which types ordinary characters.
    if (ControlDown() && !AltDown())
        return;
    const bool system = mAltLeft && !ControlDown();
    for (char c : Utf8ToLatin1(utf8)) {
        const auto ch = static_cast<unsigned char>(c);
        // Key sends Backspace, Tab, Enter and Escape itself, so passing them on here would type
        // them twice.
        if (ch < 32 || ch == 127)
            continue;
        Emit(system ? WM_SYSCHAR : WM_CHAR, ch, KeyLParam(true, false, false, system, 0));
    }
}

void InputTranslator::MouseMove(int x, int y) { Emit(WM_MOUSEMOVE, KeyStateFlags(), MakeLParam(x, y)); }

void InputTranslator::MouseButtonEvent(MouseButton button, bool down, int clicks, int x, int y)
{
    static constexpr struct {
        uint32_t flag, down, up, dblclk;
    } kButtons[] = {
        {MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
        {MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
        {MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
    };
    // The rows follow the order of MouseButton, whose value is the index.
    const auto& b = kButtons[static_cast<int>(button)];
    uint32_t message;
    if (down) {
        mButtons |= b.flag;
        // Clicks 1, 3, 5... are presses, 2, 4, 6... double clicks, as Win32 pairs them.
        message = (clicks > 0 && clicks % 2 == 0) ? b.dblclk : b.down;
    } else {
        // Cleared before KeyStateFlags is read, so an up message lacks its own button while a down
        // message has it.
        mButtons &= ~b.flag;
        message = b.up;
    }
    Emit(message, KeyStateFlags(), MakeLParam(x, y));
}

void InputTranslator::Wheel(int notches, int x, int y)
{
    if (notches == 0)
        return;
    // 273 * 120 is 32760; one notch more would be 32880, which reads back as a negative delta.
    const int delta = std::clamp(notches, -273, 273) * WHEEL_DELTA;  // stays within 16 bits
    Emit(WM_MOUSEWHEEL, MakeWParam(static_cast<int>(KeyStateFlags()), delta), MakeLParam(x, y));
}

void InputTranslator::Activate(bool active)
{
    if (!active) {
        // A release that happens while another application is active may not arrive here, and a
        // key kept as held would then stay stuck.
        mShift = mCtrlLeft = mCtrlRight = mAltLeft = mAltRight = false;
        mButtons = 0;
    }
    Emit(WM_ACTIVATEAPP, active ? 1u : 0u, 0);
}

OutputRect Letterbox(int outW, int outH, int logicalW, int logicalH)
{
    if (outW <= 0 || outH <= 0 || logicalW <= 0 || logicalH <= 0)
        return {0, 0, std::max(outW, 0), std::max(outH, 0)};
    OutputRect r;
    // Compare outW / logicalW with outH / logicalH without rounding.
    if (static_cast<int64_t>(outW) * logicalH <= static_cast<int64_t>(outH) * logicalW) {
        r.width = outW;
        r.height = static_cast<int>(static_cast<int64_t>(outW) * logicalH / logicalW);
    } else {
        // A 1920 x 1080 output with a 640 x 480 game area comes here: height 1080, width 1440, and
        // x becomes 240.
        r.height = outH;
        r.width = static_cast<int>(static_cast<int64_t>(outH) * logicalW / logicalH);
    }
    r.x = (outW - r.width) / 2;
    r.y = (outH - r.height) / 2;
    return r;
}

namespace {
// floor(a / b) for b > 0
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

void OutputToLogical(const OutputRect& r, int logicalW, int logicalH, int ox, int oy, int& lx, int& ly)
{
    // Rounding down, not towards zero, puts the pixel just left of the picture at -1 instead of 0.
    // Points in the bars give values outside the game area; nothing is clamped.
    lx = r.width > 0 ? static_cast<int>(FloorDiv(static_cast<int64_t>(ox - r.x) * logicalW, r.width)) : ox;
    ly = r.height > 0 ? static_cast<int>(FloorDiv(static_cast<int64_t>(oy - r.y) * logicalH, r.height)) : oy;
}

void LogicalToOutput(const OutputRect& r, int logicalW, int logicalH, int lx, int ly, int& ox, int& oy)
{
    // The centre of the logical pixel, so that the round trip lands on the same pixel.
    ox = logicalW > 0 ? r.x + static_cast<int>(FloorDiv((2 * static_cast<int64_t>(lx) + 1) * r.width, 2 * static_cast<int64_t>(logicalW))) : lx;
    // With 480 rows shown in 1080, row 1 gives 3 * 1080 / 960 = 3, and OutputToLogical takes 3
    // back to row 1.
    oy = logicalH > 0 ? r.y + static_cast<int>(FloorDiv((2 * static_cast<int64_t>(ly) + 1) * r.height, 2 * static_cast<int64_t>(logicalH))) : ly;
}

}  // namespace plat
