/*
 * Owns the renderer's materials. It pools short-lived materials over three frames, makes the
 * built-in ones from a table, opens and closes the shader cache, and turns stored headers into
 * live materials. Other parts of the engine come in through VnMaterialManagerServices, which Open
 * installs in the seam and Close withdraws. A stored header passes through DecodeImage, which
 * checks and copies it, then CreateDefNode, which builds the material, and finally
 * ResolveFileTextures, which fills the layers whose textures lie in the same file. Textures and
 * device state are reached through VnGetMaterialLinks.
 */
#include "render/materials/VnMaterialManager.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnMaterialLinkServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnMaterialBinding.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/materials/VnShaderCache.h"
#include "render/materials/VnShaderGenerator.h"
#include "render/materials/VnTextureDevice.h"

// Held as the base type. Each GetInstance narrows it with VnNodeAs, so it gives null when there is
// no manager or when it is of another type.
VnManagerBase* VnMaterialManagerBase::ms_pInstance = nullptr;

// In the same order as s_aMatMgrBuiltIns and the VN_MAT_ indices. The materials carry these names,
// so FindMaterial finds them by the same strings.
const char* const g_apcBuiltInMaterialNames[VN_MAT_BUILT_IN_COUNT] = {
    "Vn_Material_Debug_NoTex3D", "Vn_Material_Debug_3D",    "Vn_Material_Default_Lit_3D",
    "Vn_Material_ZPrePass",      "Vn_Material_PortalPunch", "Vn_Material_PortalSeal",
    "Vn_Material_DofPass",       "Vn_Material_ToShadowMap", "Vn_Material_ParticleToShadowMap",
    "Vn_Material_VnROS_Tex2D",   "Vn_Material_Tex2D",       "Vn_Material_VnROS_Tex3D",
    "Vn_Material_Glow_Add",      "Vn_Material_Glow_Sub",
};

// --- the pool ---

VnMaterialAllocator::~VnMaterialAllocator() { FreeAll(); }

// Gives up the pool's reference instead of deleting, so a material that somebody else still
// references lives on.
void VnMaterialAllocator::Delete(VnDefMaterialNode* pMaterial)
{
    if (pMaterial) pMaterial->ReleaseRef();
}

VnDefMaterialNode* VnMaterialAllocator::Create()
{
    VnDefMaterialNode* pMaterial = new VnDefMaterialNode();
    pMaterial->m_pPoolNext = nullptr;
    // This is the pool's own reference, the one Delete releases.
    pMaterial->AddRef();
    // Being in the manager's list lets InvalidateShaders and RebindScreenCopyLayers reach pooled
    // materials too. An allocator without a manager still works, but its materials are not listed.
    if (m_pManager) m_pManager->AddDefNodeLast(pMaterial);
    pMaterial->SetBaseFlagBits(0x10u);
    pMaterial->ResetToDefaults();
    OnCreated(pMaterial);
    return pMaterial;
}

// Takes a material off the free list, or makes one when the list is empty, and enters it in the
// list of the current frame. The caller gets no reference of its own: after the third OnFrameFlip
// from here the material is reused or released.
VnDefMaterialNode* VnMaterialAllocator::AcquireFrameMaterial()
{
    VnDefMaterialNode* pMaterial = m_pFree;
    if (pMaterial) {
        m_pFree = pMaterial->m_pPoolNext;
    } else {
        pMaterial = Create();
        if (!pMaterial) return nullptr;
        ++m_uiCreated;
    }
    // One link field serves the free list and the frame lists, so a material can be in only one of
    // them. It has to be unhooked from the free list before this line overwrites the link.
    pMaterial->m_pPoolNext = m_apFrame[0];
    m_apFrame[0] = pMaterial;
    // New entries go in at the head, so the first one of the frame remains the tail. OnFrameFlip
    // needs that tail to join the lists.
    if (!m_apFrameTail[0]) m_apFrameTail[0] = pMaterial;
    ++m_auiFrameCount[0];
    ++m_uiInUse;
    return pMaterial;
}

// Retires the oldest frame list, then ages the other two. A material acquired in frame N sits in
// list 0, moves to list 1 at the first flip and to list 2 at the second, and is retired at the
// third.
void VnMaterialAllocator::OnFrameFlip()
{
    VnDefMaterialNode* pOldest = m_apFrame[2];
    if (m_uiDrainFlips > 0) {
        --m_uiDrainFlips;
        m_uiInUse -= m_auiFrameCount[2];
        // Empties the list through the local pointer; m_apFrame[2] still holds the old head until
        // the shift below overwrites it.
        DeleteList(pOldest);
    } else if (pOldest) {
        if (m_bRecycle) {
            // With recycling off, a reused material still carries the settings of its last user.
            for (VnDefMaterialNode* p = pOldest; p; p = p->m_pPoolNext) p->ResetToDefaults();
        }
        // Hooks the whole list in front of the free list in one step. A non-empty list always has
        // a tail, because the two are set and shifted together.
        m_apFrameTail[2]->m_pPoolNext = m_pFree;
        m_pFree = pOldest;
        m_uiInUse -= m_auiFrameCount[2];
    }
    // The shift runs from old to new. In the other order list 0 would be copied into all the
    // places and the lists between would be lost.
    m_apFrame[2] = m_apFrame[1];
    m_apFrameTail[2] = m_apFrameTail[1];
    m_auiFrameCount[2] = m_auiFrameCount[1];
    m_apFrame[1] = m_apFrame[0];
    m_apFrameTail[1] = m_apFrameTail[0];
    m_auiFrameCount[1] = m_auiFrameCount[0];
    m_apFrame[0] = nullptr;
    m_apFrameTail[0] = nullptr;
    m_auiFrameCount[0] = 0;
}

void VnMaterialAllocator::DeleteList(VnDefMaterialNode*& pHead)
{
    while (VnDefMaterialNode* p = pHead) {
        // The next link is read before the release, which may destroy the node. It is then
        // cleared, so that a material kept alive by another reference does not point into the
        // pool.
        pHead = p->m_pPoolNext;
        p->m_pPoolNext = nullptr;
        Delete(p);
    }
}

void VnMaterialAllocator::ClearPools()
{
    // Materials reach the free list only by ageing through three flips, so these can go at once.
    DeleteList(m_pFree);
    // The three frame lists may still be drawn by commands queued in the last
    // frames: they go when they have aged out (three flips).
    m_uiDrainFlips = 3;
}

// Releases everything without waiting for the flips, unlike ClearPools, so no queued command may
// still use a frame material. The drain count is reset because nothing is left to drain.
void VnMaterialAllocator::FreeAll()
{
    DeleteList(m_pFree);
    for (int i = 0; i < 3; ++i) {
        DeleteList(m_apFrame[i]);
        m_apFrameTail[i] = nullptr;
        m_auiFrameCount[i] = 0;
    }
    m_uiInUse = 0;
    m_uiDrainFlips = 0;
}

uint32_t VnMaterialAllocator::Count(const VnDefMaterialNode* pHead)
{
    uint32_t ui = 0;
    for (; pHead; pHead = pHead->m_pPoolNext) ++ui;
    return ui;
}

bool VnMaterialAllocator::IsFree(const VnDefMaterialNode* pMaterial) const
{
    for (const VnDefMaterialNode* p = m_pFree; p; p = p->m_pPoolNext)
        if (p == pMaterial) return true;
    return false;
}

// --- the manager ---

VnMaterialManagerBase::VnMaterialManagerBase()
{
    SetPriority(VN_MATERIAL_MANAGER_PRIORITY);
    m_allocator.SetManager(this);
    // The cached render-state words start at the material defaults.
    uint32_t* puiWords = VnGetMaterialLinks().GetLastWords();
    puiWords[0] = VN_MATERIAL_STATE0_DEFAULT;
    puiWords[1] = VN_MATERIAL_STATE1_DEFAULT;
}

VnMaterialManagerBase::~VnMaterialManagerBase()
{
    // A manager destroyed without closing never leaves the seam or the cache pointing at it.
    VnSeams::RemoveMaterials(&m_services);
    // The source that Open gave to the cache captures this manager and must not outlive it.
    if (VnShaderCache::GetInstance().IsOpen()) VnShaderCache::GetInstance().SetDebugProgramSource(nullptr);
    m_allocator.FreeAll();
    // m_default shares its node with the VN_MAT_DEBUG_3D slot, so both references have to go
    // before that material can be freed.
    m_default.Release();
    for (int i = VN_MAT_BUILT_IN_COUNT - 1; i >= 0; --i) m_aBuiltIn[i].Release();
}

VnMaterialManagerBase* VnMaterialManagerBase::GetInstance() { return VnNodeAs<VnMaterialManagerBase>(ms_pInstance); }

void VnMaterialManagerBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    // A table that is not this type's own is passed to the base class, so that each level of the
    // hierarchy fills only its own table.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) {
        VnManagerBase::DeclareAttributes(pTable, pMenu);
        return;
    }
    ms_pTypeRecord->SetCategory("Gfx");
    ms_pTypeRecord->SetIcon("Icons/VnMaterialNode.bmp");
    pTable->AddChild(VnAttributeDesc("m_uiEnableNormalMaps", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT),
                                     &m_uiEnableNormalMaps));
    pTable->AddChild(VnAttributeDesc("m_uiEnableGlossMaps", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT),
                                     &m_uiEnableGlossMaps));
    pTable->AddChild(
        VnAttributeDesc("m_uiShaderModel", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT), &m_uiShaderModel));
    pTable->AddChild(VnAttributeDesc("m_uiAllowIHVShaderModel", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_TRANSIENT),
                                     &m_uiAllowIHVShaderModel));
}

void VnMaterialManagerBase::Cleanup()
{
    m_default.Release();
    for (int i = VN_MAT_BUILT_IN_COUNT - 1; i >= 0; --i) m_aBuiltIn[i].Release();
    m_allocator.FreeAll();
    VnManagerBase::Cleanup();
}

// The material clock runs on scaled frame time: at a scale of 0.5 a frame of 0.02 s adds 0.01 s,
// and at 0 the clock stands still.
void VnMaterialManagerBase::Update() { m_fTime += VnSeams::Frame().GetFrameDeltaTime() * m_fTimeScale; }

int VnMaterialManagerBase::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) {
        pApp->AddUpdateManager(this);
        pApp->AddFrameFlipManager(this);
    }
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon("Icons/VnMaterialNode.bmp");
    m_fTime = 0.0f;
    m_fTimeScale = 1.0f;
    // The shader cache starts empty with its program tables, and asks this
    // manager for the debug material's program when a compile fails.
    VnShaderCache& cache = VnShaderCache::GetInstance();
    cache.Open();
    PushShaderSettings();
    cache.SetDebugProgramSource([this]() { return GetDebugMaterialProgram(); });
    // Installed last, so that a caller arriving through the seam finds the shader cache open and
    // its settings in place.
    VnSeams::SetMaterials(&m_services);
    return 1;
}

int VnMaterialManagerBase::Close()
{
    // Taken out of the seam first, so that no request comes in through it while the cache closes.
    // The debug source goes before the cache closes because it captures this manager.
    VnSeams::RemoveMaterials(&m_services);
    VnShaderCache& cache = VnShaderCache::GetInstance();
    cache.SetDebugProgramSource(nullptr);
    cache.Close();
    return VnManagerBase::Close();
}

// The cache works from the settings pushed here, not from the manager's members, so a change to a
// switch takes effect only after another push.
void VnMaterialManagerBase::PushShaderSettings()
{
    VnShaderGenSettings settings;
    settings.m_uiShaderModel = m_uiShaderModel;
    settings.m_uiEnableNormalMaps = m_uiEnableNormalMaps;
    settings.m_uiEnableGlossMaps = m_uiEnableGlossMaps;
    VnShaderCache& cache = VnShaderCache::GetInstance();
    cache.SetGenSettings(settings);
    cache.SetGraphicsQuality(VnGetMaterialLinks().GetGraphicsQuality());
}

VnShaderProgram* VnMaterialManagerBase::GetDebugMaterialProgram()
{
    static bool s_bMaking = false;
    VnDefMaterialNode* pDebug = m_aBuiltIn[VN_MAT_DEBUG_NOTEX_3D].Get();
    if (!pDebug) return nullptr;
    // The cache asks for this program when a compile fails, and resolving the debug material may
    // itself compile and fail. The flag breaks that circle: the inner call returns the program
    // pointer as it stands, which is still null.
    if (!pDebug->m_pProgram && !s_bMaking) {
        s_bMaking = true;
        // Only room for the key that ResolveProgram writes; what is wanted here is the program
        // left in m_pProgram.
        uint32_t auiKey[8];
        pDebug->ResolveProgram(auiKey);
        s_bMaking = false;
    }
    return static_cast<VnShaderProgram*>(pDebug->m_pProgram);
}

void VnMaterialManagerBase::CreateMaterial(VnTNodeRef<VnDefMaterialNode>& out)
{
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    // Added to the list before the move below, which leaves the local reference empty.
    AddDefNodeLast(material);
    out = std::move(material);
}

void VnMaterialManagerBase::CopyMaterial(VnTNodeRef<VnDefMaterialNode> source, VnTNodeRef<VnDefMaterialNode> target)
{
    // An empty source does nothing and leaves the target as it was.
    if (source) source->CopyInto(target);
}

void VnMaterialManagerBase::InvalidateShaders()
{
    ClearPools();
    // The walk also covers pooled materials, including frame lists that ClearPools left to drain,
    // because VnMaterialAllocator::Create puts them in this list.
    for (VnNodeBase* p = GetFirstDefNode(); p; p = NextDef(p)) {
        if (VnDefMaterialNode* pMaterial = VnNodeAs<VnDefMaterialNode>(p)) {
            pMaterial->SetExtFlagBits(0x80000000u);
            // Cleared before the program cache is emptied below, so no material keeps a pointer to
            // a program the cache has dropped.
            pMaterial->m_pProgram = nullptr;
        }
    }
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    links.InvalidateProgramCache();
    VnTextureDeviceBinding::SetMaterialMatrixStages(0);
    // Every field is sent again at the next bind (the words alone would let a
    // field the device holds differently pass as unchanged).
    links.GetLastWords()[0] = VN_MATERIAL_STATE0_DEFAULT;
    links.GetLastWords()[1] = VN_MATERIAL_STATE1_DEFAULT;
    links.ForceAllFields();
}

// The result may be null for a valid index too, as long as CreateBuiltInMaterials has not filled
// the slot. The caller gets no reference of its own.
VnDefMaterialNode* VnMaterialManagerBase::GetBuiltIn(uint32_t uiIndex) const
{
    if (uiIndex >= VN_MAT_BUILT_IN_COUNT) {
        VnLog("Material manager: built-in material %u does not exist (there are %u)", uiIndex,
              static_cast<uint32_t>(VN_MAT_BUILT_IN_COUNT));
        return nullptr;
    }
    return m_aBuiltIn[uiIndex].Get();
}

VnTNodeRef<VnDefMaterialNode> VnMaterialManagerBase::FindMaterial(const char* pcName)
{
    VnNodeRef found;
    // A null name, an unknown name and a node that is not a material all end in an empty
    // reference.
    if (!pcName || !FindDefNodeByName(found, pcName)) return {};
    return VnTNodeRef<VnDefMaterialNode>(VnNodeAs<VnDefMaterialNode>(found.Get()));
}

namespace
{
// One built-in material: the word-0 fields it sets (-1 leaves a field alone).
struct MatMgrBuiltIn
{
    // In the on/off columns 0 clears the bit and 1 sets it. The other columns give the number to
    // store in a bit field, so 0 there is a real setting and not "unchanged".
    int iBlend, iTest;    // AlphaBlend, AlphaTest
    int iAlphaFunc;       // AlphaFunc
    int iBlendFunc;       // BlendFunc
    int iCull;            // Cull
    int iKind;            // shader kind
    int iLayer;           // 0 none, 1 null white, 2 empty
    int iWord5Bit17;      // shader word 5 bit 17
    int iDepthWrite;      // DepthWrite
    int iDepthFunc;       // DepthFunc
    int iStencil;         // Stencil on with this StencilFunc
    int iStencilOp;       // StencilOp
    // 0x7 writes red, green and blue but not alpha; 0 writes no colour at all, as in both portal
    // rows.
    int iWriteMask;       // write masks red..alpha as bits 0-3
    bool bShadowConstant; // pixel register 24 = (1, 1, 1, 1)
};

// Fields: blend, test, alphaFunc, blendFunc, cull, kind, layer, w5b17, depthWrite, depthFunc, stencilFunc,
// stencilOp, writeMask, shadow constant.
constexpr MatMgrBuiltIn s_aMatMgrBuiltIns[VN_MAT_BUILT_IN_COUNT] = {
    {1, 1, -1, -1, -1, 1, 0, -1, -1, -1, -1, -1, -1, false},  // Debug_NoTex3D
    {1, 1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, false}, // Debug_3D
    {1, 1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, false}, // Default_Lit_3D (and below)
    {0, 0, 7, 1, -1, 9, 1, 1, -1, -1, -1, -1, -1, false},     // ZPrePass
    {0, 0, 7, 1, 0, 3, 1, 1, 0, 3, 7, 2, 0, false},           // PortalPunch
    {0, 0, 7, 1, 0, 11, 1, 1, 1, 7, 2, 0, 0, false},          // PortalSeal
    {1, 1, 7, 1, -1, 9, 1, 0, 0, 7, -1, -1, -1, false},       // DofPass
    {1, 0, 7, 1, 1, 10, 1, 0, -1, 3, -1, -1, -1, true},       // ToShadowMap
    {1, 1, 7, 1, 0, 10, 1, 0, -1, -1, -1, -1, -1, true},      // ParticleToShadowMap
    {1, 1, 7, -1, -1, 4, 2, -1, 0, 7, -1, -1, -1, false},     // VnROS_Tex2D
    {1, 1, 6, -1, -1, 4, 2, -1, -1, -1, -1, -1, -1, false},   // Tex2D
    {1, 1, -1, -1, -1, 3, 2, -1, -1, -1, -1, -1, -1, false},  // VnROS_Tex3D
    {1, 1, 7, 2, 0, 12, 1, -1, -1, -1, -1, -1, -1, false},    // Glow_Add
    {1, 1, 7, 5, 0, 12, 1, -1, -1, -1, -1, -1, 0x7, false},   // Glow_Sub
};

// Three-way switch for the table: negative keeps the bit, 0 clears it, anything else sets it.
void MatMgrSetBit(uint32_t& uiWord, uint32_t uiBit, int iOn)
{
    if (iOn < 0) return;
    uiWord = iOn ? (uiWord | uiBit) : (uiWord & ~uiBit);
}
} // namespace

// Builds each built-in material from its table row. PortalPunch, for example, has depth write 0,
// write mask 0 and stencil function 7 with operation 2, so it changes neither colour nor depth and
// acts on the stencil buffer alone.
int VnMaterialManagerBase::CreateBuiltInMaterials()
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    for (uint32_t i = 0; i < VN_MAT_BUILT_IN_COUNT; ++i) {
        // Slots already filled are kept, so a repeated call makes only what is missing.
        if (m_aBuiltIn[i]) continue;
        const MatMgrBuiltIn& b = s_aMatMgrBuiltIns[i];
        VnTNodeRef<VnDefMaterialNode> material;
        CreateMaterial(material);
        if (!material) continue;
        material->SetName(g_apcBuiltInMaterialNames[i]);
        // The layer first: a texture with alpha would otherwise switch on
        // blending that the table leaves off.
        if (b.iLayer == 1) {
            material->AddTextureLayer();
            material->SetLayerTexture(0, links.GetNullWhiteTexture());
        } else if (b.iLayer == 2) {
            material->AddTextureLayer();
        }
        // References into the material, so the steps below add to what the layer calls and
        // SetShaderKind have done to the words instead of overwriting it with older copies.
        uint32_t& w0 = material->m_uiState0;
        uint32_t& w1 = material->m_uiState1;
        MatMgrSetBit(w0, VN_MS0_ALPHA_BLEND, b.iBlend);
        MatMgrSetBit(w0, VN_MS0_ALPHA_TEST, b.iTest);
        if (b.iAlphaFunc >= 0) w0 = VnSetBits(w0, VN_MS0_ALPHA_FUNC_SHIFT, 3, b.iAlphaFunc);
        // The value is an index into g_aMaterialBlendModes. Mode 1 is One/Zero, a plain overwrite,
        // while the 5 of Glow_Sub is One/One with reverse subtraction.
        if (b.iBlendFunc >= 0) w0 = VnSetBits(w0, VN_MS0_BLEND_FUNC_SHIFT, 5, b.iBlendFunc);
        if (b.iCull >= 0) w0 = VnSetBits(w0, 0, 2, b.iCull);
        if (b.iKind >= 0) material->SetShaderKind(b.iKind);
        MatMgrSetBit(material->m_auiShaderWords[5], 1u << 17, b.iWord5Bit17);
        MatMgrSetBit(w0, VN_MS0_DEPTH_WRITE, b.iDepthWrite);
        if (b.iDepthFunc >= 0) w0 = VnSetBits(w0, VN_MS0_DEPTH_FUNC_SHIFT, 3, b.iDepthFunc);
        if (b.iStencil >= 0) {
            // Any stencil function in the table also switches the stencil test on; -1 leaves both
            // alone.
            w0 |= VN_MS0_STENCIL;
            w0 = VnSetBits(w0, VN_MS0_STENCIL_FUNC_SHIFT, 3, b.iStencil);
        }
        if (b.iStencilOp >= 0) w1 = VnSetBits(w1, VN_MS1_STENCIL_OP_SHIFT, 3, b.iStencilOp);
        // The write mask lies in bits 2-5 of word 1. For Glow_Sub the 0x7 becomes 0x1C there and
        // bit 5, alpha, is cleared.
        if (b.iWriteMask >= 0) w1 = VnSetBits(w1, 2, 4, b.iWriteMask);
        if (b.bShadowConstant) material->AddPixelConstant(24, {1, 1, 1, 1}, links.GetFrameBufferIndex());

        // Settings that the table has no column for.
        switch (i) {
        case VN_MAT_DEFAULT_LIT_3D:
            w0 &= ~(VN_MS0_PRELIT | VN_MS0_BIT24);
            material->m_auiShaderWords[0] |= 1u << 9;
            break;
        case VN_MAT_PARTICLE_TO_SHADOW_MAP:
            // Replaces the low four bits with 1 and keeps the rest of the word.
            material->m_uiParticle = (material->m_uiParticle & ~0xFu) | 1u;
            break;
        case VN_MAT_GLOW_ADD:
            material->m_vColourMul.Set(1, 1, 1, 1);
            material->m_vColourAdd.Set(0, 0, 0, 0);
            break;
        case VN_MAT_GLOW_SUB:
            material->m_vColourMul.Set(1, 1, 1, 1);
            material->m_vColourAdd.Set(10, 10, 10, 0);
            break;
        default:
            break;
        }
        m_aBuiltIn[i] = material;
        // The default material is a second reference to the Debug_3D material, not a copy, so a
        // change to one shows in the other.
        if (i == VN_MAT_DEBUG_3D) m_default = material;
    }
    return 1;
}

// Gives every layer that shows the pooled screen copy the pool's present texture. Such layers are
// recognised by the flag on the resource of the texture they hold now, so the old texture must
// still have its resource when this runs.
void VnMaterialManagerBase::RebindScreenCopyLayers()
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    VnDefNode* pScreenCopy = nullptr;
    bool bAsked = false;
    for (VnNodeBase* p = GetFirstDefNode(); p; p = NextDef(p)) {
        VnDefMaterialNode* pMaterial = VnNodeAs<VnDefMaterialNode>(p);
        if (!pMaterial) continue;
        for (uint32_t i = 0; i < pMaterial->GetLayerCount(); ++i) {
            VnDefNode* pTexture = pMaterial->GetLayer(i).m_texture.Get();
            if (!pTexture) continue;
            const VnMaterialTextureFacts facts = links.DescribeTexture(pTexture);
            if (!facts.m_bHasResource || !(facts.m_uiResourceFlags & VN_MTF_SCREEN_COPY)) continue;
            // The pool is asked only when a first such layer turns up, and only once. The separate
            // flag is needed because the answer may be null, which must not lead to asking again
            // for every layer.
            if (!bAsked) {
                pScreenCopy = links.GetScreenCopyTarget();
                bAsked = true;
            }
            if (pScreenCopy) pMaterial->SetLayerTexture(i, pScreenCopy);
        }
    }
}

// --- what the renderer core asks ---

namespace
{
// The services take plain nodes. A null or foreign node becomes null here, and the calls below
// then do nothing or return 0 or null.
VnDefMaterialNode* MatMgrAsMaterial(VnNodeBase* pNode) { return VnNodeAs<VnDefMaterialNode>(pNode); }
} // namespace

int VnMaterialManagerServices::CreateMaterial(VnNodeRef& out)
{
    VnTNodeRef<VnDefMaterialNode> material;
    m_rManager.CreateMaterial(material);
    out = material.Get();
    return out ? 1 : 0;
}

int VnMaterialManagerServices::FindMaterial(VnNodeRef& out, const char* pcName)
{
    out = m_rManager.FindMaterial(pcName).Get();
    return out ? 1 : 0;
}

void VnMaterialManagerServices::SetMapSwitches(uint32_t uiNormalMaps, uint32_t uiGlossMaps)
{
    m_rManager.m_uiEnableNormalMaps = uiNormalMaps;
    m_rManager.m_uiEnableGlossMaps = uiGlossMaps;
    // The switches come with a new graphics quality: the shader generator follows both.
    m_rManager.PushShaderSettings();
}

void VnMaterialManagerServices::RefreshPooledTargets() { m_rManager.RebindScreenCopyLayers(); }

void VnMaterialManagerServices::ResetRenderStates() { m_rManager.RestoreDefaultRenderStates(); }

void VnMaterialManagerServices::AddTextureLayer(VnNodeBase* pMaterial)
{
    if (VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial)) p->AddTextureLayer();
}

void VnMaterialManagerServices::ClearTextureLayers(VnNodeBase* pMaterial)
{
    if (VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial)) p->RemoveAllLayers();
}

void VnMaterialManagerServices::SetLayerTexture(VnNodeBase* pMaterial, VnNodeBase* pTexture)
{
    VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial);
    VnDefNode* pDefinition = VnNodeAs<VnDefNode>(pTexture);
    // Only a definition node can be a layer texture; anything else leaves the layer alone.
    if (p && (pDefinition || !pTexture)) p->SetLayer0Texture(pDefinition);
}

VnNodeBase* VnMaterialManagerServices::GetLayerTexture(VnNodeBase* pMaterial)
{
    VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial);
    // Only layer 0 is reported, the same layer SetLayerTexture writes.
    return (p && p->GetLayerCount() > 0) ? p->GetLayer(0).m_texture.Get() : nullptr;
}

uint32_t VnMaterialManagerServices::GetBasicState(VnNodeBase* pMaterial)
{
    VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial);
    return p ? p->m_uiState0 : 0;
}

void VnMaterialManagerServices::SetBasicState(VnNodeBase* pMaterial, uint32_t uiWord)
{
    // Replaces the whole word. To change a single field, read the word with GetBasicState, alter
    // it and write it back.
    if (VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial)) p->m_uiState0 = uiWord;
}

uint32_t VnMaterialManagerServices::GetShaderCodeState(VnNodeBase* pMaterial)
{
    VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial);
    return p ? p->m_auiShaderWords[0] : 0;
}

void VnMaterialManagerServices::SetShaderCodeState(VnNodeBase* pMaterial, uint32_t uiWord)
{
    if (VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial)) p->m_auiShaderWords[0] = uiWord;
}

void VnMaterialManagerServices::ApplyMaterial(VnNodeBase* pMaterial)
{
    if (VnDefMaterialNode* p = MatMgrAsMaterial(pMaterial)) p->Apply();
}

// --- the Direct3D manager ---

VnMaterialManager::VnMaterialManager() { SetVersion(VN_MATERIAL_MANAGER_VERSION); }

VnMaterialManager* VnMaterialManager::GetInstance() { return VnNodeAs<VnMaterialManager>(ms_pInstance); }

void VnMaterialManager::RestoreDefaultRenderStates() { VnGetMaterialLinks().RestoreDefaultRenderStates(); }

// --- material headers ---

VnDefMaterialHeader::VnDefMaterialHeader() { m_cDefClassId = VN_CLASSID("VMDN"); }

namespace
{
VnVector4 MatMgrReadV(const VnStoredImage& image, uint32_t uiOffset)
{
    return {image.F32(uiOffset), image.F32(uiOffset + 4), image.F32(uiOffset + 8), image.F32(uiOffset + 12)};
}
bool MatMgrFinite(const VnVector4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
} // namespace

// Reads a stored header from its fixed offsets. Every check comes before the first member is
// written, so a refused image leaves the header exactly as it was.
int VnDefMaterialHeader::DecodeImage(const uint8_t* pImage, uint32_t uiSize)
{
    const char* pcName = m_name.IsEmpty() ? "NoName" : m_name.GetCStr();
    if (!pImage || uiSize < VN_DEF_MATERIAL_HEADER_IMAGE_SIZE) {
        VnLog("Material header \"%s\": %u bytes, %u needed; refused.", pcName, pImage ? uiSize : 0u,
              VN_DEF_MATERIAL_HEADER_IMAGE_SIZE);
        return 0;
    }
    const VnStoredImage image(pImage, uiSize);
    const uint32_t uiLayers = image.U32(168);
    const uint32_t uiLayerOffset = image.U32(184);
    if (uiLayers > 0) {
        // The records follow the object and lie wholly inside the image.
        const uint64_t uiEnd = uint64_t{uiLayerOffset} + uint64_t{uiLayers} * VN_MATERIAL_HEADER_LAYER_SIZE;
        // The end is computed in 64 bits, so a huge layer count cannot wrap round to a small
        // number and pass. The offset must also lie behind the fixed part of the header.
        if (uiLayerOffset < VN_DEF_MATERIAL_HEADER_IMAGE_SIZE || uiEnd > uiSize) {
            VnLog("Material header \"%s\": %u layers at %u do not fit the image (%u bytes); refused.", pcName, uiLayers,
                  uiLayerOffset, uiSize);
            return 0;
        }
    }
    const VnVector4 vMul = MatMgrReadV(image, 124), vAdd = MatMgrReadV(image, 140);
    const VnVector4 vVs = MatMgrReadV(image, 208), vPs = MatMgrReadV(image, 224);
    // The three factors are put in a vector with a zero w only so that the same finite test can be
    // used on them.
    const VnVector4 vFactors(image.F32(156), image.F32(160), image.F32(164), 0.0f);
    // One NaN or infinity here would spread through everything computed from these values, such as
    // the texel step.
    if (!MatMgrFinite(vMul) || !MatMgrFinite(vAdd) || !MatMgrFinite(vVs) || !MatMgrFinite(vPs) ||
        !MatMgrFinite(vFactors)) {
        VnLog("Material header \"%s\": a colour, effect value or shader factor is not a finite number; refused.",
              pcName);
        return 0;
    }

    m_uiShaderCodeState = image.U32(104);
    m_uiState0 = image.U32(108);
    m_uiState1 = image.U32(112);
    m_fUnread = image.F32(116);
    m_usSpecularPower = image.U16(120);
    m_usSpecularMul = image.U16(122);
    m_vColourMul = vMul;
    m_vColourAdd = vAdd;
    m_afShaderFactor[0] = vFactors.x;
    m_afShaderFactor[1] = vFactors.y;
    m_afShaderFactor[2] = vFactors.z;
    // Emptied first, so that decoding a second image replaces the layers and does not append to
    // them.
    m_aLayers.SetSize(0);
    for (uint32_t i = 0; i < uiLayers; ++i) {
        // Cannot overflow 32 bits: the test above has shown that the end of all records lies
        // within uiSize.
        const uint32_t uiAt = uiLayerOffset + i * VN_MATERIAL_HEADER_LAYER_SIZE;
        VnMaterialHeaderLayer layer;
        layer.m_uiState = image.U32(uiAt);
        layer.m_uiWord1 = image.U32(uiAt + 4);
        // Read as signed, because CreateDefNode takes a negative index to mean that the layer
        // names no texture.
        layer.m_iTexture = image.I32(uiAt + 8);
        layer.m_uiWord3 = image.U32(uiAt + 12);
        m_aLayers.Add(layer);
    }
    m_uiParticle = image.U32(192);
    m_uiParticle2 = image.U32(196);
    m_auiUnread[0] = image.U32(200);
    m_auiUnread[1] = image.U32(204);
    m_vVsEffectAttribute = vVs;
    m_vPsEffectAttribute = vPs;
    for (int i = 0; i < 4; ++i) m_auiShaderParams[i] = image.U32(240 + 4 * i);
    // Tells CreateDefNode that an unknown texture index may name a chunk of the file and should
    // wait for ResolveFileTextures.
    m_bFromImage = true;
    return 1;
}

int VnDefMaterialHeader::DecodeStored(VnObjectBase* pObject, const VnStoredImage& image)
{
    VnDefMaterialHeader* pHeader = VnObjectAs<VnDefMaterialHeader>(pObject);
    // An object of another type is refused with 0, just as a bad image is.
    return pHeader ? pHeader->DecodeImage(image.GetData(), image.GetSize()) : 0;
}

namespace
{
// The texture name cut at its extension (only a '.' after the last folder separator counts).
std::string MatMgrCutAtExtension(const char* pcName)
{
    std::string name = pcName ? pcName : "";
    const size_t uiDot = name.rfind('.');
    const size_t uiSlash = name.find_last_of("/\\");
    // "dir.x/wall.tga" becomes "dir.x/wall", while "dir.x/wall" stays whole because its last dot
    // belongs to the folder.
    if (uiDot != std::string::npos && (uiSlash == std::string::npos || uiDot > uiSlash)) name.resize(uiDot);
    return name;
}

bool MatMgrContainsNoCase(const std::string& text, const char* pcPart)
{
    const size_t uiLength = std::strlen(pcPart);
    // Written as a sum: subtracting the lengths would wrap round for a part longer than the text,
    // as both are unsigned.
    for (size_t i = 0; i + uiLength <= text.size(); ++i) {
        if (strncasecmp(text.c_str() + i, pcPart, uiLength) == 0) return true;
    }
    return false;
}
} // namespace

int VnDefMaterialHeader::CreateDefNode()
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    const char* pcName = m_name.IsEmpty() ? "NoName" : m_name.GetCStr();

    // 1. The material, named after the header, in its manager's list, linked both ways.
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    material->SetBaseFlags(m_uiBaseFlags);
    // The engine-owned bit is kept as the new node has it; all the other extension flags come from
    // the header.
    material->SetExtFlags((material->GetExtFlags() & VN_EF_ENGINE_OWNED) | (m_uiExtFlags & ~VN_EF_ENGINE_OWNED));
    material->SetName(m_name.GetCStr());
    material->SetTag(m_tag.GetCStr());
    if (VnManagerBase* pManager = VnMaterialManagerBase::ms_pInstance) pManager->AddDefNodeLast(material);
    AttachNode(material);
    // A plain pointer kept for ResolveFileTextures, which needs the material after this function's
    // own reference has gone.
    m_pMaterial = material.Get();

    // 2. Words, colours and values.
    material->m_uiParticle = m_uiParticle;
    material->m_uiParticle2 = m_uiParticle2;
    material->m_auiShaderWords[0] = m_uiShaderCodeState;
    material->m_uiState0 = m_uiState0;
    // The stored stencil settings are not taken over: the operation bits become 0 here and the
    // stencil function becomes 2 on the next line. The header's own words stay unchanged.
    material->m_uiState1 = m_uiState1 & ~VN_MS1_STENCIL_OP_MASK;
    material->m_uiState0 = VnSetBits(material->m_uiState0, VN_MS0_STENCIL_FUNC_SHIFT, 3, 2);
    // Stored in fixed point with 4096 as 1.0, so 2048 gives 0.5 and the largest value, 65535, just
    // under 16.
    material->m_tail.m_fSpecularMul = static_cast<float>(m_usSpecularMul) / 4096.0f;
    material->m_tail.m_fSpecularPower = static_cast<float>(m_usSpecularPower);
    material->m_tail.m_fFactor = 1.0f;
    material->m_tail.m_fAspect = 1.0f;
    material->m_vColourMul = m_vColourMul;
    material->m_vColourAdd = m_vColourAdd;
    // Only the first factor is set here; the other two follow after OnInit.
    material->m_afShaderFactor[0] = m_afShaderFactor[0];
    material->m_tail.m_vVsEffectAttribute = m_vVsEffectAttribute;
    material->m_tail.m_vPsEffectAttribute = m_vPsEffectAttribute;
    for (int i = 0; i < 4; ++i) material->m_auiShaderParams[i] = m_auiShaderParams[i];

    // 3. One layer per header layer; samplers and shader keys carry eight.
    uint32_t uiLayers = m_aLayers.GetCount();
    if (uiLayers > VN_MATERIAL_MAX_LAYERS) {
        VnLog("Material \"%s\": %u texture layers, only the first %u are used", pcName, uiLayers,
              VN_MATERIAL_MAX_LAYERS);
        uiLayers = VN_MATERIAL_MAX_LAYERS;
    }
    for (uint32_t i = 0; i < uiLayers; ++i) {
        const int iIndex = material->AddTextureLayer();
        // Uses the index that AddTextureLayer returned. The texture steps below take header layer
        // i and material layer i to be the same.
        material->GetLayer(static_cast<uint32_t>(iIndex)).m_uiState = m_aLayers[i].m_uiState;
    }

    // 4. Bit 7 cleared; a kind past the templates becomes 3.
    material->m_auiShaderWords[0] &= ~(1u << 7);
    // The kind is checked after the whole word has been copied from the header, since a stored
    // kind may be larger than the generator has templates for.
    if (material->GetShaderKind() > VN_MATERIAL_MAX_SHADER_KIND) material->SetShaderKind(3);

    // 5-7. The layer textures. An index the project's list does not hold names a
    // chunk of the node file; those layers keep the null white texture until
    // the file has linked all its chunks (ResolveFileTextures).
    m_uiFileTextureLayers = 0;
    // m_uiFileTextureLayers has one bit for each layer still waiting: layer 2 sets the value 4.
    // Layers with a negative index are passed over and never wait.
    for (uint32_t i = 0; i < uiLayers; ++i) {
        const int32_t iTexture = m_aLayers[i].m_iTexture;
        if (iTexture < 0) continue;
        VnDefNode* pTexture = links.GetProjectTexture(iTexture);
        if (!pTexture) {
            // A header read from a node file waits for the file's chunks; one
            // built in code has nowhere else to look.
            if (m_bFromImage)
                m_uiFileTextureLayers |= 1u << i;
            else
                VnLog("Material \"%s\": layer %u names texture %d, which the project does not have; the null "
                      "white texture stands in",
                      pcName, i, iTexture);
            // Used both for a layer that waits and for one whose texture is missing, so the
            // material can be drawn in the meantime.
            pTexture = links.GetNullWhiteTexture();
        }
        ApplyLayerTexture(material.Get(), i, pTexture);
    }

    // 8. Never without a layer.
    if (material->GetLayerCount() == 0) {
        material->AddTextureLayer();
        material->SetLayerTexture(0, links.GetNullWhiteTexture());
    }

    // 9. Initialisation, shader factors, texel step.
    material->OnInit();
    // Written after OnInit, so the header's values stand whatever the initialisation does to them.
    material->m_afShaderFactor[1] = m_afShaderFactor[1];
    material->m_afShaderFactor[2] = m_afShaderFactor[2];
    // Needs the layer textures and factors in place. ResolveFileTextures repeats it when it
    // changes a texture.
    ApplyTexelStep(material.Get());

    // 10. The transparency track, found once.
    material->SetTransparencyTrack(links.FindTrack(material, "transparencyR"));
    return 1;
}

// Puts a texture on layer i and derives the blending that follows from it. It runs once from
// CreateDefNode and again from ResolveFileTextures for layers that waited, so it only ever
// switches state bits on.
void VnDefMaterialHeader::ApplyLayerTexture(VnDefMaterialNode* material, uint32_t i, VnDefNode* pTexture)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    // Keeps a texture found by name referenced until the layer has been given it.
    VnTNodeRef<VnDefNode> bakedRef;
    if (pTexture && links.GetShaderModel() < 2) {
        const std::string cut = MatMgrCutAtExtension(pTexture->GetName());
        // Below shader model 2, "Cinderlux_Wall.tga" is replaced by
        // "Cinderlux_Wall_BakedNDotL.Tga" if that texture exists; otherwise the original stays.
        // The prefix matches in any case, but the test for a name that is already baked is
        // case-sensitive.
        if (MatMgrContainsNoCase(cut, "Cinderlux_") && cut.find("_BakedNDotL") == std::string::npos) {
            const std::string baked = cut + "_BakedNDotL.Tga";
            bakedRef = links.FindTextureByName(baked.c_str());
            if (bakedRef) pTexture = bakedRef.Get();
        }
    }
    if (pTexture && !links.DescribeTexture(pTexture).m_bHasResource) pTexture = links.GetNullWhiteTexture();
    material->SetLayerTexture(i, pTexture);

    // Asked again, because pTexture may by now be the baked variant or the null white texture.
    const VnMaterialTextureFacts facts = pTexture ? links.DescribeTexture(pTexture) : VnMaterialTextureFacts();
    // Only the first layer decides blending, and only when its resource has none of the listed
    // flags.
    if (i == 0 && facts.m_bHasResource &&
        !(facts.m_uiResourceFlags &
          (VN_MTF_RENDER_TARGET | VN_MTF_LINEAR | VN_MTF_80000 | VN_MTF_1000000 | VN_MTF_2000000))) {
        bool bAlpha = facts.m_bAlpha;
        if (facts.m_bOneBitAlpha) {
            // Marks the shared resource as having alpha, so later questions about this texture say
            // so too.
            links.SetTextureAlphaBit(pTexture);
            bAlpha = true;
        }
        if (bAlpha) material->m_uiState0 |= VN_MS0_ALPHA_BLEND;
        // Tests the header's word, not the material's, in which the line above may just have set
        // blending. A texture with ordinary alpha under a header without blending therefore gets
        // blending but no alpha test from here; one-bit alpha gets both.
        if ((m_uiState0 & VN_MS0_ALPHA_BLEND) || facts.m_bOneBitAlpha) material->m_uiState0 |= VN_MS0_ALPHA_TEST;
    }
    if (facts.m_bHasResource && (facts.m_uiResourceFlags & VN_MTF_SCREEN_COPY)) {
        // The layer takes the pool's present screen copy in place of the texture named in the
        // file; without one the named texture stays.
        if (VnDefNode* pScreenCopy = links.GetScreenCopyTarget()) material->SetLayerTexture(i, pScreenCopy);
    }
}

// Works out the size of one texel of the first layer of a texel kind, scaled by shader factor 2.
// For a 256 x 128 texture and a factor of 2 the steps are 2/256 = 0.0078 and 2/128 = 0.0156, and
// their length is about 0.0175. Without such a layer all three are 0.
void VnDefMaterialHeader::ApplyTexelStep(VnDefMaterialNode* material)
{
    VnMaterialLinkServices& links = VnGetMaterialLinks();
    float fTexelU = 0.0f, fTexelV = 0.0f;
    for (uint32_t i = 0; i < material->GetLayerCount(); ++i) {
        const uint32_t uiKind = material->GetLayer(i).GetKind();
        if (uiKind != VN_LAYER_KIND_TEXEL_A && uiKind != VN_LAYER_KIND_TEXEL_B) continue;
        if (VnDefNode* pTexture = material->GetLayer(i).m_texture.Get()) {
            const VnMaterialTextureFacts facts = links.DescribeTexture(pTexture);
            // A size of 0 leaves the step at 0 instead of dividing by it.
            if (facts.m_uiWidth > 0) fTexelU = 1.0f / static_cast<float>(facts.m_uiWidth);
            if (facts.m_uiHeight > 0) fTexelV = 1.0f / static_cast<float>(facts.m_uiHeight);
        }
        // Only the first matching layer counts, even when it has no texture.
        break;
    }
    // Factors below 1 count as 1, so the step is never smaller than one texel.
    const float fScale = m_afShaderFactor[2] > 1.0f ? m_afShaderFactor[2] : 1.0f;
    const float fU = fScale * fTexelU, fV = fScale * fTexelV;
    material->m_tail.m_vTexelStep.Set(m_afShaderFactor[1], fU, fV, std::sqrt(fU * fU + fV * fV));
}

// Second half of CreateDefNode for headers read from a file, to be called when all chunks are
// linked. The texture index that the project did not know is now taken as an index into the file's
// chunks.
void VnDefMaterialHeader::ResolveFileTextures(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName)
{
    VnDefMaterialNode* material = m_pMaterial;
    if (!material || !m_uiFileTextureLayers) return;
    const char* pcName = m_name.IsEmpty() ? "NoName" : m_name.GetCStr();
    const char* pcFile = pcFileName ? pcFileName : "NoName";
    // Bounded by both counts: the header may have more layers than the material was given, and the
    // material may have a layer that the header lacks.
    const uint32_t uiLayers = std::min(m_aLayers.GetCount(), material->GetLayerCount());
    bool bChanged = false;
    for (uint32_t i = 0; i < uiLayers && i < VN_MATERIAL_MAX_LAYERS; ++i) {
        if (!(m_uiFileTextureLayers & (1u << i))) continue;
        const int32_t iTexture = m_aLayers[i].m_iTexture;
        VnDefTextureNode* pTexture = nullptr;
        if (iTexture >= 0 && static_cast<size_t>(iTexture) < rChunkDefinitions.size())
            pTexture = VnNodeAs<VnDefTextureNode>(rChunkDefinitions[static_cast<size_t>(iTexture)].Get());
        if (!pTexture) {
            VnLog("Material \"%s\" in \"%s\": layer %u names chunk %d, which is not a texture of the file; the "
                  "null white texture stands in",
                  pcName, pcFile, i, iTexture);
            // Nothing needs undoing: the layer already has the null white texture from
            // CreateDefNode.
            continue;
        }
        ApplyLayerTexture(material, i, pTexture);
        bChanged = true;
    }
    // Cleared for failed layers as well, so each missing chunk is logged once and a second call
    // returns at the top.
    m_uiFileTextureLayers = 0;
    // The first calculation used the size of the null white texture for these layers, so the step
    // has to follow the real one.
    if (bChanged) ApplyTexelStep(material);
}
