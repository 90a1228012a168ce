#pragma once
// Fonts for tests: fixed metrics, and a font that records what is drawn with it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"

// A font of fixed metrics: every printable character is 6 pixels wide, characters below 32
// have no width.
class FixedFont : public Vrim::Font {
public:
    FixedFont()
    {
        mAscent = 8;
        mHeight = 10;
    }
    int GetStringWidth(const std::string& text) override
    {
        int w = 0;
        for (char c : text)
            w += GetCharWidth(c);
        return w;
    }
    int GetCharWidth(char c) override { return static_cast<unsigned char>(c) < 32 ? 0 : 6; }
    Vrim::Font* Clone() override { return new FixedFont(*this); }
};

// Records each text drawn, with where it lands on the target and its colour. Copies share the
// record.
class RecordingFont : public FixedFont {
public:
    struct Drawn {
        std::string text;
        int x, y;
        uint32_t argb;
    };
    void DrawString(Vrim::Graphics* g, int x, int y, const std::string& text, const Vrim::Color& color,
                    const Vrim::Rect&) override
    {
        mDrawn->push_back({text, x + int(g->mTransX), y + int(g->mTransY), color.ToARGB()});
    }
    Vrim::Font* Clone() override { return new RecordingFont(*this); }
    std::shared_ptr<std::vector<Drawn>> mDrawn = std::make_shared<std::vector<Drawn>>();
};
