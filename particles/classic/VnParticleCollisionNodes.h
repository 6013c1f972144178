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

    // Asked once per particle: the type is looked at only when the definition changed.
    const VnDefParticleCollBase* GetCollisionDefinition() const
    {
        const VnDefNode* p = GetDefinition();
        return p == m_pCheckedDefinition ? m_pCollisionDefinition : CheckCollisionDefinition(p);
    }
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
    const VnDefParticleCollBase* CheckCollisionDefinition(const VnDefNode* p) const;
    mutable const VnDefNode* m_pCheckedDefinition = nullptr;
    mutable const VnDefParticleCollBase* m_pCollisionDefinition = nullptr;
};

// A kind's definition: makes a TInstance holding a new TShape (no shape for
// void) and joins it to the collision list. TInstance is declared below.
template <class TInstance, class TShape>
class VnDefParticleCollKindOf : public VnDefParticleCollBase
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        ParticleCollisionShape* pShape = nullptr;
        if constexpr (!std::is_void_v<TShape>) pShape = new TShape();
        return CreateCollision(new TInstance(), pShape, out, uiKey, pcName, pParent, iCreateChildren);
    }
};

#define VN_PARTICLE_COLLISION_KIND(Name, Shape)                                                                        \
    class VnSg##Name;                                                                                                  \
    class VnDef##Name : public VnDefParticleCollKindOf<VnSg##Name, Shape>                                              \
    {                                                                                                                  \
        VN_DECLARE_TYPE(VnDef##Name)                                                                                   \
                                                                                                                       \
    public:                                                                                                            \
        void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;                                     \
        float m_fRadius = 1.0f;                                                                                        \
        float m_fHeight = 1.0f;                                                                                        \
    };

VN_PARTICLE_COLLISION_KIND(ParticleCollSphereNode, ParticleCollisionSphere)
VN_PARTICLE_COLLISION_KIND(ParticleCollPlaneNode, ParticleCollisionPlane)
VN_PARTICLE_COLLISION_KIND(ParticleCollPlaneQuadNode, ParticleCollisionQuad)
VN_PARTICLE_COLLISION_KIND(ParticleCollCylinderNode, ParticleCollisionCylinder)
VN_PARTICLE_COLLISION_KIND(ParticleCollDiskNode, ParticleCollisionDisk)
VN_PARTICLE_COLLISION_KIND(ParticleCollWorldPhysicsObjectsNode, void)
#undef VN_PARTICLE_COLLISION_KIND

class VnSgParticleCollSphereNode : public VnSgParticleCollBase
{
    VN_DECLARE_TYPE(VnSgParticleCollSphereNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void UpdateShapeSizes() override;
    float m_fRadiusMultiplier = 1.0f; // "RadiusMultiplier"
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

class VnSgParticleCollCylinderNode : public VnSgParticleCollBase
{
    VN_DECLARE_TYPE(VnSgParticleCollCylinderNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void UpdateShapeSizes() override;
    float m_fRadiusMultiplier = 1.0f; // "RadiusMultiplier"
    float m_fHeightMultiplier = 1.0f; // "HeightMultiplier"
};

class VnSgParticleCollDiskNode : public VnSgParticleCollBase
{
    VN_DECLARE_TYPE(VnSgParticleCollDiskNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void UpdateShapeSizes() override;
    float m_fRadiusMultiplier = 1.0f; // "RadiusMultiplier"
};

// Tests nothing: the particle systems make no physics queries.
class VnSgParticleCollWorldPhysicsObjectsNode : public VnSgParticleCollBase
{
    VN_DECLARE_TYPE(VnSgParticleCollWorldPhysicsObjectsNode)

public:
    int ApplyToParticle(VnBasicParticle&, float) override { return 0; }
    void DebugRender() override;
};
