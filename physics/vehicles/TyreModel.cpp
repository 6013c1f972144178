/*
 * Turns a wheel's load, slip angle and camber into a lateral force from one of two built-in
 * coefficient sets or a set the caller copies in. The caller writes the input members, calls
 * Evaluate and reads m_fLateralForce; new coefficients show in the force only after the next
 * Evaluate.
 */
#include "physics/vehicles/TyreModel.h"

#include <cmath>
#include <cstring>

namespace
{
const float kLateralSets[2][TyreModel::LATERAL_COUNT] = {
    {2.1f, -22.1f, 1000.0f, 720.0f, 17.62f, 0.022f, -0.354f, 0.707f, -0.028f, 0.0f, 0.0f, -14.8f, 0.0f, 0.0f, 0.0f},
    {1.0f, 50.0f, 1000.0f, 358.0f, 17.0f, 0.0f, -0.7f, 0.25f, 0.0f, -0.006111f, -0.03224f, 0.0f, 0.0f, 0.0f, 0.0f},
};
const float kLongitudinalSets[2][TyreModel::LONGITUDINAL_COUNT] = {
    {1.0f, -21.3f, 1920.0f, 49.6f, 226.0f, 0.069f, -0.006f, 0.056f, 0.486f, 0.0f, 0.0f, 0.0f, 0.0f},
    {1.65f, 0.0f, 1688.0f, 0.0f, 229.0f, 0.0f, 0.0f, 0.0f, -10.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};
const char* const kParameterNames[TyreModel::LATERAL_COUNT + 1] = {
    "Shape Factor",
    "Load infl. on lat friction coeff",
    "Lateral friction coeff at load = 0(*1000)",
    "Stiffness",
    "Load at max stiffness",
    "Camber influence (N/A)",
    "Curvature change with load",
    "Curve at load 0",
    "Camber shift (N/A)",
    "Load inf on horiz shift",
    "Horiz shift at zero",
    "Camber infl on vertical shift,load dependant",
    "Camber infl on vertical shift",
    "Load infl on vertical shift",
    "Vertical Shift at load=0",
    nullptr,
};
} // namespace

TyreModel::TyreModel() { SetDefaults(0); }

void TyreModel::SetDefaults(uint32_t uiSelector)
{
    // The low byte alone decides: 0x100 gives set 0, 0x101 gives set 1.
    const int iSet = (uiSelector & 0xFFu) ? 1 : 0;
    std::memcpy(m_afLateral, kLateralSets[iSet], sizeof(m_afLateral));
    std::memcpy(m_afLongitudinal, kLongitudinalSets[iSet], sizeof(m_afLongitudinal));
}

// Copies LATERAL_COUNT floats without a check, so pf must point to at least that many.
void TyreModel::SetLateralCoefficients(const float* pf) { std::memcpy(m_afLateral, pf, sizeof(m_afLateral)); }

void TyreModel::SetLongitudinalCoefficients(const float* pf)
{
    std::memcpy(m_afLongitudinal, pf, sizeof(m_afLongitudinal));
}

const char* TyreModel::GetParameterName(uint32_t uiIndex)
{
    // The table has LATERAL_COUNT + 1 entries, so index 15 is still in bounds and reads the
    // closing null.
    return uiIndex <= static_cast<uint32_t>(LATERAL_COUNT) ? kParameterNames[uiIndex] : nullptr;
}

void TyreModel::Evaluate()
{
    // A NaN load passes this test, but it makes cd NaN and the negated comparison below then gives
    // zero force.
    if (m_fLoad < 0.001f) {
        m_fLateralForce = 0.0f;
        return;
    }
    const float* a = m_afLateral;
    const float fz = m_fLoad * 0.001f;
    const float g = m_fCamber;
    const float x = m_fSlipAngle;
    const float c = a[0];
    // The peak force, with the load in kilonewtons: set 0 at 4000 N gives 4 * (-22.1 * 4 + 1000) =
    // 3646.4.
    const float d = fz * (a[1] * fz + a[2]);
    // The slope at zero slip. The sine reaches 1 where fz equals a[4], which is 17620 N for set 0.
    const float bcd = a[3] * std::sin(2.0f * std::atan(fz / a[4])) * (1.0f - a[5] * std::fabs(g));
    // Coefficients from a file can make C·D vanish (C = 0, or a2 = 0 at a small
    // load): the tyre then gives no grip instead of an infinite force.
    const float cd = c * d;
    if (!(std::fabs(cd) > 1e-6f)) {
        m_fLateralForce = 0.0f;
        return;
    }
    const float b = bcd / cd;
    const float sh = a[8] * g + a[9] * fz + a[10];
    const float e = a[6] * fz + a[7];
    const float sv = fz * ((a[11] * fz + a[12]) * g + a[13]) + a[14];
    const float phi = b * (x + sh);
    const float f = d * std::sin(c * std::atan(phi - e * (phi - std::atan(phi)))) + sv;
    m_fLateralForce = std::isfinite(f) ? f : 0.0f;
}
