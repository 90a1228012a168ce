#pragma once

#include <string>

namespace Vrim {

class Graphics;
struct Color;
struct Rect;

// The abstract font every text drawer uses. Text is 8-bit Latin-1.
// x and y of DrawString are the left end of the baseline in the Graphics'
// local coordinates; the font applies the Graphics' translation itself.
class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
    virtual ~Font() = default;

    virtual int GetAscent() { return mAscent; }
    virtual int GetAscentPadding() { return mAscentPadding; }
    virtual int GetDescent() { return mHeight - mAscent; }
    virtual int GetHeight() { return mHeight; }
    virtual int GetLineSpacingOffset() { return mLineSpacingOffset; }
    virtual int GetLineSpacing() { return mHeight + mLineSpacingOffset; }

    virtual int GetStringWidth(const std::string& text) { (void)text; return 0; }
    virtual int GetCharWidth(char c) { return GetStringWidth(std::string(1, c)); }
    // No kerning in the base font.
    virtual int GetCharWidthKerned(char c, char previous) { (void)previous; return GetCharWidth(c); }

    virtual void DrawString(Graphics* g, int x, int y, const std::string& text,
                            const Color& color, const Rect& clip)
    {
        (void)g; (void)x; (void)y; (void)text; (void)color; (void)clip;
    }

    // The caller owns the copy.
    virtual Font* Clone() = 0;

    int mAscent = 0;
    int mAscentPadding = 0;   // mAscent - mAscentPadding places the first baseline of wrapped text
    int mHeight = 0;
    int mLineSpacingOffset = 0;
};

} // namespace Vrim
