// Node files whose chunks share a name (or have none) and carry tracks: two
// forced loads of one file list every definition once with the thread
// manager and under its name, and each file's Cleanup takes away exactly its
// own, whatever the order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/VnDefNode.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"
#include "platform/threads/VnThreadManager.h"
#include "tests/support/engine/VnTestRecords.h"
#include "tests/support/engine/VnTestVpcChunks.h"
#include "tests/tools/test_scene_build.h"
#include "tools/VnVpcWriter.h"

namespace
{
// A scene, then three folders named "Folder" and two without a name, each
// folder with a fixed track.
std::string MakeAlikeFile()
{
    VnVpcWriter writer;
    writer.AddChunk(VnTestSceneChunk("Level"));
    for (const char* pcName : {"Folder", "", "Folder", "", "Folder"}) {
        VnVpcWriterChunk folder = VnTestFolderChunk(pcName, 0);
        folder.m_aTracks.push_back(VnTestFadeTrack());
        writer.AddChunk(folder);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.Build(bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

VnDefFileNode* AsFile(const VnNodeRef& ref) { return dynamic_cast<VnDefFileNode*>(ref.Get()); }
} // namespace

TEST(VpcSharedNames, LoadsOfLikeNamedTrackedChunksAreListedOnceAndReleasedApart)
{
    VnTestRecordWorld world;
    world.Write("alike.vpc", MakeAlikeFile());
    VnThreadManager* pThreads = VnThreadManager::GetInstance();
    ASSERT_NE(pThreads, nullptr);
    const uint32_t uiTracked = pThreads->GetAttributeTrackNodeCount();

    VnNodeRef a, b;
    ASSERT_EQ(world.Files().LoadFile(a, "alike.vpc", VN_LOAD_FORCE, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(world.Files().LoadFile(b, "alike.vpc", VN_LOAD_FORCE, nullptr, nullptr, nullptr), 1);
    ASSERT_NE(AsFile(a), nullptr);
    ASSERT_NE(AsFile(b), nullptr);
    // Plain pointers: counted copies would keep the definitions listed after Cleanup.
    std::vector<VnNodeBase*> aDefs, bDefs;
    for (const VnNodeRef& ref : AsFile(a)->GetDefinitions()) aDefs.push_back(ref.Get());
    for (const VnNodeRef& ref : AsFile(b)->GetDefinitions()) bDefs.push_back(ref.Get());
    ASSERT_EQ(aDefs.size(), 6u);
    ASSERT_EQ(bDefs.size(), 6u);
    const char* const apcNames[] = {"Level", "Folder", "", "Folder", "", "Folder"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(aDefs[i]->GetName() ? aDefs[i]->GetName() : "", apcNames[i]) << i;
        EXPECT_STREQ(aDefs[i]->GetTagOrNoTag(), bDefs[i]->GetTagOrNoTag()) << i;
        // Folders are listed once each; the scene has no track.
        EXPECT_EQ(pThreads->IsAttributeTrackNode(aDefs[i]), i > 0) << i;
        EXPECT_EQ(pThreads->IsAttributeTrackNode(bDefs[i]), i > 0) << i;
    }
    EXPECT_EQ(pThreads->GetAttributeTrackNodeCount(), uiTracked + 10);

    // Each Cleanup takes away its own file's definitions only.
    VnManagerBase* pFolders = aDefs[1]->GetListOwner();
    ASSERT_NE(pFolders, nullptr);
    auto IsOneOf = [](VnNodeBase* p, const std::vector<VnNodeBase*>& defs) {
        for (VnNodeBase* q : defs)
            if (q == p) return true;
        return false;
    };
    VnNodeRef found;
    AsFile(a)->Cleanup();
    world.App().GetDeleteQueue()->Clear();
    EXPECT_EQ(pThreads->GetAttributeTrackNodeCount(), uiTracked + 5);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_FALSE(pThreads->IsAttributeTrackNode(aDefs[i])) << i;
        EXPECT_TRUE(pThreads->IsAttributeTrackNode(bDefs[i])) << i;
    }
    ASSERT_EQ(pFolders->FindDefNodeByName(found, "folder"), 1);
    EXPECT_TRUE(IsOneOf(found.Get(), {bDefs[1], bDefs[3], bDefs[5]}));
    found = nullptr;

    AsFile(b)->Cleanup();
    world.App().GetDeleteQueue()->Clear();
    EXPECT_EQ(pThreads->GetAttributeTrackNodeCount(), uiTracked);
    EXPECT_EQ(pFolders->FindDefNodeByName(found, "folder"), 0);
}
