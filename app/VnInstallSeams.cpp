// Every seam and its provider in this program: the table below, checked
// against the registry (VN_SEAM_LIST) and the library service interfaces
// (VnLibraryServices.h) after start-up (VnCheckSeams). A provider that lives as
// long as the program is installed here; one that exists only while its manager
// is open installs itself when it opens and takes itself out when it closes
// (managers are created from their type records as the application starts,
// after this runs). Until a provider is installed, the seam's own do-nothing
// operations stand in. VnAnimatorAccess is implemented by each animator node and
// reached through it.
#include "app/VnInstallSeams.h"

#include "app/VnPortalWindowSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "anim/VnCutSceneManager.h"
#include "audio/VnDefAudioNode.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnLibraryServices.h"
#include "core/seams/VnLoadServices.h"
#include "core/seams/VnSeams.h"
#include "game/actors/VnActorDialogue.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/enemies/VnEnemyRadarTargets.h"
#include "game/enemies/VnKrovalSpeechController.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_Inventory.h"
#include "game/ui/overlays/VnAdventureGame_NarrativeDisplay.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "logic/VnLogicSeams.h"
#include "logic/VnSoundEvents.h"
#include "platform/application/VnApplication.h"
#include "platform/capture/VnImageCaptureManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugCaptureRenderer.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"

namespace
{
// Node files and windows named by workspace and project records go to the
// window manager that is open at the time (none: they stay unattached).
class VnProgramLoadServices : public VnLoadServices
{
public:
    VnNodeBase* GetDefaultWindow() override
    {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        return pWindows ? pWindows->GetDefaultWindow() : nullptr;
    }
    void AddLoadedWindow(VnNodeBase* pNode) override
    {
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        auto* pWindow = VnNodeAs<VnSgWindowNode>(pNode);
        if (!pWindows || !pWindow) return;
        VnNodeRef camera;
        if (VnCameraManager* pCameras = VnCameraManager::GetInstance())
            pCameras->FindSgNodeByName(camera, "VnDefaultCamera");
        pWindow->SetActiveCamera(VnNodeAs<VnSgCameraNode>(camera.Get()));
        pWindows->AddWindow(pWindow);
    }
};
VnProgramLoadServices g_programLoadServices;
// The narrative manager's subtitle screen comes from the screens library.
VnNarrativeDisplayMaker g_narrativeDisplayMaker;
VnKrovalSpeechMaker g_krovalSpeechMaker;

// What the timeline events and the cut-scenes ask of the game above them.
class VnProgramLogicServices : public VnLogicGameServices, public VnCutSceneHost
{
public:
    // --- game ---
    // The camera cut has already given the view the default camera; the game's spring camera goes behind the player.
    void ResetPlayerCamera(int iSnap) override
    {
        if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->ResetPlayerCamera(iSnap);
    }
    int GetEpisode() override
    {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        return pGame ? pGame->GetEpisode() : -1;
    }

    // --- cut-scenes ---
    int IsReturnToMenusPending() override
    {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        return pGame && pGame->IsReturnToMenusPending();
    }
    VnNodeBase* GetActorEntity(VnNodeBase* pActor) override
    {
        auto* p = VnNodeAs<VnSgActorNode>(pActor);
        return p ? p->m_Entity.Get() : nullptr;
    }
    VnString GetAudioFilename(VnNodeBase* pAudio) override
    {
        auto* pDefinition = VnNodeAs<VnDefAudioNode>(pAudio);
        return pDefinition ? pDefinition->GetAudioFilename() : VnString();
    }
    void SetAudioCategory(VnNodeBase* pAudio, uint32_t uiCategory) override
    {
        if (auto* pDefinition = VnNodeAs<VnDefAudioNode>(pAudio)) pDefinition->m_data.m_uiCategory = uiCategory;
    }
};
VnProgramLogicServices g_programLogicServices;

// What a provider answers from a manager that opens and closes with the
// program: the manager's answer while it exists, the fallback before and after.
template <class Manager, class Answer, class Ask>
Answer AskManager(Answer fallback, Ask ask)
{
    Manager* p = Manager::GetInstance();
    return p ? static_cast<Answer>(ask(*p)) : fallback;
}
// What a provider hands on to such a manager (nothing while it does not exist).
template <class Manager, class Tell>
void TellManager(Tell tell)
{
    if (Manager* p = Manager::GetInstance()) tell(*p);
}
using Game = VnAdventureGameManager;
using Hud = VnAdventureGame_HudManager;

// What the game above the actors gives them: the player and the controlled
// actor (the game manager keeps them), the game
// manager's dialogue switches, the HUD's prompt and stealth icon, and the
// script host's reporter and calls, the interactables' focus data and the narration.
// Two answers stay the interface's own: IsDialogueBlocked ("not blocked"), as
// nothing in the game sets a dialogue block, and PassControlToScreen (nothing
// to hand over), as the inventory ring, the pause menu and the decisions read
// the input devices themselves every frame: a copy of the player's control
// record would have no reader.
class VnProgramActorServices : public VnActorGameServices, public VnLogicActorServices
{
public:
    // --- the game manager ---
    void SetControlledActor(VnNodeBase* pActor) override
    {
        TellManager<Game>([&](Game& g) { g.SetControlledActor(VnNodeAs<VnSgActorNode>(pActor)); });
    }
    void SetPlayerActor(VnNodeBase* pActor) override
    {
        TellManager<Game>([&](Game& g) { g.SetPlayerActor(VnNodeAs<VnSgActorNode>(pActor)); });
    }
    VnNodeBase* GetPlayerActor() override
    {
        return AskManager<Game, VnNodeBase*>(nullptr, [](Game& g) { return g.GetPlayerActor(); });
    }
    VnNodeBase* GetControlledActor() override
    {
        return AskManager<Game, VnNodeBase*>(nullptr, [](Game& g) { return g.GetControlledActor(); });
    }
    int GetHighestAlertLevel() override
    {
        return AskManager<Game, int>(0, [](Game& g) { return g.GetHighestAlertLevel(); });
    }
    void ResetPlayerCamera(int iSnap) override
    {
        if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->ResetPlayerCamera(iSnap);
    }
    bool IsMouseXInverted() override
    {
        return AskManager<Game, bool>(false, [](Game& g) { return g.GetOptions().GetInvertMouseX() != 0; });
    }
    bool IsMouseYInverted() override
    {
        return AskManager<Game, bool>(false, [](Game& g) { return g.GetOptions().GetInvertMouseY() != 0; });
    }
    int GetMouseSensitivity() override
    {
        return AskManager<Game, int>(2, [](Game& g) { return g.GetOptions().GetMouseSensitivity(); });
    }
    bool IsReturningToMenus() override
    {
        return AskManager<Game, bool>(false, [](Game& g) { return g.IsReturnToMenusPending(); });
    }
    bool IsDialogueEnabled() override
    {
        return AskManager<Game, bool>(true, [](Game& g) { return g.IsDialogueEnabled(); });
    }
    void SetDialogueEnabled(bool bOn) override
    {
        TellManager<Game>([&](Game& g) { g.SetDialogueEnabled(bOn); });
    }
    float GetDialogueCooldown() override
    {
        return AskManager<Game, float>(0.0f, [](Game& g) { return g.GetDialogueCooldown(); });
    }
    void SetDialogueCooldown(float fSeconds) override
    {
        TellManager<Game>([&](Game& g) { g.SetDialogueCooldown(fSeconds); });
    }
    // --- the screens (the inventory ring and the collections screen join them when they land) ---
    bool IsPauseMenuOpen() override
    {
        VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance();
        return p && p->IsMenuShown();
    }
    bool IsDecisionActive() override
    {
        VnAdventureGame_DecisionManager* p = VnAdventureGame_DecisionManager::GetInstance();
        return p && p->IsStarted();
    }
    bool IsMiniGameActive() override
    {
        VnAdventureGame_MiniGameManager* p = VnAdventureGame_MiniGameManager::GetInstance();
        return p && p->GetActiveGame();
    }
    void OpenPauseMenu(VnNodeBase* pActor, bool bOpen) override
    {
        if (VnAdventureGame_PauseManager* p = VnAdventureGame_PauseManager::GetInstance())
            p->OpenPauseMenu(pActor, bOpen ? 1 : 0);
    }
    void OnActorLeaving(VnNodeBase* pActor) override
    {
        if (VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance())
            p->OnActorLeaving(pActor);
    }
    // --- the inventory ring ---
    std::unique_ptr<VnActorInventory> CreateInventory() override
    {
        return std::make_unique<VnAdventureGame_Inventory>();
    }
    std::unique_ptr<VnActorObjectives> CreateObjectives() override
    {
        return std::make_unique<VnAdventureGame_ActorObjectives>();
    }
    bool IsInventoryOpen() override
    {
        VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance();
        return p && p->IsInventoryOpen();
    }
    bool IsCollectionsOpen() override { return VnAdventureGame_Collectables::IsOpen(); }
    void OpenInventory(VnNodeBase* pNode, VnNodeBase* pFocus, bool bOpen) override
    {
        auto* pActor = VnNodeAs<VnSgActorNode>(pNode);
        VnAdventureGame_InventoryManager* pManager = VnAdventureGame_InventoryManager::GetInstance();
        if (!pActor || !pManager || !pActor->GetInventory()) return;
        pActor->GetInventory()->SetTarget(pFocus);
        pManager->OpenInventory(pActor, bOpen ? 1 : 0);
    }
    void CloseInventoryNow() override
    {
        if (VnAdventureGame_InventoryManager* p = VnAdventureGame_InventoryManager::GetInstance()) p->CloseInventory(1);
    }
    void OpenCollections(int iSource, bool bOpen) override
    {
        if (VnAdventureGame_CollectablesManager* p = VnAdventureGame_CollectablesManager::GetInstance())
            p->OpenCollections(iSource, bOpen ? 1 : 0);
    }
    // --- the HUD ---
    void ShowClimbPrompt(bool bShow) override
    {
        if (VnAdventureGame_HudManager* pHud = VnAdventureGame_HudManager::GetInstance())
            pHud->ShowClimbPrompt(bShow ? 1 : 0);
    }
    void ShowStealthIcon(bool bOn) override
    {
        TellManager<Hud>([&](Hud& h) { h.ShowStealthIcon(bOn); });
    }
    // The alert level is the icon's colour (0 green, 1 amber, 2 red); the HUD plays no colour for any other value.
    void SetHudAlertValue(int iLevel) override
    {
        TellManager<Hud>([&](Hud& h) { h.GetHud().m_uiAlertColour = static_cast<uint32_t>(iLevel); });
    }
    void SetInteractType(int iType) override
    {
        TellManager<Hud>([&](Hud& h) { h.GetHud().SetInteractType(iType); });
    }
    void ShowInteractPrompt(int iAnimate, bool bShow) override
    {
        TellManager<Hud>([&](Hud& h) { h.GetHud().ShowInteractPrompt(iAnimate ? 0 : 1, bShow ? 1 : 0); });
    }
    uint32_t GetHudFlags() override
    {
        return AskManager<Hud, uint32_t>(0, [](Hud& h) { return h.GetHudFlags(); });
    }
    void SetHudFlags(uint32_t uiFlags) override
    {
        TellManager<Hud>([&](Hud& h) { h.SetHudFlags(uiFlags); });
    }
    // --- the interactables ---
    bool IsHighlightModeOn() override
    {
        VnAdventureGame_InteractablesManager* p = VnAdventureGame_InteractablesManager::GetInstance();
        return p && p->IsHighlightMode();
    }
    bool IsInteractOverlayOn() override
    {
        VnAdventureGame_InteractablesManager* p = VnAdventureGame_InteractablesManager::GetInstance();
        return p && p->Is2dMode();
    }
    bool HasInteractMessage(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        const VnDefInteractableNode* pDef = p ? p->GetInteractableDefinition() : nullptr;
        return pDef && pDef->m_interactMessage.m_uiDestination != VN_EVENT_DEST_NONE;
    }
    void SendInteractMessage(VnNodeBase* pInteractable) override
    {
        if (auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable)) p->SendInteractMessage();
    }
    bool GetFocusPoint(VnNodeBase* pInteractable, VnVector4& out) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        if (!p) return false;
        out = p->GetWorldPosition();
        out.w = 0.0f;
        return true;
    }
    VnNodeBase* GetGlowOverrideEntity(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        return p ? p->m_glowShapeOverride.Get() : nullptr;
    }
    bool IsOnlyGlowTopEntity(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        return p && p->m_uiOnlyGlowTopEntity != 0;
    }
    bool GetHighlightColour(VnNodeBase* pInteractable, VnVector4& out) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        const VnDefInteractableNode* pDef = p ? p->GetInteractableDefinition() : nullptr;
        if (!pDef) return false;
        out = pDef->m_vHighlightColour;
        return true;
    }
    int GetPromptInteractType(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        const VnDefInteractableNode* pDef = p ? p->GetInteractableDefinition() : nullptr;
        if (!pDef || pDef->m_interactMessage.m_uiDestination == VN_EVENT_DEST_NONE) return -1;
        return static_cast<int>(pDef->m_uiInteractType);
    }
    VnVector4 GetLookAtOffset(VnNodeBase* pInteractable) override
    {
        auto* p = VnNodeAs<VnSgInteractableNode>(pInteractable);
        return p ? VnVector4(p->m_vLookAtOffset.x, p->m_vLookAtOffset.y, p->m_vLookAtOffset.z, 0.0f)
                 : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
    void SkipAllSubtitles() override
    {
        if (VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance())
            p->SkipAllSubtitles();
    }
    bool IsSubtitleActive(int iSlot) override { return VnAdventureGame_NarrativeManager::IsSubtitleActive(iSlot) != 0; }
    void SkipSubtitle(int iSlot) override
    {
        if (VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance())
            p->SkipSubtitle(iSlot);
    }

    void OnPlayerDeath() override
    {
        if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->GetActLife().Die();
    }
    // --- the script host ---
    void ReportScriptError(const char* pcText) override { VnLuaScriptManager::ReportScriptError("%s", pcText); }
    int CallScriptFunction(VnNodeBase* pScriptNode, const char* pcFunction, int iReport) override
    {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(pScriptNode);
        return pScript && pcFunction && pScript->CallScriptFunction(pcFunction, iReport) ? 1 : 0;
    }

    // --- level logic's events on an actor ---
    // A spoken line: the actor speaks it itself (its recording, lip-sync and
    // subtitle), with the event's time and lip-sync fades.
    void SayLine(VnNodeBase* pActor, const char* pcLine, float fDuration, float fLeadIn, float fLeadOut) override
    {
        if (auto* p = VnNodeAs<VnSgActorNode>(pActor))
            p->SayLine(VnString(pcLine ? pcLine : ""), fDuration, fLeadIn, fLeadOut);
    }
    void Teleport(VnNodeBase* pActor, VnNodeBase* pTransform) override
    {
        if (auto* p = VnNodeAs<VnSgActorNode>(pActor)) p->Teleport(pTransform);
    }
    void SetTarget(VnNodeBase* pActor, VnNodeBase* pTarget) override
    {
        if (auto* p = VnNodeAs<VnSgActorNode>(pActor)) p->SetTarget(pTarget);
    }
    void SetMoveTime(VnNodeBase* pActor, float fSeconds) override
    {
        if (auto* p = VnNodeAs<VnSgActorNode>(pActor)) p->SetMoveTime(fSeconds);
    }
    void SetBehaviour(VnNodeBase* pActor, const char* pcName) override
    {
        if (auto* p = VnNodeAs<VnSgActorNode>(pActor)) p->SetBehaviour(pcName);
    }
};
VnProgramActorServices g_programActorServices;

VnEnemyRadarTargets g_enemyRadarTargets;

// The actors' spoken lines: the episode whose script data holds the recordings.
class VnProgramDialogueServices : public VnActorDialogueServices
{
public:
    int GetEpisode() override
    {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        return pGame ? pGame->GetEpisode() : -1;
    }
    bool IsSpeechIdIgnored(int iNumber) override
    {
        VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance();
        return p && p->IsSpeechIdIgnored(iNumber);
    }
    // An actor's line with its recording is spoken dialogue: the profile's subtitle option decides whether it
    // shows. A line without one (flag 0) is the only way the player gets it: shown always, in light blue.
    int AddSubtitle(const char* pcText, float fReveal, float fSeconds, VnNodeBase* pActor, bool bSound) override
    {
        VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance();
        if (!p) return VnActorDialogueServices::AddSubtitle(pcText, fReveal, fSeconds, pActor, bSound);
        return p->AddSubtitle(pcText, fReveal, fSeconds, pActor, bSound ? 1 : 0);
    }
};
VnProgramDialogueServices g_programDialogueServices;

enum VnSeamState
{
    VN_SEAM_INSTALLED,   // a provider is installed once the program has started
    VN_SEAM_DEFAULT_ONLY // none is installed: the calling library's own default answers (tests install fakes)
};

struct VnSeamRow
{
    const char* pcSeam;
    const char* pcProvider;
    VnSeamState eState;
};

// The registry's seams, in its order.
const VnSeamRow g_aSeamTable[] = {
    {"Time", "VnClockManager (platform), while it is open", VN_SEAM_INSTALLED},
    {"Frame", "VnApplication (platform), while its managers are open", VN_SEAM_INSTALLED},
    {"XmlDocuments", "VnApplication's VnPlatformXmlServices, while its managers are open", VN_SEAM_INSTALLED},
    {"AttributePaths", "VnProjectManager (platform), while it is open", VN_SEAM_INSTALLED},
    {"AttributeTracks", "VnThreadManager (platform), while it is open", VN_SEAM_INSTALLED},
    {"FileNodes",
     "none: a node file's objects are each made on their own (never used in place in the file's image), so a "
     "node from a file is deleted as any other and there is no image to take it back",
     VN_SEAM_DEFAULT_ONLY},
    {"Resources",
     "VnTextureManager (render/materials), while it is open; other kinds go on to the provider "
     "installed before it",
     VN_SEAM_INSTALLED},
    {"DebugLines", "VnDebugManager (render/debugdraw), from its opening", VN_SEAM_INSTALLED},
    {"Lights", "VnLightManager (render/scene), while it is open", VN_SEAM_INSTALLED},
    {"Projectors", "VnProjectorManager (render/scene), while it is open", VN_SEAM_INSTALLED},
    {"Cameras", "VnCameraManager (render/core), while it is open", VN_SEAM_INSTALLED},
    {"CameraWindows",
     "VnWindowManagerBase (render/core), while it is open; otherwise the cameras' fallback "
     "(render/core: the display settings' sizes)",
     VN_SEAM_INSTALLED},
    {"Windows", "VnWindowManagerBase (render/core), while it is open", VN_SEAM_INSTALLED},
    {"Overlay", "VnROSManager (debugui), while it is open", VN_SEAM_INSTALLED},
    {"Textures", "VnTextureManager (render/materials), while it is open", VN_SEAM_INSTALLED},
    {"Materials", "VnMaterialManager (render/materials), while it is open", VN_SEAM_INSTALLED},
    {"MaterialLinks",
     "the entity links (render/scene), while the entity manager is open; otherwise the default "
     "links of render/materials",
     VN_SEAM_INSTALLED},
    {"MeshMaterials", "none: the plain binder of render/scene answers", VN_SEAM_DEFAULT_ONLY},
    {"SceneRender", "VnEntityManager (render/scene), while it is open", VN_SEAM_INSTALLED},
    {"Effects", "VnSfxManager (effects), while it is open", VN_SEAM_INSTALLED},
    {"Prims", "VnPrimManager (render/debugdraw), from its opening", VN_SEAM_INSTALLED},
    {"AudioListener", "VnAudioManagerBase (audio), while it is open", VN_SEAM_INSTALLED},
    {"ParticleFrames",
     "none: the buffered-particle manager keeps no frame list (each system turns its render buffers over in its own "
     "late update), so the frame flip has nothing to call",
     VN_SEAM_DEFAULT_ONLY},
    {"Shaders", "VnShaderCache (render/materials), while the material manager is open", VN_SEAM_INSTALLED},
    {"Loading", "the window manager, through VnProgramLoadServices (here), for the whole run", VN_SEAM_INSTALLED},
    {"EntityFrame", "the shadow and visibility-set managers (render/scene), while they are open", VN_SEAM_INSTALLED},
};

// The library service interfaces: a lower library's interface that a higher one provides.
const VnSeamRow g_aLibraryServiceTable[] = {
    {"VnLogicGameServices", "the game manager's episode (here), for the whole run", VN_SEAM_INSTALLED},
    {"VnCutSceneHost", "the game manager, actors and sound definitions (here), for the whole run", VN_SEAM_INSTALLED},
    {"VnLogicActorServices", "the actors (here), for the whole run", VN_SEAM_INSTALLED},
    {"VnActorGameServices", "the game manager, HUD and script host (here), for the whole run", VN_SEAM_INSTALLED},
    {"VnActorDialogueServices",
     "the game manager's episode (here), for the whole run; the subtitles are logged until the narrative manager "
     "exists",
     VN_SEAM_INSTALLED},
    {"VnActHost", "Halvix_Application (app): the act's level, for the whole run", VN_SEAM_INSTALLED},
    {"VnGameScreenServices", "VnFrontEnd (game/ui), while it exists", VN_SEAM_INSTALLED},
    {"VnGameScriptServices", "VnScriptGameServices (script), while the script manager is open", VN_SEAM_INSTALLED},
    {"VnFrontEndScriptServices", "VnScriptGameServices (script), while the script manager is open", VN_SEAM_INSTALLED},
    {"VnHudRadarTargetServices", "VnEnemyRadarTargets (game/enemies: the vines), for the whole run", VN_SEAM_INSTALLED},
    {"VnMiniGameScriptServices", "VnScriptGameServices (script), while the script manager is open", VN_SEAM_INSTALLED},
    {"VnNarrativeDisplayFactory", "VnNarrativeDisplayMaker (game/ui), for the whole run", VN_SEAM_INSTALLED},
    {"VnKrovalSpeechFactory", "VnKrovalSpeechMaker (game/enemies), for the whole run", VN_SEAM_INSTALLED},
};

const char* const g_apcRegistrySeams[] = {
#define VN_SEAM_NAME(Interface, Name) #Name,
    VN_SEAM_LIST(VN_SEAM_NAME)
#undef VN_SEAM_NAME
};

bool (*const g_apfnRegistryHas[])() = {
#define VN_SEAM_HAS(Interface, Name) &VnSeams::Has##Name,
    VN_SEAM_LIST(VN_SEAM_HAS)
#undef VN_SEAM_HAS
};

const VnSeamRow* FindRow(const VnSeamRow* pRows, size_t uiCount, const char* pcName)
{
    for (size_t i = 0; i < uiCount; ++i)
        if (std::strcmp(pRows[i].pcSeam, pcName) == 0) return &pRows[i];
    return nullptr;
}

void CheckOne(const char* pcKind, const char* pcName, bool bInstalled, const VnSeamRow* pRow,
              std::vector<std::string>& problems)
{
    char ac[512];
    if (!pRow) {
        std::snprintf(ac, sizeof(ac), "The %s \"%s\" has no row in the seam table (app/VnInstallSeams.cpp)", pcKind,
                      pcName);
        problems.emplace_back(ac);
    } else if (pRow->eState == VN_SEAM_INSTALLED && !bInstalled) {
        std::snprintf(ac, sizeof(ac), "The %s \"%s\" has a provider (%s) but none is installed", pcKind, pcName,
                      pRow->pcProvider);
        problems.emplace_back(ac);
    } else if (pRow->eState != VN_SEAM_INSTALLED && bInstalled) {
        std::snprintf(ac, sizeof(ac), "The %s \"%s\" has a provider installed, but the seam table says: %s", pcKind,
                      pcName, pRow->pcProvider);
        problems.emplace_back(ac);
    }
}
} // namespace

std::vector<std::string> VnCheckSeams()
{
    std::vector<std::string> problems;
    const size_t uiSeams = sizeof(g_apcRegistrySeams) / sizeof(g_apcRegistrySeams[0]);
    const size_t uiRows = sizeof(g_aSeamTable) / sizeof(g_aSeamTable[0]);
    for (size_t i = 0; i < uiSeams; ++i)
        CheckOne("seam", g_apcRegistrySeams[i], g_apfnRegistryHas[i](),
                 FindRow(g_aSeamTable, uiRows, g_apcRegistrySeams[i]), problems);
    for (size_t i = 0; i < uiRows; ++i) {
        bool bKnown = false;
        for (size_t j = 0; j < uiSeams; ++j)
            bKnown = bKnown || std::strcmp(g_aSeamTable[i].pcSeam, g_apcRegistrySeams[j]) == 0;
        if (!bKnown)
            problems.push_back(std::string("The seam table names \"") + g_aSeamTable[i].pcSeam +
                               "\", which the seam registry does not have");
    }
    const size_t uiServiceRows = sizeof(g_aLibraryServiceTable) / sizeof(g_aLibraryServiceTable[0]);
    const std::vector<VnLibraryServiceEntry>& services = VnGetLibraryServices();
    for (const VnLibraryServiceEntry& e : services)
        CheckOne("library service", e.pcName, e.pfnHasProvider(),
                 FindRow(g_aLibraryServiceTable, uiServiceRows, e.pcName), problems);
    for (size_t i = 0; i < uiServiceRows; ++i) {
        bool bKnown = false;
        for (const VnLibraryServiceEntry& e : services)
            bKnown = bKnown || std::strcmp(e.pcName, g_aLibraryServiceTable[i].pcSeam) == 0;
        if (!bKnown)
            problems.push_back(std::string("The seam table names the library service \"") +
                               g_aLibraryServiceTable[i].pcSeam + "\", which no library declares");
    }
    // Installed inside the renderer's own library, outside both registries.
    if (!VnGetImageCaptureRenderer()) problems.emplace_back("The image capture renderer is not installed");
    return problems;
}

void VnInstallSeams(VnApplication&)
{
    // The program starts from the stand-ins; providers for the whole run are
    // added here as the subsystems that give them are built.
    VnSeams::ResetAll();
    VnSeams::SetLoading(&g_programLoadServices);
    VnLogicGameServices::Set(&g_programLogicServices);
    VnCutSceneHost::Set(&g_programLogicServices);
    VnActorGameServices::Set(&g_programActorServices);
    VnActorDialogueServices::Set(&g_programDialogueServices);
    VnLogicActorServices::Set(&g_programActorServices);
    VnHudRadarTargetServices::Set(&g_enemyRadarTargets);
    VnNarrativeDisplayFactory::Set(&g_narrativeDisplayMaker);
    VnKrovalSpeechFactory::Set(&g_krovalSpeechMaker);
    VnSetImageCaptureRenderer(&VnGetDebugCaptureRenderer());
    VnPortalManager::SetProgramViewSink(&VnGetPortalWindowSink());
}
