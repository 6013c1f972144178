// The rooms scene of the demo data (Data/Common/Scenes/Rooms.vpc.xml): its
// description becomes a node file, the file's rooms become areas whose doors
// link, and the portal walk draws from three camera places exactly the rooms
// and cubes worked out by hand (the file's comment gives the layout).
#include <gtest/gtest.h>

#include <string>

#include "platform/binary/VnBinaryNodeFile.h"
#include "tests/render/scene/visibility/test_rooms_fixture.h"
#include "tests/tools/test_scene_build.h"

namespace
{
using namespace vnroomstest;

class RoomsScene : public RoomsTest
{
protected:
    // The scene's rooms and cubes, made from the file as the loader would:
    // each header makes its definition, which takes the chunk's mesh (every
    // batch drawn with the fixture's material); rooms go under the root,
    // crates under their rooms.
    void Load()
    {
        std::vector<uint8_t> bytes;
        ASSERT_NO_FATAL_FAILURE(VnTestBuildDataScene("Rooms.vpc.xml", bytes));
        VnBinaryNodeFile file;
        ASSERT_EQ(file.Decode(bytes.data(), bytes.size(), "Rooms.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
            << file.GetError();
        // The scene, 3 textures, 6 materials, 4 rooms, 5 crates and 5 lights.
        ASSERT_EQ(file.GetChunks().size(), 24u);

        std::vector<VnSgNode*> instances(file.GetChunks().size(), nullptr);
        size_t uiMeshes = 0;
        for (size_t i = 1; i < file.GetChunks().size(); ++i) {
            VnBinaryNodeChunk& chunk = file.GetChunks()[i];
            ASSERT_NE(chunk.m_pHeader, nullptr) << i;
            // Textures, materials and lights take no part in the walk.
            auto* pMesh = dynamic_cast<VnResEntity*>(chunk.m_pResource.get());
            if (!pMesh) continue;
            ++uiMeshes;
            ASSERT_EQ(chunk.m_pHeader->CreateDefNode(), 1) << i;
            auto* pDefinition = dynamic_cast<VnDefEntityNode*>(chunk.m_pHeader->GetDefinition());
            ASSERT_NE(pDefinition, nullptr) << i;
            m_Nodes.push_back(pDefinition);
            pDefinition->SetResource(chunk.m_pResource.release());
            for (VnMeshSection& section : pMesh->m_Sections)
                for (VnMeshBatch& batch : section.m_Batches) batch.m_Material = m_Material;

            const int32_t iParent = chunk.m_pHeader->m_iParentChunk;
            VnSgNode* pParent = iParent == 0 ? m_Root.Get() : instances.at(static_cast<size_t>(iParent));
            ASSERT_NE(pParent, nullptr) << i;
            VnTNodeRef<VnSgNode> instance;
            ASSERT_EQ(pDefinition->CreateInstance(instance, 0, pDefinition->GetName(), pParent, 0), 1) << i;
            auto* pEntity = dynamic_cast<VnSgEntityNode*>(instance.Get());
            ASSERT_NE(pEntity, nullptr) << i;
            pEntity->ClearBaseFlagBits(VN_BF_RESET_PENDING);
            pEntity->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
            if (!dynamic_cast<VnSgAreaNode*>(pEntity)) pEntity->SetBaseFlagBits(VN_BF_RENDER_PASS);
            pEntity->UpdateWorldMatrix();
            pEntity->SyncWorldMatrixBuffers();
            pEntity->UpdateBounds();
            Name(pMesh, pDefinition->GetName());
            instances[i] = pEntity;
        }
        EXPECT_EQ(uiMeshes, 9u);
    }
};
} // namespace

TEST_F(RoomsScene, TheWalkDrawsTheRoomsAndCubesSeenThroughTheDoorsFromThreePlaces)
{
    Load();
    if (HasFatalFailure()) return;
    struct Place
    {
        float z;
        bool bAlongX;
        std::set<std::string> drawn;
    };
    // As worked out in the portal tests for the same rooms: from A at the
    // origin looking +z (B through its door, C through both, not b2 nor D);
    // from B at z 8 looking +z (A's door behind the eye); from A at the
    // origin looking +x (D through its door; a1 beside the view).
    const Place aPlaces[] = {
        {0, false, {"RoomA", "RoomB", "RoomC", "a1", "b1", "c1"}},
        {8, false, {"RoomB", "RoomC", "b1", "c1"}},
        {0, true, {"RoomA", "RoomD", "d1"}},
    };
    for (const Place& place : aPlaces) {
        Look(0, 0, place.z, place.bAlongX);
        EXPECT_EQ(DrawFrame(), place.drawn) << place.z << (place.bAlongX ? " along x" : "");
    }
    // With the walk switched off every room is drawn under the ordinary view test.
    m_pPortals->ClearBaseFlagBits(VN_BF_ENABLED);
    Look(0, 0, -1);
    EXPECT_EQ(DrawFrame(), (std::set<std::string>{"RoomA", "RoomB", "RoomC", "RoomD", "a1", "b1", "b2", "c1"}));
}
