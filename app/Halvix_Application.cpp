#include "app/Halvix_Application.h"

#include <cstdio>
#include <vector>

#include "core/log/VnLog.h"
#include "core/scene/VnSgNode.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// Counts the meshes, lights and cameras under a scene node; answers the first
// camera met in depth-first order.
VnSgCameraNode* CountSceneNodes(VnSgNode* pNode, Halvix_Application::SceneSummary& rSummary)
{
    VnSgCameraNode* pFirst = nullptr;
    // An explicit stack: a deep scene must not run the program out of its own.
    std::vector<VnSgNode*> stack;
    if (pNode) stack.push_back(pNode);
    while (!stack.empty()) {
        VnSgNode* p = stack.back();
        stack.pop_back();
        if (p->IsKindOfName("VnSgEntityNode")) ++rSummary.m_uiMeshes;
        if (p->IsKindOfName("VnSgLightNode")) ++rSummary.m_uiLights;
        if (auto* pCamera = dynamic_cast<VnSgCameraNode*>(p)) {
            ++rSummary.m_uiCameras;
            if (!pFirst) pFirst = pCamera;
        }
        // Children pushed last-first, so that the first child is visited first.
        std::vector<VnSgNode*> children;
        for (VnSgNode* c = p->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return pFirst;
}
} // namespace

Halvix_Application::Halvix_Application()
{
    VnDisplaySettings& display = *GetDisplaySettings();
    display.m_uiWidth = 1280;
    display.m_uiHeight = 720;
    display.m_uiColourBits = 32;
    display.m_uiSecondBitDepth = 32;
    display.m_uiVsync = 1;
    display.m_uiRate = 60;
    display.m_uiWindowed = 1;
    display.m_uiHosted = 0;
    display.m_uiModeWord = 0;
    display.m_uiFlag9 = 1;
    SetTitle(VN_GAME_TITLE);
    SetName(VN_GAME_TITLE);
}

Halvix_Application::~Halvix_Application() = default;

int Halvix_Application::OnStartUp()
{
    // Loaded as the game loads its acts: asynchronously, its scenes into the default window.
    auto* pFiles = static_cast<VnFileManagerBase*>(GetFileManager());
    if (pFiles)
        pFiles->LoadFile(m_startRequest, START_WORKSPACE, VN_LOAD_ASYNC | VN_LOAD_KEEP_MESHES | VN_LOAD_INSTANTIATE,
                         nullptr, nullptr, nullptr);
    return 1;
}

void Halvix_Application::Update()
{
    auto* pRequest = static_cast<VnDefAsyncFileHandle*>(m_startRequest.Get());
    if (!pRequest) return;
    const uint32_t uiState = pRequest->GetState();
    if (uiState != VN_ASYNC_DONE && uiState != VN_ASYNC_FAILED) return;
    m_startWorkspace = pRequest->GetLoadedNode();
    if (m_startWorkspace) {
        char acText[600];
        std::snprintf(acText, sizeof(acText), "Start-up workspace loaded: %s", m_startWorkspace->GetNameOrNoName());
        TraceProgress(acText);
        SetUpStartScene();
    } else {
        const auto* pFiles = dynamic_cast<VnFileManager*>(GetFileManager());
        const char* pcRoot = pFiles && !pFiles->GetDataRoot().IsEmpty() ? pFiles->GetDataRoot().GetCStr() : ".";
        VnLog("The start-up workspace \"%s\" could not be loaded from the data folder \"%s\"; nothing to show.",
              START_WORKSPACE, pcRoot);
        m_bStartFailed = true;
        if (m_bQuitWhenStartFails) SetState(VN_APP_QUIT_REQUESTED);
    }
    m_startRequest.Release();
    m_bStartDone = true;
}

void Halvix_Application::SetUpStartScene()
{
    m_summary = SceneSummary();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetDefaultWindow() : nullptr;
    if (!pWindow) return;
    VnSgCameraNode* pCamera = nullptr;
    Vn_TArray<VnSgNode*>& scenes = pWindow->GetScenes();
    for (uint32_t i = 0; i < scenes.GetCount(); ++i) {
        if (!scenes[i]) continue;
        ++m_summary.m_uiScenes;
        VnSgCameraNode* pFound = CountSceneNodes(scenes[i], m_summary);
        if (!pCamera) pCamera = pFound;
    }
    // Without a camera of its own the scene is seen through the default camera.
    if (pCamera) {
        pWindow->SetActiveCamera(pCamera);
        m_summary.m_cameraName = pCamera->GetNameOrNoName();
    }
    char acText[600];
    std::snprintf(acText, sizeof(acText), "Start-up scene: %u scene(s), %u mesh(es), %u light(s), camera \"%s\"",
                  m_summary.m_uiScenes, m_summary.m_uiMeshes, m_summary.m_uiLights,
                  pCamera ? m_summary.m_cameraName.GetCStr() : "VnDefaultCamera");
    TraceProgress(acText);
}

int Halvix_Application::OnShutDown()
{
    m_startRequest.Release();
    m_startWorkspace.Release();
    if (m_gameNode) m_gameNode->Unlink(1, 1);
    m_gameNode.Release();
    m_secondNode.Release();
    return 1;
}

void Halvix_Application::ResetGameWords()
{
    VnApplication::ResetGameWords();
    m_gameNode.Release();
    m_secondNode.Release();
}
