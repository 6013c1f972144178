// A window manager for tests and benchmarks that run without the Direct3D
// window manager: the device counts as ready (or not, as the test says), and
// with a log its present, frame flip and every window's steps are recorded.
// Its windows are VnTestWindow nodes.
#pragma once

#include <string>

#include "core/object/VnNodeRef.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/support/engine/VnTestRenderSeams.h"

// A window whose update, render, job and device steps go to the log.
class VnTestWindow : public VnSgWindowNode
{
public:
    explicit VnTestWindow(VnTestRenderLog* pLog) : m_pLog(pLog) {}
    void Update() override
    {
        Note("window.update");
        VnSgWindowNode::Update();
    }
    void Render() override
    {
        Note("window.render");
        VnSgWindowNode::Render();
    }
    void RunJob(void* pContext) override
    {
        Note("window.job");
        VnSgWindowNode::RunJob(pContext);
    }
    void BeginDevicePass() override { Note("device.begin"); }
    void EndDevicePass() override { Note("device.end"); }
    void ApplyClearAndEye() override { Note("device.pass"); }
    void BeginOcclusionQuery() override { Note("query.begin"); }
    uint32_t EndOcclusionQuery() override
    {
        Note("query.end");
        return m_uiNextQueryResult++;
    }
    uint32_t m_uiNextQueryResult = 100;

    // The window as a case of a drawing test has it: its shadow-map flag as in uiWindowFlags, post effects allowed,
    // then the base flags given.
    void SetCase(uint32_t uiWindowFlags, uint32_t uiBaseFlags)
    {
        SetFlags(uiWindowFlags, VN_WF_SHADOW_MAP);
        ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);
        SetBaseFlagBits(uiBaseFlags);
    }

private:
    void Note(const char* pcStep)
    {
        if (m_pLog) m_pLog->Add(std::string(pcStep) + ":" + (GetName() ? GetName() : "NoName"));
    }
    VnTestRenderLog* m_pLog;
};

class VnTestWindowManager : public VnWindowManagerBase
{
public:
    explicit VnTestWindowManager(VnTestRenderLog* pLog = nullptr) : m_pLog(pLog) {}
    int IsDeviceReady() override { return m_iReady; }
    int IsDisplayReady() override { return m_iReady; }
    void Present() override
    {
        if (m_pLog) m_pLog->Add("present");
        VnWindowManagerBase::Present();
    }
    void OnFrameFlip() override
    {
        if (m_pLog) m_pLog->Add("flip");
        VnWindowManagerBase::OnFrameFlip();
    }
    VnSgWindowNode* CreateWindowNode() override { return new VnTestWindow(m_pLog); }
    void BeforeEffectPass() override
    {
        if (m_pLog) m_pLog->Add("hook.before");
    }
    void AfterEffectPass() override
    {
        if (m_pLog) m_pLog->Add("hook.after");
    }

    int m_iReady = 1;

private:
    VnTestRenderLog* m_pLog;
};

// While it lives, a VnTestWindowManager is the window manager (the one before comes back after); its current and
// rendering windows are let go before it is.
class VnTestStandInWindows
{
public:
    VnTestStandInWindows() : m_pSaved(VnWindowManagerBase::ms_pInstance), m_pWindows(new VnTestWindowManager())
    {
        m_pWindows->AddRef();
        VnWindowManagerBase::ms_pInstance = m_pWindows;
    }
    ~VnTestStandInWindows()
    {
        m_pWindows->SetCurrentWindow(nullptr);
        m_pWindows->SetRenderingWindow(nullptr);
        VnWindowManagerBase::ms_pInstance = m_pSaved;
        m_pWindows->ReleaseRef();
    }
    VnTestStandInWindows(const VnTestStandInWindows&) = delete;
    VnTestStandInWindows& operator=(const VnTestStandInWindows&) = delete;
    VnTestWindowManager* Get() const { return m_pWindows; }
    // A window of the stand-in's own (the same at every call), without a log, made the current one.
    VnTestWindow* CurrentWindow()
    {
        if (!m_window) m_window = new VnTestWindow(nullptr);
        m_pWindows->SetCurrentWindow(m_window.Get());
        return m_window.Get();
    }

private:
    VnManagerBase* m_pSaved;
    VnTestWindowManager* m_pWindows;
    VnTNodeRef<VnTestWindow> m_window;
};
