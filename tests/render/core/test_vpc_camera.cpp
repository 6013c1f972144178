// Camera definitions from binary node files: the hand-typed camera header
// decodes into the header's fields and becomes a camera definition.
#include <gtest/gtest.h>

#include "platform/VnPlatformTypes.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "render/core/VnCameraHeader.h"
#include "render/core/VnCameraNode.h"
#include "tests/render/core/test_movie_fixture.h"
#include "tests/support/engine/VnTestLinkFile.h"
#include "tests/support/engine/VnTestVpcFixtures.h"

namespace
{
// Decodes a binary camera file held in memory, checks the header fields it yields, then links the
// same decoded file and checks the camera definition that comes out. The decoded object is moved
// into the link step, so the header checks have to be finished before it. The fixture adds the
// platform types to the registry its base sets up.
class VpcCameraTest : public vnmovietest::RegistryTest
{
protected:
    void AddTestTypes() override { VnRegisterPlatformTypes(); }
};
} // namespace

TEST_F(VpcCameraTest, TheCameraHeaderBecomesACameraDefinition)
{
    const std::vector<uint8_t> bytes = VnTestVpcCamera();
    auto decoded = std::make_unique<VnBinaryNodeFile>();
    // Asserted, not merely expected, because the next line indexes the first chunk, which a failed
    // decode need not have produced.
    ASSERT_EQ(decoded->Decode(bytes.data(), bytes.size(), "cam.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED);
    // A borrowed pointer: the chunk keeps the header, so it must not be used after the decoded
    // file is handed on below.
    auto* pHeader = dynamic_cast<VnDefCameraHeader*>(decoded->GetChunks()[0].m_pHeader.get());
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(pHeader->m_fVertFov, 50.0f);
    EXPECT_EQ(pHeader->m_fHorizFov, 70.0f);
    EXPECT_EQ(pHeader->m_fNearZ, 0.5f);
    EXPECT_EQ(pHeader->m_fFarZ, 400.0f);
    EXPECT_EQ(pHeader->m_fAspect, 2.0f);
    EXPECT_EQ(pHeader->m_uiTransformFlags, 3u);
    EXPECT_EQ(pHeader->m_LocalToWorld.vTran.y, 2.0f);
    EXPECT_EQ(pHeader->m_iAnimatorChannel, -1);
    EXPECT_EQ(pHeader->m_uiPerspective, 0u);
    EXPECT_EQ(pHeader->m_fOrthoScaleY, 8.0f);

    VnTNodeRef<VnDefFileNode> file = VnTestLinkFile(std::move(decoded), "cam");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->GetDefinitions().size(), 1u);
    auto* pCamera = dynamic_cast<VnDefCameraNode*>(file->GetDefinitions()[0].Get());
    ASSERT_NE(pCamera, nullptr);
    EXPECT_STREQ(pCamera->GetName(), "Cam");
    EXPECT_EQ(pCamera->m_fVertFov, 50.0f);
    // The header's aspect of 2.0 arrives as a multiplier of 0.5, its reciprocal, so the two fields
    // are not interchangeable.
    EXPECT_EQ(pCamera->m_fAspectMultiplier, 0.5f);
    EXPECT_EQ(pCamera->m_LocalToWorld.vTran.z, 3.0f);
    EXPECT_EQ(pCamera->m_uiPerspective, 0u);
    EXPECT_EQ(pCamera->m_fOrthoScaleX, 4.0f);
    EXPECT_EQ(pCamera->m_iBindingChannel, -1);
    file->Cleanup();
}
