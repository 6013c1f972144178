// The foes' speed: the Metramat carried while it waits (its walk follows the speed it is carried at in the
// clock's time) and the speed spring the Metraman leaves after its update.
#include <gtest/gtest.h>

#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnMetramatNodes.h"
#include "tests/support/engine/VnTestGuardRoomFixture.h"

namespace
{
using FoeSpeed = VnTestGuardRoomFixture;

// Frames of 1/32 s: carried 0.5 mm a frame is 0.016 m/s, above the 0.01 m/s at which the walk shows ("AnimDepth"
// 1); 0.2 mm a frame is 0.0064 m/s, at rest (0). The Metramat's own time scale changes neither.
TEST_F(FoeSpeed, TheWalkFollowsTheCarrySpeedInTheClocksTime)
{
    m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f;
    m_pRoom->Frames(2);
    m_pSentry->m_BehaviourMachine.Switch(BEHAVIOUR_WAIT, ACTOR_SWITCH_REPLACE);
    m_pRoom->Frames(2);
    VnSgTransformNode* pBody = m_pSentry->GetEntityTransform();
    ASSERT_TRUE(pBody);
    const struct
    {
        float fScale;
        float fStep;
        float fDepth;
    } cases[] = {{1.0f, 0.0005f, 1.0f}, {4.0f, 0.0005f, 1.0f}, {1.0f, 0.0002f, 0.0f}, {0.25f, 0.0002f, 0.0f}};
    for (const auto& c : cases) {
        m_pSentry->SetLocalTimeScale(c.fScale);
        for (int i = 0; i < 3; ++i) {
            pBody->GetLocalMatrixForEdit()->vTran.z -= c.fStep;
            pBody->MarkTransformTreeChanged(pBody, nullptr);
            m_pRoom->Frame();
        }
        EXPECT_FLOAT_EQ(c.fDepth, m_pSentry->Movement().GetAnimDepth()) << c.fScale << " " << c.fStep;
    }
}

// After each of its updates the Metraman's speed spring is left at stiffness 50, whether its speed changed or not
// (a change sets the stiffness from its acceleration or deceleration first).
TEST_F(FoeSpeed, TheMetramansSpeedSpringIsLeftAtStiffnessFifty)
{
    m_pRoom->Frames(2);
    for (const float fTarget : {0.0f, 1.0f}) {
        m_pGuard->Movement().SetSpeedSpringStiffness(7.0f);
        m_pGuard->Movement().SetTargetSpeed(fTarget);
        m_pRoom->Frame();
        EXPECT_FLOAT_EQ(50.0f, m_pGuard->Movement().GetSpeedSpring().m_fStrength) << fTarget;
    }
}
} // namespace
