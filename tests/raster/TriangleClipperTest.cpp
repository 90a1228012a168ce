/*
 * Runs ClipTriangleToRect and InterpolateClipVertexX on triangles whose cuts can be worked out by
 * hand. All tests but the colour one go through Clip, which passes three corners and a rectangle
 * and returns the polygon as a count and a list of pointers. A corner that survives is listed by
 * its own address, while a cut is a vertex the clipper made, so the tests compare addresses for
 * the first and coordinates for the second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raster/TriangleClipper.h"

using namespace Vrim;

namespace {

struct Clipped {
    int n;
    // Pointers, not copies: those to the caller's corners hold only as long as the corners live.
    const TexVertex* list[64];
};

Clipped Clip(const TexVertex& a, const TexVertex& b, const TexVertex& c, float left = 0,
             float right = 10, float top = 0, float bottom = 10)
{
    // Zeroed first, so an entry the clipper does not write reads as null.
    Clipped out{};
    const TexVertex* corners[3] = {&a, &b, &c};
    out.n = ClipTriangleToRect(corners, out.list, left, right, top, bottom);
    return out;
}

TEST(TriangleClipper, InsideComesBackUnchanged)
{
    // The corners lie on the rectangle's edges. An edge counts as inside, so nothing is cut and
    // the vertex pool stays unused.
    TexVertex a{0, 0, 0, 0, 1}, b{10, 0, 1, 0, 2}, c{5, 10, 0, 1, 3};
    Clipped r = Clip(a, b, c);
    ASSERT_EQ(r.n, 3);
    EXPECT_EQ(r.list[0], &a);
    EXPECT_EQ(r.list[1], &b);
    EXPECT_EQ(r.list[2], &c);
    EXPECT_EQ(r.list[3], nullptr);
    EXPECT_EQ(gClipVertexPool.count, 0);
}

TEST(TriangleClipper, TouchingInOneCornerGivesThreeCornersThere)
{
    TexVertex a{10, 10, 0, 0, 0}, b{20, 10, 0, 0, 0}, c{20, 20, 0, 0, 0};
    Clipped r = Clip(a, b, c);
    ASSERT_EQ(r.n, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.list[i]->x, 10);
        EXPECT_EQ(r.list[i]->y, 10);
    }
}

TEST(TriangleClipper, OneCornerBeyondTheLeftEdge)
{
    // a-b crosses x = 0 after 4 of its 10 pixels, so the cut is at 0.4: u is 0.4 there, and on c-a
    // y is 2 + 6 * 0.4 = 4.4.
    TexVertex a{-4, 2, 0, 0, 0}, b{6, 2, 1, 0, 0}, c{6, 8, 1, 1, 0};
    Clipped r = Clip(a, b, c);
    ASSERT_EQ(r.n, 4);
    // Polygon order: cut on a-b, b, c, cut on c-a.
    EXPECT_EQ(r.list[0]->x, 0);
    EXPECT_EQ(r.list[0]->y, 2);
    EXPECT_FLOAT_EQ(r.list[0]->u, 0.4f);
    EXPECT_EQ(r.list[1], &b);
    EXPECT_EQ(r.list[2], &c);
    EXPECT_EQ(r.list[3]->x, 0);
    EXPECT_FLOAT_EQ(r.list[3]->y, 2 + 6 * 0.4f);
}

TEST(TriangleClipper, TriangleAroundTheRectangleGivesItsCorners)
{
    TexVertex a{-50, -50, 0, 0, 0}, b{100, -50, 0, 0, 0}, c{-50, 100, 0, 0, 0};
    Clipped r = Clip(a, b, c, 2, 8, 3, 7);
    ASSERT_EQ(r.n, 4);
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        const TexVertex* p = r.list[i];
        EXPECT_TRUE(p->x == 2 || p->x == 8);
        EXPECT_TRUE(p->y == 3 || p->y == 7);
        // One bit per rectangle corner; 15 from four vertices means each turned up once.
        seen |= 1 << ((p->x == 8) * 2 + (p->y == 7));
    }
    EXPECT_EQ(seen, 15);
}

TEST(TriangleClipper, OverOneCornerOfTheRectangleGivesFive)
{
    // b-c is the line x + y = 19: it meets the right edge at (10, 9) and the bottom at (9, 10),
    // cutting off the corner (10, 10).
    TexVertex a{5, 5, 0, 0, 0}, b{14, 5, 0, 0, 0}, c{5, 14, 0, 0, 0};
    Clipped r = Clip(a, b, c);
    ASSERT_EQ(r.n, 5);
    const float want[5][2] = {{5, 5}, {10, 5}, {10, 9}, {9, 10}, {5, 10}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(r.list[i]->x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(r.list[i]->y, want[i][1]) << i;
    }
}

TEST(TriangleClipper, CutColourIsTruncated)
{
    // Halfway between the two, blue is 127.5 and is cut to 127 (0x7F).
    TexVertex black{-10, 0, 0, 0, 0xFF000000}, blue{10, 0, 0, 0, 0xFF0000FF};
    TexVertex target;
    InterpolateClipVertexX(black, blue, 0, target);
    EXPECT_EQ(target.color, 0xFF00007Fu);
    EXPECT_EQ(target.x, 0);
}

TEST(TriangleClipper, SharedEdgeIsCutAtTheSamePoint)
{
    TexVertex a{-3.7f, 1.3f, 0.1f, 0.2f, 0xFF102030}, b{7.9f, 8.1f, 0.9f, 0.7f, 0x80FFFFFF};
    TexVertex c{5, 0, 0, 0, 0}, d{0, 9, 0, 0, 0};
    Clipped r1 = Clip(a, b, c);
    // The cut of a-b at x = 0 lies near y = 3.47; the cut of c-a near 0.75.
    auto onAB = [](const TexVertex* p) { return p->x == 0 && p->y > 3 && p->y < 4; };
    TexVertex first{};
    for (int i = 0; i < r1.n; ++i)
        if (onAB(r1.list[i]))
            first = *r1.list[i];
    ASSERT_EQ(first.x, 0);
    // The same edge from the other end. The results must be equal to the last bit, or two
    // neighbouring triangles could leave a gap or overlap along it.
    Clipped r2 = Clip(b, a, d);
    bool found = false;
    for (int i = 0; i < r2.n; ++i) {
        const TexVertex* p = r2.list[i];
        if (onAB(p)) {
            EXPECT_EQ(p->y, first.y);
            found = true;
            EXPECT_EQ(p->u, first.u);
            EXPECT_EQ(p->v, first.v);
            EXPECT_EQ(p->color, first.color);
        }
    }
    EXPECT_TRUE(found);
}

TEST(TriangleClipper, CutsLandExactlyOnTheEdge)
{
    // Without this a cut a hair past the right edge reaches the column beyond the rectangle.
    TexVertex a{0.1f, 0.3f, 0, 0, 0}, b{1000.7f, 3.9f, 0, 0, 0}, c{0.2f, 799.3f, 0, 0, 0};
    for (float right : {799.0f, 800.0f, 333.0f, 517.0f}) {
        Clipped r = Clip(a, b, c, 0, right, 0, right);
        ASSERT_GE(r.n, 3);
        for (int i = 0; i < r.n; ++i) {
            EXPECT_LE(r.list[i]->x, right);
            EXPECT_LE(r.list[i]->y, right);
        }
    }
}

TEST(TriangleClipper, CornersThatAreNotFiniteGiveNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TexVertex ok1{1, 1, 0, 0, 0}, ok2{9, 2, 0, 0, 0};
    // NaN fails every ordered comparison, so tests against the edges alone could take it for a
    // corner inside. The bad corner is tried last and first.
    for (TexVertex bad : {TexVertex{nan, 5, 0, 0, 0}, TexVertex{5, nan, 0, 0, 0},
                          TexVertex{inf, 5, 0, 0, 0}, TexVertex{5, -inf, 0, 0, 0}}) {
        EXPECT_EQ(Clip(ok1, ok2, bad).n, 0);
        EXPECT_EQ(Clip(bad, ok1, ok2).n, 0);
    }
    // Texture coordinates may be anything; only the position decides.
    TexVertex odd{4, 8, nan, inf, 0};
    EXPECT_EQ(Clip(ok1, ok2, odd).n, 3);
}

TEST(TriangleClipper, EmptyRectangleGivesNothing)
{
    TexVertex a{0, 0, 0, 0, 0}, b{10, 0, 0, 0, 0}, c{0, 10, 0, 0, 0};
    // Two rectangles with their sides the wrong way round, then a proper one to the right of the
    // triangle.
    EXPECT_EQ(Clip(a, b, c, 5, 4, 0, 10).n, 0);
    EXPECT_EQ(Clip(a, b, c, 0, 10, 6, 2).n, 0);
    EXPECT_EQ(Clip(a, b, c, 20, 30, 0, 10).n, 0);
}

} // namespace
