#include "particles/classic/VnParticleManager.h"

#include <algorithm>
#include <cstring>

#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleAttributes.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/debugdraw/VnPrimManager.h"

namespace VnParticleManagerLocal
{
const char* const kManagerIcon = "Icons/VnParticleSystemNode.bmp";
// Quads per reservation: six indices each within one reservation's limit.
constexpr uint32_t kQuadsPerReservation = VN_PRIM_MAX_RESERVE_INDICES / 6;
} // namespace VnParticleManagerLocal
using namespace VnParticleManagerLocal;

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
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnParticleAttr::Add(pTable, "GlobalSpawnRateMultiplier", VN_ATTR_FLOAT | VN_ATTR_TRANSIENT,
                        &m_fGlobalSpawnRateMultiplier);
    VnParticleAttr::Add(pTable, "m_uiDisableParticles", VN_ATTR_UINT32 | VN_ATTR_TRANSIENT, &m_uiDisableParticles);
    if (!pMenu) return;
    using VnParticleAttr::AddCreateItem;
    AddCreateItem(pMenu, "Add Particle System", "VPSD");
    VnMenuItem* pForces = pMenu->AddSubMenu("Add Force");
    AddCreateItem(pForces, "Add Point Force", "VPFP");
    AddCreateItem(pForces, "Add Directional Force", "VPFL");
    AddCreateItem(pForces, "Add Bi-directional Force", "VPFB");
    AddCreateItem(pForces, "Add Twist Force", "VPFT");
    AddCreateItem(pForces, "Add Cone Force", "VPFC");
    AddCreateItem(pForces, "Add Funnel Force", "VPFF");
    VnMenuItem* pColls = pMenu->AddSubMenu("Add Collision");
    AddCreateItem(pColls, "Add Collision Sphere", "VPCS");
    AddCreateItem(pColls, "Add Collision Plane", "VPCP");
    AddCreateItem(pColls, "Add Collision Disk", "VPCK");
    AddCreateItem(pColls, "Add Collision Quad", "VPCQ");
    AddCreateItem(pColls, "Add Collision Cylinder", "VPCC");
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

void VnParticleManager::Cleanup()
{
    VnManagerBase::Cleanup();
    ClearLists();
    m_Buckets.clear();
    m_uiBucketsUsed = 0;
}

int VnParticleManager::Close()
{
    ClearLists();
    m_Buckets.clear();
    m_uiBucketsUsed = 0;
    m_bDeferQuads = false;
    return VnManagerBase::Close();
}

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

void VnParticleManager::Render() { FlushQuads(); }

VnParticleQuadBucket& VnParticleManager::GetBucket(VnNodeBase* pMaterial, int32_t iList)
{
    if (m_uiLastBucket < m_uiBucketsUsed) {
        VnParticleQuadBucket& last = m_Buckets[m_uiLastBucket];
        if (last.m_Material.Get() == pMaterial && last.m_iList == iList) return last;
    }
    for (uint32_t i = 0; i < m_uiBucketsUsed; ++i) {
        if (m_Buckets[i].m_Material.Get() == pMaterial && m_Buckets[i].m_iList == iList) {
            m_uiLastBucket = i;
            return m_Buckets[i];
        }
    }
    if (m_uiBucketsUsed == m_Buckets.size()) m_Buckets.emplace_back();
    VnParticleQuadBucket& b = m_Buckets[m_uiBucketsUsed];
    b.m_Material = pMaterial;
    b.m_iList = iList;
    m_uiLastBucket = m_uiBucketsUsed++;
    return b;
}

uint32_t VnParticleManager::GetQueuedQuadCount() const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_uiBucketsUsed; ++i) n += m_Buckets[i].GetQuadCount();
    return n;
}

void VnParticleManager::FlushQuads()
{
    VnPrimManager* pPrims = VnPrimManager::GetInstance();
    for (uint32_t b = 0; b < m_uiBucketsUsed; ++b) {
        VnParticleQuadBucket& bucket = m_Buckets[b];
        const uint32_t uiQuads = bucket.GetQuadCount();
        for (uint32_t q0 = 0; pPrims && q0 < uiQuads; q0 += kQuadsPerReservation) {
            const uint32_t n = std::min(kQuadsPerReservation, uiQuads - q0);
            VnPrimReservation r;
            if (!pPrims->ReserveVertices(bucket.m_Material.Get(), VN_PRIM_TRIANGLELIST, 6 * n, 4 * n, r,
                                         static_cast<uint32_t>(bucket.m_iList)))
                break;
            VnPrimDataPosCol* h = r.m_pHolder;
            const uint32_t v = r.m_uiFirstVertex;
            std::memcpy(&h->m_pPositions[v], &bucket.m_Positions[4 * q0], 4 * n * sizeof(VnVector4));
            std::memcpy(&h->m_pColours[v], &bucket.m_Colours[4 * q0], 4 * n * sizeof(uint32_t));
            std::memcpy(&h->m_apUvs[0][2 * v], &bucket.m_Uvs[8 * q0], 8 * n * sizeof(float));
            // The strip order of each quad (0 1 2 3) as two triangles.
            uint16_t* pIndex = &h->m_pIndices[r.m_uiFirstIndex];
            for (uint32_t k = 0; k < n; ++k) {
                const uint16_t base = static_cast<uint16_t>(v + 4 * k);
                pIndex[0] = base;
                pIndex[1] = static_cast<uint16_t>(base + 1);
                pIndex[2] = static_cast<uint16_t>(base + 2);
                pIndex[3] = static_cast<uint16_t>(base + 2);
                pIndex[4] = static_cast<uint16_t>(base + 1);
                pIndex[5] = static_cast<uint16_t>(base + 3);
                pIndex += 6;
            }
            pPrims->Commit(r, 4 * n, 2 * n, -1);
        }
        bucket.m_Positions.clear();
        bucket.m_Colours.clear();
        bucket.m_Uvs.clear();
        // Each frame takes its own counts on the materials it draws with.
        bucket.m_Material.Release();
    }
    m_uiBucketsUsed = 0;
    m_uiLastBucket = 0;
}
