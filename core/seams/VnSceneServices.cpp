#include "core/seams/VnSceneServices.h"

#include "core/maths/VnMatrix44.h"
#include "core/object/VnNodeBase.h"

// ---------------------------------------------------------------------------
// VnLightStacks

void VnLightStacks::PopFog()
{
    if (!m_aFog.IsEmpty()) m_aFog.RemoveAt(m_aFog.GetCount() - 1);
}

const VnFogSettings* VnLightStacks::GetTopFog() const
{
    return m_aFog.IsEmpty() ? nullptr : m_aFog[m_aFog.GetCount() - 1];
}

void VnLightStacks::PopScatter()
{
    if (!m_aScatter.IsEmpty()) m_aScatter.RemoveAt(m_aScatter.GetCount() - 1);
}

const VnAtmosScatterSettings* VnLightStacks::GetTopScatter() const
{
    return m_aScatter.IsEmpty() ? nullptr : m_aScatter[m_aScatter.GetCount() - 1];
}

// One number restores both the end and the count of list 1, because the two rise together in
// AppendActiveLight. A saved pair of 5 and 3 makes the next lights land at index 5 of list 0 and
// index 3 of list 1.
void VnLightStacks::RestoreActiveLights(uint32_t uiFirstEnd, uint32_t uiSecondCount)
{
    // Positions past the capacity would index beyond the lists later.
    m_auiEnd[0] = uiFirstEnd < VN_ACTIVE_LIGHT_CAPACITY ? uiFirstEnd : VN_ACTIVE_LIGHT_CAPACITY;
    m_auiEnd[1] = uiSecondCount < VN_ACTIVE_LIGHT_CAPACITY ? uiSecondCount : VN_ACTIVE_LIGHT_CAPACITY;
    m_uiSecondCount = m_auiEnd[1];
}

int VnLightStacks::AppendActiveLight(uint32_t uiList, VnNodeBase* pLight, float fBrightness)
{
    const uint32_t uiIndex = uiList & 1;
    if (m_auiEnd[uiIndex] >= VN_ACTIVE_LIGHT_CAPACITY) return 0;
    // Written as a negated test so that a NaN brightness is refused too; a plain "less than" would
    // let it through.
    if (!(fBrightness >= VN_LIGHT_MIN_BRIGHTNESS)) return 0;
    // With the end at 127 the light takes the last slot and the end becomes 128, which the
    // capacity test then refuses.
    m_aapLights[uiIndex][m_auiEnd[uiIndex]++] = pLight;
    if (uiIndex == 1) ++m_uiSecondCount;
    return 1;
}

void VnLightStacks::ResetAll()
{
    while (!m_aFog.IsEmpty()) PopFog();
    while (!m_aScatter.IsEmpty()) PopScatter();
    RestoreActiveLights(0, 0);
}

// ---------------------------------------------------------------------------
// VnProjectorStack

int VnProjectorStack::PushProjector(VnNodeBase* pProjector)
{
    if (m_uiTop >= VN_PROJECTOR_STACK_CAPACITY) return 0;
    m_apProjectors[m_uiTop++] = pProjector;
    return 1;
}

// ---------------------------------------------------------------------------
// VnAnimatorAccess

// An interface beside the node's class: type records know only the chain of classes.
VnAnimatorAccess* VnAnimatorAccess::FromNode(VnNodeBase* pNode) { return dynamic_cast<VnAnimatorAccess*>(pNode); }

// ---------------------------------------------------------------------------
// What stands in while no subsystem is installed

int VnLightServices::GetLightData(VnNodeBase*, uint32_t& uiDefFlags, float& fBrightness)
{
    uiDefFlags = 0;
    fBrightness = 0.0f;
    return 0;
}

const VnVector4* VnCameraServices::GetFrustumPlanes(const VnSgTransformNode*, uint32_t& uiCount)
{
    uiCount = 0;
    return nullptr;
}

bool VnAnimatorAccess::GetChannelCounts(uint32_t& uiChannelCount, uint32_t& uiSecondCount) const
{
    uiChannelCount = 0;
    uiSecondCount = 0;
    return false;
}

bool VnAnimatorAccess::GetSkinMatrix(uint32_t, uint32_t, VnMatrix44& out) const
{
    // The matrix is filled even on failure, so skinning with it leaves vertices unmoved.
    out = VnMatrix44::MakeIdentity();
    return false;
}

int VnAnimatorAccess::GetChannelRecordWords(uint32_t, uint32_t, uint32_t& uiFlags, uint32_t& uiVisibility) const
{
    uiFlags = 0;
    uiVisibility = 0;
    return 0;
}
