/*
 * Computes with simple loops what fills, blits, lines, stretches and rotated blits should leave in
 * a picture, and supplies random pictures, colours and rectangles to try them on. A test puts an
 * Img into a MemoryImage with Load, draws on both sides, takes the result back with Read and
 * compares. The formulas work on truncated integers, so the order of multiplications, shifts and
 * divisions is part of the expected result and must not be tidied. Rectangle and line drawing does
 * not clip, so callers keep those shapes inside the picture. Apart from one counter in the rotated
 * blit, no state is kept between calls.
 */
#pragma once
// Slow, plain forms of the software drawing formulas, pixel by pixel, for checking MemoryImage
// bit for bit. Images are vectors of 0xAARRGGBB words, row by row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/Color.h"
#include "graphics/MemoryImage.h"
#include "graphics/Rect.h"

namespace ref {

struct Img {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    Img() = default;
    // A new picture starts as zeros, fully transparent black. The at functions do no range check,
    // and an x past the right edge would quietly reach into the next row.
    Img(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
    uint32_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

inline uint32_t A(uint32_t p) { return p >> 24; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 255; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 255; }
inline uint32_t B(uint32_t p) { return p & 255; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Colour channels are cut to eight bits but alpha is not: an alpha of 256 would be shifted out
    // and become 0.
    return (a << 24) | ((r & 255) << 16) | ((g & 255) << 8) | (b & 255);
}
// Limits the top end only. A negative sum would turn into a huge word, so callers pass sums of
// non-negative values.
inline uint32_t Sat(int64_t i) { return i > 255 ? 255 : uint32_t(i); }

// The composite blend of fills, coverage spans and the anti-aliased line.
inline uint32_t Composite(uint32_t d, int sr, int sg, int sb, int w)
{
    // The weight w runs from 0 to 255. For a destination of alpha 128 and w 64, outA is 128 + 127
    // * 64 / 255 = 159 and f is 64 * 255 / 159 = 102. A channel of 200 blended with 100 then gives
    // (200 * 154 + 100 * 102) >> 8 = 160.
    int da = int(A(d));
    int outA = da + ((255 - da) * w) / 255;
    // Happens when both the destination alpha and the weight are 0; returning here also keeps the
    // next division from dividing by zero.
    if (outA == 0)
        return d;
    // The source's share of the resulting alpha. As outA is at least w, f stays at or below 255
    // and the destination keeps a weight of at least 1/256.
    int f = (w * 255) / outA;
    int inv = 256 - f;
    int r = (int(R(d)) * inv + sr * f) >> 8;
    int g = (int(G(d)) * inv + sg * f) >> 8;
    int b = (int(B(d)) * inv + sb * f) >> 8;
    return Pack(uint32_t(outA), uint32_t(r), uint32_t(g), uint32_t(b));
}

inline void FillRect(Img& img, Vrim::Rect r, Vrim::Color c)
{
    for (int y = r.mY; y < r.mY + r.mHeight; ++y)
        for (int x = r.mX; x < r.mX + r.mWidth; ++x) {
            // An opaque colour is stored as is. Composite would weight it by 255/256 and turn 255
            // over black into 254.
            if (c.mAlpha == 255)
                img.at(x, y) = c.ToARGB();
            else
                img.at(x, y) = Composite(img.at(x, y), c.mRed, c.mGreen, c.mBlue, c.mAlpha);
        }
}

inline void ClearRect(Img& img, Vrim::Rect r)
{
    for (int y = r.mY; y < r.mY + r.mHeight; ++y)
        for (int x = r.mX; x < r.mX + r.mWidth; ++x)
            img.at(x, y) = 0;
}

// The outline of columns x to x + w and rows y to y + h, as four fills.
inline void DrawRect(Img& img, Vrim::Rect r, Vrim::Color c)
{
    // The sides start one row down and stop one row short, so a translucent colour blends once at
    // the corners. Rect(2, 2, 59, 43) gives edges in rows 2 and 45 and sides in rows 3 to 44.
    FillRect(img, Vrim::Rect(r.mX, r.mY, r.mWidth + 1, 1), c);
    FillRect(img, Vrim::Rect(r.mX, r.mY + r.mHeight, r.mWidth + 1, 1), c);
    FillRect(img, Vrim::Rect(r.mX, r.mY + 1, 1, r.mHeight - 1), c);
    FillRect(img, Vrim::Rect(r.mX + r.mWidth, r.mY + 1, 1, r.mHeight - 1), c);
}

// Normal blit; destOpaque is "both alpha flags of the destination false". srcRuns gives the
// alpha run byte of a source pixel.
template <typename Runs>
void NormalBlt(Img& dst, bool destOpaque, const Img& src, Runs srcRuns, int x, int y,
               Vrim::Rect sr, Vrim::Color c)
{
    // White means no tint and selects shorter formulas, which round differently from the tinted
    // ones below.
    bool white = c == Vrim::Color::White;
    uint32_t cr = uint32_t(c.mRed), cg = uint32_t(c.mGreen), cb = uint32_t(c.mBlue),
             ca = uint32_t(c.mAlpha);
    for (int i = 0; i < sr.mHeight; ++i) {
        if (white && destOpaque) {
            int j = 0;
            // Walks the row run by run. The run byte must be at least 1 or the loop would not
            // advance, and a run that passes the rectangle's right edge is cut there.
            while (j < sr.mWidth) {
                int run = srcRuns(sr.mX + j, sr.mY + i);
                if (run > sr.mWidth - j)
                    run = sr.mWidth - j;
                // The first pixel decides for the whole run: 255 copies it, 0 skips it, and
                // anything else blends pixel by pixel with each pixel's own alpha.
                uint32_t firstAlpha = A(src.at(sr.mX + j, sr.mY + i));
                for (int k = j; k < j + run; ++k) {
                    uint32_t S = src.at(sr.mX + k, sr.mY + i);
                    uint32_t& D = dst.at(x + k, y + i);
                    if (firstAlpha == 255) {
                        D = S;
                    } else if (firstAlpha != 0) {
                        uint32_t a = A(S);
                        // Red and blue share one multiplication, as each product fits in 16 bits.
                        // Red keeps its fraction until the mask below, while blue loses it in each
                        // shift: with 1 in source and destination and a = 128, red comes out 1 and
                        // blue 0.
                        uint32_t RB = (((D & 0x00FF00FF) * (256 - a)) >> 8) +
                                      (((S & 0x00FF00FF) * a) >> 8);
                        uint32_t Gc = (((D & 0xFF00) * (256 - a)) >> 8) + (((S & 0xFF00) * a) >> 8);
                        // This path requires an opaque destination and keeps it opaque by writing
                        // alpha 255.
                        D = (RB & 0x00FF00FF) | (Gc & 0xFF00) | 0xFF000000;
                    }
                }
                j += run;
            }
            continue;
        }
        for (int j = 0; j < sr.mWidth; ++j) {
            uint32_t S = src.at(sr.mX + j, sr.mY + i);
            uint32_t& D = dst.at(x + j, y + i);
            uint32_t sa = A(S), da = A(D);
            // Without a tint the source alpha is the weight; otherwise the tint's alpha scales it,
            // so 128 with a tint alpha of 128 gives 64.
            uint32_t w = white ? sa : (sa * ca) / 255;
            // Leaves the pixel alone, and also ensures outA is at least 1 for the division that
            // follows.
            if (w == 0)
                continue;
            uint32_t outA = da + ((255 - da) * w) / 255;
            uint32_t f = (w * 255) / outA;
            if (white) {
                uint32_t RB = (((D & 0x00FF00FF) * (256 - f)) >> 8) + (((S & 0x00FF00FF) * f) >> 8);
                uint32_t Gc = (((D & 0xFF00) * (256 - f)) >> 8) + (((S & 0xFF00) * f) >> 8);
                D = (RB & 0x00FF00FF) | (Gc & 0xFF00) | outA << 24;
            } else if (cr == cg && cg == cb) {
                // A grey tint multiplies red and blue first, masks them and then applies the
                // weight, whereas green takes both factors before a single shift. The largest
                // green product, 65280 * 255 * 255, just fits in 32 bits.
                uint32_t RB = (((((S & 0x00FF00FF) * cr) >> 8) & 0x00FF00FF) * f) >> 8;
                RB += ((D & 0x00FF00FF) * (256 - f)) >> 8;
                uint32_t Gc = ((S & 0xFF00) * f * cr) >> 16;
                Gc += ((D & 0xFF00) * (256 - f)) >> 8;
                D = (RB & 0x00FF00FF) | (Gc & 0xFF00) | outA << 24;
            } else {
                // Red has to be shifted between the two multiplications, because 0xFF0000 * f * cr
                // would overflow 32 bits. Blue and green have room and shift once by 16, so the
                // channels can round differently.
                uint32_t Rc = (((((S & 0xFF0000) * f) >> 8) * cr) >> 8) +
                              (((D & 0xFF0000) * (256 - f)) >> 8);
                uint32_t Bc = (((S & 0xFF) * f * cb) >> 16) + (((D & 0xFF) * (256 - f)) >> 8);
                uint32_t Gc = (((S & 0xFF00) * f * cg) >> 16) + (((D & 0xFF00) * (256 - f)) >> 8);
                D = (Rc & 0xFF0000) | (Gc & 0xFF00) | (Bc & 0xFF) | outA << 24;
            }
        }
    }
}

inline void AdditiveBlt(Img& dst, const Img& src, bool srcTranslucent, int x, int y,
                        Vrim::Rect sr, Vrim::Color c)
{
    bool white = c == Vrim::Color::White;
    uint32_t ca = uint32_t(c.mAlpha);
    // The tint's alpha is folded into its channels once, with a division by 255, before the pixel
    // loop.
    uint32_t cc[3] = {uint32_t(c.mRed) * ca / 255, uint32_t(c.mGreen) * ca / 255,
                      uint32_t(c.mBlue) * ca / 255};
    for (int i = 0; i < sr.mHeight; ++i)
        for (int j = 0; j < sr.mWidth; ++j) {
            uint32_t S = src.at(sr.mX + j, sr.mY + i);
            uint32_t& D = dst.at(x + j, y + i);
            uint32_t sc[3] = {R(S), G(S), B(S)};
            uint32_t dc[3] = {R(D), G(D), B(D)};
            uint32_t out[3];
            // With srcTranslucent false the source alpha is ignored. With it true, even alpha 255
            // costs a little: 255 * 255 >> 8 adds 254. Tinted and translucent, a channel of 200
            // with tint 128 and alpha 128 adds 100, then 50.
            for (int k = 0; k < 3; ++k) {
                uint32_t add;
                if (white && !srcTranslucent)
                    add = sc[k];
                else if (white)
                    add = (sc[k] * A(S)) >> 8;
                else if (!srcTranslucent)
                    add = (sc[k] * cc[k]) >> 8;
                else
                    add = (((sc[k] * cc[k]) >> 8) * A(S)) >> 8;
                out[k] = Sat(dc[k] + add);
            }
            // Adding light leaves the destination's alpha as it was.
            D = Pack(A(D), out[0], out[1], out[2]);
        }
}

inline std::vector<uint8_t> AlphaRuns(const Img& img)
{
    std::vector<uint8_t> runs(img.px.size());
    // Three classes: clear, opaque and partial. Partial pixels of different alpha belong to one
    // run.
    auto cls = [](uint32_t p) { return A(p) == 0 ? 0 : A(p) == 255 ? 1 : 2; };
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            int n = 0;
            // Counts from this pixel to the end of its class or of the row, so runs do not wrap.
            // Alphas 0, 0, 255 give 2, 1, 1.
            while (x + n < img.w && cls(img.at(x + n, y)) == cls(img.at(x, y)))
                ++n;
            // A byte holds at most 255, so 300 equal pixels read as a run of 255 followed by one
            // of 45.
            runs[size_t(y) * size_t(img.w) + size_t(x)] = uint8_t(n > 255 ? 255 : n);
        }
    return runs;
}

// Random picture: a mix of transparent, opaque and partial pixels, with some whites and blacks.
inline Img RandomImage(std::mt19937& rng, int w, int h)
{
    Img img(w, h);
    std::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFF);
    std::uniform_int_distribution<int> kind(0, 9);
    for (uint32_t& p : img.px) {
        uint32_t v = any(rng);
        switch (kind(rng)) {
        // Clear pixels keep random colour bits, so a blend that reads the colour of a clear pixel
        // shows up.
        case 0: case 1: p = v & 0x00FFFFFF; break;
        case 2: case 3: case 4: p = v | 0xFF000000; break;
        case 5: p = 0xFFFFFFFF; break;
        case 6: p = (v & 0xFF000000) | 0xFFFFFF; break;
        default: p = v; break;
        }
    }
    // Stretches of one value make runs longer than one pixel.
    std::uniform_int_distribution<int> len(0, 12);
    // Copies the left neighbour in about 6 of 13 cases. Copies chain, and they may continue from
    // the end of one row into the next.
    for (size_t i = 1; i < img.px.size(); ++i)
        if (len(rng) < 6)
            img.px[i] = img.px[i - 1];
    return img;
}

inline Vrim::Color RandomColor(std::mt19937& rng)
{
    std::uniform_int_distribution<int> c(0, 255), kind(0, 5);
    // Gives white, grey, opaque and white-with-alpha colours a case of their own, since the blits
    // and lines branch on them and free random values would seldom hit them.
    switch (kind(rng)) {
    case 0: return Vrim::Color::White;
    case 1: { int g = c(rng); return Vrim::Color(g, g, g, c(rng)); }
    case 2: return Vrim::Color(c(rng), c(rng), c(rng), 255);
    case 3: return Vrim::Color(255, 255, 255, c(rng));
    default: return Vrim::Color(c(rng), c(rng), c(rng), c(rng));
    }
}

inline Vrim::Rect RandomRectIn(std::mt19937& rng, int w, int h)
{
    std::uniform_int_distribution<int> xs(0, w - 1), ys(0, h - 1);
    int x0 = xs(rng), y0 = ys(rng);
    // The size is drawn after the corner and limited by it: in a width of 23 a start at 20 allows
    // 1 to 3 columns. The result is not empty and lies inside; w and h must be at least 1.
    std::uniform_int_distribution<int> ws(1, w - x0), hs(1, h - y0);
    return Vrim::Rect(x0, y0, ws(rng), hs(rng));
}

inline void Load(Vrim::MemoryImage& image, const Img& img)
{
    image.SetPixels(img.px.data(), img.w, img.h, true);
}

inline Img Read(Vrim::MemoryImage& image)
{
    Img img(image.mWidth, image.mHeight);
    const uint32_t* p = image.GetPixels();
    // Takes a copy, so drawing on the image later does not change the picture returned.
    std::copy(p, p + img.px.size(), img.px.begin());
    return img;
}

// FNV-1a over the pixel words, for golden scenes.
inline uint64_t Checksum(const Img& img)
{
    // Bytes are taken from the low end by shifting, so the sum does not depend on the machine's
    // byte order. Width and height are not part of it.
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : img.px)
        for (int k = 0; k < 4; ++k) {
            h ^= (p >> (8 * k)) & 255;
            h *= 1099511628211ull;
        }
    return h;
}


// The sloped line core, listing the pixels it draws in order.
inline std::vector<std::pair<int, int>> LinePixels(double x1, double y1, double x2, double y2)
{
    std::vector<std::pair<int, int>> out;
    // The box of the true, fractional ends is taken before any swapping of ends, and the loop
    // below uses it to stop.
    double minX = std::min(x1, x2), maxX = std::max(x1, x2);
    double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    double dx = x2 - x1, dy = y2 - y1;
    bool xMajor = std::fabs(dx) > std::fabs(dy);
    // Exchange the roles of x and y for the y-major case and swap them back when recording.
    if (!xMajor) {
        std::swap(x1, y1);
        std::swap(x2, y2);
        std::swap(dx, dy);
        std::swap(minX, minY);
        std::swap(maxX, maxY);
    }
    // Orders the ends so that the major coordinate grows; the direction of the minor one goes into
    // step.
    if (dx < 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        dx = -dx;
        dy = -dy;
    }
    int step = 1;
    if (dy < 0) {
        step = -1;
        dy = -dy;
    }
    auto rec = [&](int a, int b) {
        if (xMajor)
            out.push_back({a, b});
        else
            out.push_back({b, a});
    };
    // The truncated start pixel is recorded without a test against the box.
    int b = int(y1);
    rec(int(x1), b);
    // From (0, 0) to (10, 3) incE is 6, incNE is -14 and d starts at -4. The minor coordinate then
    // steps at columns 2, 6 and 9, ending on (10, 3). The casts drop fractions, so the order of
    // arithmetic and cast affects which pixels are chosen.
    int incE = int(2 * dy);
    int incNE = int(2 * (dy - dx));
    int d = int((y1 - int(y1)) * incE + int(2 * dy - dx));
    for (int a = int(x1 + 1.0); a <= x2; ++a) {
        if (d > 0) {
            b += step;
            d += incNE;
            // Compares the whole-pixel position with the fractional ends: with a maximum of 7.9,
            // stepping to 8 ends the line before that pixel is recorded.
            if (a < minX || b < minY || a > maxX || b > maxY)
                break;
        } else {
            d += incE;
        }
        rec(a, b);
    }
    return out;
}

inline void DrawLine(Img& img, double x1, double y1, double x2, double y2, Vrim::Color c,
                     int mode)
{
    // Straight lines become rectangle fills and ignore the mode. A single point lands here too, as
    // one pixel.
    if (y1 == y2) {
        int l = int(std::min(x1, x2));
        FillRect(img, Vrim::Rect(l, int(y1), int(std::max(x1, x2)) - l + 1, int(y2 - y1 + 1.0)), c);
        return;
    }
    if (x1 == x2) {
        int t = int(std::min(y1, y2));
        FillRect(img, Vrim::Rect(int(x1), t, int(x2 - x1 + 1.0), int(std::max(y1, y2)) - t + 1), c);
        return;
    }
    int a = c.mAlpha;
    for (auto [x, y] : LinePixels(x1, y1, x2, y2)) {
        uint32_t& D = img.at(x, y);
        if (mode == 0) {
            int ch[3] = {c.mRed, c.mGreen, c.mBlue};
            uint32_t out[3];
            uint32_t dc[3] = {R(D), G(D), B(D)};
            for (int k = 0; k < 3; ++k) {
                // Alpha is applied with rounding, then a second weight of 255/256. Channel 200 at
                // alpha 150 gives 117 and 117 again; a destination of 100 contributes (100 * 106 +
                // 127) >> 8 = 41, together 158.
                int c1 = a == 255 ? ch[k] : (ch[k] * a + 128) >> 8;
                int cp = (c1 * 255 + 127) >> 8;
                out[k] = a == 255 ? uint32_t(cp) : ((dc[k] * uint32_t(256 - a) + 127) >> 8) + uint32_t(cp);
            }
            // Sloped lines leave the pixel opaque whatever its alpha was before.
            D = Pack(255, out[0], out[1], out[2]);
        } else if (mode == 1) {
            // Adds the colour scaled by its alpha and, unlike the additive blit, sets the pixel's
            // alpha to 255. Modes other than 0 and 1 draw nothing.
            uint32_t rc = uint32_t(c.mRed * a / 255), gc = uint32_t(c.mGreen * a / 255),
                     bc = uint32_t(c.mBlue * a / 255);
            D = Pack(255, Sat(R(D) + rc), Sat(G(D) + gc), Sat(B(D) + bc));
        }
    }
}

inline void DrawLineAA(Img& img, double x1, double y1, double x2, double y2, Vrim::Color c)
{
    if (y1 == y2 || x1 == x2) {
        DrawLine(img, x1, y1, x2, y2, c, 0);
        return;
    }
    auto light = [&](int x, int y, uint32_t weight) {
        int w = int(weight);
        // Scales by alpha + 1, so alpha 127 turns a weight of 200 into 100. Opaque colours keep
        // the weight unchanged.
        if (c.mAlpha != 255)
            w = (w * (c.mAlpha + 1)) >> 8;
        img.at(x, y) = Composite(img.at(x, y), c.mRed, c.mGreen, c.mBlue, w);
    };
    int ix1 = int(x1), iy1 = int(y1), ix2 = int(x2), iy2 = int(y2);
    // Makes rows run downwards. Whole and fractional ends have to be swapped together, or the
    // slope would no longer match the pixels walked.
    if (iy1 > iy2) {
        std::swap(ix1, ix2); std::swap(iy1, iy2); std::swap(x1, x2); std::swap(y1, y2);
    }
    double ddx = x2 - x1, ddy = y2 - y1;
    int idx = ix2 - ix1, idy = iy2 - iy1, xstep = 1;
    if (idx < 0) { idx = -idx; ddx = -ddx; xstep = -1; }
    // Error in 1/65536 of a pixel, started from the product of both fractional parts. A start at
    // (0.5, 0.5) gives 16384, so p is 191 and q is 64; the two weights add up to 255.
    uint32_t err = uint32_t(std::fabs(x1 - ix1) * std::fabs(y1 - iy1) * 65536);
    auto p = [](uint32_t e) { return 255 - ((e >> 8) & 255); };
    auto q = [](uint32_t e) { return (e >> 8) & 255; };
    int x = ix1, y = iy1;
    light(x, y, p(err));
    if (idx >= idy) {
        // Runs idx - 1 times because the first and last pixels are drawn outside the loop.
        for (int i = 0; i < idx - 1; ++i) {
            // The slope can be negative when both ends share a row. Going through int32_t makes
            // that a defined wrap in the unsigned sum, which a direct cast from double would not.
            err += uint32_t(int32_t(ddy / ddx * 65536));
            if (err >= 65536) { err &= 65535; ++y; }
            x += xstep;
            light(x, y, p(err));
            // On the bottom row the lower neighbour is dropped, and its share of the light is
            // lost.
            if (y + 1 < img.h)
                light(x, y + 1, q(err));
        }
    } else {
        for (int i = 0; i < idy - 1; ++i) {
            err += uint32_t(int32_t(ddx / ddy * 65536));
            if (err >= 65536) { err &= 65535; x += xstep; }
            ++y;
            light(x, y, p(err));
            // The neighbour lies in the direction of travel, which may be left or right, so both
            // edges are tested.
            if (x + xstep >= 0 && x + xstep < img.w)
                light(x + xstep, y, q(err));
        }
    }
    // Uses the error left by the last step. When both ends fall in the same pixel, that pixel is
    // blended twice.
    light(ix2, iy2, p(err));
}

inline void StretchNearest(Img& dst, const Img& src, Vrim::Rect dc, Vrim::RectD area)
{
    // Source pixels per destination pixel: an area 4 wide drawn 8 wide steps by 0.5 and samples
    // columns 0, 0, 1, 1 and so on.
    double sx = area.mWidth / dc.mWidth, sy = area.mHeight / dc.mHeight;
    double rowPos = area.mY;
    for (int j = 0; j < dc.mHeight; ++j) {
        // Positions grow by repeated addition; computing i * sx could round differently and pick
        // another texel. The cast truncates towards zero, so -0.5 still samples column 0.
        double colPos = area.mX;
        for (int i = 0; i < dc.mWidth; ++i) {
            // Outside the source the sample is clear.
            const int tx = int(colPos), ty = int(rowPos);
            uint32_t S = tx >= 0 && tx < src.w && ty >= 0 && ty < src.h ? src.at(tx, ty) : 0;
            uint32_t& D = dst.at(dc.mX + i, dc.mY + j);
            uint32_t sa = A(S), da = A(D);
            if (sa > 0) {
                uint32_t outA = da + ((255 - da) * sa) / 255;
                uint32_t f = (sa * 255) / outA;
                uint32_t Rc = (((D & 0xFF0000) * (256 - f)) >> 8) + (((S & 0xFF0000) * f) >> 8);
                uint32_t Gc = (((D & 0xFF00) * (256 - f)) >> 8) + (((S & 0xFF00) * f) >> 8);
                uint32_t Bc = (((D & 0xFF) * (256 - f)) >> 8) + (((S & 0xFF) * f) >> 8);
                D = (Rc & 0xFF0000) | (Gc & 0xFF00) | (Bc & 0xFF) | outA << 24;
            }
            colPos += sx;
        }
        rowPos += sy;
    }
}

// The two-pass area filter, one channel at a time (channel shift 0, 8, 16, 24).
inline void StretchFiltered(Img& dst, const Img& src, Vrim::Rect dc, Vrim::RectD area)
{
    int x0 = int(std::floor(area.mX)), y0 = int(std::floor(area.mY));
    // Counts the columns the area touches, partly covered ones included: from 1.5 with width 2 it
    // takes three, columns 1 to 3.
    int cols = int(std::ceil(area.mX - x0 + area.mWidth));
    int rows = int(std::ceil(area.mY - y0 + area.mHeight));
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    cols = std::min(cols, src.w - x0);
    rows = std::min(rows, src.h - y0);
    if (cols < 1 || rows < 1)
        return;
    int W = dc.mWidth, Hd = dc.mHeight;
    // Columns are clamped because enlarging also reads the texel to the right. Rows need no clamp,
    // as rows is already limited to the source.
    auto texel = [&](int row, int col) { return src.at(std::clamp(col, 0, src.w - 1), row); };
    std::vector<std::vector<int64_t>> sums[4];
    for (int ch = 0; ch < 4; ++ch) {
        int shift = ch * 8;
        // Destination column k is held in slot k + 1; the spare slots catch weight that spills
        // over either end.
        std::vector<std::vector<int64_t>> H(size_t(rows), std::vector<int64_t>(size_t(W) + 4));
        for (int r = 0; r < rows; ++r) {
            // When shrinking, a texel is at most one destination column wide, so it falls into one
            // slot or is split between two. From 4 columns to 2, scale is 0.5 and texels 0 and 1
            // each give slot 1 a weight of 128.
            if (W <= area.mWidth) {
                double scale = W / area.mWidth, base = (x0 - area.mX) * scale + 1.0;
                for (int c = 0; c < cols; ++c) {
                    double start = c * scale + base, end = start + scale;
                    int i0 = int(start), i1 = int(end);
                    int64_t t = (texel(y0 + r, x0 + c) >> shift) & 255;
                    if (i0 == i1)
                        H[r][i0] += t * int(scale * 257);
                    else {
                        H[r][i0] += t * int((i1 - start) * 257);
                        H[r][i1] += t * int((end - i1) * 257);
                    }
                }
            } else {
                // When enlarging, the first and last columns sit on the first and last texels: 3
                // texels over 5 columns step by 0.5. A single column is handled apart to avoid
                // dividing by zero.
                double step = W == 1 ? area.mWidth : (area.mWidth - 1) / (W - 1);
                for (int k = 0; k < W; ++k) {
                    double pos = k * step + area.mX;
                    int xi = int(pos);
                    int f = int((1.0 - (pos - xi)) * 257);
                    H[r][k + 1] = int64_t((texel(y0 + r, xi) >> shift) & 255) * f +
                                  int64_t((texel(y0 + r, xi + 1) >> shift) & 255) * (257 - f);
                }
            }
        }
        std::vector<std::vector<int64_t>> V(size_t(Hd) + 4, std::vector<int64_t>(size_t(W) + 4));
        // The same two cases for rows, now weighted out of 256. A full channel ends as 255 * 257 *
        // 256 >> 16 = 255.
        if (Hd <= area.mHeight) {
            double scale = Hd / area.mHeight, base = (y0 - area.mY) * scale + 1.0;
            for (int r = 0; r < rows; ++r) {
                double start = r * scale + base, end = start + scale;
                int i0 = int(std::floor(start)), i1 = int(std::floor(end));
                for (size_t k = 0; k < size_t(W) + 4; ++k) {
                    if (i0 == i1)
                        V[i0][k] += H[r][k] * int(scale * 256);
                    else {
                        V[i0][k] += H[r][k] * int((i1 - start) * 256);
                        V[i1][k] += H[r][k] * int((end - i1) * 256);
                    }
                }
            }
        } else {
            double step = Hd == 1 ? area.mHeight : (area.mHeight - 1) / (Hd - 1);
            for (int j = 0; j < Hd; ++j) {
                double pos = (area.mY - std::floor(area.mY)) + j * step;
                int yi = int(pos);
                int f = int((1.0 - (pos - yi)) * 256);
                // Below the last row the same row is used again, so the bottom edge does not read
                // past H.
                int below = std::min(yi + 1, rows - 1);
                for (size_t k = 0; k < size_t(W) + 4; ++k)
                    V[j + 1][k] = H[std::min(yi, rows - 1)][k] * f + H[below][k] * (256 - f);
            }
        }
        sums[ch] = V;
    }
    for (int j = 0; j < Hd; ++j)
        for (int k = 0; k < W; ++k) {
            // Drops both passes' weights at once, and the + 1 undoes the slot offset. A filtered
            // alpha of 0 leaves the destination untouched.
            uint32_t a = uint32_t(sums[3][j + 1][k + 1] >> 16);
            if (a == 0)
                continue;
            uint32_t& D = dst.at(dc.mX + k, dc.mY + j);
            uint32_t out[3];
            for (int ch = 0; ch < 3; ++ch) {
                uint32_t C = uint32_t(sums[ch][j + 1][k + 1] >> 16);
                uint32_t Dc = (D >> (ch * 8)) & 255;
                // The filtered alpha weights the colours directly, without dividing by the
                // resulting alpha as Composite does.
                out[ch] = ((Dc * (256 - a)) >> 8) + ((C * a) >> 8);
            }
            uint32_t da = A(D);
            D = Pack(da + ((255 - da) * a) / 255, out[2], out[1], out[0]);
        }
}


// Counts samples that were skipped because they would read outside the source rectangle. It is one
// counter for the whole program and is not reset here, so compare it with its earlier value.
inline int gRotatedOutside = 0;

// The rotated blit for a destination whose clip lies inside it and a source rectangle inside the
// source.
inline void BltRotated(Img& dst, const Img& src, float x, float y, Vrim::Rect sr, Vrim::Rect clip,
                       Vrim::Color c, int mode, double angle, float cx, float cy)
{
    Vrim::RectD bounds;
    // The bounds come from MemoryImage itself, so this reference checks the pixels inside them but
    // not the bounds. A false result means nothing is drawn.
    if (!Vrim::MemoryImage::GetRotatedBltBounds(x, y, sr, clip, angle, bounds, cx, cy))
        return;
    // One destination pixel to the right moves the source position by (cos, sin), held in 1/65536
    // of a texel.
    int du = int(std::cos(angle) * 65536), dv = int(std::sin(angle) * 65536);
    int X0 = int(bounds.mX), Y0 = int(bounds.mY), L = int(bounds.mWidth - 1);
    int rows = int(std::ceil(bounds.mHeight));
    // Unrotated, every pixel of the whole-pixel box around the bounds is drawn; texels outside
    // the source rectangle count as transparent.
    const bool whole = angle == 0.0;
    if (whole) {
        X0 = int(std::floor(bounds.mX));
        Y0 = int(std::floor(bounds.mY));
        L = int(std::ceil(bounds.mX + bounds.mWidth)) - X0 - 1;
        rows = int(std::ceil(bounds.mY + bounds.mHeight)) - Y0;
    }
    long long W = sr.mWidth, H = sr.mHeight;
    bool white = c == Vrim::Color::White;
    for (int j = 0; j < rows; ++j) {
        int Y = Y0 + j;
        // Takes the row's first pixel relative to the centre of rotation, turns it, and moves it
        // back into source coordinates.
        double rx = double(X0) - x - cx, ry = double(Y) - y - cy;
        long long u = int((rx * std::cos(angle) - ry * std::sin(angle) + cx) * 65536);
        long long v = int((rx * std::sin(angle) + ry * std::cos(angle) + cy) * 65536);
        long long first = 0, last = L;
        bool skip = false;
        if (du < 0) {
            skip |= (u >> 16) < 0;
            first = std::max(first, (W * 65536 - u - 0x27FFF) / du);
            last = std::min(last, (0x7FFF - u) / du);
        } else if (du > 0) {
            // As u grows along the row, starting at the last column or beyond means the row
            // misses. Otherwise first and last limit the span: with W 10, u 0 and du 65536 they
            // are 1 and (655360 - 98303) / 65536 = 8, whose right neighbour is the last texel.
            skip |= (u >> 16) >= W - 1;
            first = std::max(first, (0x10000 - u) / du);
            last = std::min(last, (W * 65536 - u - 0x17FFF) / du);
        } else {
            skip |= u < 0 || u >= (W - 1) * 65536;
        }
        // The same limits for v, narrowing the same span. The constants differ between the cases
        // and decide which edge pixels are drawn, so they cannot be merged.
        if (dv < 0) {
            skip |= (v >> 16) < 0;
            first = std::max(first, (H * 65536 - v - 0x27FFF) / dv);
            last = std::min(last, -(v / dv));
        } else if (dv > 0) {
            skip |= (v >> 16) >= H - 1;
            first = std::max(first, (0x10000 - v) / dv);
            last = std::min(last, (H * 65536 - v - 0x17FFF) / dv);
        } else {
            skip |= v < 0 || v >= (H - 1) * 65536;
        }
        if ((skip || first > last) && !whole)
            continue;
        // Puts the span behind the last column, so an unrotated row that misses is still walked,
        // with texel supplying zeros outside the rectangle.
        if (skip)
            first = L + 1;
        auto texel = [&](int i, int k) -> uint32_t {
            if (i < 0 || k < 0 || i >= sr.mWidth || k >= sr.mHeight)
                return 0;
            return src.at(sr.mX + i, sr.mY + k);
        };
        for (long long i = whole ? 0 : first; i <= (whole ? L : last); ++i) {
            long long pu = u + i * du, pv = v + i * dv;
            int tu = int(pu >> 16), tv = int(pv >> 16);
            const bool span = i >= first && i <= last;
            // Where the narrowing formulas leave a sample outside the source, it is skipped.
            if (span && (tu < 0 || tv < 0 || tu + 1 >= sr.mWidth || tv + 1 >= sr.mHeight)) {
                ++gRotatedOutside;
                continue;
            }
            uint32_t t[4] = {texel(tu, tv), texel(tu + 1, tv), texel(tu, tv + 1),
                             texel(tu + 1, tv + 1)};
            // Makes the fractions odd, from 1 to 65535, so neither side of a blend has weight 0
            // and the products fit in 32 bits.
            uint32_t fu = (uint32_t(pu) & 0xFFFE) + 1, fv = (uint32_t(pv) & 0xFFFE) + 1;
            // Each weight is the texel's share of the area times its alpha. Truncation costs a
            // little: an aligned opaque texel gives 254, and a point midway between four opaque
            // ones gives 4 * 63 = 252.
            uint32_t wt[4] = {((((65536 - fu) * (65536 - fv)) >> 16) * A(t[0])) >> 16,
                              (((fu * (65536 - fv)) >> 16) * A(t[1])) >> 16,
                              ((((65536 - fu) * fv) >> 16) * A(t[2])) >> 16,
                              (((fu * fv) >> 16) * A(t[3])) >> 16};
            // The tint's alpha enters here for normal drawing; additive drawing puts it into the
            // tint channels further down.
            if (!white && mode == 0)
                for (uint32_t& w : wt)
                    w = (w * uint32_t(c.mAlpha)) >> 8;
            uint32_t total = wt[0] + wt[1] + wt[2] + wt[3];
            if (total == 0)
                continue;
            uint32_t S[3] = {0, 0, 0}; // red, green, blue
            for (int k = 0; k < 4; ++k) {
                S[0] += R(t[k]) * wt[k];
                S[1] += G(t[k]) * wt[k];
                S[2] += B(t[k]) * wt[k];
            }
            uint32_t& D = dst.at(X0 + int(i), Y);
            uint32_t dc[3] = {R(D), G(D), B(D)};
            uint32_t out[3];
            if (mode == 0) {
                uint32_t T[3];
                if (white) {
                    T[0] = S[0] >> 8; T[1] = S[1] >> 8; T[2] = S[2] >> 8;
                } else {
                    // Adding 1 lets a tint of 255 keep the value. Blue and green are shifted
                    // before the multiplication and red after it, so equal channels can round
                    // differently.
                    T[2] = ((S[2] >> 8) * uint32_t(c.mBlue + 1)) >> 8;
                    T[1] = ((S[1] >> 8) * uint32_t(c.mGreen + 1)) >> 8;
                    T[0] = (S[0] * uint32_t(c.mRed + 1)) >> 16;
                }
                // An opaque sample may total a little under 255 through truncation, so 251 and
                // above overwrites the pixel.
                if (total >= 251) {
                    D = Pack(255, T[0], T[1], T[2]);
                    continue;
                }
                // k is the transparency left after both layers. As total is at least 1, k is at
                // most 255 and denom at least 1. With da 255 and total 128, k is 0; a channel of
                // 200 and T 50 give (199 * 128 + 50 * 256) / 256 = 149.
                uint32_t da = A(D), inv = 256 - total, k = ((256 - da) * inv) >> 8, denom = 256 - k;
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] = ((((dc[ch] * da) >> 8) * inv) + T[ch] * 256) / denom;
                D = Pack(255 - k, out[0], out[1], out[2]);
            } else {
                uint32_t cc[3] = {uint32_t(c.mRed * c.mAlpha / 255), uint32_t(c.mGreen * c.mAlpha / 255),
                                  uint32_t(c.mBlue * c.mAlpha / 255)};
                uint32_t add[3];
                if (white) {
                    add[0] = S[0] >> 8; add[1] = S[1] >> 8; add[2] = S[2] >> 8;
                } else {
                    // Here red is shifted before the tint and green and blue after it. As in
                    // AdditiveBlt, the sums saturate and the destination's alpha is kept.
                    add[0] = ((S[0] >> 8) * cc[0]) >> 8;
                    add[1] = (S[1] * cc[1]) >> 16;
                    add[2] = (S[2] * cc[2]) >> 16;
                }
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] = Sat(dc[ch] + add[ch]);
                D = Pack(A(D), out[0], out[1], out[2]);
            }
        }
    }
}

} // namespace ref
