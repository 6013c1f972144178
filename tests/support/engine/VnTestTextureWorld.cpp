/*
 * Builds and takes down the global state a texture test runs on: registered types, a bound
 * recording device, renderer settings and caps, and an opened texture manager. SetUp goes from
 * types to device to manager; TearDown works backwards, manager first and device last.
 */
#include "tests/support/engine/VnTestTextureWorld.h"

#include "core/VnCoreTypes.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnDeviceStartup.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnRenderList.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/materials/VnTextureDevice.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestRecordingDevice.h"

void VnTestTextureWorld::SetUp()
{
    ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                                       VnRegisterRenderMaterialsTypes}),
              0);
    m_pDevice = VnTestMakeRecordingDevice(m_uiBackBufferWidth, m_uiBackBufferHeight);
    ASSERT_TRUE(m_pDevice);
    m_pDevice->Caps().m_uiMaxTextureWidth = 4096;
    m_pDevice->Caps().m_uiMaxTextureHeight = 4096;
    m_pDevice->Caps().m_uiTextureFilterCaps = VnGpuFilterCaps_MinAnisotropic;
    VnTextureDeviceBinding::SetDevice(m_pDevice.get());
    VnTextureDeviceBinding::Settings() = VnTextureSettings();
    VnGetRenderSettings().m_uiDetailLevel = 3;
    VnGetRenderCaps().m_uiMaxTextureSize = 4096;
    m_frame.m_uiFrame = 1;
    m_frame.m_fDelta = 0.25f;
    VnSeams::SetFrame(&m_frame);
    m_pManager = VnTextureManager::GetInstance();
    ASSERT_NE(m_pManager, nullptr);
    ASSERT_EQ(m_pManager->Open(), 1);
    ASSERT_EQ(m_pManager->OnInit(), 1);
    // Drops the calls recorded during start-up, so that a test sees only those it causes.
    m_pDevice->ClearCalls();
}

void VnTestTextureWorld::TearDown()
{
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the manager may still be
    // null here.
    if (m_pManager) {
        m_pManager->Close();
        m_pManager->Cleanup();
    }
    VnSeams::ResetAll();
    if (m_app) {
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
    }
    VnTestRegistryEnd(m_app.get());
    m_app.reset();
    // The binding was given a bare pointer, so it is cleared before m_pDevice destroys the device.
    VnTextureDeviceBinding::SetDevice(nullptr);
    VnGetRenderCaps().m_uiMaxTextureSize = 0;
    VnGetRenderSettings().m_uiDetailLevel = 3;
    m_pDevice.reset();
}
