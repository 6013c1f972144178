// Scene trees a test or benchmark builds from fresh definitions and keeps
// until its end: the definitions and their instances held in one list, and
// taken apart at the end, since parents and children hold each other.
#pragma once

#include <vector>

#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

// An instance of pDef named pcName, enabled and active for update and render,
// under pParent (if any); the definition and the instance are kept in rKept.
template <class TDef>
VnSgNode* VnTestKeptInstance(std::vector<VnNodeRef>& rKept, TDef* pDef, VnSgNode* pParent, const char* pcName = "Node")
{
    rKept.emplace_back(pDef);
    VnTNodeRef<VnSgNode> out;
    pDef->CreateInstance(out, 0, pcName, nullptr, 0);
    rKept.emplace_back(out.Get());
    if (pParent) pParent->AddChild(out.Get());
    out->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER);
    return out.Get();
}

// Cleans up every kept instance, the last kept first (systems release what
// they made, such as their batch entities), then unlinks them all and lets
// the list go.
inline void VnTestTakeApart(std::vector<VnNodeRef>& rKept)
{
    for (auto it = rKept.rbegin(); it != rKept.rend(); ++it)
        if (auto* pSg = dynamic_cast<VnSgNode*>(it->Get())) pSg->Cleanup();
    for (auto it = rKept.rbegin(); it != rKept.rend(); ++it)
        if (auto* pSg = dynamic_cast<VnSgNode*>(it->Get())) pSg->Unlink(0, 0);
    rKept.clear();
}
