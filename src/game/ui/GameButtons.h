#pragma once
// The game's buttons: sounds on enter and press, a darkening mask that lightens under the mouse,
// label-only text buttons and the round play-field buttons with their turning frame and gate.
#include <string>

#include "game/LiveValue.h"
#include "widgets/ButtonWidget.h"

namespace Vrim {
class Graphics;
class Image;
class MemoryImage;
} // namespace Vrim

class BaseButton : public Vrim::ButtonWidget {
public:
    BaseButton(int id, Vrim::ButtonListener* listener);

    // Keeps the position; takes the main image's cel size.
    virtual void ResizeToImage();

    void MouseEnter() override;
    void MouseDown(int x, int y, int clickCode) override;
};

class BaseWindowButton : public BaseButton {
public:
    BaseWindowButton(int id, Vrim::ButtonListener* listener);

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Image* mMaskImage = nullptr;
    int32_t mLabelOffsetX = 0;
    int32_t mLabelOffsetY = 0;
    LiveValue mGlow; // 1: darkened by the mask, 0: under the mouse
};

class ShapeButton : public BaseWindowButton {
public:
    ShapeButton(int id, Vrim::ButtonListener* listener);

    // Kept only when it is a memory image.
    virtual void SetHitMask(Vrim::Image* image);

    bool ContainsLocalPoint(int x, int y) override;

    Vrim::MemoryImage* mHitMask = nullptr;
};

class SmallWindowButton : public BaseWindowButton {
public:
    SmallWindowButton(int id, Vrim::ButtonListener* listener);
};

class TextButton : public BaseButton {
public:
    TextButton(const std::string& label, int id, Vrim::ButtonListener* listener);

    // Sizes the button to the text in its font.
    virtual void SetLabel(const std::string& text);

    void MouseEnter() override;
    void MouseLeave() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    LiveValue mHover; // 1 away from the mouse (grey), 0 under it (white)
};

// A cel animation that closes over a round button: cel 0 closed, the last cel open.
struct RoundButtonGate {
    RoundButtonGate(int centerX, int centerY);
    virtual ~RoundButtonGate() = default;

    void Open(float delaySeconds);
    void Close(float delaySeconds);
    bool IsOpen() const;
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);

    int32_t mCenterX;
    int32_t mCenterY;
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    Vrim::Image* mImage = nullptr;
    LiveValue mFrame; // the cel index
    float mDelay = 0.0f; // ticks
};

class GameFieldButton : public BaseButton {
public:
    GameFieldButton(int id, Vrim::ButtonListener* listener, Vrim::Image* border,
                    Vrim::Image* button, Vrim::Image* pressed, Vrim::Image* mask,
                    Vrim::Image* sign, Vrim::Image* signGlow);
    ~GameFieldButton() override;

    void SetGateOpen(bool open);

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Image* mBorderImage;
    Vrim::Image* mButtonImage;
    Vrim::Image* mPressedImage;
    Vrim::Image* mMaskImage;
    Vrim::Image* mSignImage;
    Vrim::Image* mSignGlowImage;
    float mBorderAngle = 0.0f; // degrees
    LiveValue mHover;
    float mSignGlowPhase = 0.0f;
    RoundButtonGate* mGate = nullptr; // owned
};
