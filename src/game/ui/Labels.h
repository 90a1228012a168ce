#pragma once
// Pulsing text labels and the small animated decorations of windows and panels.
#include <list>
#include <string>

#include "game/LiveValue.h"
#include "graphics/Color.h"
#include "widgets/Widget.h"

namespace Vrim {
class Font;
class Graphics;
class Image;
class MemoryImage;
} // namespace Vrim

// A text drawn once into an image of its own, then shown breathing in scale and alpha.
class FadingLabel : public Vrim::Widget {
public:
    FadingLabel(const std::string& text, Vrim::Font* font, const Vrim::Color& color);
    ~FadingLabel() override;

    void SetShown(bool show, bool fade);

    void Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    float mPhase = 0.0f; // ticks
    float mScaleMin = 0.85f;
    float mScaleMax = 1.0f;
    Vrim::MemoryImage* mTextImage = nullptr; // owned
    LiveValue mVisibility;
};

class LabelClickToContinue : public FadingLabel {
public:
    LabelClickToContinue();
};

struct LightRay {
    LightRay(int x, int y);

    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);

    int32_t mX;
    int32_t mY;
    Vrim::Image* mLight;
    Vrim::Image* mGlow;
    float mPhase;
    float mSpeed;
    LiveValue mGlowValue;
};

struct LightRayList {
    LightRayList() = default;
    LightRayList(const LightRayList&) = delete;
    LightRayList& operator=(const LightRayList&) = delete;
    ~LightRayList() { Destroy(); }

    void Add(int x, int y);
    void SetShown(bool show);
    void UpdatePartial(float ticks);
    void Draw(Vrim::Graphics* g);
    void Destroy();

    std::list<LightRay*> mRays; // owned
};

struct BonusLine {
    BonusLine();

    void SetPos(float x, float y);
    void Update();
    void Draw(Vrim::Graphics* g);

    float mX = 0.0f; // the centre
    float mY = 0.0f;
    float mPhase;
    Vrim::Image* mLine;
    Vrim::Image* mGlow;
};
