// Play queues: behaviours, fades, durations, stopping and recycling; PlayAnim.
#include "tests/anim/test_anim_fixture.h"

using namespace animtest;

namespace
{
class QueueTest : public AnimTest
{
protected:
    // A stream node without definition: the queue only sets its weight and triggers it.
    VnTNodeRef<VnSgAnimStreamNode> Node()
    {
        VnTNodeRef<VnSgAnimStreamNode> node(new VnSgAnimStreamNode());
        m_nodes.push_back(node);
        return node;
    }
    static uint32_t State(const VnPlayQueue& queue, uint32_t uiIndex)
    {
        VnPlayQueueEntry* pEntry = queue.GetFirst();
        for (uint32_t i = 0; i < uiIndex && pEntry; ++i) pEntry = pEntry->m_pNext;
        return pEntry ? pEntry->m_uiState : 99u;
    }
    // Pushes a node and runs it to full weight.
    VnTNodeRef<VnSgAnimStreamNode> Playing(VnPlayQueue& queue, float fFadeOut, float fDuration = 0.0f)
    {
        VnTNodeRef<VnSgAnimStreamNode> node = Node();
        queue.Push(node, WAIT, 0.0f, fFadeOut, fDuration);
        queue.Update(0.1f);
        queue.Update(0.1f);
        queue.Update(0.1f);
        return node;
    }
    std::vector<VnTNodeRef<VnSgAnimStreamNode>> m_nodes;
};

TEST_F(QueueTest, WaitStartsAtTheSecondUpdateAndBehindAFinishedEntryAtOnce)
{
    VnPlayQueue queue;
    VnTNodeRef<VnSgAnimStreamNode> a = Node();
    queue.Push(a, WAIT, 0.0f, 0.0f, 0.3f);
    EXPECT_EQ(a->m_fStreamWeight, 0.0f);
    queue.Update(0.1f);
    EXPECT_EQ(State(queue, 0), VN_PQ_START);
    EXPECT_FALSE(a->IsPlaying());
    queue.Update(0.1f);
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_EQ(State(queue, 0), VN_PQ_PLAYING);

    VnTNodeRef<VnSgAnimStreamNode> b = Node();
    queue.Push(b, WAIT, 0.0f, 0.0f, 0.0f);
    queue.Update(0.1f); // a: elapsed 0.1
    queue.Update(0.1f); // a: 0.2
    queue.Update(0.1f); // a: 0.3 reaches its duration: stop
    EXPECT_EQ(State(queue, 0), VN_PQ_STOP);
    EXPECT_EQ(State(queue, 1), VN_PQ_WAITING);
    queue.Update(0.1f); // a finishes; b behind it leaves waiting in the same frame
    EXPECT_EQ(queue.GetActiveCount(), 1u);
    EXPECT_EQ(State(queue, 0), VN_PQ_START);
    EXPECT_EQ(queue.GetFreeCount(), 1u);
    EXPECT_EQ(a->m_fStreamWeight, 1.0f); // a finished entry's stream keeps its last weight

    // The recycled entry serves the next push.
    queue.Push(Node(), WAIT, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(queue.GetFreeCount(), 0u);
}

TEST_F(QueueTest, OutFadesThePreviousOverItsOwnTimeThenStarts)
{
    VnPlayQueue queue;
    VnTNodeRef<VnSgAnimStreamNode> a = Playing(queue, 0.5f);
    VnTNodeRef<VnSgAnimStreamNode> b = Node();
    queue.Push(b, OUT, 0.0f, 0.0f, 0.0f);
    queue.Update(0.25f);
    EXPECT_EQ(State(queue, 0), VN_PQ_FADING_OUT);
    queue.Update(0.25f);
    EXPECT_FLOAT_EQ(a->m_fStreamWeight, 0.5f);
    EXPECT_EQ(State(queue, 1), VN_PQ_WAITING);
    queue.Update(0.25f); // reaches 0.5: stop
    queue.Update(0.25f); // finished; b starts
    EXPECT_EQ(State(queue, 0), VN_PQ_START);

    // OUT behind an entry still fading in waits until it plays.
    VnPlayQueue fading;
    VnTNodeRef<VnSgAnimStreamNode> c = Node();
    fading.Push(c, WAIT, 1.0f, 0.0f, 0.0f);
    fading.Update(0.1f);
    fading.Update(0.1f); // triggered: fading in
    fading.Push(Node(), OUT, 0.0f, 0.0f, 0.0f);
    fading.Update(0.1f);
    EXPECT_EQ(State(fading, 0), VN_PQ_FADING_IN);
    EXPECT_EQ(State(fading, 1), VN_PQ_WAITING);
}

TEST_F(QueueTest, CrossFadesBothWaysOverTheFadeIn)
{
    VnPlayQueue queue;
    VnTNodeRef<VnSgAnimStreamNode> a = Playing(queue, 2.0f);
    VnTNodeRef<VnSgAnimStreamNode> b = Node();
    queue.Push(b, CROSS, 0.3f, 0.0f, 0.0f);
    queue.Update(0.1f); // a out over 0.3 (not its own 2.0), b starts
    queue.Update(0.1f);
    queue.Update(0.1f);
    EXPECT_NEAR(a->m_fStreamWeight, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(b->m_fStreamWeight, 1.0f / 3.0f, 1e-6f);
}

TEST_F(QueueTest, OverStartsAtOnceAndStopsThePreviousWhenFullyIn)
{
    VnPlayQueue queue;
    VnTNodeRef<VnSgAnimStreamNode> a = Playing(queue, 0.0f);
    queue.Push(Node(), OVER, 0.0f, 0.0f, 0.0f);
    queue.Update(0.1f); // start, cross flag
    queue.Update(0.1f); // triggered: playing
    EXPECT_EQ(State(queue, 0), VN_PQ_PLAYING);
    queue.Update(0.1f); // fully in: the previous entry stops without a fade
    EXPECT_EQ(State(queue, 0), VN_PQ_STOP);
    queue.Update(0.1f);
    EXPECT_EQ(queue.GetActiveCount(), 1u);
    EXPECT_EQ(a->m_fStreamWeight, 1.0f);

    // A fade-in of 0.5 s in steps of 0.25 s is fully in, and playing, at its second
    // step; the previous entry stops at the next.
    VnPlayQueue fading;
    Playing(fading, 0.0f);
    VnTNodeRef<VnSgAnimStreamNode> b = Node();
    fading.Push(b, OVER, 0.5f, 0.0f, 0.0f);
    fading.Update(0.25f); // start, cross flag
    fading.Update(0.25f); // triggered: fading in
    fading.Update(0.25f);
    EXPECT_EQ(State(fading, 1), VN_PQ_FADING_IN);
    EXPECT_EQ(b->m_fStreamWeight, 0.5f);
    fading.Update(0.25f);
    EXPECT_EQ(State(fading, 1), VN_PQ_PLAYING);
    EXPECT_EQ(b->m_fStreamWeight, 1.0f);
    EXPECT_EQ(State(fading, 0), VN_PQ_PLAYING);
    fading.Update(0.25f);
    EXPECT_EQ(State(fading, 0), VN_PQ_STOP);
}

TEST_F(QueueTest, DurationStartsTheFadeOutEarly)
{
    VnPlayQueue queue;
    queue.Push(Node(), WAIT, 0.0f, 0.5f, 2.0f);
    queue.Update(0.0f);
    queue.Update(0.0f); // playing, elapsed 0
    for (int i = 0; i < 14; ++i) queue.Update(0.1f);
    EXPECT_EQ(State(queue, 0), VN_PQ_PLAYING); // elapsed 1.4
    queue.Update(0.1f);
    EXPECT_EQ(State(queue, 0), VN_PQ_FADING_OUT); // elapsed 1.5 + fade 0.5 reaches 2
}

TEST_F(QueueTest, StopAllWithAndWithoutFadeTime)
{
    VnPlayQueue queue;
    VnTNodeRef<VnSgAnimStreamNode> a = Playing(queue, 0.0f);
    queue.StopAll(1, 0.0f);
    queue.Update(0.1f);
    EXPECT_EQ(State(queue, 0), VN_PQ_STOP);
    EXPECT_EQ(a->m_fStreamWeight, 1.0f);
    queue.Update(0.1f);
    EXPECT_EQ(queue.GetActiveCount(), 0u);

    VnTNodeRef<VnSgAnimStreamNode> b = Playing(queue, 0.0f);
    VnTNodeRef<VnSgAnimStreamNode> c = Node();
    queue.Push(c, WAIT, 0.0f, 0.0f, 0.0f);
    queue.StopAll(1, 0.25f);
    EXPECT_EQ(State(queue, 1), VN_PQ_STOP); // waiting entries just stop
    queue.Update(0.1f);
    EXPECT_FLOAT_EQ(b->m_fStreamWeight, 0.6f);

    // Caught fading in with its timer at 0.1: the fade-out goes on from there.
    VnPlayQueue fading;
    VnTNodeRef<VnSgAnimStreamNode> d = Node();
    fading.Push(d, WAIT, 1.0f, 0.5f, 0.0f);
    fading.Update(0.1f);
    fading.Update(0.1f);
    fading.Update(0.1f); // timer 0.1
    fading.StopAll(1, 0.0f);
    fading.Update(0.1f);
    EXPECT_FLOAT_EQ(d->m_fStreamWeight, 1.0f - 0.2f / 0.5f);
}

TEST_F(QueueTest, PlayAnimOnTheAnimator)
{
    VnDefAnimatorNode* pRig = MakeRig({{"Root", -1, VnTestTranslation(0, 0, 0)}});
    VnTNodeRef<VnSgAnimatorNode> animator = MakeAnimator(pRig);
    VnDefAnimStreamNode* pDef = MakeStream({Pose({0, 0, 0, 1}, 1, 7, 0, 0)}, {0}, 1.0f);

    VnTNodeRef<VnSgAnimStreamNode> out;
    animator->PlayAnim(out, BASE, pDef, WAIT, 1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetParent(), animator.Get()); // held as parent, not linked
    EXPECT_EQ(out->m_uiRotaionBlendMode, VN_ANIM_BLEND_NONE);
    Frame(animator, 0.1f);              // leaves waiting
    uint32_t b = Frame(animator, 0.1f); // triggered
    ExpectRow(animator->GetChannelMatrices(b)[0].vTran, 0, 0, 0, 1);
    b = Frame(animator, 0.1f); // playing: the entry updates its stream
    ExpectRow(animator->GetChannelMatrices(b)[0].vTran, 7, 0, 0, 1);

    VnTNodeRef<VnSgAnimStreamNode> expression;
    animator->PlayAnim(expression, EXPRESSSION, pDef, OUT, 1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(expression);
    EXPECT_EQ(expression->m_uiRotaionBlendMode, VN_ANIM_BLEND_ADD);

    VnTNodeRef<VnSgAnimStreamNode> none;
    animator->PlayAnim(none, BASE, animator.Get(), WAIT, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(none);
    animator->PlayAnim(none, 9, pDef, WAIT, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(none);

    animator->PlayAnim(none, BASE, nullptr, FLUSH, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(none);
    EXPECT_EQ(State(animator->GetQueue(BASE), 0), VN_PQ_STOP);
}
} // namespace
