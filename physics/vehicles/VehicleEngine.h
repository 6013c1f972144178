// A vehicle's engine and gearbox: a torque curve, a reverse gear and up to
// seven forward gears with a final drive, a clutch with a timed gear change,
// an automatic gear selection and an automatic reverse. Engine speed in rpm,
// torque in newton metres, wheel speed in rad/s.
#pragma once

#include <cstdint>

// rad/s to rpm (60 / 2 pi).
inline constexpr float VN_RADS_TO_RPM = 9.549296f;

class TorqueCurve
{
public:
    struct Point
    {
        float rpm;
        float torque;
    };

    TorqueCurve() = default;
    virtual ~TorqueCurve();
    TorqueCurve(const TorqueCurve&) = delete;
    TorqueCurve& operator=(const TorqueCurve&) = delete;

    // Inserts in rpm order; a point at an rpm already present replaces its torque.
    virtual void AddPoint(float fRpm, float fTorque);
    virtual void SetTorqueMultiplier(float f) { m_fTorqueMultiplier = f; }
    virtual void SetExtraMultiplier(float f) { m_fExtraMultiplier = f; }
    virtual void Clear() { m_uiCount = 0; }
    virtual void DebugDraw(float fRpm);

    // The torque at the rpm; past either end the end point's torque, without the multipliers.
    float Evaluate(float fRpm) const;
    float GetMinRpm() const { return m_uiCount ? m_pPoints[0].rpm : 0.0f; }
    float GetMaxRpm() const { return m_uiCount ? m_pPoints[m_uiCount - 1].rpm : 0.0f; }
    uint32_t GetCount() const { return m_uiCount; }
    const Point& GetPoint(uint32_t i) const { return m_pPoints[i]; }

    Point* m_pPoints = nullptr; // owned
    uint32_t m_uiCapacity = 0;
    uint32_t m_uiCount = 0;
    float m_fTorqueMultiplier = 1.1f;
    float m_fExtraMultiplier = 0.0f;
};

enum VehicleEngineState : int32_t
{
    VN_ENGINE_STOPPED = 0,
    VN_ENGINE_STARTING = 1,
    VN_ENGINE_STOPPING = 2,
    VN_ENGINE_RUNNING = 3,
};

inline constexpr int32_t VN_GEAR_NEUTRAL = -1;
inline constexpr int32_t VN_GEAR_REVERSE = 0;
// Reverse and seven forward gears.
inline constexpr uint32_t VN_GEAR_SLOTS = 8;

class VehicleEngine
{
public:
    VehicleEngine();
    virtual ~VehicleEngine() = default;

    virtual float GetMaxWheelSpeed(int32_t iGear) const;
    // One gear up or down whatever the size of the step.
    virtual void ShiftBy(int32_t iStep);
    // SetGear only with manual gears.
    virtual void RequestGear(int32_t iGear, int32_t bImmediate);
    virtual int32_t SetGear(int32_t iGear, int32_t bImmediate);
    virtual void SetRunning(int32_t bOn);
    virtual void DebugText();

    float GetDriveTorque() const;
    float RpmFromWheelSpeed(float fOmega, int32_t iGear) const;
    float WheelSpeedFromRpm(float fRpm, int32_t iGear) const;
    void SetRpm(float fRpm);
    void Update(float fDt);

    static const char* GetStateName(int32_t iState);
    static const char* GetGearName(int32_t iGear);

    float m_fFinalDrive = 2.74f;
    float m_afGearRatios[VN_GEAR_SLOTS] = {-6.17f, 4.5f, 2.9f, 2.3f, 1.8f, 1.34f, 1.1f, 1.0f};
    uint32_t m_uiTopGear = 6;
    int32_t m_iGear = 1;
    int32_t m_iLastGear = 1;
    float m_fShiftTimer = 0.0f;
    float m_fClutch = 0.0f;
    int32_t m_bWheelsOffGround = 0;
    float m_fThrottle = 0.0f;
    float m_fClutchTime = 0.15f;
    float m_fRevCutTimer = 0.0f;
    int32_t m_bManualGears = 0;
    float m_fWheelSpeed = 0.0f;
    float m_fAutoShiftDelay = 0.0f;
    bool m_bAutoReverse = false;
    int32_t m_iState = VN_ENGINE_STOPPED;
    float m_fStateTimer = 0.0f;
    TorqueCurve m_TorqueCurve;
    float m_fRpm = 1000.0f;
    int32_t m_iSelectedGear = 0;

private:
    // The ratio a conversion uses: the gear compared as unsigned against the
    // top gear, so neutral takes the top gear's ratio.
    float ConversionRatio(int32_t iGear) const;
};
