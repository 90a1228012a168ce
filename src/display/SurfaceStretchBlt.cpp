/*
 * Draws a scaled, tinted image into a locked 16- or 32-bit surface, one nearest source pixel for
 * each destination pixel. SurfaceStretchBlt turns the rectangles into a fixed-point Walk and the
 * colour into a Blend, then picks one of four formula types; ByKind adds the pixel width and the
 * source form as template arguments. All choices are thus made before the loop in Stretch, which
 * fetches a source word and lets Formula::Apply either produce the new pixel or return false to
 * leave the old one.
 */
#include "display/SurfaceStretchBlt.h"

#include <algorithm>

namespace Vrim {

namespace {

// The table is indexed in channel units, so a masked value must be shifted down by shift before
// the lookup and back up after it.
struct Channel {
    uint32_t mask;
    int32_t shift;
    const int32_t* table;
    uint32_t factor; // tint factor (component x alpha) / 255
};

struct Blend {
    Channel c[3];
    uint32_t alpha;
};

// The source is premultiplied, so its word is added whole and only the old pixel is scaled. With
// alpha 255 a full channel leaves 255 × 1 >> 8 = 0, so opaque pixels replace what was there.
struct NormalWhite {
    static bool Apply(const Blend& b, uint32_t d, uint32_t n, uint32_t& out)
    {
        const uint32_t a = n >> 24;
        if (a == 0)
            return false;
        uint32_t r = n;
        for (const Channel& c : b.c)
            r += (((d & c.mask) * (256 - a)) >> 8) & c.mask;
        out = r;
        return true;
    }
};

struct NormalTinted {
    static bool Apply(const Blend& b, uint32_t d, uint32_t n, uint32_t& out)
    {
        // The two alphas multiply: 128 under a tint alpha of 128 gives 64, so the old pixel keeps
        // 192 / 256. A product below 255 rounds to 0 and draws nothing.
        const uint32_t a = ((n >> 24) * b.alpha) / 255;
        if (a == 0)
            return false;
        uint32_t r = 0;
        // Both products are added before the shift, which loses less than rounding each. For 8-bit
        // channels no larger than their alpha the sum stays under 255 × 257 = 65535, so it never
        // carries into the next channel.
        for (const Channel& c : b.c)
            r += (((n & c.mask) * c.factor + (d & c.mask) * (256 - a)) >> 8) & c.mask;
        out = r;
        return true;
    }
};

struct AdditiveWhite {
    static bool Apply(const Blend& b, uint32_t d, uint32_t n, uint32_t& out)
    {
        if (n == 0)
            return false;
        uint32_t r = 0;
        // The sum may reach twice the channel maximum, which the table still covers: 200 + 100
        // looks up entry 300 and yields 255.
        for (const Channel& c : b.c)
            r |= uint32_t(c.table[((d & c.mask) + (n & c.mask)) >> c.shift]) << c.shift;
        out = r;
        return true;
    }
};

struct AdditiveTinted {
    static bool Apply(const Blend& b, uint32_t d, uint32_t n, uint32_t& out)
    {
        if (n == 0)
            return false;
        uint32_t r = 0;
        for (const Channel& c : b.c) {
            // Shifted down before the multiplication, so the product is in channel units. Division
            // by 256 makes even factor 255 darken slightly: 200 becomes 199.
            const uint32_t add = (((n & c.mask) >> c.shift) * c.factor) >> 8;
            r |= uint32_t(c.table[add + ((d & c.mask) >> c.shift)]) << c.shift;
        }
        out = r;
        return true;
    }
};

// Start and step of the source position are 16.16 fixed point; width and height are those of the
// whole source image.
struct Walk {
    Rect dest;
    int32_t us, vs, du, dv;
    int32_t kFirst, kLast; // columns whose samples lie inside the source
    int32_t width, height;
    bool mirrored;
};

template <typename P, typename Formula, bool Palette>
void Stretch(const SurfaceTarget& target, const StretchSource& source, const Walk& w,
             const Blend& blend)
{
    int32_t v = w.vs;
    for (int32_t j = 0; j < w.dest.mHeight; ++j, v += w.dv) {
        const int32_t row = v >> 16;
        // Rows are tested one by one here, while columns were trimmed beforehand, so the inner
        // loop needs no bounds test.
        if (row < 0 || row >= w.height)
            continue;
        const size_t base = size_t(row) * size_t(w.width);
        P* d = target.Row<P>(w.dest.mY + j, w.dest.mX);
        const ptrdiff_t step = w.mirrored ? -1 : 1;
        // Mirroring reverses only the destination: k still counts source samples from the left.
        // With width 10 and kFirst 2 the walk starts at pixel 7 and goes left.
        P* p = d + (w.mirrored ? w.dest.mWidth - 1 : 0) + step * w.kFirst;
        int32_t u = w.us + w.kFirst * w.du;
        for (int32_t k = w.kFirst; k <= w.kLast; ++k, u += w.du, p += step) {
            const size_t at = base + size_t(u >> 16);
            const uint32_t n = Palette ? source.displayData[source.indices[at]] : source.displayData[at];
            uint32_t out;
            if (Formula::Apply(blend, *p, n, out))
                *p = P(out);
        }
    }
}

template <typename Formula>
void ByKind(const SurfaceTarget& target, const StretchSource& source, const Walk& w,
            const Blend& blend)
{
    const bool palette = source.indices != nullptr;
    if (target.bitCount == 16) {
        if (palette)
            Stretch<uint16_t, Formula, true>(target, source, w, blend);
        else
            Stretch<uint16_t, Formula, false>(target, source, w, blend);
    } else if (target.bitCount == 32) {
        if (palette)
            Stretch<uint32_t, Formula, true>(target, source, w, blend);
        else
            Stretch<uint32_t, Formula, false>(target, source, w, blend);
    }
}

} // namespace

void SurfaceStretchBlt(const SurfaceTarget& target, const SurfaceChannels& channels,
                       const StretchSource& source, const Rect& dest, const RectD& sourceArea,
                       const Color& color, DrawMode drawMode, bool mirrored)
{
    if (!target.bits || !source.displayData || dest.mWidth < 1 || dest.mHeight < 1 ||
        source.width < 1 || source.height < 1)
        return;
    if (target.bitCount != 16 && target.bitCount != 32)
        return;
    const bool additive = drawMode != DrawMode::Normal;
    // The additive formulas read the tables without a test of their own.
    if (additive && !channels.HasTables())
        return;

    Walk w;
    w.dest = dest;
    w.us = int32_t(sourceArea.mX * 65536);
    w.vs = int32_t(sourceArea.mY * 65536);
    // A source 32 wide drawn 64 wide gives a step of 32768, half a pixel, so each source column is
    // drawn twice.
    w.du = int32_t(sourceArea.mWidth * 65536 / dest.mWidth);
    w.dv = int32_t(sourceArea.mHeight * 65536 / dest.mHeight);
    w.width = source.width;
    w.height = source.height;
    w.mirrored = mirrored;
    // The clipped rectangles keep every sample inside the source; a source area reaching past
    // the image is cut here instead of being read outside it.
    w.kFirst = 0;
    w.kLast = dest.mWidth - 1;
    // Computed in 64 bits so that k times the step cannot overflow. The position moves in one
    // direction only, so the columns inside the source form a single run and trimming both ends is
    // enough.
    auto column = [&](int32_t k) { return (int64_t(w.us) + int64_t(k) * w.du) >> 16; };
    while (w.kFirst <= w.kLast && (column(w.kFirst) < 0 || column(w.kFirst) >= w.width))
        ++w.kFirst;
    while (w.kLast >= w.kFirst && (column(w.kLast) < 0 || column(w.kLast) >= w.width))
        --w.kLast;
    if (w.kFirst > w.kLast)
        return;

    // Components outside 0..255 would index past the saturation tables.
    auto component = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
    const uint32_t alpha = component(color.mAlpha);
    Blend b;
    b.alpha = alpha;
    b.c[0] = {target.redMask, channels.redShift, channels.redSaturate,
              component(color.mRed) * alpha / 255};
    b.c[1] = {target.greenMask, channels.greenShift, channels.greenSaturate,
              component(color.mGreen) * alpha / 255};
    b.c[2] = {target.blueMask, channels.blueShift, channels.blueSaturate,
              component(color.mBlue) * alpha / 255};

    // The white formulas ignore the tint factors, so only this exact colour may take them.
    const bool white = color == Color::White;
    if (additive) {
        if (white)
            ByKind<AdditiveWhite>(target, source, w, b);
        else
            ByKind<AdditiveTinted>(target, source, w, b);
    } else {
        if (white)
            ByKind<NormalWhite>(target, source, w, b);
        else
            ByKind<NormalTinted>(target, source, w, b);
    }
}

} // namespace Vrim
