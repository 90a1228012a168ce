#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// System fonts over FreeType and fontconfig. Text is 8-bit Latin-1: byte b
// is the character U+00bb. A font is immutable once created (all 256 glyphs
// are rendered up front), so it may be created on one thread and used on
// another; creation itself is serialised inside the layer.
namespace plat {

struct FontRequest {
    std::string face;        // family name as asked for ("Tahoma", "Courier New" ...)
    int pixelHeight = 12;    // em height in pixels
    int weight = 400;        // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    int charset = 0;         // kept for copies; every face is read as Latin-1
};

struct FontMetrics {
    int ascent = 0;   // baseline below the top of a line
    int descent = 0;
    int height = 0;   // ascent + descent
};

// Coverage of one character, 0..255 per pixel, placed relative to the pen
// on the baseline.
struct FontGlyph {
    bool present = false;   // the face has a glyph for the character
    int advance = 0;
    int left = 0;           // bitmap's left edge from the pen
    int top = 0;            // bitmap's top row above the baseline
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;   // width x height, row by row
};

// The face's kerning between two characters, in whole pixels.
struct FontKerning {
    unsigned char left;
    unsigned char right;
    int amount;
};

// A 32-bit pixel buffer: 0xAARRGGBB words, pitch counted in pixels.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

class SystemFont {
public:
    // Never null for a positive size: a face that is not installed falls back
    // to DejaVu Sans (DejaVu Sans Mono for fixed-pitch names). Null only when
    // no face can be loaded at all or the size is not positive.
    [[nodiscard]] static std::unique_ptr<SystemFont> Create(const FontRequest& request);

    // Direct access to one font file (the generator rasterises DejaVu this way);
    // withKerning also reads the face's kerning pairs.
    [[nodiscard]] static std::unique_ptr<SystemFont> CreateFromFile(const std::string& path, int pixelHeight,
                                                      bool synthBold = false, bool synthItalic = false,
                                                      bool withKerning = false);

    // The file fontconfig picks for a family, or the fallback; empty when none.
    static std::string ResolveFaceFile(const std::string& face, int weight, bool italic);
    static bool IsFixedPitchName(const std::string& face);

    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    const FontRequest& Request() const { return request_; }
    const std::string& FaceFile() const { return file_; }
    const std::string& FamilyName() const { return family_; }
    const FontMetrics& Metrics() const { return metrics_; }
    const FontGlyph& Glyph(unsigned char c) const { return glyphs_[c]; }
    // Non-zero pairs between present glyphs; empty unless asked for at creation.
    const std::vector<FontKerning>& KerningPairs() const { return kerning_; }

    // Sum of the advances; no kerning.
    int TextWidth(std::string_view text) const;

    // Blends the text in rgb (0x00RRGGBB) over the target with the glyphs'
    // coverage; x is the pen's start, top the top of the line. Only pixels
    // inside clip (x, y, w, h, clipped again to the target) change; the top
    // byte of every pixel is kept.
    void DrawText(const PixelTarget& target, int x, int top, std::string_view text, std::uint32_t rgb,
                  int clipX, int clipY, int clipW, int clipH) const;
    void DrawText(const PixelTarget& target, int x, int top, std::string_view text, std::uint32_t rgb) const;
    // One pixel of DrawText: dst with rgb (0x00RRGGBB) blended over it at a coverage of 0 to 255.
    static std::uint32_t BlendCoverage(std::uint32_t dst, std::uint32_t rgb, unsigned coverage);

private:
    SystemFont() = default;
    bool Load(const std::string& file, int pixelHeight, bool wantBold, bool wantItalic, bool withKerning);

    FontRequest request_;
    std::string file_;
    std::string family_;
    FontMetrics metrics_;
    int underlinePos_ = 0;         // rows below the baseline
    int underlineThickness_ = 0;
    FontGlyph glyphs_[256];
    std::vector<FontKerning> kerning_;
};

} // namespace plat
