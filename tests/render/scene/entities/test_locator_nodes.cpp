// Locators, instance placeholders, visibility-set definitions and light
// templates: definitions from chunk records, what their instances become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnLocatorNode.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/lights/VnLightTemplateNode.h"
#include "tests/render/scene/test_scene_types_fixture.h"
#include "tests/support/engine/VnTestCameraEye.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Stands in for the real overlay and records each string passed to DrawText3D in call order,
// ignoring the other arguments, so a test can check debug text without drawing anything.
class LocatorOverlay : public VnOverlayServices
{
public:
    void DrawText3D(uint32_t, const VnVector4&, int, const char* pcText, int, int) override
    {
        // Copies the text into a std::string, so the record outlives the caller's buffer. pcText
        // must not be null here.
        m_Texts.push_back(pcText);
    }
    std::vector<std::string> m_Texts;
};

class LocatorTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        m_pEntities = VnEntityManager::ms_pInstance;
        ASSERT_NE(m_pEntities, nullptr);
    }
    void TearDown() override
    {
        // The seams were given the addresses of fixture members, so both are withdrawn before the
        // base teardown runs and before those members are destroyed. The calls run after each
        // test, including tests that installed neither.
        VnSeams::RemoveCameras(&m_cameras);
        VnSeams::RemoveOverlay(&m_overlay);
        SceneTypesTest::TearDown();
    }
    template <class T>
    T* Keep(VnTNodeRef<T> node)
    {
        m_Nodes.push_back(node.Get());
        return node.Get();
    }
    // Builds the definition through CreateDefNode, as the other header tests do, rather than
    // constructing the node directly. The checks are EXPECT because gtest's ASSERT macros need a
    // function returning void, so a failed cast is reported and null is still returned.
    VnDefInstanceNode* Placeholder(const char* pcName, const VnMatrix44& matrix)
    {
        VnDefInstanceHeader header;
        header.m_name = pcName;
        header.m_LocalMatrix = matrix;
        // Comes out again as animator channel 3 on the locator that a placeholder creates.
        header.m_iWord1 = 3;
        EXPECT_EQ(header.CreateDefNode(), 1);
        auto* pDefinition = dynamic_cast<VnDefInstanceNode*>(header.GetDefinition());
        EXPECT_NE(pDefinition, nullptr);
        m_Nodes.push_back(pDefinition);
        return pDefinition;
    }

    VnManagerBase* m_pEntities = nullptr;
    VnTestCameraPointer m_cameras;
    LocatorOverlay m_overlay;
};

TEST(PlaceholderName, SplitsLeafWithoutPrefixAtLastUnderscore)
{
    struct Row
    {
        const char* pcName;
        bool bSplit;
        const char* pcDefinition;
        const char* pcInstance;
    };
    // The leaf starts after the last '/', '\' or '|', each VN_INSTANCE_ in it is removed, and the
    // last underscore ends the definition name. "Group/VN_INSTANCE_Rock_12" becomes "Rock_12" and
    // then "Rock", while "VN_INSTANCE_Tree_VN_INSTANCE_1" loses both prefixes and becomes
    // "Tree_1". With no underscore left, as in "Rock", there is no split, but the instance name is
    // still filled in.
    const Row aRows[] = {
        {"Group/VN_INSTANCE_Rock_12", true, "Rock", "Rock_12"},
        {"VN_INSTANCE_Big_Rock_2", true, "Big_Rock", "Big_Rock_2"},
        {"VN_INSTANCE_Rock", false, "", "Rock"},
        {"a\\b|VN_INSTANCE_Tree_VN_INSTANCE_1", true, "Tree", "Tree_1"},
        {"|Crate_4", true, "|Crate", "|Crate_4"}, // a separator in the first character is kept
        {nullptr, false, "", "NoName"},
        {"", false, "", "NoName"},
    };
    for (const Row& row : aRows) {
        SCOPED_TRACE(row.pcName ? row.pcName : "(null)");
        // Starts non-empty so that the rows without a split prove the function clears this output
        // instead of leaving it alone.
        std::string definition = "x";
        std::string instance;
        EXPECT_EQ(VnSplitPlaceholderName(row.pcName, definition, instance), row.bSplit);
        EXPECT_EQ(definition, row.pcDefinition);
        EXPECT_EQ(instance, row.pcInstance);
    }
}

// Follows the record's values through two steps: word 1 (5) becomes the definition's channel index
// and then the locator's animator channel, and the matrix translation (1, 2, 3) becomes the
// locator's own translation.
TEST_F(LocatorTest, LocatorHeaderBuildsDefinitionWhoseInstanceIsALocator)
{
    VnDefLocatorHeader header;
    header.m_name = "Spots/Door";
    header.m_uiBaseFlags = 0x181;
    header.m_uiWord0 = 0;
    header.m_iWord1 = 5;
    header.m_LocalMatrix.vTran = VnVector4(1.0f, 2.0f, 3.0f, 1.0f);
    ASSERT_EQ(header.CreateDefNode(), 1);
    auto* pDefinition = dynamic_cast<VnDefLocatorNode*>(header.GetDefinition());
    ASSERT_NE(pDefinition, nullptr);
    m_Nodes.push_back(pDefinition);
    EXPECT_EQ(pDefinition->GetBaseFlags(), 0x181u);
    EXPECT_EQ(pDefinition->m_uiVnDefTransformFlags, 0u);
    EXPECT_EQ(pDefinition->m_iAnimatorControlChannelIndex, 5);
    EXPECT_EQ(pDefinition->m_LocalToWorld.vTran.z, 3.0f);

    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(pDefinition->CreateInstance(instance, 0, "DoorSpot", nullptr, 0), 1);
    m_Nodes.push_back(instance.Get());
    auto* pLocator = dynamic_cast<VnSgLocatorNode*>(instance.Get());
    ASSERT_NE(pLocator, nullptr);
    EXPECT_EQ(pLocator->GetAnimatorChannel(), 5);
    EXPECT_EQ(pLocator->m_vTranslate.y, 2.0f);
}

TEST_F(LocatorTest, CommandFortyMovesALocatorUnderAMovedParentToTheCamera)
{
    VnDefLocatorHeader header;
    header.m_name = "Marks/Door";
    ASSERT_EQ(header.CreateDefNode(), 1);
    auto* pDefinition = dynamic_cast<VnDefLocatorNode*>(header.GetDefinition());
    ASSERT_NE(pDefinition, nullptr);
    m_Nodes.push_back(pDefinition);

    VnTNodeRef<VnSgTransformNode> parent(new VnSgTransformNode());
    m_Nodes.push_back(parent.Get());
    VnMatrix44 parentWorld = VnMatrix44::MakeIdentity();
    parentWorld.vTran = VnVector4(10.0f, 0.0f, 0.0f, 1.0f);
    // Both matrix slots get the same value, so the result does not depend on which one is read.
    for (uint32_t i = 0; i < 2; ++i) parent->GetWorldMatrixForWrite(i) = parentWorld;
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(pDefinition->CreateInstance(instance, 0, nullptr, parent.Get(), 0), 1);
    m_Nodes.push_back(instance.Get());
    auto* pLocator = dynamic_cast<VnSgLocatorNode*>(instance.Get());
    ASSERT_NE(pLocator, nullptr);
    // Precondition for the numbers below: the parent's offset only enters the result if the
    // locator inherits its transform.
    ASSERT_TRUE(pLocator->IsInheriting());

    VnTNodeRef<VnSgTransformNode> camera(new VnSgTransformNode());
    m_Nodes.push_back(camera.Get());
    VnMatrix44 cameraWorld = VnMatrix44::MakeIdentity();
    cameraWorld.vTran = VnVector4(12.0f, 3.0f, 4.0f, 1.0f);
    for (uint32_t i = 0; i < 2; ++i) camera->GetWorldMatrixForWrite(i) = cameraWorld;
    m_cameras.m_pCamera = camera.Get();
    VnSeams::SetCameras(&m_cameras);

    // Any command other than the camera one must leave the translation at zero, which also shows
    // that the later move comes from the command itself.
    uint32_t uiOther = 41;
    pLocator->OnEditorCommand(&uiOther);
    EXPECT_EQ(pLocator->m_vTranslate.x, 0.0f);
    uint32_t uiCommand = VN_LOCATOR_COMMAND_TO_CAMERA;
    pLocator->OnEditorCommand(&uiCommand);
    // The camera's world position is converted into the parent's space: 12 - 10 = 2 in x, while y
    // and z stay 3 and 4 because the parent is not offset there.
    EXPECT_EQ(pLocator->m_vTranslate.x, 2.0f);
    EXPECT_EQ(pLocator->m_vTranslate.y, 3.0f);
    EXPECT_EQ(pLocator->m_vTranslate.z, 4.0f);
    // The stored translation has w = 0, although the matrix rows it derives from carry w = 1.
    EXPECT_EQ(pLocator->m_vTranslate.w, 0.0f);

    // The debug text names the leaf and the world position (now the camera's).
    VnSeams::SetOverlay(&m_overlay);
    pLocator->DebugRender();
    ASSERT_EQ(m_overlay.m_Texts.size(), 2u);
    EXPECT_EQ(m_overlay.m_Texts[0], "\xEA");
    // "Marks/" is dropped, and ":0" belongs to the name an instance gets when created with a null
    // name. The x value is 12.00 rather than the local 2.00, which shows that the world position
    // is printed.
    EXPECT_EQ(m_overlay.m_Texts[1], "\nDoor:0:(12.00,3.00,4.00)");
}

TEST_F(LocatorTest, PvsHeaderKeepsItsValueAndMakesNoInstance)
{
    VnDefPvsHeader header;
    header.m_name = "Cell7";
    header.m_uiWord0 = 0xC0FFEEu;
    header.m_iWord1 = 9; // not read
    header.m_LocalMatrix.vTran = VnVector4(4.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(header.CreateDefNode(), 1);
    auto* pDefinition = dynamic_cast<VnDefPvsNode*>(header.GetDefinition());
    ASSERT_NE(pDefinition, nullptr);
    m_Nodes.push_back(pDefinition);
    EXPECT_EQ(pDefinition->m_uiValue, 0xC0FFEEu);
    // Stays at -1 although the record's word 1 is 9; a locator header would have copied that word
    // here.
    EXPECT_EQ(pDefinition->m_iAnimatorControlChannelIndex, -1);
    EXPECT_EQ(pDefinition->m_LocalToWorld.vTran.x, 4.0f);
    VnTNodeRef<VnSgNode> instance;
    // Returning 0 with an empty reference is the expected outcome for this type, so callers must
    // not assume that a definition can always be instanced.
    EXPECT_EQ(pDefinition->CreateInstance(instance, 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(instance);
}

TEST_F(LocatorTest, PlaceholderInstancesTheNamedDefinitionAtItsTransform)
{
    VnDefLocatorHeader rock;
    rock.m_name = "Rock";
    // The placeholder is never handed this node; it finds it by the name "Rock", so the definition
    // has to exist before the placeholder's CreateInstance runs.
    ASSERT_EQ(rock.CreateDefNode(), 1);
    m_Nodes.push_back(rock.GetDefinition());

    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran = VnVector4(10.0f, -2.0f, 6.5f, 1.0f);
    VnDefInstanceNode* pPlaceholder = Placeholder("Group/VN_INSTANCE_Rock_12", at);
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(pPlaceholder->CreateInstance(instance, 0, nullptr, nullptr, 0), 1);
    m_Nodes.push_back(instance.Get());
    auto* pLocator = dynamic_cast<VnSgLocatorNode*>(instance.Get());
    ASSERT_NE(pLocator, nullptr);
    // The instance belongs to the rock definition, not to the placeholder; the placeholder
    // supplies only the name, transform and channel checked below.
    EXPECT_EQ(pLocator->GetDefinition(), rock.GetDefinition());
    EXPECT_STREQ(pLocator->GetName(), "Rock_12");
    EXPECT_EQ(pLocator->m_vTranslate.x, 10.0f);
    EXPECT_EQ(pLocator->m_vTranslate.y, -2.0f);
    EXPECT_EQ(pLocator->m_vTranslate.z, 6.5f);
    EXPECT_EQ(pLocator->m_vTranslate.w, 0.0f);
    EXPECT_EQ(pLocator->GetAnimatorChannel(), 3);
    // Success leaves two marks: a flag on the new instance saying where it came from, and the
    // resolved bit on the placeholder definition.
    EXPECT_NE(pLocator->GetExtFlags() & VN_EF_FROM_PLACEHOLDER, 0u);
    EXPECT_NE(pPlaceholder->GetBaseFlags() & VN_PLACEHOLDER_RESOLVED, 0u);
}

TEST_F(LocatorTest, PlaceholderNamingNothingMakesNoInstance)
{
    VnDefInstanceNode* pBare = Placeholder("VN_INSTANCE_Rock", VnMatrix44::MakeIdentity());
    // Set beforehand so that the check after the call proves a failed CreateInstance clears the
    // bit, rather than merely never setting it.
    pBare->SetBaseFlagBits(VN_PLACEHOLDER_RESOLVED);
    VnTNodeRef<VnSgNode> instance;
    VnTestLogCapture log;
    EXPECT_EQ(pBare->CreateInstance(instance, 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(instance);
    EXPECT_EQ(pBare->GetBaseFlags() & VN_PLACEHOLDER_RESOLVED, 0u);
    EXPECT_TRUE(log.Contains("Placeholder \"VN_INSTANCE_Rock\": its name gives no definition")) << log.GetText();

    // This name splits correctly into "Boulder", so the failure comes from the lookup, one step
    // later than for the bare name above, and gives a different message.
    VnDefInstanceNode* pMissing = Placeholder("VN_INSTANCE_Boulder_1", VnMatrix44::MakeIdentity());
    EXPECT_EQ(pMissing->CreateInstance(instance, 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(instance);
    EXPECT_EQ(pMissing->GetBaseFlags() & VN_PLACEHOLDER_RESOLVED, 0u);
    EXPECT_TRUE(log.Contains("no definition \"Boulder\"")) << log.GetText();

    // A placeholder whose own leaf is the definition name it asks for must not recurse.
    VnDefInstanceNode* pSelf = Placeholder("Loop_1", VnMatrix44::MakeIdentity());
    // "Loop_1" asks for the definition "Loop", which is this second placeholder. "Loop" has no
    // underscore and so names no definition itself, and the request ends without an instance.
    VnDefInstanceNode* pLoop = Placeholder("Loop", VnMatrix44::MakeIdentity());
    (void)pLoop;
    EXPECT_EQ(pSelf->CreateInstance(instance, 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(instance);
}

TEST_F(LocatorTest, LightTemplateAddsTheFirstLightInstanceToItsRenderNodeOnceFound)
{
    VnLightManager* pLights = VnLightManager::GetInstance();
    ASSERT_NE(pLights, nullptr);
    VnTNodeRef<VnDefLightNode> lamp = pLights->CreateLightDefinition();
    lamp->SetName("Lamp");
    m_Nodes.push_back(lamp.Get());

    VnDefLightTemplateHeader header;
    header.m_name = "LampCopy";
    header.m_uiBaseFlags = VN_BF_ACTIVE_UPDATE;
    header.m_cTemplateManagerId = VN_CLASSID("VLIM");
    header.m_templateName = "Lamp";
    ASSERT_EQ(header.CreateDefNode(), 1);
    auto* pTemplate = dynamic_cast<VnDefLightTemplateNode*>(header.GetDefinition());
    ASSERT_NE(pTemplate, nullptr);
    m_Nodes.push_back(pTemplate);
    // The node's own enable and activity bits give way to the header's.
    EXPECT_EQ(pTemplate->GetBaseFlags() & (VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE),
              static_cast<uint32_t>(VN_BF_ACTIVE_UPDATE));

    // Passed as the parent of the template instance; its list A is where the found light is added.
    VnTNodeRef<VnSgRenderNode> room(new VnSgRenderNode());
    m_Nodes.push_back(room.Get());
    VnTNodeRef<VnSgNode> templateInstance;
    ASSERT_EQ(pTemplate->CreateInstance(templateInstance, 0, nullptr, room.Get(), 0), 1);
    m_Nodes.push_back(templateInstance.Get());
    auto* pInstance = dynamic_cast<VnSgLightTemplateNode*>(templateInstance.Get());
    ASSERT_NE(pInstance, nullptr);
    // Definition name plus ":0", the name that the first unnamed instance of the lamp receives, as
    // checked further down.
    EXPECT_STREQ(pInstance->m_referenceName.GetCStr(), "Lamp:0");
    EXPECT_EQ(pTemplate->m_template.m_cached.Get(), lamp.Get());

    // Before the light has an instance the template adds nothing and retries.
    pInstance->Update();
    EXPECT_EQ(room->GetListA().GetCount(), 0u);

    VnTNodeRef<VnSgNode> first;
    VnTNodeRef<VnSgNode> second;
    ASSERT_EQ(lamp->CreateInstance(first, 0, nullptr, nullptr, 0), 1);
    // A second instance makes the choice visible: the list must hold the first one only.
    ASSERT_EQ(lamp->CreateInstance(second, 0, nullptr, nullptr, 0), 1);
    m_Nodes.push_back(first.Get());
    m_Nodes.push_back(second.Get());
    EXPECT_STREQ(first->GetName(), "Lamp:0");
    pInstance->Update();
    pInstance->Update();
    // Each Update after the light is found appends it again without checking for duplicates, so
    // two calls leave two entries for the same light.
    ASSERT_EQ(room->GetListA().GetCount(), 2u);
    EXPECT_EQ(room->GetListA()[0], first.Get());
    EXPECT_EQ(room->GetListA()[1], first.Get());
    // Empties the list by hand so that the room no longer refers to the light when the fixture
    // tears down its nodes.
    room->GetListA().SetSize(0);
}
} // namespace
