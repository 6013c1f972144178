// What several benchmarks start from: the game program started headless, the
// head of a node file of crates the writers make, and the managers a scene of
// entities is walked with, without the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Halvix_Application.h"
#include "bench/support/VnBenchPrimWorld.h"
#include "core/object/VnNodeRef.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/lights/VnLightManager.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/engine/VnTestWindowStage.h"
#include "tools/VnMaterialWriter.h"
#include "tools/VnVpcWriter.h"

// The program started headless on a data folder that links the run tree's data
// (what the run writes stays in the temporary folder), windowed at 640 x 360 on
// episode 0, and run until its start is done. Shut down, its types destroyed,
// when it goes.
class VnBenchGame
{
public:
    explicit VnBenchGame(VnTestDataFolder& folder, uint32_t uiWidth = 640, uint32_t uiHeight = 360);
    ~VnBenchGame();
    VnBenchGame(const VnBenchGame&) = delete;
    VnBenchGame& operator=(const VnBenchGame&) = delete;

    bool IsStarted() const { return m_bStarted; }
    Halvix_Application& App() { return *m_app; }

private:
    VnTestUserHome m_home;
    std::unique_ptr<Halvix_Application> m_app;
    bool m_bStarted = false;
};

// The first scene's crate (read from the source tree at pcSourceRoot) as a mesh
// image whose batches use material 1, cast into the shadow map when bCasts;
// and the head of a node file of crates: the scene (no fog), then that material.
bool VnBenchWriteCrateHead(const char* pcSourceRoot, const char* pcScene, const VnMaterialWriterDesc& material,
                           bool bCasts, VnVpcWriter& writer, std::vector<uint8_t>& meshImage, std::string& error);

// uiCount crates of that mesh image named pcPrefix and their number, in a grid
// uiSide wide and 1.5 m apart on the ground, each with those entity flags.
void VnBenchAddCrates(VnVpcWriter& writer, const std::vector<uint8_t>& meshImage, const char* pcPrefix,
                      uint32_t uiCount, uint32_t uiSide, uint32_t uiRenderDefFlags);

// The managers a scene of entities is drawn with, without the game: the core,
// platform, render core, material and scene types, the camera manager, a test
// window manager of 640 x 360, the light and entity managers, all opened; taken
// down in the registry's order (what the bench made goes first).
class VnBenchEntityStage
{
public:
    VnBenchEntityStage();
    ~VnBenchEntityStage();
    VnBenchEntityStage(const VnBenchEntityStage&) = delete;
    VnBenchEntityStage& operator=(const VnBenchEntityStage&) = delete;

    // A camera at (0, 2, fZ) looking down +z, its far plane 1000 away, its matrices current.
    VnTNodeRef<VnSgCameraNode> MakeCamera(float fZ);
    // A new window of the manager drawing through the camera.
    VnTNodeRef<VnSgWindowNode> MakeWindow(VnSgCameraNode* pCamera);
    // An entity definition whose mesh is one unit box section of 12 triangles.
    VnTNodeRef<VnDefEntityNode> MakeUnitBox();
    // The next frame: the update buffer's arena and blocks emptied; its index.
    uint32_t NextFrame();

    std::unique_ptr<VnTestStageApplication> m_app;
    VnTestFrameServices m_frame;
    VnCameraManager* m_pCameras = nullptr;
    VnTestWindowManager* m_pManager = nullptr;
    VnManagerBase* m_pSavedWindows = nullptr;
    VnLightManager* m_pLights = nullptr;
    VnEntityManager* m_pEntities = nullptr;
};
