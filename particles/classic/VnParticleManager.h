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

class VnSgNode;
class VnSgParticleAffectorNode;

// One run of quads with one material in one render list, in submission order.
struct VnParticleQuadBucket
{
    VnNodeRef m_Material;
    int32_t m_iList = 0;
    std::vector<VnVector4> m_Positions; // four per quad
    std::vector<uint32_t> m_Colours;    // four per quad
    std::vector<float> m_Uvs;           // eight per quad

    uint32_t GetQuadCount() const { return static_cast<uint32_t>(m_Colours.size() / 4); }
    // Room for one more quad: the positions (4), colours (4) and uvs (8) to write.
    void AddQuad(VnVector4*& pPositions, uint32_t*& pColours, float*& pUvs)
    {
        const size_t n = m_Colours.size();
        m_Positions.resize(n + 4);
        m_Colours.resize(n + 4);
        m_Uvs.resize(2 * (n + 4));
        pPositions = &m_Positions[n];
        pColours = &m_Colours[n];
        pUvs = &m_Uvs[2 * n];
    }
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

    // --- quad batching ---
    // The bucket of the material and list (made on first use this window).
    VnParticleQuadBucket& GetBucket(VnNodeBase* pMaterial, int32_t iList);
    // Writes every bucket through the primitive manager and empties them.
    void FlushQuads();
    // Quads waiting for the flush.
    uint32_t GetQueuedQuadCount() const;
    // True while the manager is in the application's render list, which
    // flushes after each window's walk; otherwise systems flush at once.
    bool IsDeferringQuads() const { return m_bDeferQuads; }

private:
    void ClearLists();

    std::vector<VnParticleQuadBucket> m_Buckets;
    uint32_t m_uiBucketsUsed = 0;
    uint32_t m_uiLastBucket = 0;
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
