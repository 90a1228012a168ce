/*
 * Evaluates a cubic curve by repeated linear interpolation between its control points.
 */
#include "game/effects/BezierCurve.h"

#include <cmath>

namespace {

// Each intermediate value is rounded to float, as the curve is evaluated step by step.
CurvePoint Lerp(CurvePoint p, CurvePoint q, float t)
{
    return {(q.x - p.x) * t + p.x, (q.y - p.y) * t + p.y};
}

}  // namespace

BezierCurve* BezierCurve::Clone() const { return new BezierCurve(*this); }

CurvePoint BezierCurve::GetPoint(float t) const
{
    // The inner control points are each end plus its own offset, so the end tangent runs from p2
    // to p3, against the offset. At t = 0.5 the points weigh 1/8, 3/8, 3/8 and 1/8.
    const CurvePoint p0{mX0, mY0}, p1{mX0 + mDx0, mY0 + mDy0}, p2{mX1 + mDx1, mY1 + mDy1}, p3{mX1, mY1};
    const CurvePoint a = Lerp(p0, p1, t), b = Lerp(p1, p2, t), c = Lerp(p2, p3, t);
    return Lerp(Lerp(a, b, t), Lerp(b, c, t), t);
}

bool BezierCurve::GetPointChecked(float t, float* x, float* y) const
{
    const CurvePoint p = GetPoint(t);
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
    return t >= 0.0f && t <= 1.0f;
}

float BezierCurve::GetChordLength() const
{
    const float dx = mX1 - mX0, dy = mY1 - mY0;
    return std::sqrt(dx * dx + dy * dy);
}
