#pragma once

namespace Vrim {

// Row-major 3 x 3 float matrix acting on column vectors (x, y, 1).
struct Matrix3x3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    void SetIdentity();
    // this x other; safe when the result is assigned over either operand.
    Matrix3x3 Multiply(const Matrix3x3& other) const;
    void TransformPoint(float x, float y, float& outX, float& outY) const;
    void TransformVector(const float in[3], float out[3]) const;
    void CopyFrom(const Matrix3x3& other);
    // Each of these applies after what the matrix already holds (left-multiplies).
    void Translate(float tx, float ty);
    void Rotate(float angle);
    void Scale(float sx, float sy);
};

} // namespace Vrim
