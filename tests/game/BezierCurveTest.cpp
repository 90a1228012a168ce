// The cubic curve against its Bernstein form, its straight special case, the checked lookup and
// the chord length.
#include <gtest/gtest.h>

#include <memory>

#include "game/effects/BezierCurve.h"

namespace {

// The Bernstein form of the cubic in double precision.
void Reference(const BezierCurve& c, double t, double& x, double& y)
{
    const double p[4][2] = {{c.mX0, c.mY0},
                            {double(c.mX0) + c.mDx0, double(c.mY0) + c.mDy0},
                            {double(c.mX1) + c.mDx1, double(c.mY1) + c.mDy1},
                            {c.mX1, c.mY1}};
    const double u = 1.0 - t;
    const double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    x = y = 0.0;
    for (int i = 0; i < 4; ++i) {
        x += w[i] * p[i][0];
        y += w[i] * p[i][1];
    }
}

TEST(BezierCurve, PointsFollowTheCubicAndExtrapolate)
{
    const BezierCurve curves[] = {{10, 20, 30, -40, 200, 120, -60, 10},
                                  {-5, 7, 0.5f, 90, 3, -80, 25, 25},
                                  {400, 300, -400, 0, 0, 0, 0, 300}};
    for (const BezierCurve& curve : curves) {
        for (double t : {0.0, 0.1, 0.25, 0.5, 0.7, 0.99, 1.0, -0.3, 1.4}) {
            double x, y;
            Reference(curve, t, x, y);
            const CurvePoint p = curve.GetPoint(float(t));
            EXPECT_NEAR(p.x, x, 1e-3) << t;
            EXPECT_NEAR(p.y, y, 1e-3) << t;
        }
        EXPECT_EQ(curve.GetPoint(0).x, curve.mX0);
        EXPECT_EQ(curve.GetPoint(1).y, curve.mY1);
    }
}

TEST(BezierCurve, WithoutTangentsItIsTheSegmentTraversedUnevenly)
{
    const BezierCurve curve(100, 50, 0, 0, 300, 250, 0, 0);
    // Along the segment, the fraction covered is 3t^2 - 2t^3.
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const float f = 3 * t * t - 2 * t * t * t;
        const CurvePoint p = curve.GetPoint(t);
        EXPECT_NEAR(p.x, 100 + 200 * f, 1e-3) << t;
        EXPECT_NEAR(p.y, 50 + 200 * f, 1e-3) << t;
    }
    EXPECT_NEAR(curve.GetPoint(0.25f).x, 131.25f, 1e-3);  // not a quarter of the way
}

TEST(BezierCurve, CheckedLookupWritesTheOutputsGivenAndTellsTheRange)
{
    const BezierCurve curve(0, 0, 10, 0, 100, 100, 0, -10);
    float x = -1, y = -1;
    EXPECT_TRUE(curve.GetPointChecked(1.0f, &x, &y));
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 100.0f);
    EXPECT_TRUE(curve.GetPointChecked(0.0f, &x, nullptr));
    EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(curve.GetPointChecked(1.0001f, nullptr, &y));
    EXPECT_GT(y, 100.0f);  // the extrapolated point is still written
    EXPECT_FALSE(curve.GetPointChecked(-0.01f, &x, &y));
    EXPECT_LT(x, 0.0f);
}

TEST(BezierCurve, ChordLengthAndCloneFollowTheEnds)
{
    BezierCurve curve(1, 2, 50, 50, 4, 6, -50, 50);
    EXPECT_FLOAT_EQ(curve.GetChordLength(), 5.0f);
    std::unique_ptr<BezierCurve> copy(curve.Clone());
    // Moving an end keeps its tangent offset relative to it.
    curve.mX1 = 34;
    curve.mY1 = 46;
    EXPECT_FLOAT_EQ(curve.GetChordLength(), 55.0f);
    EXPECT_FLOAT_EQ(copy->GetChordLength(), 5.0f);
    double x, y;
    Reference(curve, 0.5, x, y);
    EXPECT_NEAR(curve.GetPoint(0.5f).x, x, 1e-4);
    EXPECT_NEAR(curve.GetPoint(0.5f).y, y, 1e-4);
}

}  // namespace
