/*
 * Turns the requests of a portal walk into render work: a view becomes a pass on its window, and a
 * door becomes two triangles in the primitive manager's shared buffers. The sink adds no fields of
 * its own, so one object serves the whole program.
 */
#include "app/VnPortalWindowSink.h"

#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnMaterialManager.h"

void VnPortalWindowSink::QueueViewCommand(VnSgWindowNode* pWindow, VnSgCameraNode*, uint32_t uiClear, uint32_t uiColour,
                                          float fDepth, uint32_t uiStencil, uint32_t uiPortal)
{
    // The pass takes its matrices from the active camera, which the walk has
    // carried through the door before asking.
    if (pWindow) pWindow->AddPass(uiClear, uiColour, fDepth, uiStencil, uiPortal ? 1u : 0u);
}

void VnPortalWindowSink::DrawPortalPunch(const VnPortal& portal)
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnDefMaterialNode* pPunch = pMaterials ? pMaterials->GetBuiltIn(VN_MAT_PORTAL_PUNCH) : nullptr;
    if (!pPrims || !pPunch) return;
    // The corners are in world space.
    pPrims->ResetTransform();
    VnPrimReservation r;
    if (!pPrims->ReserveVertices(pPunch, VN_PRIM_TRIANGLELIST, 6, 4, r, VN_RL_PRE_SKY)) return;
    VnPrimDataPosCol* h = r.m_pHolder;
    // The reservation starts somewhere inside shared buffers, so every write is offset by it: with
    // b = 8, corner 1 goes to vertex 9 and its UV pair to floats 18 and 19.
    const uint32_t b = r.m_uiFirstVertex;
    for (uint32_t i = 0; i < 4; ++i) {
        const VnVector4& c = portal.m_Corners[i];
        h->m_pPositions[b + i] = VnVector4(c.x, c.y, c.z, 0.0f);
        h->m_pColours[b + i] = 0xFFFF0000u;
        h->m_apUvs[0][2 * (b + i)] = 0.5f;
        h->m_apUvs[0][2 * (b + i) + 1] = 0.5f;
    }
    static const uint16_t s_auiOrder[6] = {0, 2, 1, 2, 0, 3};
    // Both triangles share the diagonal from corner 0 to 2; b = 8 gives 8, 10, 9 and 10, 8, 11.
    for (uint32_t i = 0; i < 6; ++i) h->m_pIndices[r.m_uiFirstIndex + i] = static_cast<uint16_t>(b + s_auiOrder[i]);
    pPrims->Commit(r, 4, 2, -1);
}

VnPortalWindowSink& VnGetPortalWindowSink()
{
    static VnPortalWindowSink s_sink;
    return s_sink;
}
