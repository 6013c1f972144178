// Classic particle systems in a binary node file: the node-file writer lays
// out a system, an emitter below it and a particle definition below that as
// base headers whose attributes come as fixed-value tracks; loading makes the
// definitions with those values and parents, and an instance of the system
// makes its emitter and particles, linked, and spawns.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnAttributeTrack.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "tests/particles/classic/test_particles_fixture.h"
#include "tests/support/engine/VnTestLinkFile.h"
#include "tools/VnVpcWriter.h"

namespace
{
// As the program's thread manager does: a definition's tracks bound as it is made, their values applied.
class BindingTracks : public VnAttributeTrackServices
{
public:
    void BindTracks(VnAttributeTrack* pTracks, VnNodeBase* pNode) override
    {
        if (pTracks && pNode) VnAttributeTrack::BindToNode(pTracks, pNode, 1);
    }
};

const char* const kDescription = R"(<VnNodeFile>
  <Chunk><Class>VPSD</Class><Name>Steam</Name></Chunk>
  <Chunk><Class>VPED</Class><Name>SteamVent</Name><Parent>0</Parent>
    <Track><Name>SpawnRatePps</Name><Kind>7</Kind><Value>20</Value></Track>
    <Track><Name>PosMin</Name><Kind>16</Kind><Value>1 2 3 0</Value></Track>
    <Track><Name>PosMax</Name><Kind>16</Kind><Value>1 2 3 0</Value></Track>
    <Track><Name>VelMin</Name><Kind>7</Kind><Value>4</Value></Track>
    <Track><Name>VelMax</Name><Kind>7</Kind><Value>4</Value></Track>
    <Track><Name>DirMin</Name><Kind>16</Kind><Value>0 1 0 0</Value></Track>
    <Track><Name>DirMax</Name><Kind>16</Kind><Value>0 1 0 0</Value></Track></Chunk>
  <Chunk><Class>VPPB</Class><Name>SteamPuffs</Name><Parent>1</Parent>
    <Track><Name>MinLife</Name><Kind>7</Kind><Value>3</Value></Track>
    <Track><Name>MaxLife</Name><Kind>7</Kind><Value>3</Value></Track>
    <Track><Name>MaterialUIDName</Name><Kind>11</Kind><Text>SteamMat</Text></Track></Chunk>
</VnNodeFile>)";
} // namespace

TEST_F(ParticlesTest, ANodeFileBringsASystemWithItsEmitterAndParticles)
{
    static BindingTracks s_tracks; // outlives the test: the seams are reset after it
    VnSeams::SetAttributeTracks(&s_tracks);
    VnVpcWriter writer;
    std::string error;
    ASSERT_TRUE(writer.ReadDescription(kDescription, std::strlen(kDescription), "", error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    auto file = std::make_unique<VnBinaryNodeFile>();
    ASSERT_EQ(file->Decode(bytes.data(), bytes.size(), "steam.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED)
        << file->GetError();
    VnTNodeRef<VnDefFileNode> node = VnTestLinkFile(std::move(file), "steam");
    ASSERT_TRUE(node);
    VnDefParticleSystemNode* pSystemDef = nullptr;
    VnDefParticleEmitterNode* pEmitterDef = nullptr;
    VnDefBasicParticleNode* pPuffs = nullptr;
    for (const VnNodeRef& ref : node->GetDefinitions()) {
        if (!pSystemDef) pSystemDef = dynamic_cast<VnDefParticleSystemNode*>(ref.Get());
        if (!pEmitterDef) pEmitterDef = dynamic_cast<VnDefParticleEmitterNode*>(ref.Get());
        if (!pPuffs) pPuffs = dynamic_cast<VnDefBasicParticleNode*>(ref.Get());
    }
    ASSERT_NE(pSystemDef, nullptr);
    ASSERT_NE(pEmitterDef, nullptr);
    ASSERT_NE(pPuffs, nullptr);
    EXPECT_EQ(pEmitterDef->m_fSpawnRatePps, 20.0f);
    EXPECT_EQ(pEmitterDef->m_vPosMin, (VnVector4{1.0f, 2.0f, 3.0f, 0.0f}));
    EXPECT_EQ(pEmitterDef->m_fVelMin, 4.0f);
    EXPECT_EQ(pEmitterDef->m_fVelMax, 4.0f);
    for (const VnVector4* p : {&pEmitterDef->m_vDirMin, &pEmitterDef->m_vDirMax}) {
        EXPECT_EQ(p->x, 0.0f);
        EXPECT_EQ(p->y, 1.0f);
        EXPECT_EQ(p->z, 0.0f);
    }
    EXPECT_EQ(pPuffs->m_fMaxLife, 3.0f);
    EXPECT_STREQ(pPuffs->m_MaterialUIDName.GetCStr(), "SteamMat");
    EXPECT_EQ(pEmitterDef->GetParent(), pSystemDef);
    EXPECT_EQ(pPuffs->GetParent(), pEmitterDef);

    VnTNodeRef<VnSgNode> root;
    ASSERT_EQ(pSystemDef->CreateInstance(root, 0, "Steam:0", nullptr, 1), 1);
    auto* pSystem = dynamic_cast<VnSgParticleSystemNode*>(root.Get());
    ASSERT_NE(pSystem, nullptr);
    m_roots.emplace_back(root.Get());
    ASSERT_EQ(pSystem->m_Emitters.GetCount(), 1u);
    VnSgParticleEmitterNode* pEmitter = pSystem->m_Emitters[0];
    ASSERT_EQ(pEmitter->m_Targets.GetCount(), 1);
    pSystem->Trigger();
    pEmitter->EmitParticles(3);
    EXPECT_EQ(pSystem->CountParticles(), 3u);
    // Each leaves the vent straight up at 4.
    const auto* pFirst =
        static_cast<const VnBasicParticle*>(pSystem->GetRenderer(VnSgBasicParticleNode::kKind)->GetParticle(0));
    EXPECT_NEAR(pFirst->m_vVelocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(pFirst->m_vVelocity.y, 4.0f, 1e-5f);
    EXPECT_NEAR(pFirst->m_vVelocity.z, 0.0f, 1e-6f);
    node->Cleanup();
}
