#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/Messages.h"

// Raw input, as each back end sees it, turned into message records the way a Win32 window would
// receive them. Every back end feeds the same translator, so the translation is the same everywhere.
namespace plat {

enum class MouseButton { Left, Right, Middle };

class InputTranslator {
public:
    using Sink = std::function<void(const Message&)>;
    explicit InputTranslator(Sink sink) : mSink(std::move(sink)) {}

    // vk: the virtual-key code (VK_SHIFT, VK_CONTROL, VK_MENU for either side); rightSide marks
    // the right Ctrl or Alt and the other "extended" keys. A key of 0 is ignored.
    void Key(uint32_t vk, bool down, bool repeat = false, bool rightSide = false, uint8_t scanCode = 0);
    // Typed text in UTF-8, narrowed to Latin-1; one character message per character.
    void Text(std::string_view utf8);
    // Positions are in the window's game-area coordinates.
    void MouseMove(int x, int y);
    // clicks: the system's click count; an even count is a double click.
    void MouseButtonEvent(MouseButton button, bool down, int clicks, int x, int y);
    // Notches of the wheel, positive away from the user; each is WHEEL_DELTA.
    void Wheel(int notches, int x, int y);
    // Activation of the application; losing it forgets the held modifiers.
    void Activate(bool active);

    bool ShiftDown() const { return mShift; }
    bool ControlDown() const { return mCtrlLeft || mCtrlRight; }
    bool AltDown() const { return mAltLeft || mAltRight; }
    // MK_ flags of the buttons and modifiers held now.
    uint32_t KeyStateFlags() const;

private:
    void Emit(uint32_t message, uint32_t wParam, int32_t lParam) { mSink(Message{message, wParam, lParam}); }

    Sink mSink;
    bool mShift = false, mCtrlLeft = false, mCtrlRight = false, mAltLeft = false, mAltRight = false;
    uint32_t mButtons = 0;
};

// The character a key sends by itself, 0 when it sends none through the key alone: Backspace 8,
// Tab 9, Enter 13, Escape 27, and with Ctrl the letters A to Z as 1 to 26 (Ctrl+C 3, Ctrl+V 22,
// Ctrl+X 24, Ctrl+Z 26).
uint8_t KeyCharacter(uint32_t vk, bool ctrl);

// lParam of a key message: repeat count 1, scan code, extended bit, Alt context, previous state,
// transition.
int32_t KeyLParam(bool down, bool repeat, bool extended, bool altContext, uint8_t scanCode);

// A game area of logicalW x logicalH shown in an output of outW x outH, scaled to fit with its
// aspect kept and centred (letterboxed).
struct OutputRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const OutputRect&) const = default;
};
OutputRect Letterbox(int outW, int outH, int logicalW, int logicalH);
// Output pixel -> game-area pixel, and back.
void OutputToLogical(const OutputRect& r, int logicalW, int logicalH, int ox, int oy, int& lx, int& ly);
void LogicalToOutput(const OutputRect& r, int logicalW, int logicalH, int lx, int ly, int& ox, int& oy);

}  // namespace plat
