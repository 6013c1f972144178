// Templates: placeholders while the duplicate mode is off; copies of the
// referenced definition with their overrides while it is on; the cached
// reference; the header's templates; the manager assignment; names keeping the
// whole suffix; and templates that refer back to themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/scene/VnTemplate.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Drives template definitions through CreateInstance and compares the resulting instance with its
// two possible sources, the template and the definition it names. Each test starts with fresh
// types and managers, builds definitions through the two helpers, makes instances from them and
// unlinks those instances itself. A template holds its target as a name plus a manager type id, so
// the target is resolved when an instance is made, not when the template is built. Definitions
// from the helpers stay referenced in m_keep until TearDown, which keeps the raw pointers they
// return usable throughout a test.
class TemplateTest : public ::testing::Test
{
protected:
    // The managers are read from their static instances, so the types have to be started first.
    void SetUp() override
    {
        VnTestStartTypes(m_pApp, {VnRegisterCoreTypes});
        m_pFolders = VnFolderManager::ms_pInstance;
        m_pTemplates = VnTemplateManager::ms_pInstance;
        ASSERT_NE(nullptr, m_pTemplates);
    }
    void TearDown() override
    {
        // The references go first, while the managers and the application still exist; the
        // application is deleted last because the registry's end still takes it.
        m_keep.RemoveAll();
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }
    // A folder definition of the library, tagged.
    VnDefFolderNode* MakeLibraryDef(const char* pcName)
    {
        // The static_cast is unchecked: it holds only as long as class id "VFLD" creates a
        // VnDefFolderNode.
        auto* pDef = static_cast<VnDefFolderNode*>(m_pFolders->CreateNodeOfClass(VN_CLASSID("VFLD"), 1));
        pDef->SetName(pcName);
        pDef->SetTag("library");
        m_keep.Add(pDef);
        return pDef;
    }
    // T and pcClass must name the same class, since the created node is cast without a check:
    // "VTED" goes with VnDefTemplateNode, "VTET" with VnDefTemplateTransformNode.
    template <class T>
    T* MakeTemplate(const char* pcClass, const char* pcName, const char* pcRefers, uint32_t uiFlags,
                    VnClassId cManager = VN_CLASSID("VFLM"))
    {
        // Four characters are read without a length check, so pcClass must have at least that
        // many.
        VnClassId c = VnMakeClassId(pcClass[0], pcClass[1], pcClass[2], pcClass[3]);
        auto* pTemplate = static_cast<T*>(m_pTemplates->CreateNodeOfClass(c, 1));
        pTemplate->SetName(pcName);
        pTemplate->SetTag("template");
        // Only the name is stored. The definition may be made later or not exist at all, as with
        // "Nowhere" below.
        pTemplate->m_template.m_TemplateNodeName = pcRefers;
        pTemplate->m_template.m_uiTemplateManagerTypeId = cManager;
        pTemplate->m_template.m_bFlags = uiFlags;
        m_keep.Add(pTemplate);
        return pTemplate;
    }

    VnApplicationBase* m_pApp = nullptr;
    VnManagerBase* m_pFolders = nullptr;
    VnManagerBase* m_pTemplates = nullptr;
    // Holds definitions only; instances belong to the test that made them.
    VnNodeRefList m_keep;
};
} // namespace

// With flags 0 the duplicate bit is clear. "Lamp" does exist, so the placeholder and the empty
// m_cached show that the reference was not followed, rather than that it failed to resolve.
TEST_F(TemplateTest, WithoutDuplicateModeAPlaceholderIsMadeAndNothingLookedUp)
{
    MakeLibraryDef("Lamp");
    auto* pPlain = MakeTemplate<VnDefTemplateNode>("VTED", "HallLight", "Lamp", 0);
    auto* pMoved = MakeTemplate<VnDefTemplateTransformNode>("VTET", "HallLightT", "Lamp", 0);
    // Three different components, so that the y of 2 read from the placeholder can only come from
    // the template's own matrix.
    pMoved->m_LocalToWorld.vTran = VnVector4(1.0f, 2.0f, 3.0f, 1.0f);

    VnTNodeRef<VnSgNode> plain;
    ASSERT_EQ(1, pPlain->CreateInstance(plain, 0, nullptr, nullptr, 1));
    EXPECT_NE(nullptr, dynamic_cast<VnSgTemplateNode*>(plain.Get()));
    EXPECT_EQ(pPlain, plain->GetDefinition());
    EXPECT_FALSE(pPlain->m_template.m_cached);

    VnTNodeRef<VnSgNode> moved;
    ASSERT_EQ(1, pMoved->CreateInstance(moved, 0, nullptr, nullptr, 1));
    auto* pMovedInstance = dynamic_cast<VnSgTemplateTransformNode*>(moved.Get());
    ASSERT_NE(nullptr, pMovedInstance);
    EXPECT_FLOAT_EQ(2.0f, pMovedInstance->GetLocalMatrix()->vTran.y);
    EXPECT_FALSE(pMoved->m_template.m_cached);
    plain->Unlink(1, 1);
    moved->Unlink(1, 1);
}

// Each row turns on duplication plus one override bit. The overridden property must come from the
// template and the others from Lamp, so every row also checks that its bit changes nothing else.
TEST_F(TemplateTest, DuplicatesWithTheChosenOverrides)
{
    VnDefFolderNode* pLamp = MakeLibraryDef("Lamp");
    // Lamp sits at x = 5 and the transform templates at x = 7, so the x of the copy tells which of
    // the two matrices was used.
    pLamp->m_LocalToWorld.vTran = VnVector4(5.0f, 0.0f, 0.0f, 1.0f);
    pLamp->SetBaseFlags(VN_BASE_FLAGS_DEFAULT);
    struct Case
    {
        const char* pcClass;
        uint32_t uiFlags;
        const char* pcName;  // expected instance name
        const char* pcTag;   // expected tag
        bool bTemplateFlags; // base flags taken from the template
        float fX;            // expected translation x
    };
    const uint32_t D = VN_TEMPLATE_DUPLICATE;
    // The last row uses the bit that replaces the tag on a "VTED". On a "VTET" the same bit
    // replaces the transform, giving x = 7 with the tag still "library"; the tag has a bit of its
    // own there, used in the row before.
    const Case aCases[] = {
        {"VTED", D | VN_TEMPLATE_NAME_OVERWRITE, "HallLight:12", "library", false, 5.0f},
        {"VTED", D | VN_TEMPLATE_TAG_OVERWRITE, "Lamp:12", "template", false, 5.0f},
        {"VTED", D | VN_TEMPLATE_BASE_FLAGS_OVERWRITE, "Lamp:12", "library", true, 5.0f},
        {"VTET", D | VN_TEMPLATE_TRANSFORM_OVERWRITE, "Lamp:12", "library", false, 7.0f},
        {"VTET", D | VN_TEMPLATE_TRANSFORM_TAG_OVERWRITE, "Lamp:12", "template", false, 5.0f},
        {"VTET", D | VN_TEMPLATE_TAG_OVERWRITE, "Lamp:12", "library", false, 7.0f}, // bit 3 is the transform here
    };
    int i = 0;
    for (const Case& c : aCases) {
        VnDefNode* pTemplate;
        // The fourth character of the class id selects the C++ type. Only the transform template
        // has a matrix to set.
        if (c.pcClass[3] == 'D') {
            pTemplate = MakeTemplate<VnDefTemplateNode>(c.pcClass, "HallLight", "Lamp", c.uiFlags);
        } else {
            auto* pT = MakeTemplate<VnDefTemplateTransformNode>(c.pcClass, "HallLight", "Lamp", c.uiFlags);
            pT->m_LocalToWorld.vTran = VnVector4(7.0f, 0.0f, 0.0f, 1.0f);
            pTemplate = pT;
        }
        // The template lacks the active-render bit that Lamp has. A copy without the bit therefore
        // took its flags from the template, which is why the check below negates HasBaseFlags.
        pTemplate->SetBaseFlags(VN_BASE_FLAGS_DEFAULT & ~VN_BF_ACTIVE_RENDER);
        VnTNodeRef<VnSgNode> instance;
        // The requested name is used as it stands unless the name override is on; then "HallLight"
        // replaces the part before ":12".
        ASSERT_EQ(1, pTemplate->CreateInstance(instance, 0, "Lamp:12", nullptr, 1)) << i;
        EXPECT_EQ(pLamp, instance->GetDefinition()) << i;
        EXPECT_STREQ(c.pcName, instance->GetNameOrNoName()) << i;
        EXPECT_STREQ(c.pcTag, instance->GetTag()) << i;
        EXPECT_EQ(c.bTemplateFlags, !instance->HasBaseFlags(VN_BF_ACTIVE_RENDER)) << i;
        EXPECT_FLOAT_EQ(c.fX, instance->GetLocalMatrix()->vTran.x) << i;
        instance->Unlink(1, 1);
        ++i;
    }
}

// Lamp has no children of its own, so a child found under the copy can only have come from the
// template.
TEST_F(TemplateTest, TheTemplatesChildrenAreInstancedUnderTheCopy)
{
    MakeLibraryDef("Lamp");
    auto* pTemplate = MakeTemplate<VnDefTemplateNode>("VTED", "HallLight", "Lamp", VN_TEMPLATE_DUPLICATE);
    VnDefFolderNode* pChild = MakeLibraryDef("Shade");
    pTemplate->AddChild(pChild);
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(1, pTemplate->CreateInstance(instance, 0, nullptr, nullptr, 1));
    VnSgNode* pChildInstance = instance->GetFirstChild();
    ASSERT_NE(nullptr, pChildInstance);
    EXPECT_EQ(pChild, pChildInstance->GetDefinition());
    // The child is held by its parent's link: alive and counted.
    EXPECT_GE(pChildInstance->GetRefCount(), 1u);
    EXPECT_TRUE(pChildInstance->IsLive());
    instance->Unlink(1, 1);
}

// An unknown manager id is no obstacle for the plain template, which still finds Lamp, but the
// transform template then makes nothing. A failed call returns 0 and leaves the output reference
// empty.
TEST_F(TemplateTest, FindsItsDefinitionByManagerOrAnywhere)
{
    MakeLibraryDef("Lamp");
    const VnClassId cNoManager = VN_CLASSID("XXXX");
    auto* pPlain = MakeTemplate<VnDefTemplateNode>("VTED", "A", "Lamp", VN_TEMPLATE_DUPLICATE, cNoManager);
    auto* pMoved = MakeTemplate<VnDefTemplateTransformNode>("VTET", "B", "Lamp", VN_TEMPLATE_DUPLICATE, cNoManager);
    auto* pMissing = MakeTemplate<VnDefTemplateNode>("VTED", "C", "Nowhere", VN_TEMPLATE_DUPLICATE);
    auto* pNotDef = MakeTemplate<VnDefTemplateNode>("VTED", "D", "Lamp", VN_TEMPLATE_DUPLICATE);

    VnTNodeRef<VnSgNode> out;
    EXPECT_EQ(1, pPlain->CreateInstance(out, 0, nullptr, nullptr, 1));
    ASSERT_TRUE(out);
    out->Unlink(1, 1);
    // Emptied so that the EXPECT_FALSE checks on out below test the failing calls and not a
    // leftover instance.
    out = nullptr;
    EXPECT_EQ(0, pMoved->CreateInstance(out, 0, nullptr, nullptr, 1));
    EXPECT_FALSE(out);
    EXPECT_EQ(0, pMissing->CreateInstance(out, 0, nullptr, nullptr, 1));
    EXPECT_FALSE(out);
    // An instance of that name is not a definition: nothing is made.
    VnTNodeRef<VnSgNode> lampInstance;
    VnDefFolderNode* pLampInstanceDef = MakeLibraryDef("Other");
    // The instance is held in lampInstance during the lookup, so the name "Lamp2" exists but
    // belongs to an instance.
    pLampInstanceDef->CreateInstance(lampInstance, 0, "Lamp2", nullptr, 1);
    // The target can still be changed here because this template has made no instance yet and so
    // has cached nothing.
    pNotDef->m_template.m_TemplateNodeName = "Lamp2";
    pNotDef->m_template.m_uiTemplateManagerTypeId = cNoManager;
    EXPECT_EQ(0, pNotDef->CreateInstance(out, 0, nullptr, nullptr, 1));
    EXPECT_FALSE(out);
    lampInstance->Unlink(1, 1);
}

// The first CreateInstance resolves "Lamp" and keeps the result. The second uses that result
// although the name has moved on to another definition.
TEST_F(TemplateTest, TheCachedReferenceIsKept)
{
    VnDefFolderNode* pFirst = MakeLibraryDef("Lamp");
    auto* pTemplate = MakeTemplate<VnDefTemplateNode>("VTED", "HallLight", "Lamp", VN_TEMPLATE_DUPLICATE);
    VnTNodeRef<VnSgNode> a;
    ASSERT_EQ(1, pTemplate->CreateInstance(a, 0, nullptr, nullptr, 1));
    // After the rename only the new definition is called "Lamp", so a fresh lookup would give b a
    // different definition from a.
    pFirst->SetName("LampRenamed");
    MakeLibraryDef("Lamp"); // a new definition of the name
    VnTNodeRef<VnSgNode> b;
    ASSERT_EQ(1, pTemplate->CreateInstance(b, 0, nullptr, nullptr, 1));
    EXPECT_EQ(pFirst, a->GetDefinition());
    EXPECT_EQ(pFirst, b->GetDefinition());
    a->Unlink(1, 1);
    b->Unlink(1, 1);
}

// The header carries a manager id and a target name, yet the definition it creates has flags 0.
// Its instance is therefore a placeholder even though "Lamp" could be found.
TEST_F(TemplateTest, AHeaderMakesATemplateThatNeverDuplicates)
{
    MakeLibraryDef("Lamp");
    VnDefTemplateHeader header;
    header.m_name = "FromFile";
    header.m_tag = "t";
    header.m_cTemplateManagerId = VN_CLASSID("VFLM");
    header.m_templateName = "Lamp";
    ASSERT_EQ(1, header.CreateDefNode());
    auto* pTemplate = dynamic_cast<VnDefTemplateNode*>(header.GetDefinition());
    ASSERT_NE(nullptr, pTemplate);
    EXPECT_EQ(m_pTemplates, pTemplate->GetManager());
    EXPECT_STREQ("FromFile", pTemplate->GetName());
    EXPECT_STREQ("Lamp", pTemplate->m_template.m_TemplateNodeName.GetCStr());
    EXPECT_EQ(VN_CLASSID("VFLM"), pTemplate->m_template.m_uiTemplateManagerTypeId);
    EXPECT_EQ(0u, pTemplate->m_template.m_bFlags);
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(1, pTemplate->CreateInstance(instance, 0, nullptr, nullptr, 1));
    EXPECT_NE(nullptr, dynamic_cast<VnSgTemplateNode*>(instance.Get()));
    instance->Unlink(1, 1);
    // The header made this definition, not MakeTemplate, so it has to be added by hand to be
    // released with the others in TearDown.
    m_keep.Add(pTemplate);
}

// Only the manager's class id is stored, not the node. A node that is no manager, or null, leaves
// the previous id in place.
TEST_F(TemplateTest, AssignNodeTakesOnlyManagers)
{
    auto* pTemplate = MakeTemplate<VnDefTemplateNode>("VTED", "T", "Lamp", 0, VN_CLASSID("VFLM"));
    pTemplate->AssignNode(MakeLibraryDef("NotAManager"));
    EXPECT_EQ(VN_CLASSID("VFLM"), pTemplate->m_template.m_uiTemplateManagerTypeId);
    pTemplate->AssignNode(nullptr);
    EXPECT_EQ(VN_CLASSID("VFLM"), pTemplate->m_template.m_uiTemplateManagerTypeId);
    pTemplate->AssignNode(m_pTemplates);
    EXPECT_EQ(VN_CLASSID("VTEM"), pTemplate->m_template.m_uiTemplateManagerTypeId);
}

TEST_F(TemplateTest, ATemplateReferringBackToItselfStops)
{
    VnTestLogCapture log;
    // Refers to itself by name.
    auto* pSelf = MakeTemplate<VnDefTemplateNode>("VTED", "Loop", "Loop", VN_TEMPLATE_DUPLICATE, VN_CLASSID("VTEM"));
    VnTNodeRef<VnSgNode> out;
    EXPECT_EQ(0, pSelf->CreateInstance(out, 0, nullptr, nullptr, 1));
    EXPECT_FALSE(out);
    EXPECT_TRUE(log.Contains("Template \"Loop\" refers back to itself"));

    // A definition whose subtree holds a template copying that definition: the
    // inner template yields nothing, the outer copy is made once.
    VnDefFolderNode* pRoom = MakeLibraryDef("Room");
    auto* pInner = MakeTemplate<VnDefTemplateNode>("VTED", "Inner", "Room", VN_TEMPLATE_DUPLICATE);
    pRoom->AddChild(pInner);
    auto* pOuter = MakeTemplate<VnDefTemplateNode>("VTED", "Outer", "Room", VN_TEMPLATE_DUPLICATE);
    // Outer copies Room, whose child Inner makes a second Room below it. Inside that one Inner is
    // reached again while still at work and yields nothing, so the tree ends after two Rooms.
    ASSERT_EQ(1, pOuter->CreateInstance(out, 0, nullptr, nullptr, 1));
    ASSERT_TRUE(out);
    EXPECT_EQ(pRoom, out->GetDefinition());
    VnSgNode* pCopy = out->GetFirstChild();
    ASSERT_NE(nullptr, pCopy);                  // the inner template's copy of Room
    EXPECT_EQ(nullptr, pCopy->GetFirstChild()); // which stops there
    out->Unlink(1, 1);
}

// The suffix starts at the last ':', so "A:B:7" gives ":7". When the result is too long the
// template's name is cut and the suffix stays whole: 252 characters plus ":12" make 255, which
// with the terminator fills the 256-byte buffer.
TEST_F(TemplateTest, InstanceNamesKeepTheWholeSuffix)
{
    const std::string longName(300, 'x');
    std::string longExpected(252, 'x'); // 255 characters in all
    // Appended before the table below takes c_str(), since growing the string could move its
    // characters and leave the pointer dangling.
    longExpected.append(":12");
    struct Case
    {
        const char* pcTemplate;
        const char* pcInstance;
        const char* pcExpected;
    };
    const Case aCases[] = {
        {"HallLight", "Lamp:3", "HallLight:3"},
        {"HallLight", "Lamp:12", "HallLight:12"},
        {"HallLight", "A:B:7", "HallLight:7"},
        {"HallLight", "Lamp", "HallLight:p"}, // no ':': its last character
        {"HallLight", "", "HallLight:e"},     // no name: "NoName"
        {longName.c_str(), "Lamp:12", longExpected.c_str()},
    };
    for (const Case& c : aCases) {
        char acOut[256];
        VnMakeTemplateInstanceName(c.pcTemplate, c.pcInstance, acOut, sizeof(acOut));
        EXPECT_STREQ(c.pcExpected, acOut) << c.pcInstance;
    }
}
