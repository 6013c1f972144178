// Collision shapes: the geometry of one collision object in its local frame.
// A shape computes its world box for a transform into its slot of the shape
// registry, its inertia for a mass and, when convex, support points for the
// narrow phase; it carries the group and mask bits that decide which pairs
// are tested and three material values multiplied into every contact.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

class VnCollisionObject;
class VnTriangleCallback;

// Answers of GetShapeKind; the narrow phase picks its pair algorithm by them.
enum VnShapeKind : int
{
    VN_SHAPE_BOX = 0,
    VN_SHAPE_TRIANGLE = 1,
    VN_SHAPE_SPHERE = 2,
    VN_SHAPE_CYLINDER = 3,
    VN_SHAPE_MESH = 4,
    VN_SHAPE_COMPOUND = 5,
};

// Answers of GetPrimitiveKind: the shapes that ray and convex casts meet
// exactly (slab test, quadratics). The shape kind cannot tell them, as the
// capsule takes the cylinder's kind and other convex shapes may take the box's.
enum VnPrimitiveKind : int
{
    VN_PRIMITIVE_NONE = 0,
    VN_PRIMITIVE_BOX,
    VN_PRIMITIVE_SPHERE,
    VN_PRIMITIVE_CYLINDER,
    VN_PRIMITIVE_CAPSULE,
};

// Every coordinate of a shape's world box stays within this.
inline constexpr float VN_PHYSICS_WORLD_LIMIT = 1000000.0f;

// Writes [centre - extent, centre + extent] into both copies of the box,
// clamped to the world limits; a NaN coordinate becomes the empty side so that
// a broken transform never reaches the broad phase as NaN.
void VnSetClampedBox(VnAabb& box, const VnVector4& centre, const VnVector4& extent);
// e = h x |R| over the three rotation rows of M.
VnVector4 VnAbsRotate(const VnVector4& h, const VnMatrix44& m);

class VnCollisionShape
{
public:
    VnCollisionShape();
    virtual ~VnCollisionShape();
    VnCollisionShape(const VnCollisionShape&) = delete;
    VnCollisionShape& operator=(const VnCollisionShape&) = delete;

    virtual void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const = 0;
    virtual void ComputeInertia(float fMass, VnVector4& out) const = 0;
    virtual int GetShapeKind() const = 0;
    virtual void SetCollisionGroup(uint32_t uiGroup) { collisionGroup = uiGroup; }
    virtual void SetMaterial(float fRestitution, float fFriction, float fSecondFriction);
    virtual void DebugDraw(const VnMatrix44&, uint32_t) const {}

    // The shape's slot in the registry's box table.
    VnAabb& GetWorldBox() const;
    // Both ways of the group and mask test.
    static bool CanCollide(const VnCollisionShape& a, const VnCollisionShape& b)
    {
        return (a.collisionGroup & b.collisionMask) != 0 && (a.collisionMask & b.collisionGroup) != 0;
    }

    VnCollisionObject* owner = nullptr;
    float margin = 0.001f;
    uint32_t boxSlot;
    float restitution = 0.5f;
    float secondFriction = 0.5f;
    float friction = 0.5f;
    VnVector4 localCentre{0.0f, 0.0f, 0.0f};
    VnVector4 worldCentre{0.0f, 0.0f, 0.0f};
    uint32_t fixedCentre = 0;
    uint32_t collisionMask = 0xFFFFFFFFu;
    uint32_t collisionGroup = 1;
};

class VnCapsuleShape;

class VnConvexShape : public VnCollisionShape
{
public:
    virtual int GetPointCount() const = 0;
    // The capsule this shape is, if it is one: the narrow phase then works
    // its contacts out from the core segment directly.
    virtual const VnCapsuleShape* AsCapsule() const { return nullptr; }
    // Which primitive this shape is, for the exact casts; none for any other.
    virtual VnPrimitiveKind GetPrimitiveKind() const { return VN_PRIMITIVE_NONE; }
    virtual void GetPoint(int iIndex, VnVector4& out) const = 0;
    // The shape's furthest point along the direction, in the local frame.
    virtual void GetSupportPoint(const VnVector4& dir, VnVector4& out) const = 0;
    // The outward unit normal of the surface where the line through the
    // point along the unit direction enters the shape (local frame; the
    // point lies on that line at or near the surface). This one works it
    // out from support points alone (the direction from the nearest point
    // of the shape to a point a little back along the line), which is the
    // face's normal on a flat face; the primitives work out their own.
    virtual VnVector4 GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const;
    // The box around every point mapped by M, without margin.
    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override;
};

class VnBoxShape : public VnConvexShape
{
public:
    explicit VnBoxShape(const VnVector4& halfExtents);
    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override;
    void ComputeInertia(float fMass, VnVector4& out) const override;
    int GetShapeKind() const override { return VN_SHAPE_BOX; }
    VnPrimitiveKind GetPrimitiveKind() const override { return VN_PRIMITIVE_BOX; }
    int GetPointCount() const override { return 8; }
    void GetPoint(int iIndex, VnVector4& out) const override;
    void GetSupportPoint(const VnVector4& dir, VnVector4& out) const override;
    VnVector4 GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const override;
    void DebugDraw(const VnMatrix44& m, uint32_t uiColour) const override;

    VnVector4 halfExtents;
};

class VnRoundShape : public VnConvexShape
{
public:
    int GetPointCount() const override { return 0; }
    void GetPoint(int, VnVector4&) const override {}
};

class VnSphereShape : public VnRoundShape
{
public:
    explicit VnSphereShape(float fRadius);
    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override;
    void ComputeInertia(float fMass, VnVector4& out) const override;
    int GetShapeKind() const override { return VN_SHAPE_SPHERE; }
    VnPrimitiveKind GetPrimitiveKind() const override { return VN_PRIMITIVE_SPHERE; }
    void GetSupportPoint(const VnVector4& dir, VnVector4& out) const override;
    VnVector4 GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const override;
    void DebugDraw(const VnMatrix44& m, uint32_t uiColour) const override;

    float radius;
};

// Axis along local y, flat caps.
class VnCylinderShape : public VnRoundShape
{
public:
    VnCylinderShape(float fRadius, float fHalfHeight);
    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override;
    void ComputeInertia(float fMass, VnVector4& out) const override;
    int GetShapeKind() const override { return VN_SHAPE_CYLINDER; }
    VnPrimitiveKind GetPrimitiveKind() const override { return VN_PRIMITIVE_CYLINDER; }
    void GetSupportPoint(const VnVector4& dir, VnVector4& out) const override;
    VnVector4 GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const override;
    void DebugDraw(const VnMatrix44& m, uint32_t uiColour) const override;

    float radius;
    float halfHeight;
};

// Axis along local y: the points within radius of the core segment from
// (0, -halfHeight, 0) to (0, halfHeight, 0). It takes the cylinder's place in
// the pair table (a round convex shape); its contacts are its own.
class VnCapsuleShape : public VnRoundShape
{
public:
    VnCapsuleShape(float fRadius, float fHalfHeight);
    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override;
    void ComputeInertia(float fMass, VnVector4& out) const override;
    int GetShapeKind() const override { return VN_SHAPE_CYLINDER; }
    VnPrimitiveKind GetPrimitiveKind() const override { return VN_PRIMITIVE_CAPSULE; }
    void GetSupportPoint(const VnVector4& dir, VnVector4& out) const override;
    VnVector4 GetSurfaceNormal(const VnVector4& point, const VnVector4& dir) const override;
    const VnCapsuleShape* AsCapsule() const override { return this; }
    void DebugDraw(const VnMatrix44& m, uint32_t uiColour) const override;

    float radius;
    float halfHeight;
};

class VnCompoundShape : public VnCollisionShape
{
public:
    struct Child
    {
        VnMatrix44 m_Local;
        VnCollisionShape* m_pShape; // owned
    };

    VnCompoundShape();
    ~VnCompoundShape() override;
    // Takes ownership of the child, placed at L in the compound's frame.
    void AddChild(const VnMatrix44& local, VnCollisionShape* pChild);

    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override;
    void ComputeInertia(float fMass, VnVector4& out) const override;
    int GetShapeKind() const override { return VN_SHAPE_COMPOUND; }
    void SetCollisionGroup(uint32_t uiGroup) override;
    void SetMaterial(float fRestitution, float fFriction, float fSecondFriction) override;
    void DebugDraw(const VnMatrix44& m, uint32_t uiColour) const override;

    uint32_t GetChildCount() const { return children.GetCount(); }
    const Child& GetChild(uint32_t i) const { return children[i]; }

    Vn_TArray<Child> children;
    VnAabb localBox; // both copies kept equal
};

// Shapes over sets of triangles (collision meshes).
class VnTriangleSetShape : public VnCollisionShape
{
public:
    // Reports every triangle that may touch the world box and whose logic
    // flags meet the mask.
    virtual void CollectTriangles(const VnAabb& box, VnTriangleCallback& callback, uint32_t uiSurfaceMask) const = 0;
    // The same with a box already in the shape's own frame.
    virtual void CollectTrianglesLocal(const VnAabb& localBox, VnTriangleCallback& callback,
                                       uint32_t uiSurfaceMask) const = 0;
};

// The axis-aligned box around a box mapped by an affine transform.
VnAabb VnBoxInFrame(const VnAabb& box, const VnMatrix44& m);
