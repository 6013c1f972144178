// Collision shapes of the particle collisions: a sphere, an infinite plane, a
// quad, a disk and a cylinder placed by their owner's world matrix (pointed
// at, not owned, refreshed by the owner every update). Each answers where a
// segment crosses it, how far along a ray it lies, whether a point is inside,
// the signed distance and the normal at a point, and draws itself for
// debugging. Every operation answers "no" while the matrix is null.
//
// A segment test hands its crossing point back through its out argument
// (never through shared state), so tests may run anywhere.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "particles/classic/VnParticleRecord.h"

class ParticleCollisionShape
{
public:
    virtual ~ParticleCollisionShape() = default;
    // 1 when the segment crosses the shape (bBothSides: also from behind),
    // with the crossing point in outPoint (w 0).
    virtual int IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides, VnVector4& outPoint) = 0;
    // 1 with the distance along the (unit) direction at which the ray meets the shape.
    virtual int RayDistance(float& outT, const VnVector4& start, const VnVector4& direction) = 0;
    virtual int IsInside(const VnVector4& point) = 0;
    // Negative inside (or behind).
    virtual float SignedDistance(const VnVector4& point) = 0;
    virtual void GetNormal(VnVector4& out, const VnVector4& point) = 0;
    virtual void DebugDraw() {}

    const VnMatrix44* m_pMatrix = nullptr;
    float m_fSize1 = 0.0f; // Radius; the quad's HalfWidth
    float m_fSize2 = 0.0f; // the quad's HalfLength; the cylinder's HalfHeight
};

class ParticleCollisionSphere : public ParticleCollisionShape
{
public:
    int IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides, VnVector4& outPoint) override;
    int RayDistance(float& outT, const VnVector4& start, const VnVector4& direction) override;
    int IsInside(const VnVector4& point) override;
    float SignedDistance(const VnVector4& point) override;
    void GetNormal(VnVector4& out, const VnVector4& point) override;
    void DebugDraw() override;
};

// The plane through the matrix's position with normal its Z row.
class ParticleCollisionPlane : public ParticleCollisionShape
{
public:
    int IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides, VnVector4& outPoint) override;
    int RayDistance(float& outT, const VnVector4& start, const VnVector4& direction) override;
    int IsInside(const VnVector4&) override { return 0; }
    float SignedDistance(const VnVector4& point) override;
    void GetNormal(VnVector4& out, const VnVector4& point) override;
    void DebugDraw() override;
};

class ParticleCollisionQuad : public ParticleCollisionPlane
{
public:
    ParticleCollisionQuad()
    {
        m_fSize1 = 1.0f;
        m_fSize2 = 1.0f;
    }
    int IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides, VnVector4& outPoint) override;
    int RayDistance(float& outT, const VnVector4& start, const VnVector4& direction) override;
    void DebugDraw() override;
};

class ParticleCollisionDisk : public ParticleCollisionPlane
{
public:
    ParticleCollisionDisk() { m_fSize1 = 1.0f; }
    int IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides, VnVector4& outPoint) override;
    int RayDistance(float& outT, const VnVector4& start, const VnVector4& direction) override;
    void DebugDraw() override;
};

// Axis Z, extending HalfHeight on each side of the position.
class ParticleCollisionCylinder : public ParticleCollisionShape
{
public:
    ParticleCollisionCylinder()
    {
        m_fSize1 = 1.0f;
        m_fSize2 = 1.0f;
    }
    int IntersectSegment(const VnVector4&, const VnVector4&, int, VnVector4&) override { return 0; }
    int RayDistance(float& outT, const VnVector4& start, const VnVector4& direction) override;
    int IsInside(const VnVector4&) override { return 0; }
    float SignedDistance(const VnVector4& point) override;
    void GetNormal(VnVector4& out, const VnVector4& point) override;
    void DebugDraw() override;

private:
    bool ToLocal(const VnVector4& point, VnVector4& out) const;
};
