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
#include <cstring>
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
    // More quads of one key than that go into a large holder, up to this many.
    static constexpr uint32_t kQuadsPerLargeReservation = 2047;

    // Room for one quad: four positions, colours and uv pairs to write (the
    // indices are written here). uiHint: quads still to come (sizes the
    // reservation). False when the primitive manager refuses.
    bool Add(VnNodeBase* pMaterial, int32_t iList, uint32_t uiHint, VnVector4*& pPositions, uint32_t*& pColours,
             float*& pUvs)
    {
        // Most quads go on in the open reservation: kept inline, the rest out of line.
        if (!m_bOpen || pMaterial != m_pMaterial || iList != m_iList || m_uiQuads == m_uiCapacity)
            return AddToNewReservation(pMaterial, iList, uiHint, pPositions, pColours, pUvs);
        NextQuad(pPositions, pColours, pUvs);
        return true;
    }
    // A run of quads of one material and list that the caller writes
    // straight into the streams, one quad after the other, up to uiLeft.
    struct Run
    {
        VnVector4* pPositions = nullptr;
        uint32_t* pColours = nullptr;
        float* pUvs = nullptr;
        uint16_t* pIndices = nullptr;
        // The next quad's six indices as WriteQuadIndices packs them: each
        // quad's are the last quad's plus 4 in every lane.
        uint64_t uiFirstIndices = 0;
        uint32_t uiLastIndices = 0;
        uint32_t uiLeft = 0;

        void SetVertex(uint32_t uiVertex)
        {
            const uint64_t base = uiVertex & 0xFFFFu;
            uiFirstIndices = base * 0x0001000100010001ull + 0x0002000200010000ull;
            uiLastIndices = static_cast<uint32_t>(base * 0x00010001u + 0x00030001u);
        }
        // The next quad's streams, its six indices written.
        void Next(VnVector4*& pPos, uint32_t*& pCol, float*& pUv)
        {
            std::memcpy(pIndices, &uiFirstIndices, 8);
            std::memcpy(pIndices + 4, &uiLastIndices, 4);
            uiFirstIndices += 0x0004000400040004ull;
            uiLastIndices += 0x00040004u;
            pPos = pPositions;
            pCol = pColours;
            pUv = pUvs;
            pIndices += 6;
            pPositions += 4;
            pColours += 4;
            pUvs += 8;
            --uiLeft;
        }
    };
    // Starts a run in the open reservation when it matches and has room,
    // else in a new one (uiHint as for Add). A run with no room (uiLeft 0)
    // when the primitive manager refuses. (Returned by value: a writer keeps
    // the run in registers.)
    Run BeginRun(VnNodeBase* pMaterial, int32_t iList, uint32_t uiHint);
    // Counts what the run wrote (uiLeft: the run's room left); nothing else
    // may be added while a run is open.
    void EndRun(const Run& run) { EndRun(run.uiLeft); }
    void EndRun(uint32_t uiLeft)
    {
        const uint32_t uiWritten = m_uiCapacity - m_uiQuads - uiLeft;
        m_uiQuads += uiWritten;
        m_uiWritten += uiWritten;
    }
    // Quads that the systems still to write with the current material and
    // list will add (0: unknown). A new reservation is sized for them as well,
    // so that a material's quads start in a holder with room for them all
    // rather than spilling into the next material's draw.
    void SetQuadsAhead(uint32_t uiQuads) { m_uiQuadsAhead = uiQuads; }
    // Commits what the open reservation holds.
    void Finish();
    // Quads written since start (tests and benchmarks).
    uint64_t GetQuadsWritten() const { return m_uiWritten; }

    // The strip order of a quad from vertex uiBase (0 1 2 3) as two
    // triangles: base, base + 1, base + 2 | base + 2, base + 1, base + 3, as
    // one 8-byte and one 4-byte store (a holder's vertices stay far below
    // 65,536, so no lane carries into the next).
    static void WriteQuadIndices(uint16_t* pIndices, uint32_t uiBase)
    {
        const uint64_t base = uiBase & 0xFFFFu;
        const uint64_t uiFirst = base * 0x0001000100010001ull + 0x0002000200010000ull;
        const auto uiLast = static_cast<uint32_t>(base * 0x00010001u + 0x00030001u);
        std::memcpy(pIndices, &uiFirst, 8);
        std::memcpy(pIndices + 4, &uiLast, 4);
    }

private:
    bool AddToNewReservation(VnNodeBase* pMaterial, int32_t iList, uint32_t uiHint, VnVector4*& pPositions,
                             uint32_t*& pColours, float*& pUvs);
    // The quad after the last in the open reservation: its six indices
    // written, its streams handed out.
    void NextQuad(VnVector4*& pPositions, uint32_t*& pColours, float*& pUvs)
    {
        const uint32_t q = m_uiQuads;
        WriteQuadIndices(m_pIndices + 6 * q, m_uiFirstVertex + 4 * q);
        pPositions = m_pPositions + 4 * q;
        pColours = m_pColours + 4 * q;
        pUvs = m_pUvs + 8 * q;
        m_uiQuads = q + 1;
        ++m_uiWritten;
    }

    VnNodeBase* m_pMaterial = nullptr;
    int32_t m_iList = -1;
    VnPrimReservation m_Reservation;
    uint32_t m_uiQuads = 0;
    uint32_t m_uiCapacity = 0;
    bool m_bOpen = false;
    uint32_t m_uiQuadsAhead = 0;
    uint64_t m_uiWritten = 0;
    // The open reservation's first vertex and its streams from there.
    uint32_t m_uiFirstVertex = 0;
    uint16_t* m_pIndices = nullptr;
    VnVector4* m_pPositions = nullptr;
    uint32_t* m_pColours = nullptr;
    float* m_pUvs = nullptr;
};

class VnParticleManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnParticleManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;
    static VnParticleManager* GetInstance() { return static_cast<VnParticleManager*>(ms_pInstance); }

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
    const VnParticleManager* p = VnParticleManager::GetInstance();
    return p && p->m_uiDisableParticles != 0;
}
// While the clock is paused (no single step pending) particles and emitters stand still.
bool VnParticlesClockPaused();
// The window being drawn takes no particles: a shadow-map window, or one
// that takes no post effects.
bool VnParticlesHiddenFromWindow();
inline float VnParticleGlobalSpawnRate()
{
    const VnParticleManager* p = VnParticleManager::GetInstance();
    return p ? p->m_fGlobalSpawnRateMultiplier : 1.0f;
}
