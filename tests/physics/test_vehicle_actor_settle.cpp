// A knocked-out arcade car settles once it has come down: on three wheels, or
// having touched an object of category bit 0 in the previous step.
#include <gtest/gtest.h>

#include "physics/vehicles/VehicleActorBody.h"
#include "tests/physics/test_vehicle_track.h"

// One wheel down, nearly still (under 1 m/s and 0.25 rad/s): a touch of
// category bit 0 settles it, another category or none does not; a touch while
// still moving at 2 m/s (grounded for less than a second) does not either.
TEST(VehicleActorSettle, ATouchOfCategoryZeroSettlesAStillCarOnFewerThanThreeWheels)
{
    const struct
    {
        const char* pcName;
        uint32_t uiTouched;
        float fSpeed;
        uint32_t bKnockedOut;
    } rows[] = {{"touched bit 0, still", 0x1u, 0.5f, 0u},
                {"touched bit 5, still", 0x20u, 0.5f, 1u},
                {"touched nothing, still", 0u, 0.5f, 1u},
                {"touched bit 0, moving", 0x1u, 2.0f, 1u}};
    for (const auto& r : rows) {
        auto car = VnTestMakeCarBody<VehicleActorBody>();
        ASSERT_EQ(car->ApplyImpulseAtPoint(VnVector4(0, 1, 0), VnVector4(0, 0, 0)), 1);
        car->m_bImpulsePending = 0;
        car->m_uiGroundedWheels = 1;
        car->m_uiTouchedCategories = r.uiTouched;
        car->linearVelocity.Set(0, 0, r.fSpeed);
        car->angularVelocity.Set(0, 0, 0);
        car->SettleAfterImpulse(1.0f / 60.0f);
        EXPECT_EQ(car->IsKnockedOut(), r.bKnockedOut) << r.pcName;
    }
}
