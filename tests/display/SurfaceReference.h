/*
 * Works out, one pixel at a time, the display word that a fill, a line, an additive draw or an
 * ARGB blit leaves. A Ref takes its masks, widths and shifts from the display once, and its const
 * methods then combine a destination word with a colour or source pixel. An ARGB pixel goes either
 * through Premultiplied, whose alpha-topped word is what Blend reads, or raw through PerPixel. The
 * rounding terms differ between methods and show in the low bits of the results, so the formulas
 * can't be merged without changing values.
 */
#pragma once
// Plain per-pixel references of the surface loops' formulas, one channel at a time.
#include <cstdint>

#include "display/DDInterface.h"
#include "graphics/Color.h"

namespace displaytest {

struct Ref {
    bool is16;
    uint32_t M[3];   // surface masks: red, green, blue
    int bits[3];     // display channel widths
    int shift[3];    // display channel positions
    // Nonzero only for 16-bit green masks 0x7E0 and 0x3E0; zero sends the blends to their
    // per-channel branches. The mask keeps green in the upper half and red and blue in the lower,
    // with at least five clear bits above each field, so a multiplier of up to 32 can't spill into
    // a neighbour.
    uint32_t K;      // spread mask of the 16-bit one-multiplication blends, 0 for others
    bool rgbOrder;

    explicit Ref(const Vrim::DDInterface& d)
        : is16(d.mBitCount == 16), M{d.mRedMask, d.mGreenMask, d.mBlueMask},
          bits{d.mRedBits, d.mGreenBits, d.mBlueBits},
          shift{d.mRedShift, d.mGreenShift, d.mBlueShift},
          K(!is16 ? 0 : d.mGreenMask == 0x7E0 ? 0x7E0F81Fu : d.mGreenMask == 0x3E0 ? 0x3E07C1Fu : 0),
          rgbOrder(d.mBlueMask < d.mGreenMask && d.mGreenMask < d.mRedMask)
    {
    }

    static uint32_t C(const Vrim::Color& c, int i) { return uint32_t(i == 0 ? c.mRed : i == 1 ? c.mGreen : c.mBlue); }
    static uint32_t Byte(uint32_t argb, int i) { return (argb >> (16 - 8 * i)) & 0xFF; }
    uint32_t Word(uint32_t v) const { return is16 ? v & 0xFFFF : v; }
    uint32_t Max(int i) const { return (1u << bits[i]) - 1; }
    // Needs a 16-bit v. With k = 0x7E0F81F, 0xFFFF spreads to 0x07E0F81F, and Fold ORs the halves
    // 0x07E0 and 0xF81F back to 0xFFFF.
    static uint32_t Spread(uint32_t v, uint32_t k) { return ((v << 16) | v) & k; }
    static uint32_t Fold(uint32_t v) { return ((v >> 16) | v) & 0xFFFF; }

    // The premultiplied display word of an ARGB pixel.
    uint32_t Premultiplied(uint32_t p) const
    {
        // Multiplying by a + 1 keeps a byte intact at alpha 255 and gives 0 at alpha 0; 200 at
        // alpha 127 becomes 200 * 128 >> 8 = 100. Alpha stays in the top byte even for 16-bit
        // targets, where Blend needs it.
        const uint32_t a = p >> 24;
        uint32_t n = a << 24;
        for (int i = 0; i < 3; ++i)
            n |= ((((Byte(p, i) * (a + 1)) >> 8) >> (8 - bits[i])) << shift[i]) & M[i];
        return n;
    }

    uint32_t FillNormal(uint32_t d, const Vrim::Color& c) const
    {
        const uint32_t a = uint32_t(c.mAlpha);
        uint32_t out = 0;
        if (a == 255) {
            // Only 16-bit targets add 1, so component 255 fills a 5-bit blue field: 256 * 31 >> 8
            // = 31. On an 8-bit blue field it ends at 255 * 255 >> 8 = 254.
            for (int i = 0; i < 3; ++i)
                out |= (((C(c, i) + (is16 ? 1 : 0)) * M[i]) >> 8) & M[i];
            return out;
        }
        uint32_t s = 0;
        for (int i = 0; i < 3; ++i) {
            s |= (((((C(c, i) * a + (is16 ? 128 : 127)) >> 8) + 1) * M[i]) >> 8) & M[i];
            out += (((d & M[i]) * (256 - a) + (is16 ? M[i] : 0)) >> 8) & M[i];
        }
        return Word(out + s);
    }

    uint32_t LineNormal(uint32_t d, const Vrim::Color& c) const
    {
        const uint32_t a = uint32_t(c.mAlpha);
        uint32_t out = 0;
        if (a == 255) {
            // Rounds by half the mask instead of adding 1 to the component: 255 on a 5-bit blue
            // field gives (7905 + 15) >> 8 = 30, where FillNormal gives 31.
            for (int i = 0; i < 3; ++i)
                out |= ((C(c, i) * M[i] + (M[i] >> 1)) >> 8) & M[i];
            return out;
        }
        uint32_t s = 0;
        for (int i = 0; i < 3; ++i) {
            s |= (((((C(c, i) * a + 128) >> 8) * M[i]) + (M[i] >> 1)) >> 8) & M[i];
            out += (((d & M[i]) * (256 - a) + (M[i] >> 1)) >> 8) & M[i];
        }
        return Word(out + s);
    }

    uint32_t Additive(uint32_t d, const Vrim::Color& c) const
    {
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t k = (C(c, i) * uint32_t(c.mAlpha) / 255) >> (8 - bits[i]);
            const uint32_t sum = ((d & M[i]) >> shift[i]) + k;
            out |= (sum < Max(i) ? sum : Max(i)) << shift[i];
        }
        return out;
    }

    // One pixel of the anti-aliased line with blend factor p.
    uint32_t AntiAliased(uint32_t d, const Vrim::Color& c, uint32_t p) const
    {
        uint32_t value = 0;
        for (int i = 0; i < 3; ++i)
            value |= ((C(c, i) * M[i]) >> 8) & M[i];
        uint32_t out = 0;
        if (!is16) {
            for (int b = 0; b < 3; ++b) {
                const uint32_t db = (d >> (8 * b)) & 0xFF, vb = (value >> (8 * b)) & 0xFF;
                out |= ((db * (256 - p) + vb * p) >> 8) << (8 * b);
            }
            return out;
        }
        // Both weights drop to 32nds separately, so they may sum to 31: p = 100 gives 12 and 19.
        // They never exceed 32 together, so adding the folded halves can't carry between channels.
        if (K)
            return Fold(((Spread(value, K) * (p >> 3)) >> 5) & K) +
                   Fold(((Spread(d, K) * ((256 - p) >> 3)) >> 5) & K);
        for (int i = 0; i < 3; ++i)
            out |= (((d & M[i]) * (256 - p) + (value & M[i]) * p) >> 8) & M[i];
        return out;
    }

    // Source-over of display word n onto d; opaque marks an opaque run.
    uint32_t Blend(uint32_t n, uint32_t d, const Vrim::Color& c, bool opaque) const
    {
        const uint32_t A = n >> 24;
        n = Word(n);
        const bool white = c == Vrim::Color::White;
        const uint32_t ca = uint32_t(c.mAlpha);
        uint32_t k[3];
        for (int i = 0; i < 3; ++i)
            k[i] = C(c, i) * ca / 255;
        const bool grey = k[0] == k[1] && k[1] == k[2];
        uint32_t out = 0;
        if (white) {
            if (opaque)
                return n;
            // A premultiplied byte is at most A, so the scaled destination plus n stays within 255
            // and no byte carries into the next. The top byte of the result is n's alpha.
            if (!is16)
                return ((((d & 0xFF00FF) * (256 - A)) >> 8) & 0xFF00FF) + ((((d & 0xFF00) * (256 - A)) >> 8) & 0xFF00) + n;
            if (K)
                return Word(Fold(((Spread(d, K) * ((256 - A) >> 3)) >> 5) & K) + n);
            for (int i = 0; i < 3; ++i)
                out += (((d & M[i]) * (256 - A)) >> 8) & M[i];
            return Word(out + n);
        }
        const bool packed = grey && (!is16 || K);
        if (opaque && ca == 255) {
            if (packed && is16)
                return Fold(((Spread(n, K) * (k[0] >> 3)) >> 5) & K);
            if (packed)
                return ((((n & 0xFF00FF) * k[0]) >> 8) & 0xFF00FF) + ((((n & 0xFF00) * k[0]) >> 8) & 0xFF00);
            for (int i = 0; i < 3; ++i)
                out += (((n & M[i]) * k[i]) >> 8) & M[i];
            return Word(out);
        }
        // The destination weight uses pixel and tint alpha together: A = 128 and ca = 200 give 256
        // - 100 = 156.
        const uint32_t w = 256 - A * ca / 255;
        if (packed && is16)
            return Fold(((Spread(n, K) * (k[0] >> 3) + Spread(d, K) * (w >> 3)) >> 5) & K);
        if (packed)
            return ((((d & 0xFF00FF) * w + (n & 0xFF00FF) * k[0]) >> 8) & 0xFF00FF) +
                   ((((d & 0xFF00) * w + (n & 0xFF00) * k[0]) >> 8) & 0xFF00);
        for (int i = 0; i < 3; ++i)
            out += (((d & M[i]) * w + (n & M[i]) * k[i]) >> 8) & M[i];
        return Word(out);
    }

    // The per-pixel route from a raw ARGB pixel.
    uint32_t PerPixel(uint32_t p, uint32_t d) const
    {
        const uint32_t A = p >> 24;
        uint32_t out = 0;
        // The differences may wrap below zero; unsigned arithmetic and the final mask still give
        // the right bytes. Opaque 255 over 0 ends at 254, because the weight is A and not A + 1.
        if (!is16 && rgbOrder) {
            out = (((((p & 0xFF00FF) - (d & 0xFF00FF)) * A) >> 8) + (d & 0xFF00FF)) & 0xFF00FF;
            return out | ((((((p & 0xFF00) - (d & 0xFF00)) * A) >> 8) + (d & 0xFF00)) & 0xFF00);
        }
        if (!is16) {
            for (int i = 0; i < 3; ++i)
                out += (((d & M[i]) * (256 - A) + ((Byte(p, i) * A) >> 8) * M[i] + (M[i] >> 1)) >> 8) & M[i];
            return out;
        }
        if (rgbOrder && K) {
            const uint32_t s = K == 0x7E0F81Fu
                                   ? ((p & 0xFC00) << 11) + ((p >> 3) & 0x1F) + ((p >> 8) & 0xF800)
                                   : ((p >> 3) & 0x1F) + ((p >> 9) & 0x7C00) + ((p & 0xF800) << 10);
            const uint32_t t = Spread(d, K);
            return Fold(((((s - t) * (A >> 3)) >> 5) + t) & K);
        }
        // The full product fits 32 bits for 16-bit masks, at most 255 * 255 * 0xF800 = 4128307200.
        // A mask at bits 16 to 23 would overflow, so the 32-bit branch above shifts before it
        // multiplies by the mask.
        for (int i = 0; i < 3; ++i)
            out += (((d & M[i]) * (256 - A) + ((Byte(p, i) * A * M[i]) >> 8) + (M[i] >> 1)) >> 8) & M[i];
        return Word(out);
    }

    uint32_t AddBlit(uint32_t n, uint32_t d, const Vrim::Color& c) const
    {
        const bool white = c == Vrim::Color::White;
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t k = C(c, i) * uint32_t(c.mAlpha) / 255;
            // White has its own sum because the tinted form loses a step even at k = 255: a field
            // of 31 becomes 31 * 255 >> 8 = 30.
            const uint32_t sum = white ? ((d & M[i]) + (n & M[i])) >> shift[i]
                                       : ((((n & M[i]) >> shift[i]) * k) >> 8) + ((d & M[i]) >> shift[i]);
            out |= (sum < Max(i) ? sum : Max(i)) << shift[i];
        }
        return out;
    }
};

} // namespace displaytest
