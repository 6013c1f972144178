// What the actor's action tests share: an actor with its states, a controller and the animations
// its actions ask for.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "anim/VnAnimControllerNodes.h"
#include "core/containers/VnString.h"
#include "core/maths/VnRandom.h"
#include "game/actors/VnActorActionStates.h"
#include "game/actors/VnActorMaths.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "physics/VnCollisionMesh.h"
#include "tests/support/engine/VnTestActorRoom.h"

// The room with the hero's figure given more states ("Hero_<name>", each playing its stand once; given a blend-in
// time in seconds, each blends in over it), a frame on; its hero is null when the figure cannot be written.
inline std::unique_ptr<VnTestActorRoom> RoomWithStates(std::initializer_list<const char*> names,
                                                       const char* pcBlendIn = nullptr)
{
    const std::string description = VnTestHeroDescriptionWithStates(VN_TEST_SOURCE_ROOT, names, pcBlendIn);
    auto pRoom = std::make_unique<VnTestActorRoom>(
        VN_TEST_SOURCE_ROOT,
        description.empty() ? std::string() : VnTestFigureNodeFile(VN_TEST_SOURCE_ROOT, description));
    if (pRoom->Hero()) pRoom->Frame();
    return pRoom;
}

// Gives the hero one frame on the part as both the wall ahead and the ledge below (its x and z rows, its place; 2 m
// wide, 1 m high) and stands the hero unturned at z.
inline void GiveLedgeFrame(VnSgActorNode* pHero, VnCollisionTriangle& part, float fHeroZ, const VnVector4& rowX,
                           const VnVector4& rowZ, const VnVector4& frameAt)
{
    VnSgTransformNode* pEntity = pHero->GetEntityTransform();
    *pEntity->GetLocalMatrixForEdit() = VnMatrix44::MakeIdentity();
    pEntity->GetLocalMatrixForEdit()->SetTranslation(0.0f, 0.0f, fHeroZ);
    pEntity->MarkTransformTreeChanged(pEntity, nullptr);
    pEntity->SyncWorldMatrixBuffers();
    VnActorContactFrame frame;
    frame.m_pPart = &part;
    frame.m_Frame.vRowX = rowX;
    frame.m_Frame.vRowZ = rowZ;
    frame.m_Frame.vTran = frameAt;
    frame.m_Inverse.vRowX = rowX;
    frame.m_Inverse.vRowZ = rowZ;
    // The frames given are their own rotation's inverse (a half turn about y, or none).
    VnTransformPoint(frame.m_Inverse.vTran, -frameAt, frame.m_Inverse);
    frame.m_Inverse.vTran.w = 1.0f;
    frame.m_vExtent = VnVector4(2.0f, 1.0f, 0.0f, 0.0f);
    pHero->m_Physics.m_current.m_WallFrame = pHero->m_Physics.m_current.m_LedgeFrame = frame;
}
