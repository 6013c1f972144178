// What a stream instance takes from its definition's flag word when it is made.
#include "tests/anim/test_anim_fixture.h"

using namespace animtest;

namespace
{
TEST_F(AnimTest, AnInstanceTakesLoopingAndAutoPlayEachFromItsOwnDefinitionBit)
{
    struct Case
    {
        const char* m_pcWhat;
        uint32_t m_uiDefinition;
        uint32_t m_uiInstance; // of Loop (bit 1), Playing (bit 2) and AutoPlay (bit 20)
    };
    const Case cases[] = {
        {"neither", 0, 0},
        {"PlayLooped only", VN_ANIM_DEF_PLAY_LOOPED, 0x2u},
        {"AutoPlay only", VN_ANIM_DEF_AUTO_PLAY, 0x4u | 0x100000u},
        {"both", VN_ANIM_DEF_PLAY_LOOPED | VN_ANIM_DEF_AUTO_PLAY, 0x2u | 0x4u | 0x100000u},
    };
    const uint32_t uiTaken = VN_ANIM_LOOP | VN_ANIM_PLAYING | VN_ANIM_AUTO_PLAY;
    for (const Case& c : cases) {
        VnDefAnimStreamNode* pStream = MakeStream({{{8, 0, {{0, 1}}}}}, {0}, 2.0f, c.m_uiDefinition);
        VnTNodeRef<VnSgNode> node;
        ASSERT_EQ(pStream->CreateInstance(node, 0, "Instance", nullptr, 1), 1) << c.m_pcWhat;
        auto* pInstance = static_cast<VnSgAnimStreamNode*>(node.Get());
        EXPECT_EQ(pInstance->GetFlags() & uiTaken, c.m_uiInstance) << c.m_pcWhat;
        node->Unlink(1, 1);
    }
}
} // namespace
