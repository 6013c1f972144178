// Animation controller definitions: the defaults of a new animation, the
// attributes read from a record (flag bits included), and instancing that
// makes the controller alone.
#include "tests/anim/test_anim_fixture.h"

#include "anim/VnAnimControllerNodes.h"
#include "core/object/VnAttribute.h"

using namespace animtest;

namespace
{
class AnimControllers : public AnimTest
{};

// A record's class element with one value.
void AddValue(VnAttribute& record, const char* pcClass, const char* pcName, const char* pcValue)
{
    VnAttribute* pClass = record.FindChild(pcClass);
    if (!pClass) pClass = record.AddElement(pcClass);
    pClass->AddElement(pcName)->SetValueText(pcValue);
}
} // namespace

TEST_F(AnimControllers, ANewAnimationLoopsFadesAndWeighsLikeASine)
{
    VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
    EXPECT_EQ(92u, anim->m_uiFlagStorage);
    EXPECT_TRUE(anim->HasFlag(VN_AC_PLAY_LOOPED));
    EXPECT_TRUE(anim->HasFlag(VN_AC_BLEND_IN));
    EXPECT_TRUE(anim->HasFlag(VN_AC_BLEND_OUT));
    EXPECT_TRUE(anim->HasFlag(VN_AC_SINE_WAVE_WEIGHT));
    EXPECT_FALSE(anim->HasFlag(VN_AC_PLAY_AT_RANDOM | VN_AC_DEPTH_ANIM | VN_AC_DRIVE_FORWARD));
    EXPECT_FLOAT_EQ(0.1f, anim->m_fBlendInTime);
    EXPECT_FLOAT_EQ(0.01f, anim->m_fBlendOutTime);
    EXPECT_FLOAT_EQ(1.0f, anim->m_fPlaybackSpeedMul);
    EXPECT_FLOAT_EQ(0.1f, anim->m_fDepthDuration);
    EXPECT_EQ(nullptr, anim->m_animNode.Get());
}

TEST_F(AnimControllers, RecordsSetTheAttributesAndTheFlagWord)
{
    VnTNodeRef<VnDefACAnimNode> anim(new VnDefACAnimNode());
    VnAttribute record;
    AddValue(record, "VnDefACAnimNode", "m_fDepthStart", "0.250000 ");
    AddValue(record, "VnDefACAnimNode", "m_uiFlagStorage", "00000003 ");
    AddValue(record, "VnDefACAnimNode", "m_fPlaybackSpeedMul", "1.500000 ");
    AddValue(record, "VnDefACAnimNode", "m_fPhaseInDelay", "0.400000 ");
    AddValue(record, "VnDefACAnimNode", "m_bBlend_Out_AfterPlay", "1");
    anim->ReadAttributes(&record);
    EXPECT_FLOAT_EQ(0.25f, anim->m_fDepthStart);
    EXPECT_EQ(3u, anim->m_uiFlagStorage);
    EXPECT_TRUE(anim->HasFlag(VN_AC_PLAY_AT_RANDOM));
    EXPECT_FALSE(anim->HasFlag(VN_AC_PLAY_LOOPED));
    EXPECT_FLOAT_EQ(1.5f, anim->m_fPlaybackSpeedMul);
    EXPECT_FLOAT_EQ(0.4f, anim->m_fPhaseInDelay);
    EXPECT_EQ(1u, anim->m_bBlendOutAfterPlay);

    VnTNodeRef<VnDefACStateNode> state(new VnDefACStateNode());
    VnAttribute stateRecord;
    AddValue(stateRecord, "VnDefACStateNode", "m_uiFlagStorage", "00000001 ");
    AddValue(stateRecord, "VnDefACStateNode", "m_fBlendInTime", "0.300000 ");
    state->ReadAttributes(&stateRecord);
    EXPECT_EQ(VN_AC_STATE_IS_DEPTH_ANIM, state->m_uiFlagStorage);
    EXPECT_FLOAT_EQ(0.3f, state->m_fBlendInTime);
}

TEST_F(AnimControllers, OnlyTheControllerHasAnInstanceAndItsChildrenAreNotInstanced)
{
    VnTNodeRef<VnDefAnimControllerNode> controller(new VnDefAnimControllerNode());
    controller->SetName("Walker_AC");
    VnTNodeRef<VnDefACStateNode> idle(new VnDefACStateNode());
    idle->SetName("Idle");
    VnTNodeRef<VnDefACAnimNode> breathe(new VnDefACAnimNode());
    controller->AddChild(idle);
    idle->AddChild(breathe);

    VnTNodeRef<VnSgNode> out;
    EXPECT_EQ(1, controller->CreateInstance(out, 0, "Walker_AC:0", nullptr, 1));
    ASSERT_NE(nullptr, dynamic_cast<VnSgAnimControllerNode*>(out.Get()));
    EXPECT_EQ(controller.Get(), out->GetDefinition());
    EXPECT_EQ(nullptr, out->GetFirstChild());
    EXPECT_EQ(0u, idle->GetInstanceCount());

    VnTNodeRef<VnSgNode> none;
    EXPECT_EQ(0, idle->CreateInstance(none, 0, "Idle:0", nullptr, 0));
    EXPECT_EQ(nullptr, none.Get());
    out->Unlink(1, 1);
    idle->Unlink(1, 1);
    breathe->Unlink(1, 1);
}
