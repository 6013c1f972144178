// Recording stand-ins for what the renderer core asks of the higher libraries
// (textures, materials, scene rendering, effects, primitives, the overlay,
// the listener and the particle frames). Every call is appended to one shared
// call log, so that a test can check the order of a whole frame.
//
//   VnTestRenderSeams m_seams;      // a fixture member
//   m_seams.Install();              // in SetUp
//   VnSeams::ResetAll();            // in TearDown
//   EXPECT_EQ(m_seams.m_log.Joined(), "prim.flush,prim.begin,...");
//
// Textures and materials are small nodes of their own (VnTestTexture,
// VnTestMaterial) that keep what the renderer sets on them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnAudioListenerServices.h"
#include "core/seams/VnEffectsServices.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnParticleFrameServices.h"
#include "core/seams/VnPrimServices.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTextureServices.h"

// The calls in order, as short texts ("tex.begin:Name:0", "mesh:3", ...).
class VnTestRenderLog
{
public:
    void Add(const std::string& sCall) { m_calls.push_back(sCall); }
    void Clear() { m_calls.clear(); }
    // The calls joined with commas; only those starting with the prefix when one is given.
    std::string Joined(const std::string& sPrefix = "") const;
    size_t Count(const std::string& sCall) const;

    std::vector<std::string> m_calls;
};

// A seam's stand-in that writes what is asked of it into the render log.
template <class Seam>
class VnTestLoggingSeam : public Seam
{
public:
    explicit VnTestLoggingSeam(VnTestRenderLog& log) : m_log(log) {}

protected:
    VnTestRenderLog& m_log;
};

// A texture node: its size, flags and the frame it was last rendered into.
class VnTestTexture : public VnNodeBase
{
    VN_DECLARE_TYPE(VnTestTexture)

public:
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    uint32_t m_uiFlags = 0;
    uint32_t m_uiResourceFlags = 0;
    uint32_t m_uiFrameStamp = 0;
    uint32_t m_uiRenderLevel = 0; // the mip level rendering into it writes
    float m_afAlignOffset[3] = {0.0f, 0.0f, 0.0f};
    void* m_pUser = nullptr; // what a test keeps with it (a device texture)
};

// A material node: its state words and layer-0 texture.
class VnTestMaterial : public VnNodeBase
{
    VN_DECLARE_TYPE(VnTestMaterial)

public:
    uint32_t m_uiBasic = 0;
    uint32_t m_uiCode = 0;
    uint32_t m_uiLayers = 0;
    VnNodeRef m_layer0;
};

class VnTestTextureServices : public VnTestLoggingSeam<VnTextureServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    ~VnTestTextureServices() override;
    int CreateRenderTexture(VnNodeRef& out, const char* pcName, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags,
                            uint32_t uiLevels, const uint32_t* pPixels, VnNodeBase* pResource) override;
    void UnbindAllTextures() override { m_log.Add("tex.unbind"); }
    VnNodeBase* GetWhiteTexture() override;
    int GetTextureSize(VnNodeBase* pTexture, uint32_t& uiWidth, uint32_t& uiHeight) override;
    uint32_t GetTextureFlags(VnNodeBase* pTexture) override;
    void ClearTextureFlagBits(VnNodeBase* pTexture, uint32_t uiBits) override;
    uint32_t GetResourceFlags(VnNodeBase* pTexture) override;
    void SetResourceFlagBits(VnNodeBase* pTexture, uint32_t uiBits) override;
    uint32_t GetFrameStamp(VnNodeBase* pTexture) override;
    void GetScreenAlignOffset(VnNodeBase* pTexture, float afOffset[3]) override;
    VnGpuSurface* GetSurface(VnNodeBase* pTexture, uint32_t uiFace, uint32_t uiLevel) override;
    uint32_t GetRenderLevel(VnNodeBase* pTexture) override;
    void BeginRenderInto(VnNodeBase* pTexture, uint32_t uiFace) override;
    void EndRenderInto(VnNodeBase* pTexture) override;
    void ClearTarget(VnNodeBase* pTexture, uint32_t uiFlags, uint32_t uiColour) override;

    // A texture of that size and flags (not logged as created).
    VnTNodeRef<VnTestTexture> MakeTexture(const char* pcName, uint32_t uiWidth, uint32_t uiHeight,
                                          uint32_t uiFlags = 0);

    // The next n CreateRenderTexture calls answer 0 (a device that cannot make them); -1: all.
    int m_iFailCreates = 0;
    // Hooks a GL test installs to make the textures real.
    std::function<void(VnTestTexture*)> m_onCreate;
    std::function<void(VnTestTexture*, uint32_t)> m_onBegin;
    std::function<void(VnTestTexture*)> m_onEnd;
    std::function<void(VnTestTexture*, uint32_t, uint32_t)> m_onClear;
    std::function<VnGpuSurface*(VnTestTexture*, uint32_t, uint32_t)> m_onSurface;
    // Sets m_onSurface to answer the surface of the device texture each texture
    // holds in m_pUser (a VnGpuBaseTexture), or null past its faces or levels.
    void SurfacesFromDeviceTextures();
    std::vector<VnNodeRef> m_made; // every texture made, kept alive until the end of the test

private:
    VnNodeRef m_white;
};

class VnTestMaterialServices : public VnTestLoggingSeam<VnMaterialServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    int CreateMaterial(VnNodeRef& out) override;
    int FindMaterial(VnNodeRef& out, const char* pcName) override;
    void SetMapSwitches(uint32_t uiNormal, uint32_t uiGloss) override;
    void AddTextureLayer(VnNodeBase* pMaterial) override;
    void ClearTextureLayers(VnNodeBase* pMaterial) override;
    void SetLayerTexture(VnNodeBase* pMaterial, VnNodeBase* pTexture) override;
    VnNodeBase* GetLayerTexture(VnNodeBase* pMaterial) override;
    uint32_t GetBasicState(VnNodeBase* pMaterial) override;
    void SetBasicState(VnNodeBase* pMaterial, uint32_t uiWord) override;
    uint32_t GetShaderCodeState(VnNodeBase* pMaterial) override;
    void SetShaderCodeState(VnNodeBase* pMaterial, uint32_t uiWord) override;
    void ApplyMaterial(VnNodeBase* pMaterial) override;

    uint32_t m_uiNormalMaps = 99, m_uiGlossMaps = 99;
    std::function<void(VnTestMaterial*)> m_onApply; // a GL test binds its shaders here
    std::vector<VnNodeRef> m_made;
};

class VnTestSceneRenderServices : public VnTestLoggingSeam<VnSceneRenderServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    // Logs "mesh:<mesh name>" (or "mesh:<key>" for a mesh without a name).
    void DrawMesh(VnNodeBase* pMesh, VnRenderCommand& command) override;
    void ClearLastDrawnMesh() override { ++m_iLastMeshClears; }
    void SetReflectors(uint32_t ui) override { m_uiReflectors = ui; }
    uint32_t GetRenderDebugFlags() override { return m_uiDebugFlags; }
    void GetShadowSettings(VnShadowSettings& out) override { out = m_shadows; }
    void SetMaxShadowCasters(uint32_t ui) override { m_shadows.m_uiMaxShadowCasters = ui; }
    void SetShadowMapping(uint32_t ui) override { m_uiShadowMapping = ui; }
    VnNodeBase* GetShadowMapTexture() override { return m_shadowMap.Get(); }
    void BeginProjectedShadow(uint32_t i) override { m_log.Add("shadow.begin:" + std::to_string(i)); }
    void EndProjectedShadow(uint32_t i) override { m_log.Add("shadow.end:" + std::to_string(i)); }
    VnNodeBase* GetProjectedShadowTexture(uint32_t i) override { return i < 10 ? m_aProjected[i].Get() : nullptr; }
    void DecrementPendingShadows(uint32_t uiBuffer) override
    {
        m_log.Add("shadow.pending-1:" + std::to_string(uiBuffer));
    }
    void PreparePlayerView(VnNodeBase*) override { m_log.Add("shadow.player-view"); }
    void ResetWindowLights() override { m_log.Add("lights.reset"); }
    void PushLightRecord(const float*) override { m_log.Add("lights.push-record"); }
    void PopLightRecord() override { m_log.Add("lights.pop-record"); }
    void PushBoundsRecord(const float*) override { m_log.Add("lights.push-bounds"); }
    void PopBoundsRecord() override { m_log.Add("lights.pop-bounds"); }

    VnShadowSettings m_shadows;
    uint32_t m_uiDebugFlags = 0;
    uint32_t m_uiReflectors = 99, m_uiShadowMapping = 99;
    int m_iLastMeshClears = 0;
    VnNodeRef m_shadowMap;
    VnNodeRef m_aProjected[10];
    std::function<void(VnNodeBase*, VnRenderCommand&)> m_onDraw; // a GL test draws here
};

class VnTestEffectsServices : public VnTestLoggingSeam<VnEffectsServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    void BeginGlowPass() override { m_log.Add("glow.begin"); }
    void EndGlowPass() override { m_log.Add("glow.end"); }
    void RenderGlowNode() override { m_log.Add("glow.node"); }
    void CompositeGlow() override { m_log.Add("glow.composite"); }
    uint32_t IsBloomEnabled() override { return m_uiBloom; }
    void BeginBloomPass() override { m_log.Add("bloom.begin"); }
    void EndBloomPass() override { m_log.Add("bloom.end"); }
    uint32_t IsAccumulationEnabled() override { return m_uiAccumulation; }
    void BeginAccumulatePass() override { m_log.Add("accum.begin"); }
    void EndAccumulatePass() override { m_log.Add("accum.end"); }
    void ClearAccumulateTarget() override { m_log.Add("accum.clear"); }
    void SetBloomSwitches(uint32_t uiBloom, uint32_t uiAccumulation) override
    {
        m_uiBloom = uiBloom;
        m_uiAccumulation = uiAccumulation;
    }
    uint32_t m_uiBloom = 0, m_uiAccumulation = 0;
};

class VnTestPrimServices : public VnTestLoggingSeam<VnPrimServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    void BeginFrame() override { m_log.Add("prim.begin"); }
    void Flush() override { m_log.Add("prim.flush"); }
};

class VnTestOverlayServices : public VnTestLoggingSeam<VnOverlayServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    int IsActive() override { return m_iActive; }
    void Render() override { m_log.Add("overlay.render"); }
    void ClearFrameWord() override { m_log.Add("overlay.end"); }
    int m_iActive = 1;
};

class VnTestListenerServices : public VnTestLoggingSeam<VnAudioListenerServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    void SetListenerCamera(VnNodeBase* pCamera) override
    {
        m_pListener = pCamera;
        m_log.Add("listener");
    }
    VnNodeBase* m_pListener = nullptr;
};

class VnTestParticleFrames : public VnTestLoggingSeam<VnParticleFrameServices>
{
public:
    using VnTestLoggingSeam::VnTestLoggingSeam;
    void FlipFrameList() override { m_log.Add("particles.flip"); }
};

// Every stand-in above with one log.
struct VnTestRenderSeams
{
    VnTestRenderSeams()
        : m_textures(m_log), m_materials(m_log), m_scene(m_log), m_effects(m_log), m_prims(m_log), m_overlay(m_log),
          m_listener(m_log), m_particles(m_log)
    {}
    // Installs every stand-in (VnSeams::ResetAll takes them out again).
    void Install();

    VnTestRenderLog m_log;
    VnTestTextureServices m_textures;
    VnTestMaterialServices m_materials;
    VnTestSceneRenderServices m_scene;
    VnTestEffectsServices m_effects;
    VnTestPrimServices m_prims;
    VnTestOverlayServices m_overlay;
    VnTestListenerServices m_listener;
    VnTestParticleFrames m_particles;
};
