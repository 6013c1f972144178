/*
 * Fades the lit head lights of Kroval rigs in and out according to the height of each rig's talk
 * channel. Update drives everything: while the list is empty it has Scan walk the animation
 * manager's nodes, and Add turns each suitable animator into an entry. From then on it asks
 * IsTalking about each entry and moves that entry's level, which becomes the alpha of both lit
 * lights.
 */
#include "game/enemies/VnKrovalSpeechController.h"

#include <cstring>
#include <strings.h>

#include "anim/VnAnimationManager.h"
#include "anim/VnAnimatorNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "render/scene/entities/VnRenderNode.h"

namespace kroval_speech
{
// Matches anywhere in the name, ignoring case; strncasecmp stops at the terminator, so a part
// longer than the remaining name simply fails to match.
bool NameHas(const VnNodeBase* pNode, const char* pcPart)
{
    const size_t n = std::strlen(pcPart);
    for (const char* c = pNode->GetNameOrNoName(); *c; ++c)
        if (strncasecmp(c, pcPart, n) == 0) return true;
    return false;
}

VnSgNode* FirstChildNamed(const VnSgNode* pParent, const char* pcPart)
{
    for (VnSgNode* p = pParent ? pParent->GetFirstChild() : nullptr; p; p = p->GetNextSibling())
        if (NameHas(p, pcPart)) return p;
    return nullptr;
}
} // namespace kroval_speech

void Corvane_KrovalSpeechController::Scan()
{
    m_iCount = 0;
    VnManagerBase* pManager = VnAnimationManager::GetInstance();
    for (VnNodeBase* p = pManager ? pManager->GetFirstSgNode() : nullptr; p && m_iCount < kMaxRigs;
         p = VnManagerBase::NextSg(p)) {
        const VnTypeRecord* pType = p->GetTypeRecord();
        // The exact type test is what makes the static_cast below valid.
        if (!pType || !pType->IsExactly(VnSgAnimatorNode::ms_pTypeRecord)) continue;
        if (!kroval_speech::NameHas(p, "VN_ANIMATOR_kroval")) continue;
        Add(static_cast<VnSgAnimatorNode*>(p));
    }
}

void Corvane_KrovalSpeechController::Add(VnSgAnimatorNode* pAnimator)
{
    VnDefAnimatorNode* pDef = pAnimator->GetAnimatorDefinition();
    const int32_t iTalk = pDef ? pDef->FindChannel("VN_ENTITY_Talk") : -1;
    // Without a talk channel the rig takes no slot, so stored channel indices are never negative
    // and IsTalking can cast them to unsigned.
    if (iTalk < 0) return;
    Entry entry;
    entry.m_pAnimator = pAnimator;
    entry.m_iTalkChannel = iTalk;
    // The head is looked for under "root" if there is one, otherwise directly under the animator.
    const VnSgNode* pBelow = pAnimator;
    if (VnSgNode* pRoot = kroval_speech::FirstChildNamed(pAnimator, "root")) {
        entry.m_uiRoot = 1;
        pBelow = pRoot;
    }
    if (VnSgNode* pHead = kroval_speech::FirstChildNamed(pBelow, "head")) {
        static const char* const kLights[4] = {"VN_ENTITY_LightL_On", "VN_ENTITY_LightR_On", "VN_ENTITY_LightL_Off",
                                               "VN_ENTITY_LightR_Off"};
        VnSgRenderNode** appLights[4] = {&entry.m_pLitLeft, &entry.m_pLitRight, &entry.m_pUnlitLeft,
                                         &entry.m_pUnlitRight};
        for (VnSgNode* c = pHead->GetFirstChild(); c; c = c->GetNextSibling()) {
            for (int i = 0; i < 4; ++i) {
                if (!kroval_speech::NameHas(c, kLights[i])) continue;
                *appLights[i] = VnNodeAs<VnSgRenderNode>(c);
                break;
            }
        }
    }
    // No bound check here: Scan's loop condition keeps the count below kMaxRigs before each call.
    m_aEntries[m_iCount++] = entry;
}

bool Corvane_KrovalSpeechController::IsTalking(const Entry& entry)
{
    const VnSgAnimatorNode* pAnimator = entry.m_pAnimator;
    const uint32_t b = VnApplicationBase::GetRenderIndex();
    const VnDefAnimatorNode* pDef = pAnimator->GetAnimatorDefinition();
    const VnMatrix44* pMatrices = pAnimator->GetChannelMatrices(b);
    VnMatrix44 own = VnMatrix44::MakeIdentity();
    // Otherwise the identity stays, with height 0, which a rig without a root reads as talking
    // because 0 > -1.1.
    if (pDef && pMatrices && static_cast<uint32_t>(entry.m_iTalkChannel) < pDef->GetChannelTotal())
        own = pMatrices[entry.m_iTalkChannel];
    // Rigs without a root compare the channel's own height; the others first take it through the
    // parent's world matrix.
    if (!entry.m_uiRoot) return own.vTran.y > -1.1f;
    VnMatrix44 world = own;
    if (VnSgNode* pParent = pAnimator->GetParent())
        if (VnSgTransformNode* pTransform = pParent->AsTransformNode())
            world.Multiply(own, pTransform->GetWorldMatrix(b));
    return world.vTran.y + pAnimator->GetWorldMatrix(b).vTran.y > 0.0025f;
}

void Corvane_KrovalSpeechController::Update(float fDt)
{
    if (m_iCount == 0) Scan();
    // Written as a negation so that NaN, as well as a negative step, becomes 0.
    if (!(fDt >= 0.0f)) fDt = 0.0f;
    for (int32_t i = 0; i < m_iCount; ++i) {
        Entry& entry = m_aEntries[i];
        if (!entry.m_pAnimator || entry.m_pAnimator->HasExtFlags(VN_EF_SERIALISE_EXT)) continue;
        const bool bTalking = IsTalking(entry);
        if (!entry.m_pLitLeft || !entry.m_pLitRight) continue;
        // A full fade takes 1/8 second: at 1/60 s a step is about 0.133, so the eighth reaches
        // 1.07 and is clamped to 1.
        entry.m_fLevel += bTalking ? 8.0f * fDt : -8.0f * fDt;
        entry.m_fLevel = entry.m_fLevel > 1.0f ? 1.0f : (entry.m_fLevel < 0.0f ? 0.0f : entry.m_fLevel);
        entry.m_pLitLeft->m_Colours.ColourMul.w = entry.m_fLevel;
        entry.m_pLitRight->m_Colours.ColourMul.w = entry.m_fLevel;
    }
}
