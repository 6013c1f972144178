// Render lists: the stable sort, appending commands, and the window's list
// execution in its fixed order of lists and passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/core/VnRenderList.h"
#include "test_window_fixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
using namespace vnwindowtest;

// ---------------------------------------------------------------------------
// Sorting

std::string SortedIds(const std::vector<float>& afKeys, uint8_t uiMode)
{
    // Sized once and not grown afterwards, so the links between elements stay valid.
    std::vector<VnRenderCommand> commands(afKeys.size());
    for (size_t i = 0; i < afKeys.size(); ++i) {
        commands[i] = VnRenderCommand{};
        commands[i].m_fKey = afKeys[i];
        // The starting place travels with the command and is turned into a letter below: index 0
        // is a, index 1 is b. This works for up to 26 keys.
        commands[i].m_auiEntityA[0] = static_cast<uint32_t>(i);
        commands[i].m_pNext = i + 1 < afKeys.size() ? &commands[i + 1] : nullptr;
    }
    VnRenderCommand* pTail = nullptr;
    // An empty vector has no first element to take the address of, so an empty list is passed as
    // null.
    VnRenderCommand* pHead = VnSortRenderCommands(commands.empty() ? nullptr : &commands[0], uiMode, &pTail);
    std::string s;
    VnRenderCommand* pLast = nullptr;
    for (VnRenderCommand* p = pHead; p; p = p->m_pNext) {
        s += static_cast<char>('a' + p->m_auiEntityA[0]);
        pLast = p;
    }
    // The tail must be the command a walk from the head ends on, or null for an empty list.
    EXPECT_EQ(pTail, pLast);
    return s;
}

TEST(RenderListSortTest, SortsByKeyKeepingTheOrderOfEqualKeys)
{
    struct Case
    {
        std::vector<float> m_afKeys;
        uint8_t m_uiMode;
        const char* m_pcOrder;
    };
    // In 3, 1, 2, 1 the commands b and d share key 1. Ascending gives bdca and descending acbd: b
    // stays before d both ways, so descending is not simply the ascending result reversed, which
    // would be acdb. Mode none leaves even unsorted keys as they were linked.
    const Case aCases[] = {
        {{}, VN_SORT_ASCENDING, ""},
        {{5.0f}, VN_SORT_DESCENDING, "a"},
        {{3.0f, 1.0f, 2.0f, 1.0f}, VN_SORT_ASCENDING, "bdca"},
        {{3.0f, 1.0f, 2.0f, 1.0f}, VN_SORT_DESCENDING, "acbd"},
        {{2.0f, 2.0f, 2.0f, 2.0f, 2.0f}, VN_SORT_ASCENDING, "abcde"},
        {{2.0f, 2.0f, 2.0f, 2.0f, 2.0f}, VN_SORT_DESCENDING, "abcde"},
        {{1.0f, 3.0f, 3.0f, 2.0f, 0.0f, 3.0f, 1.0f}, VN_SORT_DESCENDING, "bcfdage"},
        {{9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f}, VN_SORT_ASCENDING, "ihgfedcba"},
        {{-1.0f, 4.0f, -2.5f}, VN_SORT_NONE, "abc"},
    };
    for (const Case& c : aCases) EXPECT_EQ(SortedIds(c.m_afKeys, c.m_uiMode), c.m_pcOrder) << c.m_pcOrder;
}

// List numbers run from 0 to 34, and 12 to 21 are the ten projected shadow textures. A number
// outside the range gives null and an unknown name gives -1.
TEST(RenderListSortTest, ListNamesAndSortModes)
{
    EXPECT_STREQ(VnGetRenderListName(0), "RenderList_Default_Opaque");
    EXPECT_STREQ(VnGetRenderListName(12), "RenderList_ToProjShadowTex0");
    EXPECT_STREQ(VnGetRenderListName(21), "RenderList_ToProjShadowTex9");
    EXPECT_STREQ(VnGetRenderListName(34), "RenderList_PostAlpha");
    EXPECT_EQ(VnGetRenderListName(35), nullptr);
    EXPECT_EQ(VnGetRenderListName(-1), nullptr);
    EXPECT_EQ(VnFindRenderList("RenderList_Glow"), 33);
    EXPECT_EQ(VnFindRenderList("RenderList_Nothing"), -1);
}

// ---------------------------------------------------------------------------
// Execution

class RenderListTest : public WindowTest
{
protected:
    // The execution tests rely on these modes: list 0, with mode 2, draws its smallest key first,
    // and list 3, with mode 1, its largest.
    void SetUpWindows() override
    {
        // Sort modes as the window manager's constructor fills them.
        EXPECT_EQ(VnGetRenderSettings().m_auiSortMode[0], 2);
        EXPECT_EQ(VnGetRenderSettings().m_auiSortMode[1], 1);
        EXPECT_EQ(VnGetRenderSettings().m_auiSortMode[3], 1);
        EXPECT_EQ(VnGetRenderSettings().m_auiSortMode[23], 2);
        EXPECT_EQ(VnGetRenderSettings().m_auiSortMode[33], 0);
        VnGetRenderSettings().m_iListFilter = -1;
        m_pWindow = DefaultWindow();
    }
    void TearDown() override
    {
        // The settings outlive the fixture, so a filter set by one test would otherwise reach the
        // next.
        VnGetRenderSettings().m_iListFilter = -1;
        // The nodes write to the log in m_seams, so they are let go before the base takes its part
        // down.
        m_nodes.clear();
        WindowTest::TearDown();
    }
    // A named node whose PrepareRender and mesh draws go to the log.
    VnNodeBase* Node(const std::string& sName)
    {
        // m_nodes keeps the node alive until TearDown, so the plain pointer handed out can be put
        // into commands.
        m_nodes.push_back(VnTNodeRef<LogNode>(new LogNode(m_seams.m_log, sName.c_str())));
        return m_nodes.back().Get();
    }
    // Returns void because ASSERT can only leave a void function. Without a key all commands get
    // 0, and the stable sort keeps them in the order they were queued.
    void QueueNode(int32_t iList, const std::string& sName, float fKey = 0.0f)
    {
        ASSERT_EQ(m_pWindow->AppendNodeCommand(iList, Node(sName), fKey), 1);
    }
    void QueueMesh(int32_t iList, const std::string& sName, float fKey = 0.0f)
    {
        // Starts from an all-zero command with only mesh and key filled in, which makes it a mesh
        // draw and not a node command. A null answer would mean that the list refused it.
        VnRenderCommand command{};
        command.m_pMesh = Node(sName);
        command.m_fKey = fKey;
        ASSERT_NE(m_pWindow->AppendRenderCommand(iList, command), nullptr);
    }
    // Executes the update buffer's last pass as the render job would.
    std::string Execute()
    {
        // Drops what earlier steps logged, so the result holds this run alone.
        m_seams.m_log.Clear();
        // Commands are appended to the update buffer's pass, so that pass is run directly and the
        // buffers need no flip. It is reset afterwards so the window does not keep pointing at it.
        m_pWindow->SetCurrentPass(m_pWindow->GetLastPass(VnApplicationBase::GetUpdateIndex()));
        m_pWindow->RenderLists();
        m_pWindow->SetCurrentPass(nullptr);
        return m_seams.m_log.Joined();
    }
    // Commands are refused while the update buffer has no pass, so this comes before queueing.
    // Emptying first leaves exactly one pass.
    void NewPass()
    {
        m_pWindow->EmptyPassList(VnApplicationBase::GetUpdateIndex());
        m_pWindow->AddPass(0, 0, 1.0f, 0, 0);
    }

    VnSgWindowNode* m_pWindow = nullptr;
    std::vector<VnTNodeRef<LogNode>> m_nodes;
};

TEST_F(RenderListTest, ListsRunInTheirFixedOrderWithTheirPasses)
{
    m_seams.m_effects.m_uiBloom = 1;
    m_seams.m_effects.m_uiAccumulation = 1;
    // With two casters only lists 12 and 13 get a shadow pass. The nodes queued in 14 to 21 do not
    // show up in the log at all.
    m_seams.m_scene.m_shadows.m_uiMaxShadowCasters = 2;
    NewPass();
    // Queued in plain number order, so any other order in the log comes from the window and not
    // from the queueing.
    for (int32_t i = 0; i < VN_RENDER_LIST_COUNT; ++i) QueueNode(i, "L" + std::to_string(i));
    EXPECT_EQ(Execute(), "shadow.begin:0,node:L12,shadow.end:0,shadow.begin:1,node:L13,shadow.end:1,"
                         "hook.after,node:L30,node:L22,"
                         "node:L0,node:L32,node:L2,node:L3,node:L23,node:L34,"
                         "hook.before,glow.begin,glow.end,glow.node,node:L33,glow.composite,"
                         "hook.before,bloom.begin,node:L1,bloom.end,"
                         "node:L4,node:L5,node:L11,node:L31,"
                         "hook.before,accum.begin,node:L24,accum.end,hook.after,"
                         "node:L28,node:L25,node:L26,node:L27,node:L6,node:L7,node:L8,node:L9,node:L10,"
                         "query.begin:VnDefaultWindow,node:L29,query.end:VnDefaultWindow,tex.unbind");
    EXPECT_EQ(m_pWindow->GetPostEffectDrawn(), 1u);
    EXPECT_EQ(m_pWindow->GetAccumulationDrawn(), 1u);
    // Bits 15 and 17 stay set on the window; 19, 20 and 21 only inside their passes.
    EXPECT_EQ(m_pWindow->GetFlags() & 0x3A8000u, 0x28000u);
    // Every list that ran is empty: a second run draws the shadow textures once
    // more (to clear them) and clears the accumulation that is no longer drawn.
    EXPECT_EQ(Execute(), "shadow.begin:0,shadow.end:0,shadow.begin:1,shadow.end:1,hook.after,accum.clear,tex.unbind");
    EXPECT_EQ(m_pWindow->GetAccumulationDrawn(), 0u);
    EXPECT_EQ(m_pWindow->GetOcclusionResult(), 0u);
}

TEST_F(RenderListTest, FilterDrawsOnlyItsListsMeshesButEveryNodeCommand)
{
    NewPass();
    QueueMesh(0, "mesh0");
    QueueNode(0, "n0");
    QueueMesh(3, "mesh3");
    QueueMesh(10, "mesh10");
    QueueNode(10, "n10");
    QueueMesh(29, "mesh29");
    // mesh0 and mesh29 are left out, yet mesh10 is drawn: the filter does not hold back list 10.
    // The query around list 29 opens and closes even with its only mesh filtered away.
    VnGetRenderSettings().m_iListFilter = 3;
    EXPECT_EQ(Execute(), "hook.after,node:n0,mesh:mesh3,mesh:mesh10,node:n10,query.begin:VnDefaultWindow,"
                         "query.end:VnDefaultWindow,tex.unbind");
}

TEST_F(RenderListTest, WindowWithoutPostEffectsSkipsGlowBloomAccumulationAndOverlayMeshes)
{
    m_seams.m_effects.m_uiBloom = 1;
    m_seams.m_effects.m_uiAccumulation = 1;
    // Bloom and accumulation are switched on above, so this bit alone keeps them away. Lists 33, 1
    // and 24 lose even their node commands, while list 10 loses only its mesh.
    m_pWindow->SetBaseFlagBits(VN_BF_NO_POST_EFFECTS);
    NewPass();
    QueueNode(33, "glow");
    QueueNode(1, "bloom");
    QueueNode(24, "accum");
    QueueMesh(10, "mesh10");
    QueueNode(10, "n10");
    EXPECT_EQ(Execute(), "hook.after,node:n10,tex.unbind");
    EXPECT_EQ(m_pWindow->GetPostEffectDrawn(), 0u);
    EXPECT_EQ(m_pWindow->GetFlags() & 0x3A8000u, 0u);
}

TEST_F(RenderListTest, MeshesSortNearestFirstWhenOpaqueAndFarthestFirstWhenAlpha)
{
    NewPass();
    // Equal keys are queued on purpose: o5 must stay before o5b and a1 before a1b, whichever way
    // the list is sorted.
    QueueMesh(0, "o5", 5.0f);
    QueueMesh(0, "o1", 1.0f);
    QueueMesh(0, "o5b", 5.0f);
    QueueMesh(3, "a1", 1.0f);
    QueueMesh(3, "a9", 9.0f);
    QueueMesh(3, "a1b", 1.0f);
    EXPECT_EQ(Execute(), "hook.after,mesh:o1,mesh:o5,mesh:o5b,mesh:a9,mesh:a1,mesh:a1b,tex.unbind");
}

TEST_F(RenderListTest, GlowDrawsItsMeshesAddedThenTheWholeListSubtracted)
{
    NewPass();
    QueueMesh(33, "g");
    QueueNode(33, "gn");
    VnNodeRef before;
    m_seams.m_materials.FindMaterial(before, "Before");
    // A material of the window's own is set first, so that the check after the run can tell
    // whether the glow pass put it back.
    m_pWindow->SetOverrideMaterial(before);
    std::vector<std::string> overrides;
    // Notes the override in force at each mesh draw. The mesh g is drawn twice, first with the
    // adding and then with the subtracting material; the node gn runs in the second round only.
    m_seams.m_scene.m_onDraw = [&](VnNodeBase*, VnRenderCommand&) {
        overrides.push_back(m_pWindow->GetOverrideMaterial()->GetName());
    };
    EXPECT_EQ(Execute(), "hook.after,hook.before,glow.begin,mesh:g,glow.end,glow.node,mesh:g,node:gn,glow.composite,"
                         "tex.unbind");
    EXPECT_EQ(overrides, (std::vector<std::string>{"Vn_Material_Glow_Add", "Vn_Material_Glow_Sub"}));
    EXPECT_EQ(m_pWindow->GetOverrideMaterial(), before.Get());
    m_pWindow->SetOverrideMaterial(nullptr);
}

TEST_F(RenderListTest, ProjectedShadowTextureIsDrawnOnceMoreAfterItsListEmpties)
{
    // More casters than there are shadow lists: the run brings 12 down to 10 and writes that back
    // to the setting.
    m_seams.m_scene.m_shadows.m_uiMaxShadowCasters = 12;
    NewPass();
    QueueNode(12, "caster");
    QueueNode(22, "sky");
    EXPECT_EQ(Execute(), "shadow.begin:0,node:caster,shadow.end:0,hook.after,node:sky,tex.unbind");
    EXPECT_EQ(m_seams.m_scene.m_shadows.m_uiMaxShadowCasters, 10u);
    NewPass();
    // The texture still shows the caster of the frame before, so one more empty pass is run to
    // clear it. The frame after that has nothing left to clear and skips the pass.
    EXPECT_EQ(Execute(), "shadow.begin:0,shadow.end:0,hook.after,tex.unbind");
    NewPass();
    EXPECT_EQ(Execute(), "hook.after,tex.unbind");
}

TEST_F(RenderListTest, OcclusionListenersHearEveryResultWithItsIndex)
{
    NewPass();
    VnNodeBase* pListener = Node("listener");
    m_pWindow->AddOcclusionListener(pListener);
    QueueNode(29, "q0");
    QueueMesh(29, "q1");
    // Each command of list 29 gets a query of its own. The listener hears the result first and
    // then the index within this run.
    EXPECT_EQ(Execute(), "hook.after,query.begin:VnDefaultWindow,node:q0,query.end:VnDefaultWindow,occlusion:100:0,"
                         "query.begin:VnDefaultWindow,mesh:q1,query.end:VnDefaultWindow,occlusion:101:1,tex.unbind");
    // The window keeps the result of the last query only, 101 and not 100.
    EXPECT_EQ(m_pWindow->GetOcclusionResult(), 101u);
    // With the debug switch the node commands are skipped, the meshes still drawn.
    m_seams.m_scene.m_uiDebugFlags = VN_RENDER_DEBUG_SKIP_OCCLUSION_NODES;
    QueueNode(29, "q2");
    QueueMesh(29, "q3");
    // The query for the skipped q2 still runs, just empty, so q3 keeps index 1. Indices start
    // again at 0 in each run, while the results go on from 102.
    EXPECT_EQ(Execute(), "hook.after,query.begin:VnDefaultWindow,query.end:VnDefaultWindow,occlusion:102:0,"
                         "query.begin:VnDefaultWindow,mesh:q3,query.end:VnDefaultWindow,occlusion:103:1,tex.unbind");
}

TEST_F(RenderListTest, RefusedCommandsAreLoggedAndTheFrameGoesOn)
{
    VnTestLogCapture capture;
    VnRenderCommand command{};
    command.m_pNode = Node("n");
    // No pass yet for the update buffer.
    m_pWindow->EmptyPassList(VnApplicationBase::GetUpdateIndex());
    EXPECT_EQ(m_pWindow->AppendRenderCommand(0, command), nullptr);
    EXPECT_TRUE(capture.Contains("came before the window's pass"));
    NewPass();
    // Both neighbours of the valid range are refused, and the last list, 34, is accepted below.
    // That accepted command is the one the final run draws.
    EXPECT_EQ(m_pWindow->AppendRenderCommand(-1, command), nullptr);
    EXPECT_EQ(m_pWindow->AppendRenderCommand(VN_RENDER_LIST_COUNT, command), nullptr);
    EXPECT_TRUE(capture.Contains("names no render list"));
    EXPECT_NE(m_pWindow->AppendRenderCommand(VN_RENDER_LIST_COUNT - 1, command), nullptr);

    // A full arena: commands are dropped, the queued ones still run.
    VnRenderArena& arena = m_pManager->GetArena(VnApplicationBase::GetUpdateIndex());
    // Large blocks fill the arena quickly, then small ones use up the rest. Less than a 16-byte
    // block is left, too little for a command with its several pointers.
    while (arena.Alloc(4096)) {}
    while (arena.Alloc(16)) {}
    EXPECT_EQ(m_pWindow->AppendRenderCommand(0, command), nullptr);
    EXPECT_TRUE(capture.Contains("render memory is full"));
    EXPECT_EQ(Execute(), "hook.after,node:n,tex.unbind");
}
} // namespace
