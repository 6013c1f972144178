/*
 * Gives two lightning effects their attribute tables, instance creation and per-frame work. The
 * branched effect wraps the plain one: the base makes the main bolt, and a set of smaller bolts is
 * then generated from it, shaken and drawn by the same rules. The spline effect shares only the
 * strike clock and the ribbon drawing. Each Update follows four target nodes, advances the clock,
 * moves the points and refits the bounds, and Render then turns those points into a ribbon. Both
 * effects stand still while the clock manager reports a pause.
 */
#include "effects/world/VnSgSfxLightningVariants.h"

#include <algorithm>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
// A missing clock manager counts as running, so the effects still animate when none exists.
bool VariantClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}
} // namespace

// ---------------------------------------------------------------------------
// Branched lightning

void VnDefSfxBranchedLightningNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    // The base call comes before the null test, so the base classes see the call even when there
    // is no table to fill.
    VnDefSfxLightningNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    const uint32_t u = VN_ATTR_UINT32 | 0x200000u, f = VN_ATTR_FLOAT, sw = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
    pTable->AddChild(VnAttributeDesc("BranchesPerBeam", VnAttributeType(u), &m_uiBranchesPerBeam));
    pTable->AddChild(VnAttributeDesc("BranchLevels", VnAttributeType(u), &m_uiBranchLevels));
    pTable->AddChild(VnAttributeDesc("BranchLengthMultiplier", VnAttributeType(f), &m_fBranchLengthMultiplier));
    pTable->AddChild(
        VnAttributeDesc("BranchOrientToParentMultiplier", VnAttributeType(f), &m_fBranchOrientToParentMultiplier));
    pTable->AddChild(VnAttributeDesc("BranchOrientToParent", VnAttributeType(sw), &m_uiBranchOrientToParent));
    pTable->AddChild(VnAttributeDesc("FadeBranches", VnAttributeType(sw), &m_uiFadeBranches));
    pTable->AddChild(VnAttributeDesc("MinBranchGroundStrikeDist", VnAttributeType(f), &m_fMinBranchGroundStrikeDist));
    // This entry shows a derived number: ComputeNumBranchNodes overwrites it whenever an instance
    // initialises, so a value entered here does not last.
    pTable->AddChild(
        VnAttributeDesc("NumBranchNodes", VnAttributeType(VN_ATTR_UINT32 | 0x50000u), &m_uiNumBranchNodes));
}

int VnDefSfxBranchedLightningNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                  VnSgNode* pParent, int iCreateChildren)
{
    // The counted reference holds the new node through the set-up, until out takes its own hold on
    // it.
    VnTNodeRef<VnSgSfxBranchedLightningNode> instance(new VnSgSfxBranchedLightningNode());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    // The instance starts at the definition's local placement. If either side has no local matrix,
    // the instance keeps the one it has.
    if (const VnMatrix44* pLocal = GetLocalMatrix()) {
        if (VnMatrix44* pInstanceLocal = instance->GetLocalMatrixForEdit()) *pInstanceLocal = *pLocal;
    }
    out = instance.Get();
    return 1;
}

// Stores the result as well as returning it, because the NumBranchNodes attribute reads the field.
// It has to run again after either input changes.
uint32_t VnDefSfxBranchedLightningNode::ComputeNumBranchNodes()
{
    m_uiNumBranchNodes = VnSfxBranchCount(m_uiBranchesPerBeam, m_uiBranchLevels);
    return m_uiNumBranchNodes;
}

// Gathers a snapshot from two sources: shape, colours and movement come from the shared
// definition, while the end points belong to this instance. It is read afresh for each strike, so
// edits to the definition reach the next one.
VnSfxBranchSettings VnSgSfxBranchedLightningNode::GetBranchSettings() const
{
    VnSfxBranchSettings s;
    const VnDefSfxBranchedLightningNode* pDef = VnNodeAs<VnDefSfxBranchedLightningNode>(GetDefinition());
    if (!pDef) {
        // With no definition the settings ask for zero levels, which means no branching.
        s.uiLevels = 0;
        return s;
    }
    s.uiPerBeam = pDef->m_uiBranchesPerBeam;
    s.uiLevels = pDef->m_uiBranchLevels;
    s.fLengthMultiplier = pDef->m_fBranchLengthMultiplier;
    s.fOrientMultiplier = pDef->m_fBranchOrientToParentMultiplier;
    s.bOrientToParent = pDef->m_uiBranchOrientToParent != 0;
    s.bFadeBranches = pDef->m_uiFadeBranches != 0;
    s.fMinGroundStrikeDist = pDef->m_fMinBranchGroundStrikeDist;
    // Iterations are capped at the bolt's maximum here, whatever number was authored.
    s.uiIterations = std::min(pDef->m_uiIterations, VN_SFX_BOLT_MAX_ITERATIONS);
    s.fThickness = pDef->m_fThickness;
    s.fJitter = pDef->m_fJitter;
    s.fDrift = pDef->m_fDrift;
    s.startColour = pDef->m_vStartColour;
    s.endColour = pDef->m_vEndColour;
    s.bMirrorColours = pDef->m_uiMirrorColours != 0;
    s.startPoint = m_vStartPoint;
    s.endPoint = m_vEndPoint;
    return s;
}

// Makes the bolt and its branches at once instead of waiting for the first strike. InitBolt is
// virtual, so the version below runs and covers both.
int VnSgSfxBranchedLightningNode::OnInit()
{
    VnSgSfxLightningNode::OnInit();
    InitBolt();
    return 1;
}

int VnSgSfxBranchedLightningNode::Reset()
{
    // The branches go before the base resets, so none of them outlives the bolt it forked from.
    m_branches.Clear();
    return VnSgSfxLightningNode::Reset();
}

int VnSgSfxBranchedLightningNode::InitBolt()
{
    // This test has to come before the base call: the base's return value is not looked at, so
    // without the test a second call would initialise the branches again.
    if (m_bInitialised) return 0;
    VnSgSfxLightningNode::InitBolt();
    if (VnDefSfxBranchedLightningNode* pDef = VnNodeAs<VnDefSfxBranchedLightningNode>(GetDefinition())) {
        pDef->ComputeNumBranchNodes();
    }
    m_branches.Init(GetBranchSettings());
    return 1;
}

void VnSgSfxBranchedLightningNode::GenerateStrike()
{
    // The main bolt must have its new path first, because Generate forks the branches from m_bolt.
    VnSgSfxLightningNode::GenerateStrike();
    // No branches were made, for instance because there is no definition or zero levels were asked
    // for, so the strike is the plain bolt alone.
    if (m_branches.m_aBranches.empty()) return;
    if (!m_branches.Generate(m_bolt, GetBranchSettings())) {
        // The branch settings grew since the branches were made: rebuild and strike again.
        Reset();
        // Reset has emptied the branch set, and InitBolt fills it from the settings as they are
        // now. The repeated call then strikes with branches of the right number.
        InitBolt();
        GenerateStrike();
    }
}

void VnSgSfxBranchedLightningNode::Update()
{
    // Tested before the base runs, so during a pause neither the clock nor the shaking moves and
    // the bolt and its branches hold the same shape.
    if (VariantClockPaused()) return;
    VnSgSfxLightningNode::Update();
    // Shakes the branches after the base has updated the bolt, so a strike begun in this frame is
    // already in place. Render can then draw them without shaking them again.
    m_branches.Rejitter();
}

void VnSgSfxBranchedLightningNode::Render()
{
    VnSgSfxLightningNode::Render();
    // Branches share the main bolt's clock, so they appear and vanish with its strike and have no
    // timing of their own.
    if (!m_bInitialised || !m_clock.bActive) return;
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pCamera) return;
    const VnMatrix44& camera = pCamera->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    for (VnSfxBolt& branch : m_branches.m_aBranches) {
        VnNodeBase* pMaterial = FindMaterial();
        if (m_clock.fFade <= 0.0f) {
            branch.BuildStrip(camera, nullptr);
            return;
        }
        // No bounds are gathered and culling is off, so a branch is submitted without a view test
        // of its own. The jitter argument is left false because Update has already moved the
        // paths.
        BuildAndDrawBolt(branch, camera, nullptr, false, pMaterial, m_clock.fFade, VN_RL_DEFAULT_ALPHA);
    }
}

// ---------------------------------------------------------------------------
// Spline lightning

void VnDefSfxSplineLightningNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    const uint32_t f = VN_ATTR_FLOAT, c4 = VN_ATTR_VECTOR4_DIRECT | VN_ATTR_HIDDEN;
    const uint32_t rgb = VN_ATTR_VECTOR4_DIRECT | 0x500u | VN_ATTR_TRANSIENT, a = VN_ATTR_FLOAT | VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("NumSegments", VnAttributeType(VN_ATTR_UINT32), &m_uiNumSegments));
    pTable->AddChild(VnAttributeDesc("StartColour", VnAttributeType(c4), &m_vStartColour));
    pTable->AddChild(VnAttributeDesc("EndColour", VnAttributeType(c4), &m_vEndColour));
    // The RGB and alpha entries are second views of the same storage as StartColour and EndColour.
    // They are marked transient while the whole colours are hidden, so both pairs must keep
    // pointing at the same members.
    pTable->AddChild(VnAttributeDesc("StartRGB", VnAttributeType(rgb), &m_vStartColour));
    pTable->AddChild(VnAttributeDesc("StartA", VnAttributeType(a), &m_vStartColour.w));
    pTable->AddChild(VnAttributeDesc("EndRGB", VnAttributeType(rgb), &m_vEndColour));
    pTable->AddChild(VnAttributeDesc("EndA", VnAttributeType(a), &m_vEndColour.w));
    pTable->AddChild(VnAttributeDesc("Thickness", VnAttributeType(f), &m_fThickness));
    pTable->AddChild(VnAttributeDesc("Pinch", VnAttributeType(f), &m_fPinch));
    pTable->AddChild(VnAttributeDesc("Drift", VnAttributeType(f), &m_fDrift));
    pTable->AddChild(VnAttributeDesc("Jitter", VnAttributeType(f), &m_fJitter));
    pTable->AddChild(VnAttributeDesc("StrikeLength", VnAttributeType(f), &m_fStrikeLength));
    pTable->AddChild(VnAttributeDesc("StrikeFlashes", VnAttributeType(f), &m_fStrikeFlashes));
    pTable->AddChild(VnAttributeDesc("StrikeFade", VnAttributeType(VN_ATTR_UINT32), &m_uiStrikeFade));
    pTable->AddChild(VnAttributeDesc("StrikeDelay", VnAttributeType(f), &m_fStrikeDelay));
    pTable->AddChild(VnAttributeDesc("StrikeDelayRandom", VnAttributeType(f), &m_fStrikeDelayRandom));
    DeclareTargets(pTable);
}

int VnDefSfxSplineLightningNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                VnSgNode* pParent, int iCreateChildren)
{
    // The target names are copied into the instance, which declares them as attributes too.
    // Changing a name on one instance therefore leaves the definition and its other instances
    // alone.
    VnMakeInstance<VnSgSfxSplineLightningNode>(*this, out, uiKey, pcName, pParent, iCreateChildren)
        ->TakeTargetNames(*this);
    return 1;
}

void VnSgSfxSplineLightningNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    DeclareTargets(pTable);
}

// Sizes the bolt from the definition and starts the clock fully bright. Without a definition
// nothing is made, and 1 is still returned. Reset calls this too, so it must stay repeatable.
int VnSgSfxSplineLightningNode::OnInit()
{
    const VnDefSfxSplineLightningNode* pDef = VnNodeAs<VnDefSfxSplineLightningNode>(GetDefinition());
    if (!pDef) return 1;
    if (!m_bolt.Init(pDef->m_uiNumSegments, pDef->m_vStartColour, pDef->m_vEndColour)) {
        VnPostFx::LogOnce(this, 1, "the spline lightning's NumSegments is out of 1 to 32766; it is held there");
    }
    m_bounds.SetEmpty();
    m_clock.fFade = 1.0f;
    return 1;
}

int VnSgSfxSplineLightningNode::Reset()
{
    OnInit();
    // Letting the nodes go makes the next Update look all four up again by name, which picks up
    // names changed since the last lookup.
    ReleaseTargets();
    return VnSgTransformNode::Reset();
}

void VnSgSfxSplineLightningNode::Update()
{
    if (VariantClockPaused()) return;
    const VnDefSfxSplineLightningNode* pDef = VnNodeAs<VnDefSfxSplineLightningNode>(GetDefinition());
    if (!pDef) return;
    // The messages use keys 2 to 5, one for each target, which keeps them apart from key 1, used
    // for the segment count in OnInit. The positions must be fetched before UpdatePoints bends the
    // bolt through them.
    FollowTargets(this, m_aControl, 2, "a target of the spline lightning has left the scene; it is looked up again");
    m_clock.AdvanceSpline(pDef->StrikeSettings(), GetDeltaTime());
    m_bolt.UpdatePoints(m_aControl, pDef->m_fDrift, pDef->m_fJitter);
    // The box holds the four control points, widened on each side by thickness plus drift. With
    // thickness 1, drift 1 and control points from x = 0 to x = 10, it runs from -2 to 12.
    const float fGrow = pDef->m_fThickness + pDef->m_fDrift;
    VnVector4 lo(1e6f, 1e6f, 1e6f, 0.0f), hi(-1e6f, -1e6f, -1e6f, 0.0f);
    for (const VnVector4& p : m_aControl) {
        lo = VnVector4(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 0.0f);
        hi = VnVector4(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 0.0f);
    }
    // Holds each coordinate to a tenth of the largest float, so that extreme positions or settings
    // still give finite bounds.
    auto hold = [](float x) { return std::clamp(x, -3.4028235e37f, 3.4028235e37f); };
    m_bounds.Set(VnVector4(hold(lo.x - fGrow), hold(lo.y - fGrow), hold(lo.z - fGrow), 0.0f),
                 VnVector4(hold(hi.x + fGrow), hold(hi.y + fGrow), hold(hi.z + fGrow), 0.0f));
}

void VnSgSfxSplineLightningNode::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    // The larger spheres mark the two ends of the curve and the smaller ones its inner control
    // points.
    const float afRadius[4] = {0.5f, 0.2f, 0.2f, 0.5f};
    for (uint32_t i = 0; i < 4; ++i) pDebug->DrawSphereRgb(m_aControl[i], afRadius[i], 16);
    for (uint32_t i = 0; i < 3; ++i) pDebug->DrawLine(0x80FFFF00u, m_aControl[i], m_aControl[i + 1]);
}

void VnSgSfxSplineLightningNode::Render()
{
    const VnDefSfxSplineLightningNode* pDef = VnNodeAs<VnDefSfxSplineLightningNode>(GetDefinition());
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pDef || !pCamera) return;
    // Looked up every frame, never kept: the effects' lightning material, else the materials' default.
    VnSfxManager* pSfx = VnSfxManager::GetInstance();
    VnNodeBase* pMaterial = pSfx ? pSfx->GetLightningMaterial() : nullptr;
    if (!pMaterial) {
        VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
        pMaterial = pMaterials ? pMaterials->GetDefaultMaterial() : nullptr;
    }
    const VnVector4& c = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    // The strip is rebuilt on every draw because the ribbon has to turn with the camera, even when
    // a pause keeps the points still.
    m_bolt.BuildStrip(VnVector4(c.x, c.y, c.z, 0.0f), pDef->m_fThickness, pDef->m_fPinch);
    const uint32_t n = static_cast<uint32_t>(m_bolt.aPoints.size());
    // A ribbon needs at least two points to have any length.
    if (n < 2) return;
    // Drawn even at fade 0 (all colours 0), as the effect always has been.
    VnSgSfxLightningNode::DrawRibbon(m_bolt.aStrip.data(), m_bolt.auiColours.data(), n, pMaterial, m_clock.fFade,
                                     VN_RL_DEFAULT_ALPHA);
}
