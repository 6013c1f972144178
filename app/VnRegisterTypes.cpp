/*
 * Fills the type registry at start-up and then fixes the order of the managers in it. One function
 * calls each library's registration in a fixed sequence, and as its last step hands the name table
 * above it to the type records. The same table is open to other callers through a getter. The
 * program's entry point runs the registration before it constructs the application, and destroys
 * the records only after the application is gone.
 */
#include "app/VnRegisterTypes.h"

#include "TolvarTool/Siff/VnSiffTypes.h"
#include "anim/VnAnimTypes.h"
#include "audio/VnAudioTypes.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnTypeRecord.h"
#include "debugui/VnDebugUITypes.h"
#include "effects/VnEffectsTypes.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/enemies/VnGameEnemiesTypes.h"
#include "game/minigames/VnMiniGamesTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/ui/VnGameUiTypes.h"
#include "logic/VnLogicTypes.h"
#include "logic/navigation/VnNavigationTypes.h"
#include "particles/buffered/VnParticlesBufferedTypes.h"
#include "particles/classic/VnParticlesClassicTypes.h"
#include "physics/VnPhysicsTypes.h"
#include "platform/VnPlatformTypes.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/debugdraw/VnRenderDebugDrawTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "script/VnScriptTypes.h"

namespace
{
// The program's managers in the order they open; those of equal priority open in this order (the libraries
// register theirs each in its own order). The HUD and the menu manager are the front end's own.
const char* const kManagerOpeningOrder[] = {
    "VnFileManager",
    "VnClockManager",
    "VnInputManager",
    "VnMovieManager",
    "VnAnimationCutsceneManager",
    "VnAnimationManager",
    "VnCameraManager",
    "VnWindowManager",
    "VnTextureManager",
    "VnMaterialManager",
    "VnSceneGraphManager",
    "VnImageCaptureManager",
    "VnAreaManager",
    "VnEntityManager",
    "VnParticleManager",
    "VnVParticleManager",
    "VnTolvarToolManager",
    "VnSfxManager",
    "VnAudioManager",
    "VnPVSManager",
    "VnLightManager",
    "VnPhysicsManager",
    "VnFolderManager",
    "VnNavMeshManager",
    "VnScriptManager",
    "VnTimelineManager",
    "VnTriggerVolumeManager",
    "VnAIManager",
    "VnGadgetManager",
    "VnPrimManager",
    "VnDebugManager",
    "VnPortalManager",
    "VnProjectorManager",
    "VnPostProcessManager",
    "VnMayaParticleManager",
    "VnSplineManager",
    "VnBlitManager",
    "VnWorkspaceManager",
    "VnProjectManager",
    "VnSgManager",
    "VnRampManager",
    "VnMessageManager",
    "VnTemplateManager",
    "VnPackFileManager",
    "VnSaveDataManager",
    "VnLuaScriptManager",
    "VnAdventureGame_InteractablesManager",
    "VnAdventureGame_ObjectivesManager",
    "VnShadowManager",
    "VnAdventureGameManager",
    "VnAdventureGame_NarrativeManager",
    "VnAdventureGame_InventoryManager",
    "VnAdventureGame_CollectablesManager",
    "VnAdventureGame_PauseManager",
    "VnAdventureGame_DecisionManager",
    "VnAdventureGame_MiniGameManager",
    // The debug overlay's own priority, 10000, puts it here.
    "VnROSManager",
    "VnAdventureGame_OverlayManager",
    "VnThreadManager",
};
} // namespace

// The table has no null at its end, so a caller must stop at the count. The count comes from the
// array itself: 59 names of 8 bytes each give 472 / 8 = 59, and a name added to the table needs no
// other change here. The pointer refers to static data, which the caller must not free.
const char* const* VnGetManagerOpeningOrder(int& rCount)
{
    rCount = static_cast<int>(sizeof(kManagerOpeningOrder) / sizeof(kManagerOpeningOrder[0]));
    return kManagerOpeningOrder;
}

void VnRegisterAllTypes()
{
    VnRegisterCoreTypes();
    VnRegisterPlatformTypes();
    VnRegisterRenderCoreTypes();
    VnRegisterRenderMaterialsTypes();
    VnRegisterRenderSceneTypes();
    VnRegisterRenderDebugDrawTypes();
    VnRegisterSiffTypes();
    VnRegisterAnimTypes();
    VnRegisterPhysicsTypes();
    VnRegisterAudioTypes();
    VnRegisterLogicTypes();
    VnRegisterNavigationTypes();
    VnRegisterParticlesClassicTypes();
    VnRegisterParticlesBufferedTypes();
    VnRegisterEffectsTypes();
    VnRegisterScriptTypes();
    // The address of the instance pointer is passed, not its value: no application exists yet at
    // this point, and through the address the actors' code can read whatever the pointer holds
    // later. The enemies' registration below gets the same address.
    VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
    VnRegisterGameRulesTypes();
    VnRegisterGameUiTypes();
    VnRegisterGameEnemiesTypes(&VnAdventureGameManager::ms_pInstance);
    VnRegisterMiniGamesTypes();
    VnRegisterDebugUITypes();
    int iCount = 0;
    const char* const* apcOrder = VnGetManagerOpeningOrder(iCount);
    // This comes after all the registrations above, because it orders by name the managers they
    // have put in the registry. A library registered below this line would bring its managers in
    // after the ordering was done.
    VnTypeRecord::OrderManagerRegistration(apcOrder, iCount);
}
