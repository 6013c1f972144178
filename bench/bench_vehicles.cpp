// Vehicles: 100 cars driving on the test track, one physics sub-step a
// benchmark iteration, beside Bullet's raycast vehicle with the same wheel
// count on the same terrain in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include "physics/vehicles/VehicleActorBody.h"
#include "tests/physics/test_vehicle_track.h"

namespace
{
// Steps crowds of cars over the test track and reports microseconds per vehicle per step. The
// first two benchmarks share the Start grid, the step length and a half-second settling run; the
// third places its own tighter grid and is timed from its first step. All of them put the cars
// back every 240 timed steps with the clock paused, so long runs keep measuring the same stretch
// of driving.
constexpr int kCars = 100;
constexpr float kStep = 1.0f / 60.0f;

// Cars in a 10 x 10 grid 8 m apart on the flat part, heading +z towards the bump and the ramp.
VnVector4 Start(int i)
{
    // The remainder picks the column and the quotient the row, with rows 6 m apart in z: car 0
    // starts at x -36, z -40 and car 99 at x 36, z 14.
    return VnVector4(-36.0f + 8.0f * static_cast<float>(i % 10), 0.34f, -40.0f + 6.0f * static_cast<float>(i / 10));
}

void BM_VehiclesOnTrack(benchmark::State& state)
{
    VnPhysicsManager manager;
    VnTestTrack track;
    track.Build(manager);
    // The vector owns the cars while the manager is given plain pointers. It is declared after the
    // manager and so destroyed first, which is why the bodies are removed at the end.
    std::vector<std::unique_ptr<VehicleBody>> cars;
    for (int i = 0; i < kCars; ++i) {
        const VnVector4 p = Start(i);
        cars.push_back(VnTestMakeCar(p.x, p.y, p.z));
        VehicleBody& car = *cars.back();
        car.m_pEngine->m_iState = VN_ENGINE_RUNNING;
        car.SetInputMode(1);
        car.m_fAcceleratorTarget = 0.4f;
        // Steering cycles through -0.2, 0 and 0.2, so a third of the cars, give or take one, turn
        // each way and the rest drive straight.
        car.m_fSteeringTarget = (i % 3 - 1) * 0.2f;
        manager.AddBody(&car);
    }
    for (int i = 0; i < 30; ++i) manager.Step(kStep); // settle on the springs
    int iStep = 0;
    for (auto _ : state) {
        manager.Step(kStep);
        // Every 4 s the drive starts again, so the cars stay on the track.
        if (++iStep % 240 == 0) {
            state.PauseTiming();
            for (int i = 0; i < kCars; ++i) {
                const VnVector4 p = Start(i);
                VnMatrix44 at = VnMatrix44::MakeIdentity();
                at.vTran.Set(p.x, p.y, p.z, 1.0f);
                cars[i]->SetWorldTransform(at);
                // Velocities are cleared along with the position; otherwise a car would arrive at
                // its start still moving at its old speed.
                cars[i]->SetLinearVelocity(VnVector4(0, 0, 0));
                cars[i]->SetAngularVelocity(VnVector4(0, 0, 0));
            }
            state.ResumeTiming();
        }
    }
    manager.RemoveAllBodies();
    // The factor 1e-6 turns the inverted rate into microseconds: 1,000 steps of 100 cars in 0.5 s
    // give 0.1 / 0.5 = 0.2, inverted to 5 per vehicle.
    state.counters["us_per_vehicle"] = benchmark::Counter(static_cast<double>(kCars) * state.iterations() * 1e-6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VehiclesOnTrack)->Unit(benchmark::kMillisecond);

// Bullet's raycast vehicle: a 1140 kg box chassis with four ray wheels of the
// same radius, mounts and suspension travel, on the same triangles.
void BM_BulletRaycastVehiclesOnTrack(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    const VnCollMeshData data = VnTestGridTerrain(60, 2.0f, -60.0f, -60.0f, VnTestTrackHeight);
    btTriangleMesh triangles;
    for (const VnCollMeshData::Triangle& t : data.triangles) {
        const VnVector4* v[3] = {&data.vertices[t.vertices[0]], &data.vertices[t.vertices[1]],
                                 &data.vertices[t.vertices[2]]};
        triangles.addTriangle(btVector3(v[0]->x, v[0]->y, v[0]->z), btVector3(v[1]->x, v[1]->y, v[1]->z),
                              btVector3(v[2]->x, v[2]->y, v[2]->z));
    }
    // The shape refers to the triangle mesh rather than copying it, so the mesh has to outlive the
    // shape.
    btBvhTriangleMeshShape groundShape(&triangles, true);
    // Zero mass makes the body static in Bullet.
    btRigidBody ground(0.0f, nullptr, &groundShape);
    world.addRigidBody(&ground);
    btBoxShape chassisShape(btVector3(0.9f, 0.3f, 2.0f));
    // The compound lifts the box 0.5 m above the body's origin, which is its centre of mass. The
    // box then spans 0.2 to 0.8 m in height and the car's weight sits low. All the chassis share
    // this one shape and its inertia.
    btCompoundShape compound;
    btTransform local;
    local.setIdentity();
    local.setOrigin(btVector3(0, 0.5f, 0));
    compound.addChildShape(local, &chassisShape);
    btVector3 inertia;
    compound.calculateLocalInertia(1140.0f, inertia);
    btDefaultVehicleRaycaster raycaster(&world);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 30.0f;
    // This field is in centimetres, so 12 matches the 0.12 m suspension rest length given to
    // addWheel in metres.
    tuning.m_maxSuspensionTravelCm = 12.0f;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
    for (int i = 0; i < kCars; ++i) {
        const VnVector4 p = Start(i);
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3(p.x, p.y, p.z));
        // The motion state hands the body its starting transform. The body keeps only a pointer to
        // it, so the states are declared before the bodies and outlive them.
        states.push_back(std::make_unique<btDefaultMotionState>(at));
        bodies.push_back(std::make_unique<btRigidBody>(1140.0f, states.back().get(), &compound, inertia));
        btRigidBody* pBody = bodies.back().get();
        // Without this Bullet could put a slow car to sleep, and the step would then do less work
        // than the figure assumes.
        pBody->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(pBody);
        vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, pBody, &raycaster));
        btRaycastVehicle& v = *vehicles.back();
        // The axes are right = x, up = y and forward = z, matching the +z heading of the grid.
        v.setCoordinateSystem(0, 1, 2);
        // Wheels 0 and 1 are the front pair at z 1.18. They are flagged as front wheels by w < 2,
        // and the engine force and steering below go to them alone.
        const float mounts[4][2] = {{-0.8f, 1.18f}, {0.8f, 1.18f}, {-0.8f, -1.31f}, {0.8f, -1.31f}};
        for (int w = 0; w < 4; ++w)
            v.addWheel(btVector3(mounts[w][0], 0, mounts[w][1]), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.12f, 0.3f,
                       tuning, w < 2);
        world.addVehicle(&v);
        v.applyEngineForce(2000.0f, 0);
        v.applyEngineForce(2000.0f, 1);
        v.setSteeringValue((i % 3 - 1) * 0.08f, 0);
        v.setSteeringValue((i % 3 - 1) * 0.08f, 1);
    }
    // With zero as the maximum of sub-steps, Bullet advances by exactly the time passed in, as one
    // step, with no accumulation or interpolation.
    for (int i = 0; i < 30; ++i) world.stepSimulation(kStep, 0, kStep);
    int iStep = 0;
    for (auto _ : state) {
        world.stepSimulation(kStep, 0, kStep);
        if (++iStep % 240 == 0) {
            state.PauseTiming();
            for (int i = 0; i < kCars; ++i) {
                const VnVector4 p = Start(i);
                btTransform at;
                at.setIdentity();
                at.setOrigin(btVector3(p.x, p.y, p.z));
                bodies[i]->setWorldTransform(at);
                bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
                bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
            }
            state.ResumeTiming();
        }
    }
    // The vehicles go before the bodies they refer to. Everything added must leave the world here,
    // because the world was declared earlier and is destroyed after these objects, while holding
    // plain pointers to them.
    for (auto& v : vehicles) world.removeVehicle(v.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(&ground);
    state.counters["us_per_vehicle"] = benchmark::Counter(static_cast<double>(kCars) * state.iterations() * 1e-6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BulletRaycastVehiclesOnTrack)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// 50 arcade cars in a 10 x 5 grid only 3 m apart sideways, steering into each
// other at full throttle: car hits, barriers and wheel holds every step.
void BM_VehicleActorsWithContacts(benchmark::State& state)
{
    constexpr int kActors = 50;
    VnPhysicsManager manager;
    VnTestTrack track;
    track.Build(manager);
    std::vector<std::unique_ptr<VehicleActorBody>> cars;
    // Used for both the first placement and each restart, so every round begins from the same
    // state. ActorReset comes last, once the transform and velocities are set.
    auto place = [](VehicleActorBody& car, int i) {
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vTran.Set(-15.0f + 3.0f * static_cast<float>(i % 10), 0.34f, -40.0f + 6.0f * static_cast<float>(i / 10), 1);
        car.SetWorldTransform(at);
        car.SetLinearVelocity(VnVector4(0, 0, 0));
        car.SetAngularVelocity(VnVector4(0, 0, 0));
        car.ActorReset();
    };
    for (int i = 0; i < kActors; ++i) {
        cars.push_back(std::make_unique<VehicleActorBody>());
        VehicleActorBody& car = *cars.back();
        car.Setup();
        car.BuildCollisionBox(VnVector4(0, 0.5f, 0), VnVector4(0.9f, 0.3f, 2.0f));
        car.GetActiveShape()->SetCollisionGroup(2);
        car.categoryBits |= 0x40; // other cars see a car
        // The mounts match the wheel positions of the Bullet cars, 1.18 m ahead and 1.31 m behind,
        // a wheelbase of 2.49 m.
        car.m_apAxles[0]->SetMountPoints(VnVector4(-0.8f, 0, 1.18f), VnVector4(0.8f, 0, 1.18f));
        car.m_apAxles[1]->SetMountPoints(VnVector4(-0.8f, 0, -1.31f), VnVector4(0.8f, 0, -1.31f));
        car.ApplyGenericParams(car.m_Generic);
        car.m_pEngine->m_iState = VN_ENGINE_RUNNING;
        car.SetInputMode(1);
        car.m_fAcceleratorTarget = 1.0f;
        // Rows hold ten cars, so odd and even alternate along a row and neighbours steer in
        // opposite directions, while cars in one column steer the same way.
        car.m_fSteeringTarget = (i % 2) ? 0.5f : -0.5f;
        place(car, i);
        manager.AddBody(&car);
    }
    int iStep = 0;
    for (auto _ : state) {
        manager.Step(kStep);
        if (++iStep % 240 == 0) {
            state.PauseTiming();
            // The accelerator and steering targets are not set again here; only the placement, the
            // velocities and the actor's reset are repeated.
            for (int i = 0; i < kActors; ++i) place(*cars[i], i);
            state.ResumeTiming();
        }
    }
    // The cars are freed before the manager, so it must let go of them first.
    manager.RemoveAllBodies();
    state.counters["us_per_vehicle"] = benchmark::Counter(static_cast<double>(kActors) * state.iterations() * 1e-6,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VehicleActorsWithContacts)->Unit(benchmark::kMillisecond);
} // namespace
