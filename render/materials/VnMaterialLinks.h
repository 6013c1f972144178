// What materials need of their neighbours while they are built and bound: the
// window being rendered, the texture nodes on their layers, the shader
// programs their keys name and the device-state cache every state goes
// through. All of it is reached through this one object so that a material can
// be tested with stand-ins and so that each neighbour is met in one place.
//
// The installed object (VnSetMaterialLinks) answers; without one, the default
// object answers: the neighbours' real classes where the program has them,
// and a small filtering state record of its own over the device given to
// SetDevice otherwise.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

class VnAttributeTrack;
class VnDefMaterialNode;
class VnDefNode;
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
    bool m_bSelected = false; // the editor's selected node, or a child of it (edit state only)
    bool m_bHovered = false;  // the node under the cursor, or a child of it (edit state only)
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
    virtual uint32_t GetWindowFlags() { return 0; }
    virtual uint32_t GetRenderModeFlags() { return 0; }
    virtual uint32_t GetOverrideFlags() { return 0; }
    // The feature word of the window's view record (lights, shadows, options).
    virtual uint32_t GetFeatureWord() { return 0; }
    virtual VnMatrix44 GetViewMatrix() { return VnMatrix44::MakeIdentity(); }
    virtual uint32_t GetFrameBufferIndex() { return 0; }
    // Width and height of the current render target (0 when unknown).
    virtual void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight)
    {
        uiWidth = 0;
        uiHeight = 0;
    }
    // True when the texture is the window's render target or the one the window manager holds.
    virtual bool IsCurrentRenderTarget(VnDefNode*) { return false; }
    // The shadow map of the current frame buffer, or null (none, or shadows off).
    virtual VnDefNode* GetShadowMap() { return nullptr; }
    // While set, textures that are not render targets or cubes bind as the null texture.
    virtual bool AreTexturesOff() { return false; }
    virtual uint32_t GetGraphicsQuality() { return 3; }
    // The shader model in use (the material manager's "m_uiShaderModel").
    virtual uint32_t GetShaderModel();
    // The clock's frame counter.
    virtual uint32_t GetClockFrame();
    // The node's attribute track of that attribute, or null.
    virtual VnAttributeTrack* FindTrack(VnNodeBase*, const char*) { return nullptr; }

    // --- textures ---
    virtual VnMaterialTextureFacts DescribeTexture(VnDefNode*) { return {}; }
    // Sets the alpha bit of the texture's resource.
    virtual void SetTextureAlphaBit(VnDefNode*) {}
    virtual VnDefNode* GetNullWhiteTexture() { return nullptr; }
    // A texture definition by name (the texture manager's find), or null.
    virtual VnDefNode* FindTextureByName(const char*) { return nullptr; }
    // The texture of the project's texture list at that index, or null.
    virtual VnDefNode* GetProjectTexture(int32_t) { return nullptr; }
    // The pooled screen copy (kind 7, width 512), or null.
    virtual VnDefNode* GetScreenCopyTarget() { return nullptr; }
    // The texture node currently bound on a sampler (the texture manager's record).
    virtual VnDefNode* GetSamplerTexture(uint32_t uiSampler);
    // Binds the texture and its sampler states to the sampler.
    virtual void BindTextureToSampler(VnDefNode* pTexture, uint32_t uiSampler);

    // --- shader programs ---
    // The program of the key from the shader cache, or null.
    virtual void* GetProgram(const uint32_t* /*puiKey*/, VnNodeBase*, VnDefMaterialNode*) { return nullptr; }
    virtual VnMaterialProgramFacts DescribeProgram(void*) { return {}; }
    // Sets the program's vertex declaration and shaders through the device-state cache.
    virtual void SetProgramObjects(void*) {}
    // Fills the layer words and the stream layout of the key.
    virtual void FillKeyFromLayers(uint32_t* /*puiKey*/, VnNodeBase*, VnDefMaterialNode*) {}
    // Empties the shader cache's programs (materials resolve again).
    virtual void InvalidateProgramCache() {}

    // --- device-state cache ---
    // Sets a render state unless the cache holds that value already.
    virtual void SetRenderState(uint32_t uiState, uint32_t uiValue);
    // The material words last applied and the force mask (all bits at first).
    virtual uint32_t* GetLastWords() { return m_auiLastWords; }
    virtual uint32_t TakeForceMask();
    // The next bind sends every field of both words.
    virtual void ForceAllFields() { m_uiForceMask = 0xFFFFFFFFu; }
    // Copies the block into the cached registers and marks them dirty when they differ.
    virtual void SetVertexConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount);
    virtual void SetPixelConstants(uint32_t uiRegister, const float* pfValues, uint32_t uiCount);
    // The cached value of one pixel register.
    virtual void GetPixelConstant(uint32_t uiRegister, float* pfOut);
    // The w component of one pixel register.
    virtual void SetPixelConstantW(uint32_t uiRegister, float fValue);
    virtual void FlushConstants();
    virtual bool HasSeparateAlphaBlend() { return true; }
    // Sends the device defaults through the cache and puts the last words to the material defaults.
    virtual void RestoreDefaultRenderStates();

    // The device the stand-in state record talks to (tests and benchmarks).
    void SetDevice(VnGpuDevice* pDevice);
    VnGpuDevice* GetDevice() const { return m_pDevice; }
    // Forgets every cached value (the next sets all reach the device).
    void ClearStateRecord();

protected:
    static constexpr uint32_t kRenderStates = 256;
    static constexpr uint32_t kVertexRegisters = 256;
    static constexpr uint32_t kPixelRegisters = 33;
    static constexpr uint32_t kSamplers = 8;
    struct DirtyRange
    {
        uint32_t m_uiFirst;
        uint32_t m_uiCount;
    };
    static void MarkDirty(DirtyRange* pRanges, uint32_t& uiCount, uint32_t uiFirst, uint32_t uiRegisters);

    VnGpuDevice* m_pDevice = nullptr;
    uint32_t m_auiLastWords[2];
    uint32_t m_uiForceMask = 0xFFFFFFFFu;
    uint32_t m_auiRenderStates[kRenderStates];
    bool m_abRenderStateKnown[kRenderStates];
    float m_afVertex[kVertexRegisters * 4];
    float m_afPixel[kPixelRegisters * 4];
    DirtyRange m_aVertexDirty[1024];
    DirtyRange m_aPixelDirty[1024];
    uint32_t m_uiVertexDirty = 0;
    uint32_t m_uiPixelDirty = 0;
    VnDefNode* m_apSamplerTextures[kSamplers] = {};
};

// The links in force: the installed ones, else the default object.
VnMaterialLinks& VnGetMaterialLinks();
// Installs links (null puts the default object back); the caller keeps ownership.
void VnSetMaterialLinks(VnMaterialLinks* pLinks);
// The default object (its device can be set even while others are installed).
VnMaterialLinks& VnGetDefaultMaterialLinks();
