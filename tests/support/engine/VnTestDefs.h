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

// A definition and an instance of it, both made by hand and held here, the instance set on its definition as a
// load would set it; for a node tested without a file. Taken apart where a test wants the two by name:
//
//   auto [def, node] = VnTestDefinedNode<VnDefSfxScreenFlash, VnSgSfxScreenFlash>();
template <class TDef, class TSg>
struct VnTestDefinedNode
{
    VnTNodeRef<TDef> def{new TDef()};
    VnTNodeRef<TSg> node{new TSg()};
    VnTestDefinedNode() { node->SetDefinition(def.Get()); }
};
