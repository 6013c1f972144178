/*
 * Finds where moving particles meet simple solids, using the matrix and sizes that each shape
 * reads but does not change. The sphere works straight from world positions, while the cylinder
 * first carries the query into its own space through the inverse matrix. The quad and the disk let
 * the plane find a hit and then hold it against their own limits, so a change to the plane's side
 * or sign rules reaches them too. The quad and the disk can fill an out argument and still answer
 * 0, so callers must look at the return value first.
 */
#include "particles/classic/VnParticleCollisionShapes.h"

#include <cmath>

#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/debugdraw/VnDebugManager.h"

namespace VnCollisionShapeLocal
{
// The cast is needed because 238 does not fit a signed char and braces refuse a narrowing
// constant. The trailing 0 makes the single character a C string.
constexpr char kShapeGlyph[2] = {static_cast<char>(238), 0};

// Vectors no longer than VN_PARTICLE_EPSILON come back unchanged, which avoids dividing by zero. A
// result is therefore not guaranteed to have unit length.
VnVector4 Normalised(const VnVector4& v)
{
    const float f = v.Length3();
    return f > VN_PARTICLE_EPSILON ? v * (1.0f / f) : v;
}

// Clears w so that the fourth component of positions and matrix rows does not travel on into
// results.
VnVector4 Point3(const VnVector4& v) { return VnVector4{v.x, v.y, v.z, 0.0f}; }

// Z . q - Z . P
float PlaneDistance(const VnMatrix44& m, const VnVector4& q) { return m.vRowZ.Dot3(q) - m.vRowZ.Dot3(m.vTran); }

// The crossing of the plane; the sign bit decides the side, so -0.0 lies behind.
int PlaneSegment(const VnMatrix44& m, const VnVector4& from, const VnVector4& to, int bBothSides, VnVector4& out)
{
    // Both distances carry the length of the Z row as a factor. Only their signs and their ratio
    // are used below, so a scaled matrix gives the same crossing.
    const float a = PlaneDistance(m, from);
    const float b = PlaneDistance(m, to);
    // Equal distances mean a segment parallel to the plane. An end at +0.0 counts as in front, so
    // a move from 3 to 0 is no crossing; the next move, from 0 to -1, reports it at its start.
    if (a == b || std::signbit(a) == std::signbit(b)) return 0;
    if (std::signbit(a) && !bBothSides) return 0;
    // With a = 3 and b = -1 the fraction is 3 / 4, three quarters of the way along. The divisor
    // cannot be zero, since a and b differ here.
    out = Point3(from + (to - from) * (std::fabs(a) / (std::fabs(a) + std::fabs(b))));
    return 1;
}

void DrawLabel(const VnVector4& at) { VnSeams::Overlay().DrawText3D(0x80808080u, at, 4, kShapeGlyph, -1, 1); }
} // namespace VnCollisionShapeLocal
using namespace VnCollisionShapeLocal;

// --- sphere ---------------------------------------------------------------------

int ParticleCollisionSphere::IsInside(const VnVector4& q)
{
    if (!m_pMatrix) return 0;
    // Comparing squares saves the root. The test is strict, so a point exactly on the surface is
    // outside: radius 2 at distance 2 asks whether 4 < 4.
    return (q - m_pMatrix->vTran).LengthSq3() < m_fSize1 * m_fSize1 ? 1 : 0;
}

float ParticleCollisionSphere::SignedDistance(const VnVector4& q)
{
    if (!m_pMatrix) return 0.0f;
    const float fSq = (q - m_pMatrix->vTran).LengthSq3();
    // Radius 2 gives 3 for a point 5 away from the centre and -2 at the centre itself.
    return (fSq < VN_PARTICLE_TINY_SQUARE ? 0.0f : std::sqrt(fSq)) - m_fSize1;
}

void ParticleCollisionSphere::GetNormal(VnVector4& out, const VnVector4& q)
{
    // The normal points from the centre to q. At the centre there is no such direction, and the
    // result stays a zero or tiny vector instead of a unit one.
    out = m_pMatrix ? Point3(Normalised(Point3(q - m_pMatrix->vTran))) : VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// Projects the centre onto the segment's line and steps back, or forward, by half the chord.
// Radius 1 at the origin, from (-3,0,0) to (3,0,0): t is 3, h2 is 1, tHit is 2, and the hit is
// (-1,0,0).
int ParticleCollisionSphere::IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides,
                                              VnVector4& outPoint)
{
    if (!m_pMatrix) return 0;
    const int iFrom = IsInside(from);
    const int iTo = IsInside(to);
    if (!bBothSides && iFrom) return 0;
    // A sphere is convex, so a segment with both ends inside cannot cross the surface.
    if (iFrom && iTo) return 0;
    const VnVector4 D = Point3(to - from);
    // A particle that hardly moved has no usable direction; leaving here keeps the division by L
    // below meaningful.
    if (D.LengthSq3() <= 1e-7f) return 0;
    const float L = D.Length3();
    if (L <= VN_PARTICLE_EPSILON) return 0;
    const VnVector4 u = D * (1.0f / L);
    const VnVector4 o = Point3(from - m_pMatrix->vTran);
    // The distance along u from the start to the point of the line nearest the centre.
    const float t = -o.Dot3(u);
    // The square of half the chord. At zero the line just touches the sphere, and that counts as a
    // miss.
    const float h2 = m_fSize1 * m_fSize1 - (o + u * t).LengthSq3();
    if (h2 <= 0.0f) return 0;
    // Entering from outside meets the near root; leaving from inside the far one.
    const float tHit = iFrom ? t + std::sqrt(h2) : t - std::sqrt(h2);
    // Only a crossing between the two ends counts.
    if (tHit < 0.0f || tHit > L) return 0;
    outPoint = Point3(from + u * tHit);
    return 1;
}

// Solves the quadratic for the ray and the sphere and hands back the nearer root whatever its
// sign. A start at the centre of a unit sphere gives B = 0, D = 4 and outT = -1, so the caller
// must judge the sign.
int ParticleCollisionSphere::RayDistance(float& outT, const VnVector4& s, const VnVector4& v)
{
    if (!m_pMatrix) return 0;
    VnVector4 n = Point3(v);
    // Normalising here makes outT a length even when the caller's direction is not a unit vector.
    if (n.LengthSq3() != 0.0f) n = Normalised(n);
    const float A = n.LengthSq3();
    if (A == 0.0f) return 0;
    const VnVector4 d = Point3(s - m_pMatrix->vTran);
    const float B = 2.0f * n.Dot3(d);
    const float D = B * B - 4.0f * A * (d.LengthSq3() - m_fSize1 * m_fSize1);
    if (D < 0.0f) return 0;
    outT = D > 0.0f ? (-B - std::sqrt(D)) / (2.0f * A) : -B / (2.0f * A);
    return 1;
}

void ParticleCollisionSphere::DebugDraw()
{
    if (!m_pMatrix) return;
    // Without a debug manager the sphere is skipped, but the label still goes to the overlay.
    if (VnDebugManager* p = VnDebugManager::GetInstance()) p->DrawSphereRgb(m_pMatrix->vTran, m_fSize1, 16);
    DrawLabel(m_pMatrix->vTran);
}

// --- plane, quad, disk ----------------------------------------------------------------

float ParticleCollisionPlane::SignedDistance(const VnVector4& q)
{
    // This is a true distance when the Z row has unit length; otherwise it is scaled by that
    // length.
    return m_pMatrix ? PlaneDistance(*m_pMatrix, q) : 0.0f;
}

void ParticleCollisionPlane::GetNormal(VnVector4& out, const VnVector4&)
{
    // The normal is the same everywhere on the plane, which is why the point is not used.
    // Normalising removes the matrix's scale.
    out = m_pMatrix ? Point3(Normalised(Point3(m_pMatrix->vRowZ))) : VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
}

int ParticleCollisionPlane::IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides,
                                             VnVector4& outPoint)
{
    return m_pMatrix ? PlaneSegment(*m_pMatrix, from, to, bBothSides, outPoint) : 0;
}

int ParticleCollisionPlane::RayDistance(float& outT, const VnVector4& s, const VnVector4& v)
{
    if (!m_pMatrix) return 0;
    // Only rays moving towards the front answer, as the quad and the disk do: a
    // ray moving away would put the response at a point off the plane.
    const float c = -m_pMatrix->vRowZ.Dot3(v);
    // c is the speed at which the ray approaches from the front. The limit also turns away
    // parallel rays, which would divide by zero. From height 6 with c = 0.5, outT is 12; a start
    // behind the plane gives a negative outT.
    if (c < VN_PARTICLE_EPSILON) return 0;
    outT = m_pMatrix->vRowZ.Dot3(Point3(s - m_pMatrix->vTran)) / c;
    return 1;
}

void ParticleCollisionPlane::DebugDraw()
{
    if (!m_pMatrix) return;
    const VnMatrix44& m = *m_pMatrix;
    if (VnDebugManager* p = VnDebugManager::GetInstance()) {
        const VnVector4 x = m.vRowX * 10000.0f, y = m.vRowY * 10000.0f;
        // The corners run round the outline, so the drawn edges do not cross. The endless plane is
        // shown as a finite patch.
        const VnVector4 c[4] = {m.vTran + x + y, m.vTran - x + y, m.vTran - x - y, m.vTran + x - y};
        p->DrawQuad(c[0], c[1], c[2], c[3]);
        p->DrawLineColours(0x80808080u, 0x80008000u, m.vTran, m.vTran + m.vRowZ, nullptr);
    }
    DrawLabel(m.vTran);
}

int ParticleCollisionQuad::IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides,
                                            VnVector4& outPoint)
{
    // The plane's hit first (none without a matrix), then the shape's own limits.
    VnVector4 H;
    if (!ParticleCollisionPlane::IntersectSegment(from, to, bBothSides, H)) return 0;
    // Written before the limits are tested, so the point has a meaning for the caller only
    // together with the answer 1.
    outPoint = H;
    const VnMatrix44& m = *m_pMatrix;
    // K is the corner at +X +Y. Measured back from it, the quad covers 0 to twice the half size:
    // with half width 1, a hit at 0.25 gives 0.75 and passes, and one at -1.5 gives 2.5 and fails.
    // The sizes are compared unscaled, which relies on unit rows.
    const VnVector4 K = m.vTran + m.vRowX * m_fSize1 + m.vRowY * m_fSize2;
    const float x = m.vRowX.Dot3(K - H), y = m.vRowY.Dot3(K - H);
    return x >= 0.0f && x <= 2.0f * m_fSize1 && y >= 0.0f && y <= 2.0f * m_fSize2 ? 1 : 0;
}

int ParticleCollisionQuad::RayDistance(float& outT, const VnVector4& s, const VnVector4& v)
{
    // The plane's distance first (none without a matrix), then the shape's own limits.
    outT = 0.0f;
    if (!ParticleCollisionPlane::RayDistance(outT, s, v)) return 0;
    const VnMatrix44& m = *m_pMatrix;
    const float t = outT;
    const VnVector4 R = Point3(s - m.vTran + v * t);
    const float w = m_fSize1, h = m_fSize2;
    const VnVector4& X = m.vRowX;
    const VnVector4& Y = m.vRowY;
    // One test for each edge. With perpendicular unit rows the terms of the other axis vanish,
    // leaving |R.X| < w and |R.Y| < h. The tests are strict, so a ray through the edge misses,
    // whereas the segment test accepts the edge.
    return X.Dot3(R - X * w - Y * h) < 0.0f && Y.Dot3(R - Y * h + X * w) < 0.0f && X.Dot3(R + X * w + Y * h) > 0.0f &&
                   Y.Dot3(R - X * w + Y * h) > 0.0f
               ? 1
               : 0;
}

void ParticleCollisionQuad::DebugDraw()
{
    if (!m_pMatrix) return;
    const VnMatrix44& m = *m_pMatrix;
    if (VnDebugManager* p = VnDebugManager::GetInstance()) {
        const VnVector4 x = m.vRowX * m_fSize1, y = m.vRowY * m_fSize2;
        const VnVector4 c[4] = {m.vTran + x + y, m.vTran - x + y, m.vTran - x - y, m.vTran + x - y};
        p->DrawQuad(c[0], c[1], c[2], c[3]);
        p->DrawLineColours(0xFFFFFFFFu, 0xFF00FF00u, m.vTran, m.vTran + m.vRowZ, nullptr);
    }
}

int ParticleCollisionDisk::IntersectSegment(const VnVector4& from, const VnVector4& to, int bBothSides,
                                            VnVector4& outPoint)
{
    // The plane's hit first (none without a matrix), then the shape's own limits.
    VnVector4 H;
    if (!ParticleCollisionPlane::IntersectSegment(from, to, bBothSides, H)) return 0;
    outPoint = H;
    // The rim itself is outside. As with the quad, outPoint already holds the plane's hit when
    // this answers 0.
    return (H - m_pMatrix->vTran).LengthSq3() < m_fSize1 * m_fSize1 ? 1 : 0;
}

int ParticleCollisionDisk::RayDistance(float& outT, const VnVector4& s, const VnVector4& v)
{
    if (!ParticleCollisionPlane::RayDistance(outT, s, v)) return 0;
    // The plane's distance was found for v as passed, so stepping by v times outT lands on the
    // plane even if v is not a unit vector.
    return (s + v * outT - m_pMatrix->vTran).LengthSq3() < m_fSize1 * m_fSize1 ? 1 : 0;
}

void ParticleCollisionDisk::DebugDraw()
{
    if (!m_pMatrix) return;
    const VnMatrix44& m = *m_pMatrix;
    if (VnDebugManager* p = VnDebugManager::GetInstance()) {
        p->SetTransform(m);
        p->DrawCircle(0x80808080u, VnVector4{0.0f, 0.0f, 0.0f, 0.0f}, m_fSize1, 16, 1, 3);
        // The normal below is given in world coordinates, so the disk's transform has to be gone
        // before it is drawn.
        p->ResetTransform();
        p->DrawLineColours(0x80808080u, 0x80008000u, m.vTran, m.vTran + m.vRowZ, nullptr);
    }
}

// --- cylinder -------------------------------------------------------------------------

bool ParticleCollisionCylinder::ToLocal(const VnVector4& q, VnVector4& out) const
{
    VnMatrix44 inverse;
    // Fails for a matrix that cannot be inverted as well as for none, and leaves out untouched;
    // the callers then answer with a zero distance or normal.
    if (!m_pMatrix || !m_pMatrix->InverseAffine(inverse)) return false;
    VnVector3(q).TransformPoint(out, inverse);
    return true;
}

float ParticleCollisionCylinder::SignedDistance(const VnVector4& q)
{
    VnVector4 p;
    if (!ToLocal(q, p)) return 0.0f;
    const float r = m_fSize1, hh = m_fSize2;
    const float fLenSq = p.LengthSq3();
    const float fLen = fLenSq < VN_PARTICLE_TINY_SQUARE ? 0.0f : std::sqrt(fLenSq);
    // k is the cosine of the angle between the axis and the line from the centre to the rim. A
    // point whose own cosine is smaller faces the curved side, the others face a cap. With r = hh
    // = 1, k is about 0.707.
    const float k = hh / std::sqrt(r * r + hh * hh);
    const float pz = fLen > VN_PARTICLE_EPSILON ? p.z / fLen : p.z;
    if (k > std::fabs(pz)) {
        const float rho = std::sqrt(p.x * p.x + p.y * p.y);
        // Measured along the line from the centre through the point, not square to the wall. For r
        // = hh = 1 and the point (3,0,1) it is 2 / 3 of 3.162, about 2.108. On the axis there is
        // no such line, so the centre gives -r.
        return rho > 0.0f ? (rho - r) / rho * fLen : -r;
    }
    return std::fabs(p.z) - hh;
}

void ParticleCollisionCylinder::GetNormal(VnVector4& out, const VnVector4& q)
{
    out = VnVector4{0.0f, 0.0f, 0.0f, 0.0f};
    VnVector4 p;
    if (!ToLocal(q, p)) return;
    const float r = m_fSize1, hh = m_fSize2;
    const float fLen = p.Length3();
    const float k = hh / std::sqrt(r * r + hh * hh);
    const float pz = fLen > VN_PARTICLE_EPSILON ? p.z / fLen : p.z;
    // The same split as in SignedDistance; keep the two alike, or the distance and the normal
    // would belong to different surfaces.
    if (k > std::fabs(pz)) {
        const VnVector4 side = Normalised(VnVector4{p.x, p.y, 0.0f, 0.0f});
        VnVector3(side).TransformNormal(out, *m_pMatrix);
    } else {
        // The zero case can arise with a half height of 0, where k is 0 and a point level with the
        // centre has no side to prefer.
        const float s = pz > 0.0f ? 1.0f : pz < 0.0f ? -1.0f : 0.0f;
        out = Point3(m_pMatrix->vRowZ * s);
    }
}

// Tries the cap facing the start, then the curved wall. An affine transform keeps the ray's
// parameter, so a t found in local space holds for the world ray; w must not be normalised here.
int ParticleCollisionCylinder::RayDistance(float& outT, const VnVector4& s, const VnVector4& v)
{
    VnMatrix44 inverse;
    if (!m_pMatrix || !m_pMatrix->InverseAffine(inverse)) return 0;
    VnVector4 p, w;
    VnVector3(s).TransformPoint(p, inverse);
    VnVector3(v).TransformNormal(w, inverse);
    const float r = m_fSize1, hh = m_fSize2;
    if (std::fabs(p.z) > hh) {
        const float c = p.z > 0.0f ? 1.0f : -1.0f;
        if (w.z * c < 0.0f) {
            const float e = -c * w.z;
            if (e >= VN_PARTICLE_EPSILON) {
                // Height above the cap divided by approach speed: for hh = 2, p.z = 5 and w.z = -1
                // it is 3. A crossing of the cap's plane outside the radius goes on to the wall
                // test.
                const float t = c * (p.z - c * hh) / e;
                const float x = p.x + t * w.x, y = p.y + t * w.y;
                if (x * x + y * y < r * r) {
                    outT = t;
                    return 1;
                }
            }
        } else {
            // Starting beyond a cap and not moving towards it, the ray can meet neither cap nor
            // wall.
            return 0;
        }
    }
    // The wall's equation leaves z out. For r = 1, p = (-3,0,0) and w = (1,0,0): a = 1, b = -6, c2
    // = 8, D = 4 and t = 2. A ray parallel to the axis has a = 0 and would divide by zero.
    const float a = w.x * w.x + w.y * w.y;
    const float b = 2.0f * (p.x * w.x + p.y * w.y);
    const float c2 = p.x * p.x + p.y * p.y - r * r;
    const float D = b * b - 4.0f * a * c2;
    if (D <= 0.0f || a == 0.0f) return 0;
    const float t = (-b - std::sqrt(D)) / (2.0f * a);
    // The curved surface is as long as the cylinder, not endless.
    if (std::fabs(p.z + t * w.z) > hh) return 0;
    outT = t;
    return 1;
}

void ParticleCollisionCylinder::DebugDraw()
{
    if (!m_pMatrix) return;
    if (VnDebugManager* p = VnDebugManager::GetInstance()) {
        const float r = m_fSize1, hh = m_fSize2;
        p->SetTransform(*m_pMatrix);
        const float af[4][2] = {{-r, 0.0f}, {r, 0.0f}, {0.0f, -r}, {0.0f, r}};
        for (const auto& e : af)
            p->DrawLine(0x80208000u, VnVector4{e[0], e[1], -hh, 0.0f}, VnVector4{e[0], e[1], hh, 0.0f}, nullptr);
        p->DrawCircle(0x80208000u, VnVector4{0.0f, 0.0f, hh, 0.0f}, r, 16, 1, 3);
        p->DrawCircle(0x80208000u, VnVector4{0.0f, 0.0f, -hh, 0.0f}, r, 16, 1, 3);
        // The label takes a world position, so the local transform ends before it.
        p->ResetTransform();
    }
    DrawLabel(m_pMatrix->vTran);
}
