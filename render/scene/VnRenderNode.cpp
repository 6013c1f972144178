/*
 * Gives scene render nodes their starting extension flags and replaces their two level-of-detail
 * bits and limits from a definition's record; transform flags outside those two bits survive.
 */
#include "render/scene/VnRenderNode.h"

VnSgRenderNode::VnSgRenderNode() { SetExtFlagBits(0x1000200u | 0x220u); }

void VnSgRenderNode::ApplyDefinitionLod(uint32_t uiDefTransformFlags, const VnEntityDefRecord& rRecord)
{
    uint32_t uiFlags = GetTransformFlags() & ~(VN_TF_HAS_LOD | VN_TF_IS_A_LOD);
    if (uiDefTransformFlags & VN_DTF_HAS_LOD) uiFlags |= VN_TF_HAS_LOD;
    if (uiDefTransformFlags & VN_DTF_IS_A_LOD) uiFlags |= VN_TF_IS_A_LOD;
    SetTransformFlags(uiFlags);
    m_Lod.Assign(rRecord);
    SetLodLimits(rRecord.m_afValues[0], rRecord.m_afValues[1]);
}
