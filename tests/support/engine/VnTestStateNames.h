// The name each state shows in the actor's debug display, checked from a table:
//
//   const VnTestStateName cases[] = {{std::make_unique<SomeState>(), "VnActorBehaviour::GUARD"}};
//   VnTestExpectStateNames(cases);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>

#include "game/actors/VnActorStateMachine.h"

struct VnTestStateName
{
    std::unique_ptr<VnActorStateBase> pState;
    const char* pcName;
};

inline void VnTestExpectStateNames(std::span<const VnTestStateName> cases)
{
    for (const VnTestStateName& c : cases) EXPECT_STREQ(c.pcName, c.pState->GetName()) << c.pState->GetId();
}
