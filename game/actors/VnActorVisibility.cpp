// How the actor shows: its entities and the invisibility fade.
#include "game/actors/VnActorVisibility.h"

#include <algorithm>
#include <cmath>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgNodeSearch.h"
#include "game/actors/VnActorMaths.h"

#include "platform/application/VnApplication.h"
namespace actor_visibility
{
using namespace vn_actor;
// In seconds. Step also divides by it, so it must stay above zero.
constexpr float kFlickerWindow = 2.0f;

// The application's node of that name, triggered when there is one.
void TriggerNamed(const char* pcName)
{
    VnApplication* pApp = VnApplication::GetInstance();
    VnNodeRef node;
    if (pApp && pApp->FindNodeByName(node, pcName) && node) node->Trigger();
}

// A duration that cannot divide: a fade of no length (or a damaged one) completes at once.
float Share(float fDt, float fDuration)
{
    // The negated comparison also catches a NaN duration, which a plain test for zero or less
    // would let through.
    if (!(fDuration > 0.0f) || !std::isfinite(fDuration)) return 1.0f;
    return fDt / fDuration;
}
} // namespace actor_visibility

using namespace actor_visibility;
using namespace vn_actor;

void VnActorVisibility::CollectEntities(VnSgEntityNode* pEntity)
{
    m_EntityList.RemoveAll();
    if (pEntity) {
        m_EntityList.Add(pEntity);
        // The walk covers only what lies below pEntity, so the entity itself is added first;
        // returning false keeps it going past a match.
        VnFindDescendantDepthFirst(pEntity, [this](VnSgNode* p) {
            if (auto* pBelow = VnNodeAs<VnSgEntityNode>(p)) m_EntityList.Add(pBelow);
            return false;
        });
    }
}

void VnActorVisibility::ClearEntityHighlight(VnSgEntityNode* pEntity)
{
    // The list is read again from the entity as it stands: blocks below it may have gone since it was bound.
    CollectEntities(pEntity);
    for (uint32_t i = 0; i < m_EntityList.GetCount(); ++i) {
        m_EntityList[i]->m_Colours.EnableGlow = 0;
        m_EntityList[i]->m_Colours.GlowColourAdd = VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

// A running fade cycles through fade out, invisible wait, fade in and visible wait. Both waits
// share m_fInvisibilityTimer, and m_bVisibilityFadeFadingOut tells which fade follows, so the last
// step of a fade must set the two together.
void VnActorVisibility::Step(float fDt)
{
    m_fVisibility = 1.0f;
    if (!m_bVisibilityFadeActive) return;
    if (!std::isfinite(fDt) || fDt < 0.0f) fDt = 0.0f;
    // Tested before the timer, so a stop cuts a wait short. With the invisibility already at 0 it
    // ends on its first step.
    if (m_bVisibilityFadeStopping) {
        if (m_fInvisibility == 1.0f) TriggerNamed("Kiri_Fade");
        m_fInvisibility -= Share(fDt, m_fVisibilityFadeOutTime);
        if (m_fInvisibility <= 0.0f) {
            m_fInvisibility = 0.0f;
            m_bVisibilityFadeActive = 0;
        }
    } else if (m_fInvisibilityTimer > 0.0f) {
        m_fInvisibilityTimer -= fDt;
        // The flicker of the invisible period's last two seconds.
        if (!m_bVisibilityFadeFadingOut && m_fInvisibilityTimer <= kFlickerWindow) {
            // At 0 the flicker's sine is 0 only in exact arithmetic: the fade in must start from exactly 1.
            if (m_fInvisibilityTimer <= 0.0f) {
                m_fInvisibility = 1.0f;
            } else {
                // c grows from 0 to 1 over the window, so the dips deepen: with 1.8 s left c is
                // 0.1 and the invisibility 0.925, with 0.2 s left c is 0.9 and it is 0.325.
                const float c = 1.0f - m_fInvisibilityTimer / kFlickerWindow;
                m_fInvisibility = std::clamp(1.0f - c * std::fabs(std::sin(5.0f * kPi * c)) * 0.75f, 0.0f, 1.0f);
            }
        }
    } else if (m_bVisibilityFadeFadingOut) {
        // The exact comparison works because StartFading and the end of the fade in store 0
        // itself.
        if (m_fInvisibility == 0.0f) TriggerNamed("Kiri_Fade");
        m_fInvisibility += Share(fDt, m_fVisibilityFadeOutTime);
        if (m_fInvisibility >= 1.0f) {
            m_fInvisibility = 1.0f;
            m_bVisibilityFadeFadingOut = 0;
            m_fInvisibilityTimer = m_fVisibilityFadeInvisibleTime;
        }
    } else {
        if (m_fInvisibility == 1.0f) TriggerNamed("Kiri_Fade");
        m_fInvisibility -= Share(fDt, m_fVisibilityFadeInTime);
        if (m_fInvisibility <= 0.0f) {
            m_fInvisibility = 0.0f;
            m_bVisibilityFadeFadingOut = 1;
            m_fInvisibilityTimer = m_fVisibilityFadeVisibleTime;
        }
    }
    // A cosine eases both ends: invisibility 0 gives 1, 0.5 gives 0.55 and 1 gives 0.1.
    m_fVisibility = 0.1f + 0.9f * (std::cos(kPi * m_fInvisibility) + 1.0f) / 2.0f;
}

// The cycle opens with the fade out on the next Step; fVisible first counts after the first fade
// in.
void VnActorVisibility::StartFading(float fVisible, float fInvisible, float fFadeOut, float fFadeIn)
{
    m_fVisibilityFadeVisibleTime = fVisible;
    m_fVisibilityFadeInvisibleTime = fInvisible;
    m_fVisibilityFadeOutTime = fFadeOut;
    m_fVisibilityFadeInTime = fFadeIn;
    m_bVisibilityFadeActive = 1;
    m_bVisibilityFadeStopping = 0;
    m_bVisibilityFadeFadingOut = 1;
    m_fInvisibility = 0.0f;
    m_fInvisibilityTimer = 0.0f;
    m_fVisibility = 1.0f;
}

void VnActorVisibility::StopFading()
{
    if (m_bVisibilityFadeActive) m_bVisibilityFadeStopping = 1;
}

void VnActorVisibility::Reset()
{
    m_fInvisibility = Invisibility;
    m_bVisibilityFadeActive = m_bVisibilityFadeStopping = m_bVisibilityFadeFadingOut = 0;
    m_fVisibilityFadeVisibleTime = m_fVisibilityFadeOutTime = 0.0f;
    m_fVisibilityFadeInvisibleTime = m_fVisibilityFadeInTime = 0.0f;
    m_fVisibility = 1.0f;
}

void VnActorVisibility::ShowForCutScene()
{
    m_fInvisibility = 0.0f;
    // The active flag is left alone: a running fade starts its fade out on the next Step, a
    // stopping one ends there.
    m_bVisibilityFadeFadingOut = 1;
    m_fInvisibilityTimer = 0.0f;
    m_fVisibility = 1.0f;
}

void VnActorVisibility::FollowInvisibility()
{
    // Must stay the same curve as in Step, or the alpha would jump on the first step after a load.
    m_fVisibility = 0.1f + 0.9f * (std::cos(3.14159265f * m_fInvisibility) + 1.0f) / 2.0f;
}
