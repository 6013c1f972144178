#pragma once

class VnManagerBase;

// The enemy kinds' node pairs and the animation-stream holder, owned by the game manager.
void VnRegisterGameEnemiesTypes(VnManagerBase** ppGameManager);
