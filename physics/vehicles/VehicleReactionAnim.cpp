#include "physics/vehicles/VehicleReactionAnim.h"

#include "core/object/VnApplicationBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"

namespace
{
constexpr uint32_t kFilteredUpdateMask = 0x101;
constexpr uint32_t kLoopBits = VN_ANIM_LOOP | VN_ANIM_LOOP_FROM_DEF;

// A point (w taken as 1) through a row-vector matrix.
VnVector4 TransformPoint(const VnVector4& p, const VnMatrix44& m)
{
    VnVector4 r = m.vRowX * p.x + m.vRowY * p.y + m.vRowZ * p.z + m.vTran;
    r.w = 0.0f;
    return r;
}

VnVector4 Translation(const VnMatrix44& m) { return VnVector4(m.vTran.x, m.vTran.y, m.vTran.z, 0.0f); }
} // namespace

VehicleReactionAnim::~VehicleReactionAnim() = default;

bool VehicleReactionAnim::Bind(VnSgNode* pAttached, VnDefNode* pDefinition)
{
    if (!pAttached || !pDefinition) return false;
    m_vPivot = Translation(*pAttached->GetLocalMatrix());

    // The pivot node: the one tagged like the definition, else "anim_pivot".
    VnSgNode* pPivotNode = pAttached->FindDescendantByTag(pDefinition->GetTagOrNoTag());
    if (!pPivotNode) pPivotNode = pAttached->FindDescendantByTag("anim_pivot");
    VnSgTransformNode* pPivot = pPivotNode ? pPivotNode->AsTransformNode() : nullptr;
    if (pPivot) m_vPivot = Translation(*pPivot->GetLocalMatrix());

    VnTNodeRef<VnSgNode> instance;
    pDefinition->CreateInstance(instance, 0, nullptr, nullptr, 1);
    if (!instance) return false;
    // The instance keeps its own world placement and is never drawn.
    instance->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    if (VnSgTransformNode* pTransform = instance->AsTransformNode())
        pTransform->SetTransformFlags(pTransform->GetTransformFlags() & ~VN_TF_INHERIT);
    pAttached->AddChild(instance.Get());
    m_Instance = instance;

    m_Stream = VnNodeAs<VnSgAnimStreamNode>(instance->GetFirstChild());
    if (!m_Stream) return false;
    m_Stream->SetLocalTimeValue(0.0f);
    m_Stream->SetFlags(m_Stream->GetFlags() & ~VN_ANIM_PLAYING);
    m_Root = m_Stream->GetNextSibling();

    // The pose of the first frame, then the slot rests until it plays.
    instance->UpdateTreeFiltered(kFilteredUpdateMask, nullptr, 0);
    instance->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    instance->UpdateTransformTree(nullptr);

    // The rest point: where the root's rig channel puts it now, in world space.
    m_vRestPoint = VnVector4(0, 0, 0, 0);
    VnSgTransformNode* pRoot = m_Root ? m_Root->AsTransformNode() : nullptr;
    // An interface beside the node's class: type records know only the chain of classes.
    auto* pAnimator = dynamic_cast<VnAnimatorAccess*>(instance.Get());
    VnSgTransformNode* pInstanceTransform = instance->AsTransformNode();
    uint32_t uiChannels = 0, uiSecond = 0;
    if (pRoot && pAnimator && pInstanceTransform && pAnimator->GetChannelCounts(uiChannels, uiSecond)) {
        const int32_t iChannel = pRoot->GetAnimatorChannel();
        const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
        const VnMatrix44* pMatrices = pAnimator->GetChannelMatrices(uiBuffer);
        if (iChannel >= 0 && static_cast<uint32_t>(iChannel) < uiChannels && pMatrices)
            m_vRestPoint =
                TransformPoint(Translation(pMatrices[iChannel]), pInstanceTransform->GetWorldMatrix(uiBuffer));
    }
    if (!pPivot) m_vPivot = m_vRestPoint;

    // Stopped and rewound, looping off also in its definition.
    if (VnDefAnimStreamNode* pStreamDef = m_Stream->GetStreamDefinition())
        pStreamDef->m_uiFlags &= ~VN_ANIM_DEF_PLAY_LOOPED;
    m_Stream->SetFlags(m_Stream->GetFlags() & ~kLoopBits);
    m_Stream->Rewind();
    return true;
}

bool VehicleReactionAnim::IsPlaying() const
{
    return m_Stream && m_Stream->IsPlaying() && m_Instance && (m_Instance->GetBaseFlags() & VN_BF_ACTIVE_UPDATE);
}

void VehicleReactionAnim::Start(bool bLoop)
{
    if (!m_Stream || !m_Instance) return;
    uint32_t uiFlags = m_Stream->GetFlags() & ~kLoopBits;
    // The stream loops by its own bit: Bind cleared the definition's "PlayLooped",
    // so with "LoopFromDef" set too the stream would ask the definition and play once.
    if (bLoop) uiFlags |= VN_ANIM_LOOP;
    if (const VnDefAnimStreamNode* pDef = m_Stream->GetStreamDefinition())
        m_Stream->SetLocalTimeValue(pDef->m_fStartTime);
    m_Stream->SetFlags(uiFlags | VN_ANIM_PLAYING);
    m_Stream->SetLocalTimeScale(1.0f);
    m_Instance->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    m_Instance->UpdateTreeFiltered(kFilteredUpdateMask, nullptr, 0);
    m_Instance->UpdateTransformTree(nullptr);
}

void VehicleReactionAnim::Stop()
{
    if (m_Instance) m_Instance->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    if (m_Stream) m_Stream->SetFlags(m_Stream->GetFlags() & ~VN_ANIM_PLAYING);
}

void VehicleReactionAnim::EndLoop()
{
    if (m_Stream) m_Stream->SetFlags(m_Stream->GetFlags() & ~(kLoopBits | VN_ANIM_EFFECTIVE_LOOP));
}

float VehicleReactionAnim::GetElapsed() const
{
    if (!m_Stream) return 0.0f;
    const VnDefAnimStreamNode* pDef = m_Stream->GetStreamDefinition();
    return m_Stream->GetLocalTimeValue() - (pDef ? pDef->m_fStartTime : 0.0f);
}

float VehicleReactionAnim::GetDuration() const
{
    const VnDefAnimStreamNode* pDef = m_Stream ? m_Stream->GetStreamDefinition() : nullptr;
    return pDef ? pDef->m_fDuration : 0.0f;
}

float VehicleReactionAnim::GetSpeed() const { return m_Stream ? m_Stream->GetLocalTimeScale() : 1.0f; }

void VehicleReactionAnim::SetSpeed(float fSpeed)
{
    if (m_Stream) m_Stream->SetLocalTimeScale(fSpeed);
}

bool VehicleReactionAnim::GetOffset(VnMatrix44& out) const
{
    VnSgTransformNode* pRoot = m_Root ? m_Root->AsTransformNode() : nullptr;
    if (!m_Stream || !pRoot) return false;
    const VnMatrix44& world = pRoot->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    // x -> (x - P) R + (t - Q) + P
    out = VnMatrix44(VnVector4(world.vRowX.x, world.vRowX.y, world.vRowX.z, 0.0f),
                     VnVector4(world.vRowY.x, world.vRowY.y, world.vRowY.z, 0.0f),
                     VnVector4(world.vRowZ.x, world.vRowZ.y, world.vRowZ.z, 0.0f), VnVector4(0, 0, 0, 1));
    const VnVector4 turnedPivot = TransformPoint(-m_vPivot, out);
    out.vTran = turnedPivot + Translation(world) - m_vRestPoint + m_vPivot;
    out.vTran.w = 1.0f;
    return true;
}
