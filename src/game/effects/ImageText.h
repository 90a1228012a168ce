#pragma once
// Texts laid out as separate letter images cut from an image font, so that each letter can be
// drawn on its own with its own transform and alpha, and the two title effects built on them.
#include <cstdint>
#include <string>
#include <vector>

#include "game/GfxManager.h"
#include "game/LiveValue.h"
#include "graphics/Color.h"
#include "graphics/Rect.h"

class EffectParticles;

namespace Vrim {
class Font;
class Graphics;
class Image;
class ImageFont;
class Transform2D;
}

struct LetterCel {
    Vrim::Rect mRect;  // in the image of the font's first active layer
    uint8_t mChar;     // after the font's character map
};

class ImageText {
public:
    // The font must be an image font; any other font, or one without an active layer, gives no
    // letters. (x, y) is the centre of the text.
    ImageText(const std::string& text, Vrim::Font* font, int x, int y);
    virtual ~ImageText() = default;
    virtual void UpdatePartial(float /*ticks*/) {}
    virtual void Draw(Vrim::Graphics* g);

    void Layout();
    // The letter's rectangle through the transform, centred at (0, 0); past the letters, nothing.
    void DrawLetter(Vrim::Graphics* g, int index, Vrim::Transform2D* transform);
    int GetLetterWidth(uint8_t c) const;
    // Centre x of each letter, 4 pixels further apart than in Draw, the row centred on x.
    std::vector<int> LetterCentres() const;

    Vrim::ImageFont* mFont;
    std::string mText;
    int32_t mX, mY;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    Vrim::Image* mImage = nullptr;
    std::vector<LetterCel> mLetters;
};

// Letters fade in from left to right, each throwing out "letter_explode" particles, stay a
// moment, then burst into particles as they fade out together.
class GfxParticledText : public gfxBase, public ImageText {
public:
    struct Letter {
        float mX;  // horizontal centre
        float mY;  // top of the line
        float mPhase;
    };

    GfxParticledText(const std::string& text, Vrim::Font* font, int x, int y);
    GfxParticledText(const GfxParticledText&) = delete;
    GfxParticledText& operator=(const GfxParticledText&) = delete;
    ~GfxParticledText() override;
    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    // (2 x level + phase) x 255, truncated; drawn clamped to 0..255.
    int LetterAlpha(size_t index) const;

    std::vector<Letter> mLetterStates;
    LiveValue mLevel;
    int32_t mLastSpawned = -1;
    EffectParticles* mParticles;  // owned
    bool mExploding = false;
    bool mHeld = false;  // the pause after the appearance has been given
    float mHold = 0.0f;  // ticks
    float mAppearRate = 0.005f;
    float mVanishRate = 0.02f;
};

// Letters fly in from random places turning and growing, rest in place, and fly out again.
class GfxSwirlText : public ImageText, public gfxBase {
public:
    struct Letter {
        float mStartX, mStartY;
        float mFinalX, mFinalY;
        float mSpin;
    };

    GfxSwirlText(const std::string& text, Vrim::Font* font, int x, int y);
    bool Start() override;
    int Update() override;
    void UpdatePartial(float ticks) override;
    void Draw(Vrim::Graphics* g) override;

    Vrim::Color mColor = Vrim::Color::White;
    float mHold = 150.0f;  // ticks
    std::vector<Letter> mSwirlLetters;
    LiveValue mLevel;
};
