/*
 * Builds and applies 2D transforms held as 3 x 3 matrices. Translate, Rotate and Scale each start
 * from an identity matrix, fill in their terms and multiply it in front of the current one, so the
 * order of calls matters: Translate(10, 0) then Scale(2, 2) sends x = 0 to 20.
 */
#include "graphics/Matrix3x3.h"

#include <cmath>

namespace Vrim {

void Matrix3x3::SetIdentity()
{
    *this = Matrix3x3();
}

Matrix3x3 Matrix3x3::Multiply(const Matrix3x3& other) const
{
    Matrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i * 3 + j] =
                m[i * 3] * other.m[j] + m[i * 3 + 1] * other.m[3 + j] + m[i * 3 + 2] * other.m[6 + j];
    return r;
}

void Matrix3x3::TransformPoint(float x, float y, float& outX, float& outY) const
{
    float ox = m[0] * x + m[1] * y + m[2];
    float oy = m[3] * x + m[4] * y + m[5];
    outX = ox;
    outY = oy;
}

void Matrix3x3::TransformVector(const float in[3], float out[3]) const
{
    // The result is gathered in r first, so in and out may be the same array.
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i * 3] * in[0] + m[i * 3 + 1] * in[1] + m[i * 3 + 2] * in[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void Matrix3x3::CopyFrom(const Matrix3x3& other)
{
    *this = other;
}

void Matrix3x3::Translate(float tx, float ty)
{
    Matrix3x3 t;
    t.m[2] = tx;
    t.m[5] = ty;
    *this = t.Multiply(*this);
}

void Matrix3x3::Rotate(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    Matrix3x3 r;
    // A quarter turn sends (1, 0) to (0, -1), which is upwards where y grows downwards.
    r.m[0] = c;
    r.m[1] = s;
    r.m[3] = -s;
    r.m[4] = c;
    *this = r.Multiply(*this);
}

void Matrix3x3::Scale(float sx, float sy)
{
    Matrix3x3 s;
    s.m[0] = sx;
    s.m[4] = sy;
    *this = s.Multiply(*this);
}

} // namespace Vrim
