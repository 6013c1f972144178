/*
 * Answers what material binding asks of the rest of the renderer by passing each question to the
 * object that owns the answer: window, camera, texture and post-process managers, the shader cache
 * or the device-state cache. The class declares no data members of its own; the managers are
 * looked up again on every call, and a missing one yields a neutral answer such as 0, null or
 * identity. Callers reach it through VnGetMaterialLinks. The render-state, constant and program
 * methods all work on the one device-state cache, so they share its remembered words, force mask
 * and register copies.
 */
#include "render/materials/VnMaterialLinks.h"

#include <algorithm>
#include <cstring>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuTypes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/core/VnPostProcessManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnShaderProgram.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnShaderCache.h"
#include "render/materials/VnTextureDevice.h"
#include "render/materials/VnTextureManager.h"

namespace
{
// Format word bits of a texture resource.
constexpr uint32_t kMatLinksFormatAlpha = 1u << 17;
constexpr uint32_t kMatLinksFormatOneBitAlpha = 1u << 18;

VnDeviceStateCache& MatLinksCache() { return VnDeviceStateCache::GetInstance(); }
} // namespace

VnMaterialLinks::VnMaterialLinks() = default;

// Withdraws the object from the seam, so that VnGetMaterialLinks does not go on handing out links
// that have been destroyed.
VnMaterialLinks::~VnMaterialLinks() { VnSeams::RemoveMaterialLinks(this); }

VnMaterialLinks& VnGetDefaultMaterialLinks()
{
    // Built on the first call, so it can be used no matter in which order other static objects are
    // initialised.
    static VnMaterialLinks s_default;
    return s_default;
}

VnMaterialLinkServices& VnGetMaterialLinks()
{
    // The seam is asked on every call. A reference kept by a caller does not follow links
    // installed later, so fetch it anew for each operation.
    return VnSeams::HasMaterialLinks() ? VnSeams::MaterialLinks() : VnGetDefaultMaterialLinks();
}

// --- the window being rendered ---

uint32_t VnMaterialLinks::GetWindowFlags()
{
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pManager ? pManager->GetCurrentWindow() : nullptr;
    // Without a window the flags are 0, so the shadow-map flag reads as clear and
    // VnMaterialBindTextureLayers treats the view as an ordinary one.
    return pWindow ? pWindow->GetFlags() : 0;
}

VnMatrix44 VnMaterialLinks::GetViewMatrix()
{
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    return pCamera ? pCamera->GetView() : VnMatrix44::MakeIdentity();
}

uint32_t VnMaterialLinks::GetFrameBufferIndex() { return VnApplicationBase::GetUpdateIndex(); }

void VnMaterialLinks::GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight)
{
    // Cleared first so that both outputs are defined without a window manager. A caller that
    // divides by the size has to allow for 0.
    uiWidth = 0;
    uiHeight = 0;
    if (VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance())
        pManager->GetRenderTargetSize(uiWidth, uiHeight);
}

bool VnMaterialLinks::IsCurrentRenderTarget(VnDefNode* pTexture)
{
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    // The null test comes first: a null texture would otherwise equal a null current target, and
    // binding would be refused for a layer that samples nothing.
    return pTexture && pManager && pManager->GetCurrentRenderTarget() == pTexture;
}

VnDefNode* VnMaterialLinks::GetShadowMap()
{
    VnSceneRenderServices& scene = VnSeams::SceneRender();
    VnShadowSettings settings;
    scene.GetShadowSettings(settings);
    // Only a frame whose cascades were drawn has a shadow map to read.
    if (!settings.m_uiEnableShadowMapping || !settings.m_uiCascadesSubmitted) return nullptr;
    // With a null result VnMaterialBindTextureLayers leaves the shadow-map sampler as it is, in
    // ordinary and in shadow windows alike.
    return VnNodeAs<VnDefNode>(scene.GetShadowMapTexture());
}

uint32_t VnMaterialLinks::GetGraphicsQuality()
{
    VnWindowManagerBase* pManager = VnWindowManagerBase::GetInstance();
    return pManager ? pManager->GetGraphicsSettings().m_uiAppliedQuality : 3;
}

uint32_t VnMaterialLinks::GetShaderModel()
{
    VnMaterialManagerBase* pManager = VnMaterialManagerBase::GetInstance();
    // The fallback of 3 is above the limit of 2 below which VnDefMaterialHeader::ApplyLayerTexture
    // looks for baked texture variants.
    return pManager ? pManager->m_uiShaderModel : 3;
}

uint32_t VnMaterialLinks::GetClockFrame() { return VnSeams::Frame().GetFrameCounter(); }

VnAttributeTrack* VnMaterialLinks::FindTrack(VnNodeBase* pNode, const char* pcAttribute)
{
    if (!pNode || !pcAttribute) return nullptr;
    // The first track whose name matches wins. The comparison is case-sensitive, and tracks
    // without a name are skipped.
    for (VnAttributeTrack* p = pNode->GetAttributeTracks(); p; p = p->GetNext())
        if (p->GetName() && std::strcmp(p->GetName(), pcAttribute) == 0) return p;
    return nullptr;
}

// --- textures ---

VnMaterialTextureFacts VnMaterialLinks::DescribeTexture(VnDefNode* pTexture)
{
    VnMaterialTextureFacts facts;
    VnDefTextureNode* pNode = VnNodeAs<VnDefTextureNode>(pTexture);
    if (!pNode) return facts;
    // Read before the resource test, so a texture node that has no resource yet still reports its
    // own gain.
    facts.m_fAlphaGain = pNode->m_fAlphaGain;
    if (const VnResTexture* pResource = pNode->GetTextureResource()) {
        facts.m_bHasResource = true;
        facts.m_uiResourceFlags = pResource->m_uiFlags;
        facts.m_bAlpha = (pResource->m_uiFormat & kMatLinksFormatAlpha) != 0;
        facts.m_bOneBitAlpha = (pResource->m_uiFormat & kMatLinksFormatOneBitAlpha) != 0;
        facts.m_uiWidth = pResource->m_uiWidth;
        facts.m_uiHeight = pResource->m_uiHeight;
    }
    return facts;
}

void VnMaterialLinks::SetTextureAlphaBit(VnDefNode* pTexture)
{
    VnDefTextureNode* pNode = VnNodeAs<VnDefTextureNode>(pTexture);
    // The bit goes on the resource, not on the node: every texture node that shares the resource
    // reports alpha from then on.
    if (VnResTexture* pResource = pNode ? pNode->GetTextureResource() : nullptr)
        pResource->m_uiFormat |= kMatLinksFormatAlpha;
}

VnDefNode* VnMaterialLinks::GetNullWhiteTexture()
{
    VnTextureManager* pManager = VnTextureManager::GetInstance();
    return pManager ? pManager->GetNullWhite() : nullptr;
}

VnTNodeRef<VnDefNode> VnMaterialLinks::FindTextureByName(const char* pcName)
{
    VnTextureManager* pManager = VnTextureManager::GetInstance();
    VnNodeRef found;
    if (!pManager || !pcName || !pManager->FindDefNodeByName(found, pcName)) return {};
    // The returned reference is made while found still holds the node. A node that is not a
    // definition node gives an empty reference.
    return VnTNodeRef<VnDefNode>(VnNodeAs<VnDefNode>(found.Get()));
}

VnDefNode* VnMaterialLinks::GetScreenCopyTarget()
{
    VnPostProcessManager* pManager = VnPostProcessManager::GetInstance();
    // Kind 7 and width 512 name the pooled screen copy, the one whose resource carries
    // VN_MTF_SCREEN_COPY.
    return pManager ? VnNodeAs<VnDefNode>(pManager->GetScreenMultipleRenderTarget(7, 512, 0, 0)) : nullptr;
}

VnDefNode* VnMaterialLinks::GetSamplerTexture(uint32_t uiSampler)
{
    VnTextureManager* pManager = VnTextureManager::GetInstance();
    return (pManager && uiSampler < VN_TEXTURE_STAGES) ? pManager->m_apStageNode[uiSampler] : nullptr;
}

void VnMaterialLinks::BindTextureToSampler(VnDefNode* pTexture, uint32_t uiSampler)
{
    if (VnDefTextureNode* pNode = VnNodeAs<VnDefTextureNode>(pTexture)) {
        // The node binds itself together with its sampler states; only a null or non-texture node
        // falls through to the unbinding below.
        pNode->BindToSampler(uiSampler);
        return;
    }
    // Through the texture code's own stage cache, which every texture bind goes through.
    VnTextureDeviceBinding::SetTexture(uiSampler, nullptr);
    VnTextureManager* pManager = VnTextureManager::GetInstance();
    if (pManager && uiSampler < VN_TEXTURE_STAGES) {
        // The records must follow the unbinding. VnMaterialBindTextureLayers skips a bind when
        // GetSamplerTexture already returns the wanted node, so a stale entry would leave the
        // sampler empty.
        pManager->m_apStageNode[uiSampler] = nullptr;
        pManager->m_apStageResource[uiSampler] = nullptr;
    }
}

// --- shader programs ---

void* VnMaterialLinks::GetProgram(const uint32_t* puiKey, VnNodeBase* pNode, VnDefMaterialNode* pMaterial)
{
    VnShaderKey key;
    // puiKey must point to as many words as a VnShaderKey holds; the length is not checked.
    std::memcpy(key.m_Words, puiKey, sizeof(key.m_Words));
    return VnShaderCache::GetInstance().GetProgram(pNode, key, pMaterial);
}

void VnMaterialLinks::FillKeyFromLayers(uint32_t* puiKey, const VnShaderKeyMesh* pMesh, VnDefMaterialNode* pMaterial)
{
    if (!puiKey || !pMaterial) return;
    VnShaderKeyLayer aLayers[VN_MATERIAL_MAX_LAYERS];
    // Clamped to the size of aLayers, so a material with more layers contributes only its first
    // ones to the key.
    const uint32_t uiLayers = std::min<uint32_t>(pMaterial->GetLayerCount(), VN_MATERIAL_MAX_LAYERS);
    for (uint32_t i = 0; i < uiLayers; ++i) {
        const VnMaterialTextureLayer& layer = pMaterial->GetLayer(i);
        aLayers[i].m_uiState = layer.m_uiState;
        const VnMaterialTextureFacts facts =
            layer.m_texture ? DescribeTexture(layer.m_texture.Get()) : VnMaterialTextureFacts();
        // A layer without a texture or without a resource counts as kind 0, a cube as 3 and any
        // other texture as 1.
        aLayers[i].m_uiSamplerKind = !facts.m_bHasResource ? 0u : (facts.m_uiResourceFlags & VN_MTF_CUBE) ? 3u : 1u;
    }
    // Stands in when no mesh is given: the key is then made for one set of texture coordinates.
    VnShaderKeyMesh quad;
    quad.m_uiTexCoordSets = 1;
    VnShaderKey key;
    // The caller's words are loaded first and written back after the change, so whatever
    // SetFromLayers does not touch survives.
    std::memcpy(key.m_Words, puiKey, sizeof(key.m_Words));
    key.SetFromLayers(pMesh ? *pMesh : quad, aLayers, uiLayers);
    std::memcpy(puiKey, key.m_Words, sizeof(key.m_Words));
}

// Materials keep raw program pointers, so VnMaterialManagerBase::InvalidateShaders sets every
// m_pProgram to null before it calls this.
void VnMaterialLinks::InvalidateProgramCache()
{
    VnShaderCache& cache = VnShaderCache::GetInstance();
    cache.RemoveAll();
    cache.Reset();
}

VnMaterialProgramFacts VnMaterialLinks::DescribeProgram(void* pProgram)
{
    // The cast is unchecked: pProgram has to be null or a pointer that came from GetProgram.
    const VnShaderProgram* p = static_cast<const VnShaderProgram*>(pProgram);
    if (!p) return {};
    return {p->GetKey(), p->GetConstantMask()};
}

void VnMaterialLinks::SetProgramObjects(void* pProgram)
{
    const VnShaderProgram* p = static_cast<const VnShaderProgram*>(pProgram);
    // A null program leaves the previous declaration and shaders in force. Otherwise the three are
    // set together, since they belong to one program.
    if (!p) return;
    VnDeviceStateCache& cache = MatLinksCache();
    cache.SetVertexDeclaration(p->GetVertexDeclaration());
    cache.SetVertexShader(p->GetVertexShader());
    cache.SetPixelShader(p->GetPixelShader());
}

// --- the device-state cache ---

void VnMaterialLinks::SetDevice(VnGpuDevice* pDevice)
{
    VnDeviceStateCache& cache = MatLinksCache();
    cache.SetDevice(pDevice);
    // What the cache remembers describes the old device. Its states, constant copies and last
    // material words are all dropped, and the full force mask makes the next taker of the mask
    // treat every field as changed.
    cache.Clear();
    cache.ClearConstantShadows();
    cache.m_auiLastMaterialWords[0] = VnDeviceStateCache::kNewMaterialWord0;
    cache.m_auiLastMaterialWords[1] = VnDeviceStateCache::kNewMaterialWord1;
    cache.m_uiForceMask = 0xFFFFFFFFu;
}

void VnMaterialLinks::SetRenderState(uint32_t uiState, uint32_t uiValue)
{
    MatLinksCache().SetRenderState(uiState, uiValue);
}

// Points into the cache itself, so writing through it changes what the next material is compared
// with. The material manager does this on purpose.
uint32_t* VnMaterialLinks::GetLastWords() { return MatLinksCache().m_auiLastMaterialWords; }

uint32_t VnMaterialLinks::TakeForceMask()
{
    VnDeviceStateCache& cache = MatLinksCache();
    // Reading the mask uses it up: a second call returns 0 until ForceAllFields or SetDevice fills
    // it again.
    const uint32_t uiMask = cache.m_uiForceMask;
    cache.m_uiForceMask = 0;
    return uiMask;
}

void VnMaterialLinks::ForceAllFields() { MatLinksCache().m_uiForceMask = 0xFFFFFFFFu; }

void VnMaterialLinks::SetVertexConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount)
{
    if (pfValues && uiCount) MatLinksCache().SetVertexConstants(uiRegister, pfValues, uiCount);
}

void VnMaterialLinks::SetPixelConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount)
{
    if (pfValues && uiCount) MatLinksCache().SetPixelConstants(uiRegister, pfValues, uiCount);
}

void VnMaterialLinks::GetPixelConstant(uint32_t uiRegister, float* pfOut)
{
    if (uiRegister >= VnDeviceStateCache::kPixelConstantCount) {
        // A register past the end reads as four zero floats (16 bytes) instead of reading outside
        // the cache's array.
        std::memset(pfOut, 0, 16);
        return;
    }
    // Read from the cache's copy, not from the device. Registers are four floats wide, so register
    // 27 starts at float 108.
    std::memcpy(pfOut, MatLinksCache().PixelRegisters() + uiRegister * 4, 16);
}

void VnMaterialLinks::SetPixelConstantW(uint32_t uiRegister, float fValue)
{
    float afRegister[4];
    // The whole register is read and sent back so that x, y and z keep their values. The gain of
    // layer 5, for example, goes into w of register 6, whose other three floats serve something
    // else.
    GetPixelConstant(uiRegister, afRegister);
    afRegister[3] = fValue;
    SetPixelConstants(uiRegister, afRegister, 1);
}

void VnMaterialLinks::FlushConstants() { MatLinksCache().FlushConstants(); }

bool VnMaterialLinks::HasSeparateAlphaBlend() { return VnGetRenderCaps().m_uiSeparateAlphaBlend != 0; }

void VnMaterialLinks::RestoreDefaultRenderStates()
{
    VnDeviceStateCache& cache = MatLinksCache();
    // The remembered words go back to the new-material values along with the states, as they would
    // otherwise describe states no longer set. Unlike SetDevice, this leaves the force mask alone.
    cache.ResetRenderStates();
    cache.m_auiLastMaterialWords[0] = VnDeviceStateCache::kNewMaterialWord0;
    cache.m_auiLastMaterialWords[1] = VnDeviceStateCache::kNewMaterialWord1;
}
