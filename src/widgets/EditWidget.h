/*
 * Declares a text-editing widget that plugs into Widget's focus, key, mouse, resize and draw hooks
 * and keeps its editing state in public fields. The selection is the span between mSelectionAnchor
 * and mCursorPos, so moving the caret while an anchor is set changes it. An EditListener is held
 * beside that state.
 */
#pragma once
#include <string>
#include <vector>

#include "widgets/Listeners.h"
#include "widgets/Widget.h"

namespace Vrim {

class Font;

// A one-line text field: caret, selection, word jumps, clipboard, one level of undo, a mask
// character, limits by length and pixel width, and horizontal scrolling.
class EditWidget : public Widget {
public:
    enum ColorIndex { kBackground = 0, kOutline, kText, kSelection, kSelectedText };

    // Copying this struct copies the raw pointer alone, so two copies name the same Font and just
    // one of them may delete it.
    struct WidthLimitFont {
        Font* mFont; // owned
        int32_t mMaxWidth;
    };

    EditWidget(int id, EditListener* listener);
    ~EditWidget() override;

    virtual void HandleKey(int key, char ch);
    virtual void SelectWordAtCursor();
    virtual void SetFont(Font* font, Font* widthLimitFont = nullptr);
    virtual void SetText(const std::string& text, bool resetScroll);
    virtual bool IsWordChar(char ch);
    virtual int CharIndexAt(int x, int y);
    virtual void ScrollToCursor(bool bigJump);
    void AddWidthLimitFont(Font* font, int maxWidth);

    void Update() override;
    void GotFocus() override;
    void LostFocus() override;
    void KeyDown(int key) override;
    void KeyChar(char ch) override;
    bool AcceptsFocus() override { return true; }
    // Widget::MouseDown splits the click code before calling this: code 2 arrives as button 0 with
    // clickCount 2, and code -1 as button 1 with clickCount 1.
    void MouseButtonDown(int x, int y, int button, int clickCount) override;
    void MouseButtonUp(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void Resize(int x, int y, int width, int height) override;
    void MarkDirty() override;
    void Draw(Graphics* g) override;

    // The text as shown: the mask character repeated, or the text itself.
    const std::string& DisplayedText();
    // An anchor equal to the caret counts as no selection: anchor 3 with caret 3 gives false,
    // anchor 5 with caret 2 gives true, so the anchor may lie on either side.
    bool HasSelection() const { return mSelectionAnchor != -1 && mSelectionAnchor != mCursorPos; }

    int32_t mId;
    std::string mText;
    std::string mMaskedText;
    Font* mFont = nullptr; // owned
    std::vector<WidthLimitFont> mWidthLimitFonts;
    EditListener* mListener;
    bool mCaretVisible = false;
    bool mWordSelecting = false;
    int32_t mCursorPos = 0;
    int32_t mSelectionAnchor = -1;
    int32_t mBlinkCounter = 0;
    int32_t mBlinkPeriod = 40;
    int32_t mScrollOffset = 0;
    int32_t mMaxChars = -1;
    int32_t mMaxPixelWidth = -1;
    char mMaskChar = 0;
    std::string mUndoText;
    int32_t mUndoCursorPos = 0;
    int32_t mUndoAnchor = 0;
    int32_t mUndoMergePos = 0;

private:
    int TextWidth(int count);
    void DeleteSelection(bool& changed);
    void ApplyWidthLimits();
    bool IsKeyHeld(int key) const;
};

} // namespace Vrim
