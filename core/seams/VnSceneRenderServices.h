// What the renderer core needs of the scene subsystem (entities, shadows and
// lighting) while it renders: drawing a queued mesh, forgetting the last drawn
// mesh, the shadow manager's settings, maps and projected-shadow textures, the
// light manager's per-window state, the renderer's debug switches, the
// reflector switch and the entity code's device objects around a reset. The
// scene subsystem implements it and installs it while its managers are open.
// Nodes and resources are passed as node bases. Until a provider is installed
// nothing is drawn, shadows are off and every list is empty.
//
// The fog and scattering stacks and the active-light lists are VnLightServices
// (VnSceneServices.h); this interface adds what only rendering uses.
#pragma once

#include <cstdint>

class VnNodeBase;
struct VnRenderCommand;

// The shadow manager's settings as the render-list execution reads them.
struct VnShadowSettings
{
    uint32_t m_uiEnableShadowMapping = 0;
    uint32_t m_uiShadowMapSmoothingPasses = 0;
    uint32_t m_uiShadowSmoothingPasses = 0;
    uint32_t m_uiMaxShadowCasters = 0;
    // Cascade windows drawn for the frame buffer being rendered (0: no shadows this frame).
    uint32_t m_uiCascadesSubmitted = 0;
};

// Projected-shadow textures the shadow manager keeps.
inline constexpr uint32_t VN_PROJECTED_SHADOW_TEXTURES = 10;

// Renderer debug switch word: the occlusion-query list skips its node commands.
inline constexpr uint32_t VN_RENDER_DEBUG_SKIP_OCCLUSION_NODES = 1u << 1;

class VnSceneRenderServices
{
public:
    virtual ~VnSceneRenderServices() = default;

    // --- meshes ---
    // Draws the mesh resource with the command's material binding, geometry
    // batch and light data (on the render side, while a window pass runs) and
    // records it as the last drawn mesh.
    virtual void DrawMesh(VnNodeBase*, VnRenderCommand&) {}
    // Forgets the last drawn mesh, so that the next mesh draw binds its streams
    // again (a user-pointer draw has left stream 0 unbound).
    virtual void ClearLastDrawnMesh() {}
    // Before a device reset the default-pool buffers are released; after it restored.
    virtual void ReleaseDeviceObjects() {}
    virtual void RestoreDeviceObjects() {}
    // The entity manager's quality switch "m_uiEnableReflectors".
    virtual void SetReflectors(uint32_t) {}
    // The renderer's debug switch word (VN_RENDER_DEBUG_...).
    virtual uint32_t GetRenderDebugFlags() { return 0; }

    // --- shadows ---
    virtual void GetShadowSettings(VnShadowSettings& out) { out = VnShadowSettings(); }
    // Writes back the caster count (the execution clamps it).
    virtual void SetMaxShadowCasters(uint32_t) {}
    // The quality switch "m_uiEnableShadowMapping".
    virtual void SetShadowMapping(uint32_t) {}
    // The shadow map texture node, or null.
    virtual VnNodeBase* GetShadowMapTexture() { return nullptr; }
    // Projected-shadow texture i (below VN_PROJECTED_SHADOW_TEXTURES): begin
    // makes it the render target (created on first use) and clears it; end
    // restores the window's target. Get answers it (null before its first begin).
    virtual void BeginProjectedShadow(uint32_t) {}
    virtual void EndProjectedShadow(uint32_t) {}
    virtual VnNodeBase* GetProjectedShadowTexture(uint32_t) { return nullptr; }
    // A shadow-map window that queued nothing: the update buffer's pending-shadow count goes down by 1.
    virtual void DecrementPendingShadows(uint32_t /*uiBuffer*/) {}
    // Before a player-view window renders: prepares the shadow-map windows for that view.
    virtual void PreparePlayerView(VnNodeBase* /*pWindow*/) {}

    // --- the light manager's per-window state ---
    // The per-window light lists are emptied (at the start of every window's Render).
    virtual void ResetWindowLights() {}
    // The window's light record (four floats) and bounds record (four floats)
    // pushed and popped around its render.
    virtual void PushLightRecord(const float*) {}
    virtual void PopLightRecord() {}
    virtual void PushBoundsRecord(const float*) {}
    virtual void PopBoundsRecord() {}
};
