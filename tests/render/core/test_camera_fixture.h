// The movie tests' fresh registry with the core, platform and renderer-core types, the camera
// manager opened with its default cameras, and fakes of the frame services,
// the window manager's camera services and an animator with camera channels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/seams/VnCameraWindowServices.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraChannelAccess.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "test_movie_fixture.h"
#include "tests/support/engine/VnTestFrameServices.h"

namespace vncamtest
{
// Answers the window questions from public fields, which a test may change at any moment, and
// keeps the queued cameras for the test to read back.
class FakeWindows : public VnCameraWindowServices
{
public:
    int CurrentWindowAllowsDebugCamera() override { return m_iAllowDebug; }
    void GetRenderTargetSize(uint32_t& w, uint32_t& h) override
    {
        w = m_uiTargetWidth;
        h = m_uiTargetHeight;
    }
    void GetBackBufferSize(uint32_t& w, uint32_t& h) override
    {
        w = m_uiBackWidth;
        h = m_uiBackHeight;
    }
    // Requests are only recorded, in call order; no camera is taken over or released here. The
    // entries are raw pointers and hold no reference, so a test must keep a camera alive for as
    // long as it looks at them.
    void QueueCameraTakeover(VnSgCameraNode* p) override { m_takeovers.push_back(p); }
    void QueueCameraRelease(VnSgCameraNode* p) override { m_releases.push_back(p); }
    int m_iAllowDebug = 1;
    // Both sizes have the same height over width, 600 / 800 = 480 / 640 = 0.75, so an aspect alone
    // cannot show which of them was asked for.
    uint32_t m_uiTargetWidth = 800, m_uiTargetHeight = 600;
    uint32_t m_uiBackWidth = 640, m_uiBackHeight = 480;
    std::vector<VnSgCameraNode*> m_takeovers, m_releases;
};

// An animator with two channels of identity matrices and scripted camera records.
class FakeAnimator : public VnSgNode, public VnAnimatorAccess, public VnCameraChannelAccess
{
    VN_DECLARE_TYPE(FakeAnimator)

public:
    FakeAnimator()
    {
        for (auto& buffer : m_aMatrices)
            for (auto& m : buffer) m.SetIdentity();
    }
    bool GetChannelCounts(uint32_t& uiCount, uint32_t& uiSecond) const override
    {
        // The count must agree with GetCameraChannelCount and with the second dimension of
        // m_aMatrices, as a caller may index the matrices up to it.
        uiCount = 2;
        uiSecond = 0;
        return true;
    }
    // The mask folds a buffer number of any size onto the two buffers, so 3 reads buffer 1. Facing
    // matrices are the same storage: a test that changes a channel matrix changes both.
    const VnMatrix44* GetChannelMatrices(uint32_t uiBuffer) const override { return m_aMatrices[uiBuffer & 1]; }
    const VnMatrix44* GetFacingMatrices(uint32_t uiBuffer) const override { return m_aMatrices[uiBuffer & 1]; }
    int GetChannelRecordWords(uint32_t, uint32_t, uint32_t& uiFlags, uint32_t& uiVisibility) const override
    {
        uiFlags = uiVisibility = 0;
        return 0;
    }
    uint32_t GetCameraChannelCount() const override { return 2; }
    int GetCameraChannelRecord(uint32_t, uint32_t uiChannel, VnCameraChannelRecord& out) const override
    {
        // A channel past the end leaves the output record untouched.
        if (uiChannel >= 2) return 0;
        out = m_aRecords[uiChannel];
        return 1;
    }
    void ApplyNodeChannel(VnSgTransformNode* pNode) override { m_Applied.push_back(pNode); }
    VnMatrix44 m_aMatrices[2][2];
    VnCameraChannelRecord m_aRecords[2];
    std::vector<VnSgTransformNode*> m_Applied;
};

class CameraTest : public vnmovietest::RegistryTest
{
protected:
    void AddTestTypes() override
    {
        VnTypeRecord::AddNodeType(&FakeAnimator::ms_pTypeRecord, "FakeAnimator", &VnSgNode::ms_pTypeRecord,
                                  VN_CLASSID("VAMS"), nullptr, 240, &FakeAnimator::CreateObject);
    }
    void SetUp() override
    {
        // The base class goes first because the manager needs its type registry. A fatal failure
        // in there only leaves that function, so it has to be asked for here before going on.
        RegistryTest::SetUp();
        if (HasFatalFailure()) return;
        // Exact in binary: blends end on the step that reaches their time.
        m_frame.m_fDelta = 1.0f / 64.0f;
        m_frame.m_uiFrame = 1;
        // The fakes are in place before Open and OnInit, so whatever these ask of the frame or the
        // windows already reaches them.
        VnSeams::SetFrame(&m_frame);
        VnSeams::SetCameraWindows(&m_windows);
        m_pManager = VnCameraManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        ASSERT_EQ(m_pManager->Open(), 1);
        ASSERT_EQ(m_pManager->OnInit(), 1);
    }
    void TearDown() override
    {
        // Undone in reverse: the manager is shut down while the fakes can still answer, and the
        // registry goes last.
        m_pManager->Cleanup();
        m_pManager->Close();
        VnSeams::RemoveCameraWindows(&m_windows);
        VnSeams::RemoveFrame(&m_frame);
        RegistryTest::TearDown();
    }
    // A camera of the manager, placed at the position looking along +z.
    VnTNodeRef<VnSgCameraNode> MakeCamera(float x = 0.0f, float y = 0.0f, float z = 0.0f)
    {
        VnTNodeRef<VnSgCameraNode> camera;
        m_pManager->CreateCamera(camera);
        camera->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        camera->GetLocalMatrixForEdit()->vTran.Set(x, y, z, 1.0f);
        // Without this the world matrix would not yet hold the position just written to the local
        // one.
        camera->UpdateWorldMatrix();
        return camera;
    }

    // VnSeams is given the addresses of these two members, so they have to stay in place until
    // TearDown has removed them.
    VnTestFrameServices m_frame;
    FakeWindows m_windows;
    VnCameraManager* m_pManager = nullptr;
};

// Only x, y and z are compared; a test that cares about w checks it itself. The tolerance is
// absolute, and 0 asks for exact values. A failure is reported at the lines in here, not at the
// caller's.
inline void ExpectVec(const VnVector4& a, float x, float y, float z, float fTol = 1e-4f)
{
    EXPECT_NEAR(a.x, x, fTol);
    EXPECT_NEAR(a.y, y, fTol);
    EXPECT_NEAR(a.z, z, fTol);
}
} // namespace vncamtest
