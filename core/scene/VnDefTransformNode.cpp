/*
 * Publishes a transform definition's matrix, channel and flags as editor attributes and hands its
 * transform to new instances. The matrix and the flag word are each listed whole and again in
 * parts over the same storage, so an edit through either entry reaches the same field.
 */
#include "core/scene/VnDefTransformNode.h"

#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"

VnDefTransformNode::VnDefTransformNode() = default;

void VnDefTransformNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    // The option is set on every call, while the entries below are added only when IsOwnTable
    // accepts the table.
    if (ms_pTypeRecord) ms_pTypeRecord->SetOption(0, 1);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;

    const uint32_t uiTransient = VN_ATTR_TRANSIENT;
    pTable->AddChild(VnAttributeDesc("m_LocalToWorld", VnAttributeType(VN_ATTR_MATRIX44), &m_LocalToWorld));
    pTable->AddChild(VnAttributeDesc("vRowX", VnAttributeType(VN_ATTR_VECTOR4 | uiTransient), &m_LocalToWorld.vRowX));
    pTable->AddChild(VnAttributeDesc("vRowY", VnAttributeType(VN_ATTR_VECTOR4 | uiTransient), &m_LocalToWorld.vRowY));
    pTable->AddChild(VnAttributeDesc("vRowZ", VnAttributeType(VN_ATTR_VECTOR4 | uiTransient), &m_LocalToWorld.vRowZ));
    pTable->AddChild(VnAttributeDesc("vTran", VnAttributeType(VN_ATTR_VECTOR4 | uiTransient), &m_LocalToWorld.vTran));

    VnAttributeType channel(VN_ATTR_INT32);
    // The minimum is an unsigned field, so -1 is stored as 0xFFFFFFFF. That has the same bits as
    // the channel's default of -1.
    channel.m_uiMin = static_cast<uint32_t>(-1);
    pTable->AddChild(VnAttributeDesc("m_iAnimatorControlChannelIndex", channel, &m_iAnimatorControlChannelIndex));

    pTable->AddChild(VnAttributeDesc("Transform Flags",
                                     VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | uiTransient), nullptr));
    pTable->AddChild(
        VnAttributeDesc("m_uiVnDefTransformFlags", VnAttributeType(VN_ATTR_UINT32), &m_uiVnDefTransformFlags));
    // The last argument of each entry below is a bit index that must match VnDefTransformFlag:
    // index 2 is "HasLod", and 1u << 2 is VN_DTF_HAS_LOD.
    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | uiTransient;
    pTable->AddChild(VnAttributeDesc("FaceCamera", VnAttributeType(uiBit), &m_uiVnDefTransformFlags, 1, 0));
    pTable->AddChild(VnAttributeDesc("InheretTransform", VnAttributeType(uiBit), &m_uiVnDefTransformFlags, 1, 1));
    pTable->AddChild(
        VnAttributeDesc("HasLod", VnAttributeType(uiBit | VN_ATTR_READONLY), &m_uiVnDefTransformFlags, 1, 2));
    pTable->AddChild(
        VnAttributeDesc("IsALod", VnAttributeType(uiBit | VN_ATTR_READONLY), &m_uiVnDefTransformFlags, 1, 3));
    pTable->AddChild(VnAttributeDesc("Active", VnAttributeType(VN_ATTR_UINT32), &m_uiActive));
}

int VnDefTransformNode::OnLoaded()
{
    if (m_uiVnDefTransformFlags & VN_DTF_IS_A_LOD) ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    return 1;
}

void VnDefTransformNode::InitInstanceTransform(VnSgNode* pInstance, int32_t iChannel)
{
    // A null instance and one of another kind both end here as a null pTransform. The channel
    // applied is the caller's iChannel; m_iAnimatorControlChannelIndex is not read here.
    VnSgTransformNode* pTransform = pInstance ? pInstance->AsTransformNode() : nullptr;
    if (pTransform) pTransform->ApplyDefinitionTransform(*this, iChannel);
}
