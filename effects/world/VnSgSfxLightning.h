// The plain lightning effect: its authored definition and the scene-graph
// instance that times strikes, places the bolt's ends (fixed points or other
// nodes, with random offsets), makes a new path for each strike, shakes it
// every frame and draws it as a camera-facing ribbon.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/maths/VnAabb.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSfxBolt.h"
#include "effects/world/VnSfxStrike.h"

class VnDefMaterialNode;
class VnSgSfxLightningNode;

class VnDefSfxLightningNode : public VnDefInstanceOf<VnSgSfxLightningNode, VnDefTransformNode>, public VnSfxStrikeValues
{
    VN_DECLARE_TYPE(VnDefSfxLightningNode)

public:
    ~VnDefSfxLightningNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The strike values, repeating only while "StrikeRepeat" is 1.
    VnSfxStrikeSettings GetStrikeSettings() const;

    uint32_t m_uiIterations = 3;
    uint32_t m_uiStrikeRepeat = 1;
    uint32_t m_uiMirrorColours = 1;
    VnVector4 m_vStartColour{1, 1, 1, 1};
    VnVector4 m_vEndColour{1, 1, 1, 1};
    float m_fThickness = 1.0f;
    float m_fJitter = 0.0f;
    float m_fDrift = 0.0f;
    float m_fDriftPerMetre = 0.0f;
    float m_fDriftPerMetrePow = 1.0f;
    float m_fDriftMax = 1.0f;
    VnVector4 m_vStartPointRandMin{0, 0, 0, 0};
    VnVector4 m_vStartPointRandMax{0, 0, 0, 0};
    VnVector4 m_vEndPointRandMin{0, 0, 0, 0};
    VnVector4 m_vEndPointRandMax{0, 0, 0, 0};
    float m_fStrikeDist = -1.0f;
    float m_fStrikeDistRand = 0.0f;
    int32_t m_iStartEntityBone = -1;
    int32_t m_iEndEntityBone = -1;
    float m_fTriggerRepeatDelay = 0.0f;
    VnTNodeRef<VnNodeBase> m_material; // the material the instances draw with, found on first use
};

class VnSgSfxLightningNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgSfxLightningNode)

public:
    ~VnSgSfxLightningNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int OnInit() override;
    int Reset() override;
    // The box around the ribbon, opaque cyan.
    void DebugRender() override;
    void Render() override;
    void Update() override;
    int Trigger() override;
    // One-time set-up: 1 when it ran, 0 when already initialised.
    virtual int InitBolt();
    // Begins a new strike.
    virtual void GenerateStrike();

    VnDefSfxLightningNode* GetLightningDefinition() const;
    // Writes the ribbon of a bolt into the primitive batches, every colour byte scaled by the fade.
    static void DrawBolt(const VnSfxBolt& bolt, VnNodeBase* pMaterial, float fFade, uint32_t uiRenderList);
    // Builds the bolt's ribbon facing the camera (BuildStrip) straight into the primitive batches when it fits one
    // reservation (through the bolt's strip otherwise) and draws it as DrawBolt does; the bounds grown over it. With
    // bCull a ribbon outside the view is not drawn (false). With bJitter the path is shaken as it is built, in place
    // of a Rejitter before (the same draws, the same ribbon).
    static bool BuildAndDrawBolt(VnSfxBolt& bolt, const VnMatrix44& cameraWorld, VnAabb* pBounds, bool bCull,
                                 VnNodeBase* pMaterial, float fFade, uint32_t uiRenderList, bool bJitter = false);
    // The same for any ribbon: 2n strip vertices (plus side first) and n colours.
    static void DrawRibbon(const VnVector4* pStrip, const uint32_t* puiColours, uint32_t n, VnNodeBase* pMaterial,
                           float fFade, uint32_t uiRenderList);
    VnNodeBase* FindMaterial();
    // A point given in an end node's space placed in the world (update buffer): through the bone's matrix and the
    // animator owner's world matrix when the node is an entity and a bone is named (the bone held to the
    // animator's last, written back into the definition), else through the node's world matrix.
    VnVector4 PlaceOnNode(VnSgTransformNode* pNode, int32_t iBone, const VnVector4& point);
    // Whether the box lies wholly outside the active camera's view volume (never while culling is off).
    static bool IsCulled(const VnAabb& bounds);
    // A start or end node that has left the scene (unlinked or being deleted) is let go: its strike ends, with
    // one message. True when it went.
    bool DropRemovedNode(VnNodeRef& node, const char* pcWhich);
    // A scene-graph node that is no longer linked under a parent, or is being deleted.
    static bool HasLeftScene(const VnNodeBase* pNode);
    // The curve effects' four targets. Their names, "Target0" to "Target3", as attributes.
    static void DeclareTargetNames(VnAttribute* pTable, VnString* asNames);
    // Each target looked up by name (a transform node) while it has none, let
    // go once it has left the scene (said once, as message uiFirstMessage + i,
    // and looked up again), and its world position (w 0) into aControl[i].
    static void FollowTargets(const VnSgNode* pOwner, const VnString* asNames, VnNodeRef* aNodes, VnVector4* aControl,
                              uint32_t uiFirstMessage, const char* pcLeftMessage);

    uint32_t m_uiNodeSpace = 1;
    VnVector4 m_vStartPoint{0, 0, 0, 0};
    VnVector4 m_vEndPoint{0, 0, 0, 0};
    VnNodeRef m_startNode;
    VnNodeRef m_endNode;
    VnNodeRef m_nodeToTrigger;
    uint32_t m_uiDoWorld = 1;
    uint32_t m_uiDoBloom = 1;

    VnSfxStrikeClock m_clock;
    bool m_bInitialised = false;
    VnSfxBolt m_bolt;
    VnAabb m_bounds;
    float m_fTriggerCooldown = 0.0f;
};

// The names of the four targets a curve effect (the arc strip, the spline
// lightning) bends through, as its definition and its instance each store them.
struct VnSfxTargetNames
{
    VnString m_asTarget[4];

    void DeclareTargets(VnAttribute* pTable) { VnSgSfxLightningNode::DeclareTargetNames(pTable, m_asTarget); }
};

// A curve effect instance's targets: the names its definition gave it and the
// nodes found by them, counted so that a target cannot go away under the effect.
struct VnSfxCurveTargets : VnSfxTargetNames
{
    VnNodeRef m_aTargetNode[4];

    ~VnSfxCurveTargets() { ReleaseTargets(); }
    void ReleaseTargets()
    {
        for (VnNodeRef& target : m_aTargetNode) target.Release();
    }
    void TakeTargetNames(const VnSfxTargetNames& from)
    {
        for (uint32_t i = 0; i < 4; ++i) m_asTarget[i] = from.m_asTarget[i];
    }
    void FollowTargets(const VnSgNode* pOwner, VnVector4* aControl, uint32_t uiFirstMessage, const char* pcLeftMessage)
    {
        VnSgSfxLightningNode::FollowTargets(pOwner, m_asTarget, m_aTargetNode, aControl, uiFirstMessage, pcLeftMessage);
    }
};
