/*
 * Drives an EditWidget through the manager's key and mouse calls and checks its text, cursor,
 * selection, scrolling and listener vetoes. A small script notation is turned into the key and
 * character calls, and a table of scripts runs through one parameterised test. The remaining tests
 * call the manager directly for bare characters and mouse clicks. Keys reach the field because the
 * fixture gives it the focus after adding it. Expected pixel positions rest on a test font whose
 * characters are six pixels wide.
 */
#include <gtest/gtest.h>

#include <map>

#include "WidgetTestSupport.h"
#include "widgets/EditWidget.h"

using namespace Vrim;

namespace {

// Keys and characters as the window delivers them: a letter comes as its key, then its
// character; other keys come as keys only. "^x" is Ctrl+x, "{name}" a special key,
// "{shift name}" and "{ctrl name}" with a modifier held.
struct Field : ::testing::Test {
    WidgetManager manager{nullptr};
    FixedFont font;
    EditWidget edit{1, nullptr};

    void SetUp() override
    {
        manager.SetScreenMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600));
        edit.SetFont(&font);
        Place(edit, 0, 0, 200, 20);
        manager.AddWidget(&edit);
        manager.SetFocus(&edit);
    }
    void TearDown() override { manager.RemoveAllWidgets(false, true); }

    void Key(int key) { manager.KeyDown(key); manager.KeyUp(key); }
    void Type(const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '{') {
                size_t end = text.find('}', i);
                std::string name = text.substr(i + 1, end - i - 1);
                // Moves to the closing brace, so the loop's own increment goes on with the
                // character after it.
                i = end;
                // A script must close its brace and use a name from this map; at() throws on an
                // unknown one.
                static const std::map<std::string, int> keys = {
                    {"left", 37}, {"right", 39}, {"bs", 8}, {"del", 46}, {"home", 36},
                    {"end", 35}, {"enter", 13}};
                // rfind with position 0 matches at the very start only, which makes it a prefix
                // test; 6 is the length of the prefix with its space.
                if (name.rfind("shift ", 0) == 0) {
                    manager.KeyDown(16);
                    Key(keys.at(name.substr(6)));
                    manager.KeyUp(16);
                } else if (name.rfind("ctrl ", 0) == 0) {
                    manager.KeyDown(17);
                    Key(keys.at(name.substr(5)));
                    manager.KeyUp(17);
                } else {
                    Key(keys.at(name));
                }
            } else if (c == '^') {
                // Takes the letter after the caret as well. For ^z the key is 90 and the character
                // is control code 26; the arithmetic holds for lowercase letters only.
                char letter = text[++i];
                manager.KeyDown(17);
                manager.KeyDown(letter - 'a' + 65);
                manager.KeyChar(char(letter - 'a' + 1));
                manager.KeyUp(letter - 'a' + 65);
                manager.KeyUp(17);
            } else {
                // Key codes for letters and digits equal their upper-case ASCII: x gives 88 and 1
                // gives 49. Characters outside these ranges, apart from the space, get 0 and are
                // sent without key calls.
                int vk = (c >= 'a' && c <= 'z') ? c - 'a' + 65 : (c >= '0' && c <= '9') ? c : c == ' ' ? 32 : 0;
                if (vk != 0)
                    manager.KeyDown(vk);
                manager.KeyChar(c);
                if (vk != 0)
                    manager.KeyUp(vk);
            }
        }
    }
};

struct EditCase {
    const char* name;
    const char* initial;     // set with SetText (all selected), or "" for an empty field
    int cursor;              // placed with Home and Right presses, -1 to keep SetText's
    const char* input;
    const char* text;
    int expectCursor;
    // -1 means no selection; otherwise the selected text lies between the anchor and the cursor.
    int expectAnchor;
};

// In the first row the character x replaces the selected abc, leaving the cursor at 1. The key
// call for the digit 1 drops the selection first, so its character is appended and the cursor ends
// at 4. In foo bar, index 4 is the b, where Ctrl+left from 6 and Ctrl+right from 0 both stop.
const EditCase kCases[] = {
    {"typing replaces a SetText selection", "abc", -1, "x", "x", 1, -1},
    {"backspace at the start changes nothing", "abc", 0, "{bs}", "abc", 0, -1},
    {"backspace and delete", "abcd", 2, "{bs}{del}", "ad", 1, -1},
    {"undo a run of typing in one step", "", -1, "abc^z", "", 0, -1},
    {"a second undo redoes", "", -1, "abc^z^z", "abc", 3, -1},
    {"ctrl+left to the start of the word", "foo bar", 6, "{ctrl left}", "foo bar", 4, -1},
    {"ctrl+right to the start of the next word", "foo bar", 0, "{ctrl right}", "foo bar", 4, -1},
    {"shift+right twice then left", "abcdef", 2, "{shift right}{shift right}{left}", "abcdef", 2, -1},
    {"shift+right selects", "abcdef", 2, "{shift right}{shift right}", "abcdef", 4, 2},
    {"a digit key ends the selection before its character", "abc", -1, "1", "abc1", 4, -1},
    {"home and end", "abc", -1, "{home}x{end}y", "xabcy", 5, -1},
    {"cut removes the selection", "abc", -1, "^x", "", 0, -1},
};

} // namespace

class EditTable : public Field, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTable, Edits)
{
    const EditCase& c = GetParam();
    if (*c.initial)
        edit.SetText(c.initial, true);
    if (c.cursor >= 0) {
        // Home drops the selection SetText made and goes to 0; each Right then moves one
        // character, so a cursor of 2 takes two presses.
        Key(36);
        for (int i = 0; i < c.cursor; ++i)
            Key(39);
    }
    Type(c.input);
    EXPECT_EQ(edit.mText, c.text);
    EXPECT_EQ(edit.mCursorPos, c.expectCursor);
    EXPECT_EQ(edit.mSelectionAnchor, c.expectAnchor);
}

INSTANTIATE_TEST_SUITE_P(Editing, EditTable, ::testing::ValuesIn(kCases),
                         [](const auto& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "home and end" becomes home_and_end. Two case names must
                             // still differ after this replacement.
                             std::string n = test.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(Field, LengthAndWidthLimits)
{
    edit.mMaxChars = 5;
    for (char c : std::string("123456789"))
        manager.KeyChar(c);
    EXPECT_EQ(edit.mText, "12345");

    // The character limit is lifted so that the pixel width alone stops the typing: 30 / 6 leaves
    // room for five.
    edit.mMaxChars = -1;
    edit.SetText("", true);
    edit.mMaxPixelWidth = 30; // five characters of the test font
    for (char c : std::string("abcdefgh"))
        manager.KeyChar(c);
    EXPECT_EQ(edit.mText, "abcde");
}

TEST_F(Field, MaskedFieldMeasuresTheMask)
{
    edit.mMaskChar = '*';
    edit.SetText("secret", true);
    EXPECT_EQ(edit.DisplayedText(), "******");
    // x 23 falls within the fourth mask character, which has index 3.
    EXPECT_EQ(edit.CharIndexAt(6 * 3 + 5, 0), 3);
}

TEST_F(Field, DoubleClickSelectsAWord)
{
    edit.SetText("foo bar", true);
    // Character i spans 6i .. 6i+6 from the text start, which is at x 4 of the field.
    manager.MouseDown(4 + 6 * 5, 10, 1);
    manager.MouseUp(4 + 6 * 5, 10, 1);
    // x 34 is the start of character 5, the a in bar. The word covers 4 to 7, the end being one
    // past its last letter.
    manager.MouseDown(4 + 6 * 5, 10, 2);
    EXPECT_EQ(edit.mSelectionAnchor, 4);
    EXPECT_EQ(edit.mCursorPos, 7);
}

TEST_F(Field, ScrollsInBigStepsForSetTextAndSmallOnesWhileTyping)
{
    Place(edit, 0, 0, 100, 20); // 92 pixels: 15 characters
    edit.SetText(std::string(40, 'a'), false);
    // Forty characters take 240 pixels. An offset of 20 would still leave 120 before the cursor,
    // so the first multiple of ten that fits is 30, with 60 pixels.
    EXPECT_EQ(edit.mScrollOffset % 10, 0);
    EXPECT_GT(edit.mScrollOffset, 0);
    EXPECT_LT(6 * (40 - edit.mScrollOffset), 92); // the cursor is in view

    edit.SetText("", true);
    // Sixteen characters need 96 pixels, four more than there are; an offset of 1 brings that down
    // to 90.
    for (int i = 0; i < 16; ++i)
        manager.KeyChar('b');
    EXPECT_EQ(edit.mScrollOffset, 1);
}

TEST_F(Field, NarrowFieldDoesNotScrollForever)
{
    Place(edit, 0, 0, 10, 20); // two pixels of room for text
    edit.SetText("abcdef", false);
    for (char c : std::string("xyz"))
        manager.KeyChar(c);
    // No offset makes a six pixel character fit into two pixels, so the scrolling has to end at
    // the last character and not when the cursor fits.
    EXPECT_LE(edit.mScrollOffset, int(edit.mText.size()) - 1);
}

TEST_F(Field, ListenerVetoesRestoreTheText)
{
    struct Veto : EditListener {
        bool EditAcceptsChar(int, char ch) override { return ch != 'q'; }
        bool EditAcceptsText(int, const std::string& text) override { return text.size() <= 3; }
        std::string submitted;
        void EditSubmitted(int, const std::string& text) override { submitted = text; }
    } veto;
    edit.mListener = &veto;
    // The q is refused as a character. The d passes that check but would make the text four
    // characters long, so the field goes back to abc.
    for (char c : std::string("aqbcd"))
        manager.KeyChar(c);
    EXPECT_EQ(edit.mText, "abc");
    manager.KeyDown(13);
    EXPECT_EQ(veto.submitted, "abc");
    // The listener is a local of this test while the field belongs to the fixture and lives
    // longer, so the pointer is cleared here.
    edit.mListener = nullptr;
}
