// The suspension of one axle: a ray per strut down from its mount point finds
// the ground, the spring's compression gives a spring and damper force at the
// mount, the more compressed side pulls the other down (anti-roll), and the
// two wheels learn where they touch. A strut fully compressed into the ground
// adds a contact so that the solver holds the wheel up. Vehicle frame: Y up,
// Z forward.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "physics/VnRayProbe.h"

class CollisionQuery;
class VehicleBody;
class VehicleWheel;

struct SuspensionStrut
{
    VehicleWheel* m_pWheel = nullptr; // not owned
    VnVector4 m_vMountPoint{0, 0, 0}; // vehicle frame
    float m_fExtension = 0.0f;
    float m_fExtensionVelocity = 0.0f;
    VnVector4 m_vSpringForce{0, 0, 0};
    VnVector4 m_vTotalForce{0, 0, 0};
    VnRayProbe m_Probe;
    VnVector4 m_vLocalHit{0, 0, 0}; // vehicle frame
};

class VehicleAxle
{
public:
    VehicleAxle();
    virtual ~VehicleAxle() = default;
    VehicleAxle(const VehicleAxle&) = delete;
    VehicleAxle& operator=(const VehicleAxle&) = delete;

    void Bind(VehicleBody* pVehicle, VehicleWheel* pLeft, VehicleWheel* pRight);
    void SetMountPoints(const VnVector4& left, const VnVector4& right);
    void Update(float fDt);
    void AddBottomOutContacts(CollisionQuery* pWorld);
    void PlaceStrutNodes();
    void ClearHits();
    void OnBroadphaseChanged(CollisionQuery* pWorld, bool bInBroadphase);
    void DebugText(int iIndex);

    // The program-wide switch of the axles' display lines.
    static bool ms_bShowSuspensionText;

    VehicleBody* m_pVehicle = nullptr;
    SuspensionStrut m_Struts[2]; // left, right
    float m_fSpringLength = 0.12f;
    float m_fSpringStrength = 30.0f;
    float m_fSpringDamping = 3.5f;
    float m_fSpringConstantMultiplier = 1.0f;
    float m_fDriveableExtension = 0.1f;
    int32_t m_bAntiRoll = 1;
    int32_t m_bEnabled = 1;
    int32_t m_bApplyForces = 1;

private:
    void CastStrut(SuspensionStrut& strut, float fDt);
    void ComputeStrutForce(SuspensionStrut& strut);
    void AntiRoll();
    void ApplyStrutForce(SuspensionStrut& strut);
};
