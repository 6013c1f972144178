// Activation states the sleeping pass must leave alone.

#include <gtest/gtest.h>

#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "tests/support/engine/VnTestMaths.h"

namespace
{
// Switches its simulation off when it first hears of a contact, in the
// middle of a step it takes part in.
class SwitchesOff : public VnSgRigidBodyNode
{
public:
    void OnContactManifold(VnContactManifold& m) override
    {
        VnSgRigidBodyNode::OnContactManifold(m);
        if (!bDone) SetActivationState(VN_ACTIVATION_DISABLED);
        bDone = true;
    }
    bool bDone = false;
};
} // namespace

// A body switched off during a step while it touches a body that stays awake
// keeps its state: the sleeping pass puts a wish to sleep of a switched-off
// body to no use, and never wakes it. With no delay nothing wishes to sleep,
// and it is made active like every other body.
TEST(PhysicsSleeping, ABodySwitchedOffBesideAnAwakeOneStaysOff)
{
    const struct
    {
        float fDelay;
        uint32_t uiExpected;
    } cases[] = {{2.0f, VN_ACTIVATION_DISABLED}, {0.0f, VN_ACTIVATION_ACTIVE}};
    for (const auto& c : cases) {
        VnPhysicsManager manager;
        manager.SetSleepDelay(c.fDelay);
        SwitchesOff off;
        VnSgRigidBodyNode mover;
        for (VnSgRigidBodyNode* p : {static_cast<VnSgRigidBodyNode*>(&off), &mover}) {
            p->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
            p->motionFlags = 0; // floats: no gravity
        }
        off.SetWorldTransform(VnTestTranslation(0, 0, 0));
        mover.SetWorldTransform(VnTestTranslation(0.95f, 0, 0)); // 5 cm into it
        manager.AddBody(&off);
        manager.AddBody(&mover);
        mover.SetLinearVelocity(VnVector4(0, 0, 2)); // far above the rest threshold
        manager.Step(1.0f / 60.0f);
        ASSERT_TRUE(off.bDone) << "delay " << c.fDelay << ": the two never touched";
        EXPECT_EQ(mover.GetActivationState(), VN_ACTIVATION_ACTIVE) << "delay " << c.fDelay;
        EXPECT_EQ(off.GetActivationState(), c.uiExpected) << "delay " << c.fDelay;
        manager.RemoveBody(&off);
        manager.RemoveBody(&mover);
    }
}
