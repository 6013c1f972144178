// Screen filters queue their one command per frame on their own render list,
// and only through their own gates: the window's no-post-effects flag (not
// for the overlay, the bloom filter, the motion blur and the gamma ramp), the
// effects manager's switch of each, and the debug switch that turns textures
// off. The bloom filter also marks the window as having drawn bloom input.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeRef.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "effects/postprocess/VnSgScreenPasses.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "tests/support/engine/VnTestStandIn.h"
#include "tests/support/engine/VnTestWindowManager.h"

namespace filterqueues
{
// A window manager whose display may be windowed (the gamma ramp is for the full screen only).
class Windows : public VnTestWindowManager
{
public:
    int IsWindowed() override { return m_iWindowed; }
    int m_iWindowed = 0;
};

class FilterQueues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pSavedWindows = VnWindowManagerBase::ms_pInstance;
        m_pSavedSfx = VnSfxManager::ms_pInstance;
        m_pWindows = new Windows();
        m_pWindows->AddRef();
        VnWindowManagerBase::ms_pInstance = m_pWindows;
        ASSERT_EQ(m_pWindows->Open(), 1);
        VnSfxManager::ms_pInstance = &m_sfx;
        m_window = new VnTestWindow(nullptr);
        m_pWindows->SetCurrentWindow(m_window.Get());
    }
    void TearDown() override
    {
        m_pWindows->SetCurrentWindow(nullptr);
        m_window = nullptr;
        m_pWindows->Close();
        VnWindowManagerBase::ms_pInstance = m_pSavedWindows;
        VnSfxManager::ms_pInstance = m_pSavedSfx;
        m_pWindows->ReleaseRef();
    }

    // A fresh pass for the frame, then the filter's render step: the lists on which its command landed.
    std::vector<int32_t> QueuedLists(VnSgNode& filter)
    {
        const uint32_t b = VnApplicationBase::GetUpdateIndex() & 1;
        m_window->EmptyPassList(b);
        m_window->AddPass(0, 0, 1.0f, 0, 0);
        filter.Render();
        std::vector<int32_t> lists;
        const VnWindowPass* pPass = m_window->GetLastPass(b);
        if (!pPass) return lists;
        for (int32_t i = 0; i < VN_RENDER_LIST_COUNT; ++i)
            for (const VnRenderCommand* p = pPass->m_lists.m_apHead[i]; p; p = p->m_pNext)
                if (p->m_pNode == &filter) lists.push_back(i);
        return lists;
    }

    VnManagerBase* m_pSavedWindows = nullptr;
    VnManagerBase* m_pSavedSfx = nullptr;
    Windows* m_pWindows = nullptr;
    VnSfxManager m_sfx;
    VnTNodeRef<VnTestWindow> m_window;
};

struct Filter
{
    const char* pcName;
    std::function<VnSgNode*()> make;
    int32_t iList;
    uint32_t VnSfxManager::*pSwitch; // null: no switch of its own
    bool bWithoutPostEffects;        // queued in a window without post effects
    bool bTexturesOff;               // queued with textures off
};

const Filter kFilters[] = {
    {"bloom", [] { return new VnSgBloom(); }, VN_RL_PRE_DOF, &VnSfxManager::m_uiEnableBloom, false, false},
    {"bloom filter", [] { return new VnSgBloomFilter(); }, VN_RL_POST_ACCUMULATE,
     &VnSfxManager::m_uiEnableAdaptiveBloom, true, true},
    {"glow", [] { return new VnSgGlow(); }, VN_RL_PRE_DOF, nullptr, false, false},
    {"overlay", [] { return new VnSgFilterOverlay(); }, VN_RL_POST_POST_PROC, nullptr, true, true},
    {"HSV", [] { return new VnSgFilterHSV(); }, VN_RL_POST_POST_PROC, &VnSfxManager::m_uiEnableHSVFilter, false, false},
    {"gamma", [] { return new VnSgGammaCorrection(); }, VN_RL_POST_PROC, &VnSfxManager::m_uiEnableAdaptiveGamma, true,
     true},
    {"accumulate", [] { return new VnSgAccumulate(); }, VN_RL_PRE_DOF, &VnSfxManager::m_uiEnableAccumulate, false,
     false},
    {"output scaler", [] { return new VnSgOutputScaler(); }, VN_RL_POST_POST_PROC, nullptr, false, true},
    {"adaptive glare", [] { return new VnSgAdaptiveGlare(); }, VN_RL_POST_ACCUMULATE,
     &VnSfxManager::m_uiEnableAdaptiveGlare, false, true},
    {"HDR", [] { return new VnSgHDR(); }, VN_RL_DOF, &VnSfxManager::m_uiEnableHDR, false, true},
    {"god rays", [] { return new VnSgGodRays(); }, VN_RL_POST_DOF, &VnSfxManager::m_uiEnableGodRays, false, true},
    {"motion blur", [] { return new VnSgMotionBlur(); }, VN_RL_PRE_POST_PROC, &VnSfxManager::m_uiEnableBlur, true,
     false},
};
} // namespace filterqueues

using namespace filterqueues;

TEST_F(FilterQueues, EachFilterQueuesOnItsListOnlyThroughItsGates)
{
    for (const Filter& f : kFilters) {
        SCOPED_TRACE(f.pcName);
        VnTNodeRef<VnSgNode> filter(f.make());
        const std::vector<int32_t> once = {f.iList}, none = {};
        EXPECT_EQ(QueuedLists(*filter), once) << "plain window";

        m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
        EXPECT_EQ(QueuedLists(*filter), f.bWithoutPostEffects ? once : none) << "no post effects";
        m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);

        m_pWindows->m_uiRenderDebugWord = 2;
        EXPECT_EQ(QueuedLists(*filter), f.bTexturesOff ? once : none) << "textures off";
        m_pWindows->m_uiRenderDebugWord = 0;

        if (f.pSwitch) {
            m_sfx.*f.pSwitch = 0;
            EXPECT_EQ(QueuedLists(*filter), none) << "its switch off";
            m_sfx.*f.pSwitch = 1;
        }
        // Any other switch off leaves it queued.
        for (const Filter& other : kFilters) {
            if (!other.pSwitch || other.pSwitch == f.pSwitch) continue;
            m_sfx.*other.pSwitch = 0;
            EXPECT_EQ(QueuedLists(*filter), once) << "the switch of " << other.pcName << " off";
            m_sfx.*other.pSwitch = 1;
        }
        EXPECT_EQ(QueuedLists(*filter), once) << "plain window again";
    }
}

// Without an effects manager nothing that needs a switch is queued.
TEST_F(FilterQueues, FiltersWithASwitchNeedTheEffectsManager)
{
    VnSfxManager::ms_pInstance = nullptr;
    for (const Filter& f : kFilters) {
        VnTNodeRef<VnSgNode> filter(f.make());
        EXPECT_EQ(QueuedLists(*filter).size(), f.pSwitch ? 0u : 1u) << f.pcName;
    }
}

// The gamma ramp is queued for a full-screen display only.
TEST_F(FilterQueues, TheGammaRampIsQueuedOnlyForAFullScreenDisplay)
{
    VnTNodeRef<VnSgNode> gamma(new VnSgGammaCorrection());
    m_pWindows->m_iWindowed = 1;
    EXPECT_TRUE(QueuedLists(*gamma).empty());
    m_pWindows->m_iWindowed = 0;
    EXPECT_EQ(QueuedLists(*gamma).size(), 1u);
}

// The bloom filter marks the window that it queued into as having bloom input, which the bloom's pass then
// takes (and clears); nothing is marked while its switch is off.
TEST_F(FilterQueues, TheBloomFilterMarksItsWindowsBloomInput)
{
    VnTNodeRef<VnSgNode> filter(new VnSgBloomFilter());
    m_window->SetFlags(0, VN_WF_BLOOM_DRAWN);
    m_sfx.m_uiEnableAdaptiveBloom = 0;
    QueuedLists(*filter);
    EXPECT_EQ(m_window->GetFlags() & VN_WF_BLOOM_DRAWN, 0u);
    m_sfx.m_uiEnableAdaptiveBloom = 1;
    m_window->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    QueuedLists(*filter);
    EXPECT_EQ(m_window->GetFlags() & VN_WF_BLOOM_DRAWN, VN_WF_BLOOM_DRAWN);
    m_window->ClearBaseFlagBits(VN_BF_NO_POST_EFFECTS);

    // The bloom's pass in that window takes the mark; without a render target it draws nothing.
    VnTNodeRef<VnSgBloom> bloom(new VnSgBloom());
    bloom->PrepareRender();
    EXPECT_EQ(m_window->GetFlags() & VN_WF_BLOOM_DRAWN, 0u);
}

// The depth of field tells through bit 9 of the render flags word whether its last blur count had passes: a count
// above 0 sets it, 0 clears it and a negative count leaves it, each time the count then goes back to 5; nothing
// changes without an active camera.
TEST_F(FilterQueues, TheDepthOfFieldMarksWhetherItsBlurHadPasses)
{
    VnCameraManager cameras;
    VnTestStandIn standIn(VnCameraManager::ms_pInstance, &cameras);
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    VnTNodeRef<VnSgDOF> dof(new VnSgDOF());
    const struct
    {
        int32_t iPasses;
        uint32_t uiWordBefore, uiWordAfter;
        bool bCamera;
    } rows[] = {
        {3, 0x1u, 0x201u, true}, {1, 0x200u, 0x200u, true}, {0, 0x205u, 0x5u, true},    {-1, 0x200u, 0x200u, true},
        {-1, 0x0u, 0x0u, true},  {3, 0x0u, 0x0u, false},    {0, 0x200u, 0x200u, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.iPasses << " " << row.uiWordBefore << " " << row.bCamera);
        cameras.SetActiveCamera(row.bCamera ? camera.Get() : nullptr);
        m_pWindows->m_uiRenderDebugWord = row.uiWordBefore;
        dof->m_iBlurPasses = row.iPasses;
        dof->Render();
        EXPECT_EQ(m_pWindows->m_uiRenderDebugWord, row.uiWordAfter);
        EXPECT_EQ(dof->m_iBlurPasses, row.bCamera ? 5 : row.iPasses);
    }
    cameras.SetActiveCamera(nullptr);
    m_pWindows->m_uiRenderDebugWord = 0;
}
