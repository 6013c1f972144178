// A level stepped between the program's frames with the test's own fixed
// delta (the program's clock runs in real time): while this lives it is the
// frame and window seams, and each Step is a frame as the window manager runs
// one (the tree's update, the transforms it queued, then the late updates it
// asked for). The seams before come back when it goes.
#pragma once

#include <vector>

#include "core/scene/VnSgNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestFrameServices.h"

class VnTestLevelFrames : public VnWindowServices
{
public:
    explicit VnTestLevelFrames(float fDelta)
    {
        m_frames.m_fDelta = fDelta;
        m_pPrevFrame = VnSeams::SetFrame(&m_frames);
        m_pPrevWindows = VnSeams::SetWindows(this);
    }
    ~VnTestLevelFrames() override
    {
        VnSeams::SetFrame(m_pPrevFrame);
        VnSeams::SetWindows(m_pPrevWindows);
    }
    VnTestLevelFrames(const VnTestLevelFrames&) = delete;
    VnTestLevelFrames& operator=(const VnTestLevelFrames&) = delete;

    void AppendLateUpdate(VnNodeBase* pNode) override { m_late.push_back(pNode); }

    void Step(VnSgNode& scene)
    {
        ++m_frames.m_uiFrame;
        scene.UpdateTree(VN_UPDATE_MASK);
        VnTestFinishFrame(m_frames, m_late);
    }

private:
    VnTestFrameServices m_frames;
    std::vector<VnNodeBase*> m_late;
    VnFrameServices* m_pPrevFrame = nullptr;
    VnWindowServices* m_pPrevWindows = nullptr;
};
