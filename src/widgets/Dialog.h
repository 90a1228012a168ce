#pragma once
#include <limits>
#include <memory>
#include <string>

#include "widgets/ButtonWidget.h"
#include "widgets/Listeners.h"
#include "widgets/Widget.h"

namespace Vrim {

class Font;
class Image;

// The framework's window: a frame with header, wrapped body, footer and up to two buttons
// (ids 1000 and 1001), draggable by any point. Modes: 1 YES/NO, 2 OK/CANCEL, 3 one button
// labelled with the footer, anything else no buttons.
class Dialog : public Widget, public ButtonListener {
public:
    static constexpr int kNoResult = std::numeric_limits<int32_t>::max();
    static constexpr int kFirstButtonId = 1000;
    static constexpr int kSecondButtonId = 1001;
    enum ColorIndex {
        kHeaderText = 0, kBodyText, kFooterText, kButtonLabel, kButtonLabelHover, kFrameFill,
        kFrameOutline
    };

    Dialog(Image* componentImage, Image* buttonImage, int id, bool isModal,
           const std::string& header, const std::string& body, const std::string& footer,
           int buttonMode);
    ~Dialog() override;

    virtual void SetButtonFont(Font* font);
    virtual void SetHeaderFont(Font* font);
    virtual void SetBodyFont(Font* font);
    virtual int GetPreferredHeight(int width);
    virtual bool IsModal() { return mIsModal; }
    virtual int AwaitResult(bool closeWhenDone);

    void ButtonPressed(int buttonId) override;
    void ButtonClicked(int buttonId) override;

    void Draw(Graphics* g) override;
    void Resize(int x, int y, int width, int height) override;
    void SetColor(int index, const Color& color) override;
    void ZOrderChanged() override;
    void MouseButtonDown(int x, int y, int button, int clickCount) override;
    void MouseDrag(int x, int y) override;
    void MouseButtonUp(int x, int y, int button, int clickCount) override;

    DialogListener* mDialogListener;
    Image* mComponentImage;
    DialogButton* mFirstButton = nullptr;  // owned
    DialogButton* mSecondButton = nullptr; // owned
    std::string mHeader;
    std::string mFooter;
    std::string mBody;
    int32_t mButtonMode;
    Font* mHeaderFont = nullptr; // owned
    Font* mBodyFont = nullptr;   // owned
    int32_t mBodyJustify = 0;
    int32_t mExtraLineSpacing = 0;
    int32_t mButtonHeight;
    int32_t mFrameInsetLeft = 0;
    int32_t mFrameInsetTop = 0;
    int32_t mFrameInsetRight = 0;
    int32_t mFrameInsetBottom = 0;
    int32_t mTextInsetLeft = 24;
    int32_t mTextInsetTop = 24;
    int32_t mTextInsetRight = 24;
    int32_t mTextInsetBottom = 24;
    int32_t mHeaderSpacing = 10;
    bool mDragging = false;
    int32_t mGrabX = 0;
    int32_t mGrabY = 0;
    int32_t mId;
    bool mIsModal;
    int32_t mResult = kNoResult;
    int32_t mButtonGap = 8;
    int32_t mButtonSideMargin = 0;

private:
    void EnsureFonts();
    // Outlives the dialog, so that a wait can tell whether the dialog is gone.
    struct Watch {
        bool mAlive = true;
        int32_t mResult = kNoResult;
    };
    std::shared_ptr<Watch> mWatch = std::make_shared<Watch>();
};

} // namespace Vrim
