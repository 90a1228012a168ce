/*
 * Turns drawing into text that a test can compare as a string. The image's overrides append one
 * entry per call, in call order, with arguments written by the shared Str and Num helpers, so
 * changing those alters the expected strings of the tests. The font keeps its calls as structs and
 * supplies widths simple enough to add up by hand. Take on either class returns the entries so far
 * and clears them.
 */
#pragma once
// A destination image that records the operations the drawing context hands it, and a small
// fixed-metrics font that records what it is asked to draw.
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

#include <cstdio>
#include <string>
#include <vector>

namespace gfxtest {

using namespace Vrim;

// Four ints of at most 11 characters each, plus punctuation, fit in the 64 bytes.
inline std::string Str(const Rect& r)
{
    char b[64];
    std::snprintf(b, sizeof b, "(%d,%d,%d,%d)", r.mX, r.mY, r.mWidth, r.mHeight);
    return b;
}

inline std::string Str(const Color& c)
{
    char b[64];
    std::snprintf(b, sizeof b, "[%d,%d,%d,%d]", c.mRed, c.mGreen, c.mBlue, c.mAlpha);
    return b;
}

// %g keeps six significant digits and drops trailing zeros, so 1.0 reads "1" and 0.25 reads
// "0.25"; float noise beyond that does not reach the comparison.
inline std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Sets only the size and the cell layout and draws no pixels, so it serves as a source as well as
// a destination.
class RecordingImage : public Image {
public:
    RecordingImage(int w, int h, int rows = 1, int cols = 1)
    {
        mWidth = w;
        mHeight = h;
        mRows = rows;
        mCols = cols;
        mCellCount = rows * cols;
    }

    // Public so that tests can count and index single calls; Take gives the joined form.
    std::vector<std::string> calls;

    void FillRect(const Rect& r, const Color& c, DrawMode m) override
    {
        calls.push_back("FillRect" + Str(r) + Str(c) + Mode(m));
    }
    void DrawRect(const Rect& r, const Color& c, DrawMode m) override
    {
        calls.push_back("DrawRect" + Str(r) + Str(c) + Mode(m));
    }
    void DrawLine(double x1, double y1, double x2, double y2, const Color& c, DrawMode m) override
    {
        calls.push_back("DrawLine(" + Num(x1) + "," + Num(y1) + "," + Num(x2) + "," + Num(y2) + ")" + Str(c) + Mode(m));
    }
    void Blt(Image* s, int x, int y, const Rect& src, const Color& c, DrawMode m) override
    {
        // The int coordinates go through Num as well, which prints them as whole numbers up to
        // 999999 and in exponent form beyond.
        calls.push_back("Blt" + Id(s) + "@" + Num(x) + "," + Num(y) + Str(src) + Str(c) + Mode(m));
    }
    void BltFloat(Image* s, float x, float y, const Rect& src, const Rect& clip, const Color& c,
                  DrawMode m) override
    {
        calls.push_back("BltFloat" + Id(s) + "@" + Num(x) + "," + Num(y) + Str(src) + "clip" + Str(clip) + Str(c) +
                        Mode(m));
    }
    void BltRotated(Image* s, float x, float y, const Rect& src, const Rect& clip, const Color& c, DrawMode m,
                    double angle, float cx, float cy) override
    {
        calls.push_back("BltRotated" + Id(s) + "@" + Num(x) + "," + Num(y) + Str(src) + "clip" + Str(clip) + Str(c) +
                        Mode(m) + "a" + Num(angle) + "c" + Num(cx) + "," + Num(cy));
    }
    void StretchBlt(Image* s, const Rect& d, const Rect& src, const Rect& clip, const Color& c, DrawMode m,
                    bool fast) override
    {
        calls.push_back("StretchBlt" + Id(s) + Str(d) + Str(src) + "clip" + Str(clip) + Str(c) + Mode(m) +
                        (fast ? "fast" : ""));
    }
    void StretchBltFlipped(Image* s, const Rect& d, const Rect& src, const Rect& clip, const Color& c, DrawMode m,
                           bool fast) override
    {
        calls.push_back("StretchBltFlipped" + Id(s) + Str(d) + Str(src) + "clip" + Str(clip) + Str(c) + Mode(m) +
                        (fast ? "fast" : ""));
    }
    void BltFlipped(Image* s, int x, int y, const Rect& src, const Color& c, DrawMode m) override
    {
        calls.push_back("BltFlipped" + Id(s) + "@" + Num(x) + "," + Num(y) + Str(src) + Str(c) + Mode(m));
    }
    // Only the first six matrix entries are written; a change in the last three would not show in
    // the text.
    void BltTransformed(Image* s, float x, float y, const Matrix3x3& mx, const Rect& clip, const Color& c,
                        DrawMode m, const Rect& src, bool bilinear) override
    {
        calls.push_back("BltTransformed" + Id(s) + "@" + Num(x) + "," + Num(y) + "m" + Num(mx.m[0]) + "," +
                        Num(mx.m[1]) + "," + Num(mx.m[2]) + "," + Num(mx.m[3]) + "," + Num(mx.m[4]) + "," +
                        Num(mx.m[5]) + "clip" + Str(clip) + Str(c) + Mode(m) + Str(src) + (bilinear ? "bilinear" : ""));
    }
    void DrawTexturedTriangles(Image* s, const TexVertex (*tri)[3], int count, const Rect& clip, const Color& c,
                               DrawMode m, float tx, float ty, bool bilinear) override
    {
        // Writes the corners of the first triangle only, without their texture coordinates or
        // colours. `count` tells how many triangles were passed.
        std::string v;
        for (int i = 0; i < 3; ++i)
            v += "(" + Num(tri[0][i].x) + "," + Num(tri[0][i].y) + ")";
        calls.push_back("Triangles" + Id(s) + Num(count) + v + "clip" + Str(clip) + Str(c) + Mode(m) + "t" +
                        Num(tx) + "," + Num(ty) + (bilinear ? "bilinear" : ""));
    }

    // Because the record is cleared, comparing the result with "" states that nothing was drawn
    // since the last Take.
    std::string Take()
    {
        std::string all;
        for (const std::string& c : calls)
            all += c + "\n";
        calls.clear();
        return all;
    }

private:
    // Normal mode adds nothing to the text, so "add" appears only where the mode matters.
    static std::string Mode(DrawMode m) { return m == DrawMode::Additive ? "add" : ""; }
    // Any source other than this image reads " src", so two different sources cannot be told
    // apart. The leading space belongs to the notation.
    std::string Id(Image* s) const { return s == this ? " self" : " src"; }
};

// Every character 6 wide except 'i' (2), 'W' (10), '.' (1) and a newline (0); 'V' after 'A' kerns by -1.
class TestFont : public Font {
public:
    // Round numbers for layout sums: a line advances by 10 + 2 = 12, and the ascent without its
    // padding is 7.
    TestFont()
    {
        mAscent = 8;
        mAscentPadding = 1;
        mHeight = 10;
        mLineSpacingOffset = 2;
    }

    // One DrawString call as received. `dest` is a plain pointer that records which image the
    // context was drawing to; it is not owned.
    struct Drawn {
        int x, y;
        std::string text;
        Color color;
        Rect clip;
        Image* dest;
    };
    std::vector<Drawn> drawn;

    static int Width(char c) { return c == 'i' ? 2 : c == 'W' ? 10 : c == '.' ? 1 : c == '\n' ? 0 : 6; }
    // Adds plain widths without kerning: "AV" measures 12 here, although the kerned V below is
    // only 5 wide.
    int GetStringWidth(const std::string& text) override
    {
        int w = 0;
        for (char c : text)
            w += Width(c);
        return w;
    }
    // The comparison counts as 1 or 0, so V after A gives 6 - 1 = 5 and other pairs keep their
    // plain width.
    int GetCharWidthKerned(char c, char previous) override { return Width(c) - (previous == 'A' && c == 'V'); }
    // Stores the position unchanged, without the context's translation, so tests see exactly what
    // was passed.
    void DrawString(Graphics* g, int x, int y, const std::string& text, const Color& color, const Rect& clip) override
    {
        drawn.push_back({x, y, text, color, clip, g->mDestImage});
    }
    // The caller owns the new font. It also copies the strings recorded so far, not just the
    // metrics.
    Font* Clone() override { return new TestFont(*this); }

    // The non-empty strings drawn, as "x,y:text[colour]".
    std::string Take()
    {
        std::string all;
        for (const Drawn& d : drawn)
            if (!d.text.empty())
                all += std::to_string(d.x) + "," + std::to_string(d.y) + ":" + d.text + Str(d.color) + "\n";
        // Clears the skipped empty strings too; a test that needs them has to look at `drawn`
        // before calling this.
        drawn.clear();
        return all;
    }
};

} // namespace gfxtest
