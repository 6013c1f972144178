// Type registry: instantiation order and sharing, type indexes and the
// derivation matrix, placeholder class ids, and the application's type finds.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnDefNode.h"
#include "tests/core/object/test_node_fixture.h"

using namespace vntest;

namespace
{
// Tests hand the addresses of these variables to the records. Instantiating the types stores the
// manager in its variable, and ReleaseTypes sets it back to null, so a variable is worth reading
// only between the two calls.
VnManagerBase* g_pManagerA = nullptr;
VnManagerBase* g_pManagerB = nullptr;
// A type tied to this variable has a manager variable but no manager, which is a different case
// from a type registered with no variable at all.
VnManagerBase* g_pNoManager = nullptr; // never holds one

// Two separate classes, because each has its own ms_pTypeRecord slot and CreateObject; with one
// class for both, the two registrations would fight over a single slot.
class ManagerA : public VnManagerBase
{
    VN_DECLARE_TYPE(ManagerA)
};
class ManagerB : public VnManagerBase
{
    VN_DECLARE_TYPE(ManagerB)
};

class RegistryTest : public ::testing::Test
{
protected:
    // The registry is global, so records left by whatever ran before are dropped first; otherwise
    // they would shift type indexes and add to counts. The slots are set to null because the array
    // has no initialiser of its own.
    void SetUp() override
    {
        VnTypeRecord::DestroyAll();
        g_iDestroyed = 0;
        m_pApp = new TestApp();
        m_slots.fill(nullptr);
    }
    // The order matters. ReleaseTypes goes first, while the records that prototypes and managers
    // were made through still exist. DestroyAll then writes null into the records' slots, so it
    // has to run before the fixture and its m_slots go away. Some tests have already called
    // ReleaseTypes by then, so a second call has to be harmless.
    void TearDown() override
    {
        m_pApp->ReleaseTypes();
        VnTypeRecord::DestroyAll();
        delete m_pApp;
    }
    // A record without create function; its slot lives as long as the fixture.
    VnTypeRecord* Add(int iSlot, const char* pcName, int iParentSlot, const char* pcId,
                      VnManagerBase** ppManager = nullptr)
    {
        // A negative parent slot makes a root type. Otherwise the address of the parent's slot is
        // passed, not the record in it, so the parent may still be unregistered at this point.
        // pcId has to hold at least four characters.
        return VnTypeRecord::AddNodeType(&m_slots[iSlot], pcName, iParentSlot < 0 ? nullptr : &m_slots[iParentSlot],
                                         VnMakeClassId(pcId[0], pcId[1], pcId[2], pcId[3]), ppManager, 96, nullptr);
    }

    TestApp* m_pApp = nullptr;
    // An index into this array must stay below 128; the matrix test goes furthest, with slots 0 to
    // 99.
    std::array<VnTypeRecord*, 128> m_slots;
};
} // namespace

TEST_F(RegistryTest, MatrixHoldsNTimesNBits)
{
    // The matrix takes one bit for each ordered pair of types, rounded up to whole bytes: 3
    // records need 9 bits and so 2 bytes, 8 need 64 bits or 8 bytes, and 100 need 10000 bits or
    // 1250 bytes.
    const struct
    {
        int iRecords;
        uint32_t uiBytes;
    } kCases[] = {{1, 1}, {3, 2}, {8, 8}, {100, 1250}};
    for (const auto& c : kCases) {
        // SetUp runs once for the whole loop, so each case empties the registry itself; without
        // this the second case would instantiate 4 records instead of 3.
        VnTypeRecord::DestroyAll();
        // Record 0 is the root and the rest are its children. They all carry the same name and
        // class id, yet each counts as a record of its own.
        for (int i = 0; i < c.iRecords; ++i) Add(i, "T", i == 0 ? -1 : 0, "VXXX");
        EXPECT_EQ(c.iRecords, m_pApp->InstantiateTypes());
        EXPECT_EQ(c.uiBytes, m_pApp->GetDerivationMatrixSize()) << c.iRecords << " records";
        m_pApp->ReleaseTypes();
    }
}

TEST_F(RegistryTest, ChildrenMayRegisterBeforeParentsAndKindOfNameWalksTheChain)
{
    // Registered child first: only the parent slots are stored.
    Add(3, "VnDefFolderNode", 2, "VFLD");
    // Slot 1 is still null here. The parent is read through the stored slot address later, once
    // the slot has been filled.
    Add(2, "VnDefTransformNode", 1, "VDTN");
    Add(1, "VnDefNode", 0, "VBDN");
    Add(0, "VnNodeBase", -1, "VCNB");
    Add(4, "VnSgNode", 0, "VCSN");
    m_pApp->InstantiateTypes();

    EXPECT_EQ(1, m_slots[3]->IsKindOfName("VnDefTransformNode"));
    // The walk only goes upwards: VnDefTransformNode is the child of slot 1, so slot 1 does not
    // find it.
    EXPECT_EQ(0, m_slots[1]->IsKindOfName("VnDefTransformNode"));
    EXPECT_EQ(1, m_slots[3]->IsKindOfName("VnNodeBase"));
    EXPECT_EQ(0, m_slots[3]->IsKindOfName("vnnodebase")); // exact bytes
    EXPECT_EQ(0, m_slots[4]->IsKindOfName("VnDefNode"));

    // Type indexes follow the global list: the last registered record comes first.
    EXPECT_EQ(0, m_slots[4]->GetTypeIndex());
    // Registration ran through slots 3, 2, 1, 0, 4, so the list reads 4, 0, 1, 2, 3 and slot 3
    // gets index 4.
    EXPECT_EQ(4, m_slots[3]->GetTypeIndex());
    EXPECT_EQ(m_slots[3], m_pApp->GetTypeRecord(4));

    // The matrix answers what the chains say, for every pair.
    for (int a = 0; a < 5; ++a) {
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ(m_slots[a]->DerivesFrom(m_slots[b]), m_slots[a]->IsKindOf(m_slots[b])) << a << " of " << b;
        }
    }
    // Fixed answers as well, because the loop above only proves that the two methods agree, which
    // they would also do if both were wrong.
    EXPECT_EQ(1, m_slots[3]->IsKindOf(m_slots[1]));
    EXPECT_EQ(0, m_slots[1]->IsKindOf(m_slots[3]));
    EXPECT_EQ(0, m_slots[4]->IsKindOf(m_slots[1]));
}

TEST_F(RegistryTest, PlaceholderTypesAreNotFoundByClassIdAndAreNotKin)
{
    // A real manager is needed here, since creating its object is what fills g_pManagerA, which
    // the records below refer to.
    VnTypeRecord::AddManagerType(&m_slots[10], "ManagerA", nullptr, VN_CLASSID("VMGA"), &g_pManagerA, 200,
                                 &TestManager::CreateObject);
    Add(0, "VnNodeBase", -1, "VCNB");
    Add(1, "AbstractOne", 0, "VMUK", &g_pManagerA);
    Add(2, "AbstractTwo", 0, "VMUK", &g_pManagerA);
    Add(3, "ConcreteOne", 1, "VCO1", &g_pManagerA);
    m_pApp->InstantiateTypes();

    // Both abstract types name g_pManagerA, yet their shared id leads to no manager, as it does
    // not say which type is meant.
    EXPECT_EQ(nullptr, m_pApp->FindManagerByClassId(VN_CLASSID_UNKNOWN));
    EXPECT_EQ(g_pManagerA, m_pApp->FindManagerByClassId(VN_CLASSID("VCO1")));
    EXPECT_EQ(2u, g_pManagerA->GetManagedTypeCount()); // ConcreteOne and the manager's own record
    // Types left out of the manager's count still get an index and so a place in the matrix, which
    // the kinship checks below need.
    EXPECT_GE(m_slots[1]->GetTypeIndex(), 0);
    EXPECT_GE(m_slots[2]->GetTypeIndex(), 0);

    // Sharing the placeholder id does not make two types kin.
    EXPECT_EQ(0, m_slots[3]->IsKindOf(m_slots[2]));
    EXPECT_EQ(0, m_slots[2]->IsKindOf(m_slots[1]));
    EXPECT_EQ(1, m_slots[3]->IsKindOf(m_slots[1]));
    EXPECT_EQ(1, m_slots[2]->IsKindOf(m_slots[0]));
}

TEST_F(RegistryTest, AClassRegisteredTwiceHasOnePrototypeAndOneSingleton)
{
    VnTypeRecord* pFirstManager =
        VnTypeRecord::AddManagerType(&TestManager::ms_pTypeRecord, "TestManager", nullptr, VN_CLASSID("VTMG"),
                                     &g_pManagerA, 200, &TestManager::CreateObject);
    VnTypeRecord* pFirstNode =
        VnTypeRecord::AddNodeType(&CountedNode::ms_pTypeRecord, "CountedNode", nullptr, VN_CLASSID("VTCN"),
                                  &g_pManagerA, 96, &CountedNode::CreateObject);
    // The same classes again (as a plug-in built with them would register them).
    VnTypeRecord* pSecondManager = VnTypeRecord::AddManagerType(nullptr, "TestManager", nullptr, VN_CLASSID("VTMG"),
                                                                &g_pManagerB, 200, &TestManager::CreateObject);
    // With a null slot the record is reached through the returned pointer alone. Being registered
    // later, it stands before pFirstNode in the list and so becomes the owner.
    VnTypeRecord* pSecondNode = VnTypeRecord::AddNodeType(nullptr, "CountedNode", nullptr, VN_CLASSID("VTCN"),
                                                          &g_pManagerA, 96, &CountedNode::CreateObject);
    m_pApp->InstantiateTypes();

    // The record met first in the list owns the objects; the other shares them.
    EXPECT_EQ(pSecondNode->GetPrototype(), pFirstNode->GetPrototype());
    EXPECT_NE(nullptr, pFirstNode->GetPrototype());
    EXPECT_EQ(1, pFirstNode->IsInstantiated());
    // A sharing record counts as instantiated but must leave the objects to the owner, or the one
    // prototype would be destroyed twice.
    EXPECT_EQ(1, pFirstNode->IsNotOwner());
    EXPECT_EQ(0, pSecondNode->IsNotOwner());
    EXPECT_EQ(pFirstNode->GetAttributes(), pSecondNode->GetAttributes());

    // The second manager record was given g_pManagerB, so sharing has to fill that variable too,
    // with the same object and not a new one.
    EXPECT_EQ(g_pManagerA, g_pManagerB);
    EXPECT_EQ(pSecondManager->GetSingleton(), pFirstManager->GetSingleton());
    EXPECT_EQ(1, pFirstManager->IsNotOwner());
    int iManagers = 0;
    for (VnManagerBase* p = m_pApp->GetFirstManager(); p; p = p->GetNextManager()) ++iManagers;
    EXPECT_EQ(1, iManagers);
    // Each type is managed once: the node class and the manager's own record.
    EXPECT_EQ(2u, g_pManagerA->GetManagedTypeCount());

    // Released here and not left to TearDown, so that the effects can be checked. Both variables
    // are cleared, although only one record owns the singleton.
    m_pApp->ReleaseTypes();
    EXPECT_EQ(1, g_iDestroyed.load()); // the one prototype
    EXPECT_EQ(nullptr, g_pManagerA);
    EXPECT_EQ(nullptr, g_pManagerB);
}

TEST_F(RegistryTest, ManagersAreListedInRegistrationOrderAndTypesFoundThroughThem)
{
    VnTypeRecord::AddManagerType(&ManagerA::ms_pTypeRecord, "ManagerA", nullptr, VN_CLASSID("VMGA"), &g_pManagerA, 200,
                                 &ManagerA::CreateObject);
    VnTypeRecord::AddManagerType(&ManagerB::ms_pTypeRecord, "ManagerB", nullptr, VN_CLASSID("VMGB"), &g_pManagerB, 200,
                                 &ManagerB::CreateObject);
    Add(0, "VnNodeBase", -1, "VCNB");
    Add(1, "Shared", 0, "VSHR", &g_pManagerA);
    Add(2, "OnlyB", 0, "VONB", &g_pManagerB);
    // Orphan and NoVariable are the two ways of having no manager: a variable that stays null, and
    // no variable. Both types are in the registry but out of reach of the finds below, which go
    // through the managers.
    Add(3, "Orphan", 0, "VORP", &g_pNoManager);
    Add(4, "NoVariable", 0, "VNOV");
    m_pApp->InstantiateTypes();

    ASSERT_NE(nullptr, g_pManagerA);
    ASSERT_NE(nullptr, g_pManagerB);
    // The manager list runs from the oldest registration to the newest, the reverse of the type
    // indexes.
    EXPECT_EQ(g_pManagerA, m_pApp->GetFirstManager());
    EXPECT_EQ(g_pManagerB, g_pManagerA->GetNextManager());
    EXPECT_EQ(nullptr, g_pManagerB->GetNextManager());
    EXPECT_STREQ("ManagerA", g_pManagerA->GetName());
    EXPECT_TRUE(g_pManagerA->HasExtFlags(VN_EF_SINGLETON | VN_EF_PERSISTENT));
    EXPECT_EQ(1u, g_pManagerA->GetRefCount());

    EXPECT_EQ(g_pManagerA, m_pApp->FindManagerByName("ManagerA"));
    EXPECT_EQ(nullptr, m_pApp->FindManagerByName("managera")); // case-sensitive
    EXPECT_EQ(g_pManagerB, m_pApp->FindManagerByClassId(VN_CLASSID("VONB")));
    EXPECT_EQ(nullptr, m_pApp->FindManagerByClassId(VN_CLASSID("VORP")));

    EXPECT_EQ(m_slots[1], m_pApp->FindTypeByName("Shared"));
    EXPECT_EQ(nullptr, m_pApp->FindTypeByName("Orphan"));
    EXPECT_EQ(nullptr, m_pApp->FindTypeByName("NoVariable"));
    VnClassId* pId = m_pApp->GetClassIdByTypeName("OnlyB");
    ASSERT_NE(nullptr, pId);
    EXPECT_EQ(VN_CLASSID("VONB"), *pId);

    VnClassId* pOut = nullptr;
    // The manager id picks the manager, then the type id is looked up in it. pOut receives the
    // address of the id inside the record, not of a copy, hence the pointer comparison.
    EXPECT_EQ(g_pManagerB, m_pApp->FindManagerAndType(VN_CLASSID("VMGB"), VN_CLASSID("VONB"), &pOut));
    EXPECT_EQ(m_slots[2]->GetClassIdPtr(), pOut);
    // The first manager with the manager id lacks the type: no other manager is tried.
    EXPECT_EQ(nullptr, m_pApp->FindManagerAndType(VN_CLASSID("VMGA"), VN_CLASSID("VONB"), nullptr));
}

TEST_F(RegistryTest, CoreRegistrationRunsOncePerRegistry)
{
    VnRegisterCoreTypes();
    // The count is measured and not written down, so that a new core type does not break this
    // test.
    const int iCount = VnTypeRecord::CountAll();
    VnRegisterCoreTypes();
    EXPECT_EQ(iCount, VnTypeRecord::CountAll());
    ASSERT_NE(nullptr, VnNodeBase::ms_pTypeRecord);
    ASSERT_NE(nullptr, VnManagerBase::ms_pTypeRecord);
    EXPECT_EQ(VN_CLASSID("VCNB"), VnNodeBase::ms_pTypeRecord->GetClassId());
    EXPECT_EQ(96u, VnNodeBase::ms_pTypeRecord->GetObjectSize());
    EXPECT_EQ(VN_CLASSID("VMMB"), VnManagerBase::ms_pTypeRecord->GetClassId());
    EXPECT_EQ(VnNodeBase::ms_pTypeRecord, VnManagerBase::ms_pTypeRecord->GetParent());

    m_pApp->InstantiateTypes();
    // The manager base has no create function: no prototype, but an index.
    EXPECT_EQ(nullptr, VnManagerBase::ms_pTypeRecord->GetPrototype());
    EXPECT_GE(VnManagerBase::ms_pTypeRecord->GetTypeIndex(), 0);
    EXPECT_EQ(1, VnManagerBase::ms_pTypeRecord->IsKindOf(VnNodeBase::ms_pTypeRecord));
    ASSERT_NE(nullptr, VnNodeBase::ms_pTypeRecord->GetPrototype());
    const uint8_t* pColour = VnNodeBase::ms_pTypeRecord->GetColour();
    EXPECT_EQ(255, pColour[0]);
    EXPECT_EQ(232, pColour[1]);
    EXPECT_EQ(232, pColour[2]);

    // Emptying the registry clears the class slots; registering again works.
    m_pApp->ReleaseTypes();
    VnTypeRecord::DestroyAll();
    EXPECT_EQ(nullptr, VnNodeBase::ms_pTypeRecord);
    // The guard against registering twice follows the registry, not the process: once the registry
    // is empty, the same call fills it again to the same count.
    VnRegisterCoreTypes();
    EXPECT_EQ(iCount, VnTypeRecord::CountAll());
}

TEST_F(NodeModelTest, AttributesAreWrittenPerDeclaringClassAndReadBack)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    node->SetTag("Lamp");
    node->SetName("Named"); // the name is transient
    VnAttribute root;
    ASSERT_EQ(1, node->WriteAttributes(&root, 0));
    // CountedNode declares nothing: only the node base's element.
    ASSERT_EQ(1u, root.GetChildCount());
    const VnAttribute* pBase = root.GetChild(0);
    EXPECT_STREQ("VnNodeBase", pBase->GetName().GetCStr());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < pBase->GetChildCount(); ++i) names.emplace_back(pBase->GetChild(i)->GetName().GetCStr());
    EXPECT_EQ((std::vector<std::string>{"m_uiBaseFlags", "m_uiExtFlags", "m_pcTag"}), names);
    // Flags are written as hexadecimal digits with a space after them, and this text reads back as
    // 0x40080381 below.
    EXPECT_STREQ("40080381 ", pBase->GetChild(0)->GetValueText().GetCStr());
    EXPECT_STREQ("Lamp", pBase->GetChild(2)->GetValueText().GetCStr());
    EXPECT_EQ(2, m_pApp->m_iWritten); // once per class of the chain

    VnTNodeRef<CountedNode> copy(new CountedNode());
    // A new node may start with the same flags as the source; zeroing them first shows that the
    // read has set them.
    copy->SetBaseFlags(0);
    ASSERT_EQ(1, copy->ReadAttributes(&root));
    EXPECT_EQ(0x40080381u, copy->GetBaseFlags());
    EXPECT_STREQ("Lamp", copy->GetTag());
    EXPECT_EQ(nullptr, copy->GetName());
    EXPECT_EQ(2, m_pApp->m_iRead);

    // Mode 1 writes only state attributes: the node base has none.
    VnAttribute state;
    node->WriteAttributes(&state, 1);
    ASSERT_EQ(1u, state.GetChildCount());
    EXPECT_EQ(0u, state.GetChild(0)->GetChildCount());
}

TEST_F(RegistryTest, CoreTypesAreCreatedByNameAndClassIdThroughTheirManagers)
{
    VnRegisterCoreTypes();
    m_pApp->InstantiateTypes();

    // Each registered node type is found through its owning manager, by class id and by type name.
    const struct
    {
        const char* pcType;
        const char* pcId;
        const char* pcManager;
    } aCases[] = {
        {"VnDefNode", "VBDN", "VnSgManager"},
        {"VnSgNode", "VCSN", "VnSgManager"},
        {"VnDefSceneNode", "VSDN", "VnSceneGraphManager"},
        {"VnSgSceneNode", "VSCN", "VnSceneGraphManager"},
        {"VnDefFolderNode", "VFLD", "VnFolderManager"},
        {"VnSgFolderNode", "VFLS", "VnFolderManager"},
        {"VnMessageManager", "VMMM", "VnMessageManager"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pcType);
        const VnClassId cId = VnMakeClassId(c.pcId[0], c.pcId[1], c.pcId[2], c.pcId[3]);
        // The manager is found by id and the type by name, two separate routes; the id comparison
        // at the end shows that they meet at the same type. The VnMessageManager row works because
        // a manager also manages its own record.
        VnManagerBase* pManager = m_pApp->FindManagerByClassId(cId);
        ASSERT_NE(nullptr, pManager);
        EXPECT_STREQ(c.pcManager, pManager->GetNameOrNoName());
        VnTypeRecord* pRecord = m_pApp->FindTypeByName(c.pcType);
        ASSERT_NE(nullptr, pRecord);
        EXPECT_EQ(cId, pRecord->GetClassId());
    }

    // A folder definition made by class id is named by its manager and derives from the transform definition.
    VnManagerBase* pFolders = m_pApp->FindManagerByClassId(VN_CLASSID("VFLD"));
    ASSERT_NE(nullptr, pFolders);
    VnNodeRef folder(pFolders->CreateNodeOfClass(VN_CLASSID("VFLD"), 1));
    ASSERT_TRUE(folder);
    EXPECT_EQ(1, folder->GetTypeRecord()->IsKindOfName("VnDefTransformNode"));
    EXPECT_EQ(0, VnDefNode::ms_pTypeRecord->IsKindOfName("VnDefTransformNode"));
    EXPECT_STREQ("VnDefFolderNode0", folder->GetNameOrNoName());
    // The reference is dropped and the delete queue flushed here, while the types and managers
    // still exist; TearDown takes those away.
    folder.Release();
    m_pApp->GetDeleteQueue()->Flush(-1);
}
