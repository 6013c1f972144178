#include "game/ui/menus/VnFrontEndPreparation.h"

#include <cstdio>

#include "audio/VnAdventureGame_AudioManager.h"
#include "core/log/VnLog.h"
#include "core/object/VnNodeCast.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameLevel.h"
#include "host/os/VnHostTime.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "platform/files/VnFileManagerBase.h"

namespace
{
VnFileManagerBase* Files(VnApplication& application)
{
    return static_cast<VnFileManagerBase*>(application.GetFileManager());
}
} // namespace

bool VnFrontEndPreparation::HasGameNode()
{
    // Without an application there is nothing to load the workspace into.
    VnApplication* pApp = VnApplication::GetInstance();
    return !pApp || pApp->GetGameNode();
}

bool VnFrontEndPreparation::LoadGameNode(const char* pcPath)
{
    VnApplication* pApp = VnApplication::GetInstance();
    if (!pApp) return false;
    // Loaded asynchronously, as the acts are (a load's nodes go into service when it completes).
    VnFileManagerBase* pFiles = Files(*pApp);
    if (!m_pending && pFiles)
        pFiles->LoadFile(m_pending, pcPath, VN_LOAD_ASYNC | VN_LOAD_INSTANTIATE, nullptr, nullptr, nullptr);
    auto* pRequest = static_cast<VnDefAsyncFileHandle*>(m_pending.Get());
    const uint32_t uiState = pRequest ? pRequest->GetState() : VN_ASYNC_FAILED;
    if (uiState != VN_ASYNC_DONE && uiState != VN_ASYNC_FAILED) return true;
    VnNodeRef loaded;
    if (pRequest) loaded = pRequest->GetLoadedNode();
    m_pending.Release();
    if (!loaded) {
        // Without it no screen past the splash can start: the program ends rather than wait for ever.
        const auto* pRoot = VnNodeAs<VnFileManager>(pApp->GetFileManager());
        char ac[768];
        std::snprintf(ac, sizeof(ac),
                      "The front end's workspace \"%s\" could not be loaded from the data folder \"%s\"; the "
                      "game cannot show its menus.",
                      pcPath, pRoot && !pRoot->GetDataRoot().IsEmpty() ? pRoot->GetDataRoot().GetCStr() : ".");
        pApp->FailStartUp(ac);
        return false;
    }
    pApp->SetGameNode(loaded);
    // The workspace reader leaves the instances it creates marked as being
    // loaded (out of service, so never updated): the script node must run.
    VnNodeRef script;
    if (pApp->FindNodeByName(script, "Startup_Script") && script) script->ClearExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    return true;
}

void VnFrontEndPreparation::RequestBank()
{
    VnApplication* pApp = VnApplication::GetInstance();
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance())
        pGame->GetSoundBank().Load(pApp ? Files(*pApp) : nullptr);
    m_bBankRequested = true;
    m_bBankGivenUp = false;
    m_uiBankAskedAt = Counter();
}

bool VnFrontEndPreparation::IsBankLoaded()
{
    // Without a game manager there is no bank to wait for.
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame || pGame->GetSoundBank().PollLoaded() || m_bBankGivenUp) return true;
    if (Counter() - m_uiBankAskedAt < BANK_WAIT_SECONDS * VnHostGetCounterFrequency()) return false;
    m_bBankGivenUp = true;
    VnLog("The game's sound bank did not load; the menus go on without sounds");
    return true;
}

uint64_t VnFrontEndPreparation::Counter() const { return VnHostGetCounter(); }

void VnFrontEndPreparation::Finish()
{
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->GetProfiles().LoadAll();
    // The front end's scene goes without its mirror at the lowest graphics level.
    if (VnGameLevel::HasGameNode()) VnGameLevel::DisableMirrorOutput();
}
