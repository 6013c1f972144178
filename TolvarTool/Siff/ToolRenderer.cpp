/*
 * Draws the quads and text of UI-tool elements as triangle lists through VnPrimManager. An
 * object's draw method combines its colour with the parent's, reads its settings from the raw
 * definition bytes and hands over to DrawQuad or DrawTextRun. Those transform the corners on the
 * CPU by element, parent and screen matrix and write them into a reserved batch. Materials are
 * shared within a frame through a small ring of slots. UpdateScreenMatrix has to run again after
 * the back-buffer size changes, since the draws use the stored matrix as it is.
 */
#include "TolvarTool/Siff/ToolRenderer.h"

#include <cmath>

#include "TolvarTool/Siff/CustomTexture.h"
#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/SiffText.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"

namespace
{
// Quad sizes and texture alphas at or below this count as nothing to draw.
constexpr float kTiny = 1.1754944e-37f;
// DrawQuad works in a 1280 x 720 design space and writes positions in a 1000 x 1000 one; these two
// factors convert between them, so x = 640 becomes 500 and y = 360 becomes 500.
constexpr float kOutX = 0.78125f;   // 1000 / 1280
constexpr float kOutY = 1.3888888f; // 1000 / 720

// Vectors are rows here: the fourth row holds the translation, and in a product the left matrix
// applies first.
VnMatrix44 GroupMatrix(const CGroupObject& group)
{
    const auto& t = group.m_afTransform;
    return VnMatrix44({t[0][0], t[0][1], t[0][2], t[0][3]}, {t[1][0], t[1][1], t[1][2], t[1][3]},
                      {t[2][0], t[2][1], t[2][2], t[2][3]}, {t[3][0], t[3][1], t[3][2], t[3][3]});
}

// Clamps before the cast, so a colour channel cannot spill into its neighbour when packed;
// fractions are cut off, 127.5 giving 127.
uint32_t ToByte(float f) { return f <= 0.0f ? 0u : f >= 255.0f ? 255u : static_cast<uint32_t>(f); }
} // namespace

ToolRenderer& TolvarToolRenderer()
{
    static ToolRenderer s_renderer;
    return s_renderer;
}

// A frame material with the sprite states of a blend function and the shader
// kind of a textured (4) or untextured (2) quad.
VnDefMaterialNode* ToolRenderer::QuadMaterial(VnDefNode* pTexture, uint32_t uiBlendFunc, uint32_t uiCull)
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    // The flip count is part of the key because a frame material may be reused only within the
    // frame that acquired it; a slot from an earlier flip never matches.
    const uint64_t uiFlip = pPrims ? pPrims->m_uiFlips : 0;
    for (const FrameMaterialSlot& rSlot : m_aFrameMaterials)
        if (rSlot.pMaterial && rSlot.uiFlip == uiFlip && rSlot.pTexture == pTexture &&
            rSlot.uiBlendFunc == uiBlendFunc && rSlot.uiCull == uiCull)
            return rSlot.pMaterial;
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnDefMaterialNode* pMaterial = pMaterials ? pMaterials->AcquireFrameMaterial() : nullptr;
    if (!pMaterial) return nullptr;
    uint32_t& rCode = pMaterial->m_auiShaderWords[0];
    // Both branches leave one bit set among bits 1 to 6 and keep the rest of the word: 0x8 is kind
    // 4 shifted left by one, 0x4 is kind 2 shifted likewise.
    rCode = pTexture ? ((rCode & ~0x76u) | 0x8u) : ((rCode & ~0x7Au) | 0x4u);
    if (pTexture) pMaterial->SetLayerTexture(0, pTexture);
    uint32_t s = pMaterial->m_uiState0;
    s = (s & ~VN_MS0_CULL_MASK) | uiCull;
    // The old blend function has to be cleared before the new one is or-ed in, or the bits of both
    // would mix. Depth test and depth write go off with it, so draw order decides what covers
    // what.
    s &= ~(VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH | VN_MS0_BLEND_FUNC_MASK);
    s |= VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST | (uiBlendFunc << VN_MS0_BLEND_FUNC_SHIFT);
    pMaterial->m_uiState0 = s;
    // The slots form a ring in which the oldest entry is overwritten first. Losing an entry costs
    // just another acquired material if the same combination returns in this frame.
    m_aFrameMaterials[m_uiNextSlot++ % FRAME_MATERIAL_SLOTS] = {pMaterial, pTexture, uiBlendFunc, uiCull, uiFlip};
    return pMaterial;
}

void ToolRenderer::ForgetFrameMaterials()
{
    for (FrameMaterialSlot& rSlot : m_aFrameMaterials) rSlot = FrameMaterialSlot();
    // Clearing the flag makes the next draw reset the manager's transform and scissor even when
    // the flip count has not moved.
    m_uiPrimStateSet = 0;
}

// Without an application the layout counts as not fixed; without a window manager the size stays 0
// x 0, which makes the overload below keep the present matrix.
void ToolRenderer::UpdateScreenMatrix()
{
    uint32_t uiFixed = 0, uiWidth = 0, uiHeight = 0;
    if (VnApplication* pApp = VnGetPlatformApplication()) uiFixed = pApp->GetDisplaySettings()->m_uiHosted;
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance())
        pWindows->GetBackBufferSize(uiWidth, uiHeight);
    UpdateScreenMatrix(uiFixed, uiWidth, uiHeight);
}

void ToolRenderer::UpdateScreenMatrix(uint32_t uiFixedLayout, uint32_t uiWidth, uint32_t uiHeight)
{
    // No size known yet: the design screen is kept as it is.
    if (uiFixedLayout || !uiWidth || !uiHeight) return;
    const float fRatio = static_cast<float>(uiWidth) / static_cast<float>(uiHeight);
    // The factor compares the design's 16:9 with the real screen, and differences under 0.2 are
    // ignored. 1920 x 1200 has ratio 1.6 and gives 1.11, which becomes 1; 2560 x 1080 has ratio
    // 2.37 and gives 0.75, which is kept.
    float n = 1.7777778f / fRatio;
    if (std::fabs(n - 1.0f) < 0.2f) n = 1.0f;
    VnMatrix44 to, scale = VnMatrix44::MakeIdentity(), back;
    // Moving the centre to the origin first makes the scaling work about the middle of the screen:
    // with a factor of 0.75, x = 0 lands on 160 and x = 1280 on 1120.
    to.SetTranslation(-640.0f, -360.0f, 0.0f);
    scale.At(0, 0) = n;
    back.SetTranslation(640.0f, 360.0f, 0.0f);
    // Made afresh: the renderer lives as long as the program, and a second
    // start-up or a new back-buffer size must not stretch the last matrix again.
    m_ScreenMatrix = to * scale * back;
}

void ToolRenderer::ResetPrimState()
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims) return;
    // Other drawers move the batches' transform between frames, so the reset
    // is repeated once each frame rather than once a run.
    if (m_uiPrimStateSet && m_uiPrimStateFlip == pPrims->m_uiFlips) return;
    // DrawQuad and DrawTextRun write positions that are already transformed, so a transform left
    // in the manager would be applied on top of theirs.
    pPrims->SetTransform(VnMatrix44::MakeIdentity());
    pPrims->ClearScissor();
    m_uiPrimStateSet = 1;
    m_uiPrimStateFlip = pPrims->m_uiFlips;
}

bool ToolRenderer::DrawQuad(const SiffKeyFrame& state, const CGroupObject* pParent, const ToolQuadRequest& request,
                            uint32_t uiLayer)
{
    // The size comes from the element's track, so an element without one draws nothing.
    if (!request.pSize) return false;
    const float w = request.pSize->fWidth * 1280.0f, h = request.pSize->fHeight * 720.0f;
    if (w <= kTiny || h <= kTiny) return false;
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims) return false;

    // Corners are laid out relative to the pivot, so that scale and rotation act about it. With a
    // width of 0.1 (128 units), a pivot of 0.05 (64 units) and a scale of 2, left is -128.5 and
    // right 127.5, the half unit being a fixed shift.
    const float px = request.fPivotX * 1280.0f, py = request.fPivotY * 720.0f;
    const float sx = state.fScaleX, sy = state.fScaleY;
    const float fLeft = -px * sx - 0.5f, fRight = (w - px) * sx - 0.5f;
    const float fTop = -py * sy - 0.5f, fBottom = (h - py) * sy - 0.5f;
    const float afCorner[4][2] = {{fLeft, fTop}, {fRight, fTop}, {fRight, fBottom}, {fLeft, fBottom}};

    VnMatrix44 m;
    m.MakeRotationAxis(VnVector4(0.0f, 0.0f, 1.0f, 0.0f), state.fRotation);
    // The pivot was subtracted from the corners, so it is added back here with the position; at
    // scale 1 and no rotation the top-left corner then falls on the element's position, less the
    // half unit.
    m.vTran = VnVector4((state.fX + request.fPivotX) * 1280.0f, (state.fY + request.fPivotY) * 720.0f, 0.0f, 1.0f);
    // The order matters: the element's own matrix first, then the parent's, and the screen
    // correction last, since that one works about the centre of the whole design screen.
    if (pParent) m = m * GroupMatrix(*pParent);
    m = m * m_ScreenMatrix;

    VnDefMaterialNode* pMaterial = QuadMaterial(request.pTexture, BlendFuncFor(request.uiBlendMode), 0);
    if (!pMaterial) return false;
    ResetPrimState();
    VnPrimReservation r;
    // The counts asked for here, 6 indices and 4 vertices, must agree with what the loops below
    // write and with the Commit call.
    if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLELIST, 6, 4, r, ListForLayer(uiLayer))) return false;
    VnPrimDataPosCol* pHolder = r.m_pHolder;
    const uint32_t v = r.m_uiFirstVertex;
    const float afU[4] = {request.u0, request.u1, request.u2, request.u3};
    const float afV[4] = {request.v0, request.v1, request.v2, request.v3};
    for (uint32_t i = 0; i < 4; ++i) {
        const float x = afCorner[i][0], y = afCorner[i][1];
        // A row vector times the matrix, written out for x and y alone since the quad is flat and
        // its z is a constant.
        const float tx = x * m.At(0, 0) + y * m.At(1, 0) + m.At(3, 0);
        const float ty = x * m.At(0, 1) + y * m.At(1, 1) + m.At(3, 1);
        pHolder->m_pPositions[v + i] = VnVector4(tx * kOutX, ty * kOutY, 0.0f, 1.0f);
        pHolder->m_pColours[v + i] = request.auiColours[i];
        pHolder->m_apUvs[0][2 * (v + i)] = afU[i];
        pHolder->m_apUvs[0][2 * (v + i) + 1] = afV[i];
    }
    // Corners run clockwise from top-left, so the two triangles share the diagonal from corner 0
    // to corner 2. Indices count from the holder's first vertex, hence the added v.
    static const uint16_t s_auiQuad[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
        pHolder->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(v + s_auiQuad[i]);
    pPrims->Commit(r, 4, 2, 6);
    return true;
}

bool ToolRenderer::DrawTextureObject(const SiffKeyFrame& state, const CGroupObject* pParent,
                                     const CTextureObject& element)
{
    float afColour[4];
    for (int c = 0; c < 4; ++c) {
        afColour[c] = state.aucColour[c] / 255.0f;
        // The parent's channels are floats on a 0 to 255 scale. A channel of 255 under a parent
        // value of 127.5 becomes 0.5, and ToByte later turns that into 127.
        if (pParent) afColour[c] *= pParent->m_afColour[c] / 255.0f;
    }
    if (afColour[3] <= kTiny) return false;

    ToolQuadRequest q;
    if (const CustomTexture* t = element.GetTexture()) {
        // Half a texel, used to pull each corner inwards so that filtering does not pick up
        // neighbouring images on the page. On a page 256 texels wide that is 0.00195; an unknown
        // page size of 0 gives no inset instead of a division by zero.
        const float hu = t->uiPageWidth ? 0.5f / static_cast<float>(t->uiPageWidth) : 0.0f;
        const float hv = t->uiPageHeight ? 0.5f / static_cast<float>(t->uiPageHeight) : 0.0f;
        q.u0 = t->u0 + hu, q.v0 = t->v0 + hv;
        q.u1 = t->u1 - hu, q.v1 = t->v1 + hv;
        q.u2 = t->u2 - hu, q.v2 = t->v2 - hv;
        q.u3 = t->u3 + hu, q.v3 = t->v3 - hv;
        q.pTexture = t->texture.Get();
    }
    const uint32_t uiColour = PackColour(ToByte(afColour[0] * 255.0f), ToByte(afColour[1] * 255.0f),
                                         ToByte(afColour[2] * 255.0f), ToByte(afColour[3] * 255.0f));
    for (uint32_t& c : q.auiColours) c = uiColour;
    const uint8_t* d = element.GetDefinition();
    // Blend mode and pivot sit at bytes 36, 44 and 48 of this record, but at 16, 24 and 28 of the
    // one DrawGouraudObject reads, so the offsets cannot be shared.
    q.uiBlendMode = SiffRead32(d + 36);
    q.fPivotX = SiffReadFloat(d + 44);
    q.fPivotY = SiffReadFloat(d + 48);
    q.pSize = element.m_pTrack;
    return DrawQuad(state, pParent, q, element.GetLayer());
}

bool ToolRenderer::DrawGouraudObject(const SiffKeyFrame& state, const SiffExtendedState& corners,
                                     const CGroupObject* pParent, const CObjectEntry& element)
{
    // Stored top-left, bottom-left, top-right, bottom-right; vertices run
    // top-left, top-right, bottom-right, bottom-left.
    static const int s_aiStored[4] = {0, 2, 3, 1};
    ToolQuadRequest q;
    // Vertex 1, the top-right one, takes stored corner 2, and vertex 3, the bottom-left one, takes
    // stored corner 1.
    for (int i = 0; i < 4; ++i) {
        const uint8_t* c = corners.aucCorners[s_aiStored[i]];
        uint32_t auc[4] = {c[0], c[1], c[2], c[3]};
        if (pParent)
            for (int k = 0; k < 4; ++k)
                auc[k] = static_cast<uint32_t>(auc[k] * (pParent->m_state.aucColour[k] / 255.0f));
        if (auc[3] == 0) return false;
        q.auiColours[i] = PackColour(auc[0], auc[1], auc[2], auc[3]);
    }
    const uint8_t* d = element.GetDefinition();
    q.uiBlendMode = SiffRead32(d + 16);
    q.fPivotX = SiffReadFloat(d + 24);
    q.fPivotY = SiffReadFloat(d + 28);
    q.pSize = element.m_pTrack;
    return DrawQuad(state, pParent, q, element.GetLayer());
}

// Fills x, y, width and height, not two corners. Width and height come from the scales of the
// element and its direct parent alone: 0.5 under 0.5 gives 320 x 180. A null element stands for
// the whole design screen, which DrawTextRun relies on for text without a linked element.
void ToolRenderer::GetObjectScreenRect(const CObjectEntry* pElement, int32_t aiRect[4])
{
    if (!pElement) {
        aiRect[0] = aiRect[1] = 0;
        aiRect[2] = 1280;
        aiRect[3] = 720;
        return;
    }
    float fScaleX = pElement->m_state.fScaleX, fScaleY = pElement->m_state.fScaleY;
    if (const CObjectEntry* p = pElement->m_pParent) {
        fScaleX *= p->m_state.fScaleX;
        fScaleY *= p->m_state.fScaleY;
    }
    float fX = 0.0f, fY = 0.0f;
    pElement->GetScreenPosition(fX, fY);
    aiRect[0] = static_cast<int32_t>(std::lround(fX));
    aiRect[1] = static_cast<int32_t>(std::lround(fY));
    aiRect[2] = static_cast<int32_t>(std::lround(fScaleX * 1280.0f));
    aiRect[3] = static_cast<int32_t>(std::lround(fScaleY * 720.0f));
}

bool ToolRenderer::DrawTextObject(const SiffKeyFrame& state, const CGroupObject* pParent, const uint8_t* pDefinition,
                                  CStringGenerator* pProvider, CTextObject& element)
{
    const float c = std::cos(state.fRotation), s = std::sin(state.fRotation);
    if (std::fabs(c) < 1.1920929e-07f) return false;
    VnMatrix44 text({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0},
                    {(SiffReadFloat(pDefinition + 52) + state.fX) * kOutX,
                     (SiffReadFloat(pDefinition + 56) + state.fY) * kOutY, 0, 1});
    float afColour[4];
    for (int k = 0; k < 4; ++k) {
        afColour[k] = state.aucColour[k] / 255.0f;
        if (pParent) afColour[k] *= pParent->m_afColour[k] / 255.0f;
    }
    if (pParent) text = text * GroupMatrix(*pParent);
    text = text * m_ScreenMatrix;
    if (afColour[3] <= 0.0f) return false;

    const uint32_t uiLinked = SiffRead32(pDefinition + 12);
    // The linked element is looked up by hash until it is found and then kept in the element; a
    // hash of 0 means no link. DrawTextRun takes its wrapping width from it.
    if (!element.m_pLinked && uiLinked) element.m_pLinked = ObjectManager::GetInstance().FindObject(uiLinked);

    const char* pcText = element.GetText();
    if (pProvider) {
        // The buffer is emptied before the call and closed after it, so a provider that writes
        // nothing yields empty text and one that fills the buffer still leaves a terminated
        // string.
        m_acProviderText[0] = 0;
        pProvider->GetText(m_acProviderText, sizeof(m_acProviderText));
        m_acProviderText[sizeof(m_acProviderText) - 1] = 0;
        pcText = m_acProviderText;
    }
    if (!pcText) return false;
    // The decoded text lives in a member buffer that the next text draw overwrites; text beyond
    // TEXT_CAPACITY - 1 units is dropped.
    SiffDecodeUtf8(m_ausText, TEXT_CAPACITY, pcText);
    const uint32_t uiColour = PackColour(ToByte(afColour[0] * 255.0f), ToByte(afColour[1] * 255.0f),
                                         ToByte(afColour[2] * 255.0f), ToByte(afColour[3] * 255.0f));
    return DrawTextRun(element.GetFont(), m_ausText, state.fX, state.fY, text, element, uiColour, state.fScaleX,
                       state.fScaleY);
}

namespace
{
// The page of a glyph: the manager-wide table first, then the element's package.
const CustomTexture* GlyphPage(uint32_t uiPage, const CObjectEntry& element)
{
    if (const CustomTexture* p = TolvarGlobalCustomTextures().Get(uiPage)) return p;
    return element.m_pPackage ? element.m_pPackage->GetCustomTextures().GetById(uiPage) : nullptr;
}
} // namespace

bool ToolRenderer::DrawTextRun(const SiffFontRecord* pFont, const uint16_t* pText, float fPenX, float fPenY,
                               const VnMatrix44& text, const CObjectEntry& element, uint32_t uiColour, float fScaleX,
                               float fScaleY)
{
    if (!pFont || !pText || !pText[0]) return false;
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    if (!pPrims) return false;
    const uint8_t* d = element.GetDefinition();
    // Text is laid out in the scene's own size, with 1280 x 720 for an element without a scene.
    // Sizes of zero or less are refused because the output factors divide by them.
    const float W = element.m_pScene ? element.m_pScene->m_fWidth : 1280.0f;
    const float H = element.m_pScene ? element.m_pScene->m_fHeight : 720.0f;
    if (W <= 0.0f || H <= 0.0f) return false;

    if (d[34]) {
        int32_t aiRect[4];
        GetObjectScreenRect(element.m_pLinked, aiRect);
        // Wrapping writes into a second buffer, as pText normally points at m_ausText and the
        // source must stay intact while it is copied.
        SiffWrapText(pFont, pText, m_ausWrapped, TEXT_CAPACITY, static_cast<float>(aiRect[2]));
        pText = m_ausWrapped;
    }
    float fShrink = 1.0f;
    // Runs after wrapping, so the widest of the final lines is measured. With a limit of 0.25 in a
    // scene 1280 wide, that is 320; a line of 400 gives a shrink of 0.8. The zero test guards the
    // division.
    if (d[35]) {
        const float fLimit = SiffReadFloat(d + 36) * W;
        const float fWidth = static_cast<float>(SiffMeasureWidestLine(pFont, pText));
        if (fWidth != 0.0f && fWidth >= fLimit) fShrink = fLimit / fWidth;
    }
    // The shrink narrows glyphs and advances but not their height or the line spacing.
    const float kx = pFont->fXScale * W * fShrink, ky = pFont->fYScale * H;
    const uint32_t uiAlign = SiffRead16(d + 32);
    const uint32_t uiList = ListForLayer(element.GetLayer());
    const float fOutX = 1000.0f / W, fOutY = 1000.0f / H;
    // The most glyphs one reservation holds.
    constexpr uint32_t kMaxRun = VN_PRIM_MAX_RESERVE_INDICES / 6;

    bool bDrew = false;
    float fY = H * fPenY;
    const uint16_t* p = pText;
    for (;;) {
        const uint16_t* pLineEnd = p;
        while (*pLineEnd && *pLineEnd != 10) ++pLineEnd;
        float fX = W * fPenX;
        // 1 centres the line and 2 aligns it to the right of the pen; other values start at the
        // pen. A scaled width of 101 moves the start left by 51 or by 101. The measure stops at
        // the line feed, so each line is aligned by itself.
        if (uiAlign == 1 || uiAlign == 2) {
            const float fWidth = static_cast<float>(SiffMeasureFirstLine(pFont, p)) * kx * fScaleX;
            fX -= uiAlign == 1 ? std::trunc(fWidth * 0.5f + 0.5f) : std::trunc(fWidth + 0.5f);
        }
        const CustomTexture* pPage = nullptr;
        uint32_t uiPage = 0, uiRun = 0, uiInRun = 0, uiGlyphs = 0;
        VnPrimReservation r;
        bool bOpen = false;
        // Commits the glyphs written so far and does nothing when no reservation is open, so it
        // can be called before each new run and at the end of a line.
        auto commit = [&]() {
            if (bOpen) pPrims->Commit(r, 4 * uiGlyphs, 2 * uiGlyphs, static_cast<int32_t>(6 * uiGlyphs));
            bOpen = false;
            uiGlyphs = 0;
        };
        // A kerning pair's adjustment moves the pen, as the line's measure counts it: the glyphs after the pair
        // keep the font's spacing to it (moving the pair's second glyph alone opened a gap after it).
        bool bPrevious = false;
        uint16_t usPrevious = 0;
        for (const uint16_t* q = p; q < pLineEnd; ++q) {
            SiffGlyph g;
            if (!SiffFindGlyph(pFont, *q, g)) continue;
            if (bPrevious) fX += static_cast<float>(SiffFindKerning(pFont, *q, usPrevious)) * kx * fScaleX;
            bPrevious = true;
            usPrevious = *q;
            if (g.usDrawable) {
                // A new reservation is needed for the first drawable glyph of a line, on a change
                // of page, since a material carries one texture, and when the reserved run is used
                // up.
                if (!bOpen || g.uiPageTexture != uiPage || uiInRun == uiRun) {
                    commit();
                    if (!pPage || g.uiPageTexture != uiPage) {
                        pPage = GlyphPage(g.uiPageTexture, element);
                        uiPage = g.uiPageTexture;
                    }
                    // The previous run is committed by now, so leaving here keeps the glyphs
                    // already drawn and reports them.
                    if (!pPage) return bDrew;
                    // The run: this glyph and the following drawable ones on the same page.
                    uiRun = 0;
                    // The count has to follow the same skipping rules as the drawing loop, because
                    // it sets the size of the reservation. Three drawable glyphs on pages 1, 1 and
                    // 2 give a run of 2 and then one of 1; undrawable codes between them are
                    // passed over.
                    for (const uint16_t* t = q; t < pLineEnd && uiRun < kMaxRun; ++t) {
                        SiffGlyph n;
                        if (!SiffFindGlyph(pFont, *t, n) || !n.usDrawable) continue;
                        if (n.uiPageTexture != uiPage) break;
                        ++uiRun;
                    }
                    uiInRun = 0;
                    VnDefMaterialNode* pMaterial = QuadMaterial(pPage->texture.Get(), 2, 1);
                    if (!pMaterial) return bDrew;
                    ResetPrimState();
                    if (!pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLELIST, 6 * uiRun, 4 * uiRun, r, uiList))
                        return bDrew;
                    bOpen = true;
                }
                const float fLeft = g.sXOffset * kx + fX;
                // y grows downwards, so a positive sYOffset lifts the glyph above the pen line.
                const float fTop = -static_cast<float>(g.sYOffset) * ky + fY;
                const float fW = kx * g.usWidth * fScaleX, fH = ky * g.usHeight * fScaleY;
                const float afCorner[4][2] = {
                    {fLeft, fTop}, {fLeft + fW, fTop}, {fLeft, fTop + fH}, {fLeft + fW, fTop + fH}};
                // An unknown page size counts as 1 to keep the divisions below defined.
                const float pw = pPage->uiPageWidth ? static_cast<float>(pPage->uiPageWidth) : 1.0f;
                const float ph = pPage->uiPageHeight ? static_cast<float>(pPage->uiPageHeight) : 1.0f;
                // Glyph positions are in texels from the page's own corner. On a page 512 wide,
                // usU = 64 gives 0.125 less half a texel, 0.12402, added to the page's u0.
                const float uL = pPage->u0 - 0.5f / pw + g.usU / pw;
                const float uR = pPage->u0 - 0.5f / pw + (g.usU + g.usWidth) / pw;
                const float vT = pPage->v0 - 0.5f / ph + g.usV / ph;
                const float vB = pPage->v0 - 0.5f / ph + (g.usV + g.usHeight) / ph;
                const float afUv[4][2] = {{uL, vT}, {uR, vT}, {uL, vB}, {uR, vB}};
                VnPrimDataPosCol* h = r.m_pHolder;
                const uint32_t v = r.m_uiFirstVertex + 4 * uiGlyphs;
                for (uint32_t i = 0; i < 4; ++i) {
                    const float x = afCorner[i][0], y = afCorner[i][1];
                    const float tx = x * text.At(0, 0) + y * text.At(1, 0) + text.At(3, 0);
                    const float ty = x * text.At(0, 1) + y * text.At(1, 1) + text.At(3, 1);
                    h->m_pPositions[v + i] = VnVector4(tx * fOutX, ty * fOutY, 0.0f, 0.0f);
                    h->m_pColours[v + i] = uiColour;
                    h->m_apUvs[0][2 * (v + i)] = afUv[i][0];
                    h->m_apUvs[0][2 * (v + i) + 1] = afUv[i][1];
                }
                // The corners here run top-left, top-right, bottom-left, bottom-right, unlike
                // DrawQuad's, so the index pattern differs and the shared diagonal joins corners 1
                // and 2.
                static const uint16_t s_auiGlyph[6] = {0, 1, 2, 2, 1, 3};
                uint16_t* pIndex = h->m_pIndices + r.m_uiFirstIndex + 6 * uiGlyphs;
                for (uint32_t i = 0; i < 6; ++i) pIndex[i] = static_cast<uint16_t>(v + s_auiGlyph[i]);
                ++uiGlyphs;
                ++uiInRun;
                bDrew = true;
            }
            // Undrawable glyphs such as blanks reach this line too, as they still move the pen.
            fX += g.sAdvance * kx * fScaleX;
        }
        // Closes the line's last run; the reservation is local to the line and would otherwise
        // never be committed.
        commit();
        if (!*pLineEnd) break;
        p = pLineEnd + 1;
        // An empty line moves down as well, so two line feeds in a row leave a gap of one line.
        fY += pFont->iLineHeight * ky;
    }
    return bDrew;
}
