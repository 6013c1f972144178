#include "physics/VnCollisionShapes.h"

#include <cmath>
#include <limits>

#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "core/log/VnLog.h"
#include "core/maths/VnMathUtil.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "physics/VnShapeRegistry.h"

namespace
{
float Clamp(float f)
{
    if (f > VN_PHYSICS_WORLD_LIMIT) return VN_PHYSICS_WORLD_LIMIT;
    if (f < -VN_PHYSICS_WORLD_LIMIT) return -VN_PHYSICS_WORLD_LIMIT;
    return f;
}

// Debug lines of a shape: points in the local frame, mapped by M and drawn as
// a line list.
void DrawLocalLines(const VnMatrix44& m, uint32_t uiColour, VnVector4* pPoints, uint32_t uiCount)
{
    if (!VnSeams::HasDebugLines()) return;
    for (uint32_t i = 0; i < uiCount; ++i) VnTransformPoint(pPoints[i], pPoints[i], m);
    VnSeams::DebugLines().DrawLineListColour(uiColour, pPoints, uiCount);
}

// A circle of 32 segments in the plane of two local axes at a height along the third.
void AppendCircle(VnVector4* pOut, float fRadius, int iAxisU, int iAxisV, int iAxisN, float fN)
{
    constexpr int SEGMENTS = 32;
    for (int i = 0; i < SEGMENTS; ++i) {
        for (int k = 0; k < 2; ++k) {
            float fAngle = VN_TWO_PI * static_cast<float>(i + k) / SEGMENTS;
            VnVector4& p = pOut[2 * i + k];
            p.SetZero();
            p.v[iAxisU] = fRadius * std::cos(fAngle);
            p.v[iAxisV] = fRadius * std::sin(fAngle);
            p.v[iAxisN] = fN;
        }
    }
}

// An upright round shape's outline: the top and bottom circles and four side
// lines joining them (the cylinder's, and the capsule's core).
void DrawUprightOutline(const VnMatrix44& m, uint32_t uiColour, float fRadius, float fHalfHeight)
{
    VnVector4 aPoints[136];
    AppendCircle(aPoints, fRadius, 2, 0, 1, fHalfHeight);
    AppendCircle(aPoints + 64, fRadius, 2, 0, 1, -fHalfHeight);
    static constexpr float s_afDir[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int i = 0; i < 4; ++i) {
        aPoints[128 + 2 * i].Set(fRadius * s_afDir[i][0], fHalfHeight, fRadius * s_afDir[i][1]);
        aPoints[129 + 2 * i].Set(fRadius * s_afDir[i][0], -fHalfHeight, fRadius * s_afDir[i][1]);
    }
    DrawLocalLines(m, uiColour, aPoints, 136);
}
} // namespace

void VnSetClampedBox(VnAabb& box, const VnVector4& centre, const VnVector4& extent)
{
    VnVector4 lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
        float fLo = centre.v[k] - extent.v[k], fHi = centre.v[k] + extent.v[k];
        if (std::isnan(fLo) || std::isnan(fHi)) {
            fLo = VN_PHYSICS_WORLD_LIMIT;
            fHi = -VN_PHYSICS_WORLD_LIMIT;
        }
        lo.v[k] = Clamp(fLo);
        hi.v[k] = Clamp(fHi);
    }
    box.Set(lo, hi);
}

VnVector4 VnAbsRotate(const VnVector4& h, const VnMatrix44& m)
{
    VnVector4 e(0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 3; ++c) {
        e.v[c] = h.x * std::fabs(m.vRowX.v[c]) + h.y * std::fabs(m.vRowY.v[c]) + h.z * std::fabs(m.vRowZ.v[c]);
    }
    return e;
}

// A size that is negative or not a finite number is taken as its magnitude
// (0 for NaN or infinity), with a message naming the shape, so that boxes and
// inertia stay finite.
static float SanitisedSize(float f, const char* pcShape)
{
    if (std::isfinite(f) && f >= 0.0f) return f;
    VnLog("Collision %s: size %g is not a finite non-negative number; %g is used.", pcShape, static_cast<double>(f),
          std::isfinite(f) ? static_cast<double>(-f) : 0.0);
    return std::isfinite(f) ? -f : 0.0f;
}

VnAabb VnBoxInFrame(const VnAabb& box, const VnMatrix44& m)
{
    VnVector4 lo(0, 0, 0), hi(0, 0, 0);
    for (int j = 0; j < 3; ++j) {
        float fLo = m.vTran.v[j], fHi = m.vTran.v[j];
        for (int i = 0; i < 3; ++i) {
            const float a = m.At(i, j) * box.m_vMin.v[i], b = m.At(i, j) * box.m_vMax.v[i];
            fLo += a < b ? a : b;
            fHi += a < b ? b : a;
        }
        lo.v[j] = fLo;
        hi.v[j] = fHi;
    }
    VnAabb out;
    out.Set(lo, hi);
    return out;
}

// --- base ---

VnCollisionShape::VnCollisionShape() : boxSlot(VnShapeRegistry::GetInstance().AllocateBox()) {}

VnCollisionShape::~VnCollisionShape() { VnShapeRegistry::GetInstance().FreeBox(boxSlot); }

void VnCollisionShape::SetMaterial(float fRestitution, float fFriction, float fSecondFriction)
{
    restitution = fRestitution;
    friction = fFriction;
    secondFriction = fSecondFriction;
}

VnAabb& VnCollisionShape::GetWorldBox() const { return VnShapeRegistry::GetInstance().GetBox(boxSlot); }

void VnConvexShape::ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const
{
    out.SetEmpty();
    for (int i = 0, n = GetPointCount(); i < n; ++i) {
        VnVector4 p;
        GetPoint(i, p);
        VnTransformPoint(p, p, m);
        out.AddPoint(p);
    }
}

// --- box ---

VnBoxShape::VnBoxShape(const VnVector4& h)
    : halfExtents(SanitisedSize(h.x, "box"), SanitisedSize(h.y, "box"), SanitisedSize(h.z, "box"))
{}

void VnBoxShape::ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const
{
    VnVector4 e = VnAbsRotate(halfExtents, m);
    e += VnVector4(margin, margin, margin);
    VnSetClampedBox(out, VnVector4(m.vTran.x, m.vTran.y, m.vTran.z), e);
}

void VnBoxShape::ComputeInertia(float fMass, VnVector4& out) const
{
    float x = 2.0f * halfExtents.x, y = 2.0f * halfExtents.y, z = 2.0f * halfExtents.z;
    float f = fMass / 12.0f;
    out.Set(f * (y * y + z * z), f * (x * x + z * z), f * (x * x + y * y));
}

void VnBoxShape::GetPoint(int i, VnVector4& out) const
{
    out.Set((i & 1) ? -halfExtents.x : halfExtents.x, (i & 2) ? -halfExtents.y : halfExtents.y,
            (i & 4) ? -halfExtents.z : halfExtents.z);
}

void VnBoxShape::GetSupportPoint(const VnVector4& d, VnVector4& out) const
{
    out.Set(d.x < 0.0f ? -halfExtents.x : halfExtents.x, d.y < 0.0f ? -halfExtents.y : halfExtents.y,
            d.z < 0.0f ? -halfExtents.z : halfExtents.z);
}

void VnBoxShape::DebugDraw(const VnMatrix44& m, uint32_t uiColour) const
{
    VnVector4 aCorners[8];
    for (int i = 0; i < 8; ++i) GetPoint(i, aCorners[i]);
    // Corner pairs that differ in one bit: the twelve edges.
    VnVector4 aPoints[24];
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (!(i & bit)) {
                aPoints[n++] = aCorners[i];
                aPoints[n++] = aCorners[i | bit];
            }
        }
    }
    DrawLocalLines(m, uiColour, aPoints, 24);
}

// --- sphere ---

VnSphereShape::VnSphereShape(float fRadius) : radius(SanitisedSize(fRadius, "sphere")) {}

void VnSphereShape::ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const
{
    float e = radius + margin;
    VnSetClampedBox(out, VnVector4(m.vTran.x, m.vTran.y, m.vTran.z), VnVector4(e, e, e));
}

void VnSphereShape::ComputeInertia(float fMass, VnVector4& out) const
{
    float f = 0.4f * fMass * radius * radius;
    out.Set(f, f, f);
}

void VnSphereShape::GetSupportPoint(const VnVector4& d, VnVector4& out) const
{
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) {
        out.Set(1.0f, 0.0f, 0.0f);
        return;
    }
    float fLen = std::sqrt(d.LengthSq3());
    if (fLen <= VN_EPSILON) {
        out.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    float f = radius / fLen;
    out.Set(d.x * f, d.y * f, d.z * f);
}

void VnSphereShape::DebugDraw(const VnMatrix44& m, uint32_t uiColour) const
{
    VnVector4 aPoints[192];
    AppendCircle(aPoints, radius, 0, 1, 2, 0.0f);
    AppendCircle(aPoints + 64, radius, 1, 2, 0, 0.0f);
    AppendCircle(aPoints + 128, radius, 2, 0, 1, 0.0f);
    DrawLocalLines(m, uiColour, aPoints, 192);
}

// --- cylinder ---

VnCylinderShape::VnCylinderShape(float fRadius, float fHalfHeight)
    : radius(SanitisedSize(fRadius, "cylinder")), halfHeight(SanitisedSize(fHalfHeight, "cylinder"))
{}

void VnCylinderShape::ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const
{
    VnVector4 e = VnAbsRotate(VnVector4(radius + margin, halfHeight + margin, radius + margin), m);
    VnSetClampedBox(out, VnVector4(m.vTran.x, m.vTran.y, m.vTran.z), e);
}

void VnCylinderShape::ComputeInertia(float fMass, VnVector4& out) const
{
    float h = 2.0f * halfHeight;
    float fSide = fMass / 12.0f * h * h + fMass * radius * radius / 4.0f;
    out.Set(fSide, fMass * radius * radius / 2.0f, fSide);
}

void VnCylinderShape::GetSupportPoint(const VnVector4& d, VnVector4& out) const
{
    float y = d.y < 0.0f ? -halfHeight : halfHeight;
    float l = std::sqrt(d.x * d.x + d.z * d.z);
    if (l == 0.0f) {
        out.Set(radius, y, 0.0f);
        return;
    }
    out.Set(radius * d.x / l, y, radius * d.z / l);
}

void VnCylinderShape::DebugDraw(const VnMatrix44& m, uint32_t uiColour) const
{
    DrawUprightOutline(m, uiColour, radius, halfHeight);
}

// --- capsule ---

VnCapsuleShape::VnCapsuleShape(float fRadius, float fHalfHeight)
    : radius(SanitisedSize(fRadius, "capsule")), halfHeight(SanitisedSize(fHalfHeight, "capsule"))
{}

void VnCapsuleShape::ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const
{
    // The core segment's box grown by the radius in every direction.
    const VnVector4 e = VnAbsRotate(VnVector4(0.0f, halfHeight, 0.0f), m);
    const float fGrow = radius + margin;
    VnSetClampedBox(out, VnVector4(m.vTran.x, m.vTran.y, m.vTran.z), VnVector4(e.x + fGrow, e.y + fGrow, e.z + fGrow));
}

void VnCapsuleShape::ComputeInertia(float fMass, VnVector4& out) const
{
    // The cylinder and the two half balls (one ball together) share the mass by volume.
    const float r2 = radius * radius, h = 2.0f * halfHeight;
    const float fCylinder = h, fBall = 4.0f / 3.0f * radius; // volumes over pi r^2
    const float fTotal = fCylinder + fBall;
    if (!(fTotal > 0.0f)) {
        out.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    const float mc = fMass * fCylinder / fTotal, mb = fMass * fBall / fTotal;
    const float fAxis = mc * r2 / 2.0f + mb * 2.0f / 5.0f * r2;
    const float fSide =
        mc * (h * h / 12.0f + r2 / 4.0f) + mb * (2.0f / 5.0f * r2 + h * h / 4.0f + 3.0f / 8.0f * h * radius);
    out.Set(fSide, fAxis, fSide);
}

void VnCapsuleShape::GetSupportPoint(const VnVector4& d, VnVector4& out) const
{
    const float y = d.y < 0.0f ? -halfHeight : halfHeight;
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(l > 0.0f)) {
        out.Set(radius, y, 0.0f);
        return;
    }
    out.Set(radius * d.x / l, y + radius * d.y / l, radius * d.z / l);
}

void VnCapsuleShape::DebugDraw(const VnMatrix44& m, uint32_t uiColour) const
{
    DrawUprightOutline(m, uiColour, radius, halfHeight);
}

// --- compound ---

VnCompoundShape::VnCompoundShape() : children(1) { localBox.SetEmpty(); }

VnCompoundShape::~VnCompoundShape()
{
    for (Child& c : children) delete c.m_pShape;
}

void VnCompoundShape::AddChild(const VnMatrix44& local, VnCollisionShape* pChild)
{
    children.Add(Child{local, pChild});
    VnAabb& childBox = pChild->GetWorldBox();
    pChild->ComputeWorldBounds(local, childBox);
    if (childBox.m_vMin.x <= childBox.m_vMax.x) {
        localBox.AddPoint(childBox.m_vMin);
        localBox.AddPoint(childBox.m_vMax);
    }
    pChild->SetCollisionGroup(pChild->collisionGroup | collisionGroup);
    if (!fixedCentre) {
        VnVector4 sum(0.0f, 0.0f, 0.0f);
        for (const Child& c : children) {
            VnVector4 p;
            VnTransformPoint(p, c.m_pShape->localCentre, c.m_Local);
            sum += p;
        }
        float f = 1.0f / static_cast<float>(children.GetCount());
        localCentre.Set(sum.x * f, sum.y * f, sum.z * f);
    }
}

void VnCompoundShape::ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const
{
    if (children.IsEmpty()) {
        out.SetEmpty();
        return;
    }
    VnVector4 c = (localBox.m_vMin + localBox.m_vMax) * 0.5f;
    VnVector4 h = (localBox.m_vMax - localBox.m_vMin) * 0.5f;
    VnVector4 wc;
    VnTransformPoint(wc, c, m);
    VnSetClampedBox(out, wc, VnAbsRotate(h, m));
}

void VnCompoundShape::ComputeInertia(float fMass, VnVector4& out) const
{
    if (children.IsEmpty()) {
        out.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    float x = localBox.m_vMax.x - localBox.m_vMin.x, y = localBox.m_vMax.y - localBox.m_vMin.y,
          z = localBox.m_vMax.z - localBox.m_vMin.z;
    float f = fMass / 12.0f;
    out.Set(f * (y * y + z * z), f * (x * x + z * z), f * (x * x + y * y));
}

void VnCompoundShape::SetCollisionGroup(uint32_t uiGroup)
{
    collisionGroup = uiGroup;
    for (Child& c : children) c.m_pShape->SetCollisionGroup(uiGroup | c.m_pShape->collisionGroup);
}

void VnCompoundShape::SetMaterial(float fRestitution, float fFriction, float fSecondFriction)
{
    VnCollisionShape::SetMaterial(fRestitution, fFriction, fSecondFriction);
    for (Child& c : children) c.m_pShape->SetMaterial(fRestitution, fFriction, fSecondFriction);
}

void VnCompoundShape::DebugDraw(const VnMatrix44& m, uint32_t uiColour) const
{
    for (const Child& c : children) c.m_pShape->DebugDraw(c.m_Local * m, uiColour);
}

// --- surface normals ---
//
// Worked out in double precision from the line itself (the point is only
// somewhere on it, a fraction of a millimetre outside the surface), so that
// the normal is the surface's at the exact entry, whatever the shape's size
// and however slanting the line.

namespace
{
struct Line
{
    double p[3];
    double d[3];
    Line(const VnVector4& point, const VnVector4& dir) : p{point.x, point.y, point.z}, d{dir.x, dir.y, dir.z} {}
    double At(int k, double t) const { return p[k] + t * d[k]; }
};

VnVector4 UnitOf(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    if (!(l > 0.0)) return VnVector4(0.0f, 0.0f, 0.0f);
    return VnVector4(static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l));
}

// The line's entry into the ball of radius r about c: false when it misses.
bool EnterBall(const Line& l, const double c[3], double r, double& t)
{
    double a = 0.0, b = 0.0, e = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double q = l.p[k] - c[k];
        a += l.d[k] * l.d[k];
        b += q * l.d[k];
        e += q * q;
    }
    const double disc = b * b - a * (e - r * r);
    if (!(a > 0.0) || disc < 0.0) return false;
    t = (-b - std::sqrt(disc)) / a;
    return true;
}

// The line's entry into the infinite upright cylinder of radius r (axis y).
bool EnterTube(const Line& l, double r, double& t)
{
    const double a = l.d[0] * l.d[0] + l.d[2] * l.d[2];
    const double b = l.p[0] * l.d[0] + l.p[2] * l.d[2];
    const double e = l.p[0] * l.p[0] + l.p[2] * l.p[2] - r * r;
    const double disc = b * b - a * e;
    if (!(a > 0.0) || disc < 0.0) return false;
    t = (-b - std::sqrt(disc)) / a;
    return true;
}
} // namespace

VnVector4 VnConvexShape::GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const
{
    float fScale = 1.0f;
    auto sup = [this, &fScale](const btVector3& d) {
        VnVector4 p;
        GetSupportPoint(VnVector4(d.x(), d.y(), d.z()), p);
        return btVector3(p.x, p.y, p.z) * fScale;
    };
    // Worked in units of the shape's size (the simplex solver's tolerances
    // are absolute), from a point back along the line by a hundredth of it:
    // far enough that the offset is long against rounding, near enough that
    // the nearest point stays on the face that was hit.
    float fSize = 0.0f;
    for (int k = 0; k < 3; ++k) {
        btVector3 axis(0, 0, 0);
        axis[k] = 1.0f;
        fSize = std::fmax(fSize, (sup(axis) - sup(-axis))[k]);
    }
    if (!(fSize > 0.0f) || !std::isfinite(fSize)) fSize = 1.0f;
    fScale = 1.0f / fSize;
    const btVector3 q = btVector3(point.x, point.y, point.z) * fScale - btVector3(dir.x, dir.y, dir.z) * 0.01f;
    // GJK's distance of the point from the shape: v runs to q minus the
    // shape's nearest point.
    btVoronoiSimplexSolver simplex;
    simplex.reset();
    btVector3 v = q - sup(btVector3(dir.x, dir.y, dir.z));
    for (int i = 0; i < 64 && v.length2() > 0.0f; ++i) {
        const btVector3 p = sup(v);
        const btVector3 w = q - p;
        if (v.length2() - v.dot(w) <= 1e-6f * v.length2()) break;
        simplex.addVertex(w, q, p);
        if (!simplex.closest(v) || simplex.fullSimplex()) break;
    }
    return UnitOf(v.x(), v.y(), v.z());
}

VnVector4 VnBoxShape::GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const
{
    // The line enters the box through the face of the slab it enters last.
    const Line l(point, dir);
    const double h[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    int iAxis = -1;
    double tEnter = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        if (l.d[k] == 0.0) continue;
        const double t = ((l.d[k] > 0.0 ? -h[k] : h[k]) - l.p[k]) / l.d[k];
        if (t > tEnter) {
            tEnter = t;
            iAxis = k;
        }
    }
    if (iAxis < 0) return VnVector4(0.0f, 0.0f, 0.0f);
    VnVector4 n(0.0f, 0.0f, 0.0f);
    n.v[iAxis] = l.d[iAxis] > 0.0 ? -1.0f : 1.0f;
    return n;
}

VnVector4 VnSphereShape::GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const
{
    const Line l(point, dir);
    const double c[3] = {0.0, 0.0, 0.0};
    double t = 0.0;
    // A line that only grazes the ball: the point of it nearest the centre.
    if (!EnterBall(l, c, radius, t)) t = -(l.p[0] * l.d[0] + l.p[1] * l.d[1] + l.p[2] * l.d[2]);
    return UnitOf(l.At(0, t), l.At(1, t), l.At(2, t));
}

VnVector4 VnCylinderShape::GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const
{
    // The entry is the later of the entries into the tube and into the slab
    // between the caps.
    const Line l(point, dir);
    double tSide = 0.0;
    const bool bSide = EnterTube(l, radius, tSide);
    const bool bCap = l.d[1] != 0.0;
    const double tCap = bCap ? ((l.d[1] > 0.0 ? -halfHeight : halfHeight) - l.p[1]) / l.d[1] : 0.0;
    bool bOnSide;
    if (bSide && bCap) {
        bOnSide = tSide > tCap;
    } else if (bSide || bCap) {
        bOnSide = bSide;
    } else {
        // Grazing: the nearer of the side and the caps.
        const double fRadial = std::sqrt(l.p[0] * l.p[0] + l.p[2] * l.p[2]);
        bOnSide = fRadial - radius > std::fabs(l.p[1]) - halfHeight;
        tSide = 0.0;
    }
    if (!bOnSide) return VnVector4(0.0f, l.d[1] > 0.0 || (!bCap && l.p[1] < 0.0) ? -1.0f : 1.0f, 0.0f);
    if (!bSide) tSide = -(l.p[0] * l.d[0] + l.p[2] * l.d[2]) / std::fmax(l.d[0] * l.d[0] + l.d[2] * l.d[2], 1e-30);
    return UnitOf(l.At(0, tSide), 0.0, l.At(2, tSide));
}

VnVector4 VnCapsuleShape::GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const
{
    // A capsule is the tube between its end heights and the two end balls:
    // the line enters it where it first enters one of them.
    const Line l(point, dir);
    double tBest = std::numeric_limits<double>::infinity();
    double centre[3] = {0.0, 0.0, 0.0};
    bool bHit = false;
    double t = 0.0;
    if (EnterTube(l, radius, t) && std::fabs(l.At(1, t)) <= halfHeight) {
        tBest = t;
        centre[1] = l.At(1, t);
        bHit = true;
    }
    for (const double y : {-static_cast<double>(halfHeight), static_cast<double>(halfHeight)}) {
        const double c[3] = {0.0, y, 0.0};
        if (EnterBall(l, c, radius, t) && t < tBest) {
            tBest = t;
            centre[1] = y;
            bHit = true;
        }
    }
    if (!bHit) {
        // Grazing: from the core's nearest point to the point given.
        tBest = 0.0;
        centre[1] = std::fmax(-halfHeight, std::fmin(halfHeight, l.p[1]));
    }
    return UnitOf(l.At(0, tBest) - centre[0], l.At(1, tBest) - centre[1], l.At(2, tBest) - centre[2]);
}
