// A scene of awkward content through the program's own start-up, headless: an
// entity whose mesh has no sections, the camera inside a crate, lights of
// zero, negative and huge radius, more lights than the light lists hold, and
// projectors with a zero field of view or a flat frustum beside one that
// works. The program loads it, keeps running its frames without a GL error,
// every light's and projector's values stay finite, and the bad projectors are
// reported and throw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/Halvix_Application.h"
#include "core/scene/VnSgNode.h"
#include "host/gpu/VnGpuGLDevice.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestScopedEnv.h"
#include "tools/VnMaterialWriter.h"
#include "tools/VnMeshWriter.h"
#include "tools/VnVpcWriter.h"

namespace
{
// More lights than a light list holds (128).
constexpr uint32_t kBadLights = 130;

// A chunk's header class, object size, definition class and name; its parent the chunk of that index (-1: none).
void Describe(VnVpcWriterChunk& chunk, VnClassId cHeaderClass, uint32_t uiObjectSize, VnClassId cDefClass,
              const std::string& name, int32_t iParent = -1)
{
    chunk.m_cHeaderClass = cHeaderClass;
    chunk.m_uiObjectSize = uiObjectSize;
    chunk.m_cDefClass = cDefClass;
    chunk.m_name = name;
    chunk.m_iParent = iParent;
}

VnVpcWriterChunk BadLight(const std::string& name, uint32_t uiFlags, float fRadius, float fX)
{
    VnVpcWriterChunk light;
    Describe(light, VN_CLASSID("VLDH"), 208, VN_CLASSID("VDLN"), name, 0);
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

// A projector chunk (object size 352): the entity header of the mesh, then
// its fields of view, near and far.
VnVpcWriterChunk BadProjector(const VnMeshWriterMesh& mesh, const std::string& name, float fHorizFov, float fVertFov,
                              float fNear, float fFar, std::string& error)
{
    VnVpcWriterChunk chunk;
    if (!VnMeshWriter::WriteMeshResource(mesh, chunk.m_aResource, error)) return chunk;
    VnMeshWriterEntity entity;
    entity.m_name = name;
    entity.m_uiRenderDefFlags = 0;
    // Above the crate, looking down.
    const float afMatrix[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 3, 0, 1};
    for (int i = 0; i < 16; ++i) entity.m_afMatrix[i] = afMatrix[i];
    std::vector<uint8_t> header;
    VnMeshWriter::WriteEntityHeader(entity, header);
    VnImageBuilder image;
    image.Grow(352);
    image.Bytes(24, header.data() + 24, 336 - 24);
    image.U32(8, VN_CLASSID("VPDH"));
    image.U32(20, 352);
    image.U32(24, VN_CLASSID("VPDN"));
    image.F32(336, fHorizFov);
    image.F32(340, fVertFov);
    image.F32(344, fNear);
    image.F32(348, fFar);
    image.Slot(32, image.AppendOptionalText(name));
    image.Slot(40, 0);
    image.Align(4);
    image.U32(12, image.Size());
    chunk.m_aHeaderImage = image.Take();
    Describe(chunk, VN_CLASSID("VPDH"), 352, VN_CLASSID("VPDN"), name, 0);
    return chunk;
}

// The mesh as an entity of the scene (chunk 0) named so, drawn and taking projectors; false when its resource
// cannot be written.
bool AddEntity(VnVpcWriter& writer, const VnMeshWriterMesh& mesh, const char* pcName, std::string& error)
{
    VnVpcWriterChunk chunk;
    if (!VnMeshWriter::WriteMeshResource(mesh, chunk.m_aResource, error)) return false;
    VnMeshWriterEntity entity;
    entity.m_name = pcName;
    entity.m_uiRenderDefFlags = 0x2000 | 0x80; // drawn, and takes projectors
    VnMeshWriter::WriteEntityHeader(entity, chunk.m_aHeaderImage);
    Describe(chunk, VN_CLASSID("VEDH"), 336, VN_CLASSID("VMDE"), entity.m_name, 0);
    writer.AddChunk(chunk);
    return true;
}

bool WriteBadScene(const std::string& repository, const std::string& path, std::string& error)
{
    VnVpcWriter writer;
    VnVpcWriterChunk scene;
    Describe(scene, VN_CLASSID("VSDH"), 208, VN_CLASSID("VSDN"), "BadScene");
    writer.AddChunk(scene); // 0

    VnMaterialWriterDesc material;
    material.m_name = "Bad_Mat";
    VnVpcWriterChunk materialChunk;
    Describe(materialChunk, VN_CLASSID("VMDH"), 256, VN_CLASSID("VMDN"), material.m_name);
    materialChunk.m_aHeaderImage = VnMaterialWriter::WriteHeader(material);
    writer.AddChunk(materialChunk); // 1

    // A crate round the origin, the camera inside it.
    VnMeshWriterMesh crate;
    if (!VnMeshWriter::ReadObjFile(repository + "/Data/Common/Scenes/FirstScene/crate.obj", crate, error)) return false;
    for (VnMeshWriterSection& section : crate.m_aSections)
        for (VnMeshWriterBatch& batch : section.m_aBatches) batch.m_iMaterial = 1;
    if (!AddEntity(writer, crate, "Bad_Crate", error)) return false;

    // The same vertices with no sections: nothing of it can be drawn.
    VnMeshWriterMesh empty = crate;
    empty.m_aSections.clear();
    if (!AddEntity(writer, empty, "Bad_NoSections", error)) return false;

    VnVpcWriterChunk camera;
    Describe(camera, VN_CLASSID("VCEH"), 224, VN_CLASSID("VCEN"), "Bad_Camera", 0);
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
    // Projectors over the crate: one with a zero field of view, one whose far
    // plane is its near plane, and one that works (throwing the plain
    // material's white layer onto the crate).
    writer.AddChunk(BadProjector(crate, "Bad_ZeroFov", 0.0f, 30.0f, 0.1f, 10.0f, error));
    writer.AddChunk(BadProjector(crate, "Bad_FlatFrustum", 30.0f, 30.0f, 2.0f, 2.0f, error));
    writer.AddChunk(BadProjector(crate, "Bad_Working", 30.0f, 30.0f, 0.1f, 10.0f, error));
    if (!error.empty()) return false;
    return writer.WriteFile(path.c_str(), error);
}

// Every node of the kind under the node, depth first.
template <typename T>
void CollectNodes(VnSgNode* pNode, std::vector<T*>& out)
{
    for (VnSgNode* p = pNode ? pNode->GetFirstChild() : nullptr; p; p = p->GetNextSibling()) {
        if (auto* pFound = dynamic_cast<T*>(p)) out.push_back(pFound);
        CollectNodes(p, out);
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
    {
        VnTestProgramStart program(VnTestProgramStart::NO_FRONT_END);
        Halvix_Application& application = program.App();
        ASSERT_EQ(program.StartUp(data.Path(), "-resx 160 -resy 90 -Episode 0"), 1);
        ASSERT_TRUE(VnTestTickUntil(application, [&] { return application.IsStartDone(); }));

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
        EXPECT_EQ(summary.m_uiMeshes, 5u); // two meshes, three projectors
        EXPECT_EQ(summary.m_uiLights, kBadLights);
        EXPECT_EQ(std::string(summary.m_cameraName.GetCStr()).rfind("Bad_Camera", 0), 0u);

        auto* pDevice = dynamic_cast<VnGpuGLDevice*>(VnGetRenderDevice());
        ASSERT_NE(pDevice, nullptr);
        pDevice->TakeGLErrorCount();
        VnTestLogCapture log;
        for (int i = 0; i < 8; ++i) {
            ASSERT_EQ(application.Tick(), 1) << "frame " << i;
            application.PumpMessages();
        }
        EXPECT_EQ(pDevice->TakeGLErrorCount(), 0u);

        std::vector<VnSgLightNode*> lights;
        std::vector<VnSgProjectorNode*> projectors;
        Vn_TArray<VnSgNode*>& scenes = pWindows->GetDefaultWindow()->GetScenes();
        for (uint32_t i = 0; i < scenes.GetCount(); ++i) {
            CollectNodes(scenes[i], lights);
            CollectNodes(scenes[i], projectors);
        }
        // The two that make no projection say so once each and never get one
        // (so they are not drawn onto the crate); the third has its projection.
        ASSERT_EQ(projectors.size(), 3u);
        for (const VnSgProjectorNode* pProjector : projectors) {
            const std::string name = pProjector->GetNameOrNoName();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(pProjector->GetTextureMatrix().At(r, c))) << name;
            EXPECT_EQ(pProjector->HasProjection(), name.rfind("Bad_Working", 0) == 0) << name;
        }
        EXPECT_TRUE(log.Contains("fields of view 0 x 30 degrees, near 0.1, far 10 make no projection"))
            << log.GetText();
        EXPECT_TRUE(log.Contains("fields of view 30 x 30 degrees, near 2, far 2 make no projection")) << log.GetText();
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
        program.Shutdown();
    }
}
