// What the kroval's tests share: its room, its rig and the hero in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimationManager.h"
#include "anim/VnAnimatorNodes.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnFoeController.h"
#include "game/enemies/VnKrovalNodes.h"
#include "game/enemies/VnKrovalSpeechController.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestGuardRoom.h"
#include "tests/support/engine/VnTestPointNode.h"
#include "tests/support/engine/VnTestSpread.h"

// A climb that lasts until it is replaced.
class HeldClimb : public VnActorStateOf<HeldClimb, ACTION_CLIMB_1M>
{};

// Each test gets a fresh room: SetUp builds it and borrows the hero and the Kroval from it, and
// TearDown drops the rigs before the room. SetUp itself asks for no frame, so a test decides when
// time starts to run.
class KrovalRoom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pRoom = std::make_unique<VnTestGuardRoom>(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT),
                                                    "KrovalRoom.vvp");
        m_pHero = m_pRoom->Hero();
        m_pKroval = VnNodeAs<Corvane_SgKrovalActorNode>(m_pRoom->Find("Kroval:0"));
        // A fatal failure here leaves SetUp before the hero is used. GoogleTest then skips the
        // test body but still calls TearDown, which works with no rigs made.
        ASSERT_TRUE(m_pHero && m_pKroval);
        // The hero outside every stealth area: the Kroval's sensors ignore it.
        m_pHero->AI().SetStealthArea(0);
        VnTestGuardRoom::Place(m_pHero, 2.0f, 2.0f);
    }
    void TearDown() override
    {
        m_rigs.clear();
        m_pRoom.reset();
    }
    // Frames of 1/32 s: exact in binary, so 32 of them make 1 s to the bit.
    void ExactFrames() { m_pRoom->Room().m_frames.m_fDelta = 1.0f / 32.0f; }
    // Until the machine's top is the behaviour (at most 10 frames).
    void FramesUntil(int32_t iBehaviour)
    {
        // The top is tested before each frame, so a machine already in the behaviour runs none.
        // These frames come straight from m_pRoom and leave out the rig walk that
        // KrovalSpeech::Frame does.
        for (int i = 0; i < 10 && m_pKroval->m_BehaviourMachine.TopId() != iBehaviour; ++i) m_pRoom->Frame();
        // A fatal failure returns only from this helper; the calling test goes on unless it checks
        // for one itself.
        ASSERT_EQ(iBehaviour, m_pKroval->m_BehaviourMachine.TopId());
    }
    bool On(const char* pcName) { return m_pRoom->Find(pcName)->HasBaseFlags(VN_BF_ENABLED); }

    std::unique_ptr<VnTestGuardRoom> m_pRoom;
    // Borrowed from m_pRoom, like m_pKroval: neither may be used once TearDown has reset the room.
    VnSgActorNode* m_pHero = nullptr;
    Corvane_SgKrovalActorNode* m_pKroval = nullptr;
    std::vector<VnTNodeRef<VnSgNode>> m_rigs;
};

// Adds hand-built rigs beside the room: a test makes one with AddRig, gives its channel a height
// with Talk and steps rigs and room together with Frame.
class KrovalSpeech : public KrovalRoom
{
protected:
    // The order is spelled out because members left to their destructors would go in reverse of
    // their declaration, m_headers first. Here the rigs are unlinked and released, then the room
    // goes, and only then the headers that their definitions came from.
    void TearDown() override
    {
        for (VnTNodeRef<VnSgNode>& rig : m_rigs) rig->Unlink(1, 1);
        m_rigs.clear();
        KrovalRoom::TearDown();
        m_headers.clear();
    }
    // A rig whose one channel is named pcChannel, bound at the origin.
    VnDefAnimatorNode* MakeRig(const char* pcChannel)
    {
        auto header = std::make_unique<VnDefAnimatorHeader>();
        header->m_name = "KrovalRig";
        header->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
        header->m_uiExtFlags = VN_EXT_FLAGS_DEFAULT;
        // One channel, so the matrix, entry and name lists below get exactly one element each; a
        // second channel would need one more in all three.
        header->m_uiChannelCount = 1;
        header->m_aChannelMatrices.push_back(VnMatrix44::MakeIdentity());
        header->m_aEntries.push_back({0u, -1});
        header->m_aNames.push_back(VnString(pcChannel));
        header->CreateDefNode();
        auto* pDefinition = static_cast<VnDefAnimatorNode*>(header->GetDefinition());
        // Moving the pointer leaves the header itself at its address, and m_headers keeps it until
        // the end of TearDown, so the definition can be handed out as a plain pointer.
        m_headers.push_back(std::move(header));
        return pDefinition;
    }
    // A stream that holds the rig's channel at height y, as a line's lip-sync would.
    VnDefAnimStreamNode* MakeTalk(float y)
    {
        auto header = std::make_unique<VnDefAnimHeader>();
        header->m_name = "KrovalTalk";
        header->m_uiBaseFlags = VN_BASE_FLAGS_DEFAULT;
        header->m_uiExtFlags = VN_EXT_FLAGS_DEFAULT;
        header->m_fEndTime = 10.0f;
        header->m_fDuration = 10.0f;
        header->m_aChannelTable = {0};
        header->CreateDefNode();
        auto* pDefinition = static_cast<VnDefAnimStreamNode*>(header->GetDefinition());
        VnTNodeRef<VnResAnimStreamNode> resource(new VnResAnimStreamNode());
        using Track = VnAnimStreamData::TrackSpec;
        // Each track has a single entry, so the pose stays the same over the stream's 10 s. Only
        // track 9 differs between calls: MakeTalk(0.5f) puts 0.5 there, with tracks 8 and 10 at 0
        // and 3 to 6 at 1.
        const std::vector<Track> pose = {{0, 0, {{0, 0}}}, {1, 0, {{0, 0}}}, {2, 0, {{0, 0}}}, {3, 0, {{0, 1}}},
                                         {4, 0, {{0, 1}}}, {5, 0, {{0, 1}}}, {6, 0, {{0, 1}}}, {8, 0, {{0, 0}}},
                                         {9, 0, {{0, y}}}, {10, 0, {{0, 0}}}};
        resource->GetDataForWrite().Build({pose});
        pDefinition->SetResource(resource);
        m_headers.push_back(std::move(header));
        return pDefinition;
    }
    // The rig's animator, named; with bRoot its head hangs below a "root" child.
    VnSgAnimatorNode* AddRig(const std::string& name, const char* pcChannel = "VN_ENTITY_Talk", bool bRoot = true)
    {
        VnTNodeRef<VnSgNode> node;
        MakeRig(pcChannel)->CreateInstance(node, 0, name.c_str(), nullptr, 1);
        auto* pAnimator = VnNodeAs<VnSgAnimatorNode>(node.Get());
        // EXPECT and a null return, since GoogleTest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_NE(nullptr, pAnimator);
        if (!pAnimator) return nullptr;
        // This reference keeps the rig once the local one is gone, and enters it in Frame's walk
        // and TearDown's unlinking.
        m_rigs.push_back(node);
        VnSgNode* pBelow = pAnimator;
        if (bRoot) pBelow = AddChild<VnSgTransformNode>(pAnimator, "Kroval_root");
        VnSgNode* pHead = AddChild<VnSgTransformNode>(pBelow, "Kroval_Head");
        // The first name is in lower case and ends in 01, unlike the other three, so an exact
        // comparison with "VN_ENTITY_LightL_On" would miss it.
        for (const char* pcLight :
             {"vn_entity_lightl_on01", "VN_ENTITY_LightR_On", "VN_ENTITY_LightL_Off", "VN_ENTITY_LightR_Off"})
            AddChild<VnSgRenderNode>(pHead, pcLight);
        return pAnimator;
    }
    template <typename T>
    T* AddChild(VnSgNode* pParent, const char* pcName)
    {
        VnTNodeRef<T> child(new T());
        child->SetName(pcName);
        pParent->AddChild(child.Get());
        // The parent's hold on the child is what keeps this pointer good after the local reference
        // ends.
        return child.Get();
    }
    // One frame: the rigs' update walks, then the room's (its buffers flip).
    void Frame()
    {
        for (VnTNodeRef<VnSgNode>& rig : m_rigs) rig->UpdateTree(VN_UPDATE_MASK);
        m_pRoom->Frame();
    }
    void Talk(VnSgAnimatorNode* pAnimator, float y)
    {
        // Each call builds a new stream but passes the same m_talk; the last argument equals the
        // end time MakeTalk gives the stream.
        pAnimator->PlayAnim(m_talk, LIPSYNC, MakeTalk(y), 2, 1.0f, 0.0f, 0.0f, 10.0f);
    }

    Corvane_KrovalSpeechController m_lights;
    VnTNodeRef<VnSgAnimStreamNode> m_talk;
    std::vector<std::unique_ptr<VnChunkHeaderBase>> m_headers;
};
