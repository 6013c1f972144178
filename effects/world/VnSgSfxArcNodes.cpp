/*
 * Draws two steady effects made of triangle strips: a ribbon turned to the camera along a curve
 * through target nodes, and a closed tube along a curve in the node's own space. Update shapes the
 * curve from the definition's settings and Render hands the finished edges to WriteStrip, which
 * fills the primitive manager's shared buffers. The strip's two sides depend on the camera and are
 * rebuilt in Render, while the tube's rims are made in Update. Both Render methods draw nothing
 * until their point array holds VN_SFX_ARC_POINTS entries.
 */
#include "effects/world/VnSgSfxArcNodes.h"

#include <cmath>

#include "core/maths/VnColour.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnPostFx.h"
#include "effects/world/VnSgSfxLightning.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"

namespace
{

// Point i's texture row is i x fVStep: the tube's bands run v over the whole texture (2 / 39 a point), the
// strip only over its first half (1 / 39 a point, up to 19 / 39).
void WriteStrip(VnNodeBase* pMaterial, const std::vector<VnVector4>& a, const std::vector<VnVector4>& b,
                const uint32_t* puiColours, uint32_t uiColour, float fU0, float fU1, float fVStep)
{
    // The two edges are woven into one strip: point i of a becomes vertex 2i and point i of b
    // vertex 2i + 1, so point 3 fills vertices 6 and 7. An edge shorter than n is refused before
    // anything is reserved. With puiColours null, uiColour is used for the whole strip.
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    const uint32_t n = VN_SFX_ARC_POINTS;
    if (!pPrims || a.size() < n || b.size() < n) return;
    VnPrimReservation r;
    if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, 2 * n, 2 * n, r, VN_RL_DEFAULT_ALPHA)) return;
    VnPrimDataPosCol* pHolder = r.m_pHolder;
    if (!pHolder || !pHolder->m_pPositions || !pHolder->m_pColours || !pHolder->m_apUvs[0] || !pHolder->m_pIndices)
        return;
    // Indices are counted from the start of the shared buffer, not of this strip, so the
    // reservation's first vertex is added to each one.
    const uint32_t v = r.m_uiFirstVertex;
    for (uint32_t i = 0; i < n; ++i) {
        const float fV = static_cast<float>(i) * fVStep;
        const VnVector4* apSide[2] = {&a[i], &b[i]};
        const float afU[2] = {fU0, fU1};
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t k = 2 * i + s;
            pHolder->m_pIndices[r.m_uiFirstIndex + k] = static_cast<uint16_t>(v + k);
            pHolder->m_pPositions[v + k] = VnVector4(apSide[s]->x, apSide[s]->y, apSide[s]->z, 0.0f);
            pHolder->m_pColours[v + k] = puiColours ? puiColours[i] : uiColour;
            pHolder->m_apUvs[0][2 * (v + k)] = afU[s];
            pHolder->m_apUvs[0][2 * (v + k) + 1] = fV;
        }
    }
    // A strip of 2n vertices holds 2n - 2 triangles, since the first two vertices only open it: 40
    // vertices give 38.
    pPrims->Commit(r, 2 * n, 2 * n - 2, -1);
}
} // namespace

// ---------------------------------------------------------------------------
// Arc strip

VnDefSfxArcStripNode::~VnDefSfxArcStripNode() { m_material.Release(); }

void VnDefSfxArcStripNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    pTable->AddChild(
        VnAttributeDesc("Col", VnAttributeType(VN_ATTR_COLOUR | VN_ATTR_PRESENT_BIT | 0x100u), &m_uiColour));
    DeclareLook(pTable);
    DeclareTargets(pTable);
}

// The instance takes the definition's target names before OnInit runs, so they are in place by its
// first Update.
int VnDefSfxArcStripNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                         VnSgNode* pParent, int iCreateChildren)
{
    VnSgSfxArcStripNode* pInstance =
        VnMakeInstance<VnSgSfxArcStripNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    pInstance->TakeTargetNames(*this);
    pInstance->OnInit();
    return 1;
}

// A node that is found is kept in m_material, and later calls skip the search. A miss is not
// remembered, so the next call searches again while StrMaterialUid is set.
VnNodeBase* VnDefSfxArcStripNode::GetMaterial()
{
    if (!m_material && !StrMaterialUid.IsEmpty()) {
        VnApplication* pApp = VnGetPlatformApplication();
        VnNodeBase* pFound = nullptr;
        if (pApp) pApp->FindManagerOfDefNode(StrMaterialUid.GetCStr(), &pFound);
        if (pFound) m_material = pFound;
    }
    return m_material.Get();
}

void VnSgSfxArcStripNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    DeclareTargets(pTable);
}

// With aPoints emptied, Render stops at its size test, so a cleaned-up strip draws nothing.
void VnSgSfxArcStripNode::Cleanup()
{
    m_strip.aPoints.clear();
    m_strip.aPlus.clear();
    m_strip.aMinus.clear();
    m_strip.auiColours.clear();
    ReleaseTargets();
    VnSgTransformNode::Cleanup();
}

int VnSgSfxArcStripNode::OnInit()
{
    m_strip.Init();
    ReleaseTargets();
    return 1;
}

// Lets go of the targets but keeps the strip's arrays, unlike Cleanup.
int VnSgSfxArcStripNode::Reset()
{
    ReleaseTargets();
    return VnSgTransformNode::Reset();
}

void VnSgSfxArcStripNode::Update()
{
    VnDefSfxArcStripNode* pDef = VnNodeAs<VnDefSfxArcStripNode>(GetDefinition());
    if (!pDef) return;
    // The control points are refreshed from the targets before UpdatePoints runs, so the curve is
    // worked out from this update's positions. The other order would leave the ribbon one update
    // behind its targets.
    FollowTargets(this, m_strip.aControl, 1, "a target of the arc strip has left the scene; it is looked up again");
    const VnMatrix44* pLocal = GetLocalMatrix();
    const VnVector4 local =
        pLocal ? VnVector4(pLocal->vTran.x, pLocal->vTran.y, pLocal->vTran.z, 0.0f) : VnVector4(0, 0, 0, 0);
    m_strip.UpdatePoints(local, pDef->m_uiColour, pDef->m_uiAlphaMode);
}

void VnSgSfxArcStripNode::Render()
{
    VnDefSfxArcStripNode* pDef = VnNodeAs<VnDefSfxArcStripNode>(GetDefinition());
    VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
    if (!pDef || !pCamera || m_strip.aPoints.size() != VN_SFX_ARC_POINTS) return;
    VnNodeBase* pMaterial = pDef->GetMaterial();
    // The definition's own material comes first; the lightning material of the effect manager
    // stands in when there is none.
    if (!pMaterial) {
        VnSfxManager* pSfx = VnSfxManager::GetInstance();
        pMaterial = pSfx ? pSfx->GetLightningMaterial() : nullptr;
    }
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const VnMatrix44& world = GetWorldMatrix(uiBuffer);
    auto length = [](const VnVector4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); };
    // The length of each of the world matrix's three axis rows is the node's scale on that axis,
    // whatever its rotation: a row of (0, 2, 0) gives 2.
    const VnVector4 k(length(world.vRowX), length(world.vRowY), length(world.vRowZ), 0.0f);
    const VnVector4& c = pCamera->GetWorldMatrix(uiBuffer).vTran;
    // The sides are rebuilt at each Render because they depend on where the current camera stands;
    // WriteStrip reads aPlus and aMinus straight afterwards.
    m_strip.BuildSides(VnVector4(c.x, c.y, c.z, 0.0f), k, pDef->m_fThickness, pDef->m_uiScaleMode);
    WriteStrip(pMaterial, m_strip.aPlus, m_strip.aMinus, m_strip.auiColours.data(), 0, 0.0f, 1.0f,
               1.0f / static_cast<float>(2 * VN_SFX_ARC_POINTS - 1));
}

// ---------------------------------------------------------------------------
// Arc cylinder

void VnDefSfxArcCylinderNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefRenderNode::DeclareAttributes(pTable, pMenu);
    if (!pTable) return;
    pTable->AddChild(
        VnAttributeDesc("Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT | VN_ATTR_PRESENT_BIT | 0x100u), &m_vColour));
    pTable->AddChild(VnAttributeDesc("Radius", VnAttributeType(VN_ATTR_FLOAT), &m_fRadius));
    pTable->AddChild(VnAttributeDesc("Pinch", VnAttributeType(VN_ATTR_FLOAT), &m_fPinch));
}

int VnSgSfxArcCylinderNode::OnInit()
{
    m_tube.Init();
    return 1;
}

void VnSgSfxArcCylinderNode::Update()
{
    const VnDefSfxArcCylinderNode* pDef = VnNodeAs<VnDefSfxArcCylinderNode>(GetDefinition());
    if (!pDef) return;
    m_tube.Update(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vRowX, pDef->m_fRadius, pDef->m_fPinch);
}

void VnSgSfxArcCylinderNode::DebugRender()
{
    // The size test also guards the DrawPolyline call, which is told to read VN_SFX_ARC_POINTS
    // entries from aCentre.
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug || m_tube.aCentre.size() != VN_SFX_ARC_POINTS) return;
    // In the node's space, as the tube is built: its centre line, then the curve's control polygon.
    pDebug->SetTransform(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
    pDebug->DrawPolyline(0x80808000u, m_tube.aCentre.data(), VN_SFX_ARC_POINTS);
    for (uint32_t i = 0; i < 3; ++i) pDebug->DrawLine(0x80008080u, m_tube.aControl[i], m_tube.aControl[i + 1]);
    // The transform is state of the shared debug manager, so it is reset here to keep later debug
    // lines out of this node's space.
    pDebug->ResetTransform();
}

void VnSgSfxArcCylinderNode::Render()
{
    VnDefSfxArcCylinderNode* pDef = VnNodeAs<VnDefSfxArcCylinderNode>(GetDefinition());
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pDef || !pPrims || m_tube.aCentre.size() != VN_SFX_ARC_POINTS) return;
    // The tube's material is the definition's first child, not a looked-up name as for the arc
    // strip.
    VnNodeBase* pMaterial = pDef->GetFirstChild();
    if (!pMaterial) {
        // Without a material of its own the tube draws with the materials' default.
        VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
        pMaterial = pMaterials ? pMaterials->GetDefaultMaterial() : nullptr;
    }
    const VnVector4& mul = m_Colours.ColourMul;
    const VnVector4& add = m_Colours.ColourAdd;
    // The node's colour multiplier is applied before its offset, channel by channel: 0.5 with a
    // multiplier of 0.5 and an offset of 0.25 gives 0.5.
    const uint32_t uiColour =
        VnColour::FromUnit(VnVector4(pDef->m_vColour.x * mul.x + add.x, pDef->m_vColour.y * mul.y + add.y,
                                     pDef->m_vColour.z * mul.z + add.z, pDef->m_vColour.w * mul.w + add.w));
    // The rims are in the node's space, so the world matrix must be set before the strips are
    // written.
    pPrims->SetTransform(GetWorldMatrix(VnApplicationBase::GetUpdateIndex()));
    // Face k lies between rim k and the next rim, and the modulo joins face 7 back to rim 0. The u
    // range uses k + 1 without wrapping, so face 7 runs from 0.875 to 1 instead of back to 0.
    for (uint32_t k = 0; k < VN_SFX_ARC_SIDES; ++k) {
        WriteStrip(pMaterial, m_tube.aaRims[k], m_tube.aaRims[(k + 1) % VN_SFX_ARC_SIDES], nullptr, uiColour,
                   static_cast<float>(k) * 0.125f, static_cast<float>(k + 1) * 0.125f,
                   2.0f / static_cast<float>(2 * VN_SFX_ARC_POINTS - 1));
    }
    // Without this reset, primitives written later through the shared manager would still be moved
    // by this node's matrix.
    pPrims->ResetTransform();
}
