/*
 * Draws a lens flare as a row of textured sprites along the line from a light's screen position
 * through the screen centre. The definitions hold the settings, the materials and, as child nodes,
 * the single flares. Update places the source in the world and tests whether something blocks it,
 * leaving the answers in m_vSource and m_uiVisible. Render reads both, projects the source and has
 * BuildSprites fill plain arrays with one triangle strip, which it then copies into space reserved
 * from the primitive manager. Screen positions run from 0 to 1000 on both axes.
 */
#include "effects/world/VnSgSfxLensFlare.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnColour.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnSfxIcon.h"
#include "effects/postprocess/VnPostFx.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/lights/VnLightNode.h"

namespace
{
// Lengths at or below this count as zero, so that no vector is divided by a vanishing length.
constexpr float kLfSmall = 1.1920929e-7f;

// The segment from start along delta in the physics world: 1 when something is hit, 0 when nothing is, -1 when it
// cannot be tested (no physics). Only the occluder body when there is one.
int LfSegmentHit(const VnVector4& start, const VnVector4& delta, void* pOccluder)
{
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    CollisionQuery* pWorld = pPhysics ? pPhysics->GetCollisionWorld() : nullptr;
    // -1 keeps "not tested" apart from "clear", which lets Update hold on to its last answer
    // instead of switching the flare on.
    if (!pWorld) return -1;
    VnRayHit hit;
    if (pOccluder)
        pWorld->RayTestObject(&hit, static_cast<VnCollisionObject*>(pOccluder), &start, &delta);
    else
        pWorld->RayCast(&hit, &start, &delta, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    return hit.HasHit() ? 1 : 0;
}

// The camera the flare is seen through. The camera manager names one only while a window is drawn; in the
// managers' update pass it names none, so the default window's camera stands in (the flare would otherwise never
// be placed nor tested for occlusion).
VnSgTransformNode* ViewCamera()
{
    if (VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera()) return pCamera;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    // May still be null, with no window manager, window or active camera; Update then leaves the
    // source where it was.
    return pWindow ? pWindow->GetActiveCamera() : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// Definitions

void VnDefSfxFlare::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    const uint32_t f = VN_ATTR_FLOAT, sw = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
    pTable->AddChild(VnAttributeDesc("Scale", VnAttributeType(f), &Scale));
    pTable->AddChild(VnAttributeDesc("Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT | 0x500u), &Colour));
    // Shares its storage with the fourth component of Colour, so a write through either attribute
    // changes the same alpha.
    pTable->AddChild(VnAttributeDesc("ColourA", VnAttributeType(f | VN_ATTR_TRANSIENT), &Colour.w));
    pTable->AddChild(VnAttributeDesc("Position", VnAttributeType(f), &Position));
    pTable->AddChild(VnAttributeDesc("IntensityScale", VnAttributeType(sw), &IntensityScale));
    pTable->AddChild(VnAttributeDesc("AngleScale", VnAttributeType(sw), &AngleScale));
    pTable->AddChild(VnAttributeDesc("MinScale", VnAttributeType(f), &MinScale));
    pTable->AddChild(VnAttributeDesc("ScreenJustify", VnAttributeType(sw), &ScreenJustify));
    pTable->AddChild(VnAttributeDesc("VerticalStretch", VnAttributeType(sw), &VerticalStretch));
    pTable->AddChild(VnAttributeDesc("VerticalScaleMult", VnAttributeType(f), &VerticalScaleMult));
    pTable->AddChild(VnAttributeDesc("UVLeft", VnAttributeType(f), &UVLeft));
    pTable->AddChild(VnAttributeDesc("UVTop", VnAttributeType(f), &UVTop));
    pTable->AddChild(VnAttributeDesc("UVRight", VnAttributeType(f), &UVRight));
    pTable->AddChild(VnAttributeDesc("UVBottom", VnAttributeType(f), &UVBottom));
}

VnDefSfxLensFlare::~VnDefSfxLensFlare()
{
    m_material.Release();
    m_fallback.Release();
}

void VnDefSfxLensFlare::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    if (pMenu) pMenu->AddItem("Add Flare", 1, 1, 1, VnMakeClassId('V', 'X', 'F', 'L'));
    const uint32_t f = VN_ATTR_FLOAT, sw = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
    pTable->AddChild(VnAttributeDesc("OriginFlare", VnAttributeType(sw), &OriginFlare));
    pTable->AddChild(VnAttributeDesc("DirLightInf", VnAttributeType(sw), &DirLightInf));
    pTable->AddChild(VnAttributeDesc("MaterialUid", VnAttributeType(VN_ATTR_STRING), &MaterialUid));
    pTable->AddChild(VnAttributeDesc("AngleStretchMultiplier", VnAttributeType(f), &AngleStretchMultiplier));
    pTable->AddChild(VnAttributeDesc("AngleAlphaMultiplier", VnAttributeType(f), &AngleAlphaMultiplier));
    pTable->AddChild(VnAttributeDesc("AngleScaleMultiplier", VnAttributeType(f), &AngleScaleMultiplier));
    pTable->AddChild(VnAttributeDesc("IntensityScaleMultiplier", VnAttributeType(f), &IntensityScaleMultiplier));
    pTable->AddChild(VnAttributeDesc("OriginFlareMinScale", VnAttributeType(f), &OriginFlareMinScale));
    pTable->AddChild(VnAttributeDesc("OriginFlareMaxScale", VnAttributeType(f), &OriginFlareMaxScale));
}

// Drops the material so that the next GetMaterial looks it up again by the current MaterialUid.
// The fallback is kept, since it does not depend on that name.
int VnDefSfxLensFlare::Reset()
{
    m_material.Release();
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

void VnDefSfxLensFlare::Cleanup()
{
    MaterialUid = "";
    m_material.Release();
    m_fallback.Release();
}

// Looks the material up on first use and keeps the reference. A miss is not remembered: while
// nothing is found, each call searches again, so a material that turns up later is still picked
// up. Returns null until then, and Render turns to the fallback.
VnDefMaterialNode* VnDefSfxLensFlare::GetMaterial()
{
    if (!m_material)
        if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) {
            VnTNodeRef<VnDefMaterialNode> found = pManager->FindMaterial(MaterialUid.GetCStr());
            if (found) m_material = VnNodeRef(found.Get());
        }
    return static_cast<VnDefMaterialNode*>(m_material.Get());
}

// Makes a private copy of the manager's default material on first use. Render changes depth state
// bits on the material it draws with, and doing that to the default itself would alter it for its
// other users. Returns null while the manager, the default or the new material is missing, and
// tries again on the next call.
VnDefMaterialNode* VnDefSfxLensFlare::GetFallbackMaterial()
{
    if (!m_fallback)
        if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) {
            VnTNodeRef<VnDefMaterialNode> source(pManager->GetDefaultMaterial());
            VnTNodeRef<VnDefMaterialNode> copy = VnPostFx::NewMaterial();
            if (source && copy) {
                pManager->CopyMaterial(source, copy);
                copy->SetName("Vn_SfxLensFlareMaterial");
                m_fallback = VnNodeRef(copy.Get());
            }
        }
    return static_cast<VnDefMaterialNode*>(m_fallback.Get());
}

// Collects the flare children in sibling order and skips children of other types. The order
// matters: BuildSprites treats the first entry as the origin flare when OriginFlare is set. The
// pointers are plain and hold no reference, so the list is good only while the children live;
// Render refills it each time.
void VnDefSfxLensFlare::GetFlares(std::vector<const VnDefSfxFlare*>& out) const
{
    out.clear();
    for (VnDefNode* p = GetFirstChild(); p; p = p->GetNextSibling())
        if (auto* pFlare = VnNodeAs<VnDefSfxFlare>(p)) out.push_back(pFlare);
}

// ---------------------------------------------------------------------------
// Instance

void VnSgSfxLensFlare::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("bOcclude", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT), &bOcclude));
    pTable->AddChild(VnAttributeDesc("FlareScaleMultiplier", VnAttributeType(VN_ATTR_FLOAT), &FlareScaleMultiplier));
    pTable->AddChild(
        VnAttributeDesc("OriginFlareScaleMultiplier", VnAttributeType(VN_ATTR_FLOAT), &OriginFlareScaleMultiplier));
}

// Works out the source position first and the visibility second, because the position is needed by
// Render even when occlusion is switched off. Without a definition, a transform parent and a
// camera, the last position stays.
void VnSgSfxLensFlare::Update()
{
    const auto* pDef = VnNodeAs<VnDefSfxLensFlare>(GetDefinition());
    VnSgTransformNode* pParent = GetParent() ? GetParent()->AsTransformNode() : nullptr;
    VnSgTransformNode* pCamera = ViewCamera();
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    const bool bPlaced = pDef && pParent && pCamera;
    if (bPlaced) {
        const VnMatrix44& m = pParent->GetWorldMatrix(uiBuffer);
        m_vSource = VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f);
        const auto* pLight = VnNodeAs<VnDefLightNode>(pParent->GetDefinition());
        // A light of type 1 can stand for a far source: the flare is then put 120 units from the
        // light along its Z row. A light at (0, 10, 0) with Z row (0, 0, 1) gives a source at (0,
        // 10, 120).
        if (pDef->DirLightInf && pLight && pLight->GetType() == 1)
            m_vSource = VnVector4(m.vTran.x + m.vRowZ.x * 120.0f, m.vTran.y + m.vRowZ.y * 120.0f,
                                  m.vTran.z + m.vRowZ.z * 120.0f, 0.0f);
    }
    if (!bOcclude) {
        m_uiVisible = 1;
        return;
    }
    // Without the physics the last answer stays.
    if (!bPlaced) return;
    const VnVector4& eye = pCamera->GetWorldMatrix(uiBuffer).vTran;
    const VnVector4 start(eye.x, eye.y, eye.z, 0.0f);
    // The delta is the whole way from eye to source, not a unit direction, so the test ends at the
    // source and bodies behind it do not hide the flare.
    const VnVector4 delta(m_vSource.x - eye.x, m_vSource.y - eye.y, m_vSource.z - eye.z, 0.0f);
    const int iHit = LfSegmentHit(start, delta, m_pOccluder);
    if (iHit >= 0) m_uiVisible = iHit ? 0u : 1u;
}

// Writes the strip for all flares into the caller's arrays and returns the vertex count, or 0 when
// there is nothing to draw. For n flares it writes 4n corners plus 2(n - 1) joining vertices,
// which is 6n - 2: 4 for one flare, 16 for three. The arrays must hold that many positions and
// colours, and twice as many UV floats.
uint32_t VnSgSfxLensFlare::BuildSprites(const VnDefSfxLensFlare& def, const std::vector<const VnDefSfxFlare*>& flares,
                                        const VnLensFlareView& view, VnVector4* pPositions, uint32_t* pColours,
                                        float* pUvs)
{
    const uint32_t n = static_cast<uint32_t>(flares.size());
    // A negative facing means the source lies behind the camera, where its projected position
    // would be meaningless.
    if (n == 0 || view.fFacing < 0.0f) return 0;
    // Fades the flare as the source moves away from the view axis. With a multiplier of 2 and a
    // facing of 0.75 the loss is 2 * 0.25, leaving an alpha factor of 0.5. The clamp keeps the
    // factor between 0 and 1.
    const float angleAlpha = 1.0f - std::clamp(def.AngleAlphaMultiplier * (1.0f - view.fFacing), 0.0f, 1.0f);
    // The limit is 1/255, one step of an 8-bit alpha; anything fainter is not worth drawing.
    if (angleAlpha < 0.003921569f) return 0;
    const float angleScale = 1.0f - std::clamp(def.AngleScaleMultiplier * (1.0f - view.fFacing), 0.0f, 1.0f);
    // D points from the source to the screen centre at (500, 500) and is made a unit vector below,
    // with its length kept in dist.
    VnVector4 D(500.0f - view.S.x, 500.0f - view.S.y, 0.0f, 0.0f);
    float dist = std::sqrt(D.x * D.x + D.y * D.y);
    if (dist > kLfSmall) {
        D = D * (1.0f / dist);
    } else {
        // With the source at the centre there is no direction to follow; a zero distance gives
        // each flare the centre as its position.
        dist = 0.0f;
    }
    const float a = view.fAspect;
    uint32_t v = 0;
    auto put = [&](const VnVector4& p, uint32_t c, float u, float w) {
        pPositions[v] = VnVector4(p.x, p.y, 0.0f, 0.0f);
        pColours[v] = c;
        pUvs[2 * v] = u;
        pUvs[2 * v + 1] = w;
        ++v;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const VnDefSfxFlare& f = *flares[i];
        float s = f.Scale * view.fScaleMultiplier;
        if (f.AngleScale) s *= angleScale;
        if (f.IntensityScale) s *= view.fLightIntensity;
        // The minimum is applied after the angle and intensity factors, so neither can shrink a
        // sprite below it.
        s = std::max(s, f.MinScale);
        // Blends the height from s when angleScale is 1 to s * VerticalScaleMult when it is 0.
        // With s = 10, a multiplier of 3 and angleScale 0.75 this gives 7.5 + 7.5 = 15.
        const float h = s * f.VerticalScaleMult * (1.0f - angleScale) + s * angleScale;
        const float t = f.VerticalStretch ? h : s;
        VnVector4 U, V;
        if (f.ScreenJustify) {
            U = VnVector4(s, 0.0f, 0.0f, 0.0f);
            V = VnVector4(0.0f, t, 0.0f, 0.0f);
        } else {
            // U lies across the line through the centre and V along it, so these sprites turn as
            // the source moves round the screen, while justified ones stay upright.
            U = VnVector4(s * D.y, -s * D.x, 0.0f, 0.0f);
            V = VnVector4(t * D.x, t * D.y, 0.0f, 0.0f);
        }
        // Position is measured from the screen centre in units of the source's distance. For a
        // source at (200, 500) and a stretch multiplier of 1, Position 1 lands at (800, 500), 0 at
        // the centre and -1 on the source.
        const float k = f.Position * dist * def.AngleStretchMultiplier;
        const VnVector4 C(500.0f + D.x * k, 500.0f + D.y * k, 0.0f, 0.0f);
        // Both axes span 1000 units whatever the window's shape, so vertical offsets are
        // multiplied by the aspect to keep sprites square in pixels. At 1920 by 1080, 10 units
        // across and 17.78 units down are both 19.2 pixels. The centre C is already a screen
        // position and is not scaled.
        auto corner = [&](float ux, float uy) { return VnVector4(C.x + ux, C.y + uy * a, 0.0f, 0.0f); };
        VnVector4 B = corner(V.x + U.x, V.y + U.y), A = corner(V.x - U.x, V.y - U.y);
        VnVector4 E = corner(U.x - V.x, U.y - V.y), F = corner(-(U.x + V.x), -(U.y + V.y));
        // The first flare is moved onto the source itself as an upright square of half size s, so
        // its Position, ScreenJustify and VerticalStretch have no effect here. Its colour and UVs
        // still apply.
        if (i == 0 && def.OriginFlare) {
            B = VnVector4(view.S.x + s, view.S.y + s * a, 0.0f, 0.0f);
            A = VnVector4(view.S.x - s, view.S.y + s * a, 0.0f, 0.0f);
            E = VnVector4(view.S.x + s, view.S.y - s * a, 0.0f, 0.0f);
            F = VnVector4(view.S.x - s, view.S.y - s * a, 0.0f, 0.0f);
        }
        const uint32_t c = VnColour::FromFloats(std::min(f.Colour.x * view.lightColour.x, 1.0f) * 255.0f,
                                                std::min(f.Colour.y * view.lightColour.y, 1.0f) * 255.0f,
                                                std::min(f.Colour.z * view.lightColour.z, 1.0f) * 255.0f,
                                                f.Colour.w * 255.0f * angleAlpha);
        // Repeating the first corner here and the last corner below joins separate sprites into
        // one strip through triangles of no area. The real corners of successive flares start at
        // vertices 0, 6, 12 and so on, all even, so the winding is the same for each sprite.
        if (i > 0) put(B, c, f.UVRight, f.UVBottom);
        put(B, c, f.UVRight, f.UVBottom);
        put(A, c, f.UVLeft, f.UVBottom);
        put(E, c, f.UVRight, f.UVTop);
        put(F, c, f.UVLeft, f.UVTop);
        if (i + 1 < n) put(F, c, f.UVLeft, f.UVTop);
    }
    return v;
}

// Draws with the source and visibility left by the last Update. The parent must be a light node,
// as its colour tints and scales the sprites.
void VnSgSfxLensFlare::Render()
{
    VnSgWindowNode* pWindow = VnPostFx::RenderWindow();
    if (pWindow && (pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS)) return;
    auto* pDef = VnNodeAs<VnDefSfxLensFlare>(GetDefinition());
    auto* pLight = VnNodeAs<VnSgLightNode>(GetParent());
    auto* pCamera = VnNodeAs<VnSgCameraNode>(VnSeams::Cameras().GetCurrentCamera());
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (pDef && !pLight) {
        // No light to shine from: nothing to draw.
        VnPostFx::LogOnce(this, 1, "the lens flare is not under a light; it draws nothing");
        return;
    }
    if (!pDef || !m_uiVisible || !pCamera || !pPrims) return;
    pDef->GetFlares(m_aFlares);
    const uint32_t n = static_cast<uint32_t>(m_aFlares.size());
    // The empty list has to be ruled out first, since 6 * 0 - 2 would wrap round in unsigned
    // arithmetic. The other test is the exact vertex count that BuildSprites produces for n
    // flares.
    if (n == 0 || 6 * n - 2 > VN_PRIM_MAX_RESERVE_VERTICES) return;
    uint32_t uiWidth = 1, uiHeight = 1;
    VnPostFx::TargetSize(uiWidth, uiHeight);
    VnLensFlareView view;
    view.fAspect = uiHeight ? static_cast<float>(uiWidth) / static_cast<float>(uiHeight) : 1.0f;
    const uint32_t uiBuffer = VnApplicationBase::GetRenderIndex();
    VnVector4 p;
    VnTransformPoint(p, m_vSource, pCamera->GetViewProjection());
    // Divides by p.z and maps -1..1 to 0..1000, with Y turned over so that it grows downwards. A
    // point of (2, 1, 4) gives (750, 375).
    view.S = VnVector4((p.x / p.z * 0.5f + 0.5f) * 1000.0f, (1.0f - (0.5f + p.y / p.z * 0.5f)) * 1000.0f, 0.0f, 0.0f);
    const VnMatrix44& camera = pCamera->GetWorldMatrix(uiBuffer);
    VnVector4 toSource(m_vSource.x - camera.vTran.x, m_vSource.y - camera.vTran.y, m_vSource.z - camera.vTran.z, 0.0f);
    const float fLength = std::sqrt(toSource.LengthSq3());
    if (fLength > kLfSmall) toSource = toSource * (1.0f / fLength);
    // The cosine of the angle between the camera's Z row and the direction to the source: 1
    // straight ahead, 0 at right angles, negative behind.
    view.fFacing = camera.vRowZ.x * toSource.x + camera.vRowZ.y * toSource.y + camera.vRowZ.z * toSource.z;
    const float* c = pLight->m_afColour;
    // The intensity is the mean of the channels and has no upper limit, so a bright light can
    // enlarge the sprites that ask for it.
    view.fLightIntensity = (c[0] + c[1] + c[2]) * 0.333333f;
    const float fColour = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // Shortens the colour to a length of at most 1 while keeping its hue: (3, 4, 0) has length 5
    // and becomes (0.6, 0.8, 0), while dimmer colours pass unchanged. Black is handled apart
    // because its length cannot be divided by.
    view.lightColour = fColour > kLfSmall ? VnVector4(c[0], c[1], c[2], 0.0f) * (std::min(fColour, 1.0f) / fColour)
                                          : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    view.fScaleMultiplier = FlareScaleMultiplier;
    // The storage stays from frame to frame: it grows only when a flare has more sprites than before.
    if (m_aPositions.size() < 6 * n) {
        // The three arrays grow together, so the size of the first speaks for all. Room for 6n
        // vertices covers the 6n - 2 needed, and each vertex takes two UV floats.
        m_aPositions.resize(6 * n);
        m_aColours.resize(6 * n);
        m_aUvs.resize(12 * n);
    }
    VnVector4* pP = m_aPositions.data();
    uint32_t* pC = m_aColours.data();
    float* pU = m_aUvs.data();
    const uint32_t v = BuildSprites(*pDef, m_aFlares, view, pP, pC, pU);
    if (v == 0) return;
    VnDefMaterialNode* pMaterial = pDef->GetMaterial();
    if (!pMaterial) pMaterial = pDef->GetFallbackMaterial();
    // Sprites neither test nor write depth.
    VnPostFx::SetStateBits(pMaterial, 0, VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH);
    VnPrimReservation r;
    if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, v, v, r, VN_RL_POST_POST_PROC)) return;
    VnPrimDataPosCol* h = r.m_pHolder;
    if (!h || !h->m_pPositions || !h->m_pColours || !h->m_apUvs[0] || !h->m_pIndices) return;
    for (uint32_t k = 0; k < v; ++k) {
        // The reserved range begins at an offset within the holder's arrays, so both the writes
        // and the stored indices have to include it.
        const uint32_t at = r.m_uiFirstVertex + k;
        h->m_pPositions[at] = pP[k];
        h->m_pColours[at] = pC[k];
        h->m_apUvs[0][2 * at] = pU[2 * k];
        h->m_apUvs[0][2 * at + 1] = pU[2 * k + 1];
        h->m_pIndices[r.m_uiFirstIndex + k] = static_cast<uint16_t>(at);
    }
    // A strip of v vertices makes v - 2 triangles, counting the empty ones that join the sprites.
    pPrims->Commit(r, v, v - 2, -1);
}
