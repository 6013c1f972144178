// Particle systems imported from the authoring tool. Each exported system is a
// small tree of definitions made by four chunk headers: a system, its
// emitters, its particle shapes (which own, simulate and draw particles) and
// its fields (forces). The system instance links each emitter and field to the
// shapes it feeds or pushes, by the names the exporter stored with each node
// as custom data; an emitter's rate may follow an exported keyframe track.
//
// The headers' stored images are decoded field by field (docs/formats.md,
// "Imported particle systems"); every count, offset, kind and number is
// checked first and a damaged chunk refuses its file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

class VnAttributeTrack;
class VnSgMayaParticleSystemNode;
class VnSgMayaEmitterNode;
class VnSgMayaParticleFieldNode;
class VnSgMayaParticleNode;

// Stored sizes of the four headers.
inline constexpr uint32_t VN_MAYA_SYSTEM_HEADER_SIZE = 176;
inline constexpr uint32_t VN_MAYA_EMITTER_HEADER_SIZE = 352;
inline constexpr uint32_t VN_MAYA_FIELD_HEADER_SIZE = 288;
inline constexpr uint32_t VN_MAYA_PARTICLE_HEADER_SIZE = 320;
// Most particles one shape keeps alive.
inline constexpr uint32_t VN_MAYA_MAX_PARTICLES = 500;
// Most keys of one curve and most names one node may list.
inline constexpr uint32_t VN_MAYA_MAX_CURVE_KEYS = 256;
inline constexpr uint32_t VN_MAYA_MAX_NAMES = 64;

enum VnMayaEmitterKind : uint32_t
{
    VN_MAYA_EMIT_DIRECTIONAL = 0,
    VN_MAYA_EMIT_OMNI = 1,
    VN_MAYA_EMIT_VOLUME = 4,
};

enum VnMayaCurveRole : uint32_t
{
    VN_MAYA_CURVE_COLOUR = 0,
    VN_MAYA_CURVE_ALPHA = 1,
    VN_MAYA_CURVE_HEIGHT = 2,
    VN_MAYA_CURVE_WIDTH = 3,
    VN_MAYA_CURVE_ANGLE = 4,
    VN_MAYA_CURVE_COUNT = 5,
};

// One curve over a particle's life (time 0 .. 1): colours (0x00RRGGBB),
// alphas (0 .. 255), normalised widths and heights between the curve's minimum
// and maximum, or angles in radians.
struct VnMayaCurve
{
    bool bPresent = false;
    float fMin = 0.0f;
    float fMax = 1.0f;
    std::vector<float> times;
    std::vector<uint32_t> values; // raw words: packed colour, alpha, or float bits

    // The value at t interpolated between the key at or before t and the next;
    // before the first key the first, past the last the last.
    float Scalar(float t) const;
    uint32_t Colour(float t) const; // red, green, blue bytes interpolated
    uint32_t Alpha(float t) const;
};

// One live particle.
struct VnMayaParticle
{
    VnVector4 position;
    VnVector4 velocity;
    float age = 0.0f;
    float ageRate = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float width = 0.0f;
    float height = 0.0f;
    float angle = 0.0f;
    float rotationSpeed = 0.0f;
    float baseSize = 0.0f;
};

class VnMayaParticleManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnMayaParticleManager)

public:
    VnMayaParticleManager();
    ~VnMayaParticleManager() override;
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnMayaParticleManager* GetInstance() { return static_cast<VnMayaParticleManager*>(ms_pInstance); }
};

// The part of the four headers after the chunk-header base.
class VnDefMayaParticleSystemNodeHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefMayaParticleSystemNodeHeader)

public:
    int CreateDefNode() override;

    uint32_t m_uiTransformFlags = VN_DTF_INHERIT;
    int32_t m_iAnimatorChannel = -1;
    VnMatrix44 m_LocalMatrix = VnMatrix44::MakeIdentity();

protected:
    // Flags, name, tag, manager list, tracks, transform: what every header gives its definition.
    void FillDefinition(VnDefTransformNode* pDefinition, bool bMarkChanged);
};

class VnDefMayaEmitterHeader : public VnDefMayaParticleSystemNodeHeader
{
    VN_DECLARE_TYPE(VnDefMayaEmitterHeader)

public:
    int CreateDefNode() override;

    VnVector4 m_vDirection{0, 1, 0, 0};
    float m_afCopied192[3] = {0, 0, 0};
    VnVector4 m_aBoxes[4] = {};
    uint32_t m_uiKind = VN_MAYA_EMIT_OMNI;
    uint32_t m_auiWords[17] = {}; // 276 .. 340: shape, rate, speeds ...
    uint32_t m_uiLoop = 0;
};

// The authored values of a field: its header reads them, its definition
// keeps them and hands them to each instance (whole, each time).
struct VnMayaParticleFieldValues
{
    uint32_t m_uiKind = 1;
    float m_fMagnitude = 0.0f;
    float m_fAttenuation = 0.0f;
    float m_fMaxDistance = 0.0f;
    uint32_t m_uiOptions = 0;
    VnVector4 m_vDirection{0, 0, 0, 0};
    VnVector4 m_aBoxes[4] = {};
};

class VnDefMayaParticleFieldHeader : public VnDefMayaParticleSystemNodeHeader, public VnMayaParticleFieldValues
{
    VN_DECLARE_TYPE(VnDefMayaParticleFieldHeader)

public:
    int CreateDefNode() override;
};

// The authored values of a particle shape: its header reads them, its
// definition keeps them (the header hands them over whole).
struct VnMayaParticleShapeValues
{
    VnVector4 m_vColour{1, 1, 1, 1};
    float m_fLifeMin = 1.0f;
    float m_fLifeMax = 1.0f;
    uint32_t m_uiCapacity = 0;
    uint32_t m_uiPalette = 0;
    float m_fRotationOffset = 0.0f;
    float m_fWidthScale = 1.0f;
    float m_fHeightScale = 1.0f;
    uint32_t m_uiDrawFlags = 0;
    uint32_t m_uiFaceVelocity = 0;
    float m_fStartAngleMin = 0.0f;
    float m_fStartAngleMax = 0.0f;
    float m_fRotationSpeedMin = 0.0f;
    float m_fRotationSpeedMax = 0.0f;
    float m_fSizeMin = 1.0f;
    float m_fSizeMax = 1.0f;
    int32_t m_iMaterialIndex = -1;
    VnMayaCurve m_aCurves[VN_MAYA_CURVE_COUNT];
    std::vector<std::string> m_Names;
};

class VnDefMayaParticleHeader : public VnDefMayaParticleSystemNodeHeader, public VnMayaParticleShapeValues
{
    VN_DECLARE_TYPE(VnDefMayaParticleHeader)

public:
    int CreateDefNode() override;
};

class VnDefMayaParticleSystemNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefMayaParticleSystemNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The instance, its subtree, then the links of emitters and fields to shapes.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnDefMayaEmitterNode : public VnDefInstanceOf<VnSgMayaEmitterNode, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefMayaEmitterNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    VnVector4 m_vDirection{0, 1, 0, 0};
    VnVector4 m_aBoxes[4] = {};
    uint32_t m_uiKind = VN_MAYA_EMIT_OMNI;
    uint32_t m_uiVolumeShape = 0;
    float rate = 0.0f;
    float m_fSpeedMin = 0.0f;
    float m_fSpeedMax = 0.0f;
    float m_fSpread = 0.0f;
    float m_fAroundAxis = 0.0f;
    float m_fAwayFromCentre = 0.0f;
    float m_fAlongAxis = 0.0f;
    float m_fAwayFromAxis = 0.0f;
    float m_fRandomDirection = 0.0f;
    float m_fDirectionalSpeed = 0.0f;
    float m_fScrollU = 0.0f;
    float m_fScrollV = 0.0f;
    uint32_t LoopBlindDataAnims = 0;
};

class VnDefMayaParticleFieldNode : public VnDefTransformNode, public VnMayaParticleFieldValues
{
    VN_DECLARE_TYPE(VnDefMayaParticleFieldNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnDefMayaParticleNode : public VnDefInstanceOf<VnSgMayaParticleNode, VnDefTransformNode>,
                              public VnMayaParticleShapeValues
{
    VN_DECLARE_TYPE(VnDefMayaParticleNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The material index names the file's n-th definition.
    void OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName) override;
    // The quads carry one set of texture coordinates: a material that reads more than one is replaced, once, by
    // a copy whose layers all read the first ("<leaf name>_dup_single_UVStream"). Left as it is without a
    // material manager to make the copy.
    void UseSingleCoordinateSet();

    VnNodeRef m_Material;
    int32_t RenderList = 31; // "RenderList_Post_Projector"
};

class VnSgMayaParticleSystemNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgMayaParticleSystemNode)

public:
    ~VnSgMayaParticleSystemNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Trigger() override;
    int StopTrigger() override;
    void Cleanup() override;

    void AddEmitter(VnSgMayaEmitterNode* p);
    void AddParticleNode(class VnSgMayaParticleNode* p);
    void AddField(VnSgMayaParticleFieldNode* p);
    void RemoveEmitter(VnSgMayaEmitterNode* p);
    void RemoveParticleNode(class VnSgMayaParticleNode* p);
    void RemoveField(VnSgMayaParticleFieldNode* p);
    // Feeding emitters and field groups from the definitions' name lists (once, when dirty).
    void LinkNodes();

    std::vector<VnSgMayaEmitterNode*> m_Emitters;
    std::vector<class VnSgMayaParticleNode*> m_ParticleNodes;
    std::vector<VnSgMayaParticleFieldNode*> m_Fields;
    uint32_t m_bLinksDirty = 0;

private:
    void ForgetAll();
};

// An emitter, field or particle shape of a system: it joins the system above
// it at start and leaves it at clean-up and when deleted, through the
// system's own operations for its kind (pfnAdd, pfnRemove). A system that
// goes first forgets it. Each kind leaves in its own destructor: by the time
// this class's would run, the node is no longer a TSelf to hand over.
template <class TSelf, void (VnSgMayaParticleSystemNode::*pfnAdd)(TSelf*),
          void (VnSgMayaParticleSystemNode::*pfnRemove)(TSelf*)>
class VnSgMayaSystemMember : public VnSgTransformNode
{
public:
    // The transform start, then joins the system.
    int OnInit() override
    {
        VnSgTransformNode::OnInit();
        JoinSystem();
        return 1;
    }
    // Leaves the system, then the transform clean-up.
    void Cleanup() override
    {
        LeaveSystem();
        VnSgTransformNode::Cleanup();
    }

    VnSgMayaParticleSystemNode* m_pSystem = nullptr;

protected:
    void JoinSystem()
    {
        auto* pSystem =
            static_cast<VnSgMayaParticleSystemNode*>(FindAncestorOfType(VnSgMayaParticleSystemNode::ms_pTypeRecord));
        if (!pSystem) return;
        (pSystem->*pfnAdd)(static_cast<TSelf*>(this));
        m_pSystem = pSystem;
    }
    void LeaveSystem()
    {
        if (m_pSystem) (m_pSystem->*pfnRemove)(static_cast<TSelf*>(this));
        m_pSystem = nullptr;
    }
};

// The rate track's player.
struct VnMayaTrackPlayer
{
    float fTime = 0.0f;
    float fValue = 0.0f;
    uint32_t uiKey = 0;
    const VnAttributeTrack* pTrack = nullptr;
    bool bPlaying = true;
    bool bLoop = false;

    // Advances by dt; false when there is no value (no track or no keys).
    bool Advance(float fDt);
};

class VnSgMayaEmitterNode : public VnSgMayaSystemMember<VnSgMayaEmitterNode, &VnSgMayaParticleSystemNode::AddEmitter,
                                                        &VnSgMayaParticleSystemNode::RemoveEmitter>
{
    VN_DECLARE_TYPE(VnSgMayaEmitterNode)

public:
    ~VnSgMayaEmitterNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    int Reset() override;
    void Update() override;
    int Trigger() override;
    int StopTrigger() override;
    // The rate track and the switch-off once stopped and empty, for dt seconds.
    void Step(float fDt);

    VnDefMayaEmitterNode* GetEmitterDefinition() const;

    uint32_t m_bInitialised = 0;
    VnVector4 m_aBoxes[4] = {};
    float m_fTime = 0.0f;
    float m_fRate = 0.0f;
    uint32_t m_bStopping = 0;
    VnMayaTrackPlayer m_RateTrack;
    uint32_t m_bWaitForEmpty = 0;
};

class VnSgMayaParticleFieldNode
    : public VnSgMayaSystemMember<VnSgMayaParticleFieldNode, &VnSgMayaParticleSystemNode::AddField,
                                  &VnSgMayaParticleSystemNode::RemoveField>,
      public VnMayaParticleFieldValues
{
    VN_DECLARE_TYPE(VnSgMayaParticleFieldNode)

public:
    ~VnSgMayaParticleFieldNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Its push on a run of particles over dt seconds.
    void Apply(VnMayaParticle* pParticles, uint32_t uiCount, float fDt) const;

    float m_fMultiplier = 1.0f;
};

class VnSgMayaParticleNode
    : public VnSgMayaSystemMember<VnSgMayaParticleNode, &VnSgMayaParticleSystemNode::AddParticleNode,
                                  &VnSgMayaParticleSystemNode::RemoveParticleNode>
{
    VN_DECLARE_TYPE(VnSgMayaParticleNode)

public:
    ~VnSgMayaParticleNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Sizes its ring and empties its field groups, then joins the system.
    int OnInit() override;
    void Update() override;
    void Render() override;
    void DebugRender() override;

    void AddField(VnSgMayaParticleFieldNode* pField);
    // One frame of dt seconds: ageing, spawning, fields, curves, rotation.
    void Step(float fDt);
    VnDefMayaParticleNode* GetParticleDefinition() const;
    uint32_t GetLiveCount() const { return m_uiLive; }
    // Live particle i in ring order (0 the oldest).
    const VnMayaParticle& GetParticle(uint32_t i) const { return m_Ring[(m_uiFirst + i) % m_Ring.size()]; }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_Ring.size()); }

    float m_fSpawnAccumulator = 0.0f;
    float m_fScrollU = 0.0f;
    float m_fScrollV = 0.0f;
    float AlphaMul = 1.0f;
    VnSgMayaEmitterNode* m_pEmitter = nullptr;
    std::vector<VnSgMayaParticleFieldNode*> m_aFieldGroups[2];

private:
    void Emit(VnMayaParticle& out, const VnDefMayaEmitterNode& emitter, const VnDefMayaParticleNode& def);
    // The two spans of n particles from ring index first.
    void Spans(uint32_t uiFirst, uint32_t n, VnMayaParticle*& pA, uint32_t& uiA, VnMayaParticle*& pB, uint32_t& uiB);

    std::vector<VnMayaParticle> m_Ring;
    uint32_t m_uiFirst = 0;
    uint32_t m_uiLive = 0;
    // The draw order of the last sorted render (reused).
    std::vector<uint32_t> m_Order;
    std::vector<uint32_t> m_OrderScratch;
    std::vector<uint32_t> m_Keys;
};

void VnRegisterMayaParticleTypes();
// The image decoders of the four headers (registered with the types).
void VnRegisterMayaParticleDecoders();
