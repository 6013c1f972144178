// Lights from binary node files: the hand-typed light header decodes into the
// header's fields and becomes a light definition; damaged values refuse the
// file; lights of a loaded scene stay bounded whatever their radius; the
// light manager's lists are the render traversal's while it is open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestInstanceAs.h"
#include "tests/support/engine/VnTestLinkFile.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestVpcFixtures.h"
#include "tests/support/host/VnTestLogCapture.h"

void VnRegisterCoreTypes();

namespace
{
class FirstSceneLights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                                           VnRegisterRenderSceneTypes}),
                  0);
        m_pLights = VnLightManager::GetInstance();
        ASSERT_NE(m_pLights, nullptr);
    }
    void TearDown() override
    {
        if (m_pLights) m_pLights->GetStacks().ResetAll();
        VnSeams::ResetAll();
        m_app->GetUpdateList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
    }
    static void PutFloat(std::vector<uint8_t>& bytes, uint32_t uiAt, float f)
    {
        std::memcpy(bytes.data() + uiAt, &f, 4);
    }

    std::unique_ptr<VnApplication> m_app;
    VnLightManager* m_pLights = nullptr;
};
} // namespace

TEST_F(FirstSceneLights, TheLightHeaderBecomesALightDefinition)
{
    const std::vector<uint8_t> bytes = VnTestVpcLight();
    auto decoded = std::make_unique<VnBinaryNodeFile>();
    ASSERT_EQ(decoded->Decode(bytes.data(), bytes.size(), "lamp.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED);
    auto* pHeader = dynamic_cast<VnDefLightHeader*>(decoded->GetChunks()[0].m_pHeader.get());
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(pHeader->m_uiTransformFlags, 2u);
    EXPECT_EQ(pHeader->m_uiLightFlags, 0x2062u);
    EXPECT_EQ(pHeader->m_LocalMatrix.vRowX.x, 1.0f);
    EXPECT_EQ(pHeader->m_LocalMatrix.vRowY.y, 1.0f);
    EXPECT_EQ(pHeader->m_LocalMatrix.vRowZ.z, 1.0f);
    EXPECT_EQ(pHeader->m_LocalMatrix.vTran.x, 1.0f);
    EXPECT_EQ(pHeader->m_LocalMatrix.vTran.y, 2.0f);
    EXPECT_EQ(pHeader->m_LocalMatrix.vTran.z, 3.0f);
    EXPECT_EQ(pHeader->m_LocalMatrix.vTran.w, 1.0f);
    EXPECT_EQ(pHeader->m_afColour[0], 0.5f);
    EXPECT_EQ(pHeader->m_afColour[1], 0.25f);
    EXPECT_EQ(pHeader->m_afColour[2], 1.0f);
    EXPECT_EQ(pHeader->m_afColour[3], 1.0f);
    EXPECT_EQ(pHeader->m_iAnimatorChannel, -1);
    EXPECT_EQ(pHeader->m_fRadius, 6.0f);
    EXPECT_EQ(pHeader->m_fInnerConeAngle, 30.0f);
    EXPECT_EQ(pHeader->m_fOuterConeAngle, 60.0f);

    VnTNodeRef<VnDefFileNode> file = VnTestLinkFile(std::move(decoded), "lamp");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->GetDefinitions().size(), 1u);
    auto* pLight = dynamic_cast<VnDefLightNode*>(file->GetDefinitions()[0].Get());
    ASSERT_NE(pLight, nullptr);
    EXPECT_STREQ(pLight->GetName(), "Lamp");
    EXPECT_EQ(pLight->GetType(), VN_LIGHT_POINT);
    EXPECT_EQ(pLight->m_uiFlags, 0x2062u);
    EXPECT_EQ(pLight->m_fRadius, 6.0f);
    EXPECT_EQ(pLight->m_afColour[1], 0.25f);
    EXPECT_EQ(pLight->m_LocalToWorld.vTran.z, 3.0f);
    EXPECT_EQ(pLight->m_uiVnDefTransformFlags, 2u);
    // Cone angles other than 45 and 90 carry over into the shadow values.
    EXPECT_EQ(pLight->m_fShadowIntensity, 30.0f);
    EXPECT_EQ(pLight->m_fShadowAmbientBlend, 60.0f);
    // The definition joined the light manager's list.
    VnNodeRef found;
    m_pLights->FindDefNodeByName(found, "Lamp");
    EXPECT_EQ(found.Get(), pLight);
    file->Cleanup();
}

TEST_F(FirstSceneLights, AValueThatIsNotANumberRefusesTheFile)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        uint32_t m_uiAt; // file offset
        float m_f;
        const char* m_pcOffset; // the header offset the message names
    };
    const Case aCases[] = {
        {288 + 112, fNaN, "offset 112"}, // the matrix's first value
        {288 + 172, fInf, "offset 172"}, // the translation's w, the matrix's last value
        {VN_TEST_VPC_LIGHT_COLOUR, fNaN, "offset 176"},
        {288 + 188, -fInf, "offset 188"}, // ShadowMul
        {288 + 196, fInf, "offset 196"},  // Radius
        {288 + 204, fNaN, "offset 204"},  // OuterConeAngle, the record's last byte
    };
    for (const Case& c : aCases) {
        std::vector<uint8_t> bytes = VnTestVpcLight();
        PutFloat(bytes, c.m_uiAt, c.m_f);
        VnTestLogCapture log;
        VnBinaryNodeFile decoded;
        EXPECT_EQ(decoded.Decode(bytes.data(), bytes.size(), "lamp.vpc", 288), VnBinaryNodeFile::VN_BNF_REFUSED)
            << c.m_pcOffset;
        EXPECT_TRUE(log.Contains("Light header \"Lamp\"")) << log.GetText();
        EXPECT_TRUE(log.Contains(c.m_pcOffset)) << log.GetText();
        EXPECT_TRUE(log.Contains("refused")) << log.GetText();
    }
    // Nothing reached the light manager from the refused files.
    VnNodeRef found;
    m_pLights->FindDefNodeByName(found, "Lamp");
    EXPECT_EQ(found.Get(), nullptr);
}

TEST_F(FirstSceneLights, RadiiAtAndPastTheLimitsStayBounded)
{
    // A negative or zero radius loads (the scene still draws); radii above the
    // cap are held at it, so the inverse radius never overflows.
    struct Case
    {
        float m_fRadius;
        float m_fExpectRadius;
    };
    const Case aCases[] = {
        {-3.0f, -3.0f},
        {0.0f, 0.0f},
        {100000000.0f, 100000000.0f},
        {3.0e38f, 100000000.0f},
    };
    for (const Case& c : aCases) {
        std::vector<uint8_t> bytes = VnTestVpcLight();
        PutFloat(bytes, 288 + 196, c.m_fRadius);
        auto decoded = std::make_unique<VnBinaryNodeFile>();
        ASSERT_EQ(decoded->Decode(bytes.data(), bytes.size(), "lamp.vpc", 288), VnBinaryNodeFile::VN_BNF_LOADED);
        VnTNodeRef<VnDefFileNode> file = VnTestLinkFile(std::move(decoded), "lamp", 0x20);
        ASSERT_TRUE(file);
        auto* pLight = dynamic_cast<VnDefLightNode*>(file->GetDefinitions()[0].Get());
        ASSERT_NE(pLight, nullptr);
        EXPECT_EQ(pLight->m_fRadius, c.m_fExpectRadius);
        VnTNodeRef<VnSgNode> instance;
        pLight->CreateInstance(instance, 0, "Lamp_0", nullptr, 0);
        auto* pInstance = dynamic_cast<VnSgLightNode*>(instance.Get());
        ASSERT_NE(pInstance, nullptr);
        EXPECT_TRUE(std::isfinite(pInstance->m_fInvRadius)) << c.m_fRadius;
        EXPECT_TRUE(std::isfinite(pInstance->m_fLightIntensity)) << c.m_fRadius;
        instance->Unlink(1, 1);
        file->Cleanup();
    }
}

TEST_F(FirstSceneLights, TheOpenLightManagerHoldsTheTraversalsLightsAndWindowRecords)
{
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    EXPECT_FALSE(VnSeams::HasLights());
    ASSERT_EQ(m_pLights->Open(), 1);
    ASSERT_EQ(pEntities->Open(), 1);
    ASSERT_TRUE(VnSeams::HasLights());

    // A scene with more lights than the lists hold: the first 128 are kept.
    std::vector<VnNodeRef> keep;
    VnTNodeRef<VnDefLightNode> definition = m_pLights->CreateLightDefinition();
    definition->m_uiFlags = VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY;
    keep.push_back(definition.Get());
    uint32_t uiAppended = 0;
    for (int i = 0; i < 130; ++i) {
        VnTNodeRef<VnSgNode> instance;
        ASSERT_EQ(definition->CreateInstance(instance, 0, "L", nullptr, 0), 1);
        keep.push_back(instance.Get());
        uint32_t uiFlags = 0;
        float fBrightness = 0.0f;
        ASSERT_EQ(VnSeams::Lights().GetLightData(instance.Get(), uiFlags, fBrightness), 1);
        EXPECT_EQ(uiFlags, VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY);
        uiAppended += VnSeams::Lights().AppendActiveLight(0, instance.Get(), fBrightness);
    }
    EXPECT_EQ(uiAppended, 128u);
    EXPECT_EQ(m_pLights->GetStacks().GetActiveLightEnd(0), 128u);
    // Gathering over the full list still sends at most two lights, all finite.
    VnLightGatherInput in;
    in.vWorldMin = VnVector4(-1.0f, -1.0f, -1.0f, 0.0f);
    in.vWorldMax = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    VnLightGatherOutput out;
    m_pLights->GatherLights(in, out);
    EXPECT_EQ(out.uiLightCount, 2u);
    for (const VnVector4& v : out.aRecords) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w));
    }

    // A window's render starts from empty lists; its records are pushed and
    // popped in pairs, also past the records kept.
    const float afRecords[17][4] = {};
    VnSeams::SceneRender().ResetWindowLights();
    EXPECT_EQ(m_pLights->GetStacks().GetActiveLightEnd(0), 0u);
    EXPECT_EQ(m_pLights->GetTopLightRecord(), nullptr);
    for (const auto& afRecord : afRecords) VnSeams::SceneRender().PushLightRecord(afRecord);
    EXPECT_EQ(m_pLights->GetTopLightRecord(), nullptr); // the 17th is counted, not kept
    VnSeams::SceneRender().PopLightRecord();
    EXPECT_EQ(m_pLights->GetTopLightRecord(), afRecords[15]);
    VnSeams::SceneRender().PushBoundsRecord(afRecords[0]);
    EXPECT_EQ(m_pLights->GetTopBoundsRecord(), afRecords[0]);
    VnSeams::SceneRender().PopBoundsRecord();
    VnSeams::SceneRender().PopBoundsRecord(); // a pop too many does nothing
    EXPECT_EQ(m_pLights->GetTopBoundsRecord(), nullptr);

    pEntities->Close();
    m_pLights->Close();
    EXPECT_FALSE(VnSeams::HasLights());
    for (VnNodeRef& node : keep)
        if (auto* p = dynamic_cast<VnSgNode*>(node.Get())) p->Unlink(1, 1);
}

TEST_F(FirstSceneLights, AnUpdatedLightJoinsItsOwnersLightListForTheFrame)
{
    VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
    ASSERT_NE(pGraph, nullptr);
    m_pLights->SetBaseFlags(m_pLights->GetBaseFlags() | VN_BF_ENABLED);
    VnTNodeRef<VnSgSceneNode> scene(new VnSgSceneNode());
    VnTNodeRef<VnDefLightNode> definition = m_pLights->CreateLightDefinition();
    definition->m_uiFlags = VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY | VN_LF_IS_SUN;
    VnTNodeRef<VnSgNode> instance;
    auto* pLight = VnTestInstanceAs<VnSgLightNode>(*definition, instance, "L");
    ASSERT_NE(pLight, nullptr);

    // Outside a scene's update there is no owner: nothing registers, no sun.
    pGraph->SetCurrentScene(nullptr);
    pLight->Update();
    EXPECT_EQ(pLight->m_pRegisteredOwner, nullptr);
    EXPECT_EQ(m_pLights->GetSunLight(), nullptr);

    // Inside it, the light is appended to the scene's list, once per update.
    pGraph->SetCurrentScene(scene.Get());
    pLight->Update();
    pLight->Update();
    pGraph->SetCurrentScene(nullptr);
    ASSERT_EQ(scene->GetListA().GetCount(), 2u);
    EXPECT_EQ(scene->GetListA()[0], static_cast<void*>(pLight));
    EXPECT_EQ(m_pLights->GetSunLight(), pLight);
    m_pLights->SetSunLight(nullptr);
    instance->Unlink(1, 1);
}

TEST_F(FirstSceneLights, AMeshsStreamsAndTheDrawnEntitysLightKeyReachTheProgramKey)
{
    // Streams as the key packs them: position streams without the morph
    // targets, normals (with tangents), colours, coordinate sets, blend data.
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    mesh->SetVertexCount(3);
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_POSITION, 3), 1);
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_NORMAL, 2), 1);
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_COLOUR, 1), 1);
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_UV, 2), 1);
    ASSERT_EQ(mesh->AllocateStreams(VN_STREAM_BLEND_INDEX, 1), 1);
    mesh->m_uiMorphTargetCount = 2;
    mesh->m_auiUvRemap[1] = 0;
    const VnShaderKeyMesh layout = VnMeshKeyLayout(*mesh);
    EXPECT_EQ(layout.m_uiStreamTotal, 1u);
    EXPECT_EQ(layout.m_uiNormalStreams, 2u);
    EXPECT_EQ(layout.m_uiColourStreams, 1u);
    EXPECT_EQ(layout.m_uiTexCoordSets, 2u);
    EXPECT_EQ(layout.m_uiAttribute32Streams, 1u);
    EXPECT_EQ(layout.m_uiAttributeF4Streams2, 0u);
    EXPECT_EQ(layout.m_CoordSetRemap[1], 0u);
    EXPECT_EQ(layout.m_CoordSetRemap[2], 2u);

    // While the entity manager is open, the feature word is the light key of
    // the entity being bound, as the entity describes itself to materials.
    VnEntityManager* pEntities = VnEntityManager::GetInstance();
    ASSERT_NE(pEntities, nullptr);
    ASSERT_EQ(pEntities->Open(), 1);
    VnTNodeRef<VnSgEntityNode> entity(new VnSgEntityNode());
    entity->m_uiLightWord = 0x200021u;
    VnMaterialInstanceFacts facts;
    ASSERT_TRUE(entity->DescribeForMaterial(facts));
    EXPECT_EQ(facts.m_pNode, entity.Get());
    EXPECT_EQ(VnGetMaterialLinks().GetFeatureWord(facts), 0x200021u);
    EXPECT_EQ(VnGetMaterialLinks().GetFeatureWord(VnMaterialInstanceFacts()), 0u);
    pEntities->Close();
    EXPECT_EQ(VnGetMaterialLinks().GetFeatureWord(facts), 0u); // the default links again
}
