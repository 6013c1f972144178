/*
 * Carries the game rules' requests to the application, clock, audio, physics, camera and UI
 * libraries, and to the collectables, inventory and narrative managers. The code keeps no state of
 * its own: it looks the target up at the moment of the call, so a manager may come or go between
 * calls. Where a looked-up application or manager is absent, the request is dropped or answered
 * with false, zero, null or an empty string; IsApplicationRunning is the exception and answers
 * true. UI packages travel as untyped handles that the load call gives out and the poll and
 * release calls take back, while scenes and elements are addressed by the hash of their name.
 */
#include "game/rules/VnAdventureGameServices.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnSubtitleOptions.h"
#include "physics/VnPhysicsManager.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnWindowManagerBase.h"

namespace
{
// Tries the word at each position of the text, ignoring case. An empty text gives false even for
// an empty word, since the loop never runs; neither pointer may be null.
bool ContainsNoCase(const char* pcText, const char* pcWord)
{
    const size_t uiLength = std::strlen(pcWord);
    // Near the end of the text the comparison stops at the terminator, so a word longer than what
    // is left fails without reading past it.
    for (const char* p = pcText; *p; ++p)
        if (strncasecmp(p, pcWord, uiLength) == 0) return true;
    return false;
}
} // namespace

bool VnAdventureGameServices::IsApplicationRunning()
{
    // Without an application (the rules on their own) nothing else could stop the game.
    VnApplication* pApp = VnGetPlatformApplication();
    return !pApp || pApp->GetState() == VN_APP_RUNNING;
}

// Zero without a clock, so timers fed from it stand still.
float VnAdventureGameServices::GetFrameSeconds()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock ? pClock->GetFrameDelta() : 0.0f;
}

bool VnAdventureGameServices::IsClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}

// Asks the clock to pause or resume. Who wants the pause is not kept here: VnAdventureGameManager
// holds the list of owners.
void VnAdventureGameServices::SetGamePause(bool bOn)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if (!pClock) return;
    if (bOn)
        pClock->RequestPause();
    else
        pClock->RequestResume();
}

bool VnAdventureGameServices::IsGamePauseOn()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->GetPausedFlag() != 0;
}

void VnAdventureGameServices::ResetAllManagers()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->ResetAllManagers();
}

void VnAdventureGameServices::PostLoadAll()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->PostLoadAll();
}

void VnAdventureGameServices::CheckManagerNodeLists()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->CheckManagerNodeLists();
}

bool VnAdventureGameServices::IsMainWindowHidden()
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp && pApp->GetDisplaySettings()->m_uiHosted != 0;
}

bool VnAdventureGameServices::IsResetSettling()
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp && pApp->GetSettleFlag() != 0;
}

void VnAdventureGameServices::ResetGameWords()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->ResetGameWords();
}

bool VnAdventureGameServices::HasGameNode()
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp && pApp->GetGameNode();
}

// Replaces the application's game node, the one HasGameNode tests, with the loaded file. Nothing
// happens when the application's file manager is missing or of another type.
void VnAdventureGameServices::LoadFrontEndCutscene(const char* pcPath)
{
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pFiles = pApp ? VnNodeAs<VnFileManagerBase>(pApp->GetFileManager()) : nullptr;
    if (!pFiles) return;
    VnNodeRef loaded;
    // Loaded at once, its definitions instantiated and its meshes kept.
    pFiles->LoadFile(loaded, pcPath, VN_LOAD_INSTANTIATE | VN_LOAD_KEEP_MESHES, nullptr, nullptr, nullptr);
    // The reference is moved into the application, so the local one must not be used after this
    // line.
    pApp->SetGameNode(std::move(loaded));
}

// Gives the name of the first live project definition, in list order, that looks like an act's
// workspace; empty when there is none.
std::string VnAdventureGameServices::FindLoadedWorkspaceName()
{
    VnApplication* pApp = VnGetPlatformApplication();
    VnManagerBase* pProjects = pApp ? pApp->GetProjectManager() : nullptr;
    if (!pProjects) return std::string();
    // Held for the whole walk. The returned string is built before the guard is released, so the
    // name is copied while the list is still locked.
    VnSpinLockGuard guard(pProjects->GetListLock());
    for (VnNodeBase* p = pProjects->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) {
        const char* pcName = p->GetNameOrNoName();
        // "Episode" in the file's own name: an episode's data folder (Data/Episode_1/Workspace/) holds the act's
        // other projects too, whose names say no act.
        const char* pcFile = pcName;
        // Leaves pcFile just after the last separator. "Data/Episode_1/Workspace/Props" gives
        // "Props", which is refused although its folder says Episode;
        // "Data/Episode_1/Workspace/Episode1_Act2" gives "Episode1_Act2", which passes. A name
        // without separators is taken whole.
        for (const char* pc = pcName; *pc; ++pc)
            if (*pc == '/' || *pc == '\\' || *pc == '|') pcFile = pc + 1;
        if (ContainsNoCase(pcName, "Workspace") && ContainsNoCase(pcFile, "Episode") && p->IsLive()) return pcName;
    }
    return std::string();
}

// True only when the node was found and switched off; a null name or an unknown node gives false.
bool VnAdventureGameServices::DisableNodeByName(const char* pcName)
{
    VnApplication* pApp = VnGetPlatformApplication();
    VnNodeRef node;
    if (!pApp || !pcName || !pApp->FindNodeByName(node, pcName) || !node) return false;
    node->ClearBaseFlagBits(VN_BF_ENABLED);
    // The cleared bit is committed as a second step, so both calls belong together.
    node->CommitBaseFlags();
    return true;
}

void VnAdventureGameServices::DisableMirrorOutput()
{
    // Only the lowest graphics level goes without the mirror; without a window manager there is none.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (pWindows && pWindows->GetGraphicsSettings().m_uiAppliedQuality == 0)
        DisableNodeByName("VN_ENTITY_mirror_output:0");
}

void VnAdventureGameServices::ApplySubtitleType(int iType) { VnSubtitleOptions::SetSubtitleType(iType); }

void VnAdventureGameServices::MarkCollected(const char* pcId, bool bUnviewed)
{
    if (VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance())
        p->MarkCollected(pcId, bUnviewed);
}

// Nodes that are not collectable items are ignored, so the caller need not test the type first.
void VnAdventureGameServices::AddCollectable(VnNodeBase* pNode)
{
    VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance();
    if (auto* pItem = VnNodeAs<VnSgCollectableItemNode>(pNode); p && pItem) p->Add(pItem);
}

void VnAdventureGameServices::ReleaseInventory()
{
    if (VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance()) p->ReleaseInventory();
}

void VnAdventureGameServices::SkipAllSubtitles()
{
    if (VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance()) p->SkipAllSubtitles();
}

void VnAdventureGameServices::ReleaseCameras()
{
    if (VnCameraManager* p = VnCameraManager::GetInstance()) p->ReleaseCameras(nullptr);
}

void VnAdventureGameServices::RemoveAllBodies()
{
    if (VnPhysicsManager* p = VnPhysicsManager::GetInstance()) p->RemoveAllBodies();
}

// Gathers the sound instances first, stops them one by one, and only then resets the audio
// manager.
void VnAdventureGameServices::StopAllSounds()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::Get();
    if (!pAudio) return;
    Vn_TArray<VnNodeBase*> instances;
    pAudio->FindSgNodesOfType(VnSgAudioNode::ms_pTypeRecord, instances);
    for (uint32_t i = 0; i < instances.GetCount(); ++i)
        if (VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(instances[i])) pNode->Stop();
    pAudio->Reset();
}

void VnAdventureGameServices::PlayDeathSound()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::Get();
    if (!pAudio) return;
    // Holds the definition found; pDefinition is only a plain pointer into it, so this reference
    // has to last until the sound has been queued.
    VnNodeRef found;
    pAudio->FindDefNodeByName(found, "ORLEN_DIE");
    VnDefAudioNode* pDefinition = VnNodeAs<VnDefAudioNode>(found.Get());
    if (!pDefinition) return;
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    pAudio->PlaySoundQueued(pDefinition, afOrigin, 0, 1, 0.5f, 0.5f, pDefinition->m_data.m_fDuration);
}

// Expects three floats in the order music, effects, speech; they go to the user volumes 1, 2 and
// 3.
void VnAdventureGameServices::ApplyVolumes(const float* pfMusicEffectsSpeech)
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::Get();
    if (!pAudio) return;
    for (uint32_t i = 0; i < 3; ++i) {
        const float f = pfMusicEffectsSpeech[i];
        // Clamps to 0 to 1: 1.4 becomes 1.0, -0.2 becomes 0 and 0.7 stays. A NaN fails the
        // comparison and so becomes 0 too.
        pAudio->SetUserVolume(i + 1, f > 0.0f ? std::min(f, 1.0f) : 0.0f);
    }
}

void* VnAdventureGameServices::LoadUiPackage(const char* pcPath)
{
    VnTolvarToolNode* pNode = VnTolvarToolNode::GetInstance();
    return pNode ? pNode->LoadPackage(pcPath) : nullptr;
}

// A null handle, as LoadUiPackage gives without a tool node, answers false, so a caller that waits
// for true would wait forever on it.
bool VnAdventureGameServices::IsUiPackageLoaded(void* pJob)
{
    return pJob && static_cast<TolvarToolFileJob*>(pJob)->IsLoaded();
}

// The cast is unchecked: the handle must be one that LoadUiPackage returned. Null is ignored.
void VnAdventureGameServices::ReleaseUiPackage(void* pJob)
{
    VnTolvarToolNode* pNode = VnTolvarToolNode::GetInstance();
    if (pNode && pJob) pNode->ReleasePackage(static_cast<TolvarToolFileJob*>(pJob));
}

// The scene is instantiated before it is enabled, both under the same hash.
void VnAdventureGameServices::InstantiateUiScene(const char* pcScene)
{
    const uint32_t uiScene = TolvarHash(pcScene);
    SceneManager::Get().InstantiateScene(uiScene, false, 0);
    SceneManager::Get().EnableScene(uiScene);
}

void VnAdventureGameServices::ShowUiElement(const char* pcElement, bool bShow)
{
    if (bShow)
        ToolShowByHash(TolvarHash(pcElement), false);
    else
        ToolHideByHash(TolvarHash(pcElement), false);
}

// Unlike ShowUiElement, this finds the object itself and calls its ShowAll or HideAll; an unknown
// name does nothing.
void VnAdventureGameServices::ShowUiTree(const char* pcElement, bool bShow)
{
    CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcElement));
    if (p && bShow)
        p->ShowAll();
    else if (p)
        p->HideAll();
}

void VnAdventureGameServices::PlayUiAnimation(const char* pcElement, const char* pcFromKey, const char* pcToKey)
{
    SceneManager::Get().PlayAnimOnceByHash(TolvarHash(pcElement), TolvarHash(pcFromKey), TolvarHash(pcToKey), 0, false);
}

namespace
{
// The actors among the game manager's instances, in its list's order.
template <typename Visit>
void ForEachActor(Visit visit)
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    // Without a game manager the walk starts at null and visits nothing. The next node is read
    // from p after the visit, so a visitor must not take its actor out of the list.
    for (VnNodeBase* p = pGame ? pGame->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p))
        if (auto* pActor = VnNodeAs<VnSgActorNode>(p)) visit(*pActor);
}
} // namespace

void VnAdventureGameServices::BeginActorCutscene()
{
    ForEachActor([](VnSgActorNode& actor) { actor.OnStartActiveCutScene(); });
}

void VnAdventureGameServices::EndActorCutscene()
{
    ForEachActor([](VnSgActorNode& actor) { actor.OnEndActiveCutScene(); });
}

// Puts the camera controller in front of the default scene's other children.
void VnAdventureGameServices::AddCameraToScene()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    auto* pController = pGame ? VnNodeAs<VnSgNode>(pGame->GetCameraController()) : nullptr;
    VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
    VnSgNode* pScene = pScenes ? pScenes->GetDefaultScene() : nullptr;
    // A controller that already has a parent is left where it is, so calling this again, as after
    // a return to the menus, cannot add it twice.
    if (!pController || !pScene || pController->GetParent()) return;
    pScene->AddChildFirst(pController);
}
