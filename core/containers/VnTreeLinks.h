// The child and sibling links of a node tree held by counted references,
// shared by definition trees and instance trees. T keeps VnTNodeRef<T>
// members m_parent, m_firstChild, m_prevSibling and m_nextSibling and makes
// these functions its friends.
#pragma once

#include "core/object/VnNodeRef.h"

// Takes the node out of its parent's child list and clears its own parent and
// sibling links; its children stay. The caller holds a count on the node,
// since the tree may have held the last ones.
template <class T>
void VnTreeSpliceOut(T& node)
{
    if (node.m_parent) {
        node.AddRef();
        node.m_parent->ReleaseNodeRef(&node);
    }
    VnTNodeRef<T> next(node.m_nextSibling);
    VnTNodeRef<T> prev(node.m_prevSibling);
    // The parent's note of its last child never names a node out of its list.
    if (node.m_parent && node.m_parent->m_pLastChildHint == &node)
        node.m_parent->m_pLastChildHint = next ? nullptr : prev.Get();
    if (next) next->m_prevSibling = prev;
    if (prev) {
        prev->m_nextSibling = next;
    } else if (node.m_parent) {
        node.m_parent->m_firstChild = next;
    }
    node.m_parent.Release();
    node.m_nextSibling.Release();
    node.m_prevSibling.Release();
}
