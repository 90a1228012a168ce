// Software blits of MemoryImage.
#include <cstring>
#include <type_traits>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/PixelOps.h"
#include "graphics/PixelRows.h"

namespace Vrim {

namespace {

// Source rectangle cut to the source and the destination position moved with it, then the
// destination cut to the target; false when nothing is left.
bool ClipBlt(int& x, int& y, Rect& src, int srcW, int srcH, int dstW, int dstH)
{
    // Both cuts keep source and destination in step, pixel for pixel. With src starting at -3, 10
    // wide, and x = 5, the first cut gives a source start of 0, a width of 7 and x = 8; a target
    // 12 wide then leaves 4 columns. x, y and src are overwritten even when the result is false,
    // so a caller must not use them after that.
    Rect s = src.Intersection(Rect(0, 0, srcW, srcH));
    x += s.mX - src.mX;
    y += s.mY - src.mY;
    Rect d = Rect(x, y, s.mWidth, s.mHeight).Intersection(Rect(0, 0, dstW, dstH));
    // What the target cuts off on the left or top is skipped in the source as well: x = -2 becomes
    // 0 and the source start moves right by 2.
    s.mX += d.mX - x;
    s.mY += d.mY - y;
    s.mWidth = d.mWidth;
    s.mHeight = d.mHeight;
    x = d.mX;
    y = d.mY;
    src = s;
    return s.mWidth > 0 && s.mHeight > 0;
}

// Mixes s over d by a / 256, red and blue together in one multiplication, as each has eight free
// bits above it. The weights are 256 - a and a, so an opaque white source over black gives 255 *
// 255 >> 8 = 254, not 255. Alpha is forced to 255, so this suits opaque destinations.
inline uint32_t BlendRunPixel(uint32_t d, uint32_t s, uint32_t a)
{
    uint32_t rb = (((d & 0x00FF00FF) * (256 - a)) >> 8) + (((s & 0x00FF00FF) * a) >> 8);
    uint32_t g = (((d & 0xFF00) * (256 - a)) >> 8) + (((s & 0xFF00) * a) >> 8);
    return (rb & 0x00FF00FF) | (g & 0xFF00) | 0xFF000000;
}

using PixelOps::OutAlpha;
using PixelOps::WithTexels;

// Pitches and srcStart count pixels, not bytes. The source pixel is read just before its
// destination is written, so the loop also runs when both are the same image, though later reads
// then see earlier writes. op returns the whole new word; returning d leaves the pixel as it was.
template <typename Texels, typename PixelOp>
void ForEachPixel(const Texels& src, size_t srcPitch, size_t srcStart, uint32_t* dst,
                  size_t dstPitch, int w, int h, PixelOp op)
{
    for (int row = 0; row < h; ++row) {
        size_t s = srcStart + size_t(row) * srcPitch;
        uint32_t* d = dst + size_t(row) * dstPitch;
        for (int i = 0; i < w; ++i)
            d[i] = op(d[i], src[s + size_t(i)]);
    }
}

} // namespace

// Clipping is left to the two helpers. A source that is not a MemoryImage is marked as drawn and
// then dropped, before this image is marked as changed.
void MemoryImage::Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                      DrawMode drawMode)
{
    MarkDrawn(source);
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    if (drawMode == DrawMode::Normal)
        NormalBlt(src, x, y, srcRect, color);
    else if (drawMode == DrawMode::Additive)
        AdditiveBlt(src, x, y, srcRect, color);
    // Reached for all draw modes, and also when the helper clipped everything away, so the mark
    // does not prove that a pixel was written.
    MarkPixelsChanged();
}

// The angle of exactly 0.0 matters: BltRotated compares with it to choose the path that also draws
// partly covered border pixels. Marking the pixels as changed is left to BltRotated.
void MemoryImage::BltFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                           const Color& color, DrawMode drawMode)
{
    MarkDrawn(source);
    BltRotated(source, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
}

// Only the display image draws mirrored.
void MemoryImage::BltFlipped(Image* source, int, int, const Rect&, const Color&, DrawMode) { MarkDrawn(source); }

void MemoryImage::StretchBltFlipped(Image* source, const Rect&, const Rect&, const Rect&, const Color&,
                                    DrawMode, bool)
{
    MarkDrawn(source);
}

// Tries the cheapest path first: white through the row routines, white by alpha runs onto an
// opaque image, white pixel by pixel with destination alpha, and last the tinted blend. The paths
// round differently, so moving a case from one to another can change pixel values.
void MemoryImage::NormalBlt(MemoryImage* src, int x, int y, const Rect& srcRect,
                            const Color& color)
{
    Rect r = srcRect;
    if (!ClipBlt(x, y, r, src->mWidth, src->mHeight, mWidth, mHeight))
        return;
    uint32_t* bits = GetPixels();
    uint32_t* dst = bits + size_t(y) * size_t(mWidth) + size_t(x);
    // Pitches are in pixels and equal the full image widths; srcStart is the index of the first
    // texel of the clipped rectangle.
    size_t srcPitch = size_t(src->mWidth), dstPitch = size_t(mWidth);
    size_t srcStart = size_t(r.mY) * srcPitch + size_t(r.mX);
    bool white = color == Color::White;

    // Whole rows at a time from a direct source that is not this image.
    const bool rows = src != this && !src->IsPaletteForm() && PixelRows::SimdEnabled();
    if (white && rows) {
        const uint32_t* texels = src->GetPixels() + srcStart;
        const bool opaque = !mHasTransparency && !mHasTranslucency;
        // Called before the test below reads the source's transparency flags.
        src->UpdateAlphaFlags();
        if (opaque && !src->mForceAlphaFlags && !src->mHasTransparency && !src->mHasTranslucency) {
            // Every source pixel is opaque: each row is a copy.
#if defined(__x86_64__)
            if (size_t(r.mWidth) == srcPitch && srcPitch == dstPitch) {
                // Whole rows on both sides are one block, which the processor's string copy
                // moves in whole cache lines faster than row by row.
                size_t bytes = size_t(r.mWidth) * size_t(r.mHeight) * sizeof(uint32_t);
                // The string copy advances both pointers and counts bytes down to zero, so it
                // works on copies held in read-write operands. The memory clobber tells the
                // compiler that pixels changed behind its back.
                uint32_t* to = dst;
                const uint32_t* from = texels;
                asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
                return;
            }
#endif
            PixelRows::Copy(dst, dstPitch, texels, srcPitch, r.mWidth, r.mHeight);
            return;
        }
        if (opaque)
            PixelRows::BlendOntoOpaque(dst, dstPitch, texels, srcPitch, r.mWidth, r.mHeight);
        else
            PixelRows::BlendOver(dst, dstPitch, texels, srcPitch, r.mWidth, r.mHeight);
        return;
    }

    // White blits arrive here when the source is this image, is in palette form, or the row
    // routines are off. The run path forces alpha to 255, hence the demand for an opaque
    // destination.
    if (white && !mHasTransparency && !mHasTranslucency) {
        const uint8_t* runs = src->GetAlphaRunLengths();
        WithTexels(src, [&](const auto& texels) {
            for (int row = 0; row < r.mHeight; ++row) {
                size_t s = srcStart + size_t(row) * srcPitch;
                uint32_t* d = dst + size_t(row) * dstPitch;
                int i = 0;
                while (i < r.mWidth) {
                    // A stored length of 0 counts as 1, otherwise the loop would not advance. The
                    // run is also cut at the rectangle's right edge, since the stored lengths know
                    // nothing of the clipping.
                    int run = std::max<int>(runs[s + size_t(i)], 1);
                    run = std::min(run, r.mWidth - i);
                    // The first pixel's alpha decides for the whole run: 255 is copied, 0 is
                    // skipped, and anything else is blended with each pixel's own alpha.
                    uint32_t first = texels[s + size_t(i)] >> 24;
                    if (first == 255) {
                        // Opaque runs split at 255 pixels are copied together.
                        int end = i + run;
                        // An opaque row of 600 pixels with stored runs of 255, 255 and 90 thus
                        // becomes one copy of 600. Each added length gets the same lower and upper
                        // limits as the first.
                        while (end < r.mWidth && texels[s + size_t(end)] >> 24 == 255)
                            end += std::min<int>(std::max<int>(runs[s + size_t(end)], 1),
                                                 r.mWidth - end);
                        texels.Copy(d + i, s + size_t(i), size_t(end - i));
                        run = end - i;
                    } else if (first != 0) {
                        for (int k = i; k < i + run; ++k) {
                            uint32_t sp = texels[s + size_t(k)];
                            d[k] = BlendRunPixel(d[k], sp, sp >> 24);
                        }
                    }
                    i += run;
                }
            }
        });
        return;
    }

    if (white) {
        WithTexels(src, [&](const auto& texels) {
            ForEachPixel(texels, srcPitch, srcStart, dst, dstPitch, r.mWidth, r.mHeight,
                         [](uint32_t d, uint32_t s) {
                             // outA and f are filled by OutAlpha and may be read only after it
                             // returned true; otherwise the destination pixel stays. f takes the
                             // place that alpha has in BlendRunPixel, while outA becomes the
                             // stored alpha.
                             uint32_t sa = s >> 24, outA, f;
                             if (sa == 0 || !OutAlpha(d, sa, outA, f))
                                 return d;
                             uint32_t rb = (((d & 0x00FF00FF) * (256 - f)) >> 8) +
                                           (((s & 0x00FF00FF) * f) >> 8);
                             uint32_t g = (((d & 0xFF00) * (256 - f)) >> 8) +
                                          (((s & 0xFF00) * f) >> 8);
                             return (rb & 0x00FF00FF) | (g & 0xFF00) | outA << 24;
                         });
        });
        return;
    }

    // The order is red, green, blue, alpha. AdditiveBlt hands its row routine the components
    // starting with blue, so the two arrays cannot be exchanged.
    const uint32_t tint[4] = {uint32_t(color.mRed), uint32_t(color.mGreen), uint32_t(color.mBlue),
                              uint32_t(color.mAlpha)};
    // Palette sources are accepted here, unlike in the white row path. A blit from this image onto
    // itself falls through to the pixel loop below, which reads each texel right before writing.
    if (src != this && PixelRows::SimdEnabled()) {
        // Row by row; a palette source's row is first looked up into words.
        thread_local std::vector<uint32_t> words;
        WithTexels(src, [&](const auto& texels) {
            for (int row = 0; row < r.mHeight; ++row) {
                const size_t at = srcStart + size_t(row) * srcPitch;
                const uint32_t* s;
                // Decided at compile time for each texel type, so a direct source is read in place
                // without a copy.
                if constexpr (std::is_same_v<std::decay_t<decltype(texels)>, PixelOps::DirectTexels>) {
                    s = texels.bits + at;
                } else {
                    // The buffer outlives the call, and the width is the same for all rows, so at
                    // most the first row makes it grow.
                    words.resize(size_t(r.mWidth));
                    texels.Copy(words.data(), at, size_t(r.mWidth));
                    s = words.data();
                }
                PixelRows::BlendTinted(dst + size_t(row) * dstPitch, s, r.mWidth, tint);
            }
        });
        return;
    }
    WithTexels(src, [&](const auto& texels) {
        ForEachPixel(texels, srcPitch, srcStart, dst, dstPitch, r.mWidth, r.mHeight,
                     [&](uint32_t d, uint32_t s) {
                         return PixelOps::TintedPixel(d, s, tint[0], tint[1], tint[2], tint[3]);
                     });
    });
}

// Takes ready words instead of an image. It does not clip and does not mark the pixels as changed:
// the area at x, y of w by h must already lie inside this image. sPitch counts words.
void MemoryImage::BlendWords(int x, int y, const uint32_t* s, size_t sPitch, int w, int h, const Color& color)
{
    uint32_t* d = GetPixels() + size_t(y) * size_t(mWidth) + size_t(x);
    const size_t pitch = size_t(mWidth);
    if (color == Color::White) {
        // Onto an opaque image opaque words are copied, elsewhere mixed by 255 / 256, as NormalBlt.
        if (!mHasTransparency && !mHasTranslucency)
            PixelRows::BlendOntoOpaque(d, pitch, s, sPitch, w, h);
        else
            PixelRows::BlendOver(d, pitch, s, sPitch, w, h);
        return;
    }
    const uint32_t tint[4] = {uint32_t(color.mRed), uint32_t(color.mGreen), uint32_t(color.mBlue),
                              uint32_t(color.mAlpha)};
    PixelRows::BlendTinted(d, pitch, s, sPitch, w, h, tint);
}

// Adds the source colours to the destination and keeps the destination's alpha. Source alpha
// weighs the colours only if the source has mHasTranslucency set; otherwise it is ignored.
void MemoryImage::AdditiveBlt(MemoryImage* src, int x, int y, const Rect& srcRect,
                              const Color& color)
{
    Rect r = srcRect;
    if (!ClipBlt(x, y, r, src->mWidth, src->mHeight, mWidth, mHeight))
        return;
    uint32_t* bits = GetPixels();
    uint32_t* dst = bits + size_t(y) * size_t(mWidth) + size_t(x);
    size_t srcPitch = size_t(src->mWidth), dstPitch = size_t(mWidth);
    size_t srcStart = size_t(r.mY) * srcPitch + size_t(r.mX);
    bool translucent = src->mHasTranslucency;
    using PixelOps::Sat;

    if (src != this && !src->IsPaletteForm() && PixelRows::SimdEnabled()) {
        // A null result falls through to the general call below, which does the weighting itself.
        // The kept texels are indexed like the source's own, and the false argument stops alpha
        // from being applied a second time.
        if (color == Color::White && translucent) {
            // The weighted source is kept with the image: each blit then only adds.
            if (const uint32_t* weighted = src->GetAdditiveTexels()) {
                PixelRows::Add(dst, dstPitch, weighted + srcStart, srcPitch, r.mWidth, r.mHeight, false, nullptr);
                return;
            }
        }
        const uint32_t ca = uint32_t(color.mAlpha);
        // Alpha is folded into the tint once per blit: a component of 128 at alpha 128 gives 128 *
        // 128 / 255 = 64. Blue comes first here.
        const uint32_t k[3] = {uint32_t(color.mBlue) * ca / 255, uint32_t(color.mGreen) * ca / 255,
                               uint32_t(color.mRed) * ca / 255};
        PixelRows::Add(dst, dstPitch, src->GetPixels() + srcStart, srcPitch, r.mWidth, r.mHeight, translucent,
                       color == Color::White ? nullptr : k);
        return;
    }

    // Shared pixel loop of the four variants below. add returns what one source component
    // contributes, given its value, the source alpha and its number: 0 red, 1 green, 2 blue. Sat
    // has to bring each sum back to one byte, or it would spill into the neighbouring component
    // when packed.
    auto run = [&](auto add) {
        WithTexels(src, [&](const auto& texels) {
            ForEachPixel(texels, srcPitch, srcStart, dst, dstPitch, r.mWidth, r.mHeight,
                         [&](uint32_t d, uint32_t s) {
                             uint32_t sa = s >> 24;
                             uint32_t nr = Sat(int64_t((d >> 16) & 0xFF) +
                                               add((s >> 16) & 0xFF, sa, 0));
                             uint32_t ng =
                                 Sat(int64_t((d >> 8) & 0xFF) + add((s >> 8) & 0xFF, sa, 1));
                             uint32_t nb = Sat(int64_t(d & 0xFF) + add(s & 0xFF, sa, 2));
                             return (d & 0xFF000000) | nr << 16 | ng << 8 | nb;
                         });
        });
    };

    if (color == Color::White) {
        if (!translucent)
            run([](uint32_t sc, uint32_t, int) { return int64_t(sc); });
        else
            run([](uint32_t sc, uint32_t sa, int) { return int64_t((sc * sa) >> 8); });
        return;
    }
    uint32_t ca = uint32_t(color.mAlpha);
    // Numbered to match the third argument of add, so red comes first, the reverse of k above.
    const uint32_t cc[3] = {uint32_t(color.mRed) * ca / 255, uint32_t(color.mGreen) * ca / 255,
                            uint32_t(color.mBlue) * ca / 255};
    if (!translucent)
        run([&](uint32_t sc, uint32_t, int c) { return int64_t((sc * cc[c]) >> 8); });
    else
        run([&](uint32_t sc, uint32_t sa, int c) {
            // Tint first, then alpha, each step rounding down: 255 with a tint of 128 gives 127,
            // and alpha 128 then gives 63.
            return int64_t((((sc * cc[c]) >> 8) * sa) >> 8);
        });
}

} // namespace Vrim
