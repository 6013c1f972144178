// The tyre of a vehicle wheel: the lateral (cornering) force of a tyre under a
// load at a slip angle, by the 1989 Magic Formula for lateral force. A wheel
// carries one for normal driving and one for the pulled handbrake.
#pragma once

#include <cstdint>

class TyreModel
{
public:
    static constexpr int LATERAL_COUNT = 15;
    static constexpr int LONGITUDINAL_COUNT = 13;

    TyreModel();
    virtual ~TyreModel() = default;
    // The force-curve graph while the graph switch is on; the argument is not used.
    virtual void DebugDraw(int iUnused);

    // Set 1 (handbrake) when the low byte of the selector is non-zero, else set 0.
    void SetDefaults(uint32_t uiSelector);
    void SetLateralCoefficients(const float* pfCoefficients);
    void SetLongitudinalCoefficients(const float* pfCoefficients);
    // The lateral force from load, slip angle (degrees) and camber.
    void Evaluate();

    // The names of the lateral coefficients (index 0 to 14; null past them).
    static const char* GetParameterName(uint32_t uiIndex);

    float m_afLateral[LATERAL_COUNT];
    float m_afLongitudinal[LONGITUDINAL_COUNT]; // stored and copied; no force comes from it
    float m_fLongitudinalSlip = 0.0f;
    float m_fSlipAngle = 0.0f; // degrees
    float m_fCamber = 0.0f;
    float m_fLateralForce = 0.0f;
    float m_fLoad = 0.0f; // newtons
    bool m_bGraph = false;
    float m_fGraphLoad = 1000.0f;
};
