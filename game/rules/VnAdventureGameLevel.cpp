// What the game's rule keeper does with the libraries below it: the clock and
// the application's manager steps, the cameras, physics and sounds of the
// level, and the UI packages of the title and end credits. Each answers "no"
// and does nothing while the manager it reaches does not exist.
#include "game/rules/VnGameLevel.h"

#include "game/rules/VnAdventureGameManager.h"

#include <algorithm>

#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/containers/VnString.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnWindowManagerBase.h"

bool VnGameLevel::IsApplicationRunning()
{
    // Without an application (the rules on their own) nothing else could stop the game.
    VnApplication* pApp = VnApplication::GetInstance();
    // An application that exists must be in its running state; RequestPause takes nothing outside
    // it.
    return !pApp || pApp->GetState() == VN_APP_RUNNING;
}

float VnGameLevel::GetFrameSeconds()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    // Zero makes the timers fed from it stand still when there is no clock.
    return pClock ? pClock->GetFrameDelta() : 0.0f;
}

bool VnGameLevel::IsClockPaused()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->IsPaused();
}

// The manager's RequestPause calls this after every request it takes, not just when the pause
// changes, so the clock can be asked for the state it is already in.
void VnGameLevel::SetGamePause(bool bOn)
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    if (!pClock) return;
    if (bOn)
        pClock->RequestPause();
    else
        pClock->RequestResume();
}

bool VnGameLevel::IsGamePauseOn()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    return pClock && pClock->GetPausedFlag() != 0;
}

bool VnGameLevel::HasGameNode()
{
    VnApplication* pApp = VnApplication::GetInstance();
    return pApp && pApp->GetGameNode();
}

void VnGameLevel::LoadFrontEndCutscene(const char* pcPath)
{
    VnApplication* pApp = VnApplication::GetInstance();
    auto* pFiles = pApp ? VnNodeAs<VnFileManagerBase>(pApp->GetFileManager()) : nullptr;
    // Without a file manager the application's game node stays as it was.
    if (!pFiles) return;
    VnNodeRef loaded;
    // Loaded at once, its definitions instantiated and its meshes kept.
    pFiles->LoadFile(loaded, pcPath, VN_LOAD_INSTANTIATE | VN_LOAD_KEEP_MESHES, nullptr, nullptr, nullptr);
    // The load's outcome is not reported from here; HasGameNode is what tells whether the scene
    // came in. The move hands the reference over to the application.
    pApp->SetGameNode(std::move(loaded));
}

// Switches a node off and leaves it in place: only its enabled bit is cleared. False means that
// there is no application, no name or no node of that name, and nothing was changed.
bool VnGameLevel::DisableNodeByName(const char* pcName)
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnNodeRef node;
    if (!pApp || !pcName || !pApp->FindNodeByName(node, pcName) || !node) return false;
    node->ClearBaseFlagBits(VN_BF_ENABLED);
    node->CommitBaseFlags();
    return true;
}

void VnGameLevel::DisableMirrorOutput()
{
    // Only the lowest graphics level goes without the mirror; without a window manager there is none.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    if (pWindows && pWindows->GetGraphicsSettings().m_uiAppliedQuality == 0)
        DisableNodeByName("VN_ENTITY_mirror_output:0");
}

void VnGameLevel::StopAllSounds()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    if (!pAudio) return;
    Vn_TArray<VnNodeBase*> instances;
    // The playing instances are gathered first and stopped one by one, and the audio manager is
    // reset only after that.
    pAudio->FindSgNodesOfType(VnSgAudioNode::ms_pTypeRecord, instances);
    for (uint32_t i = 0; i < instances.GetCount(); ++i)
        if (VnSgAudioNode* pNode = VnNodeAs<VnSgAudioNode>(instances[i])) pNode->Stop();
    pAudio->Reset();
}

void VnGameLevel::PlayDeathSound()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    if (!pAudio) return;
    VnNodeRef found;
    pAudio->FindDefNodeByName(found, "ORLEN_DIE");
    VnDefAudioNode* pDefinition = VnNodeAs<VnDefAudioNode>(found.Get());
    // The sound is looked up by name at each death; a level that does not have it loaded stays
    // silent.
    if (!pDefinition) return;
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    // The sound is placed at the origin, not at the hero, and its last argument is the
    // definition's own duration.
    pAudio->PlaySoundQueued(pDefinition, afOrigin, 0, 1, 0.5f, 0.5f, pDefinition->m_data.m_fDuration);
}

void VnGameLevel::ApplyVolumes(const float* pfMusicEffectsSpeech)
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    if (!pAudio) return;
    // The array must hold three values, which go to the volumes numbered 1 to 3; number 0 is not
    // touched.
    for (uint32_t i = 0; i < 3; ++i) {
        const float f = pfMusicEffectsSpeech[i];
        // Limits each volume to 0 to 1: -0.2 becomes 0, 0.6 stays and 1.4 becomes 1. A NaN fails
        // the comparison and so becomes 0 too.
        pAudio->SetUserVolume(i + 1, f > 0.0f ? std::min(f, 1.0f) : 0.0f);
    }
}

// The untyped pointer is the handle of the load, null without the UI node. IsUiPackageLoaded and
// ReleaseUiPackage cast it back to a TolvarToolFileJob unchecked, so they must be given nothing
// but null or a pointer from here.
void* VnGameLevel::LoadUiPackage(const char* pcPath)
{
    VnTolvarToolNode* pNode = VnTolvarToolNode::GetInstance();
    return pNode ? pNode->LoadPackage(pcPath) : nullptr;
}

// A null handle counts as not loaded, so a caller that waits on a load that never began waits on.
bool VnGameLevel::IsUiPackageLoaded(void* pJob) { return pJob && static_cast<TolvarToolFileJob*>(pJob)->IsLoaded(); }

void VnGameLevel::ReleaseUiPackage(void* pJob)
{
    VnTolvarToolNode* pNode = VnTolvarToolNode::GetInstance();
    if (pNode && pJob) pNode->ReleasePackage(static_cast<TolvarToolFileJob*>(pJob));
}

void VnGameLevel::InstantiateUiScene(const char* pcScene)
{
    // The UI knows its scenes, elements and keys by the hash of their names, so a misspelt name
    // yields just another hash. The scene has to be instantiated before it can be enabled.
    const uint32_t uiScene = TolvarHash(pcScene);
    SceneManager::GetInstance().InstantiateScene(uiScene, false, 0);
    SceneManager::GetInstance().EnableScene(uiScene);
}

void VnGameLevel::ShowUiElement(const char* pcElement, bool bShow)
{
    if (bShow)
        ToolShowByHash(TolvarHash(pcElement), false);
    else
        ToolHideByHash(TolvarHash(pcElement), false);
}

void VnGameLevel::ShowUiTree(const char* pcElement, bool bShow)
{
    // Unlike ShowUiElement, this finds the entry itself and calls its ShowAll or HideAll; an
    // element that is not found is passed over.
    CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcElement));
    if (p && bShow)
        p->ShowAll();
    else if (p)
        p->HideAll();
}

void VnGameLevel::PlayUiAnimation(const char* pcElement, const char* pcFromKey, const char* pcToKey)
{
    SceneManager::GetInstance().PlayAnimOnceByHash(TolvarHash(pcElement), TolvarHash(pcFromKey), TolvarHash(pcToKey), 0,
                                                   false);
}

namespace
{
// The actors among the game manager's instances, in its list's order.
template <typename Visit>
void ForEachActor(Visit visit)
{
    // Without a game manager the walk starts at null and visits nobody.
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    for (VnNodeBase* p = pGame ? pGame->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p))
        if (auto* pActor = VnNodeAs<VnSgActorNode>(p)) visit(*pActor);
}
} // namespace

void VnGameLevel::HoldActors()
{
    // Sets the actors' cut-scene state alone: neither their start and end calls nor the manager's
    // m_iInCutScene are involved.
    ForEachActor([](VnSgActorNode& actor) { actor.SetCutscene(ACTOR_CUTSCENE_ACTIVE); });
}

// Keeps no record of whether a cut-scene runs; BeginActorCutscene and EndActorCutscene see to it
// that each start and end is told once.
void VnGameLevel::TellActorsOfCutscene(bool bStart)
{
    if (bStart)
        ForEachActor([](VnSgActorNode& actor) { actor.OnStartActiveCutScene(); });
    else
        ForEachActor([](VnSgActorNode& actor) { actor.OnEndActiveCutScene(); });
}

void VnGameLevel::AddCameraToScene()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnSgNode* pController = pGame ? pGame->Camera().GetController() : nullptr;
    VnSceneGraphManager* pScenes = VnSceneGraphManager::GetInstance();
    VnSgNode* pScene = pScenes ? pScenes->GetDefaultScene() : nullptr;
    // A controller that already has a parent stays where it is, so a second call does not add it
    // again.
    if (!pController || !pScene || pController->GetParent()) return;
    pScene->AddChildFirst(pController);
}
