#include "app/VnRegisterTypes.h"

#include "TolvarTool/Siff/VnSiffTypes.h"
#include "anim/VnAnimTypes.h"
#include "audio/VnAudioTypes.h"
#include "core/VnCoreTypes.h"
#include "debugui/VnDebugUITypes.h"
#include "effects/VnEffectsTypes.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/enemies/VnGameEnemiesTypes.h"
#include "game/minigames/VnMiniGamesTypes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnGameRulesTypes.h"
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
    VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
    VnRegisterGameRulesTypes();
    VnRegisterGameEnemiesTypes(&VnAdventureGameManager::ms_pInstance);
    VnRegisterMiniGamesTypes();
    VnRegisterDebugUITypes();
}
