// Hero figures for the actor benchmarks, made from the definitions of the actor
// room's own figure (its node file is named "Hero" too).
#pragma once

#include <string>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNode.h"
#include "game/actors/VnActorNodes.h"
#include "tests/support/engine/VnTestActorRoom.h"

// Figure i + 1 (entity, rig, controller, actor) standing at (x, 0, z) in the
// room's scene, loaded; null when the room lacks one of the definitions.
inline VnSgActorNode* VnBenchMakeHero(VnTestActorRoom& room, int i, float x, float z)
{
    auto definitionOf = [&room](const char* pcInstance) {
        VnSgNode* p = VnNodeAs<VnSgNode>(room.Find(pcInstance));
        return p ? p->GetDefinition() : nullptr;
    };
    VnDefNode* pBodyDef = definitionOf("HeroBody:0");
    VnDefNode* pRigDef = definitionOf("HeroRig:0");
    VnDefNode* pControllerDef = definitionOf("HeroController:0");
    VnDefNode* pActorDef = definitionOf("Hero:0");
    if (!pBodyDef || !pRigDef || !pControllerDef || !pActorDef) return nullptr;
    const std::string suffix = ":" + std::to_string(i + 1);
    VnTNodeRef<VnSgNode> body, rig, controller, actor;
    pBodyDef->CreateInstance(body, 0, ("HeroBody" + suffix).c_str(), room.Scene(), 0);
    if (!body) return nullptr;
    body->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, z);
    pRigDef->CreateInstance(rig, 0, ("HeroRig" + suffix).c_str(), body, 0);
    pControllerDef->CreateInstance(controller, 0, ("HeroController" + suffix).c_str(), rig, 0);
    pActorDef->CreateInstance(actor, 0, ("Hero" + suffix).c_str(), body, 0);
    auto* pActor = VnNodeAs<VnSgActorNode>(actor.Get());
    if (pActor) pActor->OnPostLoad();
    return pActor;
}

// One frame of the actors as the scene update runs them: each actor's update
// and its step after the update walk, then the update buffers flipped.
inline void VnBenchUpdateActors(const std::vector<VnSgActorNode*>& actors)
{
    for (VnSgActorNode* p : actors) {
        p->Update();
        p->OnPostUpdate(nullptr);
    }
    VnApplicationBase::FlipBufferIndices();
}
