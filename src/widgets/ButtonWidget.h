#pragma once
#include <string>

#include "widgets/Listeners.h"
#include "widgets/Widget.h"

namespace Vrim {

class Font;
class Image;

// A push button drawn from state images or as a framed box, with a hover fade.
class ButtonWidget : public Widget {
public:
    enum ColorIndex { kLabel = 0, kLabelHover, kDarkEdge, kLightEdge, kInnerShadow, kBackground };

    ButtonWidget(int id, ButtonListener* listener);
    ~ButtonWidget() override;

    virtual void DrawStateImage(Graphics* g, Image* image, const Rect& rect, int x, int y);
    virtual void SetFont(Font* font);
    virtual bool IsPressed();

    void Update() override;
    void Draw(Graphics* g) override;
    void SetDisabled(bool disabled) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    void MouseButtonDown(int x, int y, int button, int clickCount) override;
    void MouseButtonUp(int x, int y, int button, int clickCount) override;

    bool HasNormalState() const { return mNormalImage != nullptr || mNormalRect.mWidth != 0; }
    bool HasOverState() const { return mOverImage != nullptr || mOverRect.mWidth != 0; }
    bool HasDownState() const { return mDownImage != nullptr || mDownRect.mWidth != 0; }
    bool HasDisabledState() const
    {
        return mDisabledImage != nullptr || mDisabledRect.mWidth != 0;
    }

    int32_t mId;
    std::string mLabel;
    int32_t mLabelJustify = 0; // 0 centred, 1 right, else left
    Font* mFont = nullptr;     // owned
    Image* mNormalImage = nullptr;
    Image* mOverImage = nullptr;
    Image* mDownImage = nullptr;
    Image* mDisabledImage = nullptr;
    Rect mNormalRect;
    Rect mOverRect;
    Rect mDownRect;
    Rect mDisabledRect;
    bool mInverted = false;
    bool mHidden = false;
    bool mFrameless = false;
    ButtonListener* mListener;
    double mOverAlpha = 0.0;
    double mOverAlphaFadeOut = 0.0;
    double mOverAlphaFadeIn = 0.0;

protected:
    // Whether hovering changes how the button looks.
    bool HoverChangesLook() const;
    // The label's colour and the button's down look, shared by both drawing styles.
    bool LooksDown();
    void EnsureFont(int pointSize, int script);
};

// A button whose background is a nine-slice of a component image.
class DialogButton : public ButtonWidget {
public:
    DialogButton(Image* componentImage, int id, ButtonListener* listener);

    void Draw(Graphics* g) override;

    Image* mComponentImage;
    int32_t mPressedOffsetX = 1;
    int32_t mPressedOffsetY = 1;
    int32_t mLabelOffsetX = 0;
    int32_t mLabelOffsetY = 0;
};

} // namespace Vrim
