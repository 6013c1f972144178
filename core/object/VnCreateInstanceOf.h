// The whole CreateInstance of a definition whose instance takes nothing from it
// beyond what InitInstance gives: a new T, initialised and registered with its
// manager, handed back in out with one count.
#pragma once

#include <cstdint>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"

class VnSgNode;

template <class T>
int VnCreateInstanceOf(VnDefNode& rDefinition, VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                       VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<T> instance(new T());
    rDefinition.InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    out = instance.Get();
    return 1;
}
