/*
 * Checks the way from SDL keys, UTF-8 text and mouse events to window messages in the Win32
 * manner, without a window. A test feeds a translator, takes the messages it sent to the recorder
 * and compares their order and packed parameters. The translator remembers held modifiers and
 * mouse buttons between calls, so the order of the calls decides the result, and a key left down
 * affects what follows. The stateless conversions, which are key tables, Latin-1 text and the
 * letterbox, are checked by tables and by round trips.
 */
#include "platform/Input.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/sdl/SdlKeys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plat;

namespace {

// Collects what its translator sends, in order. The callback holds the address of this object, so
// a copied or moved recorder would still write to the old one's list. The list is declared before
// the translator, so it is built first and destroyed last.
struct Recorder {
    std::vector<Message> messages;
    InputTranslator input{[this](const Message& m) { messages.push_back(m); }};

    // Hands over the messages since the last call and leaves the list empty. The translator's held
    // keys and buttons are not reset.
    std::vector<Message> Take()
    {
        std::vector<Message> out;
        out.swap(messages);
        return out;
    }
};

}  // namespace

TEST(KeyTable, SdlKeysBecomeVirtualKeys)
{
    // The extended flag tells apart keys that share a virtual key: keypad Enter from Enter, right
    // Ctrl and Alt from the left ones. Right Shift is the exception and comes without it.
    struct Case {
        SDL_Keycode key;
        SDL_Scancode scancode;
        uint32_t vk;
        bool extended;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 'A', false},
        {SDLK_z, SDL_SCANCODE_Z, 'Z', false},
        {SDLK_0, SDL_SCANCODE_0, '0', false},
        {SDLK_9, SDL_SCANCODE_9, '9', false},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN, false},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, VK_BACK, false},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_CONTROL, false},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL, true},
        {SDLK_LALT, SDL_SCANCODE_LALT, VK_MENU, false},
        {SDLK_RALT, SDL_SCANCODE_RALT, VK_MENU, true},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT, true},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN, true},
        {SDLK_HOME, SDL_SCANCODE_HOME, VK_HOME, true},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE, true},
        {SDLK_F1, SDL_SCANCODE_F1, 112, false},
        {SDLK_F4, SDL_SCANCODE_F4, 115, false},
        {SDLK_F12, SDL_SCANCODE_F12, 123, false},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 107, false},
        {SDLK_KP_5, SDL_SCANCODE_KP_5, 0x65, false},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
        // A national letter goes by its position.
        {0xE4 /* a-umlaut */, SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
        {0x444 /* Cyrillic ef */, SDL_SCANCODE_A, 'A', false},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
        // fails.
        bool extended = !c.extended;
        EXPECT_EQ(VirtualKeyFromSdl(c.key, c.scancode, &extended), c.vk) << "key " << c.key;
        // A key without a virtual key gives 0, and its flag is then left unchecked.
        if (c.vk) {
            EXPECT_EQ(extended, c.extended) << "key " << c.key;
        }
    }
}

TEST(KeyTable, KeyCharacters)
{
    // With Ctrl a letter gives its place in the alphabet: C is 3, Z is 26. Enter, Backspace, Tab
    // and Escape have a character without Ctrl. 0 means that the key itself types nothing, as for
    // a plain letter, whose character comes from the text input.
    struct Case {
        uint32_t vk;
        bool ctrl;
        uint8_t ch;
    } cases[] = {
        {'C', true, 3},    {'V', true, 22},       {'X', true, 24},      {'Z', true, 26},     {'A', true, 1},
        {'C', false, 0},   {VK_RETURN, false, 13}, {VK_BACK, false, 8},  {VK_TAB, false, 9},  {VK_ESCAPE, false, 27},
        {VK_F1, true, 0},  {'5', true, 0},         {VK_SHIFT, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCharacter(c.vk, c.ctrl), c.ch) << "vk " << c.vk << " ctrl " << c.ctrl;
}

TEST(InputTranslator, KeysAndTheirMessages)
{
    Recorder r;
    r.input.Key('A', true);
    r.input.Key('A', true, true);
    r.input.Key('A', false);
    // The low word is the repeat count, 1. Bit 30 says that the key was already down and bit 31
    // that it goes up, so the repeat is 0x40000001 and the release, with both bits, 0xC0000001.
    const std::vector<Message> expected = {
        {WM_KEYDOWN, 'A', 0x00000001},
        {WM_KEYDOWN, 'A', 0x40000001},
        {WM_KEYUP, 'A', static_cast<int32_t>(0xC0000001u)},
    };
    EXPECT_EQ(r.Take(), expected);

    // Alt makes system keys: Alt itself, Alt+Enter, Alt+F4; the release of Alt too.
    r.input.Key(VK_MENU, true);
    r.input.Key(VK_RETURN, true);
    r.input.Key(VK_RETURN, false);
    r.input.Key(VK_MENU, false);
    auto m = r.Take();
    // Four calls, four messages: Enter under Alt sends no character, though Enter alone does.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(m[0].wParam, VK_MENU);
    EXPECT_EQ(m[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(m[1].wParam, VK_RETURN);
    EXPECT_NE(m[1].lParam & (1 << 29), 0);  // Alt context
    EXPECT_EQ(m[2].message, WM_SYSKEYUP);
    EXPECT_EQ(m[3].message, WM_SYSKEYUP);
    EXPECT_EQ(m[3].wParam, VK_MENU);

    // F10 is a system key by itself; right Ctrl is VK_CONTROL with the extended bit.
    r.input.Key(VK_F1 + 9, true);
    // The last two arguments are repeat and extended. The second of them is set, and it comes out
    // as bit 24.
    r.input.Key(VK_CONTROL, true, false, true);
    m = r.Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(m[1].message, WM_KEYDOWN);
    EXPECT_EQ(m[1].wParam, VK_CONTROL);
    EXPECT_NE(m[1].lParam & (1 << 24), 0);
}

TEST(InputTranslator, ControlLettersAreCharacters)
{
    Recorder r;
    r.input.Key(VK_CONTROL, true);
    for (uint32_t vk : {'C', 'V', 'X', 'Z'})
        r.input.Key(vk, true);
    r.input.Text("c");  // text input that slips through with Ctrl is not typed twice
    std::vector<uint32_t> chars;
    for (const Message& m : r.Take())
        if (m.message == WM_CHAR)
            chars.push_back(m.wParam);
    // The four letters by their place in the alphabet. Had the text got through, a 99 for the c
    // would follow.
    EXPECT_EQ(chars, (std::vector<uint32_t>{3, 22, 24, 26}));

    // Without Ctrl a letter key types nothing by itself: the text input does.
    r.input.Key(VK_CONTROL, false);
    r.input.Key('C', true);
    r.input.Text("c");
    chars.clear();
    for (const Message& m : r.Take())
        if (m.message == WM_CHAR)
            chars.push_back(m.wParam);
    // One c from two calls: the text input sent it and the key did not, otherwise it would stand
    // here twice.
    EXPECT_EQ(chars, (std::vector<uint32_t>{'c'}));

    // Enter and Escape send their characters after the key down.
    r.input.Key(VK_RETURN, true);
    auto m = r.Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_KEYDOWN);
    EXPECT_EQ(m[1].message, WM_CHAR);
    EXPECT_EQ(m[1].wParam, 13u);
}

TEST(InputTranslator, TextIsNarrowedToLatin1)
{
    Recorder r;
    r.input.Text("a\xC3\xA9\xC3\xBF\xE2\x82\xAC\x01z");  // a, e-acute, y-diaeresis, euro sign, ^A, z
    std::vector<uint32_t> chars;
    for (const Message& m : r.Take()) {
        EXPECT_EQ(m.message, WM_CHAR);
        chars.push_back(m.wParam);
    }
    // Six characters go in and five come out. E-acute and y-diaeresis fit into one byte, the euro
    // sign does not and becomes a single question mark, and the control character is dropped.
    EXPECT_EQ(chars, (std::vector<uint32_t>{'a', 0xE9, 0xFF, '?', 'z'}));

    // With the left Alt held, typed text is a system character; the right Alt (AltGr) types.
    r.input.Key(VK_MENU, true);
    r.input.Text("x");
    r.input.Key(VK_MENU, false);
    r.input.Key(VK_MENU, true, false, true);
    r.input.Text("@");
    auto m = r.Take();
    // The messages are Alt down, the x, Alt up, right Alt down and the @, so the typed characters
    // are at 1 and 4.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[1].message, WM_SYSCHAR);
    EXPECT_EQ(m[4].message, WM_CHAR);
    EXPECT_EQ(m[4].wParam, static_cast<uint32_t>('@'));
}

TEST(Latin1, NarrowingIsTheInverseOfWidening)
{
    std::string all;
    // Takes each byte value but 0. Those from 128 up become two bytes in UTF-8 and must come back
    // as one.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
    EXPECT_EQ(Latin1ToUtf8("\xE9"), "\xC3\xA9");
    // Malformed input: a lone continuation byte, a cut sequence, an overlong form.
    EXPECT_EQ(Utf8ToLatin1("\x80x"), "?x");
    EXPECT_EQ(Utf8ToLatin1("x\xC3"), "x?");
    // C1 81 spells the letter A (41 hex) in two bytes. The pair gives one question mark, neither
    // an A nor two marks.
    EXPECT_EQ(Utf8ToLatin1("\xC1\x81"), "?");
    // This sequence is well formed, but its character lies outside Latin-1: four bytes give one
    // question mark, and the text after them is kept.
    EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80!"), "?!");
}

TEST(InputTranslator, ClickCountParityMakesDoubleClicks)
{
    // SDL goes on counting clicks in a quick row, while the messages know just single and double.
    // An odd count is a plain press and an even one a double click, so the third click starts a
    // new pair.
    struct Case {
        MouseButton button;
        int clicks;
        uint32_t down;
    } cases[] = {
        {MouseButton::Left, 1, WM_LBUTTONDOWN},   {MouseButton::Left, 2, WM_LBUTTONDBLCLK},
        {MouseButton::Left, 3, WM_LBUTTONDOWN},   {MouseButton::Left, 4, WM_LBUTTONDBLCLK},
        {MouseButton::Right, 1, WM_RBUTTONDOWN},  {MouseButton::Right, 2, WM_RBUTTONDBLCLK},
        {MouseButton::Middle, 1, WM_MBUTTONDOWN}, {MouseButton::Middle, 2, WM_MBUTTONDBLCLK},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so that no button state is carried over from the one
        // before.
        Recorder r;
        r.input.MouseButtonEvent(c.button, true, c.clicks, 10, 20);
        r.input.MouseButtonEvent(c.button, false, c.clicks, 10, 20);
        auto m = r.Take();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].message, c.down) << "clicks " << c.clicks;
        // The release is the plain button-up message of the same button, whether a press or a
        // double click came before.
        EXPECT_EQ(m[1].message, c.down == WM_LBUTTONDOWN || c.down == WM_LBUTTONDBLCLK ? WM_LBUTTONUP
                                : c.down == WM_RBUTTONDOWN || c.down == WM_RBUTTONDBLCLK ? WM_RBUTTONUP
                                                                                       : WM_MBUTTONUP);
        EXPECT_EQ(GetXLParam(m[0].lParam), 10);
        EXPECT_EQ(GetYLParam(m[0].lParam), 20);
    }
}

TEST(InputTranslator, ButtonStateAndPositionsInParameters)
{
    Recorder r;
    r.input.Key(VK_SHIFT, true);
    r.input.MouseButtonEvent(MouseButton::Left, true, 1, -5, 700);
    r.input.MouseMove(-5, 701);
    r.input.MouseButtonEvent(MouseButton::Right, true, 1, -5, 701);
    r.input.MouseButtonEvent(MouseButton::Left, false, 1, -5, 701);
    auto m = r.Take();
    // The Shift key's own message is at 0, so the mouse messages start at 1.
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[1].wParam, MK_LBUTTON | MK_SHIFT);  // a press includes its own button
    // The x is packed into the low word, where -5 is 0xFFFB. Read back without its sign it would
    // be 65531.
    EXPECT_EQ(GetXLParam(m[1].lParam), -5);         // signed coordinates survive
    EXPECT_EQ(GetYLParam(m[2].lParam), 701);
    EXPECT_EQ(m[3].wParam, MK_LBUTTON | MK_RBUTTON | MK_SHIFT);
    EXPECT_EQ(m[4].message, WM_LBUTTONUP);
    EXPECT_EQ(m[4].wParam, MK_RBUTTON | MK_SHIFT);  // a release no longer holds its button
}

TEST(InputTranslator, WheelInUnitsOf120)
{
    Recorder r;
    r.input.Wheel(1, 3, 4);
    r.input.Wheel(-2, 3, 4);
    r.input.Wheel(0, 3, 4);
    auto m = r.Take();
    // Three calls, two messages: a wheel step of 0 sends nothing, and -2 steps make one message of
    // -240, not two of -120.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(GetWheelDelta(m[0].wParam), 120);
    EXPECT_EQ(GetWheelDelta(m[1].wParam), -240);
    // As the window procedure reads it: the signed high word / 120, truncated.
    EXPECT_EQ(static_cast<int16_t>(HiWord(m[1].wParam)) / 120, -2);
}

TEST(InputTranslator, LosingActivationForgetsHeldModifiers)
{
    Recorder r;
    r.input.Key(VK_CONTROL, true);
    r.input.Key(VK_MENU, true);
    // A key released while another program is active is not reported here, so Ctrl and Alt must be
    // forgotten now or they would seem held after the return.
    r.input.Activate(false);
    EXPECT_FALSE(r.input.ControlDown());
    EXPECT_FALSE(r.input.AltDown());
    r.input.Activate(true);
    r.input.Key('C', true);
    auto m = r.Take();
    ASSERT_GE(m.size(), 5u);
    EXPECT_EQ(m[2], (Message{WM_ACTIVATEAPP, 0, 0}));
    EXPECT_EQ(m[3], (Message{WM_ACTIVATEAPP, 1, 0}));
    EXPECT_EQ(m[4].message, WM_KEYDOWN);  // not a system key, and no Ctrl+C character
    // Ctrl down, Alt down, the two activation messages and C down make five. Forgetting the
    // modifiers sends no key-up messages of its own.
    EXPECT_EQ(m.size(), 5u);
}

TEST(Letterbox, FitsKeepsAspectAndMapsBothWays)
{
    // The smaller of the two scales wins and the rest is split in halves. For 1280 x 1024 the
    // scales are 1.6 and about 1.7, so the height is 600 * 1.6 = 960, with (1024 - 960) / 2 = 32
    // rows above.
    struct Case {
        int outW, outH, logW, logH;
        OutputRect expected;
    } cases[] = {
        {800, 600, 800, 600, {0, 0, 800, 600}},
        {1920, 1080, 800, 600, {240, 0, 1440, 1080}},  // pillars
        {1280, 1024, 800, 600, {0, 32, 1280, 960}},    // bars
        {1366, 768, 800, 600, {171, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        const OutputRect r = Letterbox(c.outW, c.outH, c.logW, c.logH);
        EXPECT_EQ(r, c.expected) << c.outW << "x" << c.outH;
        // Two opposite corners, the middle and an uneven point must survive the way there and back
        // exactly. That can hold because no output here is smaller than the game area; in a
        // smaller one several game pixels would share an output pixel.
        for (auto [lx, ly] : {std::pair{0, 0}, std::pair{799, 599}, std::pair{400, 300}, std::pair{13, 577}}) {
            int ox, oy, bx, by;
            LogicalToOutput(r, c.logW, c.logH, lx, ly, ox, oy);
            OutputToLogical(r, c.logW, c.logH, ox, oy, bx, by);
            EXPECT_EQ(bx, lx);
            EXPECT_EQ(by, ly);
        }
        // The bars lie outside the game area: left of it is negative.
        int lx, ly;
        // One pixel up and left of the picture. The division has to round down: in the 1440 wide
        // case -1 * 800 / 1440 would be cut to 0, which is inside the game area.
        OutputToLogical(r, c.logW, c.logH, r.x - 1, r.y - 1, lx, ly);
        // Without a bar on this side the point is outside the output itself, so nothing is asked
        // of it.
        if (r.x > 0) {
            EXPECT_LT(lx, 0);
        }
        if (r.y > 0) {
            EXPECT_LT(ly, 0);
        }
    }
}
