#pragma once
// The actors' types: registered in the program's ordered list. Their owning
// manager is the game's rule keeper, which lies above this library: the
// program passes the slot it keeps its instance in (null: no owning manager).
class VnManagerBase;
void VnRegisterGameActorsTypes(VnManagerBase** ppGameManager);
