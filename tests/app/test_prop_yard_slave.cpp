// The prop yard's Metraslave as a player meets it ("-Episode 0 -Act 4"): it patrols its square by its animations,
// and at each way point its walk plays out (the walk's depth released), it searches and stands, then walks on to the
// next. A walk that never let go of its depth would loop for ever and hold it at its first way point. Its script
// gives it the crate to keep an eye on: walking toward it, its head turns from where its neck points to the crate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "anim/VnAnimControllerNodes.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnMetraslaveNodes.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestSceneProgram.h"

namespace
{
// How far the actor's entity stands from (x, z), over the floor.
float FlatDistance(const VnSgActorNode& actor, float x, float z)
{
    const VnVector4 p = actor.GetEntityWorldMatrix().vTran;
    return std::hypot(p.x - x, p.z - z);
}

// The angle in degrees between two directions.
float Degrees(const VnVector4& a, const VnVector4& b)
{
    const float f = a.Dot3(b) / std::sqrt(a.LengthSq3() * b.LengthSq3());
    return std::acos(std::clamp(f, -1.0f, 1.0f)) * 57.29578f;
}

// Whether the state record's definition's name contains the text.
bool Plays(const VnAnimControllerState* pRecord, const char* pcName)
{
    return pRecord && pRecord->m_pDefinition && VnStrContainsNoCase(pRecord->m_pDefinition->GetNameOrNoName(), pcName);
}
} // namespace

TEST(PropYardSlave, TheMetraslaveWalksItsPatrolStoppingToSearchAtEachWayPoint)
{
    VnTestSceneProgram program(320, 180, "4", 0);
    ASSERT_TRUE(program.Start());
    program.Frames(2);
    auto* pSlave = VnNodeAs<Corvane_SgMetraslaveActorNode>(program.Find("Slave:0"));
    ASSERT_NE(pSlave, nullptr);
    VnSgAnimControllerNode* pController = pSlave->GetAnimController();
    ASSERT_NE(pController, nullptr);
    EXPECT_LT(FlatDistance(*pSlave, 18.0f, 6.0f), 0.5f);

    // Its route: (18, 6) to (18, 10), then on to (22, 10). Each frame notes what the controller plays.
    bool bReleasedWalk = false, bSearched = false, bFirstCorner = false;
    float fClosestToThird = 1e9f;
    const bool bReached = VnTestTickUntil(
        program.App(),
        [&] {
            for (VnAnimControllerState* p = pController->GetActiveHead(); p; p = p->m_pNext) {
                if (p->IsDepthReleased() && Plays(p, "_Walk")) bReleasedWalk = true;
                if (Plays(p, "_Search") && p->m_uiState == VN_AC_RUNNING) bSearched = true;
            }
            bFirstCorner = bFirstCorner || FlatDistance(*pSlave, 18.0f, 10.0f) < 0.8f;
            fClosestToThird = std::min(fClosestToThird, FlatDistance(*pSlave, 22.0f, 10.0f));
            return bFirstCorner && fClosestToThird < 0.8f;
        },
        std::chrono::seconds(150));
    EXPECT_TRUE(bFirstCorner);
    EXPECT_TRUE(bReached) << "closest to (22, 10): " << fClosestToThird;
    EXPECT_TRUE(bReleasedWalk);
    EXPECT_TRUE(bSearched);
    EXPECT_EQ(pSlave->m_BehaviourMachine.TopId(), BEHAVIOUR_PATROL);

    // On screen: hiding its body changes the picture where it walks.
    program.StopClock();
    program.Frames(4);
    const VnTestImage with = program.ReadBack();
    auto* pBody = VnNodeAs<VnSgNode>(program.Find("SlaveBody:0"));
    ASSERT_NE(pBody, nullptr);
    pBody->ClearBaseFlagBits(VN_BF_ENABLED);
    program.Frames(4);
    const VnTestImage without = program.ReadBack();
    pBody->SetBaseFlagBits(VN_BF_ENABLED);
    EXPECT_GT(VnTestCountChangedPixels(with, without, 0, 0, with.m_uiWidth, with.m_uiHeight, 16), 40u);
}

TEST(PropYardSlave, ItsHeadTurnsFromWhereItsNeckPointsToTheCrateItKeepsAnEyeOn)
{
    VnTestSceneProgram program(320, 180, "4", 0);
    ASSERT_TRUE(program.Start());
    program.Frames(2);
    auto* pSlave = VnNodeAs<Corvane_SgMetraslaveActorNode>(program.Find("Slave:0"));
    ASSERT_NE(pSlave, nullptr);
    ASSERT_NE(pSlave->m_iHeadChannel, -1);
    ASSERT_NE(pSlave->m_iNeckChannel, -1);
    VnSgAnimControllerNode* pController = pSlave->GetAnimController();
    ASSERT_NE(pController, nullptr);
    // Walking its first side, from (18, 6) to (18, 10), it faces the crate (20, 0, 20) within 10 degrees: the
    // look-at fades in over a second and the head points nearer the crate than the neck does. The crate's middle
    // stands 0.6 m up.
    const VnVector4 crate(20.0f, 0.6f, 20.0f, 0.0f);
    float fBest = 0.0f, fWeight = 0.0f;
    VnTestTickUntil(
        program.App(),
        [&] {
            const VnAnimControllerState* pHead = pController->GetActiveHead();
            if (Plays(pHead, "_Search")) return false; // the search turns the head by its animation
            fWeight = pSlave->Perception().GetLookAtWeight();
            if (fWeight < 0.9f) return false;
            const VnMatrix44 head = pSlave->GetChannelWorldMatrix(pSlave->m_iHeadChannel);
            const VnMatrix44 neck = pSlave->GetChannelWorldMatrix(pSlave->m_iNeckChannel);
            VnVector4 to = crate - head.vTran;
            to.w = 0.0f;
            fBest = std::max(fBest, Degrees(neck.vRowZ, to) - Degrees(head.vRowZ, to));
            return fBest > 3.0f;
        },
        std::chrono::seconds(90));
    EXPECT_GT(fWeight, 0.9f);
    EXPECT_GT(fBest, 3.0f);
}
