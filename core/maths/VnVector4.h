// Four-float vectors. Positions and directions use x, y, z with w = 0 when
// stored; colours use the same record. Vectors are row vectors: a vector is
// transformed by multiplying it on the left of a matrix (v' = v M).
#pragma once

#include <cstdint>

class VnMatrix44;

// Squared lengths below this count as zero (the square of the float epsilon).
inline constexpr float VN_EPSILON_SQ = 1.4210855e-14f;
// Lengths at or below this are not divided by (the float epsilon).
inline constexpr float VN_EPSILON = 1.1920929e-7f;

class VnVector4
{
public:
    // x, y, z, w are also reachable by index through v[]; the engine relies on
    // the compiler's documented union behaviour for this.
    union
    {
        struct
        {
            float x, y, z, w;
        };
        float v[4];
    };

    VnVector4() = default;
    constexpr VnVector4(float fX, float fY, float fZ, float fW = 0.0f) : x(fX), y(fY), z(fZ), w(fW) {}

    void Set(float fX, float fY, float fZ, float fW = 0.0f)
    {
        x = fX;
        y = fY;
        z = fZ;
        w = fW;
    }
    void SetZero() { x = y = z = w = 0.0f; }

    float& operator[](int i) { return v[i]; }
    float operator[](int i) const { return v[i]; }

    // Component-wise on all four elements.
    VnVector4 operator+(const VnVector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    VnVector4 operator-(const VnVector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    VnVector4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    VnVector4 operator-() const { return {-x, -y, -z, -w}; }
    VnVector4& operator+=(const VnVector4& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    VnVector4& operator-=(const VnVector4& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    VnVector4& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    bool operator==(const VnVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const VnVector4& o) const { return !(*this == o); }

    // Three-component helpers (w ignored; results carry w = 0).
    float Dot3(const VnVector4& o) const { return x * o.x + y * o.y + z * o.z; }
    float Dot4(const VnVector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    VnVector4 Cross3(const VnVector4& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x, 0.0f};
    }
    float LengthSq3() const { return x * x + y * y + z * z; }
    float Length3() const;

    // out.c = x m0c + y m1c + z m2c + w m3c for c = 0..3, summed in that order
    // in single precision. out may be the vector itself.
    static void MulMatrix(VnVector4& out, const VnVector4& vec, const VnMatrix44& mat);
};

// The three-component operations: they read x, y, z of a VnVector4-shaped
// record and write their result with w = 0.
class VnVector3 : public VnVector4
{
public:
    VnVector3() = default;
    constexpr VnVector3(float fX, float fY, float fZ) : VnVector4(fX, fY, fZ, 0.0f) {}
    constexpr VnVector3(const VnVector4& o) : VnVector4(o) {}

    // out = (x, y, z, 1) M for the first three components; out.w = 0.
    void TransformPoint(VnVector4& out, const VnMatrix44& mat) const;
    // out = (x, y, z, 0) M: rotation and scale only; out.w = 0.
    void TransformNormal(VnVector4& out, const VnMatrix44& mat) const;
    // out.i = x mi0 + y mi1 + z mi2: the vector times the transpose of the
    // 3x3 part (the inverse rotation of an orthonormal matrix); out.w = 0.
    void InverseRotate(VnVector4& out, const VnMatrix44& mat) const;
    // Divides x, y, z by their length; a length at or below the float epsilon
    // gives zero. w is not changed.
    VnVector3& Normalise();
    // Divides x, y, z by their length unless it is 0 (then nothing changes);
    // out is (length, length, length, 0), or zeros for a zero vector.
    void Normalize(VnVector4& out);
    // The same operation on any four-float record.
    static void Normalise(VnVector4& vec);
};

// out = (point.x, point.y, point.z, 1) M with single-precision rounding after
// every product and sum; out.w = 0. out may be the point itself.
void VnTransformPoint(VnVector4& out, const VnVector4& point, const VnMatrix44& mat);
