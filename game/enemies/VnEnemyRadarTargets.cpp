/*
 * Turns a scene node into a radar target, taking the position from the vine's body and the level
 * from the vine's own state.
 */
#include "game/enemies/VnEnemyRadarTargets.h"

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "game/enemies/props/VnPropVineNodes.h"
#include "render/scene/entities/VnSgEntityNode.h"

uint32_t VnVineRadarLevel(int32_t iState)
{
    switch (iState) {
    case VN_VINE_AGITATED_MID:
    case VN_VINE_ATTACK:
        return 2;
    case VN_VINE_AGITATED_HIGH:
        return 1;
    // A state without a case of its own reads as green.
    default:
        return 0;
    }
}

bool VnEnemyRadarTargets::GetRadarTarget(VnNodeBase* pNode, VnVector4& world, uint32_t& uiLevel)
{
    auto* pVine = VnNodeAs<VnSgPropVineNode>(pNode);
    VnSgEntityNode* pEntity = pVine ? pVine->GetEntity() : nullptr;
    // Catches both a node that is not a vine and a vine without a body; on false, the outputs stay
    // unwritten.
    if (!pEntity) return false;
    const uint32_t uiLive = VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE;
    if (!pVine->HasBaseFlags(uiLive) || !pEntity->HasBaseFlags(uiLive)) return false;
    world = pEntity->GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    uiLevel = VnVineRadarLevel(pVine->m_iState);
    return true;
}
