/*
 * Models the engine's speed, the torque it passes on and the gear it is in. TorqueCurve keeps its
 * points sorted by rpm and interpolates between them; the engine takes its rpm limits from the
 * first and last point. Update advances the start and stop timer, picks a gear, lets the rpm run
 * free while the drive is not engaged and counts the gear change down. GetDriveTorque then reads
 * the resulting state, and gives nothing while a change is still running.
 */
#include "physics/vehicles/VehicleEngine.h"

#include <algorithm>
#include <cstring>

// --- torque curve ---

TorqueCurve::~TorqueCurve() { delete[] m_pPoints; }

void TorqueCurve::AddPoint(float fRpm, float fTorque)
{
    // Grows while one slot is still free, so the memmove below has room for one more point.
    if (m_uiCount + 1 >= m_uiCapacity) {
        Point* pGrown = new Point[m_uiCapacity + 16];
        if (m_uiCount) std::memcpy(pGrown, m_pPoints, m_uiCount * sizeof(Point));
        delete[] m_pPoints;
        m_pPoints = pGrown;
        m_uiCapacity += 16;
    }
    uint32_t i = 0;
    while (i < m_uiCount && m_pPoints[i].rpm < fRpm) ++i;
    if (i < m_uiCount && m_pPoints[i].rpm == fRpm) {
        m_pPoints[i].torque = fTorque;
        return;
    }
    std::memmove(m_pPoints + i + 1, m_pPoints + i, (m_uiCount - i) * sizeof(Point));
    m_pPoints[i] = Point{fRpm, fTorque};
    ++m_uiCount;
}

float TorqueCurve::Evaluate(float fRpm) const
{
    // The points have distinct rpm values, so the division below is never by zero. On the default
    // curve 3000 rpm lies halfway between 176 and 203, giving 189.5, times 1.1 about 208.
    if (!m_uiCount) return 0.0f;
    uint32_t i = 0;
    while (i < m_uiCount && !(m_pPoints[i].rpm > fRpm)) ++i;
    if (i == m_uiCount) return m_pPoints[m_uiCount - 1].torque;
    if (i == 0) return m_pPoints[0].torque;
    const Point& a = m_pPoints[i - 1];
    const Point& b = m_pPoints[i];
    const float t = (fRpm - a.rpm) / (b.rpm - a.rpm);
    return (a.torque + (b.torque - a.torque) * t) * (m_fTorqueMultiplier + m_fExtraMultiplier);
}

// --- engine ---

VehicleEngine::VehicleEngine()
{
    const TorqueCurve::Point kDefaultCurve[] = {{1000, 150}, {2000, 162}, {2500, 176}, {3500, 203}, {4000, 208},
                                                {4500, 210}, {5500, 203}, {6500, 190}, {6800, 176}};
    for (const TorqueCurve::Point& p : kDefaultCurve) m_TorqueCurve.AddPoint(p.rpm, p.torque);
    // Needs the filled curve: 0 is raised to its lowest point, 1000 rpm.
    SetRpm(0.0f);
}

const char* VehicleEngine::GetStateName(int32_t iState)
{
    static const char* const kNames[] = {"Stopped", "Starting", "Stopping", "Running"};
    return iState >= 0 && iState < 4 ? kNames[iState] : "N/A";
}

const char* VehicleEngine::GetGearName(int32_t iGear)
{
    static const char* const kNames[] = {"R", "1", "2", "3", "4", "5", "6", "7"};
    if (iGear == VN_GEAR_NEUTRAL) return "N";
    return iGear >= 0 && iGear < 8 ? kNames[iGear] : "NA";
}

void VehicleEngine::SetRunning(int32_t bOn)
{
    if (bOn) {
        // A start is taken only from a full stop; one asked for while stopping is ignored.
        if (m_iState != VN_ENGINE_STOPPED) return;
        m_iState = VN_ENGINE_STARTING;
    } else {
        if (m_iState == VN_ENGINE_STOPPED) return;
        m_iState = VN_ENGINE_STOPPING;
    }
    // Update counts this up and completes the change once it passes half a second.
    m_fStateTimer = 0.0f;
}

int32_t VehicleEngine::SetGear(int32_t iGear, int32_t bImmediate)
{
    // Compared as unsigned, so a negative gear other than neutral wraps to a huge number and ends
    // as the top gear.
    if (iGear != VN_GEAR_NEUTRAL)
        iGear = static_cast<int32_t>(std::min(static_cast<uint32_t>(iGear), std::min(m_uiTopGear, VN_GEAR_SLOTS - 1)));
    // Asking for the current gear again must not restart the clutch timer.
    if (iGear == m_iGear) return iGear;
    if (bImmediate || iGear == VN_GEAR_NEUTRAL) {
        m_fShiftTimer = 0.0f;
    } else {
        // Changing between reverse and first takes 30 percent of the clutch time, 0.045 s with the
        // default 0.15 s.
        const bool bReverseFirst = (m_iGear == 0 && iGear == 1) || (m_iGear == 1 && iGear == 0);
        m_fShiftTimer = bReverseFirst ? m_fClutchTime * 0.3f : m_fClutchTime;
    }
    m_iGear = iGear;
    if (iGear != VN_GEAR_NEUTRAL) m_iLastGear = iGear;
    return iGear;
}

void VehicleEngine::ShiftBy(int32_t iStep)
{
    // Out of neutral the step counts from the last real gear: neutral after third, shifted up,
    // gives fourth.
    int32_t iGear = m_iGear == VN_GEAR_NEUTRAL ? m_iLastGear : m_iGear;
    if (iStep < 0 && iGear > 0) {
        --iGear;
    } else if (iStep > 0 && iGear < static_cast<int32_t>(m_uiTopGear)) {
        ++iGear;
    }
    SetGear(iGear, 0);
}

void VehicleEngine::RequestGear(int32_t iGear, int32_t bImmediate)
{
    if (m_bManualGears) SetGear(iGear, bImmediate);
}

float VehicleEngine::ConversionRatio(int32_t iGear) const
{
    // The table has eight slots; a top gear is never above 7 (files asking
    // for more are refused), the bound here only guards the table.
    const uint32_t uiGear = std::min(std::min(static_cast<uint32_t>(iGear), m_uiTopGear), VN_GEAR_SLOTS - 1);
    return m_afGearRatios[uiGear];
}

float VehicleEngine::RpmFromWheelSpeed(float fOmega, int32_t iGear) const
{
    // At 20 rad/s in second gear, 2.74 * 20 * 2.9 * 9.549 is about 1518 rpm. The negative reverse
    // ratio turns a backward wheel speed into a positive rpm.
    return m_fFinalDrive * fOmega * ConversionRatio(iGear) * VN_RADS_TO_RPM;
}

float VehicleEngine::WheelSpeedFromRpm(float fRpm, int32_t iGear) const
{
    // The final drive and the ratio must not be zero here.
    return fRpm / (m_fFinalDrive * ConversionRatio(iGear) * VN_RADS_TO_RPM);
}

float VehicleEngine::GetMaxWheelSpeed(int32_t iGear) const
{
    return WheelSpeedFromRpm(m_TorqueCurve.GetMaxRpm(), iGear);
}

void VehicleEngine::SetRpm(float fRpm)
{
    m_fRpm = fRpm;
    const float fMax = m_TorqueCurve.GetMaxRpm();
    const float fMin = m_TorqueCurve.GetMinRpm();
    if (fRpm > fMax) {
        // Update lowers the rpm at 4000 per second during this cut, by about 280 in all.
        m_fRevCutTimer = 0.07f;
        m_fRpm = fMax;
    } else if (fRpm < fMin) {
        m_fRpm = fMin;
    }
}

float VehicleEngine::GetDriveTorque() const
{
    if (m_iState != VN_ENGINE_RUNNING || m_fShiftTimer != 0.0f) return 0.0f;
    if (m_iGear == VN_GEAR_NEUTRAL || !(m_fClutch < 0.05f) || m_bWheelsOffGround) return 0.0f;
    // First gear at 4000 rpm gives 208 * 1.1 * 4.5 * 2.74, about 2821; reverse comes out negative.
    return m_TorqueCurve.Evaluate(m_fRpm) * ConversionRatio(m_iGear) * m_fFinalDrive;
}

void VehicleEngine::Update(float fDt)
{
    m_fStateTimer += fDt;
    if (m_fStateTimer > 0.5f) {
        if (m_iState == VN_ENGINE_STARTING) {
            m_iState = VN_ENGINE_RUNNING;
        } else if (m_iState == VN_ENGINE_STOPPING) {
            m_iState = VN_ENGINE_STOPPED;
        }
    }
    const float fMinRpm = m_TorqueCurve.GetMinRpm();
    const float fMaxRpm = m_TorqueCurve.GetMaxRpm();
    const bool bDrive = (m_fShiftTimer == 0.0f && (!m_bManualGears || m_iGear != VN_GEAR_NEUTRAL)) || m_bAutoReverse;
    if (bDrive) {
        int32_t iChosen;
        if (m_fWheelSpeed > 10.0f) {
            iChosen = -1;
            float fBest = 0.0f;
            for (uint32_t h = 1; h <= m_uiTopGear && h < VN_GEAR_SLOTS; ++h) {
                const float fRpm = RpmFromWheelSpeed(m_fWheelSpeed, static_cast<int32_t>(h));
                // Takes the highest rpm at least 1000 inside both ends of the curve. At 60 rad/s
                // first gear would turn at about 7065 and is out, second at 4553 beats third at
                // 3611. If no gear fits, -1 keeps the current one.
                if (fRpm < fMaxRpm - 1000.0f && fRpm > fMinRpm + 1000.0f && (iChosen < 0 || fRpm > fBest)) {
                    iChosen = static_cast<int32_t>(h);
                    fBest = fRpm;
                }
            }
        } else {
            iChosen = m_bAutoReverse ? VN_GEAR_REVERSE : 1;
        }
        m_iSelectedGear = iChosen;
        m_fAutoShiftDelay = std::max(0.0f, m_fAutoShiftDelay - fDt);
        if (m_fAutoShiftDelay == 0.0f && !m_bManualGears && iChosen != -1) {
            SetGear(iChosen, 0);
            // Rearmed even when the gear stays the same, so the automatic decides at most once
            // every half second.
            m_fAutoShiftDelay = 0.5f;
        }
    }
    const bool bEngaged = bDrive && m_fClutch <= 0.05f && !m_bWheelsOffGround;
    if (m_fRevCutTimer > 0.0f) {
        m_fRevCutTimer = std::max(0.0f, m_fRevCutTimer - fDt);
        m_fRpm -= 4000.0f * fDt;
    } else if (!bEngaged) {
        // Half throttle on the default curve aims at 3900 rpm. While engaged, with no cut running,
        // Update leaves the rpm alone.
        const float fTarget = fMinRpm + (fMaxRpm - fMinRpm) * m_fThrottle;
        float fRpm = m_fRpm;
        if (fRpm < fTarget) {
            fRpm = std::min(fTarget, fRpm + 10000.0f * fDt);
        } else if (fRpm > fTarget) {
            fRpm = std::max(fTarget, fRpm - 4000.0f * fDt);
        }
        SetRpm(fRpm);
    }
    // Stopping at exactly zero matters, as the drive tests compare the timer with 0.0f.
    m_fShiftTimer = std::max(0.0f, m_fShiftTimer - fDt);
}
