// Node references: written by name or as none, resolved after loading, fix-ups that keep their owner,
// tags set through the owner, and buttons that send their message.
#include "tests/core/object/attribute_fixture.h"

TEST_F(NodeReferenceTest, WritesNullNameOrNoName)
{
    AttrCountedNode prototype(nullptr);
    VnAttribute root;
    VnAttribute* pRef = DeclareRef(root, prototype);
    VnNodeRef owner(new AttrCountedNode(nullptr));
    pRef->Bind(static_cast<VnNodeBase*>(owner.Get()));
    EXPECT_EQ(WriteText(*pRef), "null");

    VnNodeRef unnamed(new VnNodeBase());
    static_cast<AttrCountedNode*>(owner.Get())->m_ref = unnamed;
    EXPECT_EQ(WriteText(*pRef), "NoName");
    unnamed->SetName("Lamp");
    EXPECT_EQ(WriteText(*pRef), "Lamp");
    static_cast<AttrCountedNode*>(owner.Get())->m_ref = nullptr;
}

TEST_F(NodeReferenceTest, ReferencesResolveByNameAfterLoading)
{
    AttrCountedNode prototype(nullptr);
    VnAttribute root;
    VnAttribute* pRef = DeclareRef(root, prototype);

    VnNodeRef lamp(new VnNodeBase());
    lamp->SetName("Lamp");
    m_pApplication->m_nodes["Lamp"] = lamp.Get();
    VnNodeRef keep(new VnNodeBase());
    VnNodeRef owner(new AttrCountedNode(nullptr));
    AttrCountedNode* pOwner = static_cast<AttrCountedNode*>(owner.Get());
    pOwner->m_ref = keep;

    VnAttribute text;
    text.SetValueText("Lamp");
    VnNodeRefFixupList fixups;
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<VnNodeBase*>(pOwner), *pRef, text, &fixups), 1);
    EXPECT_EQ(pOwner->m_ref.Get(), keep.Get()); // untouched until resolved
    EXPECT_EQ(fixups.GetCount(), 1u);
    const uint32_t uiLampCount = lamp->GetRefCount();
    fixups.Resolve();
    EXPECT_EQ(pOwner->m_ref.Get(), lamp.Get());
    EXPECT_EQ(lamp->GetRefCount(), uiLampCount + 1); // assigned counted
    EXPECT_EQ(fixups.GetCount(), 0u);

    // A name that matches no node stores null; the shared list works the same way.
    text.SetValueText("Nothing");
    VnAttributeTypeRegistry::ReadValue(static_cast<VnNodeBase*>(pOwner), *pRef, text);
    EXPECT_EQ(VnAttributeTypeRegistry::GetInstance().GetFixups().GetCount(), 1u);
    VnAttributeTypeRegistry::ResolveNodeReferences();
    EXPECT_EQ(pOwner->m_ref.Get(), nullptr);
}

TEST_F(NodeReferenceTest, AFixupKeepsItsOwnerAliveAndSkipsDeletedOwners)
{
    AttrCountedNode prototype(nullptr);
    VnAttribute root;
    VnAttribute* pRef = DeclareRef(root, prototype);
    VnNodeRef lamp(new VnNodeBase());
    m_pApplication->m_nodes["Lamp"] = lamp.Get();
    VnAttribute text;
    text.SetValueText("Lamp");

    // The reader's own reference goes before the resolve: the fixup's count
    // keeps the owner, and the owner ends when the fixup is done.
    int iDeleted = 0;
    VnNodeRefFixupList fixups;
    {
        VnNodeRef owner(new AttrCountedNode(&iDeleted));
        VnAttributeTypeRegistry::ReadValue(owner.Get(), *pRef, text, &fixups);
    }
    Flush();
    EXPECT_EQ(iDeleted, 0);
    fixups.Resolve();
    Flush();
    EXPECT_EQ(iDeleted, 1);

    // An owner already queued for deletion is not written to.
    VnNodeRef owner(new AttrCountedNode(&iDeleted));
    AttrCountedNode* pOwner = static_cast<AttrCountedNode*>(owner.Get());
    VnAttributeTypeRegistry::ReadValue(owner.Get(), *pRef, text, &fixups);
    pOwner->SetExtFlagBits(VN_EF_PENDING_DELETE);
    fixups.Resolve();
    EXPECT_EQ(pOwner->m_ref.Get(), nullptr);
    pOwner->ClearExtFlagBits(VN_EF_PENDING_DELETE);
}

TEST_F(NodeReferenceTest, TagsAreSetThroughTheOwner)
{
    VnNodeBase prototype;
    VnAttribute root;
    root.SetMember(&prototype);
    VnAttribute* pTag = root.AddChild(VnAttributeDesc("m_pcTag", VnAttributeType(VN_ATTR_TAG), nullptr));
    // The tag's member is the node's char pointer: declared here by its offset.
    pTag->SetMemberOffset(0);

    VnNodeRef node(new VnNodeBase());
    VnAttribute text;
    text.SetValueText("  Door");
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(node.Get(), *pTag, text), 1);
    EXPECT_STREQ(node->GetTag(), "Door");

    // Without a node there is nothing to set a tag on.
    VnTestLogCapture log;
    int iPlain = 0;
    EXPECT_EQ(VnAttributeTypeRegistry::ReadValue(static_cast<void*>(&iPlain), *pTag, text), 0);
    EXPECT_NE(log.GetText().find("tag"), std::string::npos);
}

TEST_F(NodeReferenceTest, ButtonsSendTheirMessageToTheNode)
{
    VnNodeBase prototype;
    VnAttribute root;
    root.SetMember(&prototype);
    const VnMessage trigger(1, VN_MSG_NODE_COMMAND, VN_CMD_TRIGGER);
    VnAttribute* pButton =
        root.AddChild(VnAttributeDesc("Trigger", VnAttributeType(VN_ATTR_NONE), nullptr, 1, -1, 0xFFFFFFFFu, &trigger));
    ASSERT_NE(pButton->GetButtonMessage(), nullptr);
    EXPECT_EQ(pButton->GetButtonMessage()->GetWord(), trigger.GetWord());
    EXPECT_EQ(WriteText(*pButton), "");

    VnNodeRef node(new VnNodeBase());
    node->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    EXPECT_EQ(pButton->PressButton(node.Get()), 1);
    EXPECT_TRUE(node->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    EXPECT_EQ(
        root.AddChild(VnAttributeDesc("g", VnAttributeType(VN_ATTR_PRESENT_GROUP), nullptr))->PressButton(node.Get()),
        0);
}
