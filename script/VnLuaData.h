// The scripts' globals in a saved game: the element "LuaData" under the saved
// game's root holds, per script instance node, its environment table as a tree
// of typed values (nil, bool, number, string, table, ref, node). Tables keep
// their sharing through ids numbered in the order they are finished.
#pragma once

#include "core/containers/VnString.h"

class VnAttribute;

// Nested tables deeper than this are left out when writing and refused when reading.
// Writing and reading recurse once per level, so a script's chain of nested
// tables (or a damaged or hostile saved game) could otherwise run the program
// out of stack; a hundred levels is far beyond any state a game script keeps.
// A save that holds such a table is refused whole, as every other damaged
// save is, so that no environment is left half restored.
constexpr int VN_LUA_DATA_MAX_DEPTH = 100;

// Adds "LuaData" under the root with the globals of every parented script instance.
void SaveLuaData(VnAttribute* pRoot);
// Reads "LuaData" and applies it to the nodes' environments. True when it was
// applied, or when there is none. A document with any error is refused whole:
// false with the message, and no environment is changed.
bool LoadLuaData(VnAttribute* pRoot, VnString& rError);
