/*
 * A single-line text field with cursor, selection, scrolling, clipboard, undo and optional
 * masking. Keys and characters both end in HandleKey, which edits the text, applies the length and
 * width limits, scrolls, and then asks the listener to accept the result or puts the old state
 * back. The cursor, anchor and scroll offset are character indices into the text, and an anchor of
 * -1 means no selection. Measuring and drawing go through DisplayedText, which has the same length
 * as the real text, so the indices fit both.
 */
#include "widgets/EditWidget.h"

#include <algorithm>
#include <cstdlib>

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "widgets/AppServices.h"
#include "widgets/WidgetManager.h"

namespace Vrim {

namespace {
const int kEditColors[5][3] = {
    {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255},
};

void DeleteFonts(std::vector<EditWidget::WidthLimitFont>& fonts)
{
    for (auto& entry : fonts)
        delete entry.mFont;
    fonts.clear();
}
} // namespace

EditWidget::EditWidget(int id, EditListener* listener) : mId(id), mListener(listener)
{
    SetColorsRgb(kEditColors, 5);
}

EditWidget::~EditWidget()
{
    delete mFont;
    DeleteFonts(mWidthLimitFonts);
}

// The mask is one repeated character, so the cached string needs rebuilding only when the length
// differs. Without a mask the reference is to mText itself and follows later edits.
const std::string& EditWidget::DisplayedText()
{
    if (mMaskChar == 0)
        return mText;
    if (mMaskedText.size() != mText.size())
        mMaskedText.assign(mText.size(), mMaskChar);
    return mMaskedText;
}

// Measures the first count characters as one string. The width between two positions is the
// difference of two such calls, as used for scrolling, hit testing and drawing.
int EditWidget::TextWidth(int count)
{
    if (mFont == nullptr)
        return 0;
    const std::string& shown = DisplayedText();
    count = std::clamp(count, 0, int(shown.size()));
    return mFont->GetStringWidth(shown.substr(0, size_t(count)));
}

bool EditWidget::IsKeyHeld(int key) const { return mManager != nullptr && mManager->IsKeyDown(key); }

bool EditWidget::IsWordChar(char ch)
{
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

// Clones the new font before freeing the old one, so the current font may be passed in. Earlier
// width-limit fonts are dropped, and the -1 makes the new one use mMaxPixelWidth.
void EditWidget::SetFont(Font* font, Font* widthLimitFont)
{
    Font* copy = font != nullptr ? font->Clone() : nullptr;
    delete mFont;
    mFont = copy;
    DeleteFonts(mWidthLimitFonts);
    if (widthLimitFont != nullptr)
        mWidthLimitFonts.push_back(WidthLimitFont{widthLimitFont->Clone(), -1});
}

void EditWidget::AddWidthLimitFont(Font* font, int maxWidth)
{
    if (font != nullptr)
        mWidthLimitFonts.push_back(WidthLimitFont{font->Clone(), maxWidth});
}

// Leaves the whole text selected, with the anchor at 0 and the cursor at the end, so that typing
// replaces it. The listener is not asked, and the length and width limits are not applied here.
void EditWidget::SetText(const std::string& text, bool resetScroll)
{
    mText = text;
    mCursorPos = int(mText.size());
    mSelectionAnchor = 0;
    if (resetScroll)
        mScrollOffset = 0;
    else
        ScrollToCursor(true);
    MarkDirty();
}

void EditWidget::Update()
{
    ++mUpdateCount;
    if (!mHasFocus)
        return;
    // The caret flips once the counter passes the period: with a period of 40, on the 41st update.
    if (++mBlinkCounter > mBlinkPeriod) {
        MarkDirty();
        mBlinkCounter = 0;
        mCaretVisible = !mCaretVisible;
    }
}

void EditWidget::GotFocus()
{
    mHasFocus = true;
    mCaretVisible = true;
    // Restarting the count shows the caret for a full period after focus arrives.
    mBlinkCounter = 0;
    MarkDirty();
}

void EditWidget::LostFocus()
{
    mHasFocus = false;
    mCaretVisible = false;
    MarkDirty();
}

void EditWidget::KeyDown(int key)
{
    // Letters A to Y arrive as characters too; every other key is handled here first.
    if (key < 65 || key > 89) {
        // The listener can refuse a key before it has an effect here; Widget::KeyDown still
        // receives it.
        if (mListener == nullptr || mListener->EditAcceptsKey(mId, key))
            HandleKey(key, 0);
    }
    Widget::KeyDown(key);
}

// The key stays 0 so that a character is not mistaken for a key code: '%' is character 37, and key
// 37 moves the cursor left.
void EditWidget::KeyChar(char ch) { HandleKey(0, ch); }

// Needs a real selection, since an anchor of -1 is no valid index. In "hello" with anchor 1 and
// cursor 4 it leaves "ho" and cursor 1. Setting changed makes HandleKey save an undo state.
void EditWidget::DeleteSelection(bool& changed)
{
    const int lo = std::min(mCursorPos, mSelectionAnchor);
    const int hi = std::max(mCursorPos, mSelectionAnchor);
    mText = mText.substr(0, size_t(lo)) + mText.substr(size_t(hi));
    mCursorPos = lo;
    mSelectionAnchor = -1;
    changed = true;
}

// Takes either a key code or a character, with the other one 0. Each branch may leave the cursor
// slightly out of range, because the common end clamps it after the limits have cut the text.
void EditWidget::HandleKey(int key, char ch)
{
    // Pressing shift or ctrl alone must not reach the common end, which could drop the selection.
    if (key == 16 || key == 17)
        return;
    const bool shift = IsKeyHeld(16);
    const bool ctrl = IsKeyHeld(17);
    // The anchor is fixed before the cursor moves, so the selection grows from where shift was
    // first used.
    if (shift && mSelectionAnchor == -1)
        mSelectionAnchor = mCursorPos;

    // These copies serve twice: to restore the field when the listener refuses the new text, and
    // as the undo state when the edit starts a new step.
    const std::string oldText = mText;
    const int oldCursor = mCursorPos;
    const int oldAnchor = mSelectionAnchor;
    bool changed = false;
    bool dropSelection = !shift;
    const unsigned char c = static_cast<unsigned char>(ch);
    const int length = int(mText.size());

    // Control characters 3 and 24 are copy and cut. The clipboard gets the displayed text, so a
    // masked field gives out mask characters and not its real contents.
    if (c == 3 || c == 24) {
        if (HasSelection()) {
            const int lo = std::min(mCursorPos, mSelectionAnchor);
            const int hi = std::max(mCursorPos, mSelectionAnchor);
            WidgetApp::CopyToClipboard(mManager != nullptr ? mManager->mApp : nullptr,
                                       DisplayedText().substr(size_t(lo), size_t(hi - lo)));
            if (c == 3)
                dropSelection = false;
            else
                DeleteSelection(changed);
        }
    } else if (c == 22) {
        const std::string clip =
            WidgetApp::PasteFromClipboard(mManager != nullptr ? mManager->mApp : nullptr);
        std::string insert;
        for (char p : clip) {
            // The field has one line, so a paste stops at the first line break: "ab", a newline
            // and "cd" insert just "ab". Characters of zero width or refused by the listener are
            // skipped.
            if (p == '\r' || p == '\n')
                break;
            if (mFont != nullptr && mFont->GetCharWidth(p) == 0)
                continue;
            if (mListener != nullptr && !mListener->EditAcceptsChar(mId, p))
                continue;
            insert += p;
        }
        if (HasSelection())
            DeleteSelection(changed);
        mSelectionAnchor = -1;
        mText.insert(size_t(std::clamp(mCursorPos, 0, int(mText.size()))), insert);
        mCursorPos += int(insert.size());
        changed = true;
    } else if (c == 26) {
        // Swapping instead of copying makes a second undo bring the edit back. changed stays
        // false, so the common end does not overwrite the state just stored.
        std::swap(mText, mUndoText);
        std::swap(mCursorPos, mUndoCursorPos);
        std::swap(mSelectionAnchor, mUndoAnchor);
        mUndoMergePos = -1;
        dropSelection = false;
    } else if (key == 37) {
        const std::string& shown = DisplayedText();
        if (ctrl) {
            // Skips separators, then the word before them: in "foo bar" the cursor goes from 7 to
            // 4, and from 4 to 0.
            while (mCursorPos > 0 && !IsWordChar(shown[size_t(mCursorPos - 1)]))
                --mCursorPos;
            while (mCursorPos > 0 && IsWordChar(shown[size_t(mCursorPos - 1)]))
                --mCursorPos;
        } else if (!shift && HasSelection()) {
            // Without shift, an arrow key collapses the selection to its end on that side.
            mCursorPos = std::min(mCursorPos, mSelectionAnchor);
        } else {
            --mCursorPos;
        }
    } else if (key == 39) {
        const std::string& shown = DisplayedText();
        if (ctrl) {
            // These loops look one character ahead, and the increment below finishes the move. In
            // "foo bar" from 0 they stop at 3, and the increment gives 4, the start of "bar".
            while (mCursorPos + 1 < length && IsWordChar(shown[size_t(mCursorPos + 1)]))
                ++mCursorPos;
            while (mCursorPos + 1 < length && !IsWordChar(shown[size_t(mCursorPos + 1)]))
                ++mCursorPos;
        }
        if (!shift && HasSelection())
            mCursorPos = std::max(mCursorPos, mSelectionAnchor);
        else
            ++mCursorPos;
    } else if (key == 8) {
        if (length > 0) {
            if (HasSelection()) {
                DeleteSelection(changed);
            } else {
                if (mCursorPos > 0 && mCursorPos <= length) {
                    mText.erase(size_t(mCursorPos - 1), 1);
                    --mCursorPos;
                }
                mSelectionAnchor = -1;
                // A run of backspaces shares one undo step. Deleting from 4 moves the cursor to 3
                // and stores 2; the next one lands on 2, matches, and saves no new state.
                if (mCursorPos != mUndoMergePos)
                    changed = true;
                mUndoMergePos = mCursorPos - 1;
            }
        }
    } else if (key == 46) {
        if (length > 0) {
            if (HasSelection()) {
                DeleteSelection(changed);
            } else {
                if (mCursorPos >= 0 && mCursorPos < length)
                    mText.erase(size_t(mCursorPos), 1);
                // Forward deletion leaves the cursor in place, so repeated presses at one position
                // merge into one undo step.
                if (mCursorPos != mUndoMergePos)
                    changed = true;
                mUndoMergePos = mCursorPos;
            }
        }
    } else if (key == 36) {
        mCursorPos = 0;
    } else if (key == 35) {
        mCursorPos = length;
    } else if (key == 13) {
        if (mListener != nullptr)
            mListener->EditSubmitted(mId, mText);
    } else {
        const int limit =
            WidgetApp::AllowsExtendedChars(mManager != nullptr ? mManager->mApp : nullptr) ? 255
                                                                                          : 127;
        const bool typed = c >= 32 && c <= limit &&
                           (mFont == nullptr || mFont->GetCharWidth(ch) > 0) &&
                           (mListener == nullptr || mListener->EditAcceptsChar(mId, ch));
        if (typed) {
            if (HasSelection()) {
                DeleteSelection(changed);
            } else {
                // Typing merges while each character follows the last. Typing at 5 stores 5 and
                // moves the cursor to 6, which equals 5 + 1, so the next character starts no new
                // step.
                if (mCursorPos != mUndoMergePos + 1)
                    changed = true;
                mUndoMergePos = mCursorPos;
            }
            mCursorPos = std::clamp(mCursorPos, 0, int(mText.size()));
            mText.insert(size_t(mCursorPos), 1, ch);
            ++mCursorPos;
            mSelectionAnchor = -1;
            // Scrolls by single characters here, so that typing at the right edge does not move
            // the view by the ten-character step used below.
            ScrollToCursor(false);
        }
    }

    // Common end.
    if (mMaxChars != -1 && int(mText.size()) > mMaxChars)
        mText.resize(size_t(std::max(mMaxChars, 0)));
    // The limits run before the cursor and anchor are clamped, because they can shorten the text.
    // ScrollToCursor comes after the clamp, as its first loop could not end with a negative
    // cursor.
    ApplyWidthLimits();
    const int newLength = int(mText.size());
    mCursorPos = std::clamp(mCursorPos, 0, newLength);
    if (mSelectionAnchor > newLength)
        mSelectionAnchor = newLength;
    if (mCursorPos != oldCursor) {
        mBlinkCounter = 0;
        mCaretVisible = true;
    }
    ScrollToCursor(true);
    if (dropSelection || mSelectionAnchor == mCursorPos)
        mSelectionAnchor = -1;
    // The listener judges the finished text, after trimming, and a refusal restores text, cursor
    // and anchor together.
    if (mListener != nullptr && !mListener->EditAcceptsText(mId, mText)) {
        mText = oldText;
        mCursorPos = oldCursor;
        mSelectionAnchor = oldAnchor;
    } else if (changed) {
        mUndoText = oldText;
        mUndoCursorPos = oldCursor;
        mUndoAnchor = oldAnchor;
    }
    MarkDirty();
}

// Cuts characters off the end until the text fits. With width-limit fonts present, each is tested
// in turn and mFont is not measured; an entry without its own width uses mMaxPixelWidth, and a
// limit of 0 or less is skipped.
void EditWidget::ApplyWidthLimits()
{
    if (mWidthLimitFonts.empty()) {
        if (mMaxPixelWidth <= 0 || mFont == nullptr)
            return;
        while (!mText.empty() && mFont->GetStringWidth(DisplayedText()) > mMaxPixelWidth)
            mText.pop_back();
        return;
    }
    for (const WidthLimitFont& entry : mWidthLimitFonts) {
        const int limit = entry.mMaxWidth > 0 ? entry.mMaxWidth : mMaxPixelWidth;
        if (limit <= 0)
            continue;
        while (!mText.empty() && entry.mFont->GetStringWidth(DisplayedText()) > limit)
            mText.pop_back();
    }
}

void EditWidget::ScrollToCursor(bool bigJump)
{
    const int step = bigJump ? 10 : 1;
    // Big jumps move ten characters at a time: with offset 25 and cursor 12 the offset goes to 15,
    // then 5.
    while (mCursorPos < mScrollOffset) {
        mScrollOffset = std::max(0, mScrollOffset - step);
        MarkDirty();
    }
    if (mFont == nullptr)
        return;
    const int length = int(DisplayedText().size());
    // The 8 is the four-pixel margin on both sides that Draw leaves around the text.
    while (mWidth - 8 > 0 && TextWidth(mCursorPos) - TextWidth(mScrollOffset) >= mWidth - 8) {
        const int next = std::min(length - 1, mScrollOffset + step);
        if (next <= mScrollOffset)
            break; // a field too narrow for even one character: stop scrolling
        mScrollOffset = next;
        MarkDirty();
    }
}

int EditWidget::CharIndexAt(int x, int /*y*/)
{
    int result = 0;
    const int length = int(DisplayedText().size());
    for (int i = mScrollOffset; i < length; ++i) {
        const int before = TextWidth(i) - TextWidth(mScrollOffset);
        const int after = TextWidth(i + 1) - TextWidth(mScrollOffset);
        // A position past a character's middle counts as after it. With characters 10 pixels wide
        // and no scrolling, x from 10 to 19 gives index 1 and x from 20 gives 2.
        if (x >= (before + after) / 2 + 5)
            result = i + 1;
    }
    return result;
}

// Widens both ways from the cursor. In "foo bar" at 5 the anchor goes back to 4 and the cursor to
// 7, selecting "bar". At the end of the text it selects nothing.
void EditWidget::SelectWordAtCursor()
{
    const std::string& shown = DisplayedText();
    const int length = int(shown.size());
    if (mCursorPos >= length)
        return;
    mSelectionAnchor = mCursorPos;
    while (mSelectionAnchor > 0 && IsWordChar(shown[size_t(mSelectionAnchor - 1)]))
        --mSelectionAnchor;
    while (mCursorPos + 1 < length && IsWordChar(shown[size_t(mCursorPos + 1)]))
        ++mCursorPos;
    if (mCursorPos + 1 <= length)
        ++mCursorPos;
}

void EditWidget::MouseButtonDown(int x, int y, int /*button*/, int clickCount)
{
    mSelectionAnchor = -1;
    mCursorPos = CharIndexAt(x, y);
    if (clickCount > 1) {
        mWordSelecting = true;
        SelectWordAtCursor();
    }
    MarkDirty();
    ScrollToCursor(false);
}

void EditWidget::MouseDrag(int x, int y)
{
    // Only the first drag step sets the anchor, at the place where the button went down; later
    // steps move the cursor alone.
    if (mSelectionAnchor == -1)
        mSelectionAnchor = mCursorPos;
    mCursorPos = CharIndexAt(x, y);
    MarkDirty();
    ScrollToCursor(false);
}

void EditWidget::MouseButtonUp(int x, int y, int /*button*/, int /*clickCount*/)
{
    if (mSelectionAnchor == mCursorPos)
        mSelectionAnchor = -1;
    // After a double click the word is chosen again at the release point, replacing what a drag in
    // between had selected.
    if (mWordSelecting) {
        mSelectionAnchor = -1;
        mCursorPos = CharIndexAt(x, y);
        mWordSelecting = false;
        SelectWordAtCursor();
    }
    MarkDirty();
}

void EditWidget::MouseEnter()
{
    if (mManager != nullptr)
        WidgetApp::SetCursorKind(mManager->mApp, 3);
}

void EditWidget::MouseLeave()
{
    if (mManager != nullptr)
        WidgetApp::SetCursorKind(mManager->mApp, 0);
}

void EditWidget::Resize(int x, int y, int width, int height)
{
    Widget::Resize(x, y, width, height);
    // Runs after the base call because scrolling depends on the new mWidth.
    ScrollToCursor(false);
}

void EditWidget::MarkDirty()
{
    // A see-through field repaints what lies beneath it too.
    if (GetColor(kBackground).mAlpha == 255)
        Widget::MarkDirty();
    else
        MarkDirtyWithBackground();
}

void EditWidget::Draw(Graphics* g)
{
    if (mFont == nullptr)
        mFont = WidgetApp::CreateSystemFont(mManager != nullptr ? mManager->mApp : WidgetApp::GetApp(),
                                            10, 0);
    g->SetColor(GetColor(kBackground));
    g->FillRect(0, 0, mWidth, mHeight);

    if (mFont != nullptr) {
        const std::string& shown = DisplayedText();
        // The check avoids substr with a start beyond the end, which would throw.
        const std::string visible =
            size_t(mScrollOffset) < shown.size() ? shown.substr(size_t(mScrollOffset)) : "";
        const int fontHeight = mFont->GetHeight();
        const int top = (mHeight - fontHeight) / 2;
        const int baseline = top + mFont->GetAscent();

        // Working on copies of the graphics keeps the clip and font changes away from g, which
        // still draws the outline below.
        Graphics text(*g);
        text.SetFont(mFont);
        text.IntersectClip(4, 0, mWidth - 8, mHeight);
        text.SetColor(GetColor(kText));
        text.DrawString(visible, 4, baseline);

        const int scrollStart = TextWidth(mScrollOffset);
        int c = TextWidth(mCursorPos) - scrollStart;
        // Without a selection the band is the caret, two pixels wide. In its hidden phase c moves
        // up by 2 and meets e, so the band has no width and nothing shows.
        int e = HasSelection() ? TextWidth(mSelectionAnchor) - scrollStart : c + 2;
        if (!mCaretVisible)
            c += 2;
        const int maxX = std::max(0, mWidth - 8);
        c = std::clamp(c, 0, maxX);
        e = std::clamp(e, 0, maxX);
        Graphics highlight(*g);
        highlight.SetFont(mFont);
        const Rect band(std::min(c, e) + 4, top, std::abs(e - c), fontHeight);
        highlight.IntersectClip(band.mX, band.mY, band.mWidth, band.mHeight);
        if (mHasFocus) {
            highlight.SetColor(GetColor(kSelection));
            highlight.FillRect(band.mX, band.mY, band.mWidth, band.mHeight);
            highlight.SetColor(GetColor(kSelectedText));
        } else {
            highlight.SetColor(GetColor(kText));
        }
        // The same string is drawn again at the same place, clipped to the band, so just the
        // selected part changes colour and the characters stay aligned.
        highlight.DrawString(visible, 4, baseline);
    }

    g->SetColor(GetColor(kOutline));
    g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
}

} // namespace Vrim
