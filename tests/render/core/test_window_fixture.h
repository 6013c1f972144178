// A fresh registry with the core, platform and renderer-core types, the
// application's managers made from it (not opened), the camera manager opened
// with its default cameras, a test window manager opened with its default and
// overlay windows, and recording stand-ins for every higher library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestRenderSeams.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/engine/VnTestWindowStage.h"

namespace vnwindowtest
{
// The application, with its cached managers filled from the registry and the
// input manager hidden on request.
class TestApplication : public VnTestStageApplication
{
public:
    VnManagerBase* GetInputManager() override { return m_bNoInput ? nullptr : VnApplication::GetInputManager(); }
    bool m_bNoInput = false;
};

// A node whose steps go to the log under its name.
class LogNode : public VnSgNode
{
public:
    LogNode(VnTestRenderLog& log, const char* pcName) : m_log(log) { SetName(pcName); }
    void Update() override { m_log.Add(std::string("update:") + GetName()); }
    void LateUpdate() override { m_log.Add(std::string("late:") + GetName()); }
    void UpdateWorldMatrix() override { m_log.Add(std::string("transform:") + GetName()); }
    void OnTransformUpdated() override { m_log.Add(std::string("notify:") + GetName()); }
    void PrepareRender() override { m_log.Add(std::string("node:") + GetName()); }
    void NoOp47(void* pA, void* pB) override
    {
        m_log.Add(std::string("occlusion:") + std::to_string(reinterpret_cast<uintptr_t>(pA)) + ":" +
                  std::to_string(reinterpret_cast<uintptr_t>(pB)));
    }

private:
    VnTestRenderLog& m_log;
};

// A manager of the update and late-update lists.
class LogManager : public VnManagerBase
{
public:
    explicit LogManager(VnTestRenderLog& log) : m_log(log) { SetName("LogManager"); }
    void Update() override { m_log.Add("managers"); }
    void LateUpdate() override { m_log.Add("late-managers"); }

private:
    VnTestRenderLog& m_log;
};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes}),
                  0);
        m_app->FillCached();
        m_seams.Install();
        VnSeams::SetFrame(m_app.get());
        ASSERT_TRUE(m_stage.Open(&m_seams.m_log));
        m_pCameras = m_stage.m_pCameras;
        m_pManager = m_stage.m_pManager;
        m_pSavedInstance = m_stage.m_pSavedInstance;
        ASSERT_EQ(m_pManager->OnInit(), 1);
        m_seams.m_log.Clear();
        SetUpWindows();
    }
    // A derived fixture's own set-up, reached only once the windows stand.
    virtual void SetUpWindows() {}
    void TearDown() override
    {
        m_stage.Close(*m_app);
        m_app->ForgetCached();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }

    VnSgWindowNode* DefaultWindow() const { return m_pManager->GetDefaultWindow(); }
    VnSgWindowNode* OverlayWindow() const { return m_pManager->GetOverlayWindow(); }
    // A new window of the manager in the window order.
    VnTNodeRef<VnSgWindowNode> MakeWindow(const char* pcName)
    {
        VnNodeRef node;
        m_pManager->NewWindow(node);
        VnTNodeRef<VnSgWindowNode> window(static_cast<VnSgWindowNode*>(node.Get()));
        window->SetName(pcName);
        window->OnInit();
        m_pManager->AddWindow(window);
        return window;
    }
    // A camera of the camera manager.
    VnTNodeRef<VnSgCameraNode> MakeCamera()
    {
        VnTNodeRef<VnSgCameraNode> camera;
        m_pCameras->CreateCamera(camera);
        return camera;
    }

    std::unique_ptr<TestApplication> m_app;
    VnTestRenderSeams m_seams;
    VnTestWindowStage m_stage;
    VnCameraManager* m_pCameras = nullptr;
    VnTestWindowManager* m_pManager = nullptr;
    VnManagerBase* m_pSavedInstance = nullptr;
};
} // namespace vnwindowtest
