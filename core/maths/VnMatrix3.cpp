/*
 * Multiplies and transposes 3x3 matrices in place and turns a rotation matrix into a rotation
 * vector, the unit axis times the angle in radians. The extraction gets the cosine of the angle
 * from the trace, then chooses by it: zero, the antisymmetric part, or the diagonal close to a
 * half turn.
 */
#include "core/maths/VnMatrix3.h"

#include <cmath>

namespace
{

constexpr float kPi = 3.1415927f;
constexpr float kNearOne = 0.9999f;

// acos and sqrt of values that rounding may push just outside their domain.
float SafeAcos(float f)
{
    if (f > 1.0f) f = 1.0f;
    if (f < -1.0f) f = -1.0f;
    return std::acos(f);
}

float SafeSqrt(float f) { return f > 0.0f ? std::sqrt(f) : 0.0f; }

} // namespace

VnMatrix3& VnMatrix3::Multiply(const VnMatrix3& a, const VnMatrix3& b)
{
    // Built in a local, so that a or b may be this matrix itself.
    VnMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
        r.m[i][3] = 0.0f;
    }
    *this = r;
    return *this;
}

VnMatrix3& VnMatrix3::Transpose()
{
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            const float f = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = f;
        }
        m[i][3] = 0.0f;
    }
    return *this;
}

void VnMatrix3::GetRotationVector(VnVector4& out) const
{
    // The trace of a rotation is 1 + 2 cos(angle): a quarter turn has trace 1, so k = 0.
    const float k = (m[0][0] + m[1][1] + m[2][2] - 1.0f) * 0.5f;
    out.w = 0.0f;
    // Also catches k rounded above 1, where acos gives NaN, and k = 1, where the division below
    // would be by zero.
    if (k >= 1.0f) {
        out.x = out.y = out.z = 0.0f;
        return;
    }
    if (k >= -kNearOne) {
        // The differences below are 2 sin(angle) times the axis, so f swaps that factor for the
        // angle; for a quarter turn f = 0.785 and a difference of 2 gives 1.571.
        const float f = std::acos(k) / (2.0f * std::sqrt(1.0f - k * k));
        out.x = f * (m[1][2] - m[2][1]);
        out.y = f * (m[2][0] - m[0][2]);
        out.z = f * (m[0][1] - m[1][0]);
        return;
    }
    // The angle is near pi: the antisymmetric part vanishes, so the axis is
    // read from the diagonal.
    if (m[0][0] > kNearOne) {
        out.x = kPi;
        out.y = 0.0f;
        out.z = 0.0f;
    } else if (m[1][1] > kNearOne) {
        out.x = 0.0f;
        out.y = kPi;
        out.z = 0.0f;
    } else if (m[2][2] > kNearOne) {
        out.x = 0.0f;
        out.y = 0.0f;
        out.z = kPi;
    } else if (m[0][0] < -kNearOne) {
        // The axis is square to x. At a half turn m[1][1] is cos(2h) for an axis at angle h from
        // y; the sign of m[1][2] tells whether y and z agree.
        const float h = SafeAcos(m[1][1]) * 0.5f;
        out.x = 0.0f;
        out.y = kPi * std::cos(h);
        out.z = kPi * std::sin(h);
        if (m[1][2] < 0.0f) out.z = -out.z;
    } else if (m[1][1] < -kNearOne) {
        const float h = SafeAcos(m[2][2]) * 0.5f;
        out.x = kPi * std::sin(h);
        out.y = 0.0f;
        out.z = kPi * std::cos(h);
        if (m[2][0] < 0.0f) out.x = -out.x;
    } else if (m[2][2] < -kNearOne) {
        const float h = SafeAcos(m[0][0]) * 0.5f;
        out.x = kPi * std::cos(h);
        out.y = kPi * std::sin(h);
        out.z = 0.0f;
        if (m[0][1] < 0.0f) out.y = -out.y;
    } else {
        // At a half turn each diagonal element is 2n * n - 1 for axis component n: -1/3 gives n =
        // 0.577. Opposite axes mean the same half turn, so x is taken as positive and y and z get
        // their signs relative to it.
        out.x = kPi * SafeSqrt((m[0][0] + 1.0f) * 0.5f);
        out.y = kPi * SafeSqrt((m[1][1] + 1.0f) * 0.5f);
        out.z = kPi * SafeSqrt((m[2][2] + 1.0f) * 0.5f);
        if (m[1][0] + m[0][1] <= 0.0f) out.y = -out.y;
        if (m[2][0] + m[0][2] <= 0.0f) out.z = -out.z;
    }
}
