// The lightning variants: branched lightning (a plain bolt with a tree of
// smaller bolts forking off it at every strike) and spline lightning (a bolt
// that writhes along a curve through four target nodes).
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/maths/VnAabb.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSfxArcs.h"
#include "effects/world/VnSfxBranches.h"
#include "effects/world/VnSfxStrike.h"
#include "effects/world/VnSgSfxLightning.h"

// The authored side of branched lightning. It adds only the branching values, while thickness,
// colours, iterations, jitter and drift come from the plain definition and are shared with the
// main bolt.
class VnDefSfxBranchedLightningNode : public VnDefSfxLightningNode
{
    VN_DECLARE_TYPE(VnDefSfxBranchedLightningNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    // Refreshes m_uiNumBranchNodes from the two counts below and returns it.
    uint32_t ComputeNumBranchNodes();

    uint32_t m_uiBranchesPerBeam = 3;
    uint32_t m_uiBranchLevels = 3;
    float m_fBranchLengthMultiplier = 0.33f;
    float m_fBranchOrientToParentMultiplier = 0.25f;
    // Used as a switch, as is m_uiFadeBranches: any value other than 0 turns it on.
    uint32_t m_uiBranchOrientToParent = 0;
    uint32_t m_uiFadeBranches = 0;
    float m_fMinBranchGroundStrikeDist = 0.0f;
    // Derived, not authored, and 0 until the first instance initialises.
    uint32_t m_uiNumBranchNodes = 0;
};

// The instance relies on the base for timing, the main bolt and the material, and keeps a branch
// set in step with them through the overridden virtuals.
class VnSgSfxBranchedLightningNode : public VnSgSfxLightningNode
{
    VN_DECLARE_TYPE(VnSgSfxBranchedLightningNode)

public:
    int OnInit() override;
    int Reset() override;
    // The empty body replaces the base's drawing of the bounds, so no box appears for this effect.
    void DebugRender() override {}
    void Render() override;
    void Update() override;
    int InitBolt() override;
    void GenerateStrike() override;
    VnSfxBranchSettings GetBranchSettings() const;

    // Filled by InitBolt, given new paths by GenerateStrike and emptied by Reset.
    VnSfxBranches m_branches;
};

// Built directly on the transform definition, not on the plain lightning one, so it has its own
// colours and thickness and no end points: the four target names shape it instead.
class VnDefSfxSplineLightningNode : public VnDefTransformNode, public VnSfxStrikeValues, public VnSfxTargetNames
{
    VN_DECLARE_TYPE(VnDefSfxSplineLightningNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    // Values outside 1 to 32766 are held to that range when the instance initialises, with a
    // message logged.
    uint32_t m_uiNumSegments = 64;
    VnVector4 m_vStartColour{1, 1, 1, 1};
    VnVector4 m_vEndColour{1, 1, 1, 1};
    float m_fThickness = 1.0f;
    // Affects only the building of the ribbon, whereas drift and jitter move the points
    // themselves.
    float m_fPinch = 0.0f;
    float m_fDrift = 1.0f;
    float m_fJitter = 1.0f;
};

// Holds counted references to its targets, which the VnSfxCurveTargets destructor lets go.
class VnSgSfxSplineLightningNode : public VnSgTransformNode, public VnSfxCurveTargets
{
    VN_DECLARE_TYPE(VnSgSfxSplineLightningNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int OnInit() override;
    int Reset() override;
    // The four control points (spheres) and the lines between them.
    void DebugRender() override;
    void Render() override;
    void Update() override;

    VnSfxSplineBolt m_bolt;
    VnSfxStrikeClock m_clock;
    // World positions with w 0, refreshed by each Update that is not paused. Until the first one
    // they all lie at the origin.
    VnVector4 m_aControl[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    VnAabb m_bounds;
};
