/*
 * Draws two screen-wide effects through the primitive manager, with authored settings on
 * definition nodes and running state on scene nodes. The flash keeps an elapsed time and a current
 * colour: Trigger rewinds them, Update turns the time into an alpha, and Render fills the screen
 * while that alpha is not zero. The TV effect makes its material in OnInit, rebuilds a textured
 * strip in Update and submits it in Render. Once Update has found the tracking material by name,
 * Render adds a band and a noise layer placed by fresh random draws.
 */
#include "effects/postprocess/VnSgSfxScreenFlash.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnColour.h"
#include "core/maths/VnCrtRandom.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "effects/VnSfxIcon.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnRenderList.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
// Steps of 0.01 from 0 to 0.99 for a non-negative draw; 1 is not reached, so subtracting 0.5 gives
// -0.5 to 0.49.
float TvDraw100() { return static_cast<float>(VnCrtRand() % 100) / 100.0f; }
} // namespace

// ---------------------------------------------------------------------------
// Screen flash

void VnDefSfxScreenFlash::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("FlashLength", VnAttributeType(VN_ATTR_FLOAT), &m_fFlashLength));
    pTable->AddChild(VnAttributeDesc("Colour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT | 0x500u), &m_vColour));
    pTable->AddChild(VnAttributeDesc("ColourAlpha", VnAttributeType(VN_ATTR_FLOAT), &m_vColour.w));
    pTable->AddChild(VnAttributeDesc("FadeStrategy", VnAttributeType(VN_ATTR_UINT32), &m_uiFadeStrategy));
}

int VnSgSfxScreenFlash::Trigger()
{
    m_fElapsed = 0.0f;
    // Takes the peak alpha along with the colour, which a flash of length 0 relies on, since
    // Update leaves the colour alone for it.
    if (const auto* pDef = VnNodeAs<VnDefSfxScreenFlash>(GetDefinition())) m_vColour = pDef->m_vColour;
    VnSgNode::Trigger();
    return 1;
}

int VnSgSfxScreenFlash::Reset()
{
    m_fElapsed = 0.0f;
    m_vColour = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    VnSgNode::Reset();
    return 1;
}

void VnSgSfxScreenFlash::Update()
{
    const auto* pDef = VnNodeAs<VnDefSfxScreenFlash>(GetDefinition());
    if (!pDef) return;
    const float dt = GetDeltaTime();
    const float L = pDef->m_fFlashLength;
    // A length below 0 (or not a number) ends the flash at once.
    if (!(m_fElapsed <= L)) {
        // An alpha of exactly 0 is what makes Render skip the quad.
        m_vColour.w = 0.0f;
        return;
    }
    // Length 0 would divide by zero. The colour from Trigger stays for this update, and the next
    // one ends the flash once the elapsed time is above 0.
    if (L != 0.0f) {
        const float t = m_fElapsed / L;
        // With length 2, elapsed 0.5 and peak alpha 0.8, t is 0.25: the linear fade gives 0.75 and
        // alpha 0.6, the sine gives about 0.707 and alpha 0.57.
        const float c = pDef->m_uiFadeStrategy == 1 ? std::sin(3.14159265f * t) : 1.0f - t;
        m_vColour = pDef->m_vColour;
        m_vColour.w = pDef->m_vColour.w * c;
    }
    // Advanced after use, so the first update after Trigger sees t = 0: full peak for the linear
    // fade, nothing yet for the sine.
    m_fElapsed += dt;
}

uint32_t VnSgSfxScreenFlash::GetFillColour() const { return VnColour::FromUnit(m_vColour); }

void VnSgSfxScreenFlash::Render()
{
    if (m_vColour.w == 0.0f) return;
    const uint32_t uiColour = GetFillColour();
    if (VnPrimManager* pPrims = VnPrimManager::GetInstance())
        pPrims->DrawScreenQuad(&uiColour, nullptr, VN_RL_PRE_POST_PROC);
}

// ---------------------------------------------------------------------------
// TV

void VnDefSfxTV::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("UidTrackMat", VnAttributeType(VN_ATTR_STRING), &UidTrackMat));
}

VnSgSfxTV::~VnSgSfxTV()
{
    m_trackMaterial.Release();
    m_material.Release();
}

int VnSgSfxTV::OnInit()
{
    VnTNodeRef<VnDefMaterialNode> material = VnPostFx::NewMaterial();
    if (material) {
        VnString name(GetNameOrNoName());
        name.AppendCStr("_TV_Material");
        material->SetName(name.GetCStr());
        material->AddTextureLayer();
        // Vertex colour times layer 0, laid over what is drawn.
        VnPostFx::SetOverlayPass(material, false, 4, VN_SFX_BLEND_OVER);
        material->m_tail.m_fSpecularMul = 1.0f;
        material->m_tail.m_fSpecularPower = 10.0f;
        material->m_vColourMul = VnVector4(1.0f, 1.0f, 1.0f, 1.0f);
        // If no material could be made, this reference stays empty and Render returns before
        // drawing anything.
        m_material = VnNodeRef(material.Get());
    }
    // Until the first BuildStrip all vertices share one point, so the strip's triangles have no
    // area.
    for (uint32_t i = 0; i < kStripVertices; ++i) m_aPositions[i] = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    return 1;
}

void VnSgSfxTV::BuildStrip(float fWidth, float fHeight)
{
    // Row i owns vertices 2i (left) and 2i + 1 (right), and four floats of texture coordinates
    // from 4i. At height 1000, row 3 lies at y = 300 with v = 0.3, so the image keeps its vertical
    // scale.
    for (uint32_t i = 0; i < 10; ++i) {
        const float y = static_cast<float>(i) * fHeight / 10.0f, v = 0.1f * static_cast<float>(i);
        m_aPositions[2 * i] = VnVector4(0.0f, y, 0.0f, 0.0f);
        m_aPositions[2 * i + 1] = VnVector4(fWidth, y, 0.0f, 0.0f);
        m_afUvs[4 * i] = 0.0f;
        m_afUvs[4 * i + 1] = v;
        m_afUvs[4 * i + 2] = 1.0f;
        m_afUvs[4 * i + 3] = v;
    }
    // Both ends of a row get the same offset, at most 0.0075 of the texture width, so the row
    // slides without stretching. The loop above rewrites every u first, so offsets do not build up
    // from frame to frame.
    const float j = (TvDraw100() - 0.5f) * 0.015f;
    for (uint32_t k : {2u, 3u}) m_afUvs[2 * k] += j;
    for (uint32_t k : {4u, 5u}) m_afUvs[2 * k] += j * 0.66f;
    const float k8 = (TvDraw100() - 0.5f) * 0.01f;
    for (uint32_t k : {16u, 17u}) m_afUvs[2 * k] += k8;
}

void VnSgSfxTV::Update()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    // While paused the last strip is kept, which freezes the wobble.
    if (pClock && pClock->IsPaused()) return;
    float fWidth = 1000.0f, fHeight = 1000.0f;
    VnPostFx::VirtualSize(fWidth, fHeight);
    BuildStrip(fWidth, fHeight);
    const auto* pDef = VnNodeAs<VnDefSfxTV>(GetDefinition());
    // The search repeats on each unpaused update until it succeeds; after that the held reference
    // stops it.
    if (!m_trackMaterial && pDef && !pDef->UidTrackMat.IsEmpty()) {
        if (VnMaterialManager* pManager = VnMaterialManager::GetInstance()) {
            VnTNodeRef<VnDefMaterialNode> found = pManager->FindMaterial(pDef->UidTrackMat.GetCStr());
            if (found) m_trackMaterial = VnNodeRef(found.Get());
        }
    }
}

void VnSgSfxTV::Render()
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    auto* pMaterial = VnNodeAs<VnDefMaterialNode>(m_material.Get());
    if (!pPrims || !pMaterial) return;
    VnPostFx::SetLayer(pMaterial, 0, VnPostFx::Pool(7, 512, 0, 0));
    VnPrimReservation r;
    // Writes vertex k of whichever reservation r holds at the time, as r is captured by reference.
    // Indices count from the start of the holder, not of the reservation, and must fit in 16 bits.
    auto put = [&](uint32_t k, const VnVector4& p, uint32_t uiColour, float u, float v) {
        VnPrimDataPosCol* h = r.m_pHolder;
        const uint32_t at = r.m_uiFirstVertex + k;
        h->m_pPositions[at] = VnVector4(p.x, p.y, p.z, 0.0f);
        h->m_pColours[at] = uiColour;
        h->m_apUvs[0][2 * at] = u;
        h->m_apUvs[0][2 * at + 1] = v;
        h->m_pIndices[r.m_uiFirstIndex + k] = static_cast<uint16_t>(at);
    };
    // Must run after ReserveVertices has filled r; the && at the calls ensures that order. When it
    // fails, nothing is written or committed.
    auto usable = [&] {
        const VnPrimDataPosCol* h = r.m_pHolder;
        return h && h->m_pPositions && h->m_pColours && h->m_apUvs[0] && h->m_pIndices;
    };
    if (pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLESTRIP, kStripVertices, kStripVertices, r,
                                VN_RL_PRE_POST_PROC) &&
        usable()) {
        for (uint32_t k = 0; k < kStripVertices; ++k)
            put(k, m_aPositions[k], kVertexColour, m_afUvs[2 * k], m_afUvs[2 * k + 1]);
        // A strip of n vertices has n - 2 triangles: 18 for 20 here, 4 for 6 and 2 for 4 below.
        pPrims->Commit(r, kStripVertices, 18, -1);
    }
    VnNodeBase* pTrack = m_trackMaterial.Get();
    if (!pTrack) return;
    float fWidth = 1000.0f, fHeight = 1000.0f;
    VnPostFx::VirtualSize(fWidth, fHeight);
    // The tracking band: opaque grey in its middle, nothing at its edges.
    const float y1 = fHeight / 10.0f;
    // Half the band's height, 4.08 to about 11.92 units. At height 1000, draws of 0.5 and 0.75
    // give a half height of 8.04 and a shift of 1, so the rows lie at 92.96, 101 and 109.04.
    const float half = (TvDraw100() * 0.66f + 0.34f) * 12.0f;
    const float shift = (TvDraw100() - 0.5f) * 4.0f;
    const float uLeft = TvDraw100(), vTop = TvDraw100();
    // The band shows a random window of the texture, 0.2 to 0.992 wide and 0.2 high. Its
    // coordinates can pass 1.
    const float uRight = TvDraw100() * 0.8f + uLeft + 0.2f, vBottom = vTop + 0.2f;
    const float vMiddle = vTop + (vBottom - vTop) * 0.5f;
    if (pPrims->ReserveVertices(pTrack, VN_PRIM_TRIANGLESTRIP, 6, 6, r, VN_RL_POST_PROC) && usable()) {
        const float ay[3] = {y1 - half + shift, y1 + shift, y1 + half + shift};
        const float av[3] = {vTop, vMiddle, vBottom};
        // The rgb is equal in all three rows, so only the alpha changes across the band.
        const uint32_t ac[3] = {0x00808080u, kVertexColour, 0x00808080u};
        for (uint32_t row = 0; row < 3; ++row) {
            put(2 * row, VnVector4(0.0f, ay[row], 0.0f, 0.0f), ac[row], uLeft, av[row]);
            put(2 * row + 1, VnVector4(fWidth, ay[row], 0.0f, 0.0f), ac[row], uRight, av[row]);
        }
        pPrims->Commit(r, 6, 4, -1);
    }
    // The noise layer: the texture three times across the screen at a random offset.
    const float s = TvDraw100(), t = TvDraw100();
    if (pPrims->ReserveVertices(pTrack, VN_PRIM_TRIANGLESTRIP, 4, 4, r, VN_RL_POST_PROC) && usable()) {
        const uint32_t c = 0x20404040u;
        put(0, VnVector4(0.0f, 0.0f, 0.0f, 0.0f), c, s, t);
        put(1, VnVector4(1000.0f, 0.0f, 0.0f, 0.0f), c, s + 3.0f, t);
        put(2, VnVector4(0.0f, 1000.0f, 0.0f, 0.0f), c, s, t + 3.0f);
        put(3, VnVector4(1000.0f, 1000.0f, 0.0f, 0.0f), c, s + 3.0f, t + 3.0f);
        pPrims->Commit(r, 4, 2, -1);
    }
}
