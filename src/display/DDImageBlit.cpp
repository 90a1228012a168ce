// Blits into the locked surface from a memory image's display caches: normal (four routes),
// additive, and both mirrored left-right.
#include <algorithm>
#include <cstring>

#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "display/SurfaceRaster.h"
#include "display/SurfaceRows.h"

namespace Vrim {

using namespace plat;
using surface::Channels;
using surface::Fold;
using surface::PixelAt;
using surface::Spread;

namespace {

// The colour of a blit: White, or a tint with its per-channel factors.
struct Tint {
    bool white;
    bool grey;
    uint32_t ca;
    // Each factor already includes the tint's alpha: red 200 at alpha 128 gives 200 * 128 / 255 =
    // 100. The factors are applied with a shift by 8, so even 255 would darken a little, which is
    // why white has rules of its own.
    uint32_t k[3]; // red, green, blue

    explicit Tint(const Color& c)
        : white(c == Color::White), ca(uint32_t(c.mAlpha)),
          k{uint32_t(c.mRed * c.mAlpha / 255), uint32_t(c.mGreen * c.mAlpha / 255),
            uint32_t(c.mBlue * c.mAlpha / 255)}
    {
        // Equal factors let one multiplication scale several channels packed in a word.
        grey = k[0] == k[1] && k[1] == k[2];
    }
};

// The source's display words by pixel index, through the colour table for a palette image.
struct SourceWords {
    // For a palette image the data holds one display word per colour, so it must be reached
    // through the indices; plain pointer walks over data are valid only when indices is null.
    const uint32_t* data;
    const uint8_t* indices;
    uint32_t operator()(size_t i) const { return indices ? data[indices[i]] : data[i]; }
};

SourceWords DisplayWords(MemoryImage* src, NativeDisplay* display)
{
    const uint32_t* data = src->GetDisplayPremultipliedData(display);
    return SourceWords{data, src->mDisplayDataFromPalette ? src->mColorIndices : nullptr};
}

// Both rectangles lie inside their images, as the drawing context guarantees.
bool InBounds(const MemoryImage* src, const DDSurfaceDesc& desc, int x, int y,
              const Rect& srcRect)
{
    // The sums are taken in 64 bits so that huge coordinates can't wrap and pass. Callers draw
    // nothing when this is false; the rectangle is not clipped.
    const Rect& r = srcRect;
    return r.mWidth > 0 && r.mHeight > 0 && r.mX >= 0 && r.mY >= 0 &&
           int64_t(r.mX) + r.mWidth <= src->mWidth && int64_t(r.mY) + r.mHeight <= src->mHeight &&
           x >= 0 && y >= 0 && int64_t(x) + r.mWidth <= int64_t(desc.width) &&
           int64_t(y) + r.mHeight <= int64_t(desc.height);
}

// Walks every source row run by run; visit(run start column, run length, source index of
// the run start, destination row) sees each run.
template <typename Visit>
void ForEachRun(const MemoryImage* src, const uint8_t* runs, const Rect& r, int y, Visit visit)
{
    for (int j = 0; j < r.mHeight; ++j) {
        // The start column may fall inside a run, so the entry of each pixel must tell how far the
        // run goes on from there.
        const size_t rowStart = size_t(r.mY + j) * size_t(src->mWidth) + size_t(r.mX);
        int i = 0;
        while (i < r.mWidth) {
            // Runs are cut at the rectangle's right edge: a run of 10 at column 5 of an 8-wide
            // rectangle counts as 3. The lower bound of 1 keeps the loop moving on an entry of 0.
            const int run = std::max(1, std::min(int(runs[rowStart + size_t(i)]), r.mWidth - i));
            visit(i, run, rowStart + size_t(i), y + j);
            i += run;
        }
    }
}


} // namespace

void DDImage::BlendRuns(MemoryImage* src, int x, int y, const Rect& r, const Color& color,
                        bool mirrored)
{
    if (!InBounds(src, mLockedDesc, x, y, r))
        return;
    const SourceWords words = DisplayWords(src, mDDInterface);
    const uint8_t* runs = src->GetAlphaRunLengths();
    const Tint tint(color);
    const DDPixelFormat& f = mLockedDesc.pixelFormat;
    const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
    // Zero means the channels can't be spread with gaps between them, and the rules below then go
    // channel by channel.
    const uint32_t K = f.bitCount == 16 ? surface::SpreadMaskOf(f) : 0;

    // The new destination for one source word n of alpha A; opaque tells an opaque run.
    auto rule = [&](auto tag, uint32_t n, uint32_t d, bool opaque) -> uint32_t {
        constexpr bool is16 = sizeof(tag) == 2;
        const uint32_t A = n >> 24;
        // On 16-bit surfaces the word has the colour in its low half and alpha in its top byte, so
        // alpha is taken out first.
        if (is16)
            n &= 0xFFFF;
        if (tint.white) {
            if (opaque)
                return n;
            // The source is premultiplied, so only the destination is scaled. With A = 128, a
            // destination of 200 and a source word of 100 give (200 * 128 >> 8) + 100 = 200.
            // Counting from 256 leaves the destination exact when A is 0.
            const uint32_t keep = 256 - A;
            // Red and blue are scaled together: 255 * 256 stays below 2^16, so the lower product
            // can't run into the upper channel. Green is scaled apart from them.
            if (!is16)
                return ((((d & 0xFF00FF) * keep) >> 8) & 0xFF00FF) +
                       ((((d & 0xFF00) * keep) >> 8) & 0xFF00) + n;
            // Spread leaves gaps between the channels for a five-bit weight. A full weight of 256
            // >> 3 = 32 with the shift by 5 returns the destination unchanged.
            if (K)
                return Fold(((Spread(d, K) * (keep >> 3)) >> 5) & K) + n;
            uint32_t out = 0;
            for (uint32_t m : masks)
                out += (((d & m) * keep) >> 8) & m;
            return out + n;
        }
        const uint32_t k = tint.k[0];
        const bool greyPacked = tint.grey && (!is16 || K);
        // Nothing of the destination shows through, so it takes no part in the result.
        if (opaque && tint.ca == 255) {
            if (greyPacked && is16)
                return Fold(((Spread(n, K) * (k >> 3)) >> 5) & K);
            if (greyPacked)
                return ((((n & 0xFF00FF) * k) >> 8) & 0xFF00FF) + ((((n & 0xFF00) * k) >> 8) & 0xFF00);
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c)
                out += (((n & masks[c]) * tint.k[c]) >> 8) & masks[c];
            return out;
        }
        // The source needs no further factor for A or the tint's alpha, as n and k already hold
        // them. With A = 128 and a tint alpha of 128 the product is 128 * 128 / 255 = 64, so the
        // destination keeps 192 of 256.
        const uint32_t w = 256 - A * tint.ca / 255;
        if (greyPacked && is16)
            return Fold(((Spread(n, K) * (k >> 3) + Spread(d, K) * (w >> 3)) >> 5) & K);
        if (greyPacked)
            return ((((d & 0xFF00FF) * w + (n & 0xFF00FF) * k) >> 8) & 0xFF00FF) +
                   ((((d & 0xFF00) * w + (n & 0xFF00) * k) >> 8) & 0xFF00);
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out += (((d & masks[c]) * w + (n & masks[c]) * tint.k[c]) >> 8) & masks[c];
        return out;
    };

    // The row routines read consecutive words from left to right, so mirrored and palette sources
    // can't use them. When one returns false, the run loop below does the whole job instead.
    if (f.bitCount == 32 && !mirrored && !words.indices) {
        // Whole rows; clear, opaque and partial pixels each keep the rule of their run.
        uint32_t* d = PixelAt<uint32_t>(mLockedDesc, x, y);
        // The pitch is in bytes, while the row routines step in 32-bit pixels.
        const ptrdiff_t pitch = mLockedDesc.pitch / 4;
        const uint32_t* n = words.data + size_t(r.mY) * size_t(src->mWidth) + size_t(r.mX);
        if (tint.white && SurfaceRows::BlendPremultiplied(d, pitch, n, src->mWidth, r.mWidth, r.mHeight))
            return;
        // Display words in the surface's own byte channels, premultiplied, have no channel
        // above their alpha, so that no channel's sum reaches 2^16 and the grey rule's packed
        // pairs equal the per-channel rule.
        const NativeDisplay& shown = *mDDInterface;
        if (!tint.white && SurfaceRows::ByteChannels(masks[0], masks[1], masks[2]) &&
            shown.mRedMask == masks[0] && shown.mGreenMask == masks[1] && shown.mBlueMask == masks[2]) {
            uint32_t k[4] = {0, 0, 0, 0};
            // The factors are reordered by byte position in the surface: mask 0xFF goes to slot 0,
            // 0xFF00 to slot 1 and the remaining one to slot 2. The top byte's factor stays 0.
            for (int c = 0; c < 3; ++c)
                k[masks[c] == 0xFF ? 0 : masks[c] == 0xFF00 ? 1 : 2] = tint.k[c];
            if (SurfaceRows::BlendTinted(d, pitch, n, src->mWidth, r.mWidth, r.mHeight, 0xFFFFFF, k, tint.ca))
                return;
        }
    }

    auto blend = [&](auto pixel) {
        using P = decltype(pixel);
        ForEachRun(src, runs, r, y, [&](int i, int run, size_t at, int row) {
            // The first pixel decides for its whole run whether it is clear, opaque or partial.
            // Within a partial run the rule still takes each pixel's own alpha.
            const uint32_t A0 = words(at) >> 24;
            if (A0 == 0)
                return;
            const bool opaque = A0 == 255;
            if (opaque && tint.white) {
                // Opaque runs are copied without reading the destination.
                P* d = PixelAt<P>(mLockedDesc, mirrored ? x + r.mWidth - 1 - i : x + i, row);
                // Mirroring turns the destination, not the source: source words are read forwards
                // while the pointer moves left from the run's mirrored start.
                const ptrdiff_t step = mirrored ? -1 : 1;
                for (int t = 0; t < run; ++t, d += step)
                    *d = P(words(at + size_t(t)));
                return;
            }
            for (int t = 0; t < run; ++t) {
                // With x = 10 and a width of 4, source column 0 lands on 13 and column 3 on 10.
                const int col = mirrored ? x + r.mWidth - 1 - (i + t) : x + i + t;
                P* d = PixelAt<P>(mLockedDesc, col, row);
                *d = P(rule(P{}, words(at + size_t(t)), *d, opaque));
            }
        });
    };
    if (f.bitCount == 16)
        blend(uint16_t{});
    else
        blend(uint32_t{});
}

void DDImage::AdditiveRuns(MemoryImage* src, int x, int y, const Rect& r, const Color& color,
                           bool mirrored)
{
    // Sums are limited through the display's saturation data, so nothing is drawn until all three
    // channels have it.
    if (!InBounds(src, mLockedDesc, x, y, r) || !mDDInterface->mRedSaturate ||
        !mDDInterface->mGreenSaturate || !mDDInterface->mBlueSaturate)
        return;
    src->UpdateAlphaFlags();
    const SourceWords words = DisplayWords(src, mDDInterface);
    const uint8_t* runs = src->GetAdditiveRunLengths(mDDInterface);
    const Tint tint(color);
    const Channels ch(*mDDInterface, mLockedDesc.pixelFormat);

    const DDPixelFormat& f = mLockedDesc.pixelFormat;
    // The row routine works on whole bytes, so each mask must be exactly one byte at the place the
    // display's shift gives. Otherwise, or when it returns false, the loop below takes over.
    if (f.bitCount == 32 && !mirrored && !words.indices &&
        SurfaceRows::ByteChannels(f.redMask, f.greenMask, f.blueMask) && f.redMask == 0xFFu << ch.c[0].shift &&
        f.greenMask == 0xFFu << ch.c[1].shift && f.blueMask == 0xFFu << ch.c[2].shift) {
        uint32_t k[4] = {0, 0, 0, 0};
        // A channel at shift 16 puts its factor in slot 2, matching its byte in the word.
        for (int c = 0; c < 3; ++c)
            k[ch.c[c].shift / 8] = tint.k[c];
        if (SurfaceRows::AddSaturated(PixelAt<uint32_t>(mLockedDesc, x, y), mLockedDesc.pitch / 4,
                                      words.data + size_t(r.mY) * size_t(src->mWidth) + size_t(r.mX),
                                      src->mWidth, r.mWidth, r.mHeight, 0xFFFFFF, tint.white ? nullptr : k))
            return;
    }

    auto add = [&](uint32_t n, uint32_t d) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const surface::Channel& h = ch.c[c];
            // The index may exceed the channel's range: 200 + 100 = 300 in eight bits. It must
            // pass through Saturated before it is shifted back, or the excess would spill into the
            // next channel. A tint scales the source alone: 200 with factor 128 adds 100.
            const uint32_t index =
                tint.white ? ((d & h.mask) + (n & h.mask)) >> h.shift
                           : ((((n & h.mask) >> h.shift) * tint.k[c]) >> 8) + ((d & h.mask) >> h.shift);
            out |= h.Saturated(index) << h.shift;
        }
        return out;
    };
    auto blend = [&](auto pixel) {
        using P = decltype(pixel);
        ForEachRun(src, runs, r, y, [&](int i, int run, size_t at, int row) {
            // A run that starts with a black word is skipped whole, since it adds nothing; alpha
            // plays no part in that test.
            if ((words(at) & 0xFFFFFF) == 0)
                return;
            for (int t = 0; t < run; ++t) {
                const int col = mirrored ? x + r.mWidth - 1 - (i + t) : x + i + t;
                P* d = PixelAt<P>(mLockedDesc, col, row);
                *d = P(add(words(at + size_t(t)), *d));
            }
        });
    };
    if (mLockedDesc.pixelFormat.bitCount == 16)
        blend(uint16_t{});
    else
        blend(uint32_t{});
}

void DDImage::SurfaceBltNormal(Image* source, int x, int y, const Rect& srcRect,
                               const Color& color)
{
    MarkDrawn(source);
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    // The routes below are chosen by the transparency flags, so these must be current first.
    src->UpdateAlphaFlags();
    auto* ddSource = dynamic_cast<DDImage*>(src);
    const bool white = color == Color::White;
    const bool sourceSurface = ddSource && ddSource->mSurface;

    // The blend reads the destination, so an image marked against reading back can't take this
    // route, and a source that has a surface is left to the DirectDraw copy when that applies.
    if (src->mChangesOften && white && !sourceSurface && !mNoReadBack) {
        // Per pixel from the raw ARGB words; no caches to rebuild after every change.
        auto perPixel = [&](auto pixel) {
            using P = decltype(pixel);
            if (!InBounds(src, mLockedDesc, x, y, srcRect))
                return;
            // A palette source is looked up pixel by pixel, which avoids expanding it; otherwise
            // the ARGB array is needed, and nothing is drawn without it.
            const bool palette = src->IsPaletteForm();
            const uint32_t* bits = palette ? nullptr : src->GetPixels();
            if (!palette && !bits)
                return;
            const DDPixelFormat& f = mLockedDesc.pixelFormat;
            const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
            const bool rgbOrder = SurfaceRgbOrder;
            const uint32_t K = sizeof(P) == 2 ? surface::SpreadMaskOf(f) : 0;
            for (int j = 0; j < srcRect.mHeight; ++j) {
                const size_t row = size_t(srcRect.mY + j) * size_t(src->mWidth) + size_t(srcRect.mX);
                P* d = PixelAt<P>(mLockedDesc, x, y + j);
                for (int i = 0; i < srcRect.mWidth; ++i, ++d) {
                    const size_t at = row + size_t(i);
                    const uint32_t p =
                        palette ? src->mColorTable[src->mColorIndices[at]] : bits[at];
                    const uint32_t A = p >> 24;
                    const uint32_t dv = *d;
                    const uint32_t bytes[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
                    uint32_t out = 0;
                    if (sizeof(P) == 4 && rgbOrder) {
                        // This moves the destination towards the source by A / 256: from 200 to
                        // 100 at A = 128 it gives 200 - 50 = 150. Negative differences wrap in
                        // unsigned arithmetic, adding the destination wraps them back, and the
                        // mask cuts the bits between channels. The raw pixel isn't premultiplied,
                        // hence the difference form.
                        out = (((((p & 0xFF00FF) - (dv & 0xFF00FF)) * A) >> 8) + (dv & 0xFF00FF)) &
                              0xFF00FF;
                        out |= (((((p & 0xFF00) - (dv & 0xFF00)) * A) >> 8) + (dv & 0xFF00)) & 0xFF00;
                    } else if (sizeof(P) == 4) {
                        for (int c = 0; c < 3; ++c) {
                            const uint32_t m = masks[c];
                            // Multiplying by the mask moves the byte to its channel's place, and
                            // half the mask rounds the final shift. The byte is cut back to eight
                            // bits before it meets the mask, because the full product with a high
                            // mask wouldn't fit in 32 bits.
                            out += (((dv & m) * (256 - A) + ((bytes[c] * A) >> 8) * m + (m >> 1)) >> 8) & m;
                        }
                    } else if (rgbOrder && K) {
                        // The source is built directly in spread form, with green in the upper
                        // half and red and blue below, in the same places Spread gives the
                        // destination. Green keeps six bits for the 565 mask and five otherwise.
                        const uint32_t s =
                            K == surface::kSpread565
                                ? ((p & 0xFC00) << 11) + ((p >> 3) & 0x1F) + ((p >> 8) & 0xF800)
                                : ((p >> 3) & 0x1F) + ((p >> 9) & 0x7C00) + ((p & 0xF800) << 10);
                        const uint32_t t = Spread(dv, K);
                        // Alpha is reduced to five bits, so even A = 255 counts as 31 of 32 and an
                        // opaque pixel may keep a trace of the destination.
                        out = Fold(((((s - t) * (A >> 3)) >> 5) + t) & K);
                    } else {
                        for (int c = 0; c < 3; ++c) {
                            const uint32_t m = masks[c];
                            // A 16-bit mask leaves room to multiply first and shift later, which
                            // keeps more precision: 255 * 255 * 0xF800 is still below 2^32.
                            out += (((dv & m) * (256 - A) + ((bytes[c] * A * m) >> 8) + (m >> 1)) >> 8) & m;
                        }
                    }
                    *d = P(out);
                }
            }
        };
        InLockedSurface(
            true, [&] { perPixel(uint16_t{}); }, [&] { perPixel(uint32_t{}); });
        return;
    }

    // This route isn't taken when the source wants video memory and the target doesn't; such a
    // pair goes through the memory words below.
    if (white && !src->mHasTranslucency && sourceSurface &&
        (mWantVideoMemory || !ddSource->mWantVideoMemory)) {
        // The whole copy by DirectDraw, keyed when the source has transparent pixels.
        if (mLockCount > 0 && mSurface)
            mSurface->Unlock();
        if (!mSurface)
            CreateSurfaceFromPixels();
        if (mSurface) {
            // The key used is the one stored on the source's surface, so clear pixels are skipped
            // only if they were written with that value.
            const uint32_t flags = DDBLT_WAIT | (src->mHasTransparency ? DDBLT_KEYSRC : 0);
            // The right and bottom edges are exclusive, so they are the start plus the size.
            const DDRect from{srcRect.mX, srcRect.mY, srcRect.mX + srcRect.mWidth,
                              srcRect.mY + srcRect.mHeight};
            const DDRect to{x, y, x + srcRect.mWidth, y + srcRect.mHeight};
            DDBltFx fx;
            mSurface->Blt(&to, ddSource->mSurface, &from, flags, &fx);
        }
        // The outer lock is restored and mLockedDesc filled anew. The surface address may have
        // changed, so pointers taken before this blit must be fetched again.
        if (mLockCount > 0 && mSurface)
            mSurface->Lock(nullptr, &mLockedDesc, DDLOCK_WAIT);
        return;
    }

    // Opaque and clear pixels need no blending, so display words can be stored as they are.
    if (white && !src->mHasTranslucency) {
        auto copy = [&](auto pixel) {
            using P = decltype(pixel);
            if (!InBounds(src, mLockedDesc, x, y, srcRect))
                return;
            const SourceWords words = DisplayWords(src, mDDInterface);
            const bool skipClear = src->mHasTransparency;
            // The keyed row copy is tried first; if it returns false, the loops below draw the
            // same area.
            if (sizeof(P) == 4 && !words.indices && skipClear &&
                SurfaceRows::CopyKeyed(PixelAt<uint32_t>(mLockedDesc, x, y), mLockedDesc.pitch / 4,
                                       words.data + size_t(srcRect.mY) * size_t(src->mWidth) + size_t(srcRect.mX),
                                       src->mWidth, srcRect.mWidth, srcRect.mHeight))
                return;
            for (int j = 0; j < srcRect.mHeight; ++j) {
                const size_t row = size_t(srcRect.mY + j) * size_t(src->mWidth) + size_t(srcRect.mX);
                P* d = PixelAt<P>(mLockedDesc, x, y + j);
                if (sizeof(P) == 4 && !words.indices) {
                    uint32_t* d32 = reinterpret_cast<uint32_t*>(d);
                    if (!skipClear) {
                        // The words are already in the surface's 32-bit format, so a row without
                        // clear pixels can be copied whole.
                        std::memcpy(d32, words.data + row, size_t(srcRect.mWidth) * sizeof(uint32_t));
                        continue;
                    }
                }
                // On 16-bit surfaces the cast drops the upper half of the word, where the alpha
                // is.
                if (!skipClear && !words.indices) {
                    const uint32_t* n = words.data + row;
                    for (int i = 0; i < srcRect.mWidth; ++i)
                        d[i] = P(n[i]);
                    continue;
                }
                for (int i = 0; i < srcRect.mWidth; ++i, ++d) {
                    const uint32_t n = words(row + size_t(i));
                    // Clear words leave the destination untouched. The test needs the full word,
                    // since the narrow pixel no longer has the alpha.
                    if (skipClear && (n >> 24) == 0)
                        continue;
                    *d = P(n);
                }
            }
        };
        InLockedSurface(
            true, [&] { copy(uint16_t{}); }, [&] { copy(uint32_t{}); });
        return;
    }

    // What is left is tinted or translucent. Both depths share one call because BlendRuns picks
    // the pixel type itself from the locked surface.
    InLockedSurface(
        true, [&] { BlendRuns(src, x, y, srcRect, color, false); },
        [&] { BlendRuns(src, x, y, srcRect, color, false); });
}

void DDImage::SurfaceBltFlippedNormal(Image* source, int x, int y, const Rect& srcRect,
                                      const Color& color)
{
    MarkDrawn(source);
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    src->UpdateAlphaFlags();
    // Mirrored blits have no copying shortcuts: even a white, opaque source goes through the runs,
    // where opaque runs are still stored without reading the destination.
    InLockedSurface(
        true, [&] { BlendRuns(src, x, y, srcRect, color, true); },
        [&] { BlendRuns(src, x, y, srcRect, color, true); });
}

void DDImage::SurfaceBltAdditive(Image* source, int x, int y, const Rect& srcRect,
                                 const Color& color)
{
    MarkDrawn(source);
    // Adding needs the destination's present colour, so an image that may not be read back gets
    // nothing, though the source has already been marked as drawn.
    if (mNoReadBack)
        return;
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    InLockedSurface(
        true, [&] { AdditiveRuns(src, x, y, srcRect, color, false); },
        [&] { AdditiveRuns(src, x, y, srcRect, color, false); });
}

void DDImage::SurfaceBltFlippedAdditive(Image* source, int x, int y, const Rect& srcRect,
                                        const Color& color)
{
    MarkDrawn(source);
    if (mNoReadBack)
        return;
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    // The mirrored flag also keeps AdditiveRuns off its row routine, so this form is worked out
    // pixel by pixel.
    InLockedSurface(
        true, [&] { AdditiveRuns(src, x, y, srcRect, color, true); },
        [&] { AdditiveRuns(src, x, y, srcRect, color, true); });
}

} // namespace Vrim
