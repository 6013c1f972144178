#pragma once
// The game rules' types: registered in the program's ordered list.
void VnRegisterGameRulesTypes();
