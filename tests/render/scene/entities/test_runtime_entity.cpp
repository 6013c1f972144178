// Runtime entities: the definition base's set-up and registration, the
// instances it creates, and their render walk in cube-environment windows,
// where the first of a chain of sibling runtime entities renders the others
// and not itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnDefRuntimeEntityNodeBase.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/render/scene/views/test_view_fixture.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// Notes the name of every node whose render step runs.
class RuntimeRenderProbe : public VnNodeBase
{
public:
    void OnPreRender(VnNodeBase* pNode) override { m_Rendered.push_back(pNode->GetNameOrNoName()); }
    std::vector<std::string> m_Rendered;
};

class RuntimeEntityTest : public SceneViewTest
{
protected:
    void SetUp() override
    {
        SceneViewTest::SetUp();
        if (HasFatalFailure()) return;
        m_probe = new RuntimeRenderProbe();
    }
    void TearDown() override
    {
        // The nodes that report to the probe go before it.
        if (m_pWindows) m_pWindows->SetCurrentWindow(nullptr);
        m_Nodes.clear();
        m_probe = nullptr;
        SceneViewTest::TearDown();
    }
    // A renderable runtime-entity instance that reports its render step.
    VnTNodeRef<VnSgNode> Instance(VnDefEntityNode* pDefinition, const char* pcName)
    {
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(pDefinition->CreateInstance(instance, 0, pcName, nullptr, 0), 1);
        EXPECT_NE(instance, nullptr);
        instance->SetBaseFlagBits(kMask);
        instance->SetPreRenderListener(m_probe.Get());
        m_Nodes.push_back(instance.Get());
        return instance;
    }
    // A plain node that reports its render step.
    VnTNodeRef<VnSgNode> Plain(const char* pcName)
    {
        VnTNodeRef<VnSgNode> node(new VnSgNode());
        node->SetName(pcName);
        node->SetBaseFlagBits(kMask);
        node->SetPreRenderListener(m_probe.Get());
        m_Nodes.push_back(node.Get());
        return node;
    }
    void CubeWindow(bool bOn) { m_screen->SetFlags(bOn ? VN_WF_CUBE_ENV_RENDER : 0u, VN_WF_CUBE_ENV_RENDER); }

    static constexpr uint32_t kMask = VN_BF_ENABLED | VN_BF_ACTIVE_RENDER;
    VnTNodeRef<RuntimeRenderProbe> m_probe;
};

TEST_F(RuntimeEntityTest, BaseIsNamedFlaggedAndRegisteredWithoutAFactory)
{
    VnTNodeRef<VnDefRuntimeEntityNodeBase> base(new VnDefRuntimeEntityNodeBase());
    EXPECT_STREQ(base->GetName(), "Runtime Entities");
    // Drawn in normal windows (0x2000) and a runtime entity (0x400000).
    EXPECT_EQ(base->m_uiRenderDefFlags, 0x402000u);
    EXPECT_EQ(base->GetExtFlags() & 0x200u, 0x200u);

    VnTypeRecord* pType = VnDefRuntimeEntityNodeBase::ms_pTypeRecord;
    ASSERT_NE(pType, nullptr);
    EXPECT_EQ(pType->GetClassId(), VN_CLASSID("VMUK"));
    EXPECT_STREQ(pType->GetParent()->GetName(), "VnDefEntityNode");
    EXPECT_EQ(pType->GetManagerVariable(), &VnEntityManager::ms_pInstance);
    EXPECT_EQ(pType->GetCreateFunction(), nullptr);
    EXPECT_STREQ(VnDefRuntimeEntityNode::ms_pTypeRecord->GetParent()->GetName(), "VnDefRuntimeEntityNodeBase");

    // Generated meshes are runtime entities under their own name.
    VnTNodeRef<VnDefRuntimeEntityNode> fountain = VnEntityManager::GetInstance()->CreateGeneratedMesh(0, 0);
    EXPECT_STREQ(fountain->GetName(), "Fountain");
    EXPECT_EQ(fountain->m_uiRenderDefFlags & 0x400000u, 0x400000u);
}

TEST_F(RuntimeEntityTest, InstancesTakeTheDefinitionsRecordsButNotItsColoursOrWindowSwitches)
{
    VnTNodeRef<VnDefRuntimeEntityNodeBase> definition(new VnDefRuntimeEntityNodeBase());
    definition->m_uiVnDefTransformFlags |= VN_DTF_HAS_LOD | VN_DTF_IS_A_LOD;
    definition->m_uiRenderDefFlags |= VN_RDF_RESET_LIGHT_STACK | VN_RDF_REFLECTOR | VN_RDF_SHADOW_MAP_CAST;
    definition->m_Fog.FogFar = 40.0f;
    definition->m_Scatter.MieHeight = 3.0f;
    definition->m_Colours.ColourMul = VnVector4(0.5f, 0.5f, 0.5f, 0.5f);
    definition->m_Lod.m_iLevel = 2;
    definition->m_Lod.m_afValues[1] = 80.0f;
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    mesh->m_vLocalMin = VnVector4(-1.0f, -2.0f, -3.0f, 0.0f);
    mesh->m_vLocalMax = VnVector4(4.0f, 5.0f, 6.0f, 0.0f);
    definition->SetResource(mesh);

    VnTNodeRef<VnSgNode> node = Instance(definition, "Strip");
    auto* pInstance = dynamic_cast<VnSgRuntimeEntityNode*>(node.Get());
    ASSERT_NE(pInstance, nullptr);
    // Not a type of its own: an entity instance.
    EXPECT_EQ(pInstance->GetTypeRecord(), VnSgEntityNode::ms_pTypeRecord);
    EXPECT_EQ(pInstance->GetDefinition(), definition.Get());
    EXPECT_EQ(pInstance->GetTransformFlags() & 0x18000u, 0x18000u);
    EXPECT_EQ(pInstance->m_Lod.m_iLevel, 2);
    EXPECT_FLOAT_EQ(pInstance->m_Lod.m_afValues[1], 80.0f);
    EXPECT_FLOAT_EQ(pInstance->m_Fog.FogFar, 40.0f);
    EXPECT_FLOAT_EQ(pInstance->m_Scatter.MieHeight, 3.0f);
    // Only ResetLightStack (bit 2) of the render flags comes from the definition.
    EXPECT_EQ(pInstance->m_uiRenderFlags, 0x4u);
    EXPECT_EQ(pInstance->m_Colours.ColourMul, VnVector4(1.0f, 1.0f, 1.0f, 1.0f));
    ASSERT_FALSE(pInstance->m_Bounds.empty());
    EXPECT_EQ(pInstance->m_Bounds[0].m_vLocalMin, VnVector4(-1.0f, -2.0f, -3.0f, 0.0f));
    EXPECT_EQ(pInstance->m_Bounds[0].m_vLocalMax, VnVector4(4.0f, 5.0f, 6.0f, 0.0f));
    EXPECT_EQ(pInstance->GetMaterialInstanceSetCount(), 1u);

    // Without a mesh: an empty box and no material-instance set.
    VnTNodeRef<VnDefRuntimeEntityNodeBase> bare(new VnDefRuntimeEntityNodeBase());
    VnTNodeRef<VnSgNode> bareNode = Instance(bare, "Bare");
    auto* pBare = dynamic_cast<VnSgEntityNode*>(bareNode.Get());
    ASSERT_NE(pBare, nullptr);
    EXPECT_EQ(pBare->m_uiRenderFlags, 0u);
    EXPECT_EQ(pBare->GetMaterialInstanceSetCount(), 0u);
    ASSERT_FALSE(pBare->m_Bounds.empty());
    EXPECT_FLOAT_EQ(pBare->m_Bounds[0].m_vLocalMin.x, 1000000.0f);
    EXPECT_FLOAT_EQ(pBare->m_Bounds[0].m_vLocalMax.x, -1000000.0f);
}

// A parent with children A (runtime), B (plain), C (runtime); every case
// walks the parent's subtree once and lists what rendered.
TEST_F(RuntimeEntityTest, CubeEnvironmentWindowsRenderTheChainFromItsFirstRuntimeEntity)
{
    VnTNodeRef<VnDefRuntimeEntityNodeBase> definition(new VnDefRuntimeEntityNodeBase());
    VnTNodeRef<VnSgNode> parent = Plain("Parent");
    VnTNodeRef<VnSgNode> a = Instance(definition, "A");
    VnTNodeRef<VnSgNode> b = Plain("B");
    VnTNodeRef<VnSgNode> c = Instance(definition, "C");
    parent->AddChild(a);
    parent->AddChild(b);
    parent->AddChild(c);
    ASSERT_EQ(parent->GetFirstChild(), a.Get());
    ASSERT_EQ(a->GetNextSibling(), b.Get());

    struct Case
    {
        bool bCubeWindow;
        bool bRuntimeFlag;
        bool bLoading;
        std::vector<std::string> expected;
    };
    const Case aCases[] = {
        // Normal windows: every node renders itself.
        {false, true, false, {"Parent", "A", "B", "C"}},
        // Cube-environment window: A renders B and C, not itself; C, having a
        // previous sibling, renders nothing when reached from A.
        {true, true, false, {"Parent", "B"}},
        // Without the runtime flag on the definition: the plain walk.
        {true, false, false, {"Parent", "A", "B", "C"}},
        // A being loaded is passed over; the walk goes on to its siblings.
        {false, true, true, {"Parent", "B", "C"}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(std::to_string(rCase.bCubeWindow) + std::to_string(rCase.bRuntimeFlag) +
                     std::to_string(rCase.bLoading));
        CubeWindow(rCase.bCubeWindow);
        if (rCase.bRuntimeFlag)
            definition->m_uiRenderDefFlags |= VN_RDF_RUNTIME_ENTITY;
        else
            definition->m_uiRenderDefFlags &= ~VN_RDF_RUNTIME_ENTITY;
        if (rCase.bLoading)
            a->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
        else
            a->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
        m_probe->m_Rendered.clear();
        parent->RenderSubtree(kMask);
        EXPECT_EQ(m_probe->m_Rendered, rCase.expected);
    }
}

TEST_F(RuntimeEntityTest, WithoutAWindowTheWalkIsThePlainOne)
{
    VnTNodeRef<VnDefRuntimeEntityNodeBase> definition(new VnDefRuntimeEntityNodeBase());
    VnTNodeRef<VnSgNode> a = Instance(definition, "A");
    VnTNodeRef<VnSgNode> b = Plain("B");
    VnTNodeRef<VnSgNode> parent = Plain("Parent");
    parent->AddChild(a);
    parent->AddChild(b);
    m_pWindows->SetCurrentWindow(nullptr);
    parent->RenderSubtree(kMask);
    EXPECT_EQ(m_probe->m_Rendered, (std::vector<std::string>{"Parent", "A", "B"}));
}
} // namespace
