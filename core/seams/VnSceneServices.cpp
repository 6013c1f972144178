#include "core/seams/VnSceneServices.h"

#include <atomic>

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
    if (!(fBrightness >= VN_LIGHT_MIN_BRIGHTNESS)) return 0;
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

VnAnimatorAccess* VnAnimatorAccess::FromNode(VnNodeBase* pNode) { return dynamic_cast<VnAnimatorAccess*>(pNode); }

// ---------------------------------------------------------------------------
// Null services and installation

namespace
{

class VnNullLightServices final : public VnLightServices
{
public:
    void PushFog(const VnFogSettings*) override {}
    void PopFog() override {}
    const VnFogSettings* GetTopFog() const override { return nullptr; }
    void PushScatter(const VnAtmosScatterSettings*) override {}
    void PopScatter() override {}
    const VnAtmosScatterSettings* GetTopScatter() const override { return nullptr; }
    uint32_t GetActiveLightEnd(uint32_t) const override { return 0; }
    uint32_t GetSecondActiveLightCount() const override { return 0; }
    void RestoreActiveLights(uint32_t, uint32_t) override {}
    int AppendActiveLight(uint32_t, VnNodeBase*, float) override { return 0; }
    int GetLightData(VnNodeBase*, uint32_t& uiDefFlags, float& fBrightness) override
    {
        uiDefFlags = 0;
        fBrightness = 0.0f;
        return 0;
    }
};

class VnNullProjectorServices final : public VnProjectorServices
{
public:
    uint32_t GetProjectorTop() const override { return 0; }
    void SetProjectorTop(uint32_t) override {}
    int PushProjector(VnNodeBase*) override { return 0; }
};

class VnNullCameraServices final : public VnCameraServices
{
public:
    VnSgTransformNode* GetCurrentCamera() override { return nullptr; }
    float GetHorizFov(const VnSgTransformNode*) override { return 0.0f; }
    float GetVertFov(const VnSgTransformNode*) override { return 0.0f; }
    const VnVector4* GetFrustumPlanes(const VnSgTransformNode*, uint32_t& uiCount) override
    {
        uiCount = 0;
        return nullptr;
    }
};

class VnNullWindowServices final : public VnWindowServices
{
public:
    void AddSceneToWindow(const char*, VnNodeBase*) override {}
    void RemoveSceneFromWindows(VnNodeBase*) override {}
};

class VnNullOverlayTextServices final : public VnOverlayTextServices
{
public:
    void DrawText3D(uint32_t, const VnVector4&, int, const char*, int, int) override {}
};

// A service slot: the installed service or the null one.
template <typename Service, typename Null>
class ServiceSlot
{
public:
    Service* Get()
    {
        Service* p = m_pInstalled.load(std::memory_order_acquire);
        return p ? p : &m_null;
    }
    void Set(Service* p) { m_pInstalled.store(p, std::memory_order_release); }

private:
    std::atomic<Service*> m_pInstalled{nullptr};
    Null m_null;
};

ServiceSlot<VnLightServices, VnNullLightServices> g_lights;
ServiceSlot<VnProjectorServices, VnNullProjectorServices> g_projectors;
ServiceSlot<VnCameraServices, VnNullCameraServices> g_cameras;
ServiceSlot<VnWindowServices, VnNullWindowServices> g_windows;
ServiceSlot<VnOverlayTextServices, VnNullOverlayTextServices> g_overlayText;

} // namespace

VnLightServices* VnGetLightServices() { return g_lights.Get(); }
void VnSetLightServices(VnLightServices* pServices) { g_lights.Set(pServices); }
VnProjectorServices* VnGetProjectorServices() { return g_projectors.Get(); }
void VnSetProjectorServices(VnProjectorServices* pServices) { g_projectors.Set(pServices); }
VnCameraServices* VnGetCameraServices() { return g_cameras.Get(); }
void VnSetCameraServices(VnCameraServices* pServices) { g_cameras.Set(pServices); }
VnWindowServices* VnGetWindowServices() { return g_windows.Get(); }
void VnSetWindowServices(VnWindowServices* pServices) { g_windows.Set(pServices); }
VnOverlayTextServices* VnGetOverlayTextServices() { return g_overlayText.Get(); }
void VnSetOverlayTextServices(VnOverlayTextServices* pServices) { g_overlayText.Set(pServices); }
