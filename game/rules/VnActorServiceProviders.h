// What the game rules tell the actors (game/actors/VnActorGameServices.h): the
// game manager's player, dialogue switches, options and act life; the
// interactables' modes and what each interactable answers; the narration's
// subtitles. Each asks its manager while it exists and answers as the stand-in
// does before and after.
#pragma once

class VnActorGameState;
class VnActorInteractables;
class VnActorNarration;

VnActorGameState& VnGetRulesActorGameState();
VnActorInteractables& VnGetRulesActorInteractables();
VnActorNarration& VnGetRulesActorNarration();
