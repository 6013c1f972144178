// Fuzz target: vehicle parameter files. Any bytes must be refused with a
// message or applied to a car that then holds only finite values within the
// ranges the file's checks allow (a top gear of 1 to 7, a positive mass, a
// curve of at least one point), and a sub-step of the car must stay finite;
// never crash, hang or write outside the car's tables.
//
// Input: the text of a parameter file. Run with scripts/fuzz vehicle_params [SECONDS].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/VnCoreTypes.h"
#include "host/os/VnHostLog.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleParams.h"
#include "physics/vehicles/VehicleWheel.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes});
    (void)s_bReady;
    if (size > 1u << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    VehicleParams params;
    if (!params.LoadText(text.c_str(), "fuzz")) return 0;
    VehicleBody car;
    car.Setup();
    // The first byte picks the sections, so every combination is reached.
    const uint32_t uiFlags = size ? (static_cast<uint32_t>(data[0]) | 0x100u) & VN_VEHICLE_ALL : VN_VEHICLE_ALL;
    if (!params.Apply(&car, uiFlags)) return 0;
    const VehicleEngine& e = *car.m_pEngine;
    if (e.m_uiTopGear < 1 || e.m_uiTopGear > 7 || !(car.mass > 0.0f) || e.m_TorqueCurve.GetCount() < 1)
        __builtin_trap();
    car.m_pEngine->m_iState = VN_ENGINE_RUNNING;
    car.m_fAcceleratorTarget = 1.0f;
    car.m_fSteeringTarget = 1.0f;
    car.linearVelocity.Set(1, 0, 20);
    car.ApplyGravity(1.0f / 60.0f);
    if (!std::isfinite(car.force.x) || !std::isfinite(car.force.y) || !std::isfinite(car.force.z) ||
        !std::isfinite(car.torque.x))
        __builtin_trap();
    return 0;
}
