// VnCameraManager (class id VCAM): owns every camera definition and instance,
// creates cameras on request, keeps the nine named default cameras, holds the
// active camera through which the current window renders (the debug camera
// stands in for it while debug-camera mode is on), and owns the one camera
// shake that perturbs every camera's view.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnRandom.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraNode.h"

// The shake record: a small random rotation and translation, made at most once
// per clock frame. Offsets lie between 0 and the amplitudes (a push, not a
// wobble around the rest pose).
class VnCameraShake
{
public:
    // A new offset when the clock runs and its frame counter moved on: 1; else 0.
    int Step(bool bPaused, uint32_t uiFrameCounter);
    // At rest: stamp -1, identity, amplitudes 0.
    void Reset();

    int32_t m_iFrameStamp = -1;
    VnMatrix44 m_Matrix = VnMatrix44::MakeIdentity();
    VnVector4 m_vRotationAmplitudes{0.0f, 0.0f, 0.0f, 0.0f}; // degrees about x, y, z
    VnVector4 m_vTranslationAmplitudes{0.0f, 0.0f, 0.0f, 0.0f};

private:
    // A draw of the engine's generator turned into 0 .. 0.999.
    static float Draw() { return static_cast<float>(VnRandom::GetInstance().NextUInt32() % 1000u) / 1000.0f; }
};

// Mode bits.
enum VnCameraMode : uint32_t
{
    VN_CAMERA_MODE_DEBUG = 1u << 0,
    VN_CAMERA_MODE_NO_BOX_CULLING = 1u << 2,
    VN_CAMERA_MODE_DEBUG_DRAW = 1u << 3, // the overlay's Shift+F3 switch
};

inline constexpr uint32_t VN_CUT_SCENE_CAMERAS = 5;

// The stored size kept in the manager's type record.
constexpr uint32_t VN_CAMERA_MANAGER_OBJECT_SIZE = 368;

class VnCameraManager : public VnManagerBase, public VnCameraServices
{
    VN_DECLARE_TYPE(VnCameraManager)

public:
    VnCameraManager();
    // Releases the camera references, the last field first.
    ~VnCameraManager() override;
    static VnManagerBase* ms_pInstance;
    // The registered singleton, else the one most recently opened.
    static VnCameraManager* GetInstance();

    // --- node and manager operations overridden ---
    // slot 2: icons and category
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slot 6: releases the cameras it holds, unlinking the debug and default cameras
    void Cleanup() override;
    // slot 20
    int OnInit() override { return CreateDefaultCameras(); }
    // slot 40: one shake step
    void Update() override;
    // slot 73: joins the per-frame update list and serves the core's camera queries
    int Open() override;
    // slot 75
    int Close() override;

    // --- camera manager operations ---
    // slot 107: a new camera in this manager's instance list
    virtual void CreateCamera(VnTNodeRef<VnSgCameraNode>& out);
    // slot 108
    virtual VnTNodeRef<VnSgCameraNode>* GetActiveCameraRef() { return &m_active; }
    // slot 109
    virtual void SetActiveCamera(VnSgCameraNode* pCamera);
    // slot 110
    virtual void SetDebugCameraMode(int iOn);
    // slot 111
    virtual int IsDebugCameraMode() { return (m_uiMode & VN_CAMERA_MODE_DEBUG) ? 1 : 0; }
    // The debug, default, test and cut-scene cameras; 1.
    int CreateDefaultCameras();
    // Unlinks from their parents the cameras under the node (every camera with
    // a parent when null); every camera forgets its current area.
    void ReleaseCameras(VnNodeBase* pNode);

    // --- the core's camera queries ---
    VnSgTransformNode* GetCurrentCamera() override { return m_active.Get(); }
    float GetHorizFov(const VnSgTransformNode* pCamera) override;
    float GetVertFov(const VnSgTransformNode* pCamera) override;
    const VnVector4* GetFrustumPlanes(const VnSgTransformNode* pCamera, uint32_t& uiCount) override;
    // --- the application's ---
    void SetModeBits(uint32_t uiBits) override { m_uiMode |= uiBits; }

    // --- fields ---
    VnSgCameraNode* GetActiveCamera() const { return m_active.Get(); }
    VnSgCameraNode* GetDebugCamera() const { return m_debug.Get(); }
    VnSgCameraNode* GetDefaultCamera() const { return m_default.Get(); }
    VnSgCameraNode* GetUserTestCamera() const { return m_userTest.Get(); }
    VnSgCameraNode* GetCutSceneCamera(uint32_t i) const
    {
        return i < VN_CUT_SCENE_CAMERAS ? m_aCutScene[i].Get() : nullptr;
    }
    VnCameraShake& GetShake() { return m_shake; }
    uint32_t GetMode() const { return m_uiMode; }
    void SetMode(uint32_t ui) { m_uiMode = ui; }

private:
    VnTNodeRef<VnSgCameraNode> m_active;
    VnTNodeRef<VnSgCameraNode> m_debug;
    VnTNodeRef<VnSgCameraNode> m_default;
    VnTNodeRef<VnSgCameraNode> m_userTest;
    VnTNodeRef<VnSgCameraNode> m_aCutScene[VN_CUT_SCENE_CAMERAS];
    VnCameraShake m_shake;
    uint32_t m_uiMode = 0;
};
