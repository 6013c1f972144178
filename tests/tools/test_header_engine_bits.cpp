// Damaged node files whose chunk headers name extended bits the engine keeps
// for itself (in a manager list, queued or being deleted, singleton, never
// deleted), for the headers that make their definitions themselves: the
// definition takes the header's authored bits only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/VnAnimTypes.h"
#include "anim/VnAnimationManager.h"
#include "core/VnCoreTypes.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnPhysicsTypes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/files/VnDefFileNode.h"
#include "tests/support/engine/VnTestDataRootFixture.h"
#include "tests/support/engine/VnTestNodeFiles.h"
#include "tests/support/engine/VnTestStoredEngineBits.h"
#include "tools/VnVpcWriter.h"

namespace
{
class HeaderEngineBits : public VnTestDataRootFixture
{
protected:
    void SetUp() override
    {
        StartDataRoot("vn_header_bits",
                      {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterPhysicsTypes, VnRegisterAnimTypes});
    }
};

// A file of one collision surface record "Surface" whose header stores that extended word.
bool CollisionFile(uint32_t uiStored, std::vector<uint8_t>& bytes, std::string& error)
{
    char acDescription[512];
    std::snprintf(acDescription, sizeof(acDescription),
                  "<VnNodeFile><Chunk><Header>VCDH</Header><ObjectSize>112</ObjectSize><Class>VCDN</Class>"
                  "<Name>Surface</Name><ExtFlags>%u</ExtFlags><Fields><Word>256 0</Word></Fields></Chunk>"
                  "</VnNodeFile>",
                  uiStored);
    VnVpcWriter writer;
    return writer.ReadDescription(acDescription, std::strlen(acDescription), ".", error) && writer.Build(bytes, error);
}

// A file of one animation stream "Walk" whose header stores that extended word.
bool AnimationFile(uint32_t uiStored, std::vector<uint8_t>& bytes, std::string& error)
{
    VnVpcWriterChunk chunk;
    if (!VnTestWalkStreamChunk(chunk)) {
        error = "the stream could not be written";
        return false;
    }
    // The header base's extended flags, at 60.
    std::memcpy(chunk.m_aHeaderImage.data() + 60, &uiStored, 4);
    VnVpcWriter writer;
    writer.AddChunk(chunk);
    return writer.Build(bytes, error);
}
} // namespace

// Loaded, the definition has the stored bits 0-4 and bit 25 of its manager's list (0x0200001F), and its manager
// finds it by its name; with the file it leaves the list (nothing kept alive for ever). Stored as they came, bits 11
// and 25 kept it out of the finds (25 out of the list as well), bits 11 and 30 left it in the list after its file.
TEST_F(HeaderEngineBits, StoredEngineBitsAreIgnored)
{
    struct Kind
    {
        const char* pcWhat;
        std::function<bool(uint32_t, std::vector<uint8_t>&, std::string&)> make;
        VnManagerBase* pManager;
        const char* pcName;
    };
    const Kind aKinds[] = {
        {"collision surface", CollisionFile, VnPhysicsManager::GetInstance(), "Surface"},
        {"animation stream", AnimationFile, VnAnimationManager::ms_pInstance, "Walk"},
    };
    int iFile = 0;
    for (const Kind& k : aKinds) {
        ASSERT_NE(k.pManager, nullptr) << k.pcWhat;
        const int iListedBefore = VnTestListedDefinitions(*k.pManager);
        for (const VnTestStoredEngineBits& c : kVnTestStoredEngineBits) {
            SCOPED_TRACE(std::string(k.pcWhat) + ", " + c.pcWhat);
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(k.make(c.uiStored, bytes, error)) << error;
            const std::string name = "damaged" + std::to_string(iFile++) + ".vpc";
            Write(name, bytes);

            VnNodeRef ref;
            ASSERT_EQ(m_pFiles->LoadFile(ref, name.c_str(), 0, nullptr, nullptr, nullptr), 1);
            auto* pFile = dynamic_cast<VnDefFileNode*>(ref.Get());
            ASSERT_NE(pFile, nullptr);
            ASSERT_EQ(pFile->GetDefinitions().size(), 1u);
            VnNodeBase* pDefinition = pFile->GetDefinitions()[0].Get();
            ASSERT_NE(pDefinition, nullptr);
            EXPECT_EQ(pDefinition->GetExtFlags(), 0x0200001Fu);
            EXPECT_EQ(VnTestListedDefinitions(*k.pManager), iListedBefore + 1);
            VnNodeRef found;
            EXPECT_EQ(k.pManager->FindDefNodeByName(found, k.pcName), 1);
            EXPECT_EQ(found.Get(), pDefinition);
            found = nullptr;

            pFile->Cleanup();
            ref = nullptr;
            m_app->GetDeleteQueue()->Flush(-1);
            EXPECT_EQ(VnTestListedDefinitions(*k.pManager), iListedBefore);
        }
    }
}
