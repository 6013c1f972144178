// The attribute tables of the render-node pair and of entities: the names
// each class declares, in order; what records write and read back; the
// typed lighting-proxy reference; and the render state of material instances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMaterialInstance.h"
#include "render/scene/views/VnReflectorNode.h"
#include "tests/render/scene/test_scene_types_fixture.h"
#include "tests/support/engine/VnTestAttributeRecords.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// Tests attribute tables by three routes: comparing declared names with lists written out here,
// saving a node and reading the record into a fresh one, and reading hand-written XML. Entities
// made by the helper are registered with the entity manager, so that a reference by name can find
// them. Reading and resolving are separate steps: ReadAttributes takes the values from a document,
// and a node reference is checked only after ResolveNodeReferences has run. The attribute registry
// is a shared instance, so its pending fixups are cleared after a test. Material instances are
// tested on bare objects, without a record.
class EntityAttributeTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        m_pManager = VnEntityManager::GetInstance();
        // On failure this leaves only SetUpScene, with m_pManager null; Entity uses the pointer
        // without a check of its own.
        ASSERT_NE(m_pManager, nullptr);
    }
    void TearDown() override
    {
        // Some tests read attributes and never resolve references. Fixups they leave in the shared
        // registry would reach the next test, so they are dropped here, before the base class
        // tears the scene down.
        VnAttributeTypeRegistry::GetInstance().GetFixups().Clear();
        SceneTypesTest::TearDown();
    }
    // The names a class declares itself, in order.
    static std::vector<std::string> OwnNames(VnTypeRecord* pType) { return VnTestOwnAttributeNames(pType); }
    // Makes a named entity known both to the manager, for lookup by name, and to the fixture's
    // node list. The returned reference keeps the entity usable in the test body.
    VnTNodeRef<VnSgEntityNode> Entity(const char* pcName)
    {
        VnTNodeRef<VnSgEntityNode> entity(new VnSgEntityNode());
        entity->SetName(pcName);
        m_pManager->AddSgNode(entity);
        m_Nodes.push_back(entity.Get());
        return entity;
    }
    // The node's attributes as a saved record holds them, loaded back as a document.
    static std::unique_ptr<VnXmlDocument> Saved(VnNodeBase* pNode)
    {
        return VnTestSavedAttributes(pNode, "entity.xml");
    }
    static std::unique_ptr<VnXmlDocument> Parse(const char* pcText)
    {
        VnStringStream in(pcText, "hand.xml");
        auto document = std::make_unique<VnXmlDocument>();
        // This function returns a value, so a fatal ASSERT cannot be used here. A failed load is
        // recorded and the document is still returned, which means later checks in the test may
        // fail as a consequence.
        EXPECT_EQ(document->Load(&in), 1);
        return document;
    }

    VnEntityManager* m_pManager = nullptr;
};

TEST_F(EntityAttributeTest, EachClassDeclaresItsNamesInOrder)
{
    // The colour modifiers, which both records carry in this order, between the names before and after them.
    auto AroundColours = [](std::vector<std::string> names, const std::vector<std::string>& after) {
        // The names parameter is a copy, so these twelve entries are appended to the lambda's own
        // vector. The order is not uniform: the plain pair has Add before Mul, the glow, bloom and
        // accumulate pairs have Mul before Add.
        for (const char* pcName : {"ColourAdd", "ColourMul", "GlowColourMul", "GlowColourAdd", "BloomColourMul",
                                   "BloomColourAdd", "AccumulateColourMul", "AccumulateColourAdd", "EnableGlow",
                                   "EnableBloom", "EnableAccumulate", "ForcedAlphaEpsilon"})
            names.emplace_back(pcName);
        names.insert(names.end(), after.begin(), after.end());
        return names;
    };
    // Four names before the colours, twelve colour names and nineteen after make 35 entries, group
    // headings included. Comparing whole vectors checks spelling, order and count at once, so a
    // name must be changed here exactly as it is declared, odd spellings included.
    const std::vector<std::string> instanceRender = AroundColours(
        {"ResetLightStack", "Colour Modifiers", "m_ColourAdd", "m_ColourMul"},
        {"Effect Modifiers", "Fog Settings", "FogNear", "FogFar", "FogMin", "FogMax", "FogColour", "FogColourA",
         "Atmos Scatter Settings", "RaylieghHeight", "RaylieghScatter", "MieHeight", "MieScatter", "MieScatterParams",
         "SunIntensity", "DepthMultiplier", "Render List", "RenderListOverride", "m_bAllowRenderTargetRender"});
    EXPECT_EQ(OwnNames(VnSgRenderNode::ms_pTypeRecord), instanceRender);
    // Sixteen entries: the definition has the same colour block but nothing after it, and
    // m_bAllowRenderTargetRender stands before the colours here, while the instance has it last.
    const std::vector<std::string> definitionRender = AroundColours(
        {"m_bAllowShadowMapCast", "m_bAllowShadowMapReceive", "m_bAllowRenderTargetRender", "Colour Modifiers"}, {});
    EXPECT_EQ(OwnNames(VnDefRenderNode::ms_pTypeRecord), definitionRender);
    EXPECT_EQ(OwnNames(VnDefEntityNode::ms_pTypeRecord),
              (std::vector<std::string>{"RuntimeLit", "DisablePLSLighting"}));
    // The first two names match those of the definition class; the shadow-map switch and the proxy
    // reference exist on the instance alone.
    EXPECT_EQ(
        OwnNames(VnSgEntityNode::ms_pTypeRecord),
        (std::vector<std::string>{"RuntimeLit", "DisablePLSLighting", "AllowRenderToShadowMap", "SHLightingProxy"}));
    EXPECT_EQ(OwnNames(VnEntityManager::ms_pTypeRecord),
              (std::vector<std::string>{"m_uiEnableProjector", "m_uiEnableReflectors", "m_uiReflectorUpdateFreq"}));
    EXPECT_STREQ(VnDefEntityNode::ms_pTypeRecord->GetIcon(), "Icons/VnEntityNode.bmp");
    EXPECT_STREQ(VnSgEntityNode::ms_pTypeRecord->GetIcon(), "Icons/VnInstance.bmp");
    // Reflectors show their own icon and declare nothing of their own.
    for (VnTypeRecord* pType : {VnDefReflectorNode::ms_pTypeRecord, VnSgReflectorNode::ms_pTypeRecord}) {
        EXPECT_STREQ(pType->GetIcon(), "Icons/VnReflectorNode.bmp");
        EXPECT_EQ(OwnNames(pType), std::vector<std::string>{});
    }

    // "NoOverride", then the 35 lists without their prefix.
    VnAttribute* pOverride = VnSgRenderNode::ms_pTypeRecord->GetAttributes()->FindChild("RenderListOverride");
    ASSERT_NE(pOverride, nullptr);
    // The position of a name is the value stored in m_uiRenderListOverride, and entry n stands for
    // render list n - 1 because entry 0 means no override. Entry 34, "Glow", is therefore list 33.
    // The size is asserted first because the last checks index up to 35.
    ASSERT_EQ(pOverride->GetValueNames().GetSize(), 36);
    EXPECT_STREQ(pOverride->GetValueNames()[0].GetCStr(), "NoOverride");
    EXPECT_STREQ(pOverride->GetValueNames()[1].GetCStr(), "Default_Opaque");
    EXPECT_STREQ(pOverride->GetValueNames()[34].GetCStr(), "Glow");
    EXPECT_STREQ(pOverride->GetValueNames()[35].GetCStr(), "PostAlpha");
}

TEST_F(EntityAttributeTest, InstanceSettingsReadBackFromTheirRecord)
{
    VnTNodeRef<VnSgEntityNode> entity = Entity("Saved");
    // Bits 2, 8, 14 and 25 are 0x4 + 0x100 + 0x4000 + 0x02000000, which gives the 0x02004104
    // expected after reading back.
    entity->m_uiRenderFlags = (1u << 2) | (1u << 8) | (1u << 14) | (1u << 25);
    entity->SetBaseFlagBits(1u << 25);
    // The vector components here and below are exact in binary and short in decimal, so they can
    // be compared with == after the trip through the record.
    entity->m_Colours.ColourMul = VnVector4(0.5f, 0.25f, 1.0f, 0.75f);
    entity->m_Colours.GlowColourAdd = VnVector4(1.0f, 2.0f, 3.0f, 4.0f);
    entity->m_Colours.EnableBloom = 1;
    entity->m_Colours.ForcedAlphaEpsilon = 0.125f;
    entity->m_Fog.FogFar = 120.0f;
    entity->m_Fog.FogColour = VnVector4(0.5f, 0.5f, 0.25f, 1.0f);
    entity->m_Scatter.MieScatterParams = VnVector4(1.0f, 0.5f, 0.25f, 2.0f);
    // Stored as the number of the entry, here "Glow", and expected back as the same number.
    entity->m_uiRenderListOverride = 34;

    std::unique_ptr<VnXmlDocument> saved = Saved(entity);
    // The record keeps one element per class under the root, so attributes of the render-node base
    // are looked up apart from those of the entity class.
    VnAttribute* pRender = saved->GetRoot().FindChild("VnSgRenderNode");
    ASSERT_NE(pRender, nullptr);
    // Groups, the second readers of the first pair and views of written words are not written.
    for (const char* pcName : {"Colour Modifiers", "m_ColourAdd", "m_ColourMul", "FogColourA", "Render List"})
        EXPECT_EQ(pRender->FindChild(pcName), nullptr) << pcName;
    VnAttribute* pEntity = saved->GetRoot().FindChild("VnSgEntityNode");
    ASSERT_NE(pEntity, nullptr);
    // RuntimeLit is a view of bit 25 of the base flags. It has no element of its own, yet the bit
    // set above must still come back, as the check of GetBaseFlags after the read shows.
    EXPECT_EQ(pEntity->FindChild("RuntimeLit"), nullptr);

    // A second, fresh entity takes the record, so the values set on the first can reach it only
    // through the document.
    VnTNodeRef<VnSgEntityNode> read = Entity("Read");
    read->ReadAttributes(&saved->GetRoot());
    EXPECT_EQ(read->m_uiRenderFlags, 0x02004104u);
    EXPECT_EQ(read->GetBaseFlags() & (1u << 25), 1u << 25);
    EXPECT_EQ(read->m_Colours.ColourMul, VnVector4(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(read->m_Colours.GlowColourAdd, VnVector4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(read->m_Colours.EnableBloom, 1u);
    EXPECT_FLOAT_EQ(read->m_Colours.ForcedAlphaEpsilon, 0.125f);
    EXPECT_FLOAT_EQ(read->m_Fog.FogFar, 120.0f);
    EXPECT_EQ(read->m_Fog.FogColour, VnVector4(0.5f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(read->m_Scatter.MieScatterParams, VnVector4(1.0f, 0.5f, 0.25f, 2.0f));
    EXPECT_EQ(read->m_uiRenderListOverride, 34u);

    // Definitions: their window switches and the precomputed-light switch.
    VnTNodeRef<VnDefEntityNode> definition(new VnDefEntityNode());
    // Or-ing keeps the bits a new definition starts with. That is why the check below also expects
    // 0x2000, bit 13, which this test never sets.
    definition->m_uiRenderDefFlags |= (1u << 4) | (1u << 15) | (1u << 24);
    definition->m_Colours.AccumulateColourMul = VnVector4(2.0f, 2.0f, 2.0f, 2.0f);
    std::unique_ptr<VnXmlDocument> savedDefinition = Saved(definition);
    VnTNodeRef<VnDefEntityNode> readDefinition(new VnDefEntityNode());
    readDefinition->ReadAttributes(&savedDefinition->GetRoot());
    EXPECT_EQ(readDefinition->m_uiRenderDefFlags, 0x01000000u | 0x8000u | 0x2000u | 0x10u);
    EXPECT_EQ(readDefinition->m_Colours.AccumulateColourMul, VnVector4(2.0f, 2.0f, 2.0f, 2.0f));
}

// Older member names are read; a switch view sets or clears its one bit of the word and keeps the rest.
TEST_F(EntityAttributeTest, OlderMemberNamesAndSwitchViewsAreRead)
{
    // Elements are matched by class name first and attribute name second. The m_ names fill the
    // same ColourMul and ColourAdd fields as the current names, and the switches are written as
    // eight-digit words.
    std::unique_ptr<VnXmlDocument> hand = Parse("<Node><VnSgRenderNode>"
                                                "<m_ColourMul>0.5 0.5 0.5 1.0</m_ColourMul>"
                                                "<m_ColourAdd>0.25 0 0 0</m_ColourAdd>"
                                                "</VnSgRenderNode><VnSgEntityNode>"
                                                "<RuntimeLit>00000001 </RuntimeLit>"
                                                "<AllowRenderToShadowMap>00000001 </AllowRenderToShadowMap>"
                                                "</VnSgEntityNode></Node>");
    VnTNodeRef<VnSgEntityNode> read = Entity("Hand");
    // Bit 2 is set beforehand to show that it survives. Reading AllowRenderToShadowMap as 1 adds
    // bit 14: 0x4 | 0x4000 = 0x4004.
    read->m_uiRenderFlags = 0x4u;
    // Bit 25 must be clear before the base flags are noted, otherwise the check could not tell
    // whether reading RuntimeLit had set it.
    read->ClearBaseFlagBits(1u << 25);
    const uint32_t uiBaseBefore = read->GetBaseFlags();
    read->ReadAttributes(&hand->GetRoot());
    EXPECT_EQ(read->m_Colours.ColourMul, VnVector4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(read->m_Colours.ColourAdd, VnVector4(0.25f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(read->GetBaseFlags(), uiBaseBefore | (1u << 25));
    EXPECT_EQ(read->m_uiRenderFlags, 0x4004u);
    // A 0 clears the bit alone.
    std::unique_ptr<VnXmlDocument> off = Parse("<Node><VnSgEntityNode>"
                                               "<AllowRenderToShadowMap>00000000 </AllowRenderToShadowMap>"
                                               "</VnSgEntityNode></Node>");
    // Read into the same entity, so the word starts at 0x4004; clearing bit 14 leaves 0x4.
    read->ReadAttributes(&off->GetRoot());
    EXPECT_EQ(read->m_uiRenderFlags, 0x4u);
}

TEST_F(EntityAttributeTest, LightingProxyHoldsOnlyAnEntity)
{
    VnTNodeRef<VnSgEntityNode> lender = Entity("Lender");
    VnTNodeRef<VnDefEntityNode> notAnEntity(new VnDefEntityNode());
    notAnEntity->SetName("JustADefinition");
    // The definition is registered under its name so that the lookup finds a node of the wrong
    // class, which is a different case from finding nothing.
    m_pManager->AddDefNode(notAnEntity);
    m_Nodes.push_back(notAnEntity.Get());

    struct Case
    {
        const char* pcName;
        VnSgEntityNode* pExpected;
        bool bLogged;
    };
    // An entity is accepted. A node of another class gives null and the type message; an unknown
    // name also gives null, but without that message.
    const Case aCases[] = {
        {"Lender", lender.Get(), false},
        {"JustADefinition", nullptr, true},
        {"NoSuchNode", nullptr, false},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        VnTNodeRef<VnSgEntityNode> borrower = Entity("Borrower");
        // Starting from a non-null proxy makes the two null cases meaningful: null must then come
        // from reading and resolving, not from the initial value.
        borrower->m_SHLightingProxy = borrower.Get(); // replaced by the read
        const std::string text = std::string("<Node><VnSgEntityNode><SHLightingProxy>") + rCase.pcName +
                                 "</SHLightingProxy></VnSgEntityNode></Node>";
        std::unique_ptr<VnXmlDocument> hand = Parse(text.c_str());
        borrower->ReadAttributes(&hand->GetRoot());
        // Capturing starts after the read and just before the references are resolved, so the
        // message looked for must come from resolving.
        VnTestLogCapture log;
        VnAttributeTypeRegistry::ResolveNodeReferences();
        EXPECT_EQ(borrower->m_SHLightingProxy.Get(), rCase.pExpected);
        EXPECT_EQ(log.Contains("is not a VnSgEntityNode"), rCase.bLogged);
        // The proxy is let go and the borrower taken out of the manager before the next round adds
        // another entity with the same name.
        borrower->m_SHLightingProxy = nullptr;
        m_pManager->RemoveSgNode(borrower);
    }
}

TEST_F(EntityAttributeTest, MaterialInstancesFollowTheirMaterialUntilGivenTheirOwnState)
{
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    material->m_uiState0 = 0x00849C6Du; // alpha blend on
    material->m_uiState1 = 60u;
    VnMaterialInstance instance(material.Get());
    EXPECT_EQ(instance.m_uiState, 0x00849C6Du);
    EXPECT_EQ(instance.m_uiState1, 60u);

    uint32_t auiWords[2];
    // Changed after the instance was built with 0x00849C6D. Getting the new word back shows that
    // GetRenderState follows the material and does not return the state taken at construction.
    material->m_uiState0 = 0x00849C65u; // the shared material changes: the entity follows
    instance.GetRenderState(auiWords);
    EXPECT_EQ(auiWords[0], 0x00849C65u);
    EXPECT_EQ(auiWords[1], 60u);

    // From here the instance answers with its own two words; the checks on the material below make
    // sure that the shared state was not written.
    instance.SetRenderState(0x00849C66u, 28u); // this entity's own (a highlight)
    instance.GetRenderState(auiWords);
    EXPECT_EQ(auiWords[0], 0x00849C66u);
    EXPECT_EQ(auiWords[1], 28u);
    EXPECT_EQ(material->m_uiState0, 0x00849C65u);
    EXPECT_EQ(material->m_uiState1, 60u);

    // Drops the instance's own words. The array still holds 0x00849C66 from the last call, so
    // reading 0x00849C65 proves that the material is followed again.
    instance.FollowMaterialState();
    instance.GetRenderState(auiWords);
    EXPECT_EQ(auiWords[0], 0x00849C65u);

    // A node that is not a material: the material defaults.
    VnNodeRef plain(new VnNodeBase());
    VnMaterialInstance other(plain.Get());
    other.GetRenderState(auiWords);
    // 8690789 is 0x00849C65, the same word the material was given above, but here it comes from
    // the defaults, since the plain node has no state to follow.
    EXPECT_EQ(auiWords[0], 8690789u);
    EXPECT_EQ(auiWords[1], 28u);
}
} // namespace
