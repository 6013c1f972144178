// The one list that registers every library's types, in the engine's fixed
// order. Registration order decides ties (manager opening order, list orders),
// so it never depends on static initialisation across files.
#pragma once

void VnRegisterAllTypes();
// The program's managers by name, in the order they open .
const char* const* VnGetManagerOpeningOrder(int& rCount);
