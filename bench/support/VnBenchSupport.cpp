/*
 * Sets up what the benchmarks measure against: the whole game started headless, a node file of
 * crates, or a bare stage of managers for walking entities. The game and the stage each build
 * their state in the constructor and undo it in the destructor. Both work on process-wide state
 * such as type records, seams and manager instances, so only one of them can be alive at a time.
 * For a crate file, the head is written first, and the mesh image it fills is then handed to the
 * function that adds the crates.
 */
#include "bench/support/VnBenchSupport.h"

#include <cstdlib>
#include <cstring>

#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestVpcChunks.h"
#include "tools/VnMeshWriter.h"

VnBenchGame::VnBenchGame(VnTestDataFolder& folder, uint32_t uiWidth, uint32_t uiHeight)
{
    ::setenv("VN_HEADLESS", "1", 1);
    // Type records left by an earlier run in this process go before the full set is registered.
    VnTypeRecord::DestroyAll();
    VnRegisterAllTypes();
    m_app = std::make_unique<Halvix_Application>();
    VnInstallSeams(*m_app);
    // The base folder and the settings document must be in place before StartUp is called.
    m_app->SetBaseFolder(folder.Path().c_str());
    // The display size comes from the settings document of a temporary home.
    m_home.WriteDisplaySettings(uiWidth, uiHeight);
    const std::string commandLine =
        "-resx " + std::to_string(uiWidth) + " -resy " + std::to_string(uiHeight) + " -fullscreen false -Episode 0";
    // StartUp is not called when the folder is not ready; any result but 1 counts as a failed
    // start.
    m_bStarted = folder.IsReady() && m_app->StartUp(nullptr, commandLine.c_str()) == 1;
    // Gives the start at most 3000 ticks, and ends early when Tick returns false. Either way
    // IsStarted then answers false, so a benchmark has to ask it before using the game.
    for (int i = 0; m_bStarted && i < 3000 && !m_app->IsStartDone() && m_app->Tick(); ++i) m_app->PumpMessages();
    m_bStarted = m_bStarted && m_app->IsStartDone();
}

VnBenchGame::~VnBenchGame()
{
    // Shutdown runs after a failed start too. The type records go last, once the application
    // object is gone.
    if (m_app) m_app->Shutdown();
    m_app.reset();
    VnTypeRecord::DestroyAll();
}

// Both steps that can fail come before the first AddChunk, so on false the writer has gained
// nothing and error holds the reason.
bool VnBenchWriteCrateHead(const char* pcSourceRoot, const char* pcScene, const VnMaterialWriterDesc& material,
                           bool bCasts, VnVpcWriter& writer, std::vector<uint8_t>& meshImage, std::string& error)
{
    VnMeshWriterMesh crate;
    if (!VnMeshWriter::ReadObjFile(std::string(pcSourceRoot) + "/Data/Common/Scenes/FirstScene/crate.obj", crate,
                                   error))
        return false;
    for (VnMeshWriterSection& section : crate.m_aSections) {
        // Sets bit 0 and keeps the other bits; without bCasts the word stays as the reader left
        // it.
        if (bCasts) section.m_uiShadowWord |= 1u;
        for (VnMeshWriterBatch& batch : section.m_aBatches) batch.m_iMaterial = 1;
    }
    if (!VnMeshWriter::WriteMeshResource(crate, meshImage, error)) return false;

    // On an empty writer the scene becomes chunk 0 and the material chunk 1, matching the parent 0
    // of the crates and the material 1 of their batches. Swapping the two calls would break both.
    VnVpcWriterChunk scene = VnTestSceneChunk(pcScene);
    const float afNoFog[2] = {-1.0f, -1.0f};
    scene.m_aFields.resize(8);
    std::memcpy(scene.m_aFields.data(), afNoFog, 8);
    writer.AddChunk(scene);

    VnVpcWriterChunk materialChunk;
    materialChunk.m_cHeaderClass = VN_CLASSID("VMDH");
    materialChunk.m_uiObjectSize = 256;
    materialChunk.m_cDefClass = VN_CLASSID("VMDN");
    materialChunk.m_name = material.m_name;
    materialChunk.m_aHeaderImage = VnMaterialWriter::WriteHeader(material);
    writer.AddChunk(materialChunk);
    return true;
}

// The index gives column i % uiSide and row i / uiSide, so uiSide must not be 0. With uiSide 4,
// crate 5 is in column 1 and row 1: x = (1 - 2) * 1.5 = -1.5 and z = 1.5, while the columns run
// from x = -3 to 1.5.
void VnBenchAddCrates(VnVpcWriter& writer, const std::vector<uint8_t>& meshImage, const char* pcPrefix,
                      uint32_t uiCount, uint32_t uiSide, uint32_t uiRenderDefFlags)
{
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnMeshWriterEntity entity;
        entity.m_name = pcPrefix + std::to_string(i);
        entity.m_uiRenderDefFlags = uiRenderDefFlags;
        entity.m_afMatrix[12] = (static_cast<float>(i % uiSide) - uiSide * 0.5f) * 1.5f;
        entity.m_afMatrix[13] = 0.5f;
        entity.m_afMatrix[14] = static_cast<float>(i / uiSide) * 1.5f;
        VnVpcWriterChunk chunk;
        chunk.m_cHeaderClass = VN_CLASSID("VEDH");
        chunk.m_uiObjectSize = 336;
        chunk.m_cDefClass = VN_CLASSID("VMDE");
        chunk.m_name = entity.m_name;
        chunk.m_iParent = 0;
        VnMeshWriter::WriteEntityHeader(entity, chunk.m_aHeaderImage);
        chunk.m_aResource = meshImage;
        writer.AddChunk(chunk);
    }
}

VnBenchEntityStage::VnBenchEntityStage()
{
    VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterRenderCoreTypes,
                             VnRegisterRenderMaterialsTypes, VnRegisterRenderSceneTypes});
    m_app->FillCached();
    VnSeams::SetFrame(&m_frame);
    m_pCameras = VnCameraManager::GetInstance();
    m_pCameras->Open();
    m_pCameras->OnInit();
    m_pManager = new VnTestWindowManager(nullptr);
    // The stage holds a reference of its own, given back in the destructor after the manager's
    // last use.
    m_pManager->AddRef();
    // The instance from the registry is kept aside while the test manager takes its place, so
    // engine code that asks for the window manager gets the 640 x 360 one.
    m_pSavedWindows = VnWindowManagerBase::ms_pInstance;
    VnWindowManagerBase::ms_pInstance = m_pManager;
    m_pManager->SetDefaultTargetSize(640, 360);
    m_pManager->Open();
    m_pLights = VnLightManager::GetInstance();
    m_pLights->OnInit();
    m_pLights->Open();
    m_pEntities = VnEntityManager::GetInstance();
    m_pEntities->Open();
}

VnBenchEntityStage::~VnBenchEntityStage()
{
    // The active camera and current window are let go first, then the managers close in the
    // reverse of their opening: entities, lights, windows, cameras.
    m_pCameras->SetActiveCamera(nullptr);
    m_pManager->SetCurrentWindow(nullptr);
    m_pEntities->Close();
    m_pLights->GetStacks().ResetAll();
    m_pLights->Close();
    m_pManager->Cleanup();
    m_pManager->Close();
    // Put back before the registry ends, so its teardown does not meet the test manager here.
    VnWindowManagerBase::ms_pInstance = m_pSavedWindows;
    m_pCameras->Cleanup();
    m_pCameras->Close();
    VnSeams::ResetAll();
    m_app->GetUpdateList().Free();
    m_app->GetFrameFlipList().Free();
    m_app->GetLateUpdateList().Free();
    m_pManager->ReleaseRef();
    m_app->ForgetCached();
    VnTestRegistryEnd(m_app.get());
}

VnTNodeRef<VnSgCameraNode> VnBenchEntityStage::MakeCamera(float fZ)
{
    VnTNodeRef<VnSgCameraNode> camera;
    m_pCameras->CreateCamera(camera);
    camera->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    camera->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    camera->SetFarZ(1000.0f);
    // The position must be set before the world matrix is worked out, and that before the buffers
    // are synced; the camera is then usable without a frame having run.
    camera->GetLocalMatrixForEdit()->vTran.Set(0.0f, 2.0f, fZ, 1.0f);
    camera->UpdateWorldMatrix();
    camera->SyncWorldMatrixBuffers();
    camera->Update();
    return camera;
}

VnTNodeRef<VnSgWindowNode> VnBenchEntityStage::MakeWindow(VnSgCameraNode* pCamera)
{
    VnNodeRef node;
    m_pManager->NewWindow(node);
    // The cast is unchecked: NewWindow has to hand back a VnSgWindowNode.
    VnTNodeRef<VnSgWindowNode> window(static_cast<VnSgWindowNode*>(node.Get()));
    window->OnInit();
    window->SetActiveCamera(pCamera);
    return window;
}

VnTNodeRef<VnDefEntityNode> VnBenchEntityStage::MakeUnitBox()
{
    VnTNodeRef<VnDefEntityNode> definition = m_pEntities->CreateDefEntity(1, 1);
    VnResEntity* pMesh = definition->GetMesh();
    VnNodeRef material(new VnNodeBase());
    VnMeshSection section;
    section.m_vMin = VnVector4(-0.5f, -0.5f, -0.5f, 0.0f);
    section.m_vMax = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);
    VnMeshBatch batch;
    // Two triangles on each of six faces, and eight corners numbered 0 to 7. Only counts and
    // bounds are set here, no vertex data.
    batch.m_uiPrimitiveCount = 12;
    batch.m_uiMaxIndex = 7;
    batch.m_Material = material;
    section.m_Batches.push_back(batch);
    pMesh->m_Sections.push_back(std::move(section));
    pMesh->m_vLocalMin = VnVector4(-0.5f, -0.5f, -0.5f, 0.0f);
    pMesh->m_vLocalMax = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);
    return definition;
}

// Flips the indices on both sides of the manager's own flip. Where they alternate between two
// buffers, the second flip undoes the first and each call returns the same index. The frame number
// goes up in the services object that the seam points to.
uint32_t VnBenchEntityStage::NextFrame()
{
    VnApplicationBase::FlipBufferIndices();
    m_pManager->OnFrameFlip();
    VnApplicationBase::FlipBufferIndices();
    ++m_frame.m_uiFrame;
    return VnApplicationBase::GetUpdateIndex();
}
