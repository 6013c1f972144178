/*
 * Forwards what the game rules, the screens and the scripts ask for to the managers that do the
 * work. The rules' and scripts' calls look their manager up at the moment of the call and keep no
 * pointer, so managers may open and close between calls; while one is absent, a command does
 * nothing and a query gives a fixed answer. The screens' sound bank instead holds a reference, so
 * the bank must outlive it. Playing sounds travel through it as plain nodes and are cast back on
 * each call, so a null or a node of another kind is ignored.
 */
#include "app/VnGameServices.h"

#include <algorithm>

#include "Common/Source/lua-src/src/lua.h"
#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "audio/VnSoundBank.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/VnAdventureGame_MenuManager.h"
#include "game/ui/VnAdventureGame_OverlayManager.h"
#include "physics/VnPhysicsManager.h"
#include "render/core/VnCameraManager.h"
#include "script/VnLuaScriptManager.h"

namespace
{
// The overlays are reached through their manager, so null means that no manager is open. Use the
// result at once and don't store it, as it is tied to that manager.
VnAdventureGame_Overlays* Overlays()
{
    VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance();
    return p ? &p->GetOverlays() : nullptr;
}
} // namespace

void VnGameServices::ReleaseCameras()
{
    if (VnCameraManager* p = VnCameraManager::GetInstance()) p->ReleaseCameras(nullptr);
}

void VnGameServices::RemoveAllBodies()
{
    if (VnPhysicsManager* p = VnPhysicsManager::GetInstance()) p->RemoveAllBodies();
}

void VnGameServices::CollectScriptGarbage()
{
    VnLuaScriptManager* p = VnLuaScriptManager::GetInstance();
    // An open manager may still have no main state, and lua_gc needs one. LUA_GCCOLLECT runs a
    // full collection before it returns, so the cost falls on the calling frame.
    if (p && p->GetMainState()) lua_gc(p->GetMainState(), LUA_GCCOLLECT, 0);
}

bool VnGameServices::IsScriptHalted()
{
    VnLuaScriptManager* p = VnLuaScriptManager::GetInstance();
    return p && p->IsSuspended();
}

void VnGameServices::SetScriptHalted(bool bOn)
{
    if (VnLuaScriptManager* p = VnLuaScriptManager::GetInstance()) p->SetSuspended(bOn ? 1 : 0);
}

void VnGameServices::StopAllSounds()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::Get();
    if (!pAudio) return;
    // The instances are gathered into a local list first, so the loop does not walk the manager's
    // own lists while Stop runs.
    Vn_TArray<VnNodeBase*> instances;
    pAudio->FindSgNodesOfType(VnSgAudioNode::ms_pTypeRecord, instances);
    for (uint32_t i = 0; i < instances.GetCount(); ++i)
        if (auto* pNode = dynamic_cast<VnSgAudioNode*>(instances[i])) pNode->Stop();
    pAudio->Reset();
}

// The definition is looked up by name on each call, so nothing is heard if no loaded definition
// has that name or if the node found is not a sound definition.
void VnGameServices::PlayDeathSound()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::Get();
    if (!pAudio) return;
    VnNodeRef found;
    pAudio->FindDefNodeByName(found, "ORLEN_DIE");
    auto* pDefinition = dynamic_cast<VnDefAudioNode*>(found.Get());
    if (!pDefinition) return;
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    pAudio->PlaySoundQueued(pDefinition, afOrigin, 0, 1, 0.5f, 0.5f, pDefinition->m_data.m_fDuration);
}

void VnGameServices::ApplyVolumes(const float* pfMusicEffectsSpeech)
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::Get();
    if (!pAudio) return;
    for (uint32_t i = 0; i < 3; ++i) {
        const float f = pfMusicEffectsSpeech[i];
        // The array holds music, effects and speech in that order, which become categories 1, 2
        // and 3. A value of 1.7 is set as 1 and -0.2 as 0; a NaN fails the comparison and also
        // becomes 0.
        pAudio->SetUserVolume(i + 1, f > 0.0f ? std::min(f, 1.0f) : 0.0f);
    }
}

void VnGameServices::ApplyTutorials(int iOn)
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) p->m_bTutorialsOn = iOn;
}

void VnGameServices::BeginSaveIndicator()
{
    VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance();
    // A save while the indicator still shows leaves it playing.
    if (p && !p->m_bSaveIndicatorOn) p->BeginSave();
}

void VnGameServices::EndSaveIndicator()
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) p->EndSave();
}

void VnGameServices::OpenLoadScreen(int iEpisode)
{
    if (VnAdventureGame_MenuManager* p = VnAdventureGame_MenuManager::GetInstance()) p->OpenLoadScreen(iEpisode);
}

void VnGameServices::SetMenu(int iMenu)
{
    if (VnAdventureGame_MenuManager* p = VnAdventureGame_MenuManager::GetInstance()) p->SetMenu(iMenu);
}

bool VnGameServices::HasActiveMenu()
{
    VnAdventureGame_MenuManager* p = VnAdventureGame_MenuManager::GetInstance();
    return p && p->GetCurrentMenu();
}

bool VnGameServices::IsPausingPopupOpen()
{
    VnAdventureGame_Overlays* p = Overlays();
    return p && (p->IsGenericOpen() || p->IsTutorialOpen());
}

void VnGameServices::HideLetterBox()
{
    if (VnAdventureGame_Overlays* p = Overlays()) p->HideLetterBox();
}

bool VnGameServices::IsLetterBoxTransitionOver()
{
    VnAdventureGame_Overlays* p = Overlays();
    // With no overlays the transition counts as over, so a caller waiting for it is not held up.
    return !p || !p->m_bLetterBoxShown;
}

void VnGameServices::ShowEpisodeEnd()
{
    if (VnAdventureGame_Overlays* p = Overlays()) p->ShowEpisodeEnd();
}

void VnGameServices::ShowFade()
{
    if (VnAdventureGame_Overlays* p = Overlays()) p->ShowFade();
}

void VnGameServices::SetOverlayFade(bool bOn)
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) p->SetFade(bOn);
}

void VnGameServices::ResetLevelManagers()
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) p->Reset();
}

// Resets the same single manager as ResetLevelManagers.
void VnGameServices::ResetGameManagers()
{
    if (VnAdventureGame_OverlayManager* p = VnAdventureGame_OverlayManager::GetInstance()) p->Reset();
}

bool VnGameScreenSounds::IsLoaded() { return m_bank.PollLoaded() != 0; }

VnNodeBase* VnGameScreenSounds::Play(int iIndex, bool bAllowOverlap)
{
    // Tested before the cast, which would turn -1 into 4294967295. This also lets the -1 from
    // GetEntryOf be passed straight in.
    if (iIndex < 0) return nullptr;
    return m_bank.PlaySound(static_cast<uint32_t>(iIndex), bAllowOverlap ? 1 : 0);
}

// Matches by definition, not by instance, so two playing copies of one sound give the same entry,
// and the lowest slot wins if several share a definition. The search starts at slot 1, so 0 is
// never returned; -1 means no match. An instance without a definition is turned away first, as it
// would match any slot whose definition is null.
int VnGameScreenSounds::GetEntryOf(VnNodeBase* pInstance)
{
    auto* pNode = dynamic_cast<VnSgAudioNode*>(pInstance);
    if (!pNode || !pNode->GetDefinition()) return -1;
    for (uint32_t i = 1; i < VN_SOUND_BANK_SLOTS; ++i)
        if (m_bank.GetDefinition(i) == pNode->GetDefinition()) return static_cast<int>(i);
    return -1;
}

bool VnGameScreenSounds::IsPlaying(VnNodeBase* pInstance)
{
    auto* pNode = dynamic_cast<VnSgAudioNode*>(pInstance);
    return pNode && (pNode->GetFlags() & VN_ANF_IS_PLAYING) != 0;
}

void VnGameScreenSounds::Stop(VnNodeBase* pInstance)
{
    if (auto* pNode = dynamic_cast<VnSgAudioNode*>(pInstance)) pNode->Stop();
}

void VnGameScreenSounds::Pause(VnNodeBase* pInstance)
{
    if (auto* pNode = dynamic_cast<VnSgAudioNode*>(pInstance)) pNode->Pause();
}

void VnGameScreenSounds::Resume(VnNodeBase* pInstance)
{
    if (auto* pNode = dynamic_cast<VnSgAudioNode*>(pInstance)) pNode->Resume();
}

// As with the other script functions below, a request made while there is no game manager is
// dropped, not kept for later.
void VnGameScriptWorld::SaveCheckpoint()
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->SaveCheckpoint(0);
}

void VnGameScriptWorld::RequestEndAct()
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->RequestEndAct();
}

void VnGameScriptWorld::BeginActorCutscene()
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->BeginActorCutscene();
}

void VnGameScriptWorld::EndActorCutscene()
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->EndActorCutscene();
}

void VnGameScriptWorld::ShowTitle(int iIntro)
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->ShowTitle(iIntro);
}

void VnGameScriptWorld::ShowEndCredits()
{
    if (VnAdventureGameManager* p = VnAdventureGameManager::GetInstance()) p->ShowEndCredits();
}
