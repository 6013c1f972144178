// What materials need of their neighbours while they are built and bound: the
// window being rendered, the texture nodes on their layers, the shader
// programs their keys name and the device-state cache every state goes
// through. Materials meet each neighbour here only, so that they can be tested
// with stand-ins.
//
// The default binding (render/materials VnMaterialLinks: the window manager,
// the texture manager, the shader cache and the device-state cache) answers
// while nothing is installed; the entity manager installs its links while it
// is open, tests install their own. The stand-in here binds nothing and knows
// nothing: zeros, nulls and the identity.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"

class VnAttributeTrack;
class VnDefMaterialNode;
class VnNodeBase;
struct VnShaderKeyMesh;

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
    bool m_bFacingQuads = false;      // the mesh's quads open around their centres (VN_MESH_FACING_QUADS)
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

class VnMaterialLinkServices
{
public:
    virtual ~VnMaterialLinkServices() = default;

    // --- the window being rendered ---
    virtual uint32_t GetWindowFlags() { return 0; }
    // Render-mode and override words of the window's view record.
    virtual uint32_t GetRenderModeFlags() { return 0; }
    virtual uint32_t GetOverrideFlags() { return 0; }
    // The feature word of the node being bound (its light key, or 0).
    virtual uint32_t GetFeatureWord(const VnMaterialInstanceFacts&) { return 0; }
    // The view matrix of the active camera.
    virtual VnMatrix44 GetViewMatrix() { return VnMatrix44::MakeIdentity(); }
    virtual uint32_t GetFrameBufferIndex() { return 0; }
    // Width and height of the current render target (0 when unknown).
    virtual void GetRenderTargetSize(uint32_t& uiWidth, uint32_t& uiHeight)
    {
        uiWidth = 0;
        uiHeight = 0;
    }
    // True when the texture is the render target being drawn into.
    virtual bool IsCurrentRenderTarget(VnDefNode*) { return false; }
    // The shadow map of the current frame buffer, or null (none, or shadows off).
    virtual VnDefNode* GetShadowMap() { return nullptr; }
    // While set, textures that are not render targets or cubes bind as the null texture.
    virtual bool AreTexturesOff() { return false; }
    // The applied graphics quality (0..3).
    virtual uint32_t GetGraphicsQuality() { return 0; }
    // The shader model in use (the material manager's "m_uiShaderModel").
    virtual uint32_t GetShaderModel() { return 0; }
    // The clock's frame counter.
    virtual uint32_t GetClockFrame() { return 0; }
    // The node's attribute track of that attribute, or null.
    virtual VnAttributeTrack* FindTrack(VnNodeBase*, const char*) { return nullptr; }

    // --- textures ---
    virtual VnMaterialTextureFacts DescribeTexture(VnDefNode*) { return {}; }
    // Sets the alpha bit of the texture's resource.
    virtual void SetTextureAlphaBit(VnDefNode*) {}
    virtual VnDefNode* GetNullWhiteTexture() { return nullptr; }
    // A texture definition by name (the texture manager's find, counted), or empty.
    virtual VnTNodeRef<VnDefNode> FindTextureByName(const char*) { return {}; }
    // The texture of the project's texture list at that index, or null.
    virtual VnDefNode* GetProjectTexture(int32_t) { return nullptr; }
    // The pooled screen copy (kind 7, width 512), or null.
    virtual VnDefNode* GetScreenCopyTarget() { return nullptr; }
    // The texture node last bound on a sampler.
    virtual VnDefNode* GetSamplerTexture(uint32_t) { return nullptr; }
    // Binds the texture and its sampler states to the sampler (null unbinds).
    virtual void BindTextureToSampler(VnDefNode*, uint32_t) {}

    // --- shader programs ---
    // The program of the key (made on first sight), or null.
    virtual void* GetProgram(const uint32_t*, VnNodeBase*, VnDefMaterialNode*) { return nullptr; }
    virtual VnMaterialProgramFacts DescribeProgram(void*) { return {}; }
    // Sets the program's vertex declaration and shaders through the device-state cache.
    virtual void SetProgramObjects(void*) {}
    // Fills the layer words and the stream layout of the key from the
    // material's layers and the batch's mesh (null: see m_pKeyMesh).
    virtual void FillKeyFromLayers(uint32_t*, const VnShaderKeyMesh*, VnDefMaterialNode*) {}
    // Empties the shader cache's programs (materials resolve again).
    virtual void InvalidateProgramCache() {}

    // --- the device-state cache ---
    // Sets a render state unless the cache holds that value already.
    virtual void SetRenderState(uint32_t, uint32_t) {}
    // The two material words last applied.
    virtual uint32_t* GetLastWords()
    {
        static uint32_t s_auiNone[2] = {};
        return s_auiNone;
    }
    // The force mask, taken (it is cleared).
    virtual uint32_t TakeForceMask() { return 0; }
    // The next bind sends every field of both words.
    virtual void ForceAllFields() {}
    // Copies the block into the cached registers and marks them dirty when they differ.
    virtual void SetVertexConstants(uint32_t, const float*, uint32_t) {}
    virtual void SetPixelConstants(uint32_t, const float*, uint32_t) {}
    // The cached value of one pixel register.
    virtual void GetPixelConstant(uint32_t, float* pfOut) { std::memset(pfOut, 0, 16); }
    // The w component of one pixel register.
    virtual void SetPixelConstantW(uint32_t, float) {}
    virtual void FlushConstants() {}
    virtual bool HasSeparateAlphaBlend() { return false; }
    // Sends the device defaults through the cache; the last words become the material defaults.
    virtual void RestoreDefaultRenderStates() {}
};
