// How a buffered emitter or force finds its system and a style its emitter:
// the owner is the new parent itself when it is one, else the nearest one
// above it. On a new parent the node leaves the owner it had (if any) and
// joins the one it finds, so that an owner never lists a node that moved away.
#pragma once

#include "core/scene/VnSgNode.h"

// The node leaves the owner it had, if any (at clean-up, and on a new parent).
template <class TOwner, class TSelf, class TRemove>
void VnVParticleLeaveOwner(TSelf* pSelf, TOwner*& pOwner, TRemove pfnRemove)
{
    if (pOwner) (pOwner->*pfnRemove)(pSelf);
    pOwner = nullptr;
}

template <class TOwner, class TSelf, class TRemove, class TAdd>
void VnVParticleFollowOwner(TSelf* pSelf, TOwner*& pOwner, VnSgNode* pParent, TRemove pfnRemove, TAdd pfnAdd)
{
    VnVParticleLeaveOwner(pSelf, pOwner, pfnRemove);
    if (!pParent) return;
    VnSgNode* pFound =
        pParent->IsKindOf(TOwner::ms_pTypeRecord) ? pParent : pParent->FindAncestorOfType(TOwner::ms_pTypeRecord);
    if (auto* pNew = static_cast<TOwner*>(pFound)) {
        pOwner = pNew;
        (pNew->*pfnAdd)(pSelf);
    }
}
