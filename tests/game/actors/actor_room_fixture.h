// The actor room's fixture: the hero actor bound to its figure, its body and the box beside it,
// with the builders its tests share (a tree of entities below the figure, the fade's cue node).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/maths/VnQuaternion.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/actors/VnActorVisibility.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestCameraEye.h"
#include "tests/support/engine/VnTestCountingTriggers.h"
#include "tests/support/engine/VnTestPointNode.h"
#include "tests/support/host/VnTestLogCapture.h"

class ActorRoom : public VnTestActorRoomFixture
{
protected:
    void SetUp() override
    {
        VnTestActorRoomFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pBody = VnNodeAs<VnSgEntityNode>(m_pRoom->Find("HeroBody:0"));
        m_pBox = VnNodeAs<VnSgEntityNode>(m_pRoom->Find("Box:0"));
        ASSERT_TRUE(m_pBody && m_pBox);
        // Frames bring the world matrices up to date in both buffers.
        m_pRoom->Frame();
        m_pRoom->Frame();
    }
    void TearDown() override { m_pRoom.reset(); }

    // The interactable the room's game offers for an entity (the same one on every ask).
    VnTestInteractable* Offered(const VnNodeBase* pEntity) { return m_pRoom->m_services.InteractableOf(pEntity); }

    // Entities below the figure: a joint that draws nothing, a hand under it and a ring under the hand.
    struct FigureTree
    {
        VnTNodeRef<VnSgTransformNode> joint;
        VnTNodeRef<VnSgEntityNode> hand, ring;
    };
    FigureTree GrowFigureTree()
    {
        FigureTree tree{VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode()),
                        VnTNodeRef<VnSgEntityNode>(new VnSgEntityNode()),
                        VnTNodeRef<VnSgEntityNode>(new VnSgEntityNode())};
        m_pBody->AddChild(tree.joint.Get());
        tree.joint->AddChild(tree.hand.Get());
        tree.hand->AddChild(tree.ring.Get());
        return tree;
    }

    // The node "Kiri_Fade" that the fades trigger, held where a search by name finds it; null when it cannot be.
    static VnTNodeRef<VnTestCountingTriggers<VnSgNode>> AddFadeCue()
    {
        VnTNodeRef<VnTestCountingTriggers<VnSgNode>> cue(new VnTestCountingTriggers<VnSgNode>());
        cue->SetName("Kiri_Fade");
        VnManagerBase* pHolder = VnApplicationBase::GetInstance()->GetFirstManager();
        if (!pHolder || pHolder->AddSgNode(cue.Get()) != 1) cue.Release();
        return cue;
    }

    VnSgEntityNode* m_pBody = nullptr;
    VnSgEntityNode* m_pBox = nullptr;
};

inline void ExpectRow(const VnVector4& row, float x, float y, float z, const char* pcRow)
{
    EXPECT_NEAR(x, row.x, 2e-4f) << pcRow;
    EXPECT_NEAR(y, row.y, 2e-4f) << pcRow;
    EXPECT_NEAR(z, row.z, 2e-4f) << pcRow;
}
