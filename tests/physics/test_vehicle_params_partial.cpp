// Vehicle parameter files that carry only part of a car: a section or an
// element the file does not have leaves the car's own values, wheel by wheel
// and axle by axle, while the rest of the file still applies.
#include <gtest/gtest.h>

#include <string>

#include "core/containers/VnString.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleParams.h"
#include "physics/vehicles/VehicleWheel.h"
#include "tests/physics/test_vehicle_track.h"

namespace
{
std::string FileOf(VehicleBody& car)
{
    VnString text;
    EXPECT_TRUE(VehicleParams::WriteText(car, text));
    return text.GetCStr();
}

// The text without the element <name>...</name> (its first one).
std::string Without(std::string text, const std::string& name)
{
    const size_t uiStart = text.find("<" + name + ">");
    const std::string close = "</" + name + ">";
    const size_t uiEnd = text.find(close, uiStart);
    EXPECT_NE(uiStart, std::string::npos) << name;
    EXPECT_NE(uiEnd, std::string::npos) << name;
    if (uiStart != std::string::npos && uiEnd != std::string::npos) text.erase(uiStart, uiEnd + close.size() - uiStart);
    return text;
}
} // namespace

// The file was saved from a car whose FR wheel and front axle carry the values
// written once; the target's wheels and axles differ from each other. Without
// the element in the file, each wheel (axle) keeps its own value; with it,
// all four (both) take the file's.
TEST(VehicleParamsPartial, AValueWrittenOnceReachesTheWheelsOnlyWhenTheFileHasIt)
{
    auto source = VnTestMakeCar(0, 0, 0);
    source->m_apWheels[VN_WHEEL_FR]->m_fBrakeTorque = 2600.0f;
    source->m_apWheels[VN_WHEEL_FR]->m_fHandbrakeTorque = 4100.0f;
    source->m_apWheels[VN_WHEEL_FR]->m_fHandbrakeInfluence = 0.5f;
    source->m_apWheels[VN_WHEEL_FR]->m_fRollingDrag = 3.0f;
    source->m_apAxles[0]->m_fSpringStrength = 31.0f;
    source->m_apAxles[0]->m_fSpringLength = 0.15f;
    source->m_apAxles[0]->m_fSpringDamping = 2.5f;
    source->m_apAxles[0]->m_fDriveableExtension = 0.0625f;
    const std::string full = FileOf(*source);

    struct Case
    {
        const char* pcElement;
        uint32_t uiFlag;
        float (*get)(VehicleBody&, int); // wheel or axle i
        void (*set)(VehicleBody&, int, float);
        int iCount;
        float fFile;
    };
    const Case cases[] = {
        {"Wheel_BrakeTorque", VN_VEHICLE_WHEELS, [](VehicleBody& c, int i) { return c.m_apWheels[i]->m_fBrakeTorque; },
         [](VehicleBody& c, int i, float f) { c.m_apWheels[i]->m_fBrakeTorque = f; }, 4, 2600.0f},
        {"Wheel_HandBrakeTorque", VN_VEHICLE_WHEELS,
         [](VehicleBody& c, int i) { return c.m_apWheels[i]->m_fHandbrakeTorque; },
         [](VehicleBody& c, int i, float f) { c.m_apWheels[i]->m_fHandbrakeTorque = f; }, 4, 4100.0f},
        {"Wheel_HandBrakeInfluence", VN_VEHICLE_WHEELS,
         [](VehicleBody& c, int i) { return c.m_apWheels[i]->m_fHandbrakeInfluence; },
         [](VehicleBody& c, int i, float f) { c.m_apWheels[i]->m_fHandbrakeInfluence = f; }, 4, 0.5f},
        {"Wheel_RollingDrag", VN_VEHICLE_WHEELS, [](VehicleBody& c, int i) { return c.m_apWheels[i]->m_fRollingDrag; },
         [](VehicleBody& c, int i, float f) { c.m_apWheels[i]->m_fRollingDrag = f; }, 4, 3.0f},
        {"Susp_SpringStrength", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c, int i) { return c.m_apAxles[i]->m_fSpringStrength; },
         [](VehicleBody& c, int i, float f) { c.m_apAxles[i]->m_fSpringStrength = f; }, 2, 31.0f},
        {"Susp_SpringLength", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c, int i) { return c.m_apAxles[i]->m_fSpringLength; },
         [](VehicleBody& c, int i, float f) { c.m_apAxles[i]->m_fSpringLength = f; }, 2, 0.15f},
        {"Susp_SpringDamping", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c, int i) { return c.m_apAxles[i]->m_fSpringDamping; },
         [](VehicleBody& c, int i, float f) { c.m_apAxles[i]->m_fSpringDamping = f; }, 2, 2.5f},
        {"Susp_DriveableExt", VN_VEHICLE_SUSPENSION,
         [](VehicleBody& c, int i) { return c.m_apAxles[i]->m_fDriveableExtension; },
         [](VehicleBody& c, int i, float f) { c.m_apAxles[i]->m_fDriveableExtension = f; }, 2, 0.0625f},
    };
    const float afOwn[4] = {10.0f, 20.0f, 30.0f, 40.0f};
    for (const Case& c : cases) {
        for (const bool bInFile : {false, true}) {
            const std::string text = bInFile ? full : Without(full, c.pcElement);
            VehicleParams params;
            ASSERT_EQ(params.LoadText(text.c_str(), c.pcElement), 1) << c.pcElement;
            auto target = VnTestMakeCar(0, 0, 0);
            for (int i = 0; i < c.iCount; ++i) c.set(*target, i, afOwn[i]);
            ASSERT_EQ(params.Apply(target.get(), c.uiFlag), 1) << c.pcElement;
            for (int i = 0; i < c.iCount; ++i)
                EXPECT_EQ(c.get(*target, i), bInFile ? c.fFile : afOwn[i]) << c.pcElement << " " << i << " " << bInFile;
        }
    }
}

// A file without its engine section, applied whole: the engine stays as it
// was and every other section still applies (as it does without the tyres).
TEST(VehicleParamsPartial, AMissingSectionLeavesItsValuesAndTheRestApplies)
{
    auto source = VnTestMakeCar(0, 0, 0);
    source->m_pEngine->m_fFinalDrive = 3.25f;
    source->m_pEngine->m_uiTopGear = 5;
    source->m_apWheels[VN_WHEEL_RL]->m_fFriction = 4.25f;
    source->m_Generic.m_fCarMass = 1250.0f;
    source->m_apWheels[VN_WHEEL_FR]->m_Tyre.m_afLateral[0] = 1.75f;
    const std::string full = FileOf(*source);
    for (const char* pcSection : {"Sect_Engine", "Sect_Pacejka"}) {
        VehicleParams params;
        ASSERT_EQ(params.LoadText(Without(full, pcSection).c_str(), pcSection), 1);
        auto target = VnTestMakeCar(0, 0, 0);
        ASSERT_EQ(params.Apply(target.get(), VN_VEHICLE_ALL), 1) << pcSection;
        const bool bEngine = std::string(pcSection) != "Sect_Engine";
        EXPECT_EQ(target->m_pEngine->m_fFinalDrive, bEngine ? 3.25f : 2.74f) << pcSection;
        EXPECT_EQ(target->m_pEngine->m_uiTopGear, bEngine ? 5u : 6u) << pcSection;
        EXPECT_EQ(target->m_apWheels[VN_WHEEL_RL]->m_Tyre.m_afLateral[0], bEngine ? 2.1f : 1.75f) << pcSection;
        EXPECT_EQ(target->m_apWheels[VN_WHEEL_RL]->m_fFriction, 4.25f) << pcSection;
        EXPECT_EQ(target->mass, 1250.0f) << pcSection;
    }
    // Only the engine asked for, and no engine section: nothing changes.
    VehicleParams params;
    ASSERT_EQ(params.LoadText(Without(full, "Sect_Engine").c_str(), "no engine"), 1);
    auto target = VnTestMakeCar(0, 0, 0);
    EXPECT_EQ(params.Apply(target.get(), VN_VEHICLE_ENGINE), 1);
    EXPECT_EQ(target->m_pEngine->m_fFinalDrive, 2.74f);
    EXPECT_EQ(target->m_pEngine->m_TorqueCurve.GetCount(), 9u);
}
