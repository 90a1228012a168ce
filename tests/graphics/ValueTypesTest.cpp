/*
 * Pins down the arithmetic of the small value types: colour packing, rectangle intersection, 3x3
 * matrices and the 2D transform built on them. Matrix operations take effect in the order they are
 * called. Transform2D keeps simple sequences as separate parts and sets mComplex for those that do
 * not fit, so the tests check both the mode and the resulting matrix.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "graphics/Color.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"

using namespace Vrim;

TEST(ColorTest, FromArgbReadsZeroAlphaAsOpaqueUnlessExact)
{
    // A zero top byte is read as opaque, so plain 0xRRGGBB values work; passing true keeps the
    // zero.
    EXPECT_EQ(Color(0x00FF0000u), Color(255, 0, 0, 255));
    EXPECT_EQ(Color(0x00FF0000u, true), Color(255, 0, 0, 0));
    EXPECT_EQ(Color(0x80FFFFFFu), Color(255, 255, 255, 128));
    EXPECT_EQ(Color(0x80FFFFFFu, true), Color(255, 255, 255, 128));
    const int32_t row[3] = {1, 2, 3};
    EXPECT_EQ(Color(row), Color(1, 2, 3, 255));
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
}

TEST(ColorTest, ToArgbDoesNotMask)
{
    EXPECT_EQ(Color(255, 255, 255, 255).ToARGB(), 0xFFFFFFFFu);
    // Green 256 shifted left by 8 is 0x10000, which spills into red's lowest bit.
    EXPECT_EQ(Color(0, 256, 0, 0).ToARGB(), 0x00010000u);
    EXPECT_EQ(Color(0x12, 0x34, 0x56, 0x78).ToARGB(), 0x78123456u);
}

// An edge is the larger start or the smaller end. Sharing x = 10 gives width 10 - 10 = 0 and keeps
// the position; starting at 11 gives -1, and the whole result becomes zero.
TEST(RectTest, IntersectionKeepsTouchingEdgesAndZeroesDisjoint)
{
    struct Case {
        Rect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},  // shared edge
        {{0, 0, 10, 10}, {11, 0, 5, 5}, {0, 0, 0, 0}},   // one pixel apart
        {{0, 0, 10, 10}, {2, 2, 3, -1}, {0, 0, 0, 0}},   // negative size
        {{-5, -5, 10, 10}, {0, 0, 100, 100}, {0, 0, 5, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.Intersection(c.b), c.expected);
}

TEST(RectTest, RectDIntersectionWithFractionalEdges)
{
    RectD a(0.5, 0.5, 2.0, 2.0);
    // a ends at 2.5 in both directions, so the width is 2.5 - 2.5 = 0, while the height runs from
    // 0.5 to 1.0.
    RectD touch = a.Intersection(RectD(2.5, 0.0, 1.0, 1.0));
    EXPECT_DOUBLE_EQ(touch.mX, 2.5);
    EXPECT_DOUBLE_EQ(touch.mWidth, 0.0);
    EXPECT_DOUBLE_EQ(touch.mHeight, 0.5);
    RectD apart = a.Intersection(RectD(2.75, 0.0, 1.0, 1.0));
    EXPECT_EQ(apart.mX, 0.0);
    EXPECT_EQ(apart.mWidth, 0.0);
    RectD in = a.Intersection(RectD(1.25, 1.0, 0.5, 4.0));
    EXPECT_DOUBLE_EQ(in.mX, 1.25);
    EXPECT_DOUBLE_EQ(in.mY, 1.0);
    EXPECT_DOUBLE_EQ(in.mWidth, 0.5);
    EXPECT_DOUBLE_EQ(in.mHeight, 1.5);
}

namespace {
// Compares in row order, with the translation in entries 2 and 5. The list must not be longer than
// the nine entries, as the index is not checked.
void ExpectMatrix(const Matrix3x3& m, std::initializer_list<float> v)
{
    int i = 0;
    for (float e : v) {
        EXPECT_NEAR(m.m[i], e, 1e-6) << "entry " << i;
        ++i;
    }
}
} // namespace

TEST(Matrix3x3Test, OperationsApplyAfterWhatIsHeld)
{
    Matrix3x3 m;
    ExpectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    m.Scale(2, 3);
    m.Translate(10, 20);
    float x, y;
    // Scaling comes first: 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23. The other order would give 22 and
    // 63.
    m.TransformPoint(1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 12);
    EXPECT_FLOAT_EQ(y, 23);

    Matrix3x3 r;
    r.Rotate(float(M_PI / 2));
    r.TransformPoint(1, 0, x, y);
    EXPECT_NEAR(x, 0, 1e-6);
    // A positive angle takes (1, 0) to (0, -1), which is counter-clockwise on a screen whose y
    // grows downwards.
    EXPECT_NEAR(y, -1, 1e-6);

    // Multiply may write over its own operand.
    Matrix3x3 a;
    a.Translate(1, 2);
    a = a.Multiply(a);
    ExpectMatrix(a, {1, 0, 2, 0, 1, 4, 0, 0, 1});

    // The third component of 1 lets the translation (2, 4) act on the vector.
    const float in[3] = {1, 2, 1};
    float out[3];
    a.TransformVector(in, out);
    EXPECT_FLOAT_EQ(out[0], 3);
    EXPECT_FLOAT_EQ(out[1], 6);
    EXPECT_FLOAT_EQ(out[2], 1);
}

TEST(Transform2DTest, SimpleAndComplexModes)
{
    Transform2D t;
    ExpectMatrix(t.GetMatrix(), {1, 0, 0, 0, 1, 0, 0, 0, 1});

    t.Reset();
    t.Translate(10, 5);
    // A translation made before the rotation is held in mPreX and mPreY; one made after a scale,
    // as in the next block, goes to mPostX and mPostY.
    t.RotateDegrees(90);
    EXPECT_FALSE(t.mComplex);
    EXPECT_EQ(t.mPreX, 10);
    EXPECT_EQ(t.mPreY, 5);
    EXPECT_FLOAT_EQ(t.mRotation, 90 * 0.017453292f);

    t.Reset();
    t.Scale(2, 2);
    t.Translate(3, 4);
    EXPECT_FALSE(t.mComplex);
    EXPECT_EQ(t.mPostX, 3);
    EXPECT_EQ(t.mPostY, 4);
    ExpectMatrix(t.GetMatrix(), {2, 0, 3, 0, 2, 4, 0, 0, 1});

    t.Reset();
    t.Translate(1, 0);
    // The scale also acts on the earlier translation, 1 * 2 = 2, and this order sets mComplex.
    t.Scale(2, 2);
    EXPECT_TRUE(t.mComplex);
    ExpectMatrix(t.GetMatrix(), {2, 0, 2, 0, 2, 0, 0, 0, 1});

    t.Reset();
    t.Scale(-1, 1);
    EXPECT_FALSE(t.mComplex);
    t.Scale(-1, 1); // -1 x -1 is not -1: complex, with the same transform
    EXPECT_TRUE(t.mComplex);
    ExpectMatrix(t.GetMatrix(), {1, 0, 0, 0, 1, 0, 0, 0, 1});

    t.Reset();
    t.Scale(-2, 1);
    EXPECT_TRUE(t.mComplex);

    t.Reset();
    t.Scale(2, 2);
    t.RotateDegrees(45);
    EXPECT_TRUE(t.mComplex);
    // Built with the same calls in the same order, so falling back to the complex mode must not
    // change the result.
    Matrix3x3 expected;
    expected.Scale(2, 2);
    expected.Rotate(45 * 0.017453292f);
    const Matrix3x3& got = t.GetMatrix();
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(got.m[i], expected.m[i]);
}

TEST(Transform2DTest, RotationFollowsTranslationAsItsCentre)
{
    Transform2D t;
    // Moves the centre (5, 5) to the origin, turns, and moves back. (6, 5) goes to (1, 0), then
    // (-1, 0), then (4, 5), while the centre stays put.
    t.Translate(-5, -5);
    t.RotateRadians(float(M_PI));
    t.Translate(5, 5);
    EXPECT_FALSE(t.mComplex);
    float x, y;
    t.GetMatrix().TransformPoint(5, 5, x, y);
    EXPECT_NEAR(x, 5, 1e-5);
    EXPECT_NEAR(y, 5, 1e-5);
    t.GetMatrix().TransformPoint(6, 5, x, y);
    EXPECT_NEAR(x, 4, 1e-5);
    EXPECT_NEAR(y, 5, 1e-5);
}
