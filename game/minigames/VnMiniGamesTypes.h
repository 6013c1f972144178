// The mini-games' type registration.
#pragma once

void VnRegisterMiniGamesTypes();
