// Particle collision nodes: one collision shape placed by the node's world
// matrix, and the response particles meet when their step reaches it (die,
// bounce, start dying, stop, stop or start being drawn). Five kinds carry a
// shape (sphere, plane, quad, cylinder, disk); the world-physics-objects kind
// registers like them and tests nothing. Created below a particle system a
// collision acts on that system's particles only, elsewhere on every
// particle that asks for global collisions.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnDefTransformNode.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleCollisionShapes.h"

enum ParticleCollisionResponse : uint32_t
{
    VN_PARTICLE_COLLISION_KILL = 0,
    VN_PARTICLE_COLLISION_BOUNCE = 1,
    VN_PARTICLE_COLLISION_START_DYING = 2,
    VN_PARTICLE_COLLISION_STOP_MOTION = 3,
    VN_PARTICLE_COLLISION_STOP_DRAWING = 4,
    VN_PARTICLE_COLLISION_START_DRAWING = 5,
};

// The sizes a kind's definition carries and its instance scales: none, a
// radius (sphere, disk), or a radius and a height (cylinder).
enum class VnCollisionSizes : uint32_t
{
    kNone = 0,
    kRadius = 1,
    kRadiusHeight = 2,
};

// A kind's own attributes: the collision icon on its record pKind, then, when
// pTable is that record's table, the kind's sizes under the names given.
void VnDeclareCollisionSizes(VnTypeRecord* pKind, VnAttribute* pTable, VnCollisionSizes sizes, const char* pcRadius,
                             float* pfRadius, const char* pcHeight, float* pfHeight);

// The authored values of every collision (declared by the base definition).
class VnDefParticleCollBase : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleCollBase)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    uint32_t m_uiType = 0;                        // "Type"
    float m_fBounceMult = 1.0f;                   // "BounceMult"
    float m_fBounceMultRandom = 0.0f;             // "BounceMultRandom"
    float m_fBounceReflectionRandomSpread = 0.0f; // "BounceReflectionRandomSpread"
    float m_fReflectionVelocityThreshold = 0.0f;  // "ReflectionVelocityThreshold" (kept as data)
    float m_fReflectionDistanceThreshold = 0.0f;  // "ReflectionDistanceThreshold"

protected:
    // The common body of the kinds' CreateInstance: the instance, its list and its shape.
    int CreateCollision(class VnSgParticleCollBase* pInstance, ParticleCollisionShape* pShape,
                        VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                        int iCreateChildren);
};

class VnSgParticleCollBase : public VnSgParticleAffectorNode
{
    VN_DECLARE_TYPE(VnSgParticleCollBase)

public:
    ~VnSgParticleCollBase() override;
    VnParticleAffectorList GetAffectorList() const override { return VN_PARTICLE_AFFECTOR_COLLISION; }
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // Points the shape at this frame's world matrix; then the kinds set its sizes.
    void Update() override;
    void DebugRender() override;
    int ApplyToParticle(VnBasicParticle& particle, float fStep) override;
    // This frame's response, thresholds, step and shape (the built-in kinds;
    // others are called as they are).
    bool PrepareCollision(VnParticlePreparedCollision& out) override;

    const VnDefParticleCollBase* GetCollisionDefinition() const { return m_CollisionDefinition.Get(GetDefinition()); }
    // The sizes of the kind's shape from its attributes (refused sizes are clamped).
    virtual void UpdateShapeSizes() {}

    std::unique_ptr<ParticleCollisionShape> m_pShape;
    int32_t m_iTypeOverride = -1;              // "TypeOverride"
    float m_fRefVelThresholdOverride = -1.0f;  // "m_fRefVelThresholdOverride" (kept as data)
    float m_fRefDistThresholdOverride = -1.0f; // "m_fRefDistThresholdOverride"
    VnLogOnce m_BadData;

protected:
    // A size that is not a positive finite number becomes 0 (the shape then
    // holds nothing), said once.
    float CheckedSize(float f, const char* pcWhat);

private:
    bool PrepareOwnCollision(VnParticlePreparedCollision& out);
    VnParticleCheckedDefinition<VnDefParticleCollBase> m_CollisionDefinition;
};

// A kind's definition (TSelf): declares its sizes, and makes a TInstance
// holding a new TShape (no shape for void) and joins it to the collision
// list. TInstance is declared below.
template <class TSelf, class TInstance, class TShape, VnCollisionSizes kSizes>
class VnDefParticleCollKindOf : public VnDefParticleCollBase
{
public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu*) override
    {
        VnDeclareCollisionSizes(TSelf::ms_pTypeRecord, pTable, kSizes, "Radius", &m_fRadius, "Height", &m_fHeight);
    }
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        ParticleCollisionShape* pShape = nullptr;
        if constexpr (!std::is_void_v<TShape>) pShape = new TShape();
        return CreateCollision(new TInstance(), pShape, out, uiKey, pcName, pParent, iCreateChildren);
    }

    float m_fRadius = 1.0f; // "Radius" where the kind has one
    float m_fHeight = 1.0f; // "Height" (the cylinder's)
};

#define VN_PARTICLE_COLLISION_KIND(Name, Shape, Sizes)                                                                 \
    class VnSg##Name;                                                                                                  \
    class VnDef##Name : public VnDefParticleCollKindOf<VnDef##Name, VnSg##Name, Shape, VnCollisionSizes::Sizes>        \
    {                                                                                                                  \
        VN_DECLARE_TYPE(VnDef##Name)                                                                                   \
    };

VN_PARTICLE_COLLISION_KIND(ParticleCollSphereNode, ParticleCollisionSphere, kRadius)
VN_PARTICLE_COLLISION_KIND(ParticleCollPlaneNode, ParticleCollisionPlane, kNone)
VN_PARTICLE_COLLISION_KIND(ParticleCollPlaneQuadNode, ParticleCollisionQuad, kNone)
VN_PARTICLE_COLLISION_KIND(ParticleCollCylinderNode, ParticleCollisionCylinder, kRadiusHeight)
VN_PARTICLE_COLLISION_KIND(ParticleCollDiskNode, ParticleCollisionDisk, kRadius)
VN_PARTICLE_COLLISION_KIND(ParticleCollWorldPhysicsObjectsNode, void, kNone)
#undef VN_PARTICLE_COLLISION_KIND

// The sphere, disk and cylinder instances (TSelf): the definition's radius
// (and the cylinder's height) times the node's multipliers.
template <class TSelf, class TDef, VnCollisionSizes kSizes>
class VnSgParticleCollRoundOf : public VnSgParticleCollBase
{
public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu*) override
    {
        VnDeclareCollisionSizes(TSelf::ms_pTypeRecord, pTable, kSizes, "RadiusMultiplier", &m_fRadiusMultiplier,
                                "HeightMultiplier", &m_fHeightMultiplier);
    }
    void UpdateShapeSizes() override
    {
        const TDef* d = VnNodeAs<TDef>(GetDefinition());
        if (!m_pShape || !d) return;
        m_pShape->m_fSize1 = CheckedSize(m_fRadiusMultiplier * d->m_fRadius, "radius");
        if constexpr (kSizes == VnCollisionSizes::kRadiusHeight)
            m_pShape->m_fSize2 = CheckedSize(m_fHeightMultiplier * d->m_fHeight, "height");
    }

    float m_fRadiusMultiplier = 1.0f; // "RadiusMultiplier"
    float m_fHeightMultiplier = 1.0f; // "HeightMultiplier" (the cylinder's)
};

class VnSgParticleCollSphereNode
    : public VnSgParticleCollRoundOf<VnSgParticleCollSphereNode, VnDefParticleCollSphereNode, VnCollisionSizes::kRadius>
{
    VN_DECLARE_TYPE(VnSgParticleCollSphereNode)
};

class VnSgParticleCollPlaneNode : public VnSgParticleCollBase
{
    VN_DECLARE_TYPE(VnSgParticleCollPlaneNode)
};

class VnSgParticleCollPlaneQuadNode : public VnSgParticleCollBase
{
    VN_DECLARE_TYPE(VnSgParticleCollPlaneQuadNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void UpdateShapeSizes() override;
    float m_fWidthX = 1.0f;  // "WidthX"
    float m_fHeightY = 1.0f; // "HeightY"
};

class VnSgParticleCollCylinderNode
    : public VnSgParticleCollRoundOf<VnSgParticleCollCylinderNode, VnDefParticleCollCylinderNode,
                                     VnCollisionSizes::kRadiusHeight>
{
    VN_DECLARE_TYPE(VnSgParticleCollCylinderNode)
};

class VnSgParticleCollDiskNode
    : public VnSgParticleCollRoundOf<VnSgParticleCollDiskNode, VnDefParticleCollDiskNode, VnCollisionSizes::kRadius>
{
    VN_DECLARE_TYPE(VnSgParticleCollDiskNode)
};

// Tests nothing: the particle systems make no physics queries.
class VnSgParticleCollWorldPhysicsObjectsNode : public VnSgParticleCollBase
{
    VN_DECLARE_TYPE(VnSgParticleCollWorldPhysicsObjectsNode)

public:
    int ApplyToParticle(VnBasicParticle&, float) override { return 0; }
    void DebugRender() override;
};
