// A scene-graph node a test builds its tree from: of the class T, named as
// given and not reset pending (so that it renders before its first update),
// under the parent, or else kept among the roots the fixture takes apart at
// the end.
#pragma once

#include <vector>

#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

template <class T>
VnTNodeRef<T> VnTestMakeSgNode(const char* pcName, VnSgNode* pParent, std::vector<VnTNodeRef<VnSgNode>>& rRoots)
{
    VnTNodeRef<T> node(new T());
    node->SetName(pcName);
    node->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    if (pParent) {
        pParent->AddChild(node);
    } else {
        rRoots.push_back(VnTNodeRef<VnSgNode>(node.Get()));
    }
    return node;
}
