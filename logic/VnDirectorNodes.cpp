/*
 * Runs a node that triggers its children when the audio listener is in the right place, after a
 * delay and in an order set by its definition. Update is a state machine that makes at most one
 * change of state per call: test the conditions, wait out the delay, then go active and call
 * TriggerChildren. Settings are read from the definition, while the count, delay, current child
 * and direction belong to the instance. TriggerChildren and PickChildDefinition move the same
 * current child, so calls to either advance one shared sequence. Without a director definition,
 * updates do nothing and no child is chosen.
 */
#include "logic/VnDirectorNodes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/VnAudioManager.h"
#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMathUtil.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "logic/VnLogicCommon.h"

namespace
{
const char* const kAudioIcon = "Icons/VnAudioNode.bmp";
const char* const kDirectorIcon = "Icons/VnDirectorNode.bmp";
// The order has to follow the strategy values that GetStrategy returns, since a choice is stored
// by its position.
const char* const kStrategyNames[] = {"Vn_Dn_Activate_All", "Vn_Dn_Activate_PingPong", "Vn_Dn_Activate_Cyclic",
                                      "Vn_Dn_Activate_Random"};
const char* const kStateNames[] = {
    "Vn_SgDir_Suspended", "Vn_SgDir_WaitingToActivate", "Vn_SgDir_TriggerConditionsNotMet", "Vn_SgDir_WaitingForDelay",
    "Vn_SgDir_Active",    "Vn_SgDir_InActive"};
constexpr uint32_t kActiveMask = VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE;

// All three bits have to be set; a child that is enabled but not updating counts as free to be
// triggered.
bool IsActive(const VnSgNode* pChild) { return (pChild->GetBaseFlags() & kActiveMask) == kActiveMask; }

VnSgNode* LastChild(const VnSgNode* pParent)
{
    VnSgNode* pLast = pParent->GetFirstChild();
    while (pLast && pLast->GetNextSibling()) pLast = pLast->GetNextSibling();
    return pLast;
}

// Walks from the front to find the child before the given one. Among A, B and C it gives B for C
// and null for A; for a node that is not under this parent it gives the last child.
VnSgNode* PrevSibling(const VnSgNode* pParent, const VnSgNode* pChild)
{
    VnSgNode* pPrev = nullptr;
    for (VnSgNode* p = pParent->GetFirstChild(); p && p != pChild; p = p->GetNextSibling()) pPrev = p;
    return pPrev;
}

// A wire sphere of meridians (each a circle through the poles) and one
// equator, each of the given number of segments, through the debug lines.
void DrawWireSphere(const VnVector4& centre, float fRadius, uint32_t uiColour, int iMeridians, int iSegments)
{
    VnVector4 aLine[2];
    auto point = [&](float fAzimuth, float fPolar) {
        return VnVector4(centre.x + fRadius * std::sin(fPolar) * std::cos(fAzimuth),
                         centre.y + fRadius * std::cos(fPolar),
                         centre.z + fRadius * std::sin(fPolar) * std::sin(fAzimuth), 1.0f);
    };
    for (int m = 0; m < iMeridians; ++m) {
        // Half a turn is enough, because a full circle through both poles also covers the opposite
        // azimuth. Four meridians stand at 0, 45, 90 and 135 degrees.
        const float fAzimuth = VN_TWO_PI * 0.5f * static_cast<float>(m) / static_cast<float>(iMeridians);
        for (int s = 0; s < iSegments; ++s) {
            aLine[0] = point(fAzimuth, VN_TWO_PI * static_cast<float>(s) / static_cast<float>(iSegments));
            // The last segment ends at a full turn, which is the starting point, so the circle
            // closes.
            aLine[1] = point(fAzimuth, VN_TWO_PI * static_cast<float>(s + 1) / static_cast<float>(iSegments));
            VnSeams::DebugLines().DrawLineListColour(uiColour, aLine, 2);
        }
    }
    for (int s = 0; s < iSegments; ++s) {
        // A quarter turn from the pole has sine 1 and cosine 0, which puts these points at the
        // centre's height and at the full radius.
        aLine[0] = point(VN_TWO_PI * static_cast<float>(s) / static_cast<float>(iSegments), VN_TWO_PI * 0.25f);
        aLine[1] = point(VN_TWO_PI * static_cast<float>(s + 1) / static_cast<float>(iSegments), VN_TWO_PI * 0.25f);
        VnSeams::DebugLines().DrawLineListColour(uiColour, aLine, 2);
    }
}
} // namespace

// --- definition -----------------------------------------------------------

void VnDefDirectorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kAudioIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Trigger Strategy");
    // The strategy and the trigger switches below are views into the one m_uiFlags word and are
    // marked transient; the hidden m_uiFlags entry carries the whole word without that mark. The
    // bit numbers given here have to agree with the VN_DIRDEF_ flags that Update and ChooseDelay
    // test.
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "ScheduleMethod",
                                           VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &m_uiFlags, 0,
                                           VN_DIRDEF_SCHEDULE_MASK),
                        kStrategyNames, 4);
    VnLogic::AddMember(pTable, "m_uiFlags", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_uiFlags);
    VnLogic::AddGroup(pTable, "Trigger Conditions");
    VnLogic::AddMember(pTable, "TriggerWhenInRange", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 3);
    VnLogic::AddMember(pTable, "TriggerWhenInParentVolume", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 4);
    VnLogic::AddMember(pTable, "StopIfNotInParentVolume", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 5);
    VnLogic::AddMember(pTable, "StopWhenOutOfRange", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 6);
    VnLogic::AddGroup(pTable, "Trigger Range");
    VnLogic::AddMember(pTable, "ActiveRadius", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &m_fActiveRadius);
    VnLogic::AddGroup(pTable, "Start Delay");
    VnLogic::AddMember(pTable, "UseInitialDelay", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiFlags,
                       7);
    VnLogic::AddMember(pTable, "MinInitialDelay", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &m_fMinInitialDelay);
    VnLogic::AddMember(pTable, "MaxInitialDelay", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &m_fMaxInitialDelay);
    VnLogic::AddMember(pTable, "MinRepeatDelay", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &m_fMinRepeatDelay);
    VnLogic::AddMember(pTable, "MaxRepeatDelay", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &m_fMaxRepeatDelay);
}

void VnDefDirectorNode::DebugRender()
{
    ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    // Drawn with the definition's own radius; an instance multiplies it by m_fMaxDistMul, so its
    // sphere can differ in size.
    if (const VnMatrix44* pMatrix = GetLocalMatrix())
        DrawWireSphere(pMatrix->vTran, m_fActiveRadius, 0x60008080u, 4, 16);
    for (VnDefNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) pChild->DebugRender();
}

// --- instance -------------------------------------------------------------

void VnSgDirectorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kDirectorIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Information");
    VnLogic::AddMember(pTable, "CurrentTriggerCount", VN_ATTR_UINT32 | VN_ATTR_READONLY, &m_uiCurrentTriggerCount);
    VnLogic::AddMember(pTable, "CurrentTriggerDelay", VN_ATTR_FLOAT | VN_ATTR_READONLY, &m_fCurrentTriggerDelay);
    VnLogic::AddMember(pTable, "CurrentActiveRadius", VN_ATTR_FLOAT | VN_ATTR_READONLY, &m_fCurrentActiveRadius);
    VnLogic::AddGroup(pTable, "Trigger Characteristics");
    // As in the definition, the switches are transient views of single bits, and the hidden
    // m_uiFlags entry at the end holds them together. The bit numbers have to agree with the
    // VN_DIR_ flags tested below.
    VnLogic::AddMember(pTable, "AutoRetrigger", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT, &m_uiFlags,
                       0);
    VnLogic::AddMember(pTable, "WaitForChildBeforeRetrigger", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 5);
    VnLogic::AddMember(pTable, "TriggerLimit", VN_ATTR_UINT32, &m_uiTriggerLimit);
    VnLogic::AddMember(pTable, "ResetTiggerLimitWhenInactive", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 6);
    VnLogic::AddGroup(pTable, "Range Override Multipliers");
    VnLogic::AddMember(pTable, "MaxDistMul", VN_ATTR_FLOAT | VN_ATTR_PRESENT_EDITOR_10, &m_fMaxDistMul);
    VnLogic::AddGroup(pTable, "Calculate Overrides");
    VnLogic::AddMember(pTable, "InitDelayFromDefFlag", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 3);
    VnLogic::AddMember(pTable, "DelayFromDefDelayRange", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &m_uiFlags, 4);
    VnLogic::AddGroup(pTable, "Current Status");
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "CurrentState",
                                           VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                                           &m_uiCurrentState),
                        kStateNames, 6);
    VnLogic::AddMember(pTable, "m_uiFlags", VN_ATTR_UINT32 | VN_ATTR_HIDDEN, &m_uiFlags);
}

void VnSgDirectorNode::Cleanup()
{
    m_currentChild.Release();
    VnSgTransformNode::Cleanup();
}

// Gives null for a missing definition and for one of another kind, so the cast is made only after
// the kind has been checked.
VnDefDirectorNode* VnSgDirectorNode::GetDirectorDefinition() const
{
    VnDefNode* pDefinition = GetDefinition();
    return pDefinition && pDefinition->IsKindOf(VnDefDirectorNode::ms_pTypeRecord)
               ? static_cast<VnDefDirectorNode*>(pDefinition)
               : nullptr;
}

float VnSgDirectorNode::ComputeActiveRadius()
{
    const VnDefDirectorNode* pDefinition = GetDirectorDefinition();
    // Stored as well as returned, so that the read-only CurrentActiveRadius attribute shows the
    // value last used. A radius of 10 with a multiplier of 1.5 gives 15; without a definition it
    // is 0.
    m_fCurrentActiveRadius = (pDefinition ? pDefinition->m_fActiveRadius : 0.0f) * m_fMaxDistMul;
    return m_fCurrentActiveRadius;
}

bool VnSgDirectorNode::InRange()
{
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    // With no audio manager the listener is taken to be at the world origin.
    VnVector4 listener = pAudio ? pAudio->GetListenerPosition() : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    listener.w = 1.0f;
    const VnVector4& p = GetUpdateWorldMatrix().vTran;
    const float dx = listener.x - p.x, dy = listener.y - p.y, dz = listener.z - p.z;
    const float fRadius = ComputeActiveRadius();
    // Comparing squares avoids a square root. The test is strict: with a radius of 5 a listener at
    // offset (3, 4, 0) gives 25 > 25 and is out of range, and a radius of 0 is never in range.
    return fRadius * fRadius > dx * dx + dy * dy + dz * dz;
}

bool VnSgDirectorNode::InParentVolume()
{
    VnSgNode* pParent = GetParent();
    // A director without a parent has no volume to be outside of, so the condition counts as met.
    if (!pParent) return true;
    VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance();
    VnVector4 listener = pAudio ? pAudio->GetListenerPosition() : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    listener.w = 1.0f;
    return pParent->ContainsPoint(listener) != 0;
}

void VnSgDirectorNode::Update()
{
    const VnDefDirectorNode* pDefinition = GetDirectorDefinition();
    if (!pDefinition) return;
    const uint32_t uiDefFlags = pDefinition->m_uiFlags;
    switch (m_uiCurrentState) {
    case Vn_SgDir_WaitingToActivate:
    case Vn_SgDir_TriggerConditionsNotMet: {
        bool bOk = true;
        // A condition whose flag is clear counts as met. With both set both must hold, and the
        // parent's volume is not tested once the range has failed.
        if (uiDefFlags & VN_DIRDEF_TRIGGER_IN_RANGE) bOk = InRange();
        if ((uiDefFlags & VN_DIRDEF_TRIGGER_IN_PARENT) && bOk) bOk = InParentVolume();
        if (!bOk) {
            // The case above takes this state too, so the conditions are tested again on the next
            // Update.
            m_uiCurrentState = Vn_SgDir_TriggerConditionsNotMet;
            return;
        }
        ChooseDelay();
        // Becoming active triggers nothing yet; the children are triggered by the next Update, or
        // by the second one inside Trigger.
        m_uiCurrentState = m_fCurrentTriggerDelay > 0.0f ? Vn_SgDir_WaitingForDelay : Vn_SgDir_Active;
        return;
    }
    case Vn_SgDir_WaitingForDelay:
        m_fCurrentTriggerDelay -= VnGetFrameDeltaTime();
        // Negating the comparison ends the wait at exactly 0 too. The delay is set back to 0 so
        // that a ChooseDelay call that picks nothing does not leave an old remainder behind.
        if (!(m_fCurrentTriggerDelay > 0.0f)) {
            m_fCurrentTriggerDelay = 0.0f;
            m_uiCurrentState = Vn_SgDir_Active;
        }
        return;
    case Vn_SgDir_Active: {
        bool bOk = true;
        // The stop flags are separate from the trigger flags, so a director can need the listener
        // in range to start and still carry on after it has left.
        if (uiDefFlags & VN_DIRDEF_STOP_OUT_OF_RANGE) bOk = InRange();
        if ((uiDefFlags & VN_DIRDEF_STOP_NOT_IN_PARENT) && bOk) bOk = InParentVolume();
        if (!bOk) {
            if (m_uiFlags & VN_DIR_RESET_LIMIT_INACTIVE) m_uiCurrentTriggerCount = 0;
            m_uiCurrentState = Vn_SgDir_TriggerConditionsNotMet;
            return;
        }
        // A limit of 0 means no limit. With a limit of 3 the third trigger brings the count to 3,
        // and the next active Update stops here. Without the reset flag the director then disables
        // itself.
        if (m_uiTriggerLimit != 0 && m_uiCurrentTriggerCount >= m_uiTriggerLimit) {
            if (!(m_uiFlags & VN_DIR_RESET_LIMIT_INACTIVE)) {
                ClearBaseFlagBits(VN_BF_ENABLED);
                return;
            }
            // With a trigger condition set, the spent count waits for the stop test above to clear
            // it when the listener leaves. With none there is nothing to wait for, so the count
            // restarts and triggering goes on in this same call.
            if (uiDefFlags & (VN_DIRDEF_TRIGGER_IN_RANGE | VN_DIRDEF_TRIGGER_IN_PARENT)) return;
            m_uiCurrentTriggerCount = 0;
        }
        // A result of 0, as when the current child is still being waited for, keeps the state
        // active, so the next Update tries again without a new delay.
        if (TriggerChildren()) {
            ++m_uiCurrentTriggerCount;
            if (m_uiFlags & VN_DIR_AUTO_RETRIGGER) {
                // Goes back through the condition tests and draws a new delay, so a retrigger is
                // spaced out by the repeat delay.
                m_uiCurrentState = Vn_SgDir_WaitingToActivate;
            } else {
                m_uiCurrentState = Vn_SgDir_Suspended;
                if (m_uiFlags & VN_DIR_RESET_LIMIT_INACTIVE) m_uiCurrentTriggerCount = 0;
            }
        }
        return;
    }
    default:
        return;
    }
}

int VnSgDirectorNode::Trigger()
{
    ClearBaseFlagBits(VN_BF_PAUSED);
    SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    m_uiCurrentState = Vn_SgDir_WaitingToActivate;
    // Two updates, because the first tests the conditions and the second acts on the result. With
    // the conditions met and no delay, the children are triggered before this returns; with a
    // delay, the second update already takes one frame off it. The count and the current child are
    // kept, so the sequence goes on from where it was.
    Update();
    Update();
    return 1;
}

int VnSgDirectorNode::Reset()
{
    VnSgTransformNode::Reset();
    m_currentChild.Release();
    for (VnSgNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        pChild->ClearBaseFlagBits(VN_BF_ENABLED);
    // Lets the next activation use the initial delay range again; the flag is cleared once a child
    // has been triggered.
    m_uiFlags |= VN_DIR_FIRST_ACTIVATION;
    m_uiPreviousRandomIndex = 0;
    m_uiPingPongBackward = 0;
    m_uiCurrentTriggerCount = 0;
    m_uiCurrentState = Vn_SgDir_WaitingToActivate;
    return 1;
}

// Fills the box twice: the main corners hold a cube of the active radius around the node's origin,
// and the second pair holds that cube's bounds in world space. Without a definition it returns 0
// and leaves the box alone.
int VnSgDirectorNode::GetBounds(VnAabb& box)
{
    if (!GetDirectorDefinition()) return 0;
    const float r = ComputeActiveRadius();
    box.Set(VnVector4(-r, -r, -r, 0.0f), VnVector4(r, r, r, 0.0f));
    VnVector4 aCorners[8];
    box.GetCorners(aCorners);
    const VnMatrix44& m = GetUpdateWorldMatrix();
    VnAabb world;
    world.SetEmpty();
    // All eight corners are needed, since under a rotation any of them can be the furthest out.
    // With a radius of 2 and a node moved to x = 10 without rotation, world x runs from 8 to 12.
    for (const VnVector4& c : aCorners) {
        world.AddPoint(m.vRowX * c.x + m.vRowY * c.y + m.vRowZ * c.z + m.vTran);
    }
    box.m_vMin2 = world.m_vMin;
    box.m_vMax2 = world.m_vMax;
    return 1;
}

void VnSgDirectorNode::DebugRender()
{
    if (!IsVisibleInCurrentCamera()) return;
    const VnVector4 p = GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    const char* pcName = GetNameOrNoName();
    // Keeps what follows the last separator, so "level/room|door" is shown as "door".
    for (const char* pc = pcName; *pc; ++pc)
        if (*pc == '|' || *pc == '\\' || *pc == '/') pcName = pc + 1;
    const char* pcType = ms_pTypeRecord && ms_pTypeRecord->GetName() ? ms_pTypeRecord->GetName() : "VnSgDirectorNode";
    char acText[256];
    std::snprintf(acText, sizeof(acText), "(%s:%s), %2.2f, %2.2f, %2.2f", pcType, pcName, static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
    VnSeams::Overlay().DrawText3D(0x80C0C0FFu, p, 4, acText, 1, 0);
    DrawWireSphere(p, ComputeActiveRadius(), 0x60800080u, 8, 16);
    for (VnSgNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) pChild->DebugRender();
    // The small inner sphere shows by its colour whether the node is being updated.
    if (GetBaseFlags() & VN_BF_ACTIVE_UPDATE)
        DrawWireSphere(p, 0.25f, 0x60008000u, 4, 16);
    else
        DrawWireSphere(p, 0.25f, 0x10400040u, 4, 12);
}

// --- choice of children and delays ---------------------------------------

void VnSgDirectorNode::ChooseDelay()
{
    const VnDefDirectorNode* pDefinition = GetDirectorDefinition();
    if (!pDefinition) return;
    // Gives steps of a thousandth from 0 to 0.999, so the upper limit of a range is approached but
    // not reached.
    const float w = static_cast<float>(VnCrtRand() % 1000) / 1000.0f;
    const bool bInitial =
        (pDefinition->m_uiFlags & VN_DIRDEF_USE_INITIAL_DELAY) && (m_uiFlags & VN_DIR_INIT_DELAY_FROM_DEF);
    // The initial range needs three things at once: the definition's switch, the instance's switch
    // and no child triggered since the last Reset. Losing the conditions before the first trigger
    // therefore keeps the initial range for the next try.
    const bool bFirst = (m_uiFlags & VN_DIR_FIRST_ACTIVATION) && bInitial;
    const float fMin = bFirst ? pDefinition->m_fMinInitialDelay : pDefinition->m_fMinRepeatDelay;
    const float fMax = bFirst ? pDefinition->m_fMaxInitialDelay : pDefinition->m_fMaxRepeatDelay;
    // When neither holds, the current delay is left as it is. Otherwise limits of 2 and 6 with w =
    // 0.5 give 4 * 0.5 + 2 = 4, and a maximum below the minimum gives the minimum.
    if ((m_uiFlags & VN_DIR_DELAY_FROM_RANGE) || bFirst) {
        const float fSpan = fMax - fMin > 0.0f ? fMax - fMin : 0.0f;
        m_fCurrentTriggerDelay = fSpan * w + fMin;
    }
}

// Finds where a back-and-forth walk goes next and turns the direction round at either end. The
// turn starts one child in from the end so that the end child is not repeated: A, B and C run A,
// B, C, B, A, B. The direction is stored, and the callers' loops go on searching in it.
VnSgNode* VnSgDirectorNode::PingPongStart()
{
    VnSgNode* pCurrent = GetCurrentChild();
    VnSgNode* pStart = GetFirstChild();
    if (pCurrent) pStart = m_uiPingPongBackward ? PrevSibling(this, pCurrent) : pCurrent->GetNextSibling();
    if (!pStart) {
        m_uiPingPongBackward ^= 1u;
        if (m_uiPingPongBackward) {
            VnSgNode* pLast = LastChild(this);
            pStart = pLast ? PrevSibling(this, pLast) : nullptr;
        } else {
            VnSgNode* pFirst = GetFirstChild();
            pStart = pFirst ? pFirst->GetNextSibling() : nullptr;
        }
    }
    return pStart;
}

int VnSgDirectorNode::TriggerChildren()
{
    const VnDefDirectorNode* pDefinition = GetDirectorDefinition();
    if (!pDefinition) return 0;
    if (!GetFirstChild()) {
        // Said once: a director asks again every time its delay runs out.
        if (!m_bToldNoChildren) VnLogic::LogSkipped(this, "the director has no children to trigger");
        m_bToldNoChildren = true;
        return 0;
    }
    VnSgNode* pCurrent = GetCurrentChild();
    // With the wait flag set, a current child that is still active blocks the next one, unless
    // that child carries VN_BF_LIMIT_HELD. The All strategy does not look at this.
    const bool bMay = !(pCurrent && IsActive(pCurrent) && (m_uiFlags & VN_DIR_WAIT_FOR_CHILD) &&
                        !(pCurrent->GetBaseFlags() & VN_BF_LIMIT_HELD));
    // One child at a time: the one triggered becomes the current child.
    const auto TriggerAsCurrent = [this](VnSgNode* pChild) {
        pChild->Trigger();
        m_uiFlags &= ~VN_DIR_FIRST_ACTIVATION;
        m_currentChild = pChild;
        return 1;
    };
    switch (pDefinition->GetStrategy()) {
    // Triggers every child, active or not, and leaves the current child unset or as it was.
    case Vn_Dn_Activate_All: {
        int iResult = 0;
        for (VnSgNode* pChild = GetFirstChild(); pChild; pChild = pChild->GetNextSibling()) {
            pChild->Trigger();
            m_uiFlags &= ~VN_DIR_FIRST_ACTIVATION;
            iResult = 1;
        }
        return iResult;
    }
    case Vn_Dn_Activate_PingPong: {
        if (!bMay) return 0;
        for (VnSgNode* pChild = PingPongStart(); pChild;
             pChild = m_uiPingPongBackward ? PrevSibling(this, pChild) : pChild->GetNextSibling()) {
            // Active children are passed over, so a child that is still running is not started a
            // second time.
            if (!IsActive(pChild)) return TriggerAsCurrent(pChild);
        }
        return 0;
    }
    case Vn_Dn_Activate_Cyclic: {
        if (!bMay) return 0;
        // Starts after the current child, or at the first when there is no current child or it is
        // the last. A failed search leaves the current child alone, so the next try begins at the
        // same place.
        VnSgNode* pChild = pCurrent && pCurrent->GetNextSibling() ? pCurrent->GetNextSibling() : GetFirstChild();
        for (; pChild; pChild = pChild->GetNextSibling()) {
            if (!IsActive(pChild)) return TriggerAsCurrent(pChild);
        }
        return 0;
    }
    case Vn_Dn_Activate_Random: {
        if (!bMay) return 0;
        int iCount = 0;
        for (VnSgNode* p = GetFirstChild(); p; p = p->GetNextSibling()) ++iCount;
        if (iCount == 0) return 0;
        // The result is kept because the next draw is given it as the previous index. Unlike the
        // two ordered strategies, this one triggers the chosen child even if it is active.
        m_uiPreviousRandomIndex =
            static_cast<uint32_t>(VnRandomIndexExcept(iCount, static_cast<int>(m_uiPreviousRandomIndex)));
        VnSgNode* pChild = GetFirstChild();
        for (uint32_t i = 0; i < m_uiPreviousRandomIndex && pChild; ++i) pChild = pChild->GetNextSibling();
        return pChild ? TriggerAsCurrent(pChild) : 0;
    }
    default:
        return 0;
    }
}

// Moves through the children as TriggerChildren does but hands back a definition instead of
// triggering. It looks neither at the wait flag nor at whether a child is active, and the All
// strategy gives null because it singles out no child.
VnDefNode* VnSgDirectorNode::PickChildDefinition()
{
    const VnDefDirectorNode* pDefinition = GetDirectorDefinition();
    if (!pDefinition) return nullptr;
    switch (pDefinition->GetStrategy()) {
    case Vn_Dn_Activate_PingPong:
        for (VnSgNode* pChild = PingPongStart(); pChild;
             pChild = m_uiPingPongBackward ? PrevSibling(this, pChild) : pChild->GetNextSibling()) {
            // A child without a definition is skipped before the current child changes, so the
            // position moves only on a hit.
            if (!pChild->GetDefinition()) continue;
            m_currentChild = pChild;
            m_uiFlags &= ~VN_DIR_FIRST_ACTIVATION;
            return pChild->GetDefinition();
        }
        return nullptr;
    case Vn_Dn_Activate_Cyclic: {
        VnSgNode* pCurrent = GetCurrentChild();
        VnSgNode* pChild = pCurrent && pCurrent->GetNextSibling() ? pCurrent->GetNextSibling() : GetFirstChild();
        for (; pChild; pChild = pChild->GetNextSibling()) {
            // Here the position moves onto children without a definition too, before the test
            // below, so the next call starts beyond them.
            m_currentChild = pChild;
            m_uiFlags &= ~VN_DIR_FIRST_ACTIVATION;
            if (pChild->GetDefinition()) return pChild->GetDefinition();
        }
        return nullptr;
    }
    case Vn_Dn_Activate_Random: {
        int iCount = 0;
        for (VnSgNode* p = GetFirstChild(); p; p = p->GetNextSibling()) ++iCount;
        m_uiPreviousRandomIndex =
            static_cast<uint32_t>(VnRandomIndexExcept(iCount, static_cast<int>(m_uiPreviousRandomIndex)));
        if (iCount == 0) return nullptr;
        VnSgNode* pChild = GetFirstChild();
        for (uint32_t i = 0; i < m_uiPreviousRandomIndex && pChild; ++i) pChild = pChild->GetNextSibling();
        // The pick is remembered by its index alone; the current child and the first-activation
        // flag stay as they were.
        return pChild ? pChild->GetDefinition() : nullptr;
    }
    default:
        return nullptr;
    }
}
