// Fuzz target: saved drive recordings (the user's Recordings folder). Any bytes must be played or refused with
// a message, the frames held before kept on a refusal, never crash, hang or overrun; a recording taken is
// played back at its start, middle, end and past it on the car it names (a plain car and the drive mode's car
// with its reactions), leaving the car's place and its controls finite.
//
// Input: the file's bytes. Run with scripts/fuzz drive_recording [SECONDS].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/VnCoreTypes.h"
#include "host/os/VnHostLog.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleRecording.h"
#include "tests/fuzz/VnFuzzQuietLog.h"

namespace
{
void Build(VehicleBody& car)
{
    car.Setup();
    car.BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
    car.m_apAxles[0]->SetMountPoints(VnVector4(-0.8f, 0, 1.18f), VnVector4(0.8f, 0, 1.18f));
    car.m_apAxles[1]->SetMountPoints(VnVector4(-0.8f, 0, -1.31f), VnVector4(0.8f, 0, -1.31f));
    car.ApplyGenericParams(car.m_Generic);
    car.name = "RedCar";
}

void Play(VehicleBody& car, const uint8_t* data, size_t size)
{
    VehicleRecording recording(car);
    // One frame held before: a refusal keeps it.
    if (!recording.Start(1) || !recording.RecordStep()) std::abort();
    if (!recording.Decode(data, size, "fuzz")) {
        if (recording.GetCount() != 1) std::abort();
        return;
    }
    const uint32_t uiCount = recording.GetCount();
    if (uiCount == 0 || uiCount > VN_RECORDING_MAX_FRAMES) std::abort();
    const float fStep = 1.0f / 60.0f;
    for (const float fTime :
         {0.0f, static_cast<float>(uiCount) * fStep * 0.5f, static_cast<float>(uiCount) * fStep, -1.0f, 1e30f}) {
        if (!recording.PlayAt(fTime, fStep)) std::abort();
        if (!std::isfinite(car.position.x) || !std::isfinite(car.position.y) || !std::isfinite(car.position.z) ||
            !std::isfinite(car.m_fSteeringTarget) || !std::isfinite(car.m_fAcceleratorTarget))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady = VnFuzzRegister({VnRegisterCoreTypes});
    (void)s_bReady;
    VehicleBody car;
    Build(car);
    Play(car, data, size);
    VehicleActorBody actor;
    Build(actor);
    Play(actor, data, size);
    return 0;
}
