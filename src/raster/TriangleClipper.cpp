/*
 * Clips a triangle to a rectangle by four passes, one per side, each reading a null-ended list of
 * corner pointers and writing another. Kept corners still point at the caller's vertices, while
 * corners made by a cut live in the thread's pool, so a result depends on both. Only
 * ClipTriangleToRect empties the pool; passes called on their own keep adding to it.
 */
#include "raster/TriangleClipper.h"

#include <cmath>
#include <cstdint>

namespace Vrim {

thread_local ClipVertexPool gClipVertexPool;

namespace {

// Each channel is mixed alone and its fraction dropped: halfway from 0 to 255 is 127.5, stored as
// 127.
uint32_t LerpColor(uint32_t o, uint32_t i, double t)
{
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        double oc = double((o >> shift) & 0xFF), ic = double((i >> shift) & 0xFF);
        out |= (uint32_t(int32_t(oc + t * (ic - oc))) & 0xFF) << shift;
    }
    return out;
}

float Lerp(float o, float i, double t) { return float(double(o) + t * (double(i) - double(o))); }

// t is the fraction of the way from outside to inside: from x = -10 to x = 30 with c = 0 it is 10
// / 40 = 0.25, and u, v and colour move by the same quarter. The two ends must differ in the
// clipped coordinate, or the division is by zero; ClipPass ensures this by cutting only edges
// whose ends lie on different sides.
template <bool Vertical>
void Interpolate(const TexVertex& outside, const TexVertex& inside, float c, TexVertex& target)
{
    const float oc = Vertical ? outside.y : outside.x;
    const float ic = Vertical ? inside.y : inside.x;
    const double t = (double(c) - double(oc)) / (double(ic) - double(oc));
    target.x = Lerp(outside.x, inside.x, t);
    target.y = Lerp(outside.y, inside.y, t);
    // Exactly on the line: a hair beyond it would reach a column or row past the clip rectangle.
    (Vertical ? target.y : target.x) = c;
    target.u = Lerp(outside.u, inside.u, t);
    target.v = Lerp(outside.v, inside.v, t);
    target.color = LerpColor(outside.color, inside.color, t);
}

// Input and output must be separate arrays: one step can write two references, which would
// overwrite corners not yet read.
template <bool Vertical, bool Greater>
int ClipPass(const TexVertex* const* input, const TexVertex** output, float c)
{
    // A corner on the line counts as inside. If its neighbour is outside, that edge is still cut,
    // at the same place, so a list can hold coincident corners.
    auto inside = [c](const TexVertex* p) {
        const float v = Vertical ? p->y : p->x;
        return Greater ? v >= c : v <= c;
    };
    int n = 0;
    while (input[n])
        ++n;
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const TexVertex* a = input[i];
        const TexVertex* b = input[i + 1 < n ? i + 1 : 0];
        const bool aIn = inside(a), bIn = inside(b);
        // Corner first, then cut, keeps the winding. With A and C inside and B outside, the output
        // is A, the cut on AB, the cut on BC, then C.
        if (aIn)
            output[written++] = a;
        if (aIn != bIn) {
            // A line crosses a convex polygon at most twice, so four passes take at most 8 entries
            // after a reset.
            TexVertex& cut = gClipVertexPool.entries[gClipVertexPool.count++];
            Interpolate<Vertical>(aIn ? *b : *a, aIn ? *a : *b, c, cut);
            output[written++] = &cut;
        }
    }
    output[written] = nullptr;
    return written;
}

} // namespace

void InterpolateClipVertexX(const TexVertex& outside, const TexVertex& inside, float c,
                            TexVertex& target)
{
    Interpolate<false>(outside, inside, c, target);
}

void InterpolateClipVertexY(const TexVertex& outside, const TexVertex& inside, float c,
                            TexVertex& target)
{
    Interpolate<true>(outside, inside, c, target);
}

int ClipPolygonLeft(const TexVertex* const* input, const TexVertex** output, float c)
{
    return ClipPass<false, true>(input, output, c);
}

int ClipPolygonRight(const TexVertex* const* input, const TexVertex** output, float c)
{
    return ClipPass<false, false>(input, output, c);
}

// y grows downwards, so the top side keeps the larger values, as the left side does for x.
int ClipPolygonTop(const TexVertex* const* input, const TexVertex** output, float c)
{
    return ClipPass<true, true>(input, output, c);
}

int ClipPolygonBottom(const TexVertex* const* input, const TexVertex** output, float c)
{
    return ClipPass<true, false>(input, output, c);
}

int ClipTriangleToRect(const TexVertex* const corners[3], const TexVertex** result, float left,
                       float right, float top, float bottom)
{
    gClipVertexPool.count = 0;
    // Set before the corner checks, so that an early return also leaves an empty list.
    result[0] = nullptr;
    // A NaN corner is outside every edge and its cuts are NaN again; an infinite one cuts to NaN.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(corners[i]->x) || !std::isfinite(corners[i]->y))
            return 0;
    // Every pass on a convex polygon adds at most one corner, so 64 entries are never reached.
    const TexVertex* triangle[4] = {corners[0], corners[1], corners[2], nullptr};
    // The passes alternate between work and result; being four, they end in result.
    const TexVertex* work[ClipVertexPool::kSize];
    if (ClipPolygonLeft(triangle, work, left) < 3)
        return result[0] = nullptr, 0;
    if (ClipPolygonRight(work, result, right) < 3)
        return result[0] = nullptr, 0;
    // By now result holds the list of an earlier pass, so a failure here must empty it again.
    if (ClipPolygonTop(result, work, top) < 3)
        return result[0] = nullptr, 0;
    int n = ClipPolygonBottom(work, result, bottom);
    if (n < 3)
        return result[0] = nullptr, 0;
    return n;
}

} // namespace Vrim
