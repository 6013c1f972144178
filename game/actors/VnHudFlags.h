// The bits of the HUD manager's flags word. The HUD manager keeps the word;
// the player's actor reads and writes the prompt bits through its services,
// so both sides take the bits from here.
#pragma once

#include <cstdint>

enum VnHudFlag : uint32_t
{
    // The interaction prompt is shown for the actor's focus.
    HUD_FOCUS_PROMPT = 1u << 0,
    // The climb prompt is shown; while it is, the focus prompt is held back and the interact key climbs.
    HUD_CLIMB_PROMPT = 1u << 2,
    HUD_STEALTH_ICON = 1u << 4,
};
