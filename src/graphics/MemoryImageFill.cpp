// Software fills and lines of MemoryImage.
#include <cmath>
#include <cstddef>

#include "graphics/MemoryImage.h"
#include "graphics/PixelOps.h"

namespace Vrim {

using PixelOps::Composite;

namespace {

// Cuts towards zero, so -0.5 becomes 0 rather than -1. The line code relies on this one rule for
// all its start pixels.
int Trunc(double v)
{
    return int(v);
}

} // namespace

// An opaque colour overwrites the pixels with one packed word; any other alpha goes through
// Composite pixel by pixel. The draw mode has no influence. DrawLine sends its horizontal and
// vertical lines here.
void MemoryImage::FillRect(const Rect& rect, const Color& color, DrawMode)
{
    // The drawing context clips; the image bounds are kept here too (a negative-size DrawRect
    // reaches this with rows above the image).
    Rect r = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    uint32_t* bits = GetPixels();
    if (r.mWidth > 0 && r.mHeight > 0) {
        if (color.mAlpha == 255) {
            uint32_t packed = color.ToARGB();
            for (int y = r.mY; y < r.mY + r.mHeight; ++y)
                std::fill_n(bits + size_t(y) * size_t(mWidth) + size_t(r.mX), r.mWidth, packed);
        } else {
            for (int y = r.mY; y < r.mY + r.mHeight; ++y) {
                uint32_t* p = bits + size_t(y) * size_t(mWidth) + size_t(r.mX);
                for (int i = 0; i < r.mWidth; ++i)
                    p[i] = Composite(p[i], color.mRed, color.mGreen, color.mBlue, color.mAlpha);
            }
        }
    }
    MarkPixelsChanged();
}

// Stores zero words, that is colour and alpha both 0, instead of blending. FillRect with a colour
// of alpha 0 does not replace this, as it goes through Composite.
void MemoryImage::ClearRect(const Rect& rect)
{
    Rect r = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    uint32_t* bits = GetPixels();
    if (r.mWidth > 0 && r.mHeight > 0) {
        for (int y = r.mY; y < r.mY + r.mHeight; ++y)
            std::fill_n(bits + size_t(y) * size_t(mWidth) + size_t(r.mX), r.mWidth, 0u);
    }
    MarkPixelsChanged();
}

// Spans are cut to the image here, but the coverage map is not checked: it must hold a byte for
// every pixel left of each span after that cut.
void MemoryImage::FillSpansCoverage(const Span* spans, int count, const Color& color, DrawMode,
                                    const uint8_t* coverage, int coverX, int coverY,
                                    int coverPitch, int)
{
    uint32_t* bits = GetPixels();
    for (int s = 0; s < count; ++s) {
        const Span& span = spans[s];
        if (span.y < 0 || span.y >= mHeight)
            continue;
        int x0 = std::max(span.x, 0);
        int x1 = std::min(span.x + span.width, mWidth);
        // Shifted so that cov can be indexed by the image column. With coverX 10, coverY 5 and a
        // pitch of 32, a span at y = 7 gives coverage + 64 - 10, and x = 12 reads byte 66, which
        // is column 2 of row 2.
        const uint8_t* cov = coverage + std::ptrdiff_t(span.y - coverY) * coverPitch - coverX;
        uint32_t* row = bits + size_t(span.y) * size_t(mWidth);
        for (int x = x0; x < x1; ++x) {
            // The + 1 lets full coverage keep the alpha exactly: 255 * 256 >> 8 = 255. Coverage 0
            // yields 0 for alphas up to 255 and the pixel is skipped; alpha 100 at coverage 127
            // gives 50.
            int w = (color.mAlpha * (cov[x] + 1)) >> 8;
            if (w > 0)
                row[x] = Composite(row[x], color.mRed, color.mGreen, color.mBlue, w);
        }
    }
    MarkPixelsChanged();
}

namespace {

// Runs the line core, calling plot(x, y) per pixel; stops early when a step leaves the
// bounding box of the end points.
template <typename Plot>
void LineCore(double x1, double y1, double x2, double y2, Plot plot)
{
    // Taken from the untruncated end points. Swapping the ends below does not alter the box.
    double minX = std::min(x1, x2), maxX = std::max(x1, x2);
    double minY = std::min(y1, y2), maxY = std::max(y1, y2);
    double dx = x2 - x1, dy = y2 - y1;
    // The longer axis advances by one pixel per step, so the line has no gaps. Equal lengths go to
    // the second branch.
    if (std::fabs(dx) > std::fabs(dy)) {
        // With the ends swapped x rises in the loop; dy changes its sign too, so that the slope is
        // kept.
        if (dx < 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dx = -dx;
            dy = -dy;
        }
        int ystep = 1;
        if (dy < 0) {
            ystep = -1;
            dy = -dy;
        }
        int y = Trunc(y1);
        plot(Trunc(x1), y);
        // Integer midpoint stepping: d > 0 means the line has passed the middle and the row moves.
        // From (0, 0) to (4, 2), incE is 4, incNE is -4 and d starts at 0, which plots (0,0),
        // (1,0), (2,1), (3,1), (4,2). The fraction of y1 shifts the starting value of d.
        int incE = Trunc(2 * dy);
        int incNE = Trunc(2 * (dy - dx));
        int d = Trunc((y1 - Trunc(y1)) * incE + Trunc(2 * dy - dx));
        // The start pixel is already plotted, so the loop begins one column further on.
        for (int x = Trunc(x1 + 1.0); x <= x2; ++x) {
            if (d > 0) {
                y += ystep;
                d += incNE;
                if (x < minX || y < minY || x > maxX || y > maxY)
                    return;
            } else {
                d += incE;
            }
            plot(x, y);
        }
    } else {
        // The same stepping with x and y exchanged: one pixel per row, and x moves when d > 0.
        if (dy < 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dx = -dx;
            dy = -dy;
        }
        int xstep = 1;
        if (dx < 0) {
            xstep = -1;
            dx = -dx;
        }
        int x = Trunc(x1);
        plot(x, Trunc(y1));
        int incE = Trunc(2 * dx);
        int incNE = Trunc(2 * (dx - dy));
        int d = Trunc((x1 - Trunc(x1)) * incE + Trunc(2 * dx - dy));
        for (int y = Trunc(y1 + 1.0); y <= y2; ++y) {
            if (d > 0) {
                x += xstep;
                d += incNE;
                if (x < minX || y < minY || x > maxX || y > maxY)
                    return;
            } else {
                d += incE;
            }
            plot(x, y);
        }
    }
}

} // namespace

void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                           DrawMode drawMode)
{
    // Both end pixels are included: from x = 2.5 to 6.9 the left column is 2 and the width 6 - 2 +
    // 1 = 5. The height is Trunc(0 + 1.0) = 1.
    if (y1 == y2) {
        int left = Trunc(std::min(x1, x2));
        FillRect(Rect(left, Trunc(y1), Trunc(std::max(x1, x2)) - left + 1, Trunc(y2 - y1 + 1.0)),
                 color, drawMode);
        return;
    }
    if (x1 == x2) {
        int top = Trunc(std::min(y1, y2));
        FillRect(Rect(Trunc(x1), top, Trunc(x2 - x1 + 1.0), Trunc(std::max(y1, y2)) - top + 1),
                 color, drawMode);
        return;
    }
    uint32_t* bits = GetPixels();
    int width = mWidth, height = mHeight;
    // Pixels outside the image are skipped: the drawing context clips, but nothing here may
    // write outside the buffer.
    auto at = [=](int x, int y) -> uint32_t* {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return nullptr;
        return bits + size_t(y) * size_t(width) + size_t(x);
    };
    int a = color.mAlpha;
    if (drawMode == DrawMode::Normal) {
        // Scales a component by alpha and then by 255 / 256, both rounded. At alpha 128 a value of
        // 200 becomes 100; an opaque 255 becomes 254, so an opaque slanted line can differ by one
        // from a straight one filled by FillRect.
        auto premul = [a](int c) {
            int c1 = a == 255 ? c : (c * a + 128) >> 8;
            return (c1 * 255 + 127) >> 8;
        };
        uint32_t r = uint32_t(premul(color.mRed)), g = uint32_t(premul(color.mGreen)),
                 b = uint32_t(premul(color.mBlue));
        if (a == 255) {
            uint32_t packed = 0xFF000000 | r << 16 | g << 8 | b;
            LineCore(x1, y1, x2, y2, [&](int x, int y) {
                if (uint32_t* p = at(x, y))
                    *p = packed;
            });
        } else {
            // The line colour is already multiplied by alpha, so only the destination is scaled
            // per pixel, by 256 - a with rounding. The result is stored as opaque.
            uint32_t inv = uint32_t(256 - a);
            LineCore(x1, y1, x2, y2, [&](int x, int y) {
                uint32_t* p = at(x, y);
                if (!p)
                    return;
                uint32_t d = *p;
                uint32_t nr = ((((d >> 16) & 0xFF) * inv + 127) >> 8) + r;
                uint32_t ng = ((((d >> 8) & 0xFF) * inv + 127) >> 8) + g;
                uint32_t nb = (((d & 0xFF) * inv + 127) >> 8) + b;
                *p = 0xFF000000 | (nr & 0xFF) << 16 | (ng & 0xFF) << 8 | (nb & 0xFF);
            });
        }
        MarkPixelsChanged();
    } else if (drawMode == DrawMode::Additive) {
        // Alpha is applied to the colour once, before the line is walked. Unlike AdditiveBlt,
        // which keeps the destination's alpha, the plotted pixels become opaque.
        int rc = color.mRed * a / 255, gc = color.mGreen * a / 255, bc = color.mBlue * a / 255;
        LineCore(x1, y1, x2, y2, [&](int x, int y) {
            uint32_t* p = at(x, y);
            if (!p)
                return;
            uint32_t d = *p;
            *p = 0xFF000000 | PixelOps::Sat(int((d >> 16) & 0xFF) + rc) << 16 |
                 PixelOps::Sat(int((d >> 8) & 0xFF) + gc) << 8 | PixelOps::Sat(int(d & 0xFF) + bc);
        });
        MarkPixelsChanged();
    } else {
        MarkPixelsChanged();
    }
}

// Draws slanted lines by sharing each step between two neighbouring pixels, weighted by how far
// the line lies between them. Straight lines have nothing to share and go to DrawLine.
void MemoryImage::DrawLineAntiAliased(double x1, double y1, double x2, double y2,
                                      const Color& color, DrawMode drawMode)
{
    if (y1 == y2 || x1 == x2) {
        DrawLine(x1, y1, x2, y2, color, drawMode);
        return;
    }
    if (drawMode != DrawMode::Normal) {
        MarkPixelsChanged();
        return;
    }
    uint32_t* bits = GetPixels();
    int a = color.mAlpha;
    // Clips single pixels, since the partner pixel of a step can lie outside even where the line
    // itself does not. Below full alpha the weight is scaled: 255 at alpha 128 gives 255 * 129 >>
    // 8 = 128.
    auto lit = [&](int x, int y, uint32_t weight) {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            return;
        int w = int(weight);
        if (a != 255)
            w = (w * (a + 1)) >> 8;
        uint32_t* p = bits + size_t(y) * size_t(mWidth) + size_t(x);
        *p = Composite(*p, color.mRed, color.mGreen, color.mBlue, w);
    };
    // err holds the position between two pixels in 65536ths. p and q split 255 between them: at a
    // quarter, 16384, q is 64 and p is 191.
    auto p = [](uint32_t e) { return 255 - ((e >> 8) & 255); };
    auto q = [](uint32_t e) { return (e >> 8) & 255; };

    int ix1 = Trunc(x1), iy1 = Trunc(y1), ix2 = Trunc(x2), iy2 = Trunc(y2);
    // From here on y rises, so just x needs a step direction. Truncated and exact ends have to be
    // swapped together, as the slope uses the exact ones.
    if (iy1 > iy2) {
        std::swap(ix1, ix2);
        std::swap(iy1, iy2);
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    double ddx = x2 - x1, ddy = y2 - y1;
    int idx = ix2 - ix1, idy = iy2 - iy1;
    int xstep = 1;
    if (idx < 0) {
        idx = -idx;
        ddx = -ddx;
        xstep = -1;
    }
    // The product of the two fractional parts of the start point, so an end on whole coordinates
    // starts at 0 and its first pixel gets the full weight of 255.
    uint32_t err = uint32_t(int64_t(std::fabs(x1 - ix1) * std::fabs(y1 - iy1) * 65536));
    int x = ix1, y = iy1;
    lit(x, y, p(err));
    if (idx >= idy) {
        if (idx > 1) {
            // Rows gained per column, in 65536ths. From (0, 0) to (4, 2) the step is 32768: column
            // 1 is split 127 and 128 between rows 0 and 1, and at column 2 err overflows, y
            // becomes 1 and that pixel gets 255.
            uint32_t step = uint32_t(int32_t(ddy / ddx * 65536));
            // Covers the columns between the ends, idx - 1 of them; both end pixels are plotted
            // outside the loop.
            for (int i = 0; i < idx - 1; ++i) {
                err += step;
                if (err >= 65536) {
                    err &= 65535;
                    ++y;
                }
                x += xstep;
                lit(x, y, p(err));
                lit(x, y + 1, q(err));
            }
        }
    } else if (idy > 1) {
        // Steep lines step by rows, and the second pixel lies beside the first in the direction of
        // xstep instead of below it.
        uint32_t step = uint32_t(int32_t(ddx / ddy * 65536));
        for (int i = 0; i < idy - 1; ++i) {
            err += step;
            if (err >= 65536) {
                err &= 65535;
                x += xstep;
            }
            ++y;
            lit(x, y, p(err));
            lit(x + xstep, y, q(err));
        }
    }
    // Plotted at its own truncated position rather than at x and y, so the line reaches its end
    // pixel whatever the steps added up to.
    lit(ix2, iy2, p(err));
    MarkPixelsChanged();
}

} // namespace Vrim
