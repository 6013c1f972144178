// The actor's reference cast, which the saved game's loading uses to find an act's actors among its nodes: the
// destination counts the node only when it is an actor.
#include <gtest/gtest.h>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"

namespace
{
class ActorCastRef : public VnTestActorRoomFixture
{};
} // namespace

TEST_F(ActorCastRef, TheDestinationHoldsTheNodeOnlyWhenItIsAnActor)
{
    VnTNodeRef<VnSgActorNode> destination;
    const VnNodeRef hero(m_pHero);
    EXPECT_EQ(&destination, &VnSgActorNode::CastRef(hero, destination));
    EXPECT_EQ(m_pHero, destination.Get());
    // Another kind of node, and none, leave it null (the actor it held let go).
    const VnNodeRef entity(m_pHero->GetEntityTransform());
    ASSERT_NE(nullptr, entity.Get());
    EXPECT_EQ(nullptr, VnSgActorNode::CastRef(entity, destination).Get());
    destination = m_pHero;
    EXPECT_EQ(nullptr, VnSgActorNode::CastRef(VnNodeRef(), destination).Get());
}
