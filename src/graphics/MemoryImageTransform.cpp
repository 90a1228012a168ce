// Stretched, rotated and transformed drawing of MemoryImage.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/PixelOps.h"
#include "graphics/ImageRasterizer.h"
#include "graphics/PixelRows.h"
#include "graphics/TurnedLanes.h"

namespace Vrim {

using PixelOps::WithTexels;

namespace {

Rect ImageBounds(const Image& image)
{
    return Rect(0, 0, image.mWidth, image.mHeight);
}

// What a turned blit blends with: the tint (components 0 to 255) and the texels that exist.
struct TurnedBlend {
    // white means that no tint is applied; normal tells the normal blend from the additive one.
    bool white, normal;
    bool plainRuns; // the plain blend, white, from another image: unturned rows in StraightPlainRun
    // The c components are the plain tint, used with ca by the normal blend. The cc ones already
    // have alpha multiplied in and serve the additive blend.
    uint32_t ca, cr, cg, cb, ccR, ccG, ccB;
    // Filled in BltRotated with the first and last existing texel in u and in v, the index of the
    // source rectangle's corner, the source width and its texel count.
    TurnedBox box;
};

#ifdef __SSE2__
namespace sse2 {
using namespace turned_sse2;
#include "graphics/MemoryImageTransformWide.inc"
} // namespace sse2
// The same include is compiled a second time in its own namespace, so both variants can keep the
// same names. A change in it affects both, and BltRotated picks one by the SIMD level.
KELVARRA_AVX2_BEGIN
namespace avx2 {
using namespace turned_avx2;
#include "graphics/MemoryImageTransformWide.inc"
} // namespace avx2
KELVARRA_AVX2_END
#endif

} // namespace

// Cuts the destination to the clip and takes the matching part off the source area, in fractions
// of a texel. A source 10 wide drawn 20 wide at x = 100 and clipped to start at 110 has sx = 0.5,
// so the area starts 5 texels in and is 5 wide. The scale divides by the size of destRect, which
// therefore should not be 0. destClipped is set even when the result is false.
bool MemoryImage::ComputeStretchBltRects(const Rect& srcRect, const Rect& clip,
                                         const Rect& destRect, RectD& sourceArea,
                                         Rect& destClipped)
{
    destClipped = destRect.Intersection(clip);
    double sx = double(srcRect.mWidth) / destRect.mWidth;
    double sy = double(srcRect.mHeight) / destRect.mHeight;
    sourceArea.mX = (destClipped.mX - destRect.mX) * sx + srcRect.mX;
    sourceArea.mY = (destClipped.mY - destRect.mY) * sy + srcRect.mY;
    sourceArea.mWidth = (destClipped.mWidth - destRect.mWidth) * sx + srcRect.mWidth;
    sourceArea.mHeight = (destClipped.mHeight - destRect.mHeight) * sy + srcRect.mHeight;
    return sourceArea.mWidth > 0 && sourceArea.mHeight > 0;
}

// As ComputeStretchBltRects, but mirrored from left to right.
bool MemoryImage::ComputeStretchBltFlippedRects(const Rect& srcRect, const Rect& clip,
                                                const Rect& destRect, RectD& sourceArea,
                                                Rect& destClipped)
{
    destClipped = destRect.Intersection(clip);
    double sx = double(srcRect.mWidth) / destRect.mWidth;
    double sy = double(srcRect.mHeight) / destRect.mHeight;
    // The source start is measured from the destination's right edge: of 100 to 120, the visible
    // part 110 to 120 lies 0 from the right and so shows the left half of the source. Rows are not
    // mirrored.
    sourceArea.mX =
        (destRect.mX + destRect.mWidth - destClipped.mX - destClipped.mWidth) * sx + srcRect.mX;
    sourceArea.mY = (destClipped.mY - destRect.mY) * sy + srcRect.mY;
    sourceArea.mWidth = (destClipped.mWidth - destRect.mWidth) * sx + srcRect.mWidth;
    sourceArea.mHeight = (destClipped.mHeight - destRect.mHeight) * sy + srcRect.mHeight;
    return sourceArea.mWidth > 0 && sourceArea.mHeight > 0;
}

void MemoryImage::StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect,
                             const Rect& clip, const Color& color, DrawMode, bool fastStretch)
{
    MarkDrawn(source);
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    RectD sourceArea;
    Rect destClipped;
    // The clip is kept inside this image, so that no row or column outside it is written.
    if (!ComputeStretchBltRects(srcRect, clip.Intersection(ImageBounds(*this)), destRect,
                                sourceArea, destClipped))
        return;
    // Tested separately because the stretches below divide by this size and dimension their
    // buffers by it.
    if (destClipped.mWidth <= 0 || destClipped.mHeight <= 0)
        return;
    if (fastStretch)
        StretchBltNearest(src, destClipped, sourceArea, color);
    else
        StretchBltFiltered(src, destClipped, sourceArea);
}

void MemoryImage::StretchBltNearest(MemoryImage* src, const Rect& destClipped,
                                    const RectD& sourceArea, const Color& color)
{
    if (color != Color::White)
        return;
    // Source texels per destination pixel: 4 texels over 8 pixels give 0.5, so the columns sampled
    // are 0, 0, 1, 1, 2, 2, 3, 3.
    double sx = sourceArea.mWidth / destClipped.mWidth;
    double sy = sourceArea.mHeight / destClipped.mHeight;
    const uint32_t* texels = src->GetPixels();
    int srcW = src->mWidth, srcH = src->mHeight;
    uint32_t* bits = GetPixels();
    // Every row samples the same columns; -1 marks one outside the source. The columns rise
    // from left to right, so those inside form one run [begin, end): a sample outside is clear
    // and leaves its pixel.
    // Kept from call to call: small stretches are many.
    thread_local std::vector<int> columns;
    thread_local std::vector<uint32_t> samples;
    columns.resize(size_t(destClipped.mWidth));
    samples.resize(size_t(destClipped.mWidth));
    // Starting with begin at the width and end at 0 makes the range empty until a column inside
    // the source is found; the row loop is then not entered.
    int begin = destClipped.mWidth, end = 0;
    double colPos = sourceArea.mX;
    for (int i = 0; i < destClipped.mWidth; ++i, colPos += sx) {
        int tx = int(colPos);
        const bool inside = tx >= 0 && tx < srcW;
        columns[size_t(i)] = inside ? tx : -1;
        if (inside) {
            begin = std::min(begin, i);
            end = i + 1;
        }
    }
    // All row positions are worked out beforehand, so that the loop below can look ahead for rows
    // sharing a source row.
    thread_local std::vector<int> rows;
    rows.resize(size_t(destClipped.mHeight));
    double rowPos = sourceArea.mY;
    for (int j = 0; j < destClipped.mHeight; ++j, rowPos += sy)
        rows[size_t(j)] = int(rowPos);
    const size_t pitch = size_t(mWidth);
    // There is no step in the loop header: both ways through the body advance j by count, which is
    // at least 1.
    for (int j = 0; j < destClipped.mHeight && begin < end;) {
        const int ty = rows[size_t(j)];
        // Rows sampling one source row share their samples.
        int count = 1;
        // At double height the rows read 0, 0, 1, 1, so two groups of two are found and the source
        // is gathered twice instead of four times.
        while (j + count < destClipped.mHeight && rows[size_t(j + count)] == ty)
            ++count;
        // A source area reaching outside the source samples nothing there.
        if (ty < 0 || ty >= srcH) {
            j += count;
            continue;
        }
        uint32_t* d = bits + size_t(destClipped.mY + j) * pitch + size_t(destClipped.mX);
        const uint32_t* line = texels + size_t(ty) * size_t(srcW);
        if (src == this) { // each sample read just before its pixel is written
            for (int k = 0; k < count; ++k, d += pitch)
                for (int i = begin; i < end; ++i)
                    PixelRows::BlendOver(d + i, &line[columns[size_t(i)]], 1);
        } else {
            // Only the run [begin, end) is gathered, so no -1 reaches Gather. The samples start at
            // index 0 of their buffer while the pixels start at d + begin. The source pitch of 0
            // repeats the one sample row for all count rows.
            PixelRows::Gather(samples.data(), line, srcW, columns.data() + begin, end - begin);
            PixelRows::BlendOver(d + begin, pitch, samples.data(), 0, end - begin, count);
        }
        j += count;
    }
    MarkPixelsChanged();
}

namespace {

// Weighted totals of one output cell. The horizontal pass weighs in 257ths and the vertical one in
// 256ths, so a full component reaches about 255 * 257 * 256 = 16776960, which fits 32 bits and
// gives 255 again after a shift by 16.
struct Sum {
    int32_t b = 0, g = 0, r = 0, a = 0;
};

// Adds a texel with the given weight. The colours are not multiplied by the texel's alpha; alpha
// is just a fourth component.
inline void AddTexel(Sum& cell, uint32_t t, int32_t w)
{
    cell.b += int32_t(t & 0xFF) * w;
    cell.g += int32_t((t >> 8) & 0xFF) * w;
    cell.r += int32_t((t >> 16) & 0xFF) * w;
    cell.a += int32_t(t >> 24) * w;
}

inline void AddSum(Sum& cell, const Sum& s, int32_t w)
{
    cell.b += s.b * w;
    cell.g += s.g * w;
    cell.r += s.r * w;
    cell.a += s.a * w;
}

} // namespace

// Works in two passes: h takes the source rows filtered to the destination's width, v takes those
// rows filtered to its height, and the result is blended onto the image. Shrinking averages all
// the texels covered, while enlarging interpolates between two neighbours.
void MemoryImage::StretchBltFiltered(MemoryImage* src, const Rect& destClipped,
                                     const RectD& sourceArea)
{
    MarkDrawn(src);
    // Takes in all texels the area touches, even in part: a start of 2.5 and a width of 3 give x0
    // = 2 and ceil(0.5 + 3) = 4 columns.
    int x0 = int(std::floor(sourceArea.mX));
    int y0 = int(std::floor(sourceArea.mY));
    int cols = int(std::ceil(sourceArea.mX - x0 + sourceArea.mWidth));
    int rows = int(std::ceil(sourceArea.mY - y0 + sourceArea.mHeight));
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    cols = std::min(cols, src->mWidth - x0);
    rows = std::min(rows, src->mHeight - y0);
    if (cols < 1 || rows < 1)
        return;

    const int W = destClipped.mWidth;
    const int Hd = destClipped.mHeight;
    // Cell 0 is a margin on the left, the W output cells follow from index 1, and three more catch
    // what spills over on the right. The + 1.0 in base, the k + 1 below and the + 1 at the final
    // read all depend on this.
    const size_t stride = size_t(W) + 4;
    std::vector<Sum> h(size_t(rows) * stride);
    const int srcW = src->mWidth;

    WithTexels(src, [&](const auto& texels) {
        // Source columns outside the source (a source area reaching past its edge) read the
        // nearest edge column.
        auto texel = [&](int row, int col) {
            col = std::clamp(col, 0, srcW - 1);
            return texels[size_t(row) * size_t(srcW) + size_t(col)];
        };
        // Shrinking, or equal size: a texel is at most one cell wide here, so it falls into one
        // cell or is split between two. With 4 texels onto 2 cells the scale is 0.5; texel 0
        // covers 1.0 to 1.5 and adds 128 to cell 1, and texel 1 covers 1.5 to 2.0 and adds 128 to
        // the same cell.
        if (W <= sourceArea.mWidth) {
            double scale = W / sourceArea.mWidth;
            double base = (x0 - sourceArea.mX) * scale + 1.0;
            for (int c = 0; c < cols; ++c) {
                double start = c * scale + base;
                double end = start + scale;
                int i0 = int(start), i1 = int(end);
                // Keeps the writes inside the row of h when the source area starts or ends beyond
                // the columns kept.
                if (i0 < 0 || i1 >= int(stride))
                    continue;
                if (i0 == i1) {
                    int32_t w = int32_t(scale * 257);
                    for (int r = 0; r < rows; ++r)
                        AddTexel(h[size_t(r) * stride + size_t(i0)], texel(y0 + r, x0 + c), w);
                } else {
                    int32_t w0 = int32_t((i1 - start) * 257);
                    int32_t w1 = int32_t((end - i1) * 257);
                    for (int r = 0; r < rows; ++r) {
                        uint32_t t = texel(y0 + r, x0 + c);
                        AddTexel(h[size_t(r) * stride + size_t(i0)], t, w0);
                        AddTexel(h[size_t(r) * stride + size_t(i1)], t, w1);
                    }
                }
            }
        } else {
            // Spaced so that the first and last output pixels fall on the first and last texels: 3
            // texels over 5 pixels give a step of 0.5 and positions 0, 0.5, 1, 1.5, 2. A width of
            // 1 is handled apart, as W - 1 would divide by zero.
            double step = W == 1 ? sourceArea.mWidth : (sourceArea.mWidth - 1) / (W - 1);
            for (int k = 0; k < W; ++k) {
                double pos = k * step + sourceArea.mX;
                int xi = int(pos);
                // The right texel gets 257 - f, so rounding in f cannot change the total weight:
                // halfway they are 128 and 129.
                int32_t f = int32_t((1.0 - (pos - xi)) * 257);
                for (int r = 0; r < rows; ++r) {
                    Sum& cell = h[size_t(r) * stride + size_t(k) + 1];
                    AddTexel(cell, texel(y0 + r, xi), f);
                    AddTexel(cell, texel(y0 + r, xi + 1), 257 - f);
                }
            }
        }
    });

    // Same layout as h, turned to rows: row 0 is a margin and the output begins at row 1.
    std::vector<Sum> v((size_t(Hd) + 4) * stride);
    auto addRow = [&](int vRow, int hRow, int32_t w) {
        Sum* out = &v[size_t(vRow) * stride];
        const Sum* in = &h[size_t(hRow) * stride];
        for (size_t k = 0; k < stride; ++k)
            AddSum(out[k], in[k], w);
    };
    // The vertical counterpart of the column split above: each filtered source row goes to the one
    // or two output rows it covers, now weighted in 256ths.
    if (Hd <= sourceArea.mHeight) {
        double scale = Hd / sourceArea.mHeight;
        double base = (y0 - sourceArea.mY) * scale + 1.0;
        for (int r = 0; r < rows; ++r) {
            double start = r * scale + base;
            double end = start + scale;
            int i0 = int(std::floor(start)), i1 = int(std::floor(end));
            if (i0 < 0 || i1 >= Hd + 4)
                continue;
            if (i0 == i1) {
                addRow(i0, r, int32_t(scale * 256));
            } else {
                addRow(i0, r, int32_t((i1 - start) * 256));
                addRow(i1, r, int32_t((end - i1) * 256));
            }
        }
    } else {
        double step = Hd == 1 ? sourceArea.mHeight : (sourceArea.mHeight - 1) / (Hd - 1);
        // h begins at the source area's first row, so positions in it start at the fraction of the
        // top edge and not at the edge itself.
        double frac = sourceArea.mY - std::floor(sourceArea.mY);
        for (int j = 0; j < Hd; ++j) {
            double pos = frac + j * step;
            int yi = int(pos);
            int32_t f = int32_t((1.0 - (pos - yi)) * 256);
            // The last row stands in for neighbours past the end, as texel does for columns. Both
            // weights then go to the same row and still add up to 256.
            addRow(j + 1, std::min(yi, rows - 1), f);
            addRow(j + 1, std::min(yi + 1, rows - 1), 256 - f);
        }
    }

    uint32_t* bits = GetPixels();
    for (int j = 0; j < Hd; ++j) {
        const Sum* in = &v[size_t(j + 1) * stride + 1];
        uint32_t* d = bits + size_t(destClipped.mY + j) * size_t(mWidth) + size_t(destClipped.mX);
        for (int k = 0; k < W; ++k) {
            // The shift takes both weight scales out again, leaving alpha as 0 to 255. Pixels
            // where it comes to 0 are left untouched.
            uint32_t a = uint32_t(in[k].a >> 16);
            if (a == 0)
                continue;
            uint32_t dp = d[k];
            uint32_t da = dp >> 24;
            // Mixes the old and the filtered component by 256 - a and a; da is not used for the
            // colour, only for the alpha below.
            auto ch = [&](uint32_t dc, int32_t sum) {
                return (((dc * (256 - a)) >> 8) + ((uint32_t(sum >> 16) * a) >> 8)) & 0xFF;
            };
            uint32_t r = ch((dp >> 16) & 0xFF, in[k].r);
            uint32_t g = ch((dp >> 8) & 0xFF, in[k].g);
            uint32_t b = ch(dp & 0xFF, in[k].b);
            // Alpha covers part of what was still transparent: da = 128 and a = 128 give 128 + 127
            // * 128 / 255 = 191.
            uint32_t outA = da + ((255 - da) * a) / 255;
            d[k] = outA << 24 | r << 16 | g << 8 | b;
        }
    }
    MarkPixelsChanged();
}

// Turns the four corners of the rectangle about the centre, which is given relative to the
// rectangle's own corner, and cuts their bounding box to the clip. A 10 by 4 rectangle turned by a
// quarter about (0, 0) at x = y = 0 covers about 0 to 4 across and -10 to 0 down. Only the size of
// srcRect counts here, not its position. The box may have fractional edges.
bool MemoryImage::GetRotatedBltBounds(float x, float y, const Rect& srcRect, const Rect& clip,
                                      double angle, RectD& bounds, float centerX, float centerY)
{
    float c = float(std::cos(angle));
    float s = float(std::sin(angle));
    float w = float(srcRect.mWidth), h = float(srcRect.mHeight);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    float minX = 1e7f, minY = 1e7f, maxX = -1e7f, maxY = -1e7f;
    for (const auto& p : corners) {
        float px = p[0] - centerX, py = p[1] - centerY;
        float X = px * c + py * s + centerX + x;
        float Y = py * c - px * s + centerY + y;
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    RectD box(minX, minY, double(maxX) - minX, double(maxY) - minY);
    bounds = box.Intersection(RectD(clip.mX, clip.mY, clip.mWidth, clip.mHeight));
    return bounds.mWidth > 0 && bounds.mHeight > 0;
}

// Goes through the destination pixels and turns each one back into the source, so the result has
// no holes. In every row a span [first, last] is found whose four bilinear texels all exist and
// can be read without tests. Pixels outside it are drawn just for unturned blits, with a test for
// each texel.
void MemoryImage::BltRotated(Image* source, float x, float y, const Rect& srcRect,
                             const Rect& clip, const Color& color, DrawMode drawMode, double angle,
                             float centerX, float centerY)
{
    MarkDrawn(source);
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    RectD bounds;
    if (!GetRotatedBltBounds(x, y, srcRect, clip.Intersection(ImageBounds(*this)), angle, bounds,
                             centerX, centerY))
        return;

    // Unrotated (float-positioned) blits cover every pixel the source touches: the pixels outside
    // the span whose four texels lie inside are drawn too, missing texels counting as transparent.
    const bool wholeEdges = angle == 0.0;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    // Source movement in 65536ths for one pixel to the right. Unturned, du is 65536 and dv is 0.
    const int32_t du = int32_t(cosA * 65536), dv = int32_t(sinA * 65536);
    int X0 = int(bounds.mX), Y0 = int(bounds.mY);
    int L = int(bounds.mWidth - 1);
    int rows = int(std::ceil(bounds.mHeight));
    // Rounded outwards so that partly covered pixels count: a box from 2.5 that is 10 wide gives
    // X0 = 2 and L = 10, thus columns 2 to 12. L is the offset of the last column, not a count.
    if (wholeEdges) {
        X0 = int(std::floor(bounds.mX));
        Y0 = int(std::floor(bounds.mY));
        L = int(std::ceil(bounds.mX + bounds.mWidth)) - X0 - 1;
        rows = int(std::ceil(bounds.mY + bounds.mHeight)) - Y0;
    }
    const int64_t W = srcRect.mWidth, H = srcRect.mHeight;
    // Texels that exist, in the source rectangle's own coordinates: a rectangle reaching past
    // the source may not be sampled there.
    const int64_t loU = std::max<int64_t>(0, -srcRect.mX);
    // With a source 20 wide and a rectangle starting at 15 and 10 wide, 5 texels exist and lastU
    // is 4.
    const int64_t lastU = std::min<int64_t>(W, int64_t(src->mWidth) - srcRect.mX) - 1;
    const int64_t loV = std::max<int64_t>(0, -srcRect.mY);
    const int64_t lastV = std::min<int64_t>(H, int64_t(src->mHeight) - srcRect.mY) - 1;
    // The last texel that still has an existing right or lower neighbour. Turned blits need such a
    // pair in both directions, while for unturned ones a single existing texel is enough.
    const int64_t hiU = lastU - 1, hiV = lastV - 1;
    if (wholeEdges ? (lastU < loU || lastV < loV) : (hiU < loU || hiV < loV)) {
        MarkPixelsChanged();
        return;
    }
    const bool white = color == Color::White;
    const bool normal = drawMode == DrawMode::Normal;
    const uint32_t ca = uint32_t(color.mAlpha);
    const uint32_t cr = uint32_t(color.mRed), cg = uint32_t(color.mGreen),
                   cb = uint32_t(color.mBlue);
    // Alpha is folded into the additive tint here; the normal blend applies ca to the weights
    // instead.
    const uint32_t ccR = cr * ca / 255, ccG = cg * ca / 255, ccB = cb * ca / 255;
    const size_t srcW = size_t(src->mWidth);
    uint32_t* bits = GetPixels();

    // Blends the bilinear sample of texels t (top left, top right, bottom left, bottom right)
    // at the fractions of (u, v) onto dp.
    auto plot = [&](uint32_t& dp, const uint32_t (&t)[4], int64_t u, int64_t v) {
        // The fractions are made odd, so they lie between 1 and 65535. A fraction of 0 would make
        // the product 65536 * 65536, which wraps to 0 in 32 bits and would lose the sample.
        const uint32_t fu = (uint32_t(u) & 0xFFFE) + 1, fv = (uint32_t(v) & 0xFFFE) + 1;
        // Each weight is the texel's share of the area times its alpha. Halfway between four
        // opaque texels each comes to 63, and the total is 252.
        uint32_t w00 = ((((65536 - fu) * (65536 - fv)) >> 16) * (t[0] >> 24)) >> 16;
        uint32_t w10 = (((fu * (65536 - fv)) >> 16) * (t[1] >> 24)) >> 16;
        uint32_t w01 = ((((65536 - fu) * fv) >> 16) * (t[2] >> 24)) >> 16;
        uint32_t w11 = (((fu * fv) >> 16) * (t[3] >> 24)) >> 16;
        if (!white && normal) {
            w00 = (w00 * ca) >> 8;
            w10 = (w10 * ca) >> 8;
            w01 = (w01 * ca) >> 8;
            w11 = (w11 * ca) >> 8;
        }
        const uint32_t total = w00 + w10 + w01 + w11;
        if (total == 0)
            return;
        // The weights already contain alpha, so these sums are colours multiplied by it, 256 times
        // too large.
        auto sum = [&](int shift) {
            return ((t[0] >> shift) & 0xFF) * w00 + ((t[1] >> shift) & 0xFF) * w10 +
                   ((t[2] >> shift) & 0xFF) * w01 + ((t[3] >> shift) & 0xFF) * w11;
        };
        const uint32_t sR = sum(16), sG = sum(8), sB = sum(0);
        const uint32_t D = dp;
        if (normal) {
            uint32_t tR, tG, tB;
            if (white) {
                tR = sR >> 8;
                tG = sG >> 8;
                tB = sB >> 8;
            } else {
                // The + 1 makes a tint component of 255 neutral: multiplying by 256 and shifting
                // by 8 gives the value back.
                tB = ((sB >> 8) * (cb + 1)) >> 8;
                tG = ((sG >> 8) * (cg + 1)) >> 8;
                tR = (sR * (cr + 1)) >> 16;
            }
            // Opaque samples do not reach 255, as the weights round down: the total is 254 on a
            // texel and 252 halfway. The limit of 251 lets them overwrite the pixel instead of
            // letting the background show through.
            if (total >= 251) {
                dp = 0xFF000000 | (tR & 0xFF) << 16 | (tG & 0xFF) << 8 | (tB & 0xFF);
                return;
            }
            const uint32_t da = D >> 24;
            const uint32_t inv = 256 - total;
            // k is what stays transparent after the blend. Dividing by 256 - k turns the sum back
            // into a colour not multiplied by alpha: over an empty pixel with total = 128, k is
            // 128, the stored alpha is 127 and the colour is tc * 2. Over an opaque pixel k is 0
            // and the division just removes the factor 256.
            const uint32_t k = ((256 - da) * inv) >> 8;
            const uint32_t denom = 256 - k;
            if (denom == 0)
                return;
            auto ch = [&](uint32_t dc, uint32_t tc) {
                return (((((dc * da) >> 8) * inv) + tc * 256) / denom) & 0xFF;
            };
            dp = (255 - k) << 24 | ch((D >> 16) & 0xFF, tR) << 16 | ch((D >> 8) & 0xFF, tG) << 8 |
                 ch(D & 0xFF, tB);
        } else {
            uint32_t aR, aG, aB;
            if (white) {
                aR = sR >> 8;
                aG = sG >> 8;
                aB = sB >> 8;
            } else {
                aR = ((sR >> 8) * ccR) >> 8;
                aG = (sG * ccG) >> 16;
                aB = (sB * ccB) >> 16;
            }
            using PixelOps::Sat;
            // The destination's alpha is kept, as in AdditiveBlt.
            dp = (D & 0xFF000000) | Sat(int64_t((D >> 16) & 0xFF) + aR) << 16 |
                 Sat(int64_t((D >> 8) & 0xFF) + aG) << 8 | Sat(int64_t(D & 0xFF) + aB);
        }
    };

#ifdef __SSE2__
    // The lanes take tints of components 0 to 255, whose sums stay within their exact range.
    auto component = [](int32_t c) { return c >= 0 && c <= 255; };
    // Level 0 sends all rows through the scalar loops further down.
    const int level = component(color.mRed) && component(color.mGreen) && component(color.mBlue) &&
                              component(color.mAlpha)
                          ? PixelRows::SimdLevel()
                          : 0;
    // Filled by position, so the order has to follow the fields of TurnedBlend and TurnedBox.
    const TurnedBlend blend{white, normal, white && normal && src != this, ca, cr, cg, cb, ccR, ccG, ccB,
                            TurnedBox{int32_t(loU), int32_t(lastU), int32_t(loV), int32_t(lastV),
                                      srcRect.mY * src->mWidth + srcRect.mX, src->mWidth,
                                      src->mWidth * src->mHeight}};
#endif
    WithTexels(src, [&](const auto& texels) {
        // Takes coordinates relative to the source rectangle. A negative srcRect.mX wraps round as
        // size_t and comes right again once tu, which is at least loU, is added: -3 and 3 give 0.
        auto at = [&](int64_t tu, int64_t tv) {
            return (size_t(srcRect.mY) + size_t(tv)) * srcW + size_t(srcRect.mX) + size_t(tu);
        };
        // A pixel outside the span: each of its texels is read only where it exists.
        auto edge = [&](uint32_t& dp, int64_t u, int64_t v) {
            // The shift rounds down for negative positions too: -0.5 gives texel -1, whose right
            // neighbour 0 then counts for half.
            const int64_t i = u >> 16, j = v >> 16;
            uint32_t t[4];
            for (int n = 0; n < 4; ++n) {
                // Bit 0 of n selects the right texel and bit 1 the lower one, which is the order
                // plot expects. A texel that does not exist is 0, and its alpha of 0 gives it no
                // weight, so the border fades out.
                const int64_t ti = i + (n & 1), tj = j + (n >> 1);
                const bool in = ti >= loU && ti <= lastU && tj >= loV && tj <= lastV;
                t[n] = in ? texels[at(ti, tj)] : 0;
            }
            plot(dp, t, u, v);
        };
        for (int j = 0; j < rows; ++j) {
            if (!wholeEdges && !(j < bounds.mHeight))
                break;
            const int Y = Y0 + j;
            // The inverse of the turn in GetRotatedBltBounds, for the first pixel of the row. At x
            // = 2.5 and X0 = 2, unturned, rx is -0.5 and us is -32768, half a texel before the
            // source.
            const double rx = double(X0) - x - centerX;
            const double ry = double(Y) - y - centerY;
            const int64_t us = int32_t((rx * cosA - ry * sinA + centerX) * 65536);
            const int64_t vs = int32_t((rx * sinA + ry * cosA + centerY) * 65536);
            // Both axes narrow this one range of column offsets. skipped is set when the row
            // starts beyond the side it is moving towards, or runs parallel to an axis outside the
            // source.
            int64_t first = 0, last = L;
            bool skipped = false;
            if (du < 0) {
                skipped |= (us >> 16) < 0;
                first = std::max(first, (W * 65536 - us - 0x27FFF) / du);
                last = std::min(last, (0x7FFF - us) / du);
            } else if (du > 0) {
                // With W = 10, du = 65536 and us = -32768, first becomes 98304 / 65536 = 1 and
                // last 589825 / 65536 = 9, where u is 8.5 and texel 9 is still there as right
                // neighbour.
                skipped |= (us >> 16) >= W - 1;
                first = std::max(first, (0x10000 - us) / du);
                last = std::min(last, (W * 65536 - us - 0x17FFF) / du);
            } else {
                skipped |= us < 0 || us >= (W - 1) * 65536;
            }
            if (dv < 0) {
                skipped |= (vs >> 16) < 0;
                first = std::max(first, (H * 65536 - vs - 0x27FFF) / dv);
                last = std::min(last, -(vs / dv));
            } else if (dv > 0) {
                skipped |= (vs >> 16) >= H - 1;
                first = std::max(first, (0x10000 - vs) / dv);
                last = std::min(last, (H * 65536 - vs - 0x17FFF) / dv);
            } else {
                skipped |= vs < 0 || vs >= (H - 1) * 65536;
            }
            // The span ends must sample inside the source with their right and lower neighbours.
            auto inside = [&](int64_t i) {
                int64_t tu = (us + i * du) >> 16, tv = (vs + i * dv) >> 16;
                return tu >= loU && tu <= hiU && tv >= loV && tv <= hiV;
            };
            // The divisions give a close estimate that does not know of loU and the other limits
            // of the existing texels. These loops can only shorten the span, so the unchecked
            // reads further down rest on them.
            if (!skipped) {
                while (first <= last && !inside(first))
                    ++first;
                while (first <= last && !inside(last))
                    --last;
            }
            if (skipped || first > last) {
                if (!wholeEdges)
                    continue;
                // An empty span placed past the right end makes the left edge range cover columns
                // 0 to L, so the whole row is drawn with tested texels.
                first = L + 1;
                last = L;
            }
            uint32_t* d = bits + size_t(Y) * size_t(mWidth) + size_t(X0);
#ifdef __SSE2__
            if (level > 0) {
                // from and to bound the pixels to draw, first and last those that need no tests.
                // For turned blits the two ranges are the same.
                int64_t from = wholeEdges ? 0 : first;
                const int64_t to = wholeEdges ? L : last;
                // A left edge of a pixel or two (a float-positioned blit's) costs less alone
                // than a group of lanes.
                for (; from < std::min<int64_t>(first, 2) && first <= last; ++from)
                    edge(d[from], us + from * du, vs + from * dv);
                if (level >= 2)
                    avx2::TurnedRow(d, from, to, first, last, us, vs, du, dv, texels, blend);
                else
                    sse2::TurnedRow(d, from, to, first, last, us, vs, du, dv, texels, blend);
                continue;
            }
#endif
            // The columns before the span; the limit of L + 1 keeps the loop inside the row.
            if (wholeEdges)
                for (int64_t i = 0; i < std::min<int64_t>(first, L + 1); ++i)
                    edge(d[i], us + i * du, vs + i * dv);
            int64_t i = first;
            for (int64_t u = us + i * du, v = vs + i * dv; i <= last; ++i, u += du, v += dv) {
                // The four texels are read without tests: the trimmed span guarantees that p + 1
                // and the row below belong to the source.
                const size_t p = at(u >> 16, v >> 16);
                const uint32_t t[4] = {texels[p], texels[p + 1], texels[p + srcW],
                                       texels[p + srcW + 1]};
                plot(d[i], t, u, v);
            }
            // Starts at the larger of the two so that no pixel is blended twice: with an empty
            // span first is L + 1, and the left edge loop has already drawn the row.
            if (wholeEdges)
                for (int64_t e = std::max<int64_t>(last + 1, first); e <= L; ++e)
                    edge(d[e], us + e * du, vs + e * dv);
        }
    });
    MarkPixelsChanged();
}

void MemoryImage::BltTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                                 const Rect& clip, const Color& color, DrawMode drawMode,
                                 const Rect& srcRect, bool bilinear)
{
    MarkDrawn(source);
    if (!AsMemoryImage(source))
        return;
    // The pitch is passed in bytes, four per pixel, unlike the pixel pitches used by the blits.
    // The clip is cut to this image because the rasterizer writes straight into its buffer.
    BltTransformedToPixels(source, x, y, matrix, clip.Intersection(ImageBounds(*this)), color,
                           drawMode, srcRect, GetPixels(), mWidth * 4, GetTargetPixelFormat(),
                           bilinear);
    MarkPixelsChanged();
}

void MemoryImage::DrawTexturedTriangles(Image* source, const TexVertex (*triangles)[3], int count,
                                        const Rect& clip, const Color& color, DrawMode drawMode,
                                        float tx, float ty, bool bilinear)
{
    MarkDrawn(source);
    // An empty list returns before the image is marked as changed.
    if (count <= 0)
        return;
    DrawTexturedTrianglesToPixels(source, triangles, count, clip.Intersection(ImageBounds(*this)),
                                  color, drawMode, GetPixels(), mWidth * 4,
                                  GetTargetPixelFormat(), tx, ty, bilinear);
    MarkPixelsChanged();
}

// Draws the source rectangle as two triangles. It is laid out around the origin, so the matrix
// turns and scales it about its middle, and x, y is where that middle lands before any shift in
// the matrix itself.
void MemoryImage::BltTransformedToPixels(Image* source, float x, float y, const Matrix3x3& matrix,
                                         const Rect& clip, const Color& color, DrawMode drawMode,
                                         const Rect& srcRect, uint32_t* target, int pitch,
                                         RasterPixelFormat format, bool bilinear)
{
    MemoryImage* src = AsMemoryImage(source);
    if (!src)
        return;
    float hw = srcRect.mWidth * 0.5f, hh = srcRect.mHeight * 0.5f;
    // Texture coordinates are fractions of the whole source, not of the rectangle: with a source
    // 64 wide, a rectangle at 16 that is 32 wide runs from 0.25 to 0.75.
    float uLeft = float(srcRect.mX) / src->mWidth;
    float uRight = float(srcRect.mX + srcRect.mWidth) / src->mWidth;
    float vTop = float(srcRect.mY) / src->mHeight;
    float vBottom = float(srcRect.mY + srcRect.mHeight) / src->mHeight;
    // Strip order: top left, top right, bottom left, bottom right. The two triangles share the
    // edge from top right to bottom left; listing the corners around the outline would make them
    // overlap and leave a gap.
    TexVertex v[4] = {{-hw, -hh, uLeft, vTop, 0xFFFFFFFF},
                      {hw, -hh, uRight, vTop, 0xFFFFFFFF},
                      {-hw, hh, uLeft, vBottom, 0xFFFFFFFF},
                      {hw, hh, uRight, vBottom, 0xFFFFFFFF}};
    for (TexVertex& p : v) {
        float px, py;
        matrix.TransformPoint(p.x, p.y, px, py);
        // Moves the corners by half a pixel, so that whole coordinates stand for pixel centres: 16
        // pixels centred on x = 8 run from -0.5 to 15.5. DrawTexturedTrianglesToPixels makes no
        // such shift.
        p.x = float(px + (x - 0.5));
        p.y = float(py + (y - 0.5));
    }
    RasterizeTriangleStrip(v, 4, src, color, drawMode, clip, target, pitch, format, bilinear,
                           false);
}

void MemoryImage::DrawTexturedTrianglesToPixels(Image* source, const TexVertex (*triangles)[3],
                                                int count, const Rect& clip, const Color& color,
                                                DrawMode drawMode, uint32_t* target, int pitch,
                                                RasterPixelFormat format, float tx, float ty,
                                                bool bilinear)
{
    MemoryImage* texture = AsMemoryImage(source);
    for (int i = 0; i < count; ++i) {
        TexVertex v[3];
        bool vertexColors = false;
        for (int k = 0; k < 3; ++k) {
            // Works on a copy, so the caller's triangles keep their positions and can be drawn
            // again with another offset.
            v[k] = triangles[i][k];
            v[k].x += tx;
            v[k].y += ty;
            // Decided for each triangle by itself: one vertex with a non-zero colour turns vertex
            // colours on for all three, and a triangle whose colours are all 0 is drawn without
            // them.
            vertexColors = vertexColors || v[k].color != 0;
        }
        RasterizeTriangleStrip(v, 3, texture, color, drawMode, clip, target, pitch, format,
                               bilinear, vertexColors);
    }
}

} // namespace Vrim
