#pragma once

#include "graphics/Font.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class SystemFont;
}

namespace Vrim {

class ImageRegistry;

// A font of the system (FreeType and fontconfig through the platform layer),
// used by the framework's own dialogs and by "!sys:" resources.
class SysFont : public Font {
public:
    SysFont(const std::string& face, int pointSize, bool bold = false, bool italic = false,
            bool underline = false);
    SysFont(ImageRegistry* mApp, const std::string& face, int pointSize, int script, bool bold = false,
            bool italic = false, bool underline = false);
    // Keeps the style: face, size, weight, slant and underline, and also the
    // shadow and simulated-bold flags, since widgets draw with clones.
    SysFont(const SysFont& other);
    SysFont& operator=(const SysFont&) = delete;
    ~SysFont() override;

    int GetStringWidth(const std::string& text) override;
    void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color,
                    const Rect& clip) override;
    Font* Clone() override;

    void CreateGdiFont(ImageRegistry* application, const std::string& face, int pointSize, int script,
                       bool bold, bool italic, bool underline, bool deviceDpi);

    // One pixel from the text rendered over a white and over a black backing
    // (0x00RRGGBB each): colour and alpha that reproduce both.
    static uint32_t PixelFromBackings(uint32_t onWhite, uint32_t onBlack);

private:
    bool DrawStraight(Graphics* g, int x, int y, const std::string& text, uint32_t rgb, int w, int h);

public:

    std::unique_ptr<plat::SystemFont> mHFont;
    ImageRegistry* mApp = nullptr;
    bool mDrawShadow = false;
    bool mSimulateBold = false;
};

} // namespace Vrim
