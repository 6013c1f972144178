// A definition a test makes by name and keeps alive until its fixture goes (the
// fixture's own list of definitions).
#pragma once

#include <vector>

#include "core/object/VnNodeRef.h"

template <class T, class Ref>
T* VnTestNamedDef(std::vector<Ref>& defs, const char* pcName)
{
    VnTNodeRef<T> def(new T());
    def->SetName(pcName);
    defs.emplace_back(def.Get());
    return def.Get();
}
