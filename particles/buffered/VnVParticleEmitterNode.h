// Buffered emitters: how many new particles a buffered system receives each
// frame and where they start. The plain emitter spawns in a box around its
// position with velocities from a direction box; the radial emitter places
// each particle on a sphere shell and can align position, velocity and
// orientation with the shell. An emitter computes its count in its update and,
// once its world matrix is known, asks each style under it to spawn; the style
// reserves the slots and calls back Spawn for the start values.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnVector4.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

class VnDefRamp;
class VParticleRenderBuffer;
class VnSgVParticleEmitterNode;
class VnSgVParticleRadialEmitterNode;
class VnSgVParticleStyleBase;
class VnSgVParticleSystemNode;

// "3DSpawnFaceAxis".
enum VnVParticleFaceAxis : uint32_t
{
    VN_VPARTICLE_FACE_DIR = 0,
    VN_VPARTICLE_FACE_RANDOM = 1,
    VN_VPARTICLE_FACE_PX = 2,
    VN_VPARTICLE_FACE_PY = 3,
    VN_VPARTICLE_FACE_PZ = 4,
    VN_VPARTICLE_FACE_NX = 5,
    VN_VPARTICLE_FACE_NY = 6,
    VN_VPARTICLE_FACE_NZ = 7,
};

// An emitter definition makes a TInstance that follows its transform's changes as they happen.
// TInstance is declared after the class that names it.
template <class TInstance, class TBase>
class VnDefVParticleEmitterOf : public TBase
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        VnMakeInstance<TInstance>(*this, out, uiKey, pcName, pParent, iCreateChildren)
            ->SetExtFlagBits(VN_EF_TRANSFORM_NOTIFY);
        return 1;
    }
};

class VnDefVParticleEmitterNode : public VnDefVParticleEmitterOf<VnSgVParticleEmitterNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefVParticleEmitterNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Finds the spawn-rate ramp among the children: the last ramp whose name holds "spawnrate".
    int Reset() override;

    uint32_t ConstantSpawn = 1;
    float SpawnRate = 1.0f;
    uint32_t WaitForTrigger = 0;
    float SpawnLifeTime = -1.0f;
    int32_t NumSpawnings = 0;
    float InitialSpawnDelay = 0.0f;
    float InitialSpawnDelayRandom = 0.0f;
    float SpawnDelay = 1.0f;
    float SpawnDelayRandom = 0.0f;
    uint32_t SpawnOverDistance = 0;
    VnVector4 PosMin{0, 0, 0, 0};
    VnVector4 PosMax{0, 0, 0, 0};
    VnVector4 DirMin{-1, 1, -1, 0};
    VnVector4 DirMax{1, 1, 1, 0};
    float VelMin = 0.0f;
    float VelMax = 0.0f;
    uint32_t EmitterVelocity = 0;
    float EmitterVelocityMul = 1.0f;
    float EmitterVelocityDamping = 0.1f;
    uint32_t RandomSpawnRot = 1;
    float RotMin = 0.0f;
    float RotMax = 0.0f;
    uint32_t SpawnFaceAxis = VN_VPARTICLE_FACE_DIR;

    VnDefRamp* m_pSpawnRateRamp = nullptr;

protected:
    void DeclareEmitterAttributes(VnAttribute* pTable);
};

class VnDefVParticleRadialEmitterNode
    : public VnDefVParticleEmitterOf<VnSgVParticleRadialEmitterNode, VnDefVParticleEmitterNode>
{
    VN_DECLARE_TYPE(VnDefVParticleRadialEmitterNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    float RadiusMin = 0.0f;
    float RadiusMax = 1.0f;
    float PolarLatMin = 0.0f;
    float PolarLatMax = 180.0f;
    float PolarLonMin = 0.0f;
    float PolarLonMax = 360.0f;
    uint32_t RadialPosition = 0;
    uint32_t RadialVelocity = 0;
    uint32_t RadialOrientation = 0;
};

class VnSgVParticleEmitterNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgVParticleEmitterNode)

public:
    ~VnSgVParticleEmitterNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Detaches, then the transform clean-up.
    void Cleanup() override;
    int Reset() override;
    void DebugRender() override;
    void Render() override {}
    // The spawn count of this frame.
    void Update() override;
    // Emitter motion, then the styles spawn.
    void OnTransformUpdated() override;
    int Trigger() override;
    void SetParent(VnSgNode* pParent) override;

    // Start values of particles [first, first + count) of a set.
    virtual void Spawn(VParticleRenderBuffer* pBuffer, uint32_t uiSet, uint32_t uiFirst, uint32_t uiCount);
    virtual void Restart();

    uint32_t AddStyle(VnSgVParticleStyleBase* pStyle);
    void RemoveStyle(VnSgVParticleStyleBase* pStyle);
    const std::vector<VnSgVParticleStyleBase*>& GetStyles() const { return m_Styles; }
    VnSgVParticleSystemNode* GetSystem() const { return m_pSystem; }
    // Only the system's clean-up calls this.
    void ForgetSystem() { m_pSystem = nullptr; }
    VnDefVParticleEmitterNode* GetEmitterDefinition() const;
    // The spawn count step alone, for dt (Update reads the clock).
    void ComputeSpawnCount(float fDt);
    // The styles spawn this frame's count.
    void SpawnStyles();

    float m_fSpawnRemainder = 0.0f;
    float SpawnRateMultiplier = 1.0f;
    float SpawnVelMultiplier = 1.0f;
    VnVector4 m_vVelocity{0, 0, 0, 0};
    VnVector4 m_vMoveDelta{0, 0, 0, 0};
    float m_fMoveDistance = 0.0f;
    float m_fNextSpawnTime = 0.0f;
    float m_fSpawnTimer = 0.0f;
    float m_fInitialDelay = 0.0f;
    uint32_t m_uiSpawnings = 0;
    float m_fFrameTime = 0.001f;
    uint32_t m_uiSpawnCount = 0;
    uint32_t m_bTriggered = 0;

protected:
    // Leaves its system, and its styles forget it (at clean-up and when deleted).
    void Detach();
    // The matrix particles are placed by: local in a system-space system, else world.
    const VnMatrix44& SpawnMatrix() const;
    void WritePositions(VnVector4* pPositions, uint32_t uiFirst, uint32_t uiCount, const VnMatrix44& e,
                        const VnVector4* pShellT, const VnVector4* pShellB, const VnVector4* pShellN,
                        float fRadialScale);
    void WriteVelocities(VnVector4* pVelocities, uint32_t uiFirst, uint32_t uiCount, const VnVector4* pShellT,
                         const VnVector4* pShellB, const VnVector4* pShellN);
    void WriteOrientation(VParticleRenderBuffer* pBuffer, uint32_t uiSet, uint32_t uiFirst, uint32_t uiCount,
                          const VnVector4* pRowX, const VnVector4* pRowY, const VnVector4* pRowZ, bool bPerParticle);

    std::vector<VnSgVParticleStyleBase*> m_Styles;
    VnSgVParticleSystemNode* m_pSystem = nullptr;
    // World translation of the previous frame.
    VnVector4 m_vPreviousPosition{0, 0, 0, 1};
    bool m_bHasPrevious = false;
};

class VnSgVParticleRadialEmitterNode : public VnSgVParticleEmitterNode
{
    VN_DECLARE_TYPE(VnSgVParticleRadialEmitterNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Spawn(VParticleRenderBuffer* pBuffer, uint32_t uiSet, uint32_t uiFirst, uint32_t uiCount) override;

    float RadiusMultipler = 1.0f;

private:
    // The shell frames of the particles being spawned (kept for reuse).
    std::vector<VnVector4> m_ShellT, m_ShellB, m_ShellN;
};
