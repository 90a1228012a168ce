#pragma once
#include "graphics/Matrix3x3.h"

namespace Vrim {

// A pre-translation, at most one scale or rotation, and a post-translation, kept as parameters
// so that simple cases can be drawn without a matrix; anything else switches to complex mode,
// where every operation goes to the matrix, until Reset.
class Transform2D {
public:
    Transform2D() { Reset(); }

    void Reset();
    void Translate(float x, float y);
    void RotateRadians(float angle);
    void RotateDegrees(float degrees);
    void Scale(float sx, float sy);
    void UpdateMatrix();
    const Matrix3x3& GetMatrix();

    Matrix3x3 mMatrix;
    bool mDirty = true;
    bool mComplex = false;
    bool mRotated = false;
    bool mScaled = false;
    float mPreX = 0, mPreY = 0;
    float mPostX = 0, mPostY = 0;
    float mScaleX = 1.0f, mScaleY = 1.0f;
    float mRotation = 0;
};

} // namespace Vrim
