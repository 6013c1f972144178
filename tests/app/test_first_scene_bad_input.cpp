// A scene of awkward content through the program's own start-up, headless: an
// entity whose mesh has no sections, the camera inside a crate, lights of
// zero, negative and huge radius, and more lights than the light lists hold.
// The program loads it, keeps running its frames, and every light's values
// stay finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/Halvix_Application.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/VnLightNode.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestScopedEnv.h"
#include "tools/VnMaterialWriter.h"
#include "tools/VnMeshWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
// More lights than a light list holds (128).
constexpr uint32_t kBadLights = 130;

VnVpcWriterChunk BadLight(const std::string& name, uint32_t uiFlags, float fRadius, float fX)
{
    VnVpcWriterChunk light;
    light.m_cHeaderClass = VN_CLASSID("VLDH");
    light.m_uiObjectSize = 208;
    light.m_cDefClass = VN_CLASSID("VDLN");
    light.m_name = name;
    light.m_iParent = 0;
    VnImageBuilder fields(0, 208);
    fields.U32(104, 2);
    fields.U32(108, uiFlags);
    const float afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, fX, 1.0f, 0.0f, 1};
    for (uint32_t f = 0; f < 16; ++f) fields.F32(112 + 4 * f, afMatrix[f]);
    for (uint32_t c = 0; c < 4; ++c) fields.F32(176 + 4 * c, 0.7f);
    fields.I32(192, -1);
    fields.F32(196, fRadius);
    fields.F32(200, 45.0f);
    fields.F32(204, 90.0f);
    light.m_aFields.assign(fields.Data().begin() + 104, fields.Data().end());
    return light;
}

bool WriteBadScene(const std::string& repository, const std::string& path, std::string& error)
{
    VnVpcWriter writer;
    VnVpcWriterChunk scene;
    scene.m_cHeaderClass = VN_CLASSID("VSDH");
    scene.m_uiObjectSize = 208;
    scene.m_cDefClass = VN_CLASSID("VSDN");
    scene.m_name = "BadScene";
    writer.AddChunk(scene); // 0

    VnMaterialWriterDesc material;
    material.m_name = "Bad_Mat";
    VnVpcWriterChunk materialChunk;
    materialChunk.m_cHeaderClass = VN_CLASSID("VMDH");
    materialChunk.m_uiObjectSize = 256;
    materialChunk.m_cDefClass = VN_CLASSID("VMDN");
    materialChunk.m_name = material.m_name;
    materialChunk.m_aHeaderImage = VnMaterialWriter::WriteHeader(material);
    writer.AddChunk(materialChunk); // 1

    // A crate round the origin, the camera inside it.
    VnMeshWriterMesh crate;
    if (!VnMeshWriter::ReadObjFile(repository + "/Data/Common/Scenes/FirstScene/crate.obj", crate, error)) return false;
    for (VnMeshWriterSection& section : crate.m_aSections)
        for (VnMeshWriterBatch& batch : section.m_aBatches) batch.m_iMaterial = 1;
    VnVpcWriterChunk crateChunk;
    if (!VnMeshWriter::WriteMeshResource(crate, crateChunk.m_aResource, error)) return false;
    VnMeshWriterEntity entity;
    entity.m_name = "Bad_Crate";
    VnMeshWriter::WriteEntityHeader(entity, crateChunk.m_aHeaderImage);
    crateChunk.m_cHeaderClass = VN_CLASSID("VEDH");
    crateChunk.m_uiObjectSize = 336;
    crateChunk.m_cDefClass = VN_CLASSID("VMDE");
    crateChunk.m_name = entity.m_name;
    crateChunk.m_iParent = 0;
    writer.AddChunk(crateChunk);

    // The same vertices with no sections: nothing of it can be drawn.
    VnMeshWriterMesh empty = crate;
    empty.m_aSections.clear();
    VnVpcWriterChunk emptyChunk;
    if (!VnMeshWriter::WriteMeshResource(empty, emptyChunk.m_aResource, error)) return false;
    entity.m_name = "Bad_NoSections";
    VnMeshWriter::WriteEntityHeader(entity, emptyChunk.m_aHeaderImage);
    emptyChunk.m_cHeaderClass = VN_CLASSID("VEDH");
    emptyChunk.m_uiObjectSize = 336;
    emptyChunk.m_cDefClass = VN_CLASSID("VMDE");
    emptyChunk.m_name = entity.m_name;
    emptyChunk.m_iParent = 0;
    writer.AddChunk(emptyChunk);

    VnVpcWriterChunk camera;
    camera.m_cHeaderClass = VN_CLASSID("VCEH");
    camera.m_uiObjectSize = 224;
    camera.m_cDefClass = VN_CLASSID("VCEN");
    camera.m_name = "Bad_Camera";
    camera.m_iParent = 0;
    VnImageBuilder cameraFields(0, 224);
    cameraFields.F32(108, 50.0f);
    cameraFields.F32(112, 79.3f);
    cameraFields.F32(116, 0.1f);
    cameraFields.F32(120, 100.0f);
    cameraFields.U32(128, 2);
    const float afIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.1f, 0, 1};
    for (uint32_t f = 0; f < 16; ++f) cameraFields.F32(144 + 4 * f, afIdentity[f]);
    cameraFields.I32(208, -1);
    cameraFields.U32(212, 1);
    camera.m_aFields.assign(cameraFields.Data().begin() + 104, cameraFields.Data().end());
    writer.AddChunk(camera);

    const uint32_t uiPoint = VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_AREA | VN_LF_ALLOW_RUNTIME_ENTITY;
    writer.AddChunk(BadLight("Bad_ZeroRadius", uiPoint, 0.0f, 0.2f));
    writer.AddChunk(BadLight("Bad_NegativeRadius", uiPoint, -2.0f, -0.2f));
    writer.AddChunk(BadLight("Bad_HugeRadius", uiPoint, 1.0e30f, 0.0f));
    for (uint32_t i = 3; i < kBadLights; ++i)
        writer.AddChunk(BadLight("Bad_Light_" + std::to_string(i), uiPoint, 3.0f, 0.01f * static_cast<float>(i)));
    return writer.WriteFile(path.c_str(), error);
}

// Every light instance under the node, depth first.
void CollectLights(VnSgNode* pNode, std::vector<VnSgLightNode*>& out)
{
    for (VnSgNode* p = pNode ? pNode->GetFirstChild() : nullptr; p; p = p->GetNextSibling()) {
        if (auto* pLight = dynamic_cast<VnSgLightNode*>(p)) out.push_back(pLight);
        CollectLights(p, out);
    }
}
} // namespace

TEST(FirstSceneBadInput, AnAwkwardSceneLoadsAndKeepsRunningWithFiniteLights)
{
    ::setenv("VN_HEADLESS", "1", 1);
    // No prototype act: the start-up workspace is missing (logged) and the
    // awkward scene is the only one in the window.
    VnTestDataFolder data(VN_TEST_SOURCE_ROOT, {"Common"});
    ASSERT_TRUE(data.IsReady());
    // What the run writes in the user's folders (crash reports, screenshots) goes to the temporary folder.
    const VnTestScopedEnv userData("XDG_DATA_HOME", data.P("user"));
    std::string error;
    ASSERT_TRUE(WriteBadScene(VN_TEST_SOURCE_ROOT, data.P("Data/BadScene.vpc"), error)) << error;

    VnTestUserHome home;
    VnRegisterAllTypes();
    {
        Halvix_Application application;
        VnInstallSeams(application);
        application.SetBaseFolder(data.Path().c_str());
        ASSERT_EQ(application.StartUp(nullptr, "-resx 160 -resy 90 -Episode 0"), 1);
        for (int i = 0; i < 3000 && !application.IsStartDone() && application.Tick(); ++i) application.PumpMessages();
        ASSERT_TRUE(application.IsStartDone());

        auto* pFiles = static_cast<VnFileManagerBase*>(application.GetFileManager());
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        ASSERT_NE(pFiles, nullptr);
        ASSERT_NE(pWindows, nullptr);
        VnNodeRef file;
        pFiles->LoadFile(file, "Data/BadScene.vpc", VN_LOAD_INSTANTIATE | VN_LOAD_KEEP_MESHES,
                         pWindows->GetDefaultWindow(), nullptr, nullptr);
        ASSERT_TRUE(file);
        application.SetUpStartScene();
        const Halvix_Application::SceneSummary& summary = application.GetSceneSummary();
        EXPECT_EQ(summary.m_uiMeshes, 2u);
        EXPECT_EQ(summary.m_uiLights, kBadLights);
        EXPECT_EQ(std::string(summary.m_cameraName.GetCStr()).rfind("Bad_Camera", 0), 0u);

        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(application.Tick(), 1) << "frame " << i;
            application.PumpMessages();
        }

        std::vector<VnSgLightNode*> lights;
        Vn_TArray<VnSgNode*>& scenes = pWindows->GetDefaultWindow()->GetScenes();
        for (uint32_t i = 0; i < scenes.GetCount(); ++i) CollectLights(scenes[i], lights);
        ASSERT_EQ(lights.size(), kBadLights);
        uint32_t uiHuge = 0;
        for (const VnSgLightNode* pLight : lights) {
            EXPECT_TRUE(std::isfinite(pLight->m_fInvRadius)) << pLight->GetNameOrNoName();
            EXPECT_TRUE(std::isfinite(pLight->m_fRadius)) << pLight->GetNameOrNoName();
            EXPECT_TRUE(std::isfinite(pLight->m_fLightIntensity)) << pLight->GetNameOrNoName();
            for (float f : pLight->m_afColour) EXPECT_TRUE(std::isfinite(f)) << pLight->GetNameOrNoName();
            // Radii above the cap are held at it: 1e30 became 1e8.
            if (std::string(pLight->GetNameOrNoName()).rfind("Bad_HugeRadius", 0) == 0) {
                ++uiHuge;
                EXPECT_EQ(pLight->m_fRadius, 100000000.0f);
            }
        }
        EXPECT_EQ(uiHuge, 1u);
        application.Shutdown();
    }
    VnTypeRecord::DestroyAll();
}
