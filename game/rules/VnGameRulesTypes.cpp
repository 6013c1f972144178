#include "game/rules/VnGameRulesTypes.h"

// The rules hold no node types of their own yet: the game manager and the
// profiles are plain objects owned by the application.
void VnRegisterGameRulesTypes() {}
