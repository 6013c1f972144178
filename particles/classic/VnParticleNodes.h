// Particle nodes: the authored description of one kind of particle inside a
// particle system (life, fading, scaling, tiles, material and render list, a
// limit of live particles). The definition and instance bases (VPPD / VPPI)
// carry the life cycle shared by every kind; the Static kind (VPPS / VPPs)
// adds colour, scale and tile set-up, the Basic kind (VPPB / VPPb) motion,
// spin and the affectors. Particles are records in the system's kind
// renderers, not nodes; a node's Cleanup takes its records out of them.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "particles/classic/VnParticleRecord.h"
#include "render/scene/entities/VnRenderNode.h"

class ParticleKindRenderer;
class VnAabb;
class VnMatrix44;
class VnSg2DParticleNode;
class VnSg2DTracerParticleNode;
class VnSgBasicParticleNode;
class VnSgBasicSingleMatParticleNode;
class VnSgDeathTriggerParticleNode;
class VnSgLitParticleNode;
class VnSgOrientatedParticleNode;
class VnSgParticleEmitterNode;
class VnSgParticleSystemNode;
class VnSgRefractionParticleNode;
class VnSgStaticParticleNode;
class VnSgTracerParticleNode;

// The box of a node that holds particles: its own extent widened to at least
// fHalf about the node on each axis, and the world box round it (m_vMin2,
// m_vMax2) under the node's world matrix m. Answers 1, as GetBounds does.
int VnParticleNodeBox(VnAabb& box, const VnMatrix44& m, float fHalf);

// The five strategies of alpha and scale over the life or the dying phase.
enum VnParticleStrategy : uint32_t
{
    VN_PARTICLE_STRATEGY_CONSTANT = 0,
    VN_PARTICLE_STRATEGY_FADE_OUT = 1,
    VN_PARTICLE_STRATEGY_FADE_IN_OUT = 2,
    VN_PARTICLE_STRATEGY_FADE_IN = 3,
    VN_PARTICLE_STRATEGY_FADE_OUT_IN = 4,
};

enum VnParticleLockAxis : uint32_t
{
    VN_PARTICLE_FACE_CAMERA = 0,
    VN_PARTICLE_LOCK_X = 1,
    VN_PARTICLE_LOCK_Y = 2,
    VN_PARTICLE_FACE_WORLD_X = 3,
    VN_PARTICLE_FACE_WORLD_Y = 4,
    VN_PARTICLE_FACE_WORLD_Z = 5,
    VN_PARTICLE_MOTION_BLUR = 6,
};

// The factor of a strategy at t (s = sin(pi t)); 1 for "Constant".
float VnParticleStrategyFactor(uint32_t uiStrategy, float t, float s);

class VnDefParticleNodeBase : public VnDefRenderNode
{
    VN_DECLARE_TYPE(VnDefParticleNodeBase)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Joins the nearest emitter's targets (once).
    virtual void AttachToEmitter(VnSgParticleNodeBase* pInstance);

    float m_fMinLife = 1.0f;             // "MinLife"
    float m_fMaxLife = 1.0f;             // "MaxLife"
    float m_fMinDeath = 0.0f;            // "MinDeath"
    float m_fMaxDeath = 0.0f;            // "MaxDeath"
    int32_t m_iMaxInstancesDefault = -1; // "MaxInstancesDefault"
    uint32_t m_uiAlphaStrategy = 0;      // "AlphaStrategy"
    uint32_t m_uiScaleStrategy = 0;      // "ScaleStrategy"
    uint32_t m_uiDeathAlphaStrategy = 0; // "DeathAlphaStrategy"
    uint32_t m_uiDeathScaleStrategy = 0; // "DeathScaleStrategy"
    uint32_t m_uiRenderLockAxis = 0;     // "RenderLockAxis"
    uint32_t m_uiSpawnDrawState = 1;     // "SpawnDrawState"
    float m_afDefaultUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

class VnSgParticleNodeBase : public VnSgRenderNode
{
    VN_DECLARE_TYPE(VnSgParticleNodeBase)

public:
    ~VnSgParticleNodeBase() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void DebugRender() override;
    // Takes this node's records out of its system's renderers and leaves the
    // emitter's targets, so that nothing keeps a pointer to it.
    void Cleanup() override;
    // Loaders make an instance first and link it later: linked below an
    // emitter, the node becomes its target then.
    void SetParent(VnSgNode* pParent) override;

    // --- particle node operations ---
    // One particle for the emitter: nonzero when one was made.
    virtual int SpawnParticle(VnSgParticleEmitterNode* /*pEmitter*/) { return 0; }
    virtual int InitParticle(VnParticle& /*particle*/) { return 0; }
    // The renderer kind of this node's particles (VnSgParticleKindOf below).
    virtual int32_t GetKind() const { return -1; }

    // Enabled and below the limit of live particles.
    bool CanSpawn() const;
    const VnDefParticleNodeBase* GetParticleDefinition() const;
    // The system of the emitter that feeds this node, or null.
    VnSgParticleSystemNode* GetSystem() const;

    float m_fLifeMultiplier = 1.0f;       // "LifeMultiplier"
    float m_fDeathMultiplier = 1.0f;      // "DeathMultiplier"
    int32_t m_iMaxInstancesOverride = -1; // "MaxInstancesOverride"
    int32_t m_iLiveCount = 0;
    VnSgParticleEmitterNode* m_pEmitter = nullptr;
    // Bad values met while spawning are said once per node.
    VnLogOnce m_BadLog;
};

// What every kind's pair of classes shares. The definition makes instances of
// its kind's class and joins them to the nearest emitter's targets; the
// instance names its renderer kind (kKind), which the renderer list checks
// where the kind's renderer is registered.
template <class TInstance, class TBase>
class VnDefParticleKindOf : public TBase
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        this->AttachToEmitter(VnMakeInstance<TInstance>(*this, out, uiKey, pcName, pParent, iCreateChildren, 1));
        return 1;
    }
};

template <int32_t Kind, class TBase>
class VnSgParticleKindOf : public TBase
{
public:
    static constexpr int32_t kKind = Kind;
    int32_t GetKind() const override { return kKind; }
};

// --- Static kind --------------------------------------------------------------

class VnDefStaticParticleNode : public VnDefParticleKindOf<VnSgStaticParticleNode, VnDefParticleNodeBase>
{
    VN_DECLARE_TYPE(VnDefStaticParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void AssignNode(VnNodeBase* pNode) override;
    int Reset() override;
    void Cleanup() override;

    // The material: by "MaterialUIDName", else a material child, else the
    // material manager's default. Counted; null only without any material.
    VnNodeBase* GetMaterial();
    int32_t GetRenderList() const
    {
        return m_uiRenderListOverride != 0 ? static_cast<int32_t>(m_uiRenderListOverride) - 1 : m_iDefaultRenderList;
    }
    void DropMaterial();

    uint32_t m_uiLockRandColComp = 0;             // "LockRandColComp"
    uint32_t m_uiFadeColoursOverLifetime = 0;     // "FadeColoursOverLifetime"
    VnVector4 m_vColBase{1.0f, 1.0f, 1.0f, 1.0f}; // "ColBase" ("ColBaseA" is w)
    VnVector4 m_vColRand{0.0f, 0.0f, 0.0f, 0.0f}; // "ColRand" ("ColRandA" is w)
    uint32_t m_uiLockRandScaleAxes = 0;           // "LockRandScaleAxes"
    VnVector4 m_vSclMin{1.0f, 1.0f, 1.0f, 0.0f};  // "SclMin"
    VnVector4 m_vSclMax{1.0f, 1.0f, 1.0f, 0.0f};  // "SclMax"
    uint32_t m_uiAnimTexDim = 0;                  // "AnimTexDim"
    uint32_t m_uiTileAsTexture = 0;               // "TileAsTexture"
    int32_t m_iTileToUse = -1;                    // "TileToUse"
    uint32_t m_uiFlipU = 0;                       // "FlipU"
    uint32_t m_uiFlipV = 0;                       // "FlipV"
    uint32_t m_uiRandomiseU = 0;                  // "RandomiseU"
    uint32_t m_uiRandomiseV = 0;                  // "RandomiseV"
    float m_fAnimTexLoops = 1.0f;                 // "AnimTexLoops"
    uint32_t m_uiAnimTexLoopsAsFps = 0;           // "AnimTexLoopsAsFps"
    VnString m_MaterialUIDName;                   // "MaterialUIDName"
    uint32_t m_uiRenderListOverride = 0;          // "RenderListOverride"
    VnNodeRef m_Material;
    int32_t m_iDefaultRenderList = 4;
    // Said once per definition: a named material that does not exist, a
    // render list past the lists, sizes or lives that are not numbers.
    VnLogOnce m_BadData;
};

class VnSgStaticParticleNode : public VnSgParticleKindOf<0, VnSgParticleNodeBase>
{
    VN_DECLARE_TYPE(VnSgStaticParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int SpawnParticle(VnSgParticleEmitterNode* pEmitter) override;
    virtual int InitStaticParticle(VnParticle& particle);

    const VnDefStaticParticleNode* GetStaticDefinition() const;

    float m_fScaleMultiplier = 1.0f; // "ScaleMultiplier"

protected:
    // The common initialisation; bClampColour selects the Basic colour rule.
    void InitCommon(VnParticle& particle, bool bClampColour);
    // The record from this node's renderer in the emitter's system (the live
    // count rises only once a record was had).
    VnParticle* TakeRecord(VnSgParticleEmitterNode* pEmitter);
};

// --- Basic kind -----------------------------------------------------------------

class VnDefBasicParticleNode : public VnDefParticleKindOf<VnSgBasicParticleNode, VnDefStaticParticleNode>
{
    VN_DECLARE_TYPE(VnDefBasicParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    uint32_t m_uiUseGlobalParticleColls = 1;                // "UseGlobalParticleColls"
    uint32_t m_uiUseGlobalParticleAffectors = 1;            // "UseGlobalParticleAffectors"
    uint32_t m_uiGlobalAffectorGroupId = 0;                 // "GlobalAffectorGroupId"
    uint32_t m_uiUseLocalParticleColls = 1;                 // "UseLocalParticleColls"
    uint32_t m_uiUseLocalParticleAffectors = 1;             // "UseLocalParticleAffectors"
    float m_fZRotMin = 0.0f;                                // "ZRotMin"
    float m_fZrotMax = 0.0f;                                // "ZrotMax"
    uint32_t m_uiRotateWithVelocity = 0;                    // "RotateWithVelocity"
    float m_fAccMin = 0.0f;                                 // "AccMin"
    float m_fAccMax = 0.0f;                                 // "AccMax"
    float m_fAffectorForceMultiplierMin = 1.0f;             // "AffectorForceMultiplierMin"
    float m_fAffectorForceMultiplierMax = 1.0f;             // "AffectorForceMultiplierMax"
    VnVector4 m_vAddScalePerSecond{0.0f, 0.0f, 0.0f, 0.0f}; // "AddScalePerSecond"
};

class VnSgBasicParticleNode : public VnSgParticleKindOf<1, VnSgStaticParticleNode>
{
    VN_DECLARE_TYPE(VnSgBasicParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int SpawnParticle(VnSgParticleEmitterNode* pEmitter) override;
    int InitParticle(VnParticle& particle) override;

    const VnDefBasicParticleNode* GetBasicDefinition() const;
    uint32_t GetAffectorGroupId() const;

    uint32_t m_uiGlobalAffectorGroupIdOverride = 0xFFFFFFFFu; // "GlobalAffectorGroupIdOverride"
};

// --- Lit kind -------------------------------------------------------------------

class VnDefLitParticleNode : public VnDefParticleKindOf<VnSgLitParticleNode, VnDefBasicParticleNode>
{
    VN_DECLARE_TYPE(VnDefLitParticleNode)
};

class VnSgLitParticleNode : public VnSgParticleKindOf<2, VnSgBasicParticleNode>
{
    VN_DECLARE_TYPE(VnSgLitParticleNode)
};

// --- Refraction kind -----------------------------------------------------------------

// Basic particles drawn as one strip a material on the refraction list, each
// corner carrying the screen position of a point between it and the centre.
class VnDefRefractionParticleNode : public VnDefParticleKindOf<VnSgRefractionParticleNode, VnDefBasicParticleNode>
{
    VN_DECLARE_TYPE(VnDefRefractionParticleNode)
};

class VnSgRefractionParticleNode : public VnSgParticleKindOf<9, VnSgBasicParticleNode>
{
    VN_DECLARE_TYPE(VnSgRefractionParticleNode)
};

// --- Single-material kind ------------------------------------------------------------

class VnDefBasicSingleMatParticleNode
    : public VnDefParticleKindOf<VnSgBasicSingleMatParticleNode, VnDefBasicParticleNode>
{
    VN_DECLARE_TYPE(VnDefBasicSingleMatParticleNode)
};

// The Basic kind whose tile may be pinned ("TileToUse") and whose V is
// mirrored when the two flip bits are equal.
class VnSgBasicSingleMatParticleNode : public VnSgParticleKindOf<3, VnSgBasicParticleNode>
{
    VN_DECLARE_TYPE(VnSgBasicSingleMatParticleNode)

public:
    int InitParticle(VnParticle& particle) override;
};

// --- Death-trigger kind ---------------------------------------------------------------

class VnDefDeathTriggerParticleNode : public VnDefParticleKindOf<VnSgDeathTriggerParticleNode, VnDefBasicParticleNode>
{
    VN_DECLARE_TYPE(VnDefDeathTriggerParticleNode)
};

// A Basic particle that, when it dies, moves (when asked) and triggers up to
// five transform nodes named on the instance, and updates them (when asked).
class VnSgDeathTriggerParticleNode : public VnSgParticleKindOf<4, VnSgBasicParticleNode>
{
    VN_DECLARE_TYPE(VnSgDeathTriggerParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    int Reset() override;
    void Cleanup() override;
    // The transform node of that name (looked up until found), or null.
    VnNodeBase* GetTriggerNode(uint32_t uiIndex);
    // What a dead record of this node does before it is removed.
    void OnParticleDied(const VnParticle& particle);
    void ResolveTriggerNodes();

    uint32_t m_uiPlaceTriggerNode = 1;  // "PlaceTriggerNode"
    uint32_t m_uiUpdateTriggerNode = 0; // "UpdateTriggerNode"
    VnString m_aTriggerNames[5];        // "TriggerNode1" to "TriggerNode5"
    VnNodeRef m_aTriggerNodes[5];
};

// --- Tracer kind ------------------------------------------------------------------------

class VnDefTracerParticleNode : public VnDefParticleKindOf<VnSgTracerParticleNode, VnDefBasicParticleNode>
{
    VN_DECLARE_TYPE(VnDefTracerParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    uint32_t m_uiTracerTaper = 0;      // "TracerTaper"
    uint32_t m_uiReverseTracerUvs = 0; // "ReverseTracerUvs" (kept as data)
    uint32_t m_uiTracerUvMode = 0;     // "TracerUvMode"
    float m_fHistStepLength = 0.01f;   // "HistStepLength"
};

// A Basic particle drawn as a ribbon through its last five positions.
class VnSgTracerParticleNode : public VnSgParticleKindOf<5, VnSgBasicParticleNode>
{
    VN_DECLARE_TYPE(VnSgTracerParticleNode)

public:
    // The Basic initialisation, then the history at the start position.
    int InitParticle(VnParticle& particle) override;
    const VnDefTracerParticleNode* GetTracerDefinition() const;
};

// --- 2D kinds -------------------------------------------------------------------------------

class VnDef2DParticleNode : public VnDefParticleKindOf<VnSg2DParticleNode, VnDefBasicParticleNode>
{
    VN_DECLARE_TYPE(VnDef2DParticleNode)
};

// Simulated like a Basic particle; nothing draws it.
class VnSg2DParticleNode : public VnSgParticleKindOf<6, VnSgBasicParticleNode>
{
    VN_DECLARE_TYPE(VnSg2DParticleNode)

public:
    void DebugRender() override {}
};

class VnDef2DTracerParticleNode : public VnDefParticleKindOf<VnSg2DTracerParticleNode, VnDefTracerParticleNode>
{
    VN_DECLARE_TYPE(VnDef2DTracerParticleNode)
};

class VnSg2DTracerParticleNode : public VnSgParticleKindOf<7, VnSgTracerParticleNode>
{
    VN_DECLARE_TYPE(VnSg2DTracerParticleNode)

public:
    void DebugRender() override {}
};

// --- Orientated kind ------------------------------------------------------------------------

class VnDefOrientatedParticleNode : public VnDefParticleKindOf<VnSgOrientatedParticleNode, VnDefBasicParticleNode>
{
    VN_DECLARE_TYPE(VnDefOrientatedParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // The definition "SpawnDefUid" names, looked up once for each name (null: none).
    VnDefNode* GetSpawnDefinition();

    VnString m_SpawnDefUid;                                  // "SpawnDefUid"
    VnVector4 m_vStartOriAxisAngMin{0.0f, 0.0f, 0.0f, 0.0f}; // "m_startOriAxisAngMin" (angle in degrees)
    VnVector4 m_vStartOriAxisAngMax{0.0f, 0.0f, 0.0f, 0.0f}; // "m_startOriAxisAngMax"
    VnVector4 m_vAngVelMin{0.0f, 0.0f, 0.0f, 0.0f};          // "AngVelMin"
    VnVector4 m_vAngVelMax{0.0f, 0.0f, 0.0f, 0.0f};          // "AngVelMax"

private:
    VnNodeRef m_SpawnDef;
    VnString m_SpawnLookedUp; // the name m_SpawnDef was looked up by
    bool m_bSpawnLookedUp = false;
};

// A Basic particle with an orientation, drawn as a quad in its own plane.
class VnSgOrientatedParticleNode : public VnSgParticleKindOf<8, VnSgBasicParticleNode>
{
    VN_DECLARE_TYPE(VnSgOrientatedParticleNode)

public:
    int SpawnParticle(VnSgParticleEmitterNode* pEmitter) override;
    int InitParticle(VnParticle& particle) override;
    const VnDefOrientatedParticleNode* GetOrientatedDefinition() const;
};

// --- the per-record updates of the two kinds (the renderers' passes) ---------

namespace VnParticleUpdate
{
// StaticAlive and BasicAlive, the hot ones, are inline in VnParticleUpdate.h.
void StaticDying(VnParticle& p, const VnDefStaticParticleNode& def, float dt);
// The single-material kind's flips of a tile rectangle: U by its bit, V when both bits are equal.
void ApplySingleMatFlips(VnParticle& p);
// BasicDying, with the per-node step it takes, is in VnParticleUpdate.h.
} // namespace VnParticleUpdate
