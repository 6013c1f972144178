// A persistent segment query for code that casts often (ground and wall
// probes, wheels): once registered its proxy's box follows the last segment,
// so the broad phase itself keeps the objects a cast must test; it can skip
// an object, veto candidates through a filter and re-test its last triangle.
#pragma once

#include <cstdint>

#include "core/memory/VnSpinLock.h"
#include "physics/VnCollisionWorld.h"

class VnRayProbe : public VnSAPObject
{
public:
    using FilterFunction = int32_t (*)(VnCollisionObject* pCandidate, void* pUserData);

    VnRayProbe();
    ~VnRayProbe() override;
    VnRayProbe(const VnRayProbe&) = delete;
    VnRayProbe& operator=(const VnRayProbe&) = delete;

    virtual int32_t CastRay(const VnVector4& from, const VnVector4& delta, uint32_t uiCategoryMask,
                            VnCollisionObject* pIgnore, int32_t bTwoSided, uint32_t uiSurfaceMask);
    virtual void SetCoherent(int32_t bEnable) { m_bCoherent = bEnable; }
    virtual void SetFilter(FilterFunction pfnFilter, void* pData)
    {
        m_pfnFilter = pfnFilter;
        m_pFilterData = pData;
    }
    // Registers (add 1) or unregisters (add 0) the probe's proxy with the
    // world. A new world first unregisters the probe from the one it had, so
    // no proxy is ever left behind pointing at the probe.
    virtual void SetWorld(CollisionQuery* pWorld, int32_t bAdd);
    // The world is going away with the probe still registered: its proxy
    // goes with the world, and the probe falls back to the manager's world.
    void ForgetWorld(const CollisionQuery* pWorld);
    virtual void ClearHit() { m_bHit = 0; }
    virtual VnRayHit* GetHit() { return &m_Hit; }
    virtual int32_t HasHit() const { return m_bHit; }

    OverlapPairCache m_Overlaps;
    int32_t m_iProxy = -1;
    CollisionQuery* m_pWorld = nullptr;
    VnRayHit m_Hit;
    int32_t m_bHit = 0;
    int32_t m_bCoherent = 0;
    FilterFunction m_pfnFilter = nullptr;
    void* m_pFilterData = nullptr;
};
