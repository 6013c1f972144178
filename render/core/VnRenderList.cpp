/*
 * Holds the table of list names, the one shared settings object, and the linking and sorting of
 * render commands. Commands are chained through their own m_pNext, so queueing and sorting
 * allocate nothing and a command can sit in only one list at a time. Append relies on the head and
 * tail of a list agreeing, which is why the sort hands back both.
 */
#include "render/core/VnRenderList.h"

#include <cstring>

namespace
{
// The position in this table is the list id, so the order must match VnRenderList; the lookups in
// both directions depend on it.
const char* const s_apcListNames[VN_RENDER_LIST_COUNT] = {
    "RenderList_Default_Opaque",
    "RenderList_Bloom",
    "RenderList_Default_Reflection",
    "RenderList_Default_Alpha",
    "RenderList_Projector",
    "RenderList_ToShadowMap",
    "RenderList_Refraction",
    "RenderList_PrePostProc",
    "RenderList_PostProc",
    "RenderList_PostPostProc",
    "RenderList_VnRosRender",
    "RenderList_VnProjectedShadows",
    "RenderList_ToProjShadowTex0",
    "RenderList_ToProjShadowTex1",
    "RenderList_ToProjShadowTex2",
    "RenderList_ToProjShadowTex3",
    "RenderList_ToProjShadowTex4",
    "RenderList_ToProjShadowTex5",
    "RenderList_ToProjShadowTex6",
    "RenderList_ToProjShadowTex7",
    "RenderList_ToProjShadowTex8",
    "RenderList_ToProjShadowTex9",
    "RenderList_ToSky",
    "RenderList_Default_Layer",
    "RenderList_Accumulate",
    "RenderList_PreDOF",
    "RenderList_DOF",
    "RenderList_PostDOF",
    "RenderList_PostAccumulate",
    "RenderList_OcclusionQuery",
    "RenderList_Pre_Sky",
    "RenderList_Post_Projector",
    "RenderList_Post_Opaque",
    "RenderList_Glow",
    "RenderList_PostAlpha",
};

// One instance for the whole program, handed out by reference, so a change is seen by every later
// reader.
VnRenderSettings g_renderSettings;

// Takes the head of the left run when its key comes first for the mode;
// equal keys take the left, which keeps the sort stable.
inline bool SortTakesLeft(float fLeft, float fRight, uint8_t uiMode)
{
    return uiMode == VN_SORT_DESCENDING ? fLeft >= fRight : fLeft <= fRight;
}
} // namespace

const char* VnGetRenderListName(int32_t iList)
{
    return iList >= 0 && iList < VN_RENDER_LIST_COUNT ? s_apcListNames[iList] : nullptr;
}

int32_t VnFindRenderList(const char* pcName)
{
    if (!pcName) return -1;
    for (int32_t i = 0; i < VN_RENDER_LIST_COUNT; ++i)
        if (std::strcmp(pcName, s_apcListNames[i]) == 0) return i;
    return -1;
}

VnRenderSettings& VnGetRenderSettings() { return g_renderSettings; }

void VnRenderListSet::ClearAll()
{
    // Only the heads and tails are reset; the commands themselves stay untouched in their arena.
    for (int32_t i = 0; i < VN_RENDER_LIST_COUNT; ++i) Clear(i);
}

void VnRenderListSet::Append(int32_t iList, VnRenderCommand* pCommand)
{
    // The command may be a copy that still carries an old link, and the new tail must end the
    // chain.
    pCommand->m_pNext = nullptr;
    // An empty list is recognised by its head alone; the tail is read only when the head is set.
    if (!m_apHead[iList])
        m_apHead[iList] = pCommand;
    else
        m_apTail[iList]->m_pNext = pCommand;
    m_apTail[iList] = pCommand;
}

VnRenderCommand* VnSortRenderCommands(VnRenderCommand* pHead, uint8_t uiMode, VnRenderCommand** ppTail)
{
    VnRenderCommand* pTail = pHead;
    // An empty list must not enter the merge, which writes through the tail at the end of each
    // round.
    if (pHead && (uiMode == VN_SORT_DESCENDING || uiMode == VN_SORT_ASCENDING)) {
        // Bottom-up merge: runs of width 1, 2, 4... until one round leaves a single run.
        for (uint32_t uiWidth = 1;; uiWidth *= 2) {
            VnRenderCommand* pRest = pHead;
            VnRenderCommand* pNewHead = nullptr;
            pTail = nullptr;
            uint32_t uiMerges = 0;
            while (pRest) {
                ++uiMerges;
                VnRenderCommand* pLeft = pRest;
                uint32_t uiLeft = 0;
                // Runs are measured by count and not cut apart. pRest is moved past both runs
                // before any link changes, so the merge cannot disturb the part still to be read.
                while (pRest && uiLeft < uiWidth) {
                    pRest = pRest->m_pNext;
                    ++uiLeft;
                }
                VnRenderCommand* pRight = pRest;
                uint32_t uiRight = 0;
                while (pRest && uiRight < uiWidth) {
                    pRest = pRest->m_pNext;
                    ++uiRight;
                }
                while (uiLeft || uiRight) {
                    VnRenderCommand* pTake;
                    // Keys 3, 1, 2 ascending: width 1 merges 3 with 1 and passes 2 through, giving
                    // 1, 3, 2 after two merges; width 2 merges 1, 3 with 2, giving 1, 2, 3 in one
                    // merge, which ends the sort.
                    if (uiLeft && (!uiRight || SortTakesLeft(pLeft->m_fKey, pRight->m_fKey, uiMode))) {
                        pTake = pLeft;
                        pLeft = pLeft->m_pNext;
                        --uiLeft;
                    } else {
                        pTake = pRight;
                        pRight = pRight->m_pNext;
                        --uiRight;
                    }
                    // pTail lives across the merges of a round, so each merged run is linked
                    // behind the one before it.
                    if (pTail)
                        pTail->m_pNext = pTake;
                    else
                        pNewHead = pTake;
                    pTail = pTake;
                }
            }
            // The last command taken may still point into the old order. In the example above, 3
            // still points at 2, and without this the list would loop.
            pTail->m_pNext = nullptr;
            pHead = pNewHead;
            if (uiMerges <= 1) break;
        }
    } else {
        while (pTail && pTail->m_pNext) pTail = pTail->m_pNext;
    }
    // In the unsorted case the order is untouched and the tail was found by walking the list.
    if (ppTail) *ppTail = pTail;
    return pHead;
}
