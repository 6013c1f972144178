// Searches below a scene-graph node. Every search starts at the node's first
// child and visits a node, then the subtree of its next sibling, then its own
// children: all of one row of siblings is looked at before anything below it.
// The answers are plain pointers; a caller that keeps one takes a reference.
#pragma once

#include <functional>
#include <vector>

class VnSgNode;
class VnTypeRecord;

// The first node below pRoot whose type is or derives from pType; null when none.
VnSgNode* VnFindDescendantOfType(const VnSgNode* pRoot, const VnTypeRecord* pType);
// The first node below pRoot whose tag ("NoTag" for none) equals the text, ignoring case; null when none.
VnSgNode* VnFindDescendantByTag(const VnSgNode* pRoot, const char* pcTag);
// The first node below pRoot whose name contains the text (case-sensitive; a
// node without a name counts as "NoName"); null when none.
VnSgNode* VnFindDescendantByNameFragment(const VnSgNode* pRoot, const char* pcFragment);
// Every node below pRoot whose type is or derives from pType, in search order.
void VnCollectDescendantsOfType(const VnSgNode* pRoot, const VnTypeRecord* pType, std::vector<VnSgNode*>& out);
// The first node below pRoot that visit answers true for, depth first with children in order: a node, then all
// below it, then its next sibling (not row by row as the searches above). visit sees every node below pRoot in that
// order while it answers false; null when none, or with no root.
VnSgNode* VnFindDescendantDepthFirst(const VnSgNode* pRoot, const std::function<bool(VnSgNode*)>& visit);
