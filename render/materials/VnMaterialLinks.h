// What materials need of their neighbours while they are built and bound: the
// window being rendered, the texture nodes on their layers, the shader
// programs their keys name and the device-state cache every state goes
// through. All of it is reached through this one object so that a material can
// be tested with stand-ins and so that each neighbour is met in one place.
//
// The installed object (VnSetMaterialLinks) answers; without one, the default
// object answers with the neighbours' real classes: the window manager, the
// texture manager and its nodes, the post-process pool, the scene seam and the
// device-state cache.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "render/materials/VnShaderKey.h"

class VnAttributeTrack;
class VnDefMaterialNode;
class VnGpuDevice;
class VnNodeBase;

// Resource flags of a texture that materials look at.
enum VnMaterialTextureFlag : uint32_t
{
    VN_MTF_RENDER_TARGET = 0x2000u,
    VN_MTF_LINEAR = 0x4000u, // always sampled with linear filters
    VN_MTF_CUBE = 0x8000u,
    VN_MTF_80000 = 0x80000u,
    VN_MTF_SCREEN_COPY = 0x400000u, // the pooled screen copy (kind 7, width 512)
    VN_MTF_1000000 = 0x1000000u,
    VN_MTF_2000000 = 0x2000000u,
    VN_MTF_40000000 = 0x40000000u,
};

// What a material reads of one texture node.
struct VnMaterialTextureFacts
{
    bool m_bHasResource = false;
    uint32_t m_uiResourceFlags = 0;
    bool m_bAlpha = false;       // the resource's alpha bit
    bool m_bOneBitAlpha = false; // the resource's one-bit-alpha bit
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    float m_fAlphaGain = 1.0f; // the node's "alphaGain"
};

// What binding reads of a shader program.
struct VnMaterialProgramFacts
{
    const uint32_t* m_puiKey = nullptr; // eight words
    uint32_t m_uiConstantMask = 0;
};

// What binding reads of the render node it draws for (the mesh, its lights and colours).
struct VnMaterialInstanceFacts
{
    VnNodeBase* m_pNode = nullptr;
    uint32_t m_uiNodeFlags = 0;       // 0x100000 mirrored
    bool m_bManyMatrices = false;     // the mesh has more than one matrix
    bool m_bSkinned = false;          // the mesh marks skinning and the palette exists
    bool m_bHasLightRecord = false;   // the node's per-frame light record exists
    uint32_t m_uiLightOwnerFlags = 0; // base flags of that record's owner
    bool m_bColourAsksBlend = false;  // flag 4 of the node's colour record
    // The node's four colour pairs: Colour, Glow, Bloom, Accumulate (mul, add).
    VnVector4 m_avMul[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    VnVector4 m_avAdd[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    // The streams of the batch's mesh as the key packs them (null: one position
    // stream and one coordinate set, as full-screen quads have).
    const VnShaderKeyMesh* m_pKeyMesh = nullptr;
    bool m_bSelected = false; // the editor's selected node, or a child of it (edit state only)
    bool m_bHovered = false;  // the node under the cursor, or a child of it (edit state only)
    // The two render-state words bound in place of the material's (an
    // entity's own material instance); null: the material's.
    const uint32_t* m_puiStateWords = nullptr;
    // The node's light key: the light counts and switches a program key takes.
    uint32_t m_uiLightWord = 0;
};

// Render-mode flags of the window being rendered that choose a colour pair.
constexpr uint32_t VN_WINDOW_MODE_BLOOM = 0x80000u;
constexpr uint32_t VN_WINDOW_MODE_GLOW = 0x100000u;
constexpr uint32_t VN_WINDOW_MODE_ACCUMULATE = 0x200000u;
// Window flag: renders a shadow map.
constexpr uint32_t VN_WINDOW_FLAG_SHADOW_MAP = 0x4000u;

class VnMaterialLinks
{
public:
    VnMaterialLinks();
    virtual ~VnMaterialLinks();
    VnMaterialLinks(const VnMaterialLinks&) = delete;
    VnMaterialLinks& operator=(const VnMaterialLinks&) = delete;

    // --- the window being rendered ---
    virtual uint32_t GetWindowFlags();
    // Render-mode and override words of the window's view record (0 until
    // the window records carry them).
    virtual uint32_t GetRenderModeFlags() { return 0; }
    virtual uint32_t GetOverrideFlags() { return 0; }
    // The feature word of the node being bound (its light key, or 0).
    virtual uint32_t GetFeatureWord(const VnMaterialInstanceFacts&) { return 0; }
    // The view matrix of the active camera.
    virtual VnMatrix44 GetViewMatrix();
    virtual uint32_t GetFrameBufferIndex();
    // Width and height of the current render target (0 when unknown).
    virtual void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight);
    // True when the texture is the render target being drawn into.
    virtual bool IsCurrentRenderTarget(VnDefNode* pTexture);
    // The shadow map of the current frame buffer, or null (none, or shadows off).
    virtual VnDefNode* GetShadowMap();
    // While set, textures that are not render targets or cubes bind as the null texture.
    virtual bool AreTexturesOff() { return false; }
    // The applied graphics quality (0..3).
    virtual uint32_t GetGraphicsQuality();
    // The shader model in use (the material manager's "m_uiShaderModel").
    virtual uint32_t GetShaderModel();
    // The clock's frame counter.
    virtual uint32_t GetClockFrame();
    // The node's attribute track of that attribute, or null.
    virtual VnAttributeTrack* FindTrack(VnNodeBase* pNode, const char* pcAttribute);

    // --- textures ---
    virtual VnMaterialTextureFacts DescribeTexture(VnDefNode* pTexture);
    // Sets the alpha bit of the texture's resource.
    virtual void SetTextureAlphaBit(VnDefNode* pTexture);
    virtual VnDefNode* GetNullWhiteTexture();
    // A texture definition by name (the texture manager's find, counted), or empty.
    virtual VnTNodeRef<VnDefNode> FindTextureByName(const char* pcName);
    // The texture of the project's texture list at that index, or null.
    virtual VnDefNode* GetProjectTexture(int32_t) { return nullptr; }
    // The pooled screen copy (kind 7, width 512), or null.
    virtual VnDefNode* GetScreenCopyTarget();
    // The texture node the texture manager last bound on a sampler.
    virtual VnDefNode* GetSamplerTexture(uint32_t uiSampler);
    // Binds the texture and its sampler states to the sampler (null unbinds).
    virtual void BindTextureToSampler(VnDefNode* pTexture, uint32_t uiSampler);

    // --- shader programs ---
    // The program of the key from the shader cache (made on first sight), or null.
    virtual void* GetProgram(const uint32_t* puiKey, VnNodeBase* pNode, VnDefMaterialNode* pMaterial);
    virtual VnMaterialProgramFacts DescribeProgram(void* pProgram);
    // Sets the program's vertex declaration and shaders through the device-state cache.
    virtual void SetProgramObjects(void* pProgram);
    // Fills the layer words and the stream layout of the key from the
    // material's layers and the batch's mesh (null: see m_pKeyMesh).
    virtual void FillKeyFromLayers(uint32_t* puiKey, const VnShaderKeyMesh* pMesh, VnDefMaterialNode* pMaterial);
    // Empties the shader cache's programs (materials resolve again).
    virtual void InvalidateProgramCache();

    // --- the device-state cache ---
    // Sets a render state unless the cache holds that value already.
    virtual void SetRenderState(uint32_t uiState, uint32_t uiValue);
    // The material words last applied (the cache's).
    virtual uint32_t* GetLastWords();
    // The force mask, taken (it is cleared).
    virtual uint32_t TakeForceMask();
    // The next bind sends every field of both words.
    virtual void ForceAllFields();
    // Copies the block into the cached registers and marks them dirty when they differ.
    virtual void SetVertexConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount);
    virtual void SetPixelConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount);
    // The cached value of one pixel register.
    virtual void GetPixelConstant(uint32_t uiRegister, float* pfOut);
    // The w component of one pixel register.
    virtual void SetPixelConstantW(uint32_t uiRegister, float fValue);
    virtual void FlushConstants();
    virtual bool HasSeparateAlphaBlend();
    // Sends the device defaults through the cache; the last words become the material defaults.
    virtual void RestoreDefaultRenderStates();

    // The device the state cache sends to; the cache forgets what it knew.
    void SetDevice(VnGpuDevice* pDevice);
};

// The links in force: the installed ones, else the default object.
VnMaterialLinks& VnGetMaterialLinks();
// Installs links (null puts the default object back); the caller keeps ownership.
void VnSetMaterialLinks(VnMaterialLinks* pLinks);
// The default object (its device can be set even while others are installed).
VnMaterialLinks& VnGetDefaultMaterialLinks();
