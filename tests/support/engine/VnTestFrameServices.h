// The frame services that scene-graph and node tests install in place of the
// platform's application: a frame delta, counter and local time the test sets,
// and the transform nodes queued for recomputation, in order.
//
//   VnTestFrameServices m_frame;                 // a fixture member
//   VnSeams::SetFrame(&m_frame);                 // in SetUp
//   VnSeams::ResetAll();                         // in TearDown
#pragma once

#include <cstdint>
#include <vector>

#include "core/scene/VnSgNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"

class VnTestFrameServices : public VnFrameServices
{
public:
    float GetFrameDeltaTime() override { return m_fDelta; }
    uint32_t GetFrameCounter() override { return m_uiFrame; }
    void GetLocalDateTime(VnHostDateTime& out) override { out = m_now; }
    void AppendTransformUpdate(VnSgNode* pNode) override { m_transforms.push_back(pNode); }

    float m_fDelta = 0.0f;
    uint32_t m_uiFrame = 0;
    VnHostDateTime m_now;
    std::vector<VnSgNode*> m_transforms;
};

// The end of a frame after its update walk, as the window manager runs it: the transforms the walk queued are
// recomputed, then the late updates asked for (a late update may ask again for the next frame: this frame's run).
inline void VnTestFinishFrame(VnTestFrameServices& frames, std::vector<VnNodeBase*>& late)
{
    for (VnSgNode* pNode : frames.m_transforms) {
        pNode->UpdateWorldMatrix();
        pNode->OnTransformUpdated();
    }
    frames.m_transforms.clear();
    std::vector<VnNodeBase*> nodes;
    nodes.swap(late);
    for (VnNodeBase* pNode : nodes) pNode->LateUpdate();
}
