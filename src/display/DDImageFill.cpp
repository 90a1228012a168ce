// Fills and lines straight into the locked surface, 16 or 32 bits, normal and additive.
#include <algorithm>
#include <cmath>

#include "display/DDImage.h"
#include "display/DDInterface.h"
#include "display/SurfaceRaster.h"
#include "display/SurfaceRows.h"

namespace Vrim {

using namespace plat;
using surface::Channels;
using surface::PixelAt;

namespace {

uint32_t Component(const Color& color, int channel)
{
    return uint32_t(channel == 0 ? color.mRed : channel == 1 ? color.mGreen : color.mBlue);
}

// Per-call additive contributions: trunc(c × a / 255) >> (8 - bits).
void AdditiveContributions(const Channels& ch, const Color& color, uint32_t k[3])
{
    // With component 200 and alpha 128 the product gives 100, and a five-bit channel shifts that
    // by 3 to 12. The clamp keeps the shift at zero for channels wider than eight bits, since a
    // negative shift is undefined.
    for (int i = 0; i < 3; ++i)
        k[i] = uint32_t(int32_t(Component(color, i)) * color.mAlpha / 255) >>
               std::clamp(8 - ch.c[i].bits, 0, 31);
}

// Works in channel units: each field is shifted down, raised by its contribution, passed through
// Saturated and put back. In a five-bit channel 25 + 12 = 37 has to end as 31, or the excess would
// spill into the neighbouring field. Bits outside the three masks come out zero.
uint32_t AddSaturated(const Channels& ch, const uint32_t k[3], uint32_t d)
{
    uint32_t out = 0;
    for (const auto& c : ch.c) {
        const uint32_t k1 = k[&c - ch.c];
        out |= c.Saturated(((d & c.mask) >> c.shift) + k1) << c.shift;
    }
    return out;
}

// The additive routines ask this before they lock anything; without all three tables they leave
// the surface untouched.
bool HaveTables(const DDInterface* d)
{
    return d && d->mRedSaturate && d->mGreenSaturate && d->mBlueSaturate;
}

// Clips a fill to the locked surface; callers already keep it inside.
bool ClipToSurface(const DDSurfaceDesc& desc, const Rect& rect, int& x0, int& y0, int& x1,
                   int& y1)
{
    // A rect at x -5 with width 20 becomes columns 0 to 14, as x1 and y1 are exclusive. The sums
    // are made in 64 bits so that a huge width cannot overflow before the min cuts it down. Empty
    // and negative sizes end with x0 >= x1 or y0 >= y1 and return false.
    x0 = std::max(rect.mX, 0);
    y0 = std::max(rect.mY, 0);
    x1 = int(std::min<int64_t>(int64_t(rect.mX) + rect.mWidth, desc.width));
    y1 = int(std::min<int64_t>(int64_t(rect.mY) + rect.mHeight, desc.height));
    return x0 < x1 && y0 < y1;
}

// Read-modify-write over the clipped rect. The pixel address is taken anew for each row because
// the pitch may be longer than the visible width. f gets the pixel widened to 32 bits, and its
// result is cut back to P.
template <typename P, typename F>
void ForEachInRect(const DDSurfaceDesc& desc, const Rect& rect, F f)
{
    int x0, y0, x1, y1;
    if (!ClipToSurface(desc, rect, x0, y0, x1, y1))
        return;
    for (int y = y0; y < y1; ++y) {
        P* p = PixelAt<P>(desc, x0, y);
        for (int x = x0; x < x1; ++x, ++p)
            *p = P(f(uint32_t(*p)));
    }
}

// The walk of the stepped line; plot(x, y) draws one pixel.
// The stepped walk along the major axis a; b is the minor axis. plot(a, b) gets both coordinates.
template <typename Plot>
void SteppedWalk(double a1, double b1, double a2, double b2, Plot plot)
{
    const double minA = std::min(a1, a2), maxA = std::max(a1, a2);
    const double minB = std::min(b1, b2), maxB = std::max(b1, b2);
    double da = a2 - a1, db = b2 - b1;
    double sa = a1, sb = b1, ea = a2;
    // The ends are swapped so that the major axis always counts upwards; the minor direction then
    // survives only in step.
    if (da < 0) {
        sa = a2;
        sb = b2;
        ea = a1;
        da = -da;
        db = -db;
    }
    int step = 1;
    if (db < 0) {
        step = -1;
        db = -db;
    }
    int A = int(sa), B = int(sb);
    plot(A, B);
    // Integer error terms, doubled to avoid halves. From (0,0) to (4,2) straight is 4, diagonal is
    // -4 and error starts at 0, which plots (0,0), (1,0), (2,1), (3,1), (4,2).
    const int straight = int(2 * db);
    const int diagonal = int(2 * (db - da));
    int error = int((sb - B) * straight + int(2 * db - da));
    for (A = int(sa) + 1; A <= ea; ++A) {
        if (error > 0) {
            B += step;
            error += diagonal;
            // Tested just after a minor step. With fractional ends the rounded walk can step past
            // the box of the two end points, and the line stops there instead of drawing outside
            // it.
            if (A < minA || B < minB || A > maxA || B > maxB)
                break;
        } else {
            error += straight;
        }
        plot(A, B);
    }
}

template <typename Plot>
void SteppedLine(double x1, double y1, double x2, double y2, Plot plot)
{
    // Equal distances take the second branch, with y as the major axis. That branch swaps the
    // coordinates going in and its lambda swaps them back, so plot still receives x first.
    if (std::fabs(x2 - x1) > std::fabs(y2 - y1))
        SteppedWalk(x1, y1, x2, y2, [&plot](int x, int y) { plot(x, y); });
    else
        SteppedWalk(y1, x1, y2, x2, [&plot](int y, int x) { plot(x, y); });
}

template <typename P, typename F>
void LineInto(const DDSurfaceDesc& desc, double x1, double y1, double x2, double y2, F f)
{
    SteppedLine(x1, y1, x2, y2, [&](int x, int y) {
        // Clipping is per pixel: a line that leaves the surface is still walked to its end, and
        // the pixels outside are skipped. The error term therefore stays the same as for an
        // unclipped line.
        if (surface::Inside(desc, x, y)) {
            P* p = PixelAt<P>(desc, x, y);
            *p = P(f(uint32_t(*p)));
        }
    });
}

} // namespace

void DDImage::SurfaceFillRectNormal(const Rect& rect, const Color& color)
{
    const uint32_t a = uint32_t(color.mAlpha);
    const uint32_t keep = 256 - a;
    auto draw = [&](auto pixel, bool is16) {
        using P = decltype(pixel);
        const DDPixelFormat& f = mLockedDesc.pixelFormat;
        const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
        // Opaque needs its own path: keep would be 1 here, and a trace of the old pixel would
        // remain. At 16 bits the component is raised by one so that 255 reaches the full mask: 256
        // * 31 >> 8 is 31, while 255 * 31 >> 8 is 30.
        if (a == 255) {
            uint32_t value = 0;
            for (int i = 0; i < 3; ++i) {
                const uint32_t c = Component(color, i);
                value |= (((is16 ? c + 1 : c) * masks[i]) >> 8) & masks[i];
            }
            int x0, y0, x1, y1;
            if (!ClipToSurface(mLockedDesc, rect, x0, y0, x1, y1))
                return;
            // The row helper takes its pitch in pixels, hence the division by 4. When it returns
            // false, the plain loop below does the fill.
            if (!is16 && SurfaceRows::Fill(PixelAt<uint32_t>(mLockedDesc, x0, y0), mLockedDesc.pitch / 4,
                                           x1 - x0, y1 - y0, value))
                return;
            for (int y = y0; y < y1; ++y)
                std::fill_n(PixelAt<P>(mLockedDesc, x0, y), x1 - x0, P(value));
            return;
        }
        // The source share is the same for the whole rect, so it is computed once. Component 200
        // at alpha 128 gives part 100, then 101 * 31 >> 8 = 12 in a five-bit channel, or 100 in an
        // eight-bit one.
        uint32_t s = 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t c = Component(color, i);
            const uint32_t part = (c * a + (is16 ? 128 : 127)) >> 8;
            s |= (((part + 1) * masks[i]) >> 8) & masks[i];
        }
        int x0, y0, x1, y1;
        // If the clip is empty or Fade returns false, control falls through to the generic loop,
        // which clips again for itself.
        if (!is16 && SurfaceRows::ByteChannels(masks[0], masks[1], masks[2]) &&
            ClipToSurface(mLockedDesc, rect, x0, y0, x1, y1) &&
            SurfaceRows::Fade(PixelAt<uint32_t>(mLockedDesc, x0, y0), mLockedDesc.pitch / 4, x1 - x0, y1 - y0,
                              0xFFFFFF, keep, s))
            return;
        // At 16 bits the added mask rounds the kept share up: with alpha 1 a five-bit 16 stays 16
        // instead of dropping to 15. The final plain addition relies on the shares not carrying:
        // in an eight-bit channel the source gives at most a and the old pixel at most 255 - a.
        ForEachInRect<P>(mLockedDesc, rect, [&](uint32_t d) {
            uint32_t out = 0;
            for (uint32_t m : masks)
                out += (((d & m) * keep + (is16 ? m : 0)) >> 8) & m;
            return out + s;
        });
    };
    InLockedSurface(
        true, [&] { draw(uint16_t{}, true); }, [&] { draw(uint32_t{}, false); });
}

void DDImage::SurfaceFillRectAdditive(const Rect& rect, const Color& color)
{
    if (!HaveTables(mDDInterface))
        return;
    // The argument only carries the pixel type. Channels is built inside the lambda because it
    // needs the format in mLockedDesc, which belongs to the locked surface.
    auto draw = [&](auto pixel) {
        using P = decltype(pixel);
        const Channels ch(*mDDInterface, mLockedDesc.pixelFormat);
        uint32_t k[3];
        AdditiveContributions(ch, color, k);
        ForEachInRect<P>(mLockedDesc, rect, [&](uint32_t d) { return AddSaturated(ch, k, d); });
    };
    InLockedSurface(
        true, [&] { draw(uint16_t{}); }, [&] { draw(uint32_t{}); });
}

void DDImage::SurfaceDrawLineNormal(double x1, double y1, double x2, double y2,
                                    const Color& color)
{
    const uint32_t a = uint32_t(color.mAlpha);
    const uint32_t keep = 256 - a;
    auto draw = [&](auto pixel) {
        using P = decltype(pixel);
        const DDPixelFormat& f = mLockedDesc.pixelFormat;
        const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
        if (a == 255) {
            uint32_t value = 0;
            // Rounds with half a mask where the fill raises the component by one, so the results
            // can differ by a level: 255 in a five-bit channel is 30 here and 31 in a 16-bit fill.
            // Sharing one formula would change pixels.
            for (int i = 0; i < 3; ++i)
                value |= ((Component(color, i) * masks[i] + (masks[i] >> 1)) >> 8) & masks[i];
            LineInto<P>(mLockedDesc, x1, y1, x2, y2, [value](uint32_t) { return value; });
            return;
        }
        uint32_t s = 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t part = (Component(color, i) * a + 128) >> 8;
            s |= ((part * masks[i] + (masks[i] >> 1)) >> 8) & masks[i];
        }
        LineInto<P>(mLockedDesc, x1, y1, x2, y2, [&](uint32_t d) {
            uint32_t out = 0;
            for (uint32_t m : masks)
                out += (((d & m) * keep + (m >> 1)) >> 8) & m;
            return out + s;
        });
    };
    InLockedSurface(
        true, [&] { draw(uint16_t{}); }, [&] { draw(uint32_t{}); });
}

void DDImage::SurfaceDrawLineAdditive(double x1, double y1, double x2, double y2,
                                      const Color& color)
{
    if (!HaveTables(mDDInterface))
        return;
    auto draw = [&](auto pixel) {
        using P = decltype(pixel);
        const Channels ch(*mDDInterface, mLockedDesc.pixelFormat);
        uint32_t k[3];
        AdditiveContributions(ch, color, k);
        LineInto<P>(mLockedDesc, x1, y1, x2, y2,
                    [&](uint32_t d) { return AddSaturated(ch, k, d); });
    };
    InLockedSurface(
        true, [&] { draw(uint16_t{}); }, [&] { draw(uint32_t{}); });
}

void DDImage::SurfaceDrawLineAntiAliasedNormal(double x1, double y1, double x2, double y2,
                                               const Color& color)
{
    auto draw = [&](auto pixel) {
        using P = decltype(pixel);
        constexpr bool is16 = sizeof(P) == 2;
        const DDPixelFormat& f = mLockedDesc.pixelFormat;
        const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
        uint32_t value = 0;
        for (int i = 0; i < 3; ++i)
            value |= ((Component(color, i) * masks[i]) >> 8) & masks[i];
        // Zero selects the blend that goes mask by mask. The 32-bit case never consults it, as it
        // works on bytes.
        const uint32_t spreadMask = is16 ? surface::SpreadMaskOf(f) : 0;
        const uint32_t alpha = uint32_t(color.mAlpha);

        auto blend = [&](int x, int y, uint32_t w) {
            if (!surface::Inside(mLockedDesc, x, y))
                return;
            // Coverage w is scaled by the colour's alpha: alpha 127 with w 200 gives 128 * 200 >>
            // 8 = 100. At alpha 255 the coverage is used as it is.
            const uint32_t p = alpha == 255 ? w : ((alpha + 1) * w) >> 8;
            P* at = PixelAt<P>(mLockedDesc, x, y);
            const uint32_t d = *at;
            uint32_t out = 0;
            if (!is16) {
                // Blends the low three bytes whatever the masks say, and the top byte is written
                // as zero. The weights add up to 256: old 100, new 200 and p 100 give (15600 +
                // 20000) >> 8 = 139.
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t db = (d >> shift) & 0xFF, vb = (value >> shift) & 0xFF;
                    out |= ((db * (256 - p) + vb * p) >> 8) << shift;
                }
            } else if (spreadMask) {
                using surface::Fold;
                using surface::Spread;
                // The weights shrink to 32 steps so that one multiplication serves the whole
                // spread pixel. They may add up to 31: p 100 gives 12 for the colour and 19 for
                // the surface.
                out = Fold(((Spread(value, spreadMask) * (p >> 3)) >> 5) & spreadMask) +
                      Fold(((Spread(d, spreadMask) * ((256 - p) >> 3)) >> 5) & spreadMask);
            } else {
                for (uint32_t m : masks)
                    out |= (((d & m) * (256 - p) + (value & m) * p) >> 8) & m;
            }
            *at = P(out);
        };
        // acc is the 16-bit fraction of the way to the next pixel on the minor axis. A quarter,
        // 16384, leaves 191 for the near pixel and 64 for its neighbour.
        auto weight = [](uint32_t acc) { return 255 - ((acc >> 8) & 255); };

        double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
        int X1 = int(fx1), Y1 = int(fy1), X2 = int(fx2), Y2 = int(fy2);
        // After this y never decreases, so only x needs a direction. The exact and the truncated
        // coordinates must be swapped together.
        if (Y1 > Y2) {
            std::swap(fx1, fx2);
            std::swap(fy1, fy2);
            std::swap(X1, X2);
            std::swap(Y1, Y2);
        }
        int DX = X2 - X1;
        const int DY = Y2 - Y1;
        double fdx = fx2 - fx1;
        const double fdy = fy2 - fy1;
        int xdir = 1;
        if (DX < 0) {
            DX = -DX;
            fdx = -fdx;
            xdir = -1;
        }
        uint32_t acc = uint32_t(std::fabs(fx1 - X1) * std::fabs(fy1 - Y1) * 65536);
        blend(X1, Y1, weight(acc));
        int x = X1, y = Y1;
        if (DX >= DY) {
            // The two end pixels are drawn apart from the loop, so x from 2 to 6 leaves three
            // pixels inside. The test also ensures that fdx is not zero in the division.
            if (DX - 1 > 0) {
                // Slope in 1/65536 units: one row over four columns is 16384, and the fourth
                // addition carries into y while the mask keeps the remainder.
                const uint32_t step = uint32_t(int32_t(fdy / fdx * 65536));
                for (int i = 0; i < DX - 1; ++i) {
                    acc += step;
                    if (acc >= 65536) {
                        acc &= 0xFFFF;
                        ++y;
                    }
                    x += xdir;
                    const uint32_t w = weight(acc);
                    blend(x, y, w);
                    if (y + 1 < mHeight)
                        blend(x, y + 1, 255 - w);
                }
            }
        } else if (DY - 1 > 0) {
            const uint32_t step = uint32_t(int32_t(fdx / fdy * 65536));
            for (int i = 0; i < DY - 1; ++i) {
                acc += step;
                if (acc >= 65536) {
                    acc &= 0xFFFF;
                    x += xdir;
                }
                ++y;
                const uint32_t w = weight(acc);
                blend(x, y, w);
                // The neighbour lies on the side the line is heading for, which is to the left
                // when xdir is -1, so both image edges need a test.
                const int nx = x + xdir;
                if (nx >= 0 && nx < mWidth && y >= 0 && y < mHeight)
                    blend(nx, y, 255 - w);
            }
        }
        blend(X2, Y2, weight(acc));
    };
    InLockedSurface(
        false, [&] { draw(uint16_t{}); }, [&] { draw(uint32_t{}); });
}

} // namespace Vrim
