// Emitters: when particles are born, how many, which particle nodes receive
// them, and where each starts and how fast it moves. The generic emitter
// (VPED / VPEI) spawns at a constant rate with a carried fraction, or in
// bursts, over its targets by a strategy, and places particles in a box with
// a velocity from a direction range; the ring (VPER), extended (VPEX) and
// sphere (VPES) emitters change the placement or the timing.
//
// An emitter never makes records: it asks a target particle node for one
// (SpawnParticle), and the node calls back one of the placement operations.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "particles/classic/VnParticleRecord.h"

class VnSgParticleEmitterExtendedNode;
class VnSgParticleEmitterNode;
class VnSgParticleEmitterRingNode;
class VnSgParticleEmitterSphereNode;
class VnSgParticleSystemNode;

enum VnSpawnStrategy : uint32_t
{
    VN_SPAWN_SEQUENTIAL = 0,
    VN_SPAWN_PING_PONG = 1,
    VN_SPAWN_RANDOM = 2,
    VN_SPAWN_ALL = 3,
};

// The most particles one emitter asks for in one frame: a rate from bad data
// (or a huge step) must not stall the frame.
inline constexpr int32_t VN_EMITTER_MAX_SPAWNS_PER_FRAME = 10000;

class VnDefParticleEmitterNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefParticleEmitterNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    // Stored in this order.
    uint32_t m_uiEmitterSpace = 1;               // "EmitterSpace"
    VnVector4 m_vDirMin{0.0f, 0.0f, 0.0f, 0.0f}; // "DirMin"
    VnVector4 m_vDirMax{0.0f, 0.0f, 0.0f, 0.0f}; // "DirMax"
    float m_fVelMin = 0.0f;                      // "VelMin"
    float m_fVelMax = 0.0f;                      // "VelMax"
    VnVector4 m_vPosMin{0.0f, 0.0f, 0.0f, 0.0f}; // "PosMin"
    VnVector4 m_vPosMax{0.0f, 0.0f, 0.0f, 0.0f}; // "PosMax"
    float m_fSpawnRatePps = 1.0f;                // "SpawnRatePps"
    uint32_t m_uiSpawnStrategy = 0;              // "SpawnStrategy"
    int32_t m_iNumSpawnings = -1;                // "NumSpawnings" (compared unsigned: -1 no limit)
    float m_fSpawnDelay = 1.0f;                  // "SpawnDelay"
    float m_fSpawnDelayRandom = 0.0f;            // "SpawnDelayRandom"
    float m_fInitialSpawnDelay = 0.0f;           // "InitialSpawnDelay"
    float m_fInitialSpawnDelayRandom = 0.0f;     // "InitialSpawnDelayRandom"
    uint32_t m_uiConstantSpawn = 1;              // "ConstantSpawn"
    uint32_t m_uiMotionBackEmmit = 1;            // "MotionBackEmmit"
    uint32_t m_uiAddEmitterVelocity = 0;         // "AddEmitterVelocity"
    float m_fAddVelocityMult = 1.0f;             // "AddVelocityMult"

protected:
    // The generic body: the instance, its transform, and its owning system.
    int CreateEmitterInstance(VnSgParticleEmitterNode* pInstance, VnTNodeRef<VnSgNode>& out, uint32_t uiKey,
                              const char* pcName, VnSgNode* pParent, int iCreateChildren);
};

class VnSgParticleEmitterNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgParticleEmitterNode)

public:
    ~VnSgParticleEmitterNode() override;

    // --- node operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // Taken apart with its tree (recursive), the emitter also lets its targets go.
    int Unlink(int iRecursive, int iFlag) override;
    int Reset() override;
    void DebugRender() override;
    void Update() override;
    int Trigger() override;
    void SetParent(VnSgNode* pParent) override;
    int GetBounds(VnAabb& box) override;

    // --- emitter operations ---
    virtual void InitialiseParticle(VnParticle& particle);
    virtual void InitialiseParticleVelocity(VnBasicParticle& particle);
    virtual void InitialiseParticlePosition(VnParticle& particle);
    virtual void EmitParticles(int32_t iCount);

    const VnDefParticleEmitterNode* GetEmitterDefinition() const;
    // The matrix particles are placed with: the local matrix when the system
    // works in its own space, else the world matrix of the current buffer.
    const VnMatrix44& GetPlacementMatrix();
    bool IsSystemSpace() const;
    // The world translation of the current buffer minus that of the other.
    VnVector4 GetMotion() const;
    // Bad authored values are said once per node.
    VnLogOnce m_BadData;

    VnNodeRefList m_Targets;
    VnSgParticleSystemNode* m_pOwnerSystem = nullptr;
    float m_fSpawnCarry = 0.0f;
    int32_t m_iTargetIndex = 0;
    uint32_t m_uiPingPongBackwards = 0;
    // Ping-Pong with two targets or fewer walks sequentially; the switch is
    // this instance's own, so the authored strategy stays as written.
    uint32_t m_uiPingPongAsSequential = 0;
    float m_fInternalTimePassed = 0.0f; // "InternalTimePassed"
    float m_fInitialDelayLeft = 0.0f;
    uint32_t m_uiSpawnCount = 0;
    float m_fSpawnRateMultiplier = 1.0f;     // "SpawnRateMultiplier"
    float m_fSpawnVelocityMultiplier = 1.0f; // "SpawnVelocityMultiplier"
    VnVector4 m_vEmitterVelocity{0.0f, 0.0f, 0.0f, 0.0f};

protected:
    // Constant-mode arithmetic shared with the extended emitter: the whole
    // particles of n plus the carried fraction, capped per frame.
    int32_t TakeSpawnCount(float n);
    // The new initial delay of Trigger and Reset.
    void DrawInitialDelay();
    // Velocity from the direction range and speed, normalised as the
    // generic and variant emitters all do.
    VnVector4 MakeVelocity(const VnVector4& dir, float fSpeed) const;
    // The end of the ring's and the sphere's placement, in the emitter's frame
    // until here: pre-advanced by a random part of the step, then placed by
    // the placement matrix with "EmitterSpace" (else moved by vTranslation,
    // which is each shape's own), then given the emitter's velocity.
    void PlaceShapedParticle(VnBasicParticle& particle, const VnDefParticleEmitterNode& d,
                             const VnVector4& vTranslation);
    float GetStep() const;
    // Every target loses its records and its link to this emitter; the list is emptied.
    void ReleaseTargets();
};

// A variant emitter's definition: makes a TInstance through the generic body.
// TInstance is declared after the class that names it.
template <class TInstance>
class VnDefParticleEmitterOf : public VnDefParticleEmitterNode
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        return CreateEmitterInstance(new TInstance(), out, uiKey, pcName, pParent, iCreateChildren);
    }
};

// --- ring -----------------------------------------------------------------

class VnDefParticleEmitterRingNode : public VnDefParticleEmitterOf<VnSgParticleEmitterRingNode>
{
    VN_DECLARE_TYPE(VnDefParticleEmitterRingNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float m_fRadius = 1.0f;            // "Radius"
    float m_fRingStartAngle = 0.0f;    // "RingStartAngle"
    float m_fRingEndAngle = VN_TWO_PI; // "RingEndAngle"
};

class VnSgParticleEmitterRingNode : public VnSgParticleEmitterNode
{
    VN_DECLARE_TYPE(VnSgParticleEmitterRingNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void DebugRender() override;
    void InitialiseParticleVelocity(VnBasicParticle& particle) override;

    float m_fRadiusMul = 1.0f; // "RadiusMul"
};

// --- extended ---------------------------------------------------------------

class VnDefParticleEmitterExtendedNode : public VnDefParticleEmitterOf<VnSgParticleEmitterExtendedNode>
{
    VN_DECLARE_TYPE(VnDefParticleEmitterExtendedNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // Member order is the reverse of the declaration.
    uint32_t m_uiSpawnVelocityStrategy = 0; // "SpawnVelocityStrategy"
    uint32_t m_uiSpawnRateStrategy = 0;     // "SpawnRateStrategy"
    float m_fEmitterLifetime = 0.0f;        // "EmitterLifetime"
};

class VnSgParticleEmitterExtendedNode : public VnSgParticleEmitterNode
{
    VN_DECLARE_TYPE(VnSgParticleEmitterExtendedNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void Update() override;
    int Trigger() override;
    void InitialiseParticleVelocity(VnBasicParticle& particle) override;

    float m_fInternalCurrentSpawnVelocity = 0.0f; // "InternalCurrentSpawnVelocity"
    float m_fInternalCurrentSpawnRate = 0.0f;     // "InternalCurrentSpawnRate"
    float m_fInternalEmitterAge = 0.0f;           // "InternalEmitterAge"
};

// --- sphere -----------------------------------------------------------------

class VnDefParticleEmitterSphereNode : public VnDefParticleEmitterOf<VnSgParticleEmitterSphereNode>
{
    VN_DECLARE_TYPE(VnDefParticleEmitterSphereNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float m_fRadiusInner = 0.0f;         // "RadiusInner"
    float m_fRadiusOutter = 1.0f;        // "RadiusOutter"
    uint32_t m_uiVelocityFromOrigin = 0; // "VelocityFromOrigin"
    float m_fLatMin = 0.0f;              // "LatMin"
    float m_fLatMax = 1.0f;              // "LatMax"
    float m_fLonMin = 0.0f;              // "LonMin"
    float m_fLonMax = 1.0f;              // "LonMax"
    uint32_t m_uiSpiralMode = 0;         // "SpiralMode"
};

class VnSgParticleEmitterSphereNode : public VnSgParticleEmitterNode
{
    VN_DECLARE_TYPE(VnSgParticleEmitterSphereNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void DebugRender() override;
    void InitialiseParticleVelocity(VnBasicParticle& particle) override;

    float m_fRadiusMulA = 1.0f;   // "RadiusMulA"
    float m_fRadiusMulB = 1.0f;   // "RadiusMulB"
    float m_fLatMinOffset = 0.0f; // "LatMinOffset"
    float m_fLatMaxOffset = 0.0f; // "LatMaxOffset"
    float m_fLonMinOffset = 0.0f; // "LonMinOffset"
    float m_fLonMaxOffset = 0.0f; // "LonMaxOffset"
};
