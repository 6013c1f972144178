#include "core/scene/VnSgNodeSearch.h"

#include <cstring>
#include <strings.h>

#include "core/scene/VnSgNode.h"

namespace
{
// Visits the row of siblings from pFirst in the order of the searches: each
// node of the row, then the rows below them, the last sibling's first. The
// row is walked in a loop, so a long row of siblings costs no stack.
template <typename Visit>
VnSgNode* SearchRow(VnSgNode* pFirst, const Visit& visit)
{
    VnSgNode* pLast = nullptr;
    for (VnSgNode* p = pFirst; p; p = p->GetNextSibling()) {
        if (visit(p)) return p;
        pLast = p;
    }
    for (VnSgNode* p = pLast; p; p = p == pFirst ? nullptr : p->GetPrevSibling()) {
        if (VnSgNode* pChild = p->GetFirstChild())
            if (VnSgNode* pFound = SearchRow(pChild, visit)) return pFound;
    }
    return nullptr;
}
} // namespace

VnSgNode* VnFindDescendantOfType(const VnSgNode* pRoot, const VnTypeRecord* pType)
{
    if (!pRoot || !pType) return nullptr;
    return SearchRow(pRoot->GetFirstChild(), [pType](VnSgNode* p) { return p->IsKindOf(pType); });
}

VnSgNode* VnFindDescendantByTag(const VnSgNode* pRoot, const char* pcTag)
{
    if (!pRoot || !pcTag) return nullptr;
    return SearchRow(pRoot->GetFirstChild(),
                     [pcTag](VnSgNode* p) { return strcasecmp(p->GetTagOrNoTag(), pcTag) == 0; });
}

VnSgNode* VnFindDescendantByNameFragment(const VnSgNode* pRoot, const char* pcFragment)
{
    if (!pRoot || !pcFragment) return nullptr;
    return SearchRow(pRoot->GetFirstChild(),
                     [pcFragment](VnSgNode* p) { return std::strstr(p->GetNameOrNoName(), pcFragment) != nullptr; });
}

void VnCollectDescendantsOfType(const VnSgNode* pRoot, const VnTypeRecord* pType, std::vector<VnSgNode*>& out)
{
    if (!pRoot || !pType) return;
    SearchRow(pRoot->GetFirstChild(), [pType, &out](VnSgNode* p) {
        if (p->IsKindOf(pType)) out.push_back(p);
        return false;
    });
}

VnSgNode* VnFindDescendantDepthFirst(const VnSgNode* pRoot, const std::function<bool(VnSgNode*)>& visit)
{
    if (!pRoot) return nullptr;
    // The nodes still to visit, the next on top: a deep tree costs no call stack.
    std::vector<VnSgNode*> order;
    for (VnSgNode* p = pRoot->GetFirstChild(); p; p = p->GetNextSibling()) order.insert(order.begin(), p);
    while (!order.empty()) {
        VnSgNode* p = order.back();
        order.pop_back();
        if (visit(p)) return p;
        const size_t uiAbove = order.size();
        for (VnSgNode* c = p->GetFirstChild(); c; c = c->GetNextSibling()) order.insert(order.begin() + uiAbove, c);
    }
    return nullptr;
}
