/*
 * Keeps the scene's ownerless particle affectors in lists and draws queued particle systems
 * together, so that systems sharing a render list and material can share reservations. Open
 * registers the manager for updates and rendering, Reset fills the affector lists from the scene,
 * and Close empties them and turns deferral off. Between those, systems are queued during a frame,
 * and Render sorts and draws them through the one quad writer. The writer keeps a single
 * reservation open at a time and commits it when the key changes, when it is full, or at the end
 * of the pass.
 */
#include "particles/classic/VnParticleManager.h"

#include <algorithm>
#include <cstring>

#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnPrimManager.h"

namespace VnParticleManagerLocal
{
const char* const kManagerIcon = "Icons/VnParticleSystemNode.bmp";
} // namespace VnParticleManagerLocal
using namespace VnParticleManagerLocal;

// With no window manager or no current window the answer is false, so particles stay visible. The
// two tests read different flag words: the window's own flags and its base flags.
bool VnParticlesHiddenFromWindow()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    return pWindow && ((pWindow->GetFlags() & VN_WF_SHADOW_MAP) || (pWindow->GetBaseFlags() & VN_BF_NO_POST_EFFECTS));
}

// A missing clock manager counts as running.
bool VnParticlesClockPaused()
{
    const VnClockManager* p = VnClockManager::GetInstance();
    return p && p->IsPaused();
}

VnParticleManager::VnParticleManager() { SetPriority(-920); }

VnParticleManager::~VnParticleManager() = default;

void VnParticleManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnParticleAttr::SetIcons(ms_pTypeRecord, kManagerIcon);
    if (ms_pTypeRecord) ms_pTypeRecord->SetOption(0, 1);
    // Attributes and menu items are added only for the class's own table. A null menu still gets
    // the attributes.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "GlobalSpawnRateMultiplier", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT,
                        &m_fGlobalSpawnRateMultiplier);
    VnParticleAttr::Add(pTable, "m_uiDisableParticles", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_uiDisableParticles);
    if (!pMenu) return;
    using VnParticleAttr::AddCreateItem;
    AddCreateItem(pMenu, "Add Particle System", "VPSD");
    VnMenuItem* pColls = VnParticleAttr::AddForceAndCollisionMenus(pMenu);
    AddCreateItem(pColls, "Add Collision World Physics", "VPCW");
    AddCreateItem(pMenu, "Add Anti Collision Sphere", "VPNS");
    VnMenuItem* pMisc = pMenu->AddSubMenu("Misc");
    AddCreateItem(pMisc, "Add Optimised Rain", "VPRR");
    AddCreateItem(pMisc, "Add Optimised Ripples", "VPRP");
}

int VnParticleManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        pApp->AddUpdateManager(this);
        // Its Render runs after each window's scene walk, before the primitives are flushed.
        pApp->AddRenderManager(this);
        // Deferral goes on only with an application, because the render registration above is what
        // gets the queue drained. Without one Open still returns 1.
        m_bDeferQuads = true;
    }
    return 1;
}

void VnParticleManager::ClearLists()
{
    m_GlobalCollisions.RemoveAll();
    m_GlobalForces.RemoveAll();
    m_AttributeVolumes.RemoveAll();
    m_GlobalAntiCollisions.RemoveAll();
}

// Rebuilds the four lists from scratch, so a repeated Reset adds no duplicates. An affector with
// an owner system is left out, and the else-if chain puts a node in one list at most.
int VnParticleManager::Reset()
{
    ClearLists();
    for (VnNodeBase* p = GetFirstSgNode(); p; p = NextSg(p)) {
        VnNodeRef hold(p);
        if (p->IsKindOf(VnSgParticleForceBase::ms_pTypeRecord)) {
            auto* a = static_cast<VnSgParticleAffectorNode*>(static_cast<VnSgParticleForceBase*>(p));
            if (!a->m_pOwnerSystem) m_GlobalForces.Add(a);
        } else if (p->IsKindOf(VnSgParticleCollBase::ms_pTypeRecord)) {
            auto* a = static_cast<VnSgParticleAffectorNode*>(static_cast<VnSgParticleCollBase*>(p));
            if (!a->m_pOwnerSystem) m_GlobalCollisions.Add(a);
        } else if (p->IsKindOf(VnSgParticleAntiCollisionBase::ms_pTypeRecord)) {
            auto* a = static_cast<VnSgParticleAffectorNode*>(static_cast<VnSgParticleAntiCollisionBase*>(p));
            if (!a->m_pOwnerSystem) m_GlobalAntiCollisions.Add(a);
        } else if (p->IsKindOf(VnSgParticleAttributeVolumeBase::ms_pTypeRecord)) {
            auto* a = static_cast<VnSgParticleAffectorNode*>(static_cast<VnSgParticleAttributeVolumeBase*>(p));
            if (!a->m_pOwnerSystem) m_AttributeVolumes.Add(a);
        }
    }
    return VnManagerBase::Reset();
}

// Unlike Close, this leaves the deferral switch as it is.
void VnParticleManager::Cleanup()
{
    VnManagerBase::Cleanup();
    ClearLists();
    m_Queued.clear();
}

int VnParticleManager::Close()
{
    ClearLists();
    m_Queued.clear();
    m_bDeferQuads = false;
    return VnManagerBase::Close();
}

// Prints the name of each node that shares it with another, 16 units further down each time. Pairs
// are met from both sides: two nodes of one name give two lines, at y 0 and 16. Nodes without a
// name compare as empty strings and so match each other.
void VnParticleManager::DebugRender()
{
    float y = 0.0f;
    for (VnNodeBase* a = GetFirstSgNode(); a; a = NextSg(a)) {
        const char* pcA = a->GetName() ? a->GetName() : "";
        for (VnNodeBase* b = GetFirstSgNode(); b; b = NextSg(b)) {
            if (b == a) continue;
            const char* pcB = b->GetName() ? b->GetName() : "";
            if (std::strcmp(pcA, pcB) != 0) continue;
            VnSeams::Overlay().DrawScreenText(0xFFFF0000u, VnVector4{32.0f, y, 0.0f, 0.0f}, 0, pcA, -1);
            y += 16.0f;
        }
    }
    ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
}

void VnParticleManager::Render() { RenderQueued(); }

// The queue holds a reference to the system until it is drawn or dropped. There is no duplicate
// check, so a system queued twice is drawn twice. The pointer must not be null, since RenderQueued
// uses it untested.
void VnParticleManager::QueueSystem(VnSgParticleSystemNode* pSystem) { m_Queued.emplace_back(pSystem); }

void VnParticleManager::RenderQueued()
{
    // The key of a system: the render list and material of its first live particle.
    struct Entry
    {
        VnSgParticleSystemNode* pSystem;
        int32_t iList;
        const VnNodeBase* pMaterial;
    };
    // Entries carry raw pointers, which is why m_Queued is cleared only after the last system has
    // drawn.
    std::vector<Entry> entries;
    entries.reserve(m_Queued.size());
    for (VnNodeRef& ref : m_Queued) {
        auto* pSystem = static_cast<VnSgParticleSystemNode*>(ref.Get());
        Entry e{pSystem, -1, nullptr};
        pSystem->GetFirstDrawKey(e.iList, e.pMaterial);
        entries.push_back(e);
    }
    // Stable, so systems of equal key keep their queue order. Materials are ordered by address
    // merely to bring equal ones together; std::less gives unrelated pointers a total order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.iList != b.iList) return a.iList < b.iList;
        return std::less<const VnNodeBase*>()(a.pMaterial, b.pMaterial);
    });
    // Each system learns how many quads the systems of its key still bring
    // (itself included), counted from the back.
    std::vector<uint32_t> ahead(entries.size(), 0);
    // Three systems of one key with 300, 200 and 50 particles get 550, 250 and 50. Capping both
    // the count and the sum at 1 << 24 keeps the addition from wrapping.
    for (size_t i = entries.size(); i-- > 0;) {
        ahead[i] = std::min(entries[i].pSystem->CountParticles(), 1u << 24);
        if (i + 1 < entries.size() && entries[i + 1].iList == entries[i].iList &&
            entries[i + 1].pMaterial == entries[i].pMaterial)
            ahead[i] = std::min(ahead[i] + ahead[i + 1], 1u << 24);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        m_Writer.SetQuadsAhead(ahead[i]);
        entries[i].pSystem->RenderParticlesNow();
    }
    // Back to zero so that later quads are sized by their own hint; Finish then commits the
    // reservation the last system left open.
    m_Writer.SetQuadsAhead(0);
    m_Writer.Finish();
    m_Queued.clear();
}

static_assert(6 * VnParticleQuadWriter::kQuadsPerReservation <= VN_PRIM_MAX_RESERVE_INDICES &&
                  4 * VnParticleQuadWriter::kQuadsPerReservation <= VN_PRIM_MAX_RESERVE_VERTICES,
              "a full reservation of quads fits one holder");
static_assert(6 * VnParticleQuadWriter::kQuadsPerLargeReservation <= VN_PRIM_MAX_LARGE_RESERVE_INDICES &&
                  4 * VnParticleQuadWriter::kQuadsPerLargeReservation <= VN_PRIM_MAX_LARGE_RESERVE_VERTICES,
              "a full large reservation of quads fits one large holder");

// Closes the current reservation, opens one for the new key and hands out its first quad. On false
// the writer stays closed and the output pointers are not set.
bool VnParticleQuadWriter::AddToNewReservation(VnNodeBase* pMaterial, int32_t iList, uint32_t uiHint,
                                               VnVector4*& pPositions, uint32_t*& pColours, float*& pUvs)
{
    Finish();
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    // With a hint of 40 and 550 quads ahead the capacity is 550, if the large limit allows it:
    // 2200 vertices and 3300 indices. The lower bound of 1 covers a hint and count of zero.
    if (!pPrims) return false;
    // Many quads of one key share a large holder: one draw where small holders would need several.
    m_uiCapacity = std::clamp<uint32_t>(std::max(uiHint, m_uiQuadsAhead), 1, kQuadsPerLargeReservation);
    const bool bLarge = m_uiCapacity > kQuadsPerReservation;
    const int iReserved =
        bLarge ? pPrims->ReserveLargeVertices(pMaterial, VN_PRIM_TRIANGLELIST, 6 * m_uiCapacity, 4 * m_uiCapacity,
                                              m_Reservation, static_cast<uint32_t>(iList))
               : pPrims->ReserveVertices(pMaterial, VN_PRIM_TRIANGLELIST, 6 * m_uiCapacity, 4 * m_uiCapacity,
                                         m_Reservation, static_cast<uint32_t>(iList));
    if (!iReserved) return false;
    m_pMaterial = pMaterial;
    m_iList = iList;
    m_uiQuads = 0;
    m_bOpen = true;
    VnPrimDataPosCol* h = m_Reservation.m_pHolder;
    // The reservation starts somewhere inside a holder, so every array is offset to its first
    // element. Uvs are two floats a vertex, hence the doubled offset.
    m_uiFirstVertex = m_Reservation.m_uiFirstVertex;
    m_pIndices = &h->m_pIndices[m_Reservation.m_uiFirstIndex];
    m_pPositions = &h->m_pPositions[m_uiFirstVertex];
    m_pColours = &h->m_pColours[m_uiFirstVertex];
    m_pUvs = &h->m_apUvs[0][2 * m_uiFirstVertex];
    NextQuad(pPositions, pColours, pUvs);
    return true;
}

// Gives direct access to the free quads of the open reservation, opening a new one when the key
// differs or it is full. A failed reservation returns a default Run.
VnParticleQuadWriter::Run VnParticleQuadWriter::BeginRun(VnNodeBase* pMaterial, int32_t iList, uint32_t uiHint)
{
    Run run;
    if (!m_bOpen || pMaterial != m_pMaterial || iList != m_iList || m_uiQuads == m_uiCapacity) {
        VnVector4* pPositions;
        uint32_t* pColours;
        float* pUvs;
        if (!AddToNewReservation(pMaterial, iList, uiHint, pPositions, pColours, pUvs)) return run;
        // That took the first quad; the run hands it out again.
        --m_uiQuads;
        --m_uiWritten;
    }
    // For q = 10 the run starts 40 vertices, 80 uv floats and 60 indices in. The count is not
    // advanced here, so another BeginRun of the same key before it moves hands out the same slots.
    const uint32_t q = m_uiQuads;
    run.pPositions = m_pPositions + 4 * q;
    run.pColours = m_pColours + 4 * q;
    run.pUvs = m_pUvs + 8 * q;
    run.pIndices = m_pIndices + 6 * q;
    // Vertex numbers count from the start of the holder, not of the reservation.
    run.SetVertex(m_uiFirstVertex + 4 * q);
    run.uiLeft = m_uiCapacity - q;
    return run;
}

// Commits what was written, not what was reserved: 3 quads give 12 vertices, 6 triangles and 18
// indices. An empty reservation is dropped without a commit, and a second call does nothing more.
void VnParticleQuadWriter::Finish()
{
    if (m_bOpen && m_uiQuads) {
        if (VnPrimManager* pPrims = VnPrimManager::GetInstance())
            pPrims->Commit(m_Reservation, 4 * m_uiQuads, 2 * m_uiQuads, static_cast<int32_t>(6 * m_uiQuads));
    }
    m_bOpen = false;
    m_uiQuads = 0;
    m_pMaterial = nullptr;
    m_iList = -1;
}
