#include "app/Halvix_Application.h"

#include <cstdio>

#include "core/log/VnLog.h"
#include "platform/VnFileManagerBase.h"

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
    } else {
        VnLog("The start-up workspace \"%s\" could not be loaded.", START_WORKSPACE);
    }
    m_startRequest.Release();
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
