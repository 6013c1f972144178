// The axes of the vehicle's input display: where the car would come to a stop,
// measured from the body's centre of mass.
#include <gtest/gtest.h>

#include <vector>

#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "physics/vehicles/VehicleBody.h"
#include "tests/physics/test_vehicle_track.h"

namespace
{
struct StoppingAxesLog : VnDebugLineDrawer
{
    struct Axes
    {
        VnVector4 at;
        float fLength;
    };
    void DrawAxes(const VnMatrix44& m, float fLength, int, uint32_t, uint32_t, uint32_t) override
    {
        axes.push_back({m.vTran, fLength});
    }
    std::vector<Axes> axes;
};
} // namespace

// A standing car stops where it is: the axes stand at its centre of mass,
// 0.465 above the body's origin (the default centre), not at the origin.
TEST(VehicleDisplays, TheStoppingPointIsMeasuredFromTheCentreOfMass)
{
    StoppingAxesLog log;
    VnSeams::SetDebugLines(&log);
    auto car = VnTestMakeCar(3, 1, -2);
    car->m_bDebugBody = false;
    car->m_bDebugInputs = true;
    car->DebugRender(true);
    ASSERT_EQ(log.axes.size(), 1u);
    EXPECT_EQ(log.axes[0].fLength, 0.3f);
    EXPECT_FLOAT_EQ(log.axes[0].at.x, 3.0f);
    EXPECT_FLOAT_EQ(log.axes[0].at.y, 1.465f);
    EXPECT_FLOAT_EQ(log.axes[0].at.z, -2.0f);
    VnSeams::ResetAll();
}
