// What the scene graph and the application need of the subsystems built on
// top of them: the light manager's stacks and active-light lists, the
// projector manager's stack, the camera manager's current camera, the
// animator's channels, the window manager's windows and frame, and the
// overlay. Each is an interface that the owning subsystem implements; they
// are reached through VnSeams (core/seams/VnSeams.h), the animator through its
// node. Until a subsystem is installed its interface's own operations stand
// in: they do nothing and their queries answer "none".
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/scene/VnFogSettings.h"

class VnNodeBase;
class VnSgTransformNode;

// ---------------------------------------------------------------------------
// Light manager

// Lights whose brightness (the absolute mean of red, green and blue) is below
// this are never made active.
inline constexpr float VN_LIGHT_MIN_BRIGHTNESS = 1.0f / 1024.0f;
// Capacity of each active-light list.
inline constexpr uint32_t VN_ACTIVE_LIGHT_CAPACITY = 128;
// A light whose definition flags have bit 30 or 31 set goes to the second list.
inline constexpr uint32_t VN_LIGHT_DEF_SECOND_LIST_MASK = 0xC0000000u;

class VnLightServices
{
public:
    virtual ~VnLightServices() = default;

    // Fog stack: the top entry is the fog of the draw being set up. Popping an
    // empty stack does nothing; the top of an empty stack is null.
    virtual void PushFog(const VnFogSettings*) {}
    virtual void PopFog() {}
    virtual const VnFogSettings* GetTopFog() const { return nullptr; }
    // The scattering stack, the same way.
    virtual void PushScatter(const VnAtmosScatterSettings*) {}
    virtual void PopScatter() {}
    virtual const VnAtmosScatterSettings* GetTopScatter() const { return nullptr; }

    // Active-light lists 0 and 1: the write position of a list (its end), and
    // the count that list 1 keeps beside it.
    virtual uint32_t GetActiveLightEnd(uint32_t) const { return 0; }
    virtual uint32_t GetSecondActiveLightCount() const { return 0; }
    // Restores what a drawing node saved before it appended its lights: the end
    // of list 0, and the end and count of list 1.
    virtual void RestoreActiveLights(uint32_t, uint32_t) {}
    // Appends the light to list 0 or 1 when that list has room and the
    // brightness is at least VN_LIGHT_MIN_BRIGHTNESS (list 1 also counts it).
    // 1 when appended, 0 when skipped.
    virtual int AppendActiveLight(uint32_t, VnNodeBase*, float) { return 0; }

    // What the scene reads of a light node: its definition's flags word and its
    // brightness. 0 when the node carries no light data.
    virtual int GetLightData(VnNodeBase* pLight, uint32_t& uiDefFlags, float& fBrightness);
};

// The stacks and lists themselves, for the light manager to own (and for
// tests). Only GetLightData is left to the light code.
class VnLightStacks : public VnLightServices
{
public:
    void PushFog(const VnFogSettings* pFog) override { m_aFog.Add(pFog); }
    void PopFog() override;
    const VnFogSettings* GetTopFog() const override;
    uint32_t GetFogCount() const { return m_aFog.GetCount(); }

    void PushScatter(const VnAtmosScatterSettings* pScatter) override { m_aScatter.Add(pScatter); }
    void PopScatter() override;
    const VnAtmosScatterSettings* GetTopScatter() const override;
    uint32_t GetScatterCount() const { return m_aScatter.GetCount(); }

    uint32_t GetActiveLightEnd(uint32_t uiList) const override { return m_auiEnd[uiList & 1]; }
    uint32_t GetSecondActiveLightCount() const override { return m_uiSecondCount; }
    void RestoreActiveLights(uint32_t uiFirstEnd, uint32_t uiSecondCount) override;
    int AppendActiveLight(uint32_t uiList, VnNodeBase* pLight, float fBrightness) override;
    // The light at an index below the list's end.
    VnNodeBase* GetActiveLight(uint32_t uiList, uint32_t uiIndex) const { return m_aapLights[uiList & 1][uiIndex]; }

    // Empties the stacks and both lists (a window's render starts from here).
    void ResetAll();

private:
    Vn_TArray<const VnFogSettings*> m_aFog;
    Vn_TArray<const VnAtmosScatterSettings*> m_aScatter;
    VnNodeBase* m_aapLights[2][VN_ACTIVE_LIGHT_CAPACITY] = {};
    uint32_t m_auiEnd[2] = {0, 0};
    uint32_t m_uiSecondCount = 0;
};

// ---------------------------------------------------------------------------
// Projector manager

inline constexpr uint32_t VN_PROJECTOR_STACK_CAPACITY = 128;

class VnProjectorServices
{
public:
    virtual ~VnProjectorServices() = default;
    // The stack's top position (number of entries).
    virtual uint32_t GetProjectorTop() const { return 0; }
    // Drops everything above the position (a drawing node restores what it saved).
    virtual void SetProjectorTop(uint32_t) {}
    // 1 when pushed, 0 when the stack is full.
    virtual int PushProjector(VnNodeBase*) { return 0; }
};

// The stack itself, for the projector manager to own (and for tests).
class VnProjectorStack : public VnProjectorServices
{
public:
    uint32_t GetProjectorTop() const override { return m_uiTop; }
    void SetProjectorTop(uint32_t uiTop) override
    {
        m_uiTop = uiTop < VN_PROJECTOR_STACK_CAPACITY ? uiTop : VN_PROJECTOR_STACK_CAPACITY;
    }
    int PushProjector(VnNodeBase* pProjector) override;
    VnNodeBase* GetProjector(uint32_t uiIndex) const { return m_apProjectors[uiIndex]; }

private:
    VnNodeBase* m_apProjectors[VN_PROJECTOR_STACK_CAPACITY] = {};
    uint32_t m_uiTop = 0;
};

// ---------------------------------------------------------------------------
// Camera manager

class VnCameraServices
{
public:
    virtual ~VnCameraServices() = default;
    // The installed provider, or this stand-in: VnSeams::Cameras() as the game, app/ and script/ spell it.
    static VnCameraServices& GetInstance();
    // The camera manager's current camera, or null. Its world matrices are
    // those of the transform node.
    virtual VnSgTransformNode* GetCurrentCamera() { return nullptr; }
    // Full field-of-view angles in degrees.
    virtual float GetHorizFov(const VnSgTransformNode*) { return 0.0f; }
    virtual float GetVertFov(const VnSgTransformNode*) { return 0.0f; }
    // The planes (a, b, c, d; inner side where a x + b y + c z + d >= 0) of the
    // camera's view volume of the current frame; null with a count of 0 when it has none.
    virtual const VnVector4* GetFrustumPlanes(const VnSgTransformNode* pCamera, uint32_t& uiCount);
    // Sets bits of the camera manager's mode word (the application sets 2 as it starts the game).
    virtual void SetModeBits(uint32_t) {}
};

// ---------------------------------------------------------------------------
// Window manager

class VnWindowServices
{
public:
    virtual ~VnWindowServices() = default;
    // The installed provider, or this stand-in: VnSeams::Windows() as the game, app/ and script/ spell it.
    static VnWindowServices& GetInstance();
    // Adds the scene to the scene list of the window manager's window of that
    // name ("VnDefaultWindow", "OverlayWindow").
    virtual void AddSceneToWindow(const char*, VnNodeBase*) {}
    // Every window drops the scene from its scene list.
    virtual void RemoveSceneFromWindows(VnNodeBase*) {}
    // Queues a node for the frame step's world-matrix recomputation after the
    // update walk, and a node for its late update.
    virtual void AppendTransformUpdate(VnNodeBase*) {}
    virtual void AppendLateUpdate(VnNodeBase*) {}

    // What the application's main loop and window handling ask of the window manager.
    // Window manager slot 128: the managers' update loop, the scene, the windows, the end of frame.
    virtual void FrameStep() {}
    // Slot 107: every window's render lists are emptied.
    virtual void ClearAllLists() {}
    virtual void RequestReset(int) {}
    virtual void SetSwitchAllowed(int) {}
    // Slot 119: presents at once; the not-ready value or the present's result.
    virtual int PresentNow() { return 0; }
    // Non-zero while the device is windowed (not full screen).
    virtual int IsWindowed() { return 1; }
    // Asks the device to go windowed at its next check; answers whether it is
    // windowed now. Only flags are set, so a crash report may call it.
    virtual int RequestWindowed() { return 1; }
};

// ---------------------------------------------------------------------------
// Debug and editor overlay (the "ROS" manager)

class VnOverlayServices
{
public:
    virtual ~VnOverlayServices() = default;
    // The installed provider, or this stand-in: VnSeams::Overlay() as the game, app/ and script/ spell it.
    static VnOverlayServices& GetInstance();
    // Overlay slot 118: non-zero while the overlay is on.
    virtual int IsActive() { return 0; }
    // Overlay slot 126: the node's last reference is gone; stop showing or referring to it.
    virtual void ForgetNode(VnNodeBase*) {}
    // Overlay slot 122, its 3D text layer: draws the text at the world position
    // in the colour (alpha in the top byte, then red, green, blue) for the current frame.
    virtual void DrawText3D(uint32_t, const VnVector4&, int, const char*, int, int) {}
    // Its screen text: the text at the screen position (x, y in pixels; z the
    // depth) in the colour, with the overlay's style (a size), and a key (-1: none).
    virtual void DrawScreenText(uint32_t, const VnVector4&, int, const char*, int) {}
    // Overlay slot 37: draws the overlay into the current window (the frame step's last window step).
    virtual void Render() {}
    // The overlay's per-frame word goes back to 0 at the end of the frame step.
    virtual void ClearFrameWord() {}
};

// ---------------------------------------------------------------------------
// Animator: the node (class id "VAMS") that drives transform nodes through
// channels. The animation subsystem's animator node implements this beside
// its node base; transform nodes reach it with VnAnimatorAccess::FromNode.

class VnAnimatorAccess
{
public:
    virtual ~VnAnimatorAccess() = default;
    // The definition's 32-bit channel count and the 16-bit count beside it;
    // false (both 0) when the animator has no definition.
    virtual bool GetChannelCounts(uint32_t& uiChannelCount, uint32_t& uiSecondCount) const;
    // Per-channel matrices of the buffer (update index), or null.
    virtual const VnMatrix44* GetChannelMatrices(uint32_t) const { return nullptr; }
    // Per-channel matrices whose rotation camera-facing nodes apply (render index), or null.
    virtual const VnMatrix44* GetFacingMatrices(uint32_t) const { return nullptr; }
    // The skin matrix of a bone for the buffer: the inverse bind matrix times
    // the channel matrix for a bone below the channel count, else the identity.
    // False when the node cannot skin (the identity is written).
    virtual bool GetSkinMatrix(uint32_t uiBone, uint32_t uiBuffer, VnMatrix44& out) const;
    // The flags word and the visibility word of a channel record of the
    // buffer; 0 when there is no such record.
    virtual int GetChannelRecordWords(uint32_t uiBuffer, uint32_t uiChannel, uint32_t& uiFlags,
                                      uint32_t& uiVisibility) const;
    // The twenty slots of a channel record of the buffer (slot 7 is the mask
    // word); 0 (nothing written) when there is no such record.
    virtual int GetChannelRecordSlots(uint32_t, uint32_t, float[20]) const { return 0; }

    // The morph-target weights of the buffer (update index) and their count;
    // null (count 0) when the animator drives no morph targets.
    virtual const float* GetMorphWeights(uint32_t, uint32_t& uiCount) const
    {
        uiCount = 0;
        return nullptr;
    }

    // Runs the animator's attribute bindings of the node's binding channel on
    // the node; nothing when the animator has no bindings for it.
    virtual void ApplyNodeChannel(VnSgTransformNode*) {}

    // The animator's own box (minimum, maximum) in the space of the node it
    // poses; the empty box (1e6 above -1e6) when it keeps none.
    virtual void GetOwnBox(VnVector4& vMin, VnVector4& vMax) const
    {
        vMin = VnVector4(1000000.0f, 1000000.0f, 1000000.0f, 0.0f);
        vMax = VnVector4(-1000000.0f, -1000000.0f, -1000000.0f, 0.0f);
    }

    // The animator interface of a node, or null when the node is no animator.
    static VnAnimatorAccess* FromNode(VnNodeBase* pNode);
};

// Channel record flag: the record carries visibility (bit 0 of its visibility word).
inline constexpr uint32_t VN_ANIM_RECORD_HAS_VISIBILITY = 0x40000u;
