// Binary node files through the file manager: the hand-typed fixtures decode
// into the expected native objects, definitions are shared or re-read, scenes
// are instanced, Cleanup releases what the file made, and queued loads decode
// on the loader thread and link on the thread that waits.
#include <gtest/gtest.h>

#include <cstring>

#include "core/object/VnAttributeTrack.h"
#include "core/scene/VnDefSceneNode.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgManager.h"
#include "core/scene/VnSgNode.h"
#include "core/scene/VnSgSceneNode.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "tests/platform/binary/test_vpc_fixture.h"
#include "tests/support/engine/VnTestVpcFixtures.h"
#include "tests/support/host/VnTestLogCapture.h"

using vnvpctest::PutU32;
using vnvpctest::TestResource;
using vnvpctest::VpcFixture;

namespace
{
// Gives null for an empty reference and for a node of another type, so a caller that is not sure
// of the load checks the result first.
VnDefFileNode* AsFile(const VnNodeRef& ref) { return dynamic_cast<VnDefFileNode*>(ref.Get()); }
} // namespace

TEST_F(VpcFixture, TheTwoChunkFixtureBecomesItsDefinitions)
{
    Write("levels/room.vpc", VnTestVpcTwoChunks());
    VnNodeRef ref;
    // Asked for with another extension, the file is still found as room.vpc. The node is named by
    // its path without any extension, "levels/room", which is also the name to look it up by.
    ASSERT_EQ(m_pFiles->LoadFile(ref, "levels/room.xyz", 0, nullptr, nullptr, nullptr), 1);
    VnDefFileNode* pFile = AsFile(ref);
    ASSERT_NE(pFile, nullptr);
    EXPECT_STREQ(pFile->GetName(), "levels/room");
    EXPECT_EQ(pFile->GetFormatVersion(), 47u);
    EXPECT_TRUE(pFile->HasBaseFlags(VN_BF_CREATION_FROM_FILE));
    ASSERT_EQ(pFile->GetDefinitions().size(), 2u);

    auto* pLevel = dynamic_cast<VnDefSceneNode*>(pFile->GetDefinitions()[0].Get());
    ASSERT_NE(pLevel, nullptr);
    EXPECT_STREQ(pLevel->GetName(), "Level");
    EXPECT_STREQ(pLevel->GetTag(), "T");
    EXPECT_EQ(pLevel->m_fog.FogNear, 1.0f);
    EXPECT_EQ(pLevel->m_fog.FogFar, 10.0f);
    EXPECT_EQ(pLevel->m_fog.FogMin, 0.0f);
    EXPECT_EQ(pLevel->m_scatter.RaylieghHeight, 0.0f);

    VnDefNode* pBox = static_cast<VnDefNode*>(pFile->GetDefinitions()[1].Get());
    EXPECT_STREQ(pBox->GetName(), "Box");
    EXPECT_EQ(pBox->GetClassId(), VN_CLASSID("VBDN"));
    EXPECT_EQ(pBox->GetParent(), pLevel); // by chunk index
    EXPECT_EQ(pLevel->GetFirstChild(), pBox);
    // The flags come from the file as stored, with two changes by the loader: the not-loaded bit
    // is cleared and the created-from-file bit is set.
    EXPECT_EQ(pBox->GetBaseFlags(), (0x40080381u & ~VN_BF_NOT_LOADED) | VN_BF_CREATION_FROM_FILE);
    EXPECT_FALSE(pBox->HasExtFlags(VN_EF_ASYNC_OUT_OF_SERVICE)); // the loading mark is gone
    // The scene's header has fields of its own and stays; the box's plain one went after the link.
    ASSERT_EQ(pFile->GetChunkCount(), 1u);
    EXPECT_EQ(pLevel->GetHeader(), pFile->GetChunkHeader(0));
    EXPECT_EQ(pBox->GetHeader(), nullptr);
    EXPECT_EQ(pBox->GetDataVersion(), 47u);
    auto* pResource = dynamic_cast<TestResource*>(pBox->GetResource());
    ASSERT_NE(pResource, nullptr);
    // DecodeTestResource copies this from offset 96 of the resource's image, so it shows that the
    // decoder registered for the class got the right bytes.
    EXPECT_EQ(pResource->m_uiWord, 0x11223344u);
    EXPECT_EQ(pResource->GetClassId(), VN_CLASSID("VTRS"));

    // The chunk's track went to the definition, playable as stored.
    const VnAttributeTrack* pTrack = pBox->GetAttributeTracks();
    ASSERT_NE(pTrack, nullptr);
    EXPECT_STREQ(pTrack->GetName(), "X");
    EXPECT_EQ(pTrack->GetKind(), 7u);
    // The file stores three elements, 2.0, 0.0 and 1.0. The first is the duration and not a key,
    // which leaves two keys at 0.0 and 1.0.
    EXPECT_EQ(pTrack->GetKeyCount(), 2u);
    EXPECT_EQ(pTrack->GetDuration(), 2.0f);
    EXPECT_EQ(pTrack->GetKeyTime(1), 1.0f);
    float fValue = 0.0f;
    // A key's value is handed out as raw bytes whose meaning depends on the track's kind, so the
    // float is copied out and not read through a cast pointer. Key 1 is the third stored value,
    // 3.0.
    std::memcpy(&fValue, pTrack->GetKeyValue(1), 4);
    EXPECT_EQ(fValue, 3.0f);
    EXPECT_EQ(pTrack->GetNext(), nullptr);
    EXPECT_EQ(pLevel->GetAttributeTracks(), nullptr);

    // The file manager finds the file node by its name.
    VnNodeRef found;
    EXPECT_EQ(m_pFiles->FindDefNodeByName(found, "levels/room"), 1);
    EXPECT_EQ(found.Get(), pFile);
    pFile->Cleanup();
}

// Runs the decoder without the file manager to see the track before it becomes a native one. Here
// the leading duration element is still part of the arrays, so the count is 3 where the finished
// track has 2 keys.
TEST_F(VpcFixture, TheDecoderReadsTracksAsStored)
{
    const std::vector<uint8_t> bytes = VnTestVpcTwoChunks();
    VnBinaryNodeFile file;
    ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "two.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED);
    ASSERT_EQ(file.GetChunks().size(), 2u);
    EXPECT_TRUE(file.GetChunks()[0].m_aTracks.empty());
    ASSERT_EQ(file.GetChunks()[1].m_aTracks.size(), 1u);
    const VnBinaryNodeTrack& track = file.GetChunks()[1].m_aTracks[0];
    EXPECT_EQ(track.m_name, "X");
    EXPECT_EQ(track.m_uiKind, 7u);
    EXPECT_TRUE(track.m_bHasKeys);
    EXPECT_EQ(track.m_uiCount, 3u);
    EXPECT_FALSE(track.m_bHold);
    EXPECT_EQ(track.m_aTimes, (std::vector<float>{2.0f, 0.0f, 1.0f}));
    std::vector<float> values(3);
    // Three floats of 4 bytes each. The size is asserted before the copy, which reads exactly 12
    // bytes.
    ASSERT_EQ(track.m_aValues.size(), 12u);
    std::memcpy(values.data(), track.m_aValues.data(), 12);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 1.0f, 3.0f}));
}

TEST_F(VpcFixture, VersionsFortySixAndFortySevenLoadOthersAreRefused)
{
    // The two accepted versions with the nearest refused one on either side, so a limit moved by
    // one fails a case.
    const struct
    {
        uint32_t m_uiVersion;
        bool m_bLoads;
    } aCases[] = {{45, false}, {46, true}, {47, true}, {48, false}};
    for (const auto& c : aCases) {
        std::vector<uint8_t> bytes = VnTestVpcOneChunk();
        // The version is the word at offset 196; everything else in the file stays valid, so a
        // refusal can only come from the version.
        PutU32(bytes, 196, c.m_uiVersion);
        const std::string name = "v" + std::to_string(c.m_uiVersion);
        Write(name + ".vpc", bytes);
        VnTestLogCapture log;
        VnNodeRef ref;
        EXPECT_EQ(m_pFiles->LoadFile(ref, (name + ".vpc").c_str(), 0, nullptr, nullptr, nullptr), c.m_bLoads ? 1 : 0);
        EXPECT_EQ(ref.Get() != nullptr, c.m_bLoads) << c.m_uiVersion;
        if (c.m_bLoads) {
            EXPECT_EQ(AsFile(ref)->GetFormatVersion(), c.m_uiVersion);
            AsFile(ref)->Cleanup();
        } else {
            EXPECT_TRUE(log.Contains(("format version " + std::to_string(c.m_uiVersion)).c_str())) << log.GetText();
        }
    }
}

// Neither case is treated as damage: both return 0 and leave the reference empty without logging,
// unlike a damaged file, which must log its name and the failed check.
TEST_F(VpcFixture, AnEmptyOrMissingFileGivesNoNodeAndNoMessage)
{
    Write("empty.vpc", {});
    VnTestLogCapture log;
    VnNodeRef ref;
    EXPECT_EQ(m_pFiles->LoadFile(ref, "empty.vpc", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(m_pFiles->LoadFile(ref, "missing.vpc", 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(log.GetCount(), 0u) << log.GetText();
}

TEST_F(VpcFixture, ANameAlreadyLoadedIsSharedUnlessTheLoadForcesARead)
{
    Write("a.vpc", VnTestVpcTwoChunks());
    Write("b.vpc", VnTestVpcTwoChunks());
    VnNodeRef a, b, c;
    // The counter is shared by all tests in the program and is not reset here, so only the growth
    // from this point is compared.
    const int iDecodes = vnvpctest::g_iTestResourceDecodes;
    ASSERT_EQ(m_pFiles->LoadFile(a, "a.vpc", 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(vnvpctest::g_iTestResourceDecodes, iDecodes + 1); // the box's resource
    const int iSceneDefs = DefCount(VnSceneGraphManager::ms_pInstance);
    ASSERT_EQ(m_pFiles->LoadFile(b, "b.vpc", 0, nullptr, nullptr, nullptr), 1);
    // Definitions are shared by their own names, not by file: b.vpc is a different file node, yet
    // it holds the very Level and Box that a.vpc made.
    EXPECT_EQ(AsFile(b)->GetDefinitions()[0].Get(), AsFile(a)->GetDefinitions()[0].Get());
    EXPECT_EQ(AsFile(b)->GetDefinitions()[1].Get(), AsFile(a)->GetDefinitions()[1].Get());
    EXPECT_EQ(DefCount(VnSceneGraphManager::ms_pInstance), iSceneDefs);
    // The shared definition's resource is not read again.
    EXPECT_EQ(vnvpctest::g_iTestResourceDecodes, iDecodes + 1);

    // Forcing reads b.vpc again although it is loaded. The result is a new file node with its own
    // definitions, which adds one scene definition and one more resource decode.
    ASSERT_EQ(m_pFiles->LoadFile(c, "b.vpc", VN_LOAD_FORCE, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(vnvpctest::g_iTestResourceDecodes, iDecodes + 2);
    EXPECT_NE(c.Get(), b.Get());
    EXPECT_NE(AsFile(c)->GetDefinitions()[0].Get(), AsFile(a)->GetDefinitions()[0].Get());
    EXPECT_EQ(DefCount(VnSceneGraphManager::ms_pInstance), iSceneDefs + 1);
    for (VnNodeRef* p : {&c, &b, &a}) AsFile(*p)->Cleanup();
}

TEST_F(VpcFixture, CleanupReleasesWhatTheFileMade)
{
    Write("room.vpc", VnTestVpcTwoChunks());
    const int iSceneDefs = DefCount(VnSceneGraphManager::ms_pInstance);
    const int iDefs = DefCount(VnSgManager::ms_pInstance);
    VnNodeRef ref;
    ASSERT_EQ(m_pFiles->LoadFile(ref, "room.vpc", 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(DefCount(VnSceneGraphManager::ms_pInstance), iSceneDefs + 1);
    // These references keep both definitions alive past Cleanup, so the test can see that the link
    // between parent and child is cut and not merely gone with the nodes.
    VnNodeRef level = AsFile(ref)->GetDefinitions()[0];
    VnNodeRef box = AsFile(ref)->GetDefinitions()[1];
    AsFile(ref)->Cleanup();
    EXPECT_TRUE(AsFile(ref)->GetDefinitions().empty());
    EXPECT_EQ(static_cast<VnDefNode*>(box.Get())->GetParent(), nullptr);
    EXPECT_EQ(static_cast<VnDefNode*>(level.Get())->GetFirstChild(), nullptr);
    box = nullptr;
    level = nullptr;
    // The counts drop back only after the last references are released and the delete queue is
    // cleared, so both steps have to come before the comparison.
    m_app->GetDeleteQueue()->Clear();
    EXPECT_EQ(DefCount(VnSceneGraphManager::ms_pInstance), iSceneDefs);
    EXPECT_EQ(DefCount(VnSgManager::ms_pInstance), iDefs);
}

TEST_F(VpcFixture, InstancingPutsTopLevelScenesUnderTheNotifyNodeOrTheOwner)
{
    Write("scene.vpc", VnTestVpcTwoChunks());
    VnTNodeRef<VnSgNode> notify(new VnSgNode());
    VnNodeRef userRef;
    VnNodeRef ref;
    // The notify node is passed and no owner. The scene is hung under the notify node and also
    // handed back through the last argument.
    ASSERT_EQ(m_pFiles->LoadFile(ref, "scene.vpc", VN_LOAD_INSTANTIATE, notify.Get(), nullptr, &userRef), 1);
    VnDefFileNode* pFile = AsFile(ref);
    auto* pScene = dynamic_cast<VnSgSceneNode*>(notify->GetFirstChild());
    ASSERT_NE(pScene, nullptr);
    EXPECT_EQ(userRef.Get(), pScene);
    EXPECT_EQ(pScene->GetDefinition(), pFile->GetDefinitions()[0].Get());
    // The scene and the box under it were recorded, marked as made automatically.
    ASSERT_EQ(pFile->GetInstances().size(), 1u); // the plain definition under it makes no instance
    EXPECT_EQ(pFile->FindInstance(pScene), pScene);
    // Only nodes made from this file are found; the notify node belongs to the caller, so the
    // answer is null.
    EXPECT_EQ(pFile->FindInstance(notify.Get()), nullptr);
    EXPECT_TRUE(pScene->HasBaseFlags(VN_BF_AUTO_INSTANCE));
    EXPECT_FALSE(pScene->HasExtFlags(VN_EF_ASYNC_OUT_OF_SERVICE));
    std::vector<VnNodeRef> list;
    EXPECT_EQ(pFile->CollectNodesOfClass(list, VN_CLASSID("VSCN")), 1);
    // Both definitions are counted although the box's own class id is "VBDN", so the query does
    // not compare exact class ids.
    EXPECT_EQ(pFile->CollectDefinitionsOfClass(list, VN_CLASSID("VSDN")), 2);
    // The test drops its own references to the scene first. Cleanup must then take the instance
    // out from under the notify node, which stays with the caller.
    userRef = nullptr;
    list.clear();
    pFile->Cleanup();
    EXPECT_EQ(notify->GetFirstChild(), nullptr);

    // Without a notify node the owner takes the scene as a child.
    VnTNodeRef<VnSgNode> owner(new VnSgNode());
    VnNodeRef second;
    // Forced, so the file is read afresh although the first file node is still referenced. The
    // notify node is null this time and the owner is given in its place.
    ASSERT_EQ(
        m_pFiles->LoadFile(second, "scene.vpc", VN_LOAD_INSTANTIATE | VN_LOAD_FORCE, nullptr, owner.Get(), nullptr), 1);
    EXPECT_NE(dynamic_cast<VnSgSceneNode*>(owner->GetFirstChild()), nullptr);
    AsFile(second)->Cleanup();
    m_app->GetDeleteQueue()->Clear();
}

TEST_F(VpcFixture, QueuedLoadsDecodeOnTheLoaderThreadAndLinkOnTheWaitingThread)
{
    Write("async.vpc", VnTestVpcTwoChunks());
    m_pFiles->SetServeInterval(0);
    ASSERT_EQ(m_pFiles->Open(), 1);
    // Opening takes the application's data root and loose-file switch.
    m_pFiles->SetDataRoot(m_pRoot->Path().c_str());
    m_pFiles->SetLooseFiles(true);
    VnNodeRef request;
    ASSERT_EQ(m_pFiles->LoadFile(request, "async.vpc", VN_LOAD_ASYNC, nullptr, nullptr, nullptr), 1);
    auto* pRequest = static_cast<VnDefAsyncFileHandle*>(request.Get());
    // Linking is left to the thread that waits, so the file node is complete when this returns 1.
    // Until then the handle has no finished node to offer.
    ASSERT_EQ(pRequest->WaitUntilDone(), 1) << pRequest->GetState();
    VnDefFileNode* pFile = dynamic_cast<VnDefFileNode*>(pRequest->GetLoadedNode());
    ASSERT_NE(pFile, nullptr);
    auto* pResource =
        dynamic_cast<TestResource*>(static_cast<VnDefNode*>(pFile->GetDefinitions()[1].Get())->GetResource());
    ASSERT_NE(pResource, nullptr);
    // The two ids are recorded in different steps: DecodeTestResource notes the thread that read
    // the image, OnInit the one that finished the object. They must differ, with only the second
    // being this thread.
    EXPECT_NE(pResource->m_decodeThread, std::this_thread::get_id());
    EXPECT_EQ(pResource->m_initThread, std::this_thread::get_id());
    m_pFiles->Close();
    pFile->Cleanup();
}
