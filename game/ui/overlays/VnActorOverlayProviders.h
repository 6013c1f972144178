// What the game's screens tell the actors (game/actors/VnActorGameServices.h):
// the HUD's prompts, stealth icon and flags; the inventory ring, the
// collections screen, the pause menu and the decisions that stop the player's
// control while open. Each asks its manager while it exists and answers as the
// stand-in does before and after.
#pragma once

class VnActorHud;
class VnActorInventoryScreen;
class VnActorScreens;

VnActorHud& VnGetUiActorHud();
VnActorInventoryScreen& VnGetUiActorInventoryScreen();
VnActorScreens& VnGetUiActorScreens();
