/*
 * Moves one scene node, found by name, onto the spot of a randomly chosen child of this node.
 * OnInit and Reset look the target up and load the timer; after that Update's timer and Trigger
 * both end in Place, which does nothing without a target or children.
 */
#include "effects/world/VnSgSfxPlacer.h"

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/VnSfxIcon.h"
#include "platform/application/VnApplication.h"

VnSgSfxPlacer::~VnSgSfxPlacer() { m_target.Release(); }

void VnSgSfxPlacer::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("NodeToPlace", VnAttributeType(VN_ATTR_STRING), &NodeToPlace));
    pTable->AddChild(VnAttributeDesc("InitialDelay", VnAttributeType(VN_ATTR_FLOAT), &InitialDelay));
    pTable->AddChild(VnAttributeDesc("Delay", VnAttributeType(VN_ATTR_FLOAT), &Delay));
    pTable->AddChild(VnAttributeDesc("DelayRandom", VnAttributeType(VN_ATTR_FLOAT), &DelayRandom));
}

void VnSgSfxPlacer::ResolveTarget()
{
    if (NodeToPlace.IsEmpty()) {
        m_target.Release();
        return;
    }
    VnApplication* pApp = VnGetPlatformApplication();
    VnNodeBase* pFound = nullptr;
    if (!pApp || !pApp->FindManagerOfSgNode(NodeToPlace.GetCStr(), &pFound) || !pFound) return;
    VnSgNode* pSg = VnNodeAs<VnSgNode>(pFound);
    if (!pSg || !pSg->AsTransformNode()) return;
    if (m_target.Get() != pFound) m_target = pFound;
}

void VnSgSfxPlacer::Place()
{
    VnSgNode* pTarget = VnNodeAs<VnSgNode>(m_target.Get());
    if (!pTarget) return;
    uint32_t n = 0;
    for (VnSgNode* p = GetFirstChild(); p; p = p->GetNextSibling()) ++n;
    if (n == 0) return;
    // n is at least 1 here, so the remainder is defined; the walk below stops at child k, counted
    // from 0.
    uint32_t k = VnRandom::GetInstance().NextUInt32() % n;
    VnSgNode* pChild = GetFirstChild();
    while (k-- > 0) pChild = pChild->GetNextSibling();
    // Both matrices are local, so the target lands on the child in the world only where their
    // parents' spaces match.
    const VnMatrix44* pFrom = pChild->GetLocalMatrix();
    if (!pFrom) return;
    const VnVector4 at = pFrom->vTran;
    VnMatrix44* pTo = pTarget->GetLocalMatrixForEdit();
    if (pTo) pTo->vTran = VnVector4(at.x, at.y, at.z, 1.0f);
}

float VnSgSfxPlacer::NextDelay() const
{
    // With Delay 2, DelayRandom 1 and a draw of 500 the result is 500 / 1000 * 1 + 2 = 2.5.
    const float r = static_cast<float>(VnCrtRand() % 1000);
    return r / 1000.0f * DelayRandom + Delay;
}

int VnSgSfxPlacer::OnInit()
{
    ResolveTarget();
    m_fTimer = InitialDelay;
    return 1;
}

int VnSgSfxPlacer::Reset()
{
    ResolveTarget();
    m_fTimer = InitialDelay;
    VnSgNode::Reset();
    return 1;
}

int VnSgSfxPlacer::Trigger()
{
    Place();
    VnSgNode::Trigger();
    return 1;
}

void VnSgSfxPlacer::Update()
{
    const float dt = GetDeltaTime();
    // A negative Delay stops the timer before it counts, InitialDelay included; Trigger still
    // places.
    if (Delay < 0.0f) return;
    m_fTimer -= dt;
    // What the timer ran past is dropped, not carried into the next delay.
    if (m_fTimer <= 0.0f) {
        // Reloaded before Place, so the wait starts again even when there is nothing to move.
        m_fTimer = NextDelay();
        Place();
    }
}
