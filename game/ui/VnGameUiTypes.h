#pragma once
// The game screens' node types: registered in the program's ordered list.
void VnRegisterGameUiTypes();
