// Row-major 4x4 matrices. Rows 0, 1 and 2 are the X, Y and Z axes (rotation
// and scale), row 3 the translation; the fourth column is (0, 0, 0, 1) for
// transforms. Vectors are row vectors multiplied on the left: v' = v M.
// At(r, c) is the element of row r and column c.
#pragma once

#include "core/maths/VnVector4.h"

class VnQuaternion;

class VnMatrix44
{
public:
    VnVector4 vRowX;
    VnVector4 vRowY;
    VnVector4 vRowZ;
    VnVector4 vTran;

    VnMatrix44() = default; // uninitialised, like every maths record
    constexpr VnMatrix44(const VnVector4& rowX, const VnVector4& rowY, const VnVector4& rowZ, const VnVector4& tran)
        : vRowX(rowX), vRowY(rowY), vRowZ(rowZ), vTran(tran)
    {}

    static constexpr VnMatrix44 MakeIdentity()
    {
        return VnMatrix44({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    }

    VnVector4& Row(int r) { return this->*s_apRows[r]; }
    const VnVector4& Row(int r) const { return this->*s_apRows[r]; }
    float& At(int r, int c) { return (this->*s_apRows[r]).v[c]; }
    float At(int r, int c) const { return (this->*s_apRows[r]).v[c]; }

    bool operator==(const VnMatrix44& o) const
    {
        return vRowX == o.vRowX && vRowY == o.vRowY && vRowZ == o.vRowZ && vTran == o.vTran;
    }
    bool operator!=(const VnMatrix44& o) const { return !(*this == o); }

    VnMatrix44& SetIdentity();
    VnMatrix44& SetZero();

    // this = a b (apply a, then b, to a row vector). Safe when this is a or b.
    VnMatrix44& Multiply(const VnMatrix44& a, const VnMatrix44& b);
    VnMatrix44 operator*(const VnMatrix44& o) const;
    VnMatrix44& Transpose();

    // Full inverse by cofactors into out. Returns 0 and leaves out unchanged
    // when the matrix is singular.
    int Inverse(VnMatrix44& out) const;

    // Identity rotation rows and the translation row (x, y, z, 1).
    VnMatrix44& SetTranslation(float fX, float fY, float fZ);

    // Affine inverse: the 3x3 part by cofactors over its determinant, the
    // fourth column (0, 0, 0, 1), the translation row = -old translation times
    // the new 3x3 part. A singular 3x3 part is taken as the identity (only the
    // translation is undone) and 0 is returned; otherwise 1.
    int InvertAffine();                       // in place
    int InverseAffine(VnMatrix44& out) const; // out may be this matrix

    // Gram-Schmidt on the three axis rows: normalise X, remove its part from Y
    // and normalise, remove both from Z and normalise. Nothing changes when
    // an axis has (or would get) zero length. Returns 1 when it changed.
    int Orthonormalise3x3();

    // Whole matrix: rotation from Euler angles in degrees (R = Rx Ry Rz for
    // column vectors, stored row by row), translation 0.
    VnMatrix44& SetRotationEuler(float fX, float fY, float fZ);
    // The rotation rows only, angles in radians; row 3 untouched.
    VnMatrix44& SetRotationEulerRadians(float fAx, float fAy, float fAz);
    // Euler angles in degrees of the rotation (rows normalised first).
    void GetRotationEuler(float& fX, float& fY, float& fZ) const;
    void GetRotationEuler(VnVector4& out) const;

    // Writes the quaternion's rotation into the 3x3 part, leaving the rest.
    VnMatrix44& SetRotation(const VnQuaternion& q);

    // The nine rotation elements of a rotation by the angle (radians) about a
    // unit axis (not normalised here); the fourth column and row 3 untouched.
    VnMatrix44& SetRotationAxis(const VnVector4& axis, float fAngle);
    // Identity, then SetRotationAxis.
    VnMatrix44& MakeRotationAxis(const VnVector4& axis, float fAngle);
    // out = (|row 0|, |row 1|, |row 2|, 0) over the first three elements.
    VnVector4& GetScale(VnVector4& out) const;
    // Axis rows of a rotation whose Z axis is the forward vector as given:
    // X = normalised(up x forward), Y = normalised(forward x X), Z = forward.
    // Degenerate input gives the identity rows 0 to 2. Row 3 untouched.
    VnMatrix44& SetFromForwardUp(const VnVector4& forward, const VnVector4& up);

    // Camera matrices (left-handed clip space, depth 0 at near and 1 at far).
    // Projection from two full angles in radians; unchanged when either angle
    // is not positive or near equals far.
    VnMatrix44& SetPerspectiveFov(float fHorizontal, float fVertical, float fAspect, float fNear, float fFar);
    // The same from one full angle used for both axes.
    VnMatrix44& SetPerspectiveVertFov(float fVertical, float fAspect, float fNear, float fFar);
    // The projection both builders make, from its x and y scales (the
    // cotangents of the half angles, x times the aspect); unchanged when near
    // equals far.
    VnMatrix44& SetPerspectiveScales(float fXScale, float fYScale, float fNear, float fFar);
    // Orthographic projection: x scale 2a, y scale 2b, near plane at depth 0.
    VnMatrix44& SetOrthographic(float fXScale, float fYScale, float fNear, float fFar);
    // View matrix looking from eye at target; unchanged without a direction or
    // without any usable up vector.
    VnMatrix44& SetLookAt(const VnVector4& eye, const VnVector4& target, const VnVector4& up);

private:
    static constexpr VnVector4 VnMatrix44::*s_apRows[4] = {&VnMatrix44::vRowX, &VnMatrix44::vRowY, &VnMatrix44::vRowZ,
                                                           &VnMatrix44::vTran};
};

static_assert(sizeof(VnMatrix44) == 64, "a matrix is 16 floats");
