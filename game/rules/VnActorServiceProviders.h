// What the game rules tell the actors (game/actors/VnActorGameServices.h): the
// game manager's player, act rules, dialogue switches and options; the
// interactables' modes (each interactable answers for itself through its
// node); the narration's subtitles. Each asks its manager while it exists and answers as the stand-in
// does before and after.
#pragma once

class VnActorPlayer;
class VnActorActRules;
class VnActorDialogueRules;
class VnActorOptions;
class VnActorInteractables;
class VnActorNarration;

VnActorPlayer& VnGetRulesActorPlayer();
VnActorActRules& VnGetRulesActorActRules();
VnActorDialogueRules& VnGetRulesActorDialogueRules();
VnActorOptions& VnGetRulesActorOptions();
VnActorInteractables& VnGetRulesActorInteractables();
VnActorNarration& VnGetRulesActorNarration();
