// The actor's collision body follows the actor when game code places it
// (PlaceAt, Teleport, SetEntityPosition) and leaves the physics world when the
// actor leaves the scene; the probe rays' debug drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/maths/VnMatrix44.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorNodes.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnRayProbe.h"
#include "tests/game/actors/actor_body_fixture.h"
#include "tests/support/engine/VnTestActorRoomFixture.h"
#include "tests/support/engine/VnTestRecordingDebug.h"
#include "tests/support/engine/VnTestScreenTexts.h"

using ActorBodyPlacing = ActorRoomWithPhysics;
