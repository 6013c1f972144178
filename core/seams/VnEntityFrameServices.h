// What an entity's per-window processing needs of the managers that come
// later: the shadow manager (the shadow-map clip height and focus, cascade
// matrices, the light direction sampled for the focus), the projector manager
// (receivers of projected textures) and the potentially-visible-set manager
// (volumes tested against the camera, visible sections), and the debug
// overlay's entity display switches. Until a provider is installed shadows,
// projectors and visibility sets are off and nothing is shown.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"

class VnNodeBase;
struct VnRenderCommand;

class VnEntityFrameServices
{
public:
    virtual ~VnEntityFrameServices() = default;

    // --- shadows ---
    // "ShadowClipPlaneHeight"; 0 or below: no cut.
    virtual float GetShadowClipPlaneHeight() { return 0.0f; }
    // The height of the shadow focus entity; false when there is none.
    virtual bool GetShadowFocusHeight(float&) { return false; }
    // Whether the node is the shadow focus entity.
    virtual bool IsShadowFocus(const VnNodeBase*) { return false; }
    // "UsePlsForShadowMapDirection".
    virtual bool UsePlsForShadowMapDirection() { return false; }
    // The sampled light direction (w 0).
    virtual void SetLightDirection(const VnVector4&) {}
    // The shadow focus entity's world matrix, each update.
    virtual void SetShadowFocusMatrix(const VnMatrix44&) {}
    // Projected shadows on ("bit 5 of the shadow manager's flags"), and an
    // entity that casts one this frame.
    virtual bool IsProjectedShadowOn() { return false; }
    virtual void AddProjectedShadowCaster(VnNodeBase*) {}
    // The three cascade matrices when shadow mapping is on; false when off.
    virtual bool GetCascadeMatrices(VnMatrix44 (&)[3]) { return false; }
    // What receivers read beside the matrices: the three far split distances
    // (x, y, z) and the shadow strength (w); false when off.
    virtual bool GetShadowData(float (&)[4]) { return false; }

    // --- projectors ---
    // The command receives the projectors in force.
    virtual void AddReceiver(VnRenderCommand&) {}

    // --- potentially-visible sets ---
    // "m_Enabled" and "m_ActiveDebugRender" of the manager.
    virtual bool IsPvsEnabled() { return false; }
    virtual bool IsPvsDebugRender() { return false; }
    // Clears and refills the visible sections of each volume for the camera;
    // non-zero when the camera lies in a cell of one of them.
    virtual uint32_t TestVolumes(VnNodeBase* const*, uint32_t, const VnNodeBase*) { return 0; }
    // Whether section id is visible in any of the volumes (an id beyond a
    // volume's set counts as visible).
    virtual bool IsSectionVisible(VnNodeBase* const*, uint32_t, uint32_t) { return true; }
    // After TestVolumes, when one bit set answers for all the volumes (a single volume): its words, so that
    // the caller tests its sections itself (ids past the words are visible); null to ask IsSectionVisible.
    virtual const uint32_t* GetVisibleSectionWords(VnNodeBase* const*, uint32_t, uint32_t& uiWords)
    {
        uiWords = 0;
        return nullptr;
    }
    // One line per volume holding the camera: the cell box, volume and cell
    // index and visible-section count. Answers the number of lines written.
    struct CameraCell
    {
        VnVector4 m_vMin, m_vMax;
        int32_t m_iVolume = -1, m_iCell = -1;
        uint32_t m_uiVisibleSections = 0;
    };
    virtual uint32_t FindCameraCells(VnNodeBase* const*, uint32_t, const VnNodeBase*, CameraCell*, uint32_t)
    {
        return 0;
    }

    // --- debug overlay ---
    // The section to show (-1 the whole entity box, -2 nothing) and the
    // distance-class filter (-1 none).
    virtual int32_t GetDebugSectionIndex() { return -2; }
    virtual int32_t GetDistanceClassFilter() { return -1; }
    // A box in a colour (ARGB) and a 2D text in the overlay.
    virtual void DrawBox(const VnVector4&, const VnVector4&, uint32_t) {}
    virtual void DrawText2D(float, float, uint32_t, const char*) {}
};
