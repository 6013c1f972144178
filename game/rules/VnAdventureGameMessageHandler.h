// The game manager's message channel.
#pragma once

#include <cstdint>

#include "core/object/VnMessageHandlerBase.h"

// The channel "ADVENTURE_GAME": "ADD_COLLECTABLE" hands the sender's parent to the collectables.
class VnAdventureGameMessageHandler : public VnMessageHandlerBase
{
public:
    enum : uint32_t
    {
        MSG_INVALID = 0,
        MSG_ADD_COLLECTABLE = 1,
    };
    VnAdventureGameMessageHandler();
    void HandleMessage(VnMessage& message) override;
};
