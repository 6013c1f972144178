/*
 * Keeps what buffered particle systems share: two default materials, two random tables and a list
 * of render buffers it does not own. Open puts the manager on the application's update list, and
 * Update refills the tables once the shared cursor shows they are used up. OnPostInit builds the
 * materials, which styles fall back on when their definition names none. A style that finds no
 * manager draws straight from the global generator instead.
 */
#include "particles/buffered/VnVParticleManager.h"

#include <algorithm>
#include <cstring>

#include "core/maths/VnRandom.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "platform/application/VnApplication.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnTextureManager.h"

VnManagerBase* VnVParticleManager::ms_pInstance = nullptr;

namespace VnVParticleManagerArea
{
// The final second render-state word of the default materials (blending and
// depth bits as the material system reads them), and the third.
constexpr uint32_t kState0 = 0x00869C4Du;
constexpr uint32_t kState1 = 28u;
constexpr uint32_t kCullBits = 0xFu;
} // namespace VnVParticleManagerArea

// Shifting by 9 keeps the top 23 bits, which become the mantissa under the exponent of 1.0. A draw
// of 0x80000000 gives the bits 0x3FC00000, which is 1.5, so the result is 0.5. The largest draw
// still ends just below 1.
float VnVParticleUnitFloat(uint32_t uiDraw)
{
    const uint32_t uiBits = (uiDraw >> 9) | 0x3F800000u;
    float f;
    std::memcpy(&f, &uiBits, sizeof(f));
    return f - 1.0f;
}

float VnVParticleRandomFloat01() { return VnVParticleUnitFloat(VnRandom::GetInstance().NextUInt32()); }

VnVParticleManager::VnVParticleManager()
{
    SetName("VnVParticleManager");
    SetPriority(-920);
}

VnVParticleManager::~VnVParticleManager()
{
    m_pDefaultParticleMaterial2D.Release();
    m_pDefaultParticleMaterial3D.Release();
    m_RenderBuffers.clear();
    // Another manager may have become the instance by now; its pointer must survive this
    // destructor.
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

VnVParticleManager* VnVParticleManager::GetInstance() { return static_cast<VnVParticleManager*>(ms_pInstance); }

void VnVParticleManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetIcon("Icons/VnVParticleSystem.bmp");
    ms_pTypeRecord->SetIcon2("Icons/VnVParticleSystem.bmp");
    ms_pTypeRecord->SetCategory("Sfx");
}

void VnVParticleManager::DebugRender() { ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER); }

void VnVParticleManager::Update() { RefillRandomTables(); }

void VnVParticleManager::RefillRandomTables()
{
    // The cursor starts at 129, so the first call fills the tables, which hold zeros until then.
    // After a refill, 128 draws leave the cursor at 128 and the tables stay; further draws before
    // the next refill wrap round and repeat entries.
    if (m_uiRandomCursor < VN_VPARTICLE_RANDOM_REFILL) return;
    VnRandom& rRandom = VnRandom::GetInstance();
    for (uint32_t i = 0; i < VN_VPARTICLE_RANDOM_COUNT; ++i) {
        m_afRandom[i] = VnVParticleUnitFloat(rRandom.NextUInt32());
        m_auiRandom[i] = rRandom.NextUInt32();
    }
    m_uiRandomCursor = 0;
}

int VnVParticleManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddUpdateManager(this);
    return 1;
}

void VnVParticleManager::OnPostInit() { CreateDefaultMaterials(); }

void VnVParticleManager::CreateDefaultMaterials()
{
    using namespace VnVParticleManagerArea;
    VnMaterialManager* pMaterials = VnMaterialManager::GetInstance();
    if (!pMaterials) return;
    VnNodeRef dot;
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance())
        pTextures->FindDefNodeByName(dot, "Vn_SfxDefaultTexture_Dot");
    // Without the dot texture both materials are still made, with no layer 0 texture set here.
    auto* pDot = VnNodeAs<VnDefNode>(dot.Get());

    VnTNodeRef<VnDefMaterialNode> material;
    pMaterials->CreateMaterial(material);
    m_pDefaultParticleMaterial2D = material;
    if (material) {
        // The two materials share this word and differ in m_uiState0: 0x00869C41 here, 0x00869C40
        // for the 3D one.
        material->m_uiState1 = kState1;
        // Our material keeps its culling bits in the low bits of this word.
        material->m_uiState0 = (kState0 & ~kCullBits) | 1u;
        if (pDot) material->SetLayer0Texture(pDot);
        material->SetName("VnVParticleManager_Default2D");
    }
    material = nullptr;
    pMaterials->CreateMaterial(material);
    m_pDefaultParticleMaterial3D = material;
    if (material) {
        material->m_uiState1 = kState1;
        material->m_uiState0 = kState0 & ~kCullBits;
        if (pDot) material->SetLayer0Texture(pDot);
        material->SetName("m_pDefaultParticleMaterial3D");
    }
}

void VnVParticleManager::AddRenderBuffer(VParticleRenderBuffer* pBuffer)
{
    if (pBuffer) m_RenderBuffers.push_back(pBuffer);
}

// The last entry fills the gap, so the list's order is not kept. An unlisted pointer changes
// nothing.
void VnVParticleManager::RemoveRenderBuffer(VParticleRenderBuffer* pBuffer)
{
    auto it = std::find(m_RenderBuffers.begin(), m_RenderBuffers.end(), pBuffer);
    if (it == m_RenderBuffers.end()) return;
    *it = m_RenderBuffers.back();
    m_RenderBuffers.pop_back();
}
