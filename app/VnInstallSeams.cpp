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
#include <span>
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
#include "game/rules/VnActorServiceProviders.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnActorOverlayProviders.h"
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
#include "script/VnScriptGameServices.h"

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

// The episode the game manager plays; -1 while there is no game.
int GameEpisode()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    return pGame ? pGame->GetEpisode() : -1;
}

// What the timeline events and the cut-scenes ask of the game above them.
class VnProgramLogicServices : public VnLogicGameServices, public VnCutSceneHost
{
public:
    // --- game ---
    // The camera cut has already given the view the default camera; the game's spring camera goes behind the player.
    void ResetPlayerCamera(int iSnap) override
    {
        if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->Camera().Reset(iSnap);
    }
    int GetEpisode() override { return GameEpisode(); }

    // --- cut-scenes ---
    int IsReturnToMenusPending() override
    {
        VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
        return pGame && pGame->GetActLife().IsLeaving();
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

// The level logic's events on an actor: the actor node does them itself.
class VnProgramActorServices : public VnLogicActorServices
{
public:
    // --- level logic's events on an actor ---
    // A spoken line: the actor speaks it itself (its recording, lip-sync and
    // subtitle), with the event's time and lip-sync fades.
    void SayLine(VnNodeBase* pActor, const char* pcLine, float fDuration, float fLeadIn, float fLeadOut) override
    {
        if (auto* p = VnNodeAs<VnSgActorNode>(pActor))
            p->Dialogue().SayLine(VnString(pcLine ? pcLine : ""), fDuration, fLeadIn, fLeadOut);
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
    int GetEpisode() override { return GameEpisode(); }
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
    {"VnActorPlayer", "the game manager (game/rules: VnGetRulesActorPlayer), for the whole run", VN_SEAM_INSTALLED},
    {"VnActorActRules", "the game manager (game/rules: VnGetRulesActorActRules), for the whole run", VN_SEAM_INSTALLED},
    {"VnActorDialogueRules", "the game manager (game/rules: VnGetRulesActorDialogueRules), for the whole run",
     VN_SEAM_INSTALLED},
    {"VnActorOptions", "the game manager (game/rules: VnGetRulesActorOptions), for the whole run", VN_SEAM_INSTALLED},
    {"VnActorInteractables", "the interactables (game/rules: VnGetRulesActorInteractables), for the whole run",
     VN_SEAM_INSTALLED},
    {"VnActorNarration", "the narrative manager (game/rules: VnGetRulesActorNarration), for the whole run",
     VN_SEAM_INSTALLED},
    {"VnActorHud", "the HUD manager (game/ui: VnGetUiActorHud), for the whole run", VN_SEAM_INSTALLED},
    {"VnActorInventoryScreen", "the inventory ring (game/ui: VnGetUiActorInventoryScreen), for the whole run",
     VN_SEAM_INSTALLED},
    {"VnActorScreens", "the collections, pause and decision screens (game/ui: VnGetUiActorScreens), for the whole run",
     VN_SEAM_INSTALLED},
    {"VnActorMiniGames", "the mini-game manager (game/minigames: VnGetMiniGamesForActors), for the whole run",
     VN_SEAM_INSTALLED},
    {"VnActorScriptHost", "the script manager (script: VnGetScriptActorHost), for the whole run", VN_SEAM_INSTALLED},
    {"VnActorDialogueServices",
     "the game manager's episode (here), for the whole run; the subtitles are logged until the narrative manager "
     "exists",
     VN_SEAM_INSTALLED},
    {"VnActHost", "Halvix_Application (app): the act's level, for the whole run", VN_SEAM_INSTALLED},
    {"VnGameScreenServices", "VnFrontEnd (game/ui), while it exists", VN_SEAM_INSTALLED},
    {"VnGameOverlayScreen", "VnFrontEnd (game/ui), while it exists", VN_SEAM_INSTALLED},
    {"VnGameNotices", "VnFrontEnd (game/ui), while it exists", VN_SEAM_INSTALLED},
    {"VnGameScreenManagers", "VnFrontEnd (game/ui), while it exists", VN_SEAM_INSTALLED},
    {"VnGameCollectionsScreen", "VnFrontEnd (game/ui), while it exists", VN_SEAM_INSTALLED},
    {"VnGameScriptServices", "VnScriptGameServices (script), while the script manager is open", VN_SEAM_INSTALLED},
    {"VnFrontEndScriptServices", "VnScriptGameServices (script), while the script manager is open", VN_SEAM_INSTALLED},
    {"VnHudRadarTargetServices", "VnEnemyRadarTargets (game/enemies: the vines), for the whole run", VN_SEAM_INSTALLED},
    {"VnMiniGameScriptServices", "VnScriptGameServices (script), while the script manager is open", VN_SEAM_INSTALLED},
    {"VnNarrativeDisplayFactory", "VnNarrativeDisplayMaker (game/ui), for the whole run", VN_SEAM_INSTALLED},
    {"VnKrovalSpeechFactory", "VnKrovalSpeechMaker (game/enemies), for the whole run", VN_SEAM_INSTALLED},
};

// The registry's seams, each named as the library services are, with its test for an installed provider.
const VnLibraryServiceEntry g_aRegistrySeams[] = {
#define VN_SEAM_ENTRY(Interface, Name) {#Name, &VnSeams::Has##Name},
    VN_SEAM_LIST(VN_SEAM_ENTRY)
#undef VN_SEAM_ENTRY
};

const VnSeamRow* FindRow(std::span<const VnSeamRow> rows, const char* pcName)
{
    for (const VnSeamRow& row : rows)
        if (std::strcmp(row.pcSeam, pcName) == 0) return &row;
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

// Each provided name (a seam, a library service) against its table, both ways: every name has its row in the
// right state, and every row names something provided. A row of nothing provided is reported as "The seam table
// names <pcRowKind>"<row>", <pcNotProvided>".
void CheckTable(const char* pcKind, std::span<const VnLibraryServiceEntry> provided, std::span<const VnSeamRow> rows,
                const char* pcRowKind, const char* pcNotProvided, std::vector<std::string>& problems)
{
    for (const VnLibraryServiceEntry& e : provided)
        CheckOne(pcKind, e.pcName, e.pfnHasProvider(), FindRow(rows, e.pcName), problems);
    for (const VnSeamRow& row : rows) {
        bool bKnown = false;
        for (const VnLibraryServiceEntry& e : provided) bKnown = bKnown || std::strcmp(e.pcName, row.pcSeam) == 0;
        if (!bKnown)
            problems.push_back(std::string("The seam table names ") + pcRowKind + "\"" + row.pcSeam + "\", " +
                               pcNotProvided);
    }
}
} // namespace

std::vector<std::string> VnCheckSeams()
{
    std::vector<std::string> problems;
    CheckTable("seam", g_aRegistrySeams, g_aSeamTable, "", "which the seam registry does not have", problems);
    CheckTable("library service", VnGetLibraryServices(), g_aLibraryServiceTable, "the library service ",
               "which no library declares", problems);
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
    VnActorServiceProviders actors;
    actors.pPlayer = &VnGetRulesActorPlayer();
    actors.pActRules = &VnGetRulesActorActRules();
    actors.pDialogue = &VnGetRulesActorDialogueRules();
    actors.pOptions = &VnGetRulesActorOptions();
    actors.pInteractables = &VnGetRulesActorInteractables();
    actors.pNarration = &VnGetRulesActorNarration();
    actors.pHud = &VnGetUiActorHud();
    actors.pInventory = &VnGetUiActorInventoryScreen();
    actors.pScreens = &VnGetUiActorScreens();
    actors.pMiniGames = &VnGetMiniGamesForActors();
    actors.pScriptHost = &VnGetScriptActorHost();
    VnInstallActorServices(actors);
    VnActorDialogueServices::Set(&g_programDialogueServices);
    VnLogicActorServices::Set(&g_programActorServices);
    VnHudRadarTargetServices::Set(&g_enemyRadarTargets);
    VnNarrativeDisplayFactory::Set(&g_narrativeDisplayMaker);
    VnKrovalSpeechFactory::Set(&g_krovalSpeechMaker);
    VnSetImageCaptureRenderer(&VnGetDebugCaptureRenderer());
    VnPortalManager::SetProgramViewSink(&VnGetPortalWindowSink());
}
