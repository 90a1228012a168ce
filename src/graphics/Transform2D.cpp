/*
 * Collects moves, turns and scales as plain numbers, from which UpdateMatrix builds the matrix on
 * demand. mDirty marks the matrix as behind those numbers. In complex mode it stays false, so
 * UpdateMatrix does not rebuild over operations applied straight to the matrix.
 */
#include "graphics/Transform2D.h"

namespace Vrim {

void Transform2D::Reset()
{
    mDirty = true;
    mComplex = false;
    mRotated = false;
    mScaled = false;
    mPreX = mPreY = 0;
    mPostX = mPostY = 0;
    mScaleX = mScaleY = 1.0f;
    mRotation = 0;
}

void Transform2D::Translate(float x, float y)
{
    if (mComplex) {
        mMatrix.Translate(x, y);
        return;
    }
    mDirty = true;
    if (!mRotated && !mScaled) {
        mPreX += x;
        mPreY += y;
    } else {
        mPostX += x;
        mPostY += y;
    }
}

void Transform2D::RotateRadians(float angle)
{
    if (mComplex) {
        mMatrix.Rotate(angle);
    } else if (!mScaled) {
        mRotation += angle;
        mDirty = true;
        mRotated = true;
    } else {
        mComplex = true;
        // Brings the earlier parameters into the matrix before the new turn is applied to it.
        UpdateMatrix();
        mMatrix.Rotate(angle);
    }
}

void Transform2D::RotateDegrees(float degrees)
{
    const float kRadiansPerDegree = 0.017453292f;
    RotateRadians(degrees * kRadiansPerDegree);
}

void Transform2D::Scale(float sx, float sy)
{
    if (mComplex) {
        mMatrix.Scale(sx, sy);
        return;
    }
    // A negative sx stays simple just when the product is -1: from 1, -1 passes but -2 goes to the
    // matrix.
    bool staysSimple = !mRotated && mPreX == 0 && mPreY == 0 &&
                       (sx >= 0 || sx * mScaleX == -1.0f) && sy >= 0;
    if (staysSimple) {
        mScaleX *= sx;
        mScaleY *= sy;
        mDirty = true;
        mScaled = true;
    } else {
        mComplex = true;
        UpdateMatrix();
        mMatrix.Scale(sx, sy);
    }
}

void Transform2D::UpdateMatrix()
{
    if (!mDirty)
        return;
    mMatrix.SetIdentity();
    mMatrix.m[2] = mPreX;
    mMatrix.m[5] = mPreY;
    mDirty = false;
    if (mScaled) {
        // Plain assignment is enough: Scale keeps factors as parameters just while the
        // pre-translation is zero, and later moves go to mPostX and mPostY.
        mMatrix.m[0] = mScaleX;
        mMatrix.m[4] = mScaleY;
    } else if (mRotated) {
        mMatrix.Rotate(mRotation);
    }
    if (mPostX != 0 || mPostY != 0)
        mMatrix.Translate(mPostX, mPostY);
}

const Matrix3x3& Transform2D::GetMatrix()
{
    UpdateMatrix();
    return mMatrix;
}

} // namespace Vrim
