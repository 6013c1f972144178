/*
 * Defines the functions scripts call by bare name and enters them in Lua's global table. Most are
 * thin: they look up a manager at each call and pass the request on, so they can be registered
 * before the managers exist. Functions that take a lua_State also work on the running script
 * itself, to suspend it or raise an error in it. The one piece of changing state kept here is the
 * say flag, written by SayPrep and read from outside through VnScriptIsSayAsync.
 */
#include "script/VnScriptGlobals.h"

#include <cstring>

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "core/containers/VnString.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "logic/VnTriggerVolume.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptVectorType.h"
#include "script/VnScriptWrap.h"

#include "platform/application/VnApplication.h"
namespace
{
// Holds the choice of the latest SayPrep until the next one replaces it.
bool g_bSayAsync = false;

// The game's own managers, which the script host sits above: each function does nothing without its manager.
VnAdventureGameManager* GameManager() { return VnAdventureGameManager::GetInstance(); }
VnAdventureGame_Overlays* Overlays() { return VnAdventureGame_OverlayManager::FindOverlays(); }

// Walks the linked list of type records and compares exact names; an unknown name gives null,
// which GetActor has to allow for.
const VnTypeRecord* TypeNamed(const char* pcName)
{
    for (const VnTypeRecord* p = VnTypeRecord::GetFirst(); p; p = p->GetNext())
        if (std::strcmp(p->GetName(), pcName) == 0) return p;
    return nullptr;
}

// --- lookups ---

VnNodeBase* FindManagerByName(const char* pcName)
{
    VnApplication* pApp = VnApplication::GetInstance();
    // With no application the walk starts at null and ends at once. A miss is returned quietly,
    // whereas the node lookups below report it.
    for (VnManagerBase* p = pApp ? pApp->GetFirstManager() : nullptr; p; p = p->GetNextManager())
        if (VnStricmp(p->GetNameOrNoName(), pcName) == 0) return p;
    return nullptr;
}

using FindFn = int (VnApplicationBase::*)(VnNodeRef&, const char*);

// Shared body of the lookups whose application method has the FindFn signature. pcMessage is a
// format with a single %s, filled with the searched text. A miss is reported but not raised, so
// the caller still gets a reference back, an empty one.
VnNodeRef Find(FindFn pfn, const char* pcText, const char* pcMessage)
{
    VnNodeRef found;
    if (VnApplication* pApp = VnApplication::GetInstance()) (pApp->*pfn)(found, pcText);
    if (!found) VnLuaScriptManager::ReportScriptError(pcMessage, pcText);
    return found;
}

VnNodeRef FindNodeByName(const char* pc)
{
    return Find(&VnApplicationBase::FindNodeByName, pc, "FindNodeByName error: unable to find - %s\n");
}
VnNodeRef FindNodeByShortName(const char* pc)
{
    return Find(&VnApplicationBase::FindNodeByShortName, pc, "FindNodeByShortName error: unable to find - %s\n");
}
// FindNodeByNamePart takes a third argument and so doesn't fit FindFn; the steps of Find are
// repeated here for it.
VnNodeRef FindNodeByPartialName(const char* pc)
{
    VnNodeRef found;
    if (VnApplication* pApp = VnApplication::GetInstance()) pApp->FindNodeByNamePart(found, pc, nullptr);
    if (!found) VnLuaScriptManager::ReportScriptError("FindNodeByPartialName error: unable to find - %s\n", pc);
    return found;
}
VnNodeRef FindNodeByTag(const char* pc)
{
    return Find(&VnApplicationBase::FindNodeByTag, pc, "FindNodeByTag error: unable to find - %s\n");
}

// Having no player is not reported: without a game manager or a controlled actor the reference is
// empty, and the script has to test for it.
VnTNodeRef<VnSgActorNode> FindPlayer()
{
    VnAdventureGameManager* p = GameManager();
    return VnTNodeRef<VnSgActorNode>(p ? p->GetControlledActor() : nullptr);
}

// Finds an actor by its own tag or by the tag of the entity it hangs under. The first match in the
// manager's node order wins, so an early actor matched through its parent comes before a later one
// that bears the tag itself. Unlike the Find functions, a miss raises a Lua error and the calling
// script doesn't continue past it.
VnNodeBase* GetActor(lua_State* L, const char* pcName)
{
    const VnTypeRecord* pActor = TypeNamed("VnSgActorNode");
    const VnTypeRecord* pEntity = TypeNamed("VnSgEntityNode");
    VnApplication* pApp = VnApplication::GetInstance();
    VnManagerBase* pGame = pApp ? pApp->FindManagerByName("VnAdventureGameManager") : nullptr;
    // An unknown actor type ends the loop before its first pass, and the call then ends in the
    // "not found" error like any other miss.
    for (VnNodeBase* p = pGame ? pGame->GetFirstSgNode() : nullptr; p && pActor; p = VnManagerBase::NextSg(p)) {
        if (!p->GetTypeRecord() || !p->GetTypeRecord()->DerivesFrom(pActor)) continue;
        if (VnStricmp(p->GetTagOrNoTag(), pcName) == 0) return p;
        auto* pSg = VnNodeAs<VnSgNode>(p);
        VnSgNode* pParent = pSg ? pSg->GetParent() : nullptr;
        // The parent's tag counts only when the parent is an entity, and it is still the actor p
        // that is returned, not the parent.
        if (pParent && pEntity && pParent->GetTypeRecord()->DerivesFrom(pEntity) &&
            VnStricmp(pParent->GetTagOrNoTag(), pcName) == 0)
            return p;
    }
    luaL_error(L, "actor \"%s\" not found.", pcName);
    // Never reached, since luaL_error doesn't return; it only gives the function a value on every
    // path.
    return nullptr;
}

// --- narration ---

void SayPrep(const char* pcMode, const char* pcKind)
{
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    // Subtitles are skipped only for the mode "skip"; any other mode leaves them running.
    if (pNarrative && VnStricmp(pcMode, "skip") == 0) pNarrative->SkipAllSubtitles();
    // Set on every call, even without a narrative manager. Any kind other than "async" clears it,
    // so an earlier async choice doesn't leak into the next line.
    g_bSayAsync = VnStricmp(pcKind, "async") == 0;
}
void SetSayCallback(VnSgLuaScriptNode* pNode, const char* pcFunction)
{
    if (VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance())
        pNarrative->SetSayCallback(pNode, pcFunction);
}

bool IsLoadingSavedGame()
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    return pManager && pManager->IsLoading();
}

// --- game, objectives ---

void SaveCheckpoint()
{
    if (VnAdventureGameManager* p = GameManager()) p->GetSavedGames().SaveCheckpoint(0);
}
VnAdventureGame_ObjectivesManager* Objectives() { return VnAdventureGame_ObjectivesManager::GetInstance(); }
void AddGlobalObjective(const char* pcId)
{
    if (VnAdventureGame_ObjectivesManager* p = Objectives()) p->AddGlobalObjective(pcId);
}
void SetGlobalObjectiveState(const char* pcId, uint32_t uiState)
{
    if (VnAdventureGame_ObjectivesManager* p = Objectives()) p->SetGlobalObjectiveState(pcId, uiState);
}
// A switch for scripts: nothing comes back to them.
void UseGlobalObjectives(bool b)
{
    if (VnAdventureGame_ObjectivesManager* p = Objectives()) p->UseGlobalObjectives(b ? 1 : 0);
}
void EndAct()
{
    if (VnAdventureGameManager* p = GameManager()) p->GetActLife().RequestEnd();
}
uint32_t GetNumberOfQueryableObjectives()
{
    VnAdventureGame_ObjectivesManager* p = Objectives();
    // With no manager the count is 0, so a script looping over the count never asks QueryObjective
    // for an entry.
    return p ? p->GetNumberOfQueryableObjectives() : 0;
}
VnString QueryObjective(uint32_t uiIndex)
{
    VnAdventureGame_ObjectivesManager* p = Objectives();
    return VnString(p ? p->QueryObjective(uiIndex) : "");
}

// --- time and waits ---

float GetTimeStep() { return VnLuaScriptManager::GetFrameTime(); }

// Suspends the script until the frame times add up to fSeconds. The function is entered again
// after each lua_yield2, and lua_isyield2 tells a first entry from a later one. With frames of
// 0.4, Wait(1.0) starts at 0, yields again at 0.4 and 0.8, and returns at 1.2. The first entry
// always yields, so even Wait(0) costs one suspension.
void Wait(lua_State* L, float fSeconds)
{
    if (!lua_isyield2(L)) {
        // The time waited so far rides on the stack above the argument.
        lua_pushnumber(L, 0.0);
        lua_yield2(L);
        return;
    }
    const float fWaited = static_cast<float>(lua_tonumber(L, -1)) + VnLuaScriptManager::GetFrameTime();
    // The old total is taken off before the new one goes on, so there is never more than one extra
    // value above the argument, and none when the wait is over.
    lua_pop(L, 1);
    if (fWaited < fSeconds) {
        lua_pushnumber(L, static_cast<double>(fWaited));
        lua_yield2(L);
    }
}

void WaitFrame(lua_State* L)
{
    // The first entry yields; the next finds lua_isyield2 true and returns, so the script is
    // suspended exactly once.
    if (!lua_isyield2(L)) lua_yield2(L);
}

int32_t Yield(lua_State* L)
{
    lua_yield(L, 0);
    return 0;
}

// The lower bound is 1, as with math.random(n) in Lua, which suits tables indexed from 1.
int32_t Random(int32_t n) { return VnRandomIntRange(1, n); }

// --- overlays ---

// The letterbox starts the actors' cut-scene mode and its hiding ends it; the
// override shows or hides it without touching that mode.
void ShowLetterBox()
{
    // The two managers are tested separately, so the cut-scene mode starts even when there are no
    // overlays to draw the box.
    if (VnAdventureGameManager* p = GameManager()) p->BeginActorCutscene();
    if (VnAdventureGame_Overlays* p = Overlays()) p->ShowLetterBox();
}
void CutToLetterBox()
{
    if (VnAdventureGameManager* p = GameManager()) p->BeginActorCutscene();
    if (VnAdventureGame_Overlays* p = Overlays()) p->CutToLetterBox(true);
}
void HideLetterBox()
{
    // The reverse of the order in ShowLetterBox: the box is told to go first, then the actors
    // leave the mode.
    if (VnAdventureGame_Overlays* p = Overlays()) p->HideLetterBox();
    if (VnAdventureGameManager* p = GameManager()) p->EndActorCutscene();
}
void LetterBoxOverride(uint32_t uiOn)
{
    VnAdventureGame_Overlays* p = Overlays();
    if (!p) return;
    // Any nonzero value shows the box, not just 1.
    if (uiOn)
        p->ShowLetterBox();
    else
        p->HideLetterBox();
}
void ShowFade()
{
    if (VnAdventureGame_Overlays* p = Overlays()) p->ShowFade();
}
void CutToFade()
{
    if (VnAdventureGame_Overlays* p = Overlays()) p->CutToFade();
}
void HideFade()
{
    if (VnAdventureGame_Overlays* p = Overlays()) p->HideFade(false);
}
void CutFromFade()
{
    // The same overlay call as HideFade; only the flag differs, true for the cut and false for the
    // ordinary hide.
    if (VnAdventureGame_Overlays* p = Overlays()) p->HideFade(true);
}
// Actors and props forget their callbacks without calling them.
void ClearCallbacks()
{
    VnAdventureGameManager* pGame = GameManager();
    // Only nodes in the game manager's own list are reached. One that is neither an actor nor a
    // prop is passed over.
    for (VnNodeBase* p = pGame ? pGame->GetFirstSgNode() : nullptr; p; p = VnManagerBase::NextSg(p)) {
        if (auto* pActor = VnNodeAs<VnSgActorNode>(p))
            pActor->m_animCallback.Clear();
        else if (auto* pProp = VnNodeAs<VnSgPropNode>(p))
            pProp->m_callback.Clear();
    }
}

// --- camera ---

// The view shows the default camera again and the game manager places its spring camera.
void ResetPlayerCamera()
{
    // This step needs no game manager, so the view goes back to the default camera even when the
    // spring camera can't be reset.
    VnShowDefaultCameraInPlayerView();
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->Camera().Reset(1);
}
// The point-of-interest functions do nothing without the game's camera controller.
VnSgAdventureGame_CameraController* Camera()
{
    // Null has two causes, no game manager or no controller yet, and the callers treat both alike.
    VnAdventureGameManager* p = GameManager();
    return p ? p->Camera().GetController() : nullptr;
}
void SetPOILookAtNode(VnSgTransformNode* p)
{
    if (VnSgAdventureGame_CameraController* c = Camera()) c->SetPOILookAtNode(p);
}
void SetPOIPositionNode(VnSgTransformNode* p)
{
    if (VnSgAdventureGame_CameraController* c = Camera()) c->SetPOIPositionNode(p);
}
void SetPOIPosAndLookZ(VnSgTransformNode* p)
{
    VnSgAdventureGame_CameraController* c = Camera();
    if (!c) return;
    // The matrix is taken for the current update index, and both points below are built from that
    // one reading, so they agree with each other.
    const VnMatrix44& world = p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    c->SetPOIPosition(VnVector4(world.vTran.x, world.vTran.y, world.vTran.z, 0.0f));
    // The look-at point is the position plus the node's Z row. A node at (10, 0, 5) with Z row (0,
    // 0, 1) looks at (10, 0, 6); a scaled row moves the point along the same line without turning
    // the view.
    c->SetPOILookAt(
        VnVector4(world.vTran.x + world.vRowZ.x, world.vTran.y + world.vRowZ.y, world.vTran.z + world.vRowZ.z, 0.0f));
}
void SetPOILookAt(VnScriptVector v)
{
    if (VnSgAdventureGame_CameraController* c = Camera()) c->SetPOILookAt(VnVector4(v.x, v.y, v.z, 0.0f));
}
void SetPOIPosition(VnScriptVector v)
{
    if (VnSgAdventureGame_CameraController* c = Camera()) c->SetPOIPosition(VnVector4(v.x, v.y, v.z, 0.0f));
}
void BeginPOI(float a, float b, float c, bool bKeepLookAt, bool bKeepPosition)
{
    if (VnSgAdventureGame_CameraController* p = Camera()) p->BeginPOI(a, b, c, bKeepLookAt, bKeepPosition);
}
void LockActorCamera()
{
    if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->Camera().Lock();
}
void FreeActorCamera()
{
    if (VnAdventureGameManager* pGame = GameManager()) pGame->Camera().Free();
}
void SetActorCameraCollision(bool bOn)
{
    // The flag turns collision off, hence the negation: bOn false sets it and bOn true clears it.
    if (VnSgAdventureGame_CameraController* c = Camera())
        c->SetFlags(VnSgAdventureGame_CameraController::DISABLE_PHYSICS_COLLISION, !bOn);
}
void DisableActorCameraCollision() { SetActorCameraCollision(false); }
void EnableActorCameraCollision() { SetActorCameraCollision(true); }
void StartCutScene()
{
    // Starts the same actor mode as ShowLetterBox, but without the box.
    if (VnAdventureGameManager* p = GameManager()) p->BeginActorCutscene();
}
void EndCutScene()
{
    if (VnAdventureGameManager* p = GameManager()) p->EndActorCutscene();
}

// --- triggers, music, scripts ---

VnNodeBase* GetTriggerNode()
{
    const VnTriggerVolumeManager* p = VnTriggerVolumeManager::GetInstance();
    return p ? p->GetLastTriggerNode() : nullptr;
}

// Music goes through the audio manager's queue 0 with half-second fades; a looped
// sound plays until stopped, any other for its own duration.
constexpr uint32_t kMusicQueue = 0;
constexpr uint32_t kMusicQueueBehaviour = 1;
constexpr float kMusicFadeSeconds = 0.5f;

void PlayMusic(VnNodeBase* pNode)
{
    VnDefAudioNode* pDefinition = VnNodeAs<VnDefAudioNode>(pNode);
    // The instance is known only by its base class, so it is cast to reach the queue functions; a
    // null result makes the call do nothing.
    VnAudioManager* pAudio = VnNodeAs<VnAudioManager>(VnAudioManagerBase::GetInstance());
    if (!pDefinition || !pAudio) return;
    const float afOrigin[3] = {0.0f, 0.0f, 0.0f};
    // A looped definition passes -1 in place of a length: 12 seconds of looped sound gives -1, the
    // same sound unlooped gives 12.
    const float fDuration = pDefinition->m_data.Has(VN_ADF_PLAY_LOOPED) ? -1.0f : pDefinition->m_data.m_fDuration;
    pAudio->PlaySoundQueued(pDefinition, afOrigin, kMusicQueue, kMusicQueueBehaviour, kMusicFadeSeconds,
                            kMusicFadeSeconds, fDuration);
}
void StopMusic()
{
    VnAudioManager* pAudio = VnNodeAs<VnAudioManager>(VnAudioManagerBase::GetInstance());
    // Acts on the queue and not on a node, so it stops whatever PlayMusic put there. Both must
    // keep using kMusicQueue.
    if (pAudio) pAudio->StopQueue(kMusicQueue, 1, kMusicFadeSeconds);
}
// The function runs through the given node's own script rather than in the caller's. The result is
// dropped, so the caller doesn't learn of a failure, and pNode must not be null.
void RunAsync(VnSgLuaScriptNode* pNode, const char* pcFunction) { pNode->CallScriptFunction(pcFunction, 1); }

// The interaction type of the player's focused interactable, by name.
const char* GetInteractType()
{
    // Indexed by the definition's interaction type, so the order is fixed by those values: 3 gives
    // "push". Entry 0 is the empty text for no type.
    static const char* const s_apcTypes[] = {"",     "examine", "climb", "push", "pickup",
                                             "jump", "talk",    "use",   "fact", "collect"};
    VnAdventureGameManager* pGame = GameManager();
    VnSgActorNode* pPlayer = pGame ? pGame->GetControlledActor() : nullptr;
    // Each step of this chain may give null, and the next one allows for it, so no player, no
    // focus and no definition all end as type 0.
    auto* pFocus = pPlayer ? VnNodeAs<VnSgInteractableNode>(pPlayer->Perception().GetFocusInteractable()) : nullptr;
    const VnDefInteractableNode* pDefinition = pFocus ? pFocus->GetInteractableDefinition() : nullptr;
    const uint32_t uiType = pDefinition ? pDefinition->m_uiInteractType : 0u;
    // 9 is the last index of the ten entries; a type of 12 gives the empty text instead of reading
    // past the table. A new type needs both a new entry and a higher limit here.
    return uiType >= 1 && uiType <= 9 ? s_apcTypes[uiType] : "";
}

// The 2D mode: the overlay screen counts as a pop-up, the screens take the
// mouse and the ship HUD shows; stopping undoes all three.
void Start2dMode()
{
    // Done before the overlay test, so the interactables change mode even without overlays; the
    // mouse mode and the HUD then stay as they are.
    if (VnAdventureGame_InteractablesManager* pI = VnAdventureGame_InteractablesManager::GetInstance())
        pI->Start2dMode();
    VnAdventureGame_Overlays* p = Overlays();
    if (!p) return;
    // Raised here and lowered in Stop2dMode, so the two must be called in pairs. The mouse mode is
    // a plain flag, which one stop clears however many starts came before.
    p->RaisePopupCount();
    VnAdventureGame_TolvarBase::s_bMouseMode = 1;
    p->ShowPellithHud(true);
}
void Stop2dMode()
{
    if (VnAdventureGame_InteractablesManager* pI = VnAdventureGame_InteractablesManager::GetInstance())
        pI->Stop2dMode();
    VnAdventureGame_Overlays* p = Overlays();
    if (!p) return;
    p->LowerPopupCount();
    VnAdventureGame_TolvarBase::s_bMouseMode = 0;
    p->ShowPellithHud(false);
}
void StartHighlight()
{
    if (VnAdventureGame_InteractablesManager* pI = VnAdventureGame_InteractablesManager::GetInstance())
        pI->StartHighlight();
}
void StopHighlight()
{
    if (VnAdventureGame_InteractablesManager* pI = VnAdventureGame_InteractablesManager::GetInstance())
        pI->StopHighlight();
}
// Does nothing with its text, but stays registered so that scripts calling it still find a
// function.
void DebugPrint(const char*) {}
void ShowIntroTitle()
{
    // The argument picks the title: 1 for the intro, 0 for the episode.
    if (VnAdventureGameManager* p = GameManager()) p->Titles().ShowTitle(1);
}
void ShowEpisodeTitle()
{
    if (VnAdventureGameManager* p = GameManager()) p->Titles().ShowTitle(0);
}
void ShowEndCredits()
{
    if (VnAdventureGameManager* p = GameManager()) p->Titles().ShowEndCredits();
}
void HideEndCredits()
{
    if (VnAdventureGameManager* p = GameManager()) p->Titles().HideEndCredits();
}
} // namespace

// Lets code outside this file read the flag without being able to change it.
bool VnScriptIsSayAsync() { return g_bSayAsync; }

// Enters each function under the name scripts use. Those strings are what scripts depend on:
// renaming a C++ function changes nothing for them, while changing a string leaves its callers
// with a nil global.
void RegisterGlobalFunctions(lua_State* L)
{
    namespace V = VnScriptVectorType;
    // The globals table is reached by a pseudo-index, so it is copied onto the stack and given a
    // fixed position, t, that stays valid whatever registration pushes above it.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const int t = lua_gettop(L);
    VnScriptRegisterFunction(L, t, "FindManagerByName", &FindManagerByName);
    VnScriptRegisterFunction(L, t, "FindNodeByName", &FindNodeByName);
    VnScriptRegisterFunction(L, t, "FindNodeByShortName", &FindNodeByShortName);
    VnScriptRegisterFunction(L, t, "FindNodeByPartialName", &FindNodeByPartialName);
    VnScriptRegisterFunction(L, t, "FindNodeByTag", &FindNodeByTag);
    VnScriptRegisterFunction(L, t, "FindPlayer", &FindPlayer);
    VnScriptRegisterFunction(L, t, "SayPrep", &SayPrep);
    VnScriptRegisterFunction(L, t, "SetSayCallback", &SetSayCallback);
    VnScriptRegisterFunction(L, t, "IsLoadingSavedGame", &IsLoadingSavedGame);
    VnScriptRegisterFunction(L, t, "SaveCheckpoint", &SaveCheckpoint);
    VnScriptRegisterFunction(L, t, "AddGlobalObjective", &AddGlobalObjective);
    VnScriptRegisterFunction(L, t, "SetGlobalObjectiveState", &SetGlobalObjectiveState);
    VnScriptRegisterFunction(L, t, "UseGlobalObjectives", &UseGlobalObjectives);
    VnScriptRegisterFunction(L, t, "EndAct", &EndAct);
    VnScriptRegisterFunction(L, t, "GetTimeStep", &GetTimeStep);
    VnScriptRegisterFunction(L, t, "Wait", &Wait);
    VnScriptRegisterFunction(L, t, "WaitFrame", &WaitFrame);
    VnScriptRegisterFunction(L, t, "Random", &Random);
    VnScriptRegisterFunction(L, t, "ShowLetterBox", &ShowLetterBox);
    VnScriptRegisterFunction(L, t, "CutToLetterBox", &CutToLetterBox);
    VnScriptRegisterFunction(L, t, "HideLetterBox", &HideLetterBox);
    VnScriptRegisterFunction(L, t, "ShowFade", &ShowFade);
    VnScriptRegisterFunction(L, t, "CutToFade", &CutToFade);
    VnScriptRegisterFunction(L, t, "HideFade", &HideFade);
    VnScriptRegisterFunction(L, t, "CutFromFade", &CutFromFade);
    VnScriptRegisterFunction(L, t, "GetNumberOfQueryableObjectives", &GetNumberOfQueryableObjectives);
    VnScriptRegisterFunction(L, t, "QueryObjective", &QueryObjective);
    VnScriptRegisterFunction(L, t, "Yield", &Yield);
    VnScriptRegisterFunction(L, t, "GetActor", &GetActor);
    VnScriptRegisterFunction(L, t, "ClearCallbacks", &ClearCallbacks);
    // The vector functions come from VnScriptVectorType; "vector" is the script name of Make.
    VnScriptRegisterFunction(L, t, "Normalize", &V::Normalize);
    VnScriptRegisterFunction(L, t, "Dot", &V::Dot);
    VnScriptRegisterFunction(L, t, "Cross", &V::Cross);
    VnScriptRegisterFunction(L, t, "Lerp", &V::Lerp);
    VnScriptRegisterFunction(L, t, "vector", &V::Make);
    VnScriptRegisterFunction(L, t, "ResetPlayerCamera", &ResetPlayerCamera);
    VnScriptRegisterFunction(L, t, "SetPOILookAtNode", &SetPOILookAtNode);
    VnScriptRegisterFunction(L, t, "SetPOIPositionNode", &SetPOIPositionNode);
    VnScriptRegisterFunction(L, t, "SetPOIPosAndLookZ", &SetPOIPosAndLookZ);
    VnScriptRegisterFunction(L, t, "SetPOILookAt", &SetPOILookAt);
    VnScriptRegisterFunction(L, t, "SetPOIPosition", &SetPOIPosition);
    VnScriptRegisterFunction(L, t, "BeginPOI", &BeginPOI);
    VnScriptRegisterFunction(L, t, "LockActorCamera", &LockActorCamera);
    VnScriptRegisterFunction(L, t, "FreeActorCamera", &FreeActorCamera);
    // A second name for FreeActorCamera, so a change to that function affects scripts using either
    // name.
    VnScriptRegisterFunction(L, t, "StopPOIWait", &FreeActorCamera);
    VnScriptRegisterFunction(L, t, "DisableActorCameraCollision", &DisableActorCameraCollision);
    VnScriptRegisterFunction(L, t, "EnableActorCameraCollision", &EnableActorCameraCollision);
    VnScriptRegisterFunction(L, t, "StartCutScene", &StartCutScene);
    VnScriptRegisterFunction(L, t, "EndCutScene", &EndCutScene);
    VnScriptRegisterFunction(L, t, "GetTriggerNode", &GetTriggerNode);
    VnScriptRegisterFunction(L, t, "PlayMusic", &PlayMusic);
    VnScriptRegisterFunction(L, t, "StopMusic", &StopMusic);
    VnScriptRegisterFunction(L, t, "RunAsync", &RunAsync);
    VnScriptRegisterFunction(L, t, "GetInteractType", &GetInteractType);
    VnScriptRegisterFunction(L, t, "Start2dMode", &Start2dMode);
    VnScriptRegisterFunction(L, t, "Stop2dMode", &Stop2dMode);
    VnScriptRegisterFunction(L, t, "StartHighlight", &StartHighlight);
    VnScriptRegisterFunction(L, t, "StopHighlight", &StopHighlight);
    VnScriptRegisterFunction(L, t, "DebugPrint", &DebugPrint);
    VnScriptRegisterFunction(L, t, "ShowIntroTitle", &ShowIntroTitle);
    VnScriptRegisterFunction(L, t, "ShowEpisodeTitle", &ShowEpisodeTitle);
    VnScriptRegisterFunction(L, t, "ShowEndCredits", &ShowEndCredits);
    VnScriptRegisterFunction(L, t, "HideEndCredits", &HideEndCredits);
    VnScriptRegisterFunction(L, t, "LetterBoxOverride", &LetterBoxOverride);
    // Takes off the table pushed at the start, so the caller's stack is as it was.
    lua_pop(L, 1);
}
