// VnParticleManager (class id VPAM): owner of every node of the classic
// particle family. It simulates nothing itself (systems update themselves in
// the scene-graph walk); it holds the two global switches, the four lists of
// affectors that belong to no system, the editor menu of the family's
// top-level nodes, a debug check for clashing instance names, and the quad
// batcher through which every system of a window draws: quads are gathered by
// material and render list while the scene is walked and written into the
// primitive batches once, after the walk, so that systems sharing a material
// share its draws.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "render/debugdraw/VnPrimManager.h"

class VnSgNode;
class VnSgParticleAffectorNode;
class VnSgParticleSystemNode;

// Writes quads straight into the primitive batches: consecutive quads of one
// material and render list share a reservation (and so a draw) of up to
// kQuadsPerReservation quads; the reservation is committed when the
// material or list changes, when it is full, or at Finish.
class VnParticleQuadWriter
{
public:
    static constexpr uint32_t kQuadsPerReservation = 499; // six indices each, within one reservation

    // Room for one quad: four positions, colours and uv pairs to write (the
    // indices are written here). uiHint: quads still to come (sizes the
    // reservation). False when the primitive manager refuses.
    bool Add(VnNodeBase* pMaterial, int32_t iList, uint32_t uiHint, VnVector4*& pPositions, uint32_t*& pColours,
             float*& pUvs);
    // Commits what the open reservation holds.
    void Finish();
    // Quads written since start (tests and benchmarks).
    uint64_t GetQuadsWritten() const { return m_uiWritten; }

private:
    VnNodeBase* m_pMaterial = nullptr;
    int32_t m_iList = -1;
    VnPrimReservation m_Reservation;
    uint32_t m_uiQuads = 0;
    uint32_t m_uiCapacity = 0;
    bool m_bOpen = false;
    uint64_t m_uiWritten = 0;
};

class VnParticleManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnParticleManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnParticleManager* Get() { return static_cast<VnParticleManager*>(ms_pInstance); }

    VnParticleManager();
    ~VnParticleManager() override;

    // --- manager operations ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Joins the per-frame update and render lists; 1.
    int Open() override;
    // Rebuilds the four lists, then the manager reset.
    int Reset() override;
    void Cleanup() override;
    int Close() override;
    // The duplicate-name check.
    void DebugRender() override;
    // Writes the quads gathered in this window's walk into the primitive batches.
    void Render() override;

    // --- the four lists of global affectors (plain pointers, see Reset) ---
    Vn_TArray<VnSgParticleAffectorNode*> m_GlobalCollisions{1};
    Vn_TArray<VnSgParticleAffectorNode*> m_GlobalForces{1};
    Vn_TArray<VnSgParticleAffectorNode*> m_AttributeVolumes{1};
    Vn_TArray<VnSgParticleAffectorNode*> m_GlobalAntiCollisions{1};

    float m_fGlobalSpawnRateMultiplier = 1.0f; // "GlobalSpawnRateMultiplier"
    uint32_t m_uiDisableParticles = 0;         // "m_uiDisableParticles"

    // --- quad output ---
    // Systems drawn in this window's walk wait here; the manager's Render
    // writes them ordered by their first material and list, so that systems
    // sharing a material share its draws.
    void QueueSystem(VnSgParticleSystemNode* pSystem);
    // Writes every queued system's particles and empties the queue.
    void RenderQueued();
    uint32_t GetQueuedSystemCount() const { return static_cast<uint32_t>(m_Queued.size()); }
    VnParticleQuadWriter& GetQuadWriter() { return m_Writer; }
    // True while the manager is in the application's render list, which
    // writes after each window's walk; otherwise systems write at once.
    bool IsDeferringQuads() const { return m_bDeferQuads; }

private:
    void ClearLists();

    std::vector<VnNodeRef> m_Queued;
    VnParticleQuadWriter m_Writer;
    bool m_bDeferQuads = false;
};

// The manager's two switches, safe without a manager (tests, tools).
inline bool VnParticlesDisabled()
{
    const VnParticleManager* p = VnParticleManager::Get();
    return p && p->m_uiDisableParticles != 0;
}
// While the clock is paused (no single step pending) particles and emitters stand still.
bool VnParticlesClockPaused();
inline float VnParticleGlobalSpawnRate()
{
    const VnParticleManager* p = VnParticleManager::Get();
    return p ? p->m_fGlobalSpawnRateMultiplier : 1.0f;
}
