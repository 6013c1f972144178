// Cars on the test track, stepped at 60 Hz; a fixture builds the track its
// tests drive on in SetUp.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/physics/test_vehicle_track.h"

struct VnTestTrackCars : ::testing::Test
{
    VnPhysicsManager manager;
    VnTestTrack track;
    std::vector<std::unique_ptr<VehicleBody>> cars;
    void TearDown() override { manager.RemoveAllBodies(); }
    // The test car placed at (x, y, z) and added to the manager.
    VehicleBody& AddCar(float x, float y, float z)
    {
        cars.push_back(VnTestMakeCar(x, y, z));
        manager.AddBody(cars.back().get());
        return *cars.back();
    }
    void Run(int iSteps)
    {
        for (int i = 0; i < iSteps; ++i) manager.Step(1.0f / 60.0f);
    }
};
