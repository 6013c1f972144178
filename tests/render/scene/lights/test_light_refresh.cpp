// Lights, each frame: the colour an animator channel drives (with the falloff
// divisor), the owner each scope registers with, and the shadow-map value the
// transform update writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSceneServices.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "tests/render/scene/test_scene_types_fixture.h"

namespace
{
// An animator of two channels whose records the test writes.
class RecordAnimator : public VnSgNode, public VnAnimatorAccess
{
    // SetUp fills in the type record that this declares, so the class can be used only after the
    // fixture has registered it.
    VN_DECLARE_TYPE(RecordAnimator)

public:
    // The channels are numbered 0 and 1, which makes index 2 the first one this animator lacks.
    bool GetChannelCounts(uint32_t& uiCount, uint32_t& uiSecond) const override
    {
        uiCount = 2;
        uiSecond = 0;
        return true;
    }
    // Copies one whole record of 20 floats and returns 1. For a channel of 2 or above it returns 0
    // and leaves the caller's array as it was. The size is taken from the member row, because
    // afSlots is really a pointer here and its sizeof would be that of a pointer.
    int GetChannelRecordSlots(uint32_t, uint32_t uiChannel, float afSlots[20]) const override
    {
        if (uiChannel >= 2) return 0;
        std::memcpy(afSlots, m_aafSlots[uiChannel], sizeof(m_aafSlots[uiChannel]));
        return 1;
    }
    // Slot 7 carries the mask as raw bits, in which bit n says that slot n was written. The bytes
    // are copied because an assignment would convert the number: 1u << 12 would become the float
    // 4096, whose bits differ.
    void SetMask(uint32_t uiChannel, uint32_t uiMask) { std::memcpy(&m_aafSlots[uiChannel][7], &uiMask, 4); }
    float m_aafSlots[2][20] = {};
};

class LightRefresh : public SceneTypesTest
{
protected:
    void SetUp() override
    {
        // The animator is registered last, after the engine's types, since it names the record of
        // VnSgNode as its parent.
        ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderSceneTypes,
                                           [] {
                                               VnTypeRecord::AddNodeType(&RecordAnimator::ms_pTypeRecord,
                                                                         "RecordAnimator", &VnSgNode::ms_pTypeRecord,
                                                                         VN_CLASSID("VAMS"), nullptr, 240,
                                                                         &RecordAnimator::CreateObject);
                                           }}),
                  0);
        m_pManager = VnLightManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        // The enable bit is added to the flags already there, so the manager's other bits stay
        // set.
        m_pManager->SetBaseFlags(m_pManager->GetBaseFlags() | VN_BF_ENABLED);
        m_pGraph = VnSceneGraphManager::GetInstance();
        ASSERT_NE(m_pGraph, nullptr);
    }
    // The current area, the current scene and the update context are shared state that the scope
    // test changes. They are cleared before the base teardown, so that no test starts with
    // another's nodes.
    void TearDown() override
    {
        m_pGraph->SetCurrentArea(nullptr);
        m_pGraph->SetCurrentScene(nullptr);
        VnSetUpdateContextNode(nullptr);
        SceneTypesTest::TearDown();
    }
    // Makes a definition, fills it in and then creates the light from it under pParent, which is
    // where an animator is found. Both nodes go into m_Nodes, so the raw pointer stays usable
    // after the local references end. A channel of -1 means that the light follows none.
    VnSgLightNode* Light(uint32_t uiFlags, int32_t iChannel = -1, VnSgNode* pParent = nullptr)
    {
        VnTNodeRef<VnDefLightNode> definition = m_pManager->CreateLightDefinition();
        definition->m_uiFlags = uiFlags;
        definition->m_iAnimatorControlChannelIndex = iChannel;
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, "L", pParent, 0), 1);
        m_Nodes.push_back(definition.Get());
        m_Nodes.push_back(instance.Get());
        return dynamic_cast<VnSgLightNode*>(instance.Get());
    }
    VnSgNode* Node()
    {
        VnTNodeRef<VnSgNode> node(new VnSgNode());
        m_Nodes.push_back(node.Get());
        return node.Get();
    }

    VnLightManager* m_pManager = nullptr;
    VnSceneGraphManager* m_pGraph = nullptr;
};

// The light type and the option bits share one flag word, so each test adds its own bits to this
// with an or.
constexpr uint32_t kLit = VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY;
} // namespace

// Written slots replace red, green and blue first. Then all four components, the fourth included,
// are multiplied by the intensity over the falloff divisor and by the light's own multiplier. In
// the last case red is 4 x 0.5 = 2 and the rest are 1 x 0.5.
TEST_F(LightRefresh, AnAnimatedChannelSetsTheColourAndItsIntensityIsDividedByTheFalloff)
{
    // Each f value goes into the slot of the same number, and uiMask decides which of them count.
    // The first case fills all four slots with an empty mask and still expects the authored
    // colour.
    struct Case
    {
        uint32_t uiFalloff, uiMask;
        float f12, f13, f14, f15, fMultiplier;
        float afExpect[4];
    };
    // The authored colour is 1, 1, 1, 1.
    const Case aCases[] = {
        {0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}},                      // nothing written
        {0, 1u << 12 | 1u << 14, 0.5f, 0.75f, 0.25f, 0.0f, 1.0f, {0.5f, 1.0f, 0.25f, 1.0f}}, // red and blue
        {0, 1u << 13, 0.0f, 0.75f, 0.0f, 0.0f, 2.0f, {2.0f, 1.5f, 2.0f, 2.0f}},           // green, then the multiplier
        {1, 1u << 15, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, {0.02f, 0.02f, 0.02f, 0.02f}},        // 2 / 100
        {2, 1u << 15, 0.0f, 0.0f, 0.0f, 300.0f, 1.0f, {0.03f, 0.03f, 0.03f, 0.03f}},      // 300 / 10000
        {0, 1u << 12 | 1u << 15, 4.0f, 0.0f, 0.0f, 0.5f, 1.0f, {2.0f, 0.5f, 0.5f, 0.5f}}, // red first, then the scale
    };
    for (const Case& c : aCases) {
        VnTNodeRef<RecordAnimator> animator(new RecordAnimator());
        m_Nodes.push_back(animator.Get());
        // The falloff kind sits in the light flags from bit 9 up: kind 1 adds 0x200 and kind 2
        // adds 0x400.
        VnSgLightNode* pLight = Light(kLit | (c.uiFalloff << 9), 1, animator.Get());
        ASSERT_NE(pLight, nullptr);
        // Channel 0 stays all zero, so a light that read it by mistake would see an empty mask and
        // miss the expected colours.
        float* af = animator->m_aafSlots[1];
        af[12] = c.f12;
        af[13] = c.f13;
        af[14] = c.f14;
        af[15] = c.f15;
        animator->SetMask(1, c.uiMask);
        pLight->m_fIntensityMultiplier = c.fMultiplier;
        pLight->RefreshFromDefinition();
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(pLight->m_afColour[i], c.afExpect[i]) << c.uiMask << " " << i;
        EXPECT_EQ(pLight->GetAnimatorChannel(), 1);
    }

    // A channel the animator lacks reads as empty; no animator at all drops the channel.
    VnTNodeRef<RecordAnimator> animator(new RecordAnimator());
    m_Nodes.push_back(animator.Get());
    // Slot 15 is marked as written but holds 0. Had the light below fallen back to channel 1, its
    // colour would come out as 0 and not 1.
    animator->SetMask(1, 1u << 15);
    VnSgLightNode* pBeyond = Light(kLit, 2, animator.Get());
    pBeyond->RefreshFromDefinition();
    EXPECT_EQ(pBeyond->m_afColour[0], 1.0f);
    EXPECT_EQ(pBeyond->GetAnimatorChannel(), 2);
    VnSgLightNode* pAlone = Light(kLit, 1);
    pAlone->RefreshFromDefinition();
    EXPECT_EQ(pAlone->m_afColour[0], 1.0f);
    EXPECT_EQ(pAlone->GetAnimatorChannel(), -1);
}

// The scopes are taken in the order local, parent, parent area, and a later one replaces the owner
// found before it. With no scope bit the scene is the owner. A scope whose node is missing gives
// no owner at all, with no fall back to the scene.
TEST_F(LightRefresh, TheLaterScopeWinsAndAScopeWithNobodyLeavesTheLightOut)
{
    VnTNodeRef<VnSgSceneNode> scene;
    m_pGraph->CreateSceneNode(scene);
    m_Nodes.push_back(scene.Get());
    VnSgNode* pArea = Node();
    VnSgNode* pLocal = Node();
    VnSgNode* pParent = Node();
    VnSgNode* const pScene = scene.Get();
    struct Case
    {
        uint32_t uiScope;
        bool bArea, bLocal;
        VnSgNode* pExpect;
    };
    const Case aCases[] = {
        {0, true, true, pScene},
        {VN_LF_SCOPE_LOCAL, true, true, pLocal},
        {VN_LF_SCOPE_LOCAL, true, false, nullptr},
        {VN_LF_SCOPE_LOCAL | VN_LF_SCOPE_PARENT, true, true, pParent},
        {VN_LF_SCOPE_PARENT | VN_LF_SCOPE_PARENT_AREA, true, true, pArea},
        {VN_LF_SCOPE_LOCAL | VN_LF_SCOPE_PARENT_AREA, true, true, pArea},
        {VN_LF_SCOPE_PARENT_AREA, false, true, nullptr},
    };
    for (const Case& c : aCases) {
        VnSgLightNode* pLight = Light(kLit | c.uiScope, -1, pParent);
        m_pGraph->SetCurrentScene(scene.Get());
        m_pGraph->SetCurrentArea(c.bArea ? pArea : nullptr);
        VnSetUpdateContextNode(c.bLocal ? pLocal : nullptr);
        // Lights from earlier cases live on in m_Nodes and may still be listed, so the lists are
        // emptied to make the counts below speak of this light alone.
        for (VnSgNode* p : {pScene, pArea, pLocal, pParent}) p->GetListA().SetSize(0);
        pLight->Update();
        EXPECT_EQ(pLight->m_pRegisteredOwner, c.pExpect) << c.uiScope;
        uint32_t uiListed = 0;
        // Summing over all four candidates also catches a light that was listed with a second
        // owner.
        for (VnSgNode* p : {pScene, pArea, pLocal, pParent}) uiListed += p->GetListA().GetCount();
        EXPECT_EQ(uiListed, c.pExpect ? 1u : 0u) << c.uiScope;
        if (c.pExpect) {
            ASSERT_EQ(c.pExpect->GetListA().GetCount(), 1u);
            EXPECT_EQ(c.pExpect->GetListA()[0], pLight);
        }
    }
}

TEST_F(LightRefresh, TheTransformUpdateMarksShadowMapCastersUntilTheNextRefresh)
{
    VnSgLightNode* pCaster = Light(kLit | VN_LF_ALLOW_SHADOW_MAP_CAST);
    VnSgLightNode* pOther = Light(kLit);
    for (VnSgLightNode* p : {pCaster, pOther}) {
        // The start value is neither 0 nor 1, so either result below proves that the transform
        // update wrote the component.
        p->m_afColour[3] = 0.5f;
        p->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        p->OnTransformUpdated();
        // The flags age as on every node.
        EXPECT_TRUE(p->GetExtFlags() & VN_EF_TRANSFORM_CHANGED_PREV);
        EXPECT_FALSE(p->GetExtFlags() & VN_EF_TRANSFORM_CHANGED);
    }
    EXPECT_EQ(pCaster->m_afColour[3], 1.0f);
    EXPECT_EQ(pOther->m_afColour[3], 0.0f);
    pOther->GetLightDefinition()->m_afColour[3] = 0.25f;
    pOther->m_fIntensityMultiplier = 2.0f;
    // The refresh starts again from the definition, 0.25 x 2 = 0.5, and so drops the shadow-map
    // value.
    pOther->RefreshFromDefinition();
    EXPECT_EQ(pOther->m_afColour[3], 0.5f);
}

TEST_F(LightRefresh, TheTypeAttributeNamesTheSixLightTypesAndTheLightTypesCarryTheLightIcon)
{
    for (VnTypeRecord* pRecord :
         {VnDefLightNode::ms_pTypeRecord, VnSgLightNode::ms_pTypeRecord, VnDefLightHeader::ms_pTypeRecord}) {
        ASSERT_NE(pRecord, nullptr);
        EXPECT_STREQ(pRecord->GetIcon(), "Icons/VnLightNode.bmp");
    }

    VnAttribute* pType = VnDefLightNode::ms_pTypeRecord->GetAttributes()->FindChild("Type");
    ASSERT_NE(pType, nullptr);
    const char* const apcNames[] = {"LightType_Ambient", "LightType_Directional", "LightType_Point",
                                    "LightType_Spot",    "LightType_Radial",      "LightType_Area"};
    // The count is asserted first because the loop indexes the list, and a name's place in the
    // list has to match as well as its text.
    ASSERT_EQ(pType->GetValueNames().GetSize(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(pType->GetValueNames()[i].GetCStr(), apcNames[i]);
}
