/*
 * Row-vector arithmetic against a 4x4 matrix, plus lengths and normalisation. Each transform reads
 * its input into locals and builds the result in a local before storing it, so out may be the
 * input itself. The three-component transforms differ in whether the translation row is added, and
 * all of them store w = 0.
 */
#include "core/maths/VnVector4.h"

#include <cmath>

#include "core/maths/VnMatrix44.h"

float VnVector4::Length3() const { return std::sqrt(LengthSq3()); }

void VnVector4::MulMatrix(VnVector4& out, const VnVector4& vec, const VnMatrix44& mat)
{
    const float fX = vec.x, fY = vec.y, fZ = vec.z, fW = vec.w;
    VnVector4 r;
    for (int c = 0; c < 4; ++c) {
        float f = fX * mat.vRowX.v[c];
        f += fY * mat.vRowY.v[c];
        f += fZ * mat.vRowZ.v[c];
        f += fW * mat.vTran.v[c];
        r.v[c] = f;
    }
    out = r;
}

void VnTransformPoint(VnVector4& out, const VnVector4& point, const VnMatrix44& mat)
{
    const float fX = point.x, fY = point.y, fZ = point.z;
    VnVector4 r;
    for (int c = 0; c < 3; ++c) {
        float f = fX * mat.vRowX.v[c];
        f += fY * mat.vRowY.v[c];
        f += fZ * mat.vRowZ.v[c];
        f += mat.vTran.v[c];
        r.v[c] = f;
    }
    // The loop fills only three elements and the default constructor sets none, so w has to be
    // written here.
    r.w = 0.0f;
    out = r;
}

void VnVector3::TransformPoint(VnVector4& out, const VnMatrix44& mat) const { VnTransformPoint(out, *this, mat); }

void VnVector3::TransformNormal(VnVector4& out, const VnMatrix44& mat) const
{
    const float fX = x, fY = y, fZ = z;
    VnVector4 r;
    for (int c = 0; c < 3; ++c) {
        float f = fX * mat.vRowX.v[c];
        f += fY * mat.vRowY.v[c];
        f += fZ * mat.vRowZ.v[c];
        r.v[c] = f;
    }
    r.w = 0.0f;
    out = r;
}

void VnVector3::InverseRotate(VnVector4& out, const VnMatrix44& mat) const
{
    const VnVector4 vIn(x, y, z, 0.0f);
    VnVector4 r;
    // Dotting with rows instead of columns undoes TransformNormal when the rows are orthonormal.
    // If row 0 is (0, 1, 0), then (1, 0, 0) rotates to (0, 1, 0), whose dot with row 0 gives x = 1
    // again.
    for (int i = 0; i < 3; ++i) r.v[i] = vIn.Dot3(mat.Row(i));
    r.w = 0.0f;
    out = r;
}

void VnVector3::Normalise(VnVector4& vec)
{
    const float fLength = vec.Length3();
    if (fLength > VN_EPSILON) {
        vec.x /= fLength;
        vec.y /= fLength;
        vec.z /= fLength;
    } else {
        // Degenerate (or NaN) direction: the zero vector rather than inf/NaN.
        vec.x = vec.y = vec.z = 0.0f;
    }
}

void VnVector3::Normalize(VnVector4& out)
{
    const float fLength = std::sqrt(x * x + y * y + z * z);
    // Only an exact zero is excluded here, unlike in Normalise: a vector of length 1e-8 is still
    // scaled to unit length.
    if (fLength != 0.0f) {
        const float fInverse = 1.0f / fLength;
        x *= fInverse, y *= fInverse, z *= fInverse;
    }
    // Stored last, so passing the vector itself as out leaves the lengths in it, not the
    // direction.
    out = VnVector4(fLength, fLength, fLength, 0.0f);
}

VnVector3& VnVector3::Normalise()
{
    Normalise(*this);
    return *this;
}
