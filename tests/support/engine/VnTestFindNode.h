// A node of the running program by name: null when it has none. What the
// program loaded keeps the node, so it outlives the find's own reference.
#pragma once

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"

inline VnNodeBase* VnTestFindNode(VnApplicationBase& application, const char* pcName)
{
    VnNodeRef found;
    application.FindNodeByName(found, pcName);
    return found.Get();
}
