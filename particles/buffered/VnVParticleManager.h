// VnVParticleManager (class id VPVM): the manager of the buffered particle
// family. It simulates and draws nothing itself; it owns what every buffered
// system shares: the two default particle materials, a per-frame table of
// random numbers that styles and emitters draw from while they initialise new
// particles, and the list of live render buffers.
#pragma once

#include <cstdint>

#include <vector>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"

class VParticleRenderBuffer;
class VnDefMaterialNode;

inline constexpr uint32_t VN_VPARTICLE_RANDOM_COUNT = 128;
// The refill threshold: a cursor above the table size means the table was used up.
inline constexpr uint32_t VN_VPARTICLE_RANDOM_REFILL = 129;

class VnVParticleManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnVParticleManager)

public:
    VnVParticleManager();
    ~VnVParticleManager() override;

    static VnManagerBase* ms_pInstance;
    static VnVParticleManager* GetInstance();

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Clears its own debug-render switch; draws nothing.
    void DebugRender() override;
    // Refills the random tables once more than 128 values were drawn from them.
    void Update() override;
    // Joins the application's per-frame manager list.
    int Open() override;
    // Makes the two default particle materials.
    void OnPostInit() override;

    void AddRenderBuffer(VParticleRenderBuffer* pBuffer);
    void RemoveRenderBuffer(VParticleRenderBuffer* pBuffer);
    uint32_t GetRenderBufferCount() const { return static_cast<uint32_t>(m_RenderBuffers.size()); }

    // The table entry at (cursor AND 127); the cursor, shared by both tables, moves on.
    float DrawRandomFloat() { return m_afRandom[m_uiRandomCursor++ & (VN_VPARTICLE_RANDOM_COUNT - 1)]; }
    uint32_t DrawRandomUInt() { return m_auiRandom[m_uiRandomCursor++ & (VN_VPARTICLE_RANDOM_COUNT - 1)]; }
    void RefillRandomTables();
    uint32_t GetRandomCursor() const { return m_uiRandomCursor; }

    VnDefMaterialNode* GetDefaultMaterial2D() const { return m_pDefaultParticleMaterial2D.Get(); }
    VnDefMaterialNode* GetDefaultMaterial3D() const { return m_pDefaultParticleMaterial3D.Get(); }
    void CreateDefaultMaterials();

    float m_afRandom[VN_VPARTICLE_RANDOM_COUNT] = {};
    uint32_t m_auiRandom[VN_VPARTICLE_RANDOM_COUNT] = {};
    uint32_t m_uiRandomCursor = VN_VPARTICLE_RANDOM_REFILL;

private:
    std::vector<VParticleRenderBuffer*> m_RenderBuffers;
    VnTNodeRef<VnDefMaterialNode> m_pDefaultParticleMaterial2D;
    VnTNodeRef<VnDefMaterialNode> m_pDefaultParticleMaterial3D;
};

// A uniform value in [0, 1) from one draw of the engine's generator: the top
// 23 bits as the mantissa of a float in [1, 2), minus 1.
float VnVParticleUnitFloat(uint32_t uiDraw);
// One such value from the engine's global generator.
float VnVParticleRandomFloat01();
