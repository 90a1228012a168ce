#pragma once
// A cubic curve from its two end points and a tangent offset at each end; the offsets stay
// relative to their ends when an owner moves an end point.

struct CurvePoint {
    float x = 0.0f;
    float y = 0.0f;
};

class BezierCurve {
public:
    BezierCurve(float x0, float y0, float dx0, float dy0, float x1, float y1, float dx1, float dy1)
        : mX0(x0), mY0(y0), mDx0(dx0), mDy0(dy0), mX1(x1), mY1(y1), mDx1(dx1), mDy1(dy1) {}
    virtual ~BezierCurve() = default;
    virtual BezierCurve* Clone() const;  // caller owns

    // Outside 0..1 the curve extrapolates.
    CurvePoint GetPoint(float t) const;
    // Writes the point into the outputs given; true when 0 <= t <= 1.
    bool GetPointChecked(float t, float* x, float* y) const;
    // The straight distance between the end points, used as the curve's length.
    float GetChordLength() const;

    float mX0, mY0;
    float mDx0, mDy0;
    float mX1, mY1;
    float mDx1, mDy1;
};
