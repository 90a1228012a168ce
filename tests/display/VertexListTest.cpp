// The screen-space vertex list and the polygon clipping shared by the renderer's primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "display/D3DVertex.h"

namespace {

using Vrim::TLVertex;
using Vrim::VertexList;

// Members not set here keep whatever a freshly declared TLVertex holds. The clipping tests by
// texture pass 0, 0 as position, since only tu and tv matter there.
TLVertex At(float x, float y, float u = 0, float v = 0, uint32_t color = 0xFFFFFFFF)
{
    TLVertex t;
    t.sx = x;
    t.sy = y;
    t.tu = u;
    t.tv = v;
    t.color = color;
    return t;
}

TEST(VertexList, GrowsOntoTheHeapOnlyPastItsInnerRoom)
{
    VertexList list;
    for (int i = 0; i < 100; ++i)
        list.Add(At(float(i), 0));
    EXPECT_FALSE(list.OnHeap());
    EXPECT_EQ(list.Capacity(), 100);
    // The 101st vertex is the first that the inner room cannot take, so this one call moves the
    // list to the heap and raises its capacity from 100 to 200.
    list.Add(At(100, 0));
    EXPECT_TRUE(list.OnHeap());
    EXPECT_EQ(list.Capacity(), 200);
    for (int i = 101; i < 150; ++i)
        list.Add(At(float(i), 0));
    ASSERT_EQ(list.Count(), 150);
    // Vertices 0 to 99 were added before the move and the rest after it, so the check spans both
    // sides of the growth.
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(list[i].sx, float(i));
    VertexList copy = list;
    EXPECT_EQ(copy.Count(), 150);
    EXPECT_EQ(copy[149].sx, 149.0f);
}

TEST(VertexList, InterpolationMovesPositionTextureAndEachColourChannel)
{
    const TLVertex a = At(-10, 4, 0, 1, 0xFF000000);
    const TLVertex b = At(10, 8, 1, 0, 0x00FFFFFF);
    const TLVertex m = Vrim::InterpolateTLVertex(a, b, 0.5f);
    EXPECT_EQ(m.sx, 0.0f);
    EXPECT_EQ(m.sy, 6.0f);
    EXPECT_EQ(m.tu, 0.5f);
    EXPECT_EQ(m.tv, 0.5f);
    // Each channel runs between 0 and 255 and halves to 127.5, cut to 0x7F. Blending the colours
    // as single 32-bit numbers would give 0x7FFFFFFF instead.
    EXPECT_EQ(m.color, 0x7F7F7F7Fu);
    EXPECT_EQ(m.rhw, 1.0f);
    // Equal end colours must survive a fraction such as 0.3 exactly; a truncated 254.99 would
    // darken a plain polygon.
    EXPECT_EQ(Vrim::InterpolateTLVertex(a, At(0, 0, 0, 0, 0xFF000000), 0.3f).color, 0xFF000000u);
}

TEST(VertexList, EdgeStepsKeepTheLimitOnTheirOwnSide)
{
    VertexList out;
    // An edge from -10 to 10 cut at 0 meets it halfway.
    Vrim::ClipEdgeKeepAtLeast(0, 0.0f, At(-10, 0, 0, 0), At(10, 0, 1, 1), out);
    // An edge adds its crossing and then its end vertex, never its start, which is left to the
    // edge before it.
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out[0].sx, 0.0f);
    EXPECT_EQ(out[0].tu, 0.5f);
    EXPECT_EQ(out[0].tv, 0.5f);
    EXPECT_EQ(out[1].sx, 10.0f);

    // On the limit: inside when kept at least, outside when kept below.
    out.Clear();
    Vrim::ClipEdgeKeepAtLeast(0, 5.0f, At(5, 0), At(6, 0), out);
    EXPECT_EQ(out.Count(), 1);
    out.Clear();
    Vrim::ClipEdgeKeepBelow(0, 5.0f, At(5, 0), At(6, 0), out);
    EXPECT_EQ(out.Count(), 0);
    out.Clear();
    Vrim::ClipEdgeKeepBelow(0, 5.0f, At(4, 0), At(5, 0), out);
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out[0].sx, 5.0f);
    EXPECT_EQ(Vrim::TLVertexComponent(At(1, 2, 3, 4), 7), 0.0f);
}

// Since each edge adds its end, beginning with the edge from last to first puts vertex 0 first.
// Beginning with 0 to 1 would rotate the result to 5, 3, 1.
TEST(VertexList, APolygonWhollyInsideKeepsItsVerticesInOrder)
{
    VertexList in, out;
    in.Add(At(1, 1));
    in.Add(At(5, 1));
    in.Add(At(3, 4));
    Vrim::ClipPolygonKeepAtLeast(0, 0.0f, in, out);
    ASSERT_EQ(out.Count(), 3);
    // The first edge stepped runs from the last vertex to the first.
    EXPECT_EQ(out[0].sx, 1.0f);
    EXPECT_EQ(out[1].sx, 5.0f);
    EXPECT_EQ(out[2].sx, 3.0f);
}

bool InsidePolygon(const VertexList& p, double x, double y, bool byTexture)
{
    // Even-odd rule.
    bool inside = false;
    for (int i = 0, j = p.Count() - 1; i < p.Count(); j = i++) {
        const double xi = byTexture ? p[i].tu : p[i].sx, yi = byTexture ? p[i].tv : p[i].sy;
        const double xj = byTexture ? p[j].tu : p[j].sx, yj = byTexture ? p[j].tv : p[j].sy;
        // The first test is true only when the ends lie on different sides of y, so a horizontal
        // edge never reaches the division. A vertex exactly at y counts as not above, so a ray
        // through it is not counted twice where the outline passes from one side to the other.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    // A segment of no length takes t = 0, which measures the distance to its single point.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Works on texture coordinates and expects three vertices. The square's sides are taken as endless
// lines, so points beyond its corners can count as near too.
bool NearAnEdge(const VertexList& triangle, double x, double y)
{
    double d = std::min({std::fabs(x), std::fabs(x - 1), std::fabs(y), std::fabs(y - 1)});
    for (int i = 0, j = 2; i < 3; j = i++)
        d = std::min(d, SegmentDistance(x, y, triangle[i].tu, triangle[i].tv, triangle[j].tu,
                                        triangle[j].tv));
    return d < 1e-4;
}

// Random triangles cut to the unit square of their texture coordinates: a sample point lies in
// the result exactly when it lies in the triangle and in the square.
TEST(VertexList, UnitSquareClipAgreesWithPointSamplingOfTriangleAndSquare)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-1.5f, 2.5f);
    for (int n = 0; n < 200; ++n) {
        VertexList triangle;
        for (int k = 0; k < 3; ++k)
            triangle.Add(At(0, 0, coord(rng), coord(rng)));
        // The clip works in place, and the uncut triangle is still needed for the expected answer.
        VertexList clipped = triangle;
        Vrim::ClipPolygonToUnitSquare(clipped);
        for (const TLVertex& v : [&] {
                 std::vector<TLVertex> all;
                 for (int i = 0; i < clipped.Count(); ++i)
                     all.push_back(clipped[i]);
                 return all;
             }()) {
            EXPECT_GE(v.tu, -1e-5f);
            EXPECT_LE(v.tu, 1.0f + 1e-5f);
            EXPECT_GE(v.tv, -1e-5f);
            EXPECT_LE(v.tv, 1.0f + 1e-5f);
        }
        // The uneven start and step keep samples off the square's sides: around 0, y goes from
        // -0.0367 to 0.0364.
        for (double y = -0.987; y < 2.0; y += 0.0731) {
            for (double x = -0.991; x < 2.0; x += 0.0737) {
                const bool inSquare = x >= 0 && x < 1 && y >= 0 && y < 1;
                const bool want = inSquare && InsidePolygon(triangle, x, y, true);
                const bool got = clipped.Count() >= 3 && InsidePolygon(clipped, x, y, true);
                if (want != got && NearAnEdge(triangle, x, y))
                    continue; // within a hair of an edge a point may fall either way
                ASSERT_EQ(got, want) << n << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
