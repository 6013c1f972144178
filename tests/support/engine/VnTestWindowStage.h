// The stage of tests that run windows without the Direct3D window manager:
// an application whose cached managers come from the test's registry, the
// camera manager opened with its default cameras, and a VnTestWindowManager
// installed as the window manager and opened. Close takes it all down in the
// order the managers need; the fixture then forgets the cached managers and
// ends its registry.
#pragma once

#include <gtest/gtest.h>

#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestWindowManager.h"

// The application with its cached managers filled from the registry.
class VnTestStageApplication : public VnApplication
{
public:
    void FillCached() { FillCachedManagers(); }
    // The managers are destroyed with the registry: nothing may reach them through the cache then.
    void ForgetCached()
    {
        for (VnManagerBase*& p : m_apCached) p = nullptr;
    }
};

class VnTestWindowStage
{
public:
    // After the registry's types are instantiated. True when both managers opened.
    bool Open(VnTestRenderLog* pLog)
    {
        m_pCameras = VnCameraManager::GetInstance();
        EXPECT_NE(m_pCameras, nullptr);
        if (!m_pCameras) return false;
        EXPECT_EQ(m_pCameras->Open(), 1);
        EXPECT_EQ(m_pCameras->OnInit(), 1);
        m_pSavedInstance = VnWindowManagerBase::ms_pInstance;
        m_pManager = new VnTestWindowManager(pLog);
        m_pManager->AddRef();
        VnWindowManagerBase::ms_pInstance = m_pManager;
        m_pManager->SetDefaultTargetSize(800, 600);
        const int iOpened = m_pManager->Open();
        EXPECT_EQ(iOpened, 1);
        return iOpened == 1;
    }
    // Before the registry ends; the seams are reset and the application's lists freed.
    void Close(VnApplication& rApp)
    {
        if (m_pManager) {
            m_pManager->Cleanup();
            m_pManager->Close();
            VnWindowManagerBase::ms_pInstance = m_pSavedInstance;
        }
        if (m_pCameras) {
            m_pCameras->Cleanup();
            m_pCameras->Close();
        }
        VnSeams::ResetAll();
        rApp.GetUpdateList().Free();
        rApp.GetFrameFlipList().Free();
        rApp.GetLateUpdateList().Free();
        if (m_pManager) m_pManager->ReleaseRef();
        m_pManager = nullptr;
        m_pCameras = nullptr;
    }

    VnCameraManager* m_pCameras = nullptr;
    VnTestWindowManager* m_pManager = nullptr;
    VnManagerBase* m_pSavedInstance = nullptr;
};
