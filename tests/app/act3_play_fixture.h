// What act 3's play-throughs share: the walks' fixture, the window's size and whether a piece is drawn.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnNodeCast.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/enemies/VnKrovalNodes.h"
#include "game/minigames/Halvix_MiniCircuit.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/menus/VnAdventureGame_Collectables.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarControl.h"
#include "logic/navigation/VnNavMesh.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "logic/navigation/VnNavMeshNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestActPlay.h"
#include "tests/support/engine/VnTestActWalk.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestEngineHeap.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

using namespace vn_test_act;

// The walks into act 3: the shared opening (VnTestActWalk).
class ActThreePlay : public VnTestActWalk
{};

// The walks' window is 640 by 360, a 16:9 picture. Being inline, the two constants can sit in a
// header that several test sources include.
inline constexpr uint32_t kActThreeWidth = 640;
inline constexpr uint32_t kActThreeHeight = 360;

// Tells whether the named node is switched on for rendering, going by its flag and not by the
// picture: a piece that is out of the camera's view or hidden behind another still counts as
// drawn.
inline bool Drawn(Halvix_Application& app, const char* pcName)
{
    VnNodeBase* p = Find(app, pcName);
    // A name that is not found gives false, just as a hidden piece does. A test that expects false
    // should therefore make sure by other means that the piece exists, or a misspelt name will
    // pass.
    return p && p->HasBaseFlags(VN_BF_ACTIVE_RENDER);
}
