// The drive mode's test track and car, without the program's window: the
// track document's pieces give the heights worked out by hand and its walls
// their boxes, damaged documents are refused with their reason and the track
// kept, the car stands at the start with the chase camera behind it and comes
// back there when it falls off the track, its own parameter file tames it,
// and the barrier, the ice wall and the parked car answer it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "app/VnDriveMode.h"
#include "core/scene/VnSgTransformNode.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnPhysicsManager.h"
#include "physics/vehicles/VehicleActorBody.h"
#include "physics/vehicles/VehicleAxle.h"
#include "physics/vehicles/VehicleEngine.h"
#include "physics/vehicles/VehicleParams.h"
#include "physics/vehicles/VehicleReactionAnim.h"
#include "physics/vehicles/VehicleTrack.h"
#include "physics/vehicles/VehicleWheel.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestOwnPhysics.h"
#include "tests/support/engine/VnTestSceneProgram.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
const std::string kTrackFile = std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/Vehicles/TestTrack.xml";
const std::string kCarFile = std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/Vehicles/TestCar.xml";
} // namespace

TEST(VehicleTrack, ThePrototypeTracksPiecesGiveTheHeightsWorkedByHand)
{
    VehicleTrack track;
    std::string error;
    ASSERT_TRUE(track.Load(kTrackFile.c_str(), error)) << error;
    EXPECT_EQ(120, track.m_iCells);
    EXPECT_EQ(2.0f, track.m_fCell);
    EXPECT_EQ(200.0f, track.m_fStartX);
    EXPECT_EQ(-20.0f, track.m_fStartZ);
    // The jump rises 1 in 8 over z 20..32 and drops after; the bump is 15 cm
    // over 50 < z < 52; the hill rises 1 in 10 over z 60..80; the bank 1 in 5 over x 240..260.
    const struct
    {
        float x, z, h;
    } cases[] = {
        {200, -20, 0.0f}, {200, 20, 0.0f}, {200, 26, 0.75f}, {200, 32, 1.5f},  {200, 32.5f, 0.0f}, {200, 51, 0.15f},
        {200, 52, 0.0f},  {200, 70, 1.0f}, {200, 95, 2.0f},  {250, -20, 2.0f}, {270, -20, 4.0f},   {250, 70, 3.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.h, track.HeightAt(c.x, c.z), 1e-5f) << c.x << ", " << c.z;
    // The mesh: (120 + 1)^2 vertices at those heights, two triangles a cell
    // facing up; then each wall's 8 corners and 10 triangles (no bottom).
    const VnCollMeshData mesh = track.BuildMesh();
    ASSERT_EQ(121u * 121u + 2u * 8u, mesh.vertices.size());
    ASSERT_EQ(2u * 120u * 120u + 2u * 10u, mesh.triangles.size());
    EXPECT_EQ(1.5f, mesh.vertices[(46 * 121) + 50].y); // x 200, z 32
    for (size_t i = 0; i < 2u * 120u * 120u; ++i) {
        ASSERT_GT(mesh.triangles[i].faceNormal.y, 0.0f) << i;
        ASSERT_EQ(0, mesh.triangles[i].surfaceIndex) << i;
    }
    // The barrier: x 189.8..190.2, z -50..110, from 0.5 m below the flat
    // ground to 1 m above the hill's 2 m top (the hill reaches z 80 < 110);
    // the ice wall: x 213.8..214.2, z -40..40, from -0.5 to 1 + 1.5 (the jump's top at z 32).
    const struct
    {
        size_t piece;
        float lo[3], hi[3];
        int32_t surface;
    } walls[] = {{4, {189.8f, -0.5f, -50.0f}, {190.2f, 3.0f, 110.0f}, 1},
                 {5, {213.8f, -0.5f, -40.0f}, {214.2f, 2.5f, 40.0f}, 2}};
    for (const auto& w : walls) {
        VnVector4 lo, hi;
        ASSERT_TRUE(track.GetWallBox(track.m_pieces[w.piece], lo, hi));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(w.lo[k], lo.v[k], 1e-4f) << w.piece << " " << k;
            EXPECT_NEAR(w.hi[k], hi.v[k], 1e-4f) << w.piece << " " << k;
        }
        // Every face looks out of the box: its normal points away from the box's middle.
        const VnVector4 middle = (lo + hi) * 0.5f;
        const size_t first = 2u * 120u * 120u + (w.piece - 4) * 10u;
        for (size_t i = first; i < first + 10; ++i) {
            const VnCollMeshData::Triangle& t = mesh.triangles[i];
            EXPECT_EQ(w.surface, t.surfaceIndex);
            VnVector4 c = (mesh.vertices[t.vertices[0]] + mesh.vertices[t.vertices[1]] + mesh.vertices[t.vertices[2]]) *
                          (1.0f / 3.0f);
            EXPECT_GT(t.faceNormal.Dot3(c - middle), 0.0f) << i;
        }
    }
    VnVector4 lo, hi;
    EXPECT_FALSE(track.GetWallBox(track.m_pieces[0], lo, hi)); // a slope is no wall
    ASSERT_EQ(2u, track.m_parked.size());
    EXPECT_EQ(204.0f, track.m_parked[0].x);
    EXPECT_EQ(5.0f, track.m_parked[0].z);
    EXPECT_FALSE(track.m_parked[0].bPlain);
    EXPECT_EQ(196.0f, track.m_parked[1].x);
    EXPECT_EQ(42.0f, track.m_parked[1].z);
    EXPECT_TRUE(track.m_parked[1].bPlain);
    EXPECT_EQ(16u << 4, VehicleTrack::SurfaceWords(0)->m_uiMaterial);
    EXPECT_EQ(18u << 4, VehicleTrack::SurfaceWords(1)->m_uiMaterial);
    EXPECT_EQ(20u << 4, VehicleTrack::SurfaceWords(2)->m_uiMaterial);
    EXPECT_EQ(nullptr, VehicleTrack::SurfaceWords(3));
    // On the jump each face leans back along its slope: (0, 8, -1) / sqrt(65) (cell x 50, z 41).
    const VnVector4& n = mesh.triangles[2 * (41 * 120 + 50)].faceNormal;
    EXPECT_NEAR(0.0f, n.x, 1e-6f);
    EXPECT_NEAR(0.9922779f, n.y, 1e-6f);
    EXPECT_NEAR(-0.1240347f, n.z, 1e-6f);
}

TEST(VehicleTrack, DamagedDocumentsAreRefusedWithTheirReasonAndTheTrackKept)
{
    const struct
    {
        const char* pcText;
        const char* pcReason;
    } cases[] = {
        {"<Track/>", "not a VehicleTrack"},
        {"<VehicleTrack><Piece><Kind>Loop</Kind><From>0</From><To>1</To><Rise>1</Rise></Piece></VehicleTrack>",
         "Kind \"Loop\""},
        {"<VehicleTrack><Piece><Kind>Bump</Kind><Axis>y</Axis><From>0</From><To>1</To><Rise>1</Rise></Piece>"
         "</VehicleTrack>",
         "Axis \"y\""},
        {"<VehicleTrack><Piece><Kind>Bump</Kind><From>0</From><To>1</To></Piece></VehicleTrack>", "lacks"},
        {"<VehicleTrack><Piece><Kind>Bump</Kind><From>1</From><To>1</To><Rise>1</Rise></Piece></VehicleTrack>",
         "not beyond"},
        {"<VehicleTrack><Piece><Kind>Ramp</Kind><From>nan</From><To>1</To><Rise>1</Rise></Piece></VehicleTrack>",
         "From \"nan\""},
        {"<VehicleTrack><Piece><Kind>Ramp</Kind><From>0</From><To>100001</To><Rise>1</Rise></Piece></VehicleTrack>",
         "To \"100001\""},
        {"<VehicleTrack><Cells>0</Cells></VehicleTrack>", "Cells \"0\""},
        {"<VehicleTrack><Cells>257</Cells></VehicleTrack>", "Cells \"257\""},
        {"<VehicleTrack><Cells>2.5</Cells></VehicleTrack>", "Cells \"2.5\""},
        {"<VehicleTrack><Cell>0.05</Cell></VehicleTrack>", "Cell is not"},
        {"<VehicleTrack><OriginX>12 m</OriginX></VehicleTrack>", "OriginX \"12 m\""},
        {"<VehicleTrack><Piece><Kind>Wall</Kind><From>0</From><To>1</To><Rise>1</Rise></Piece></VehicleTrack>",
         "lacks At"},
        {"<VehicleTrack><Piece><Kind>IceWall</Kind><At>0</At><From>0</From><To>1</To><Rise>0</Rise></Piece>"
         "</VehicleTrack>",
         "Rise (its height)"},
        {"<VehicleTrack><Piece><Kind>Wall</Kind><At>0</At><From>0</From><To>1</To><Rise>10.01</Rise></Piece>"
         "</VehicleTrack>",
         "Rise (its height)"},
        {"<VehicleTrack><Parked><X>1</X></Parked></VehicleTrack>", "lacks X or Z"},
        {"<VehicleTrack><Parked><X>1</X><Z>inf</Z></Parked></VehicleTrack>", "Z \"inf\""},
        {"<VehicleTrack><Parked><X>1</X><Z>1</Z><Kind>plain</Kind></Parked></VehicleTrack>",
         "Kind \"plain\" is neither Plain nor Arcade"},
        {"<VehicleTrack><Parked><X>0</X><Z>0</Z></Parked><Parked><X>0</X><Z>0</Z></Parked><Parked><X>0</X><Z>0</Z>"
         "</Parked><Parked><X>0</X><Z>0</Z></Parked><Parked><X>0</X><Z>0</Z></Parked><Parked><X>0</X><Z>0</Z>"
         "</Parked><Parked><X>0</X><Z>0</Z></Parked><Parked><X>0</X><Z>0</Z></Parked><Parked><X>0</X><Z>0</Z>"
         "</Parked></VehicleTrack>",
         "more than 8"},
    };
    VehicleTrack track;
    std::string error;
    ASSERT_TRUE(track.Load(kTrackFile.c_str(), error)) << error;
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(track.Read(c.pcText, error)) << c.pcText;
        EXPECT_NE(std::string::npos, error.find(c.pcReason)) << error;
        EXPECT_EQ(6u, track.m_pieces.size());
        EXPECT_EQ(2u, track.m_parked.size());
        EXPECT_EQ(120, track.m_iCells);
    }
    // At the limits: 256 cells of 0.1 m, a piece reaching 100000, a wall 10 m high, 8 parked cars.
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += "<Parked><X>0</X><Z>0</Z></Parked>";
    EXPECT_TRUE(track.Read(("<VehicleTrack><Cells>256</Cells><Cell>0.1</Cell><Piece><Kind>Slope</Kind>"
                            "<From>-100000</From><To>100000</To><Rise>0</Rise></Piece><Piece><Kind>Wall</Kind><At>0"
                            "</At><From>0</From><To>1</To><Rise>10</Rise></Piece>" +
                            eight + "</VehicleTrack>")
                               .c_str(),
                           error))
        << error;
    EXPECT_EQ(8u, track.m_parked.size());
    EXPECT_FALSE(track.Load("/no/such/track.xml", error));
    EXPECT_EQ(256, track.m_iCells);
}

namespace
{
std::string Wall(int iFrom, const char* pcTo)
{
    return "<Piece><Kind>Wall</Kind><At>0</At><From>" + std::to_string(iFrom) + "</From><To>" + pcTo +
           "</To><Rise>1</Rise></Piece>";
}
std::string Bump() { return "<Piece><Kind>Bump</Kind><From>0</From><To>1</To><Rise>0.1</Rise></Piece>"; }
std::string Track(const std::string& pieces) { return "<VehicleTrack>" + pieces + "</VehicleTrack>"; }
} // namespace

// Building the mesh asks every piece for the ground under each wall every half metre: the work is bounded so
// that a file of a megabyte cannot hold the game (30 walls 100 km long took about a minute).
TEST(VehicleTrack, TracksPastTheBoundOfTheMeshsWorkAreRefusedWithTheReason)
{
    std::string pieces256, pieces257;
    for (int i = 0; i < 256; ++i) pieces256 += Bump();
    pieces257 = pieces256 + Bump();
    // 30 walls of 4096 m: 4096 / 0.5 + 2 = 8194 samples each, each asking 30 pieces: 30 x 8194 x 30.
    std::string walls30;
    for (int i = 0; i < 30; ++i) walls30 += Wall(0, "4096");
    // 15 of them: 15 x 8194 x 15 = 1843650, within 4194304.
    std::string walls15;
    for (int i = 0; i < 15; ++i) walls15 += Wall(0, "4096");
    const struct
    {
        std::string text;
        const char* pcReason; // null: read
    } cases[] = {
        {Track(pieces256), nullptr},
        {Track(pieces257), "more than 256 pieces"},
        {Track(Wall(-2048, "2048")), nullptr},
        {Track(Wall(-2048, "2048.5")), "a wall is longer than 4096 metres"},
        {Track(Wall(0, "100000")), "a wall is longer than 4096 metres"},
        {Track(walls15), nullptr},
        {Track(walls30), "its walls take 7374600 ground samples across its pieces, more than 4194304"},
    };
    for (const auto& c : cases) {
        VehicleTrack track;
        std::string error;
        EXPECT_EQ(c.pcReason == nullptr, track.Read(c.text.c_str(), error)) << c.text.substr(0, 200);
        if (c.pcReason) {
            EXPECT_NE(std::string::npos, error.find(c.pcReason)) << error;
            EXPECT_TRUE(track.m_pieces.empty());
        }
    }
}

// The drive mode handed such a file refuses it and says why, with nothing to drive.
TEST(DriveMode, ATrackPastTheBoundIsRefusedWithItsReason)
{
    VnTestTempFolder folder;
    std::string walls;
    for (int i = 0; i < 30; ++i) walls += Wall(0, "4096");
    const std::string path = folder.P("LongWalls.xml");
    std::ofstream(path) << Track(walls);
    VnTestOwnPhysics physics;
    VnPhysicsManager& manager = physics.Manager();
    VnTestLogCapture log;
    VnDriveMode drive;
    EXPECT_FALSE(drive.Start(path.c_str()));
    EXPECT_FALSE(drive.IsStarted());
    EXPECT_TRUE(manager.GetStaticBodies().empty());
    EXPECT_TRUE(log.Contains("LongWalls.xml\" is refused: its walls take 7374600 ground samples")) << log.GetText();
}

TEST(DriveMode, TheCarStandsAtTheStartChasedByTheCameraAndComesBackWhenItFalls)
{
    VnTestOwnPhysics physics;
    VnPhysicsManager& manager = physics.Manager();
    {
        VnDriveMode drive;
        ASSERT_TRUE(drive.Start(kTrackFile.c_str()));
        VehicleBody& car = *drive.GetCar();
        // At the start it is placed on the ground: its centre of mass the wheel's reach (0.3 m radius and
        // 0.12 m of spring) above the flat track, so its origin 0.42 - 0.465 = -0.045 m; the camera 7 m behind
        // it (-Z) and 2.5 m above the origin, looking 1 m above it.
        EXPECT_NEAR(200.0f, car.worldTransform.vTran.x, 1e-4f);
        EXPECT_NEAR(0.42f, car.position.y, 1e-4f);
        EXPECT_NEAR(-0.045f, car.worldTransform.vTran.y, 1e-4f);
        EXPECT_NEAR(-20.0f, car.worldTransform.vTran.z, 1e-4f);
        EXPECT_NEAR(200.0f, drive.GetCameraPosition().x, 1e-4f);
        EXPECT_NEAR(2.455f, drive.GetCameraPosition().y, 1e-4f);
        EXPECT_NEAR(-27.0f, drive.GetCameraPosition().z, 1e-4f);
        EXPECT_NEAR(0.955f, drive.GetCameraTarget().y, 1e-4f);
        // Two seconds without a driver: it settles on its springs where it stands.
        for (int i = 0; i < 120; ++i) drive.Step(1.0f / 60.0f);
        EXPECT_NEAR(200.0f, car.worldTransform.vTran.x, 0.01f);
        EXPECT_NEAR(-20.0f, car.worldTransform.vTran.z, 0.01f);
        EXPECT_NEAR(0.34f, car.worldTransform.vTran.y, 0.1f);
        EXPECT_EQ(4u, car.GetGroundedWheelCount());
        // Off the track and 30 m down: the next frame puts it back, standing still.
        VnMatrix44 away = VnMatrix44::MakeIdentity();
        away.vTran.Set(500.0f, -30.0f, 500.0f, 1.0f);
        car.SetWorldTransform(away);
        car.SetLinearVelocity(VnVector4(0.0f, -20.0f, 0.0f, 0.0f));
        drive.Step(1.0f / 60.0f);
        EXPECT_NEAR(200.0f, car.worldTransform.vTran.x, 0.01f);
        EXPECT_NEAR(-20.0f, car.worldTransform.vTran.z, 0.01f);
        EXPECT_GT(car.linearVelocity.y, -1.0f);
        // A frame time that is no number steps nothing.
        drive.Step(std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(std::isfinite(car.worldTransform.vTran.y));
        drive.Stop();
        EXPECT_TRUE(manager.GetBodies().empty());
    }
}

TEST(DriveMode, ARefusedTrackLeavesNothingToDrive)
{
    VnTestOwnPhysics physics;
    VnPhysicsManager& manager = physics.Manager();
    VnDriveMode drive;
    EXPECT_FALSE(drive.Start("/no/such/track.xml"));
    EXPECT_FALSE(drive.IsStarted());
    EXPECT_EQ(nullptr, drive.GetCar());
    EXPECT_TRUE(manager.GetBodies().empty());
    EXPECT_TRUE(manager.GetStaticBodies().empty());
    drive.Step(1.0f / 60.0f);
}

namespace
{
// The drive mode on its own physics manager, with the track and, when given, the car's file.
struct Drive
{
    VnTestOwnPhysics physics;
    VnPhysicsManager& manager = physics.Manager();
    VnDriveMode drive;
    explicit Drive(const char* pcCarFile) { EXPECT_TRUE(drive.Start(kTrackFile.c_str(), pcCarFile)); }
    ~Drive() { drive.Stop(); }
    // The physics alone for n frames of 1/60 s (the drive mode's own step reads the keys).
    void Run(int n)
    {
        for (int i = 0; i < n; ++i) manager.Advance(1.0f / 60.0f, 1.0f);
    }
    // The car standing at (x, z) facing along the velocity, then given it.
    void Place(VehicleActorBody& car, float x, float z, const VnVector4& velocity)
    {
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        VnVector4 forward(velocity.x, 0.0f, velocity.z, 0.0f);
        forward = forward * (1.0f / forward.Length3());
        at.vRowZ = forward;
        at.vRowX = VnVector4(0.0f, 1.0f, 0.0f, 0.0f).Cross3(forward);
        at.vRowX.w = 0.0f;
        at.vTran.Set(x, 0.34f, z, 1.0f);
        car.SetWorldTransform(at);
        car.SetAngularVelocity(VnVector4(0, 0, 0, 0));
        car.SetLinearVelocity(VnVector4(0, 0, 0, 0));
        Run(30);
        car.SetLinearVelocity(velocity);
    }
    float SpeedAfterTwoSecondsOfFullThrottle()
    {
        VehicleActorBody& car = *drive.GetCar();
        Run(60);
        car.SetInputMode(1);
        car.m_fAcceleratorTarget = 1.0f;
        Run(120);
        return car.linearVelocity.z;
    }
};
} // namespace

// Full throttle from the start for 2 s. With its file (torque at 0.3 of the
// curve) the most the two driven wheels push is 2 x 210 Nm x 0.3 x 4.5 x 2.74
// / 0.316 m = 4916 N, 4.31 m/s2 on 1140 kg: at most 8.63 m/s after 2 s. On the
// built-in values (1.1 of the curve) it was past 20 m/s.
TEST(DriveMode, TheCarsOwnFileTamesItsAcceleration)
{
    {
        Drive d(kCarFile.c_str());
        EXPECT_TRUE(d.drive.HasCarFile());
        const float v = d.SpeedAfterTwoSecondsOfFullThrottle();
        EXPECT_LT(v, 8.63f);
        EXPECT_GT(v, 4.0f);
    }
    {
        Drive d(nullptr);
        EXPECT_FALSE(d.drive.HasCarFile());
        EXPECT_GT(d.SpeedAfterTwoSecondsOfFullThrottle(), 20.0f);
    }
    // A file that cannot be read, and one with a damaged value (a car of no
    // mass): the built-in values, and the mode still drives both cars.
    {
        Drive d("/no/such/car.xml");
        EXPECT_FALSE(d.drive.HasCarFile());
        EXPECT_NE(nullptr, d.drive.GetCar());
    }
    VnTestUserHome home;
    std::string text = VnTestReadWholeFile(kCarFile);
    const size_t i = text.find("<Gen_CarMass>1140.000000 </Gen_CarMass>");
    ASSERT_NE(std::string::npos, i);
    text.replace(i, 39, "<Gen_CarMass>0.000000 </Gen_CarMass>");
    const std::string damaged = home.Path() + "/DamagedCar.xml";
    std::ofstream(damaged) << text;
    Drive d(damaged.c_str());
    EXPECT_FALSE(d.drive.HasCarFile());
    ASSERT_NE(nullptr, d.drive.GetCar());
    EXPECT_EQ(1140.0f, d.drive.GetCar()->m_Generic.m_fCarMass);
    EXPECT_EQ(1u, d.drive.GetParkedCount());
    EXPECT_GT(d.SpeedAfterTwoSecondsOfFullThrottle(), 20.0f);
}

// The track's barrier (x 190), ice wall (x 214) and parked car (204, 5) answer the car.
TEST(DriveMode, TheBarrierTheIceWallAndTheParkedCarAnswerTheCar)
{
    Drive d(kCarFile.c_str());
    VehicleActorBody& car = *d.drive.GetCar();
    ASSERT_EQ(1u, d.drive.GetParkedCount());
    VehicleActorBody& parked = *d.drive.GetParked(0);
    // Parked where the track says, on its wheels.
    EXPECT_NEAR(204.0f, parked.worldTransform.vTran.x, 0.01f);
    EXPECT_NEAR(5.0f, parked.worldTransform.vTran.z, 0.01f);
    EXPECT_EQ(4u, parked.GetGroundedWheelCount());

    // Nose first into the barrier at 10 m/s: a wall impact, and the car stays
    // on its side (its middle more than half its 4 m length from the wall's 190.2 face).
    d.Place(car, 197.0f, -20.0f, VnVector4(-10.0f, 0.0f, 0.0f, 0.0f));
    float fImpact = 0.0f, fLeast = 1e9f;
    for (int i = 0; i < 90; ++i) {
        d.Run(1);
        fImpact = std::max(fImpact, car.m_fImpactVel);
        fLeast = std::min(fLeast, car.position.x);
    }
    EXPECT_GT(fImpact, 5.0f);
    EXPECT_GT(fLeast, 190.2f + 1.9f);

    // At 25 m/s along +Z and 3 m/s towards the ice wall, a metre from it: it
    // meets the wall faster than 18 m/s, so it slides along it (a slide keeps
    // its memory five steps) and never passes it (its middle 0.9 m short of
    // the wall's 213.8 face).
    d.Place(car, 211.8f, -30.0f, VnVector4(3.0f, 0.0f, 25.0f, 0.0f));
    float fSlide = 0.0f, fMost = -1e9f;
    for (int i = 0; i < 90; ++i) {
        d.Run(1);
        fSlide = std::max(fSlide, car.m_fSlideMemory);
        fMost = std::max(fMost, car.position.x);
    }
    EXPECT_GT(fSlide, 0.0f);
    EXPECT_LT(fMost, 213.8f - 0.85f);

    // At 15 m/s (above 14 m/s, a car hit) into the parked car's tail: the hit
    // turns and slows the car; both stay finite and on their wheels' side.
    d.Place(car, 204.0f, -10.0f, VnVector4(0.0f, 0.0f, 15.0f, 0.0f));
    float fCooldown = 0.0f;
    for (int i = 0; i < 90; ++i) {
        d.Run(1);
        fCooldown = std::max(fCooldown, car.m_fHitCooldown);
    }
    EXPECT_GT(fCooldown, 0.0f);
    for (VehicleActorBody* p : {&car, &parked}) {
        EXPECT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y) && std::isfinite(p->position.z));
        EXPECT_GT(p->worldTransform.vRowY.y, 0.5f);
    }
}

namespace
{
// The audio thread reads the counter through the clock while the frames move it; it publishes nothing
// else, so relaxed order is enough.
std::atomic<uint64_t> g_uiDriveCounter{0};
uint64_t DriveCounter() { return g_uiDriveCounter.load(std::memory_order_relaxed); }
uint64_t DriveFrequency() { return 1000000; }

// The program with "-Drive" on the prototype act, its clock stepping 1/60 s a frame.
struct DriveProgram
{
    DriveProgram() { VnClockManager::SetCounterFunctions(&DriveCounter, &DriveFrequency); }
    ~DriveProgram()
    {
        program.Stop();
        VnClockManager::SetCounterFunctions(nullptr, nullptr);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            g_uiDriveCounter.fetch_add(16667, std::memory_order_relaxed);
            program.Frames(1);
        }
    }
    VnDriveMode* Drive() { return static_cast<VnDriveMode*>(program.App().GetDriveMode()); }
    // The program started and its first two frames run: its drive mode, or null when it is not started.
    VnDriveMode* StartDriving()
    {
        if (!program.Start()) return nullptr;
        Frames(2);
        VnDriveMode* pDrive = Drive();
        return pDrive && pDrive->IsStarted() ? pDrive : nullptr;
    }
    VnTestSceneProgram program{320, 180, "1", 0, " -Drive"};
};
} // namespace

// The program's car is made from the model (TestCar.vpc) through the physics
// manager: its node is the model's instance in the window's scene; its wheels
// are the model's wheel nodes, mounted where the model's struts stand (1.6 m
// apart, 1.18 m ahead and 1.31 m behind) and as big as the model's tyre (0.3
// m radius, 0.26 m wide); its collision box is the body's model box (1.8 x
// 0.6 x 4 m, 0.2 m up) and the low box under it; it is placed on the ground
// (its centre of mass the wheel's radius and spring, 0.3 + 0.12 m, above the
// flat track); and every reaction slot holds the model's animation.
TEST(DriveModeProgram, TheCarIsMadeFromTheModelBoundShapedAndPlacedOnTheGround)
{
    DriveProgram p;
    VnDriveMode* pDrive = p.StartDriving();
    ASSERT_NE(pDrive, nullptr);
    ASSERT_TRUE(pDrive->HasModel());
    for (size_t c = 0; c <= pDrive->GetParkedCount(); ++c) {
        SCOPED_TRACE(c);
        VehicleActorBody& car = c == 0 ? *pDrive->GetCar() : *pDrive->GetParked(c - 1);
        ASSERT_NE(car.attachedNode, nullptr);
        EXPECT_STREQ(car.attachedNode->GetDefinition()->GetName(), "TestCar");
        EXPECT_NE(car.attachedNode->GetParent(), nullptr); // in the scene
        const char* const apcWheels[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
        const float afMount[4][2] = {{-0.8f, 1.18f}, {0.8f, 1.18f}, {-0.8f, -1.31f}, {0.8f, -1.31f}};
        for (int i = 0; i < 4; ++i) {
            const VehicleWheel& wheel = *car.m_apWheels[i];
            ASSERT_NE(wheel.m_pWheelNode, nullptr) << i;
            EXPECT_STREQ(wheel.m_pWheelNode->GetTag(), apcWheels[i]);
            EXPECT_NEAR(wheel.m_fRadius, 0.3f, 1e-4f);
            EXPECT_NEAR(wheel.m_fHalfWidth, 0.13f, 1e-4f);
            const VnVector4& m = car.m_apAxles[i / 2]->m_Struts[i % 2].m_vMountPoint;
            EXPECT_NEAR(m.x, afMount[i][0], 1e-5f) << i;
            EXPECT_NEAR(m.y, 0.0f, 1e-5f) << i;
            EXPECT_NEAR(m.z, afMount[i][1], 1e-5f) << i;
        }
        const auto* pShape = static_cast<const VnCompoundShape*>(car.GetActiveShape());
        ASSERT_EQ(pShape->GetShapeKind(), VN_SHAPE_COMPOUND);
        ASSERT_EQ(pShape->GetChildCount(), 2u);
        const auto* pBox = static_cast<const VnBoxShape*>(pShape->GetChild(0).m_pShape);
        EXPECT_NEAR(pBox->halfExtents.x, 0.9f, 1e-4f);
        EXPECT_NEAR(pBox->halfExtents.y, 0.3f, 1e-4f);
        EXPECT_NEAR(pBox->halfExtents.z, 2.0f, 1e-4f);
        EXPECT_NEAR(pShape->GetChild(0).m_Local.vTran.y, 0.5f, 1e-4f);
        EXPECT_EQ(static_cast<const VnBoxShape*>(pShape->GetChild(1).m_pShape)->collisionMask, 0x80u);
        EXPECT_NEAR(car.GetBoxHalfHeight(), 0.3f, 1e-4f);
        EXPECT_NEAR(car.m_fHalfLength, 2.001f, 1e-4f); // the box's 2 m and the shape's 1 mm margin
        for (int32_t i = 0; i < VN_REACTION_SLOTS; ++i) EXPECT_NE(car.GetReactionAnim(i), nullptr) << i;
    }

    // The plain car the track parks at (196, 42) comes from the manager's plain-car factory, made the same way:
    // the model's instance in the scene, its wheels the model's, its collision shape the body's box alone, its
    // parameter file applied (the file's 1140 kg) and placed on the ground on its four wheels (its centre of
    // mass 0.3 + 0.12 m above the flat track).
    ASSERT_EQ(pDrive->GetPlainCount(), 1u);
    VehicleBody& plain = *pDrive->GetPlain(0);
    EXPECT_EQ(plain.AsVehicleActor(), nullptr);
    ASSERT_NE(plain.attachedNode, nullptr);
    EXPECT_STREQ(plain.attachedNode->GetDefinition()->GetName(), "TestCar");
    EXPECT_NE(plain.attachedNode->GetParent(), nullptr);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(plain.m_apWheels[i]->m_pWheelNode, nullptr) << i;
        EXPECT_NEAR(plain.m_apWheels[i]->m_fRadius, 0.3f, 1e-4f) << i;
    }
    const auto* pPlainShape = static_cast<const VnCompoundShape*>(plain.GetActiveShape());
    ASSERT_EQ(pPlainShape->GetShapeKind(), VN_SHAPE_COMPOUND);
    ASSERT_EQ(pPlainShape->GetChildCount(), 1u);
    const auto* pPlainBox = static_cast<const VnBoxShape*>(pPlainShape->GetChild(0).m_pShape);
    EXPECT_NEAR(pPlainBox->halfExtents.x, 0.9f, 1e-4f);
    EXPECT_NEAR(pPlainBox->halfExtents.z, 2.0f, 1e-4f);
    EXPECT_EQ(plain.m_Generic.m_fCarMass, 1140.0f);
    EXPECT_NEAR(plain.position.x, 196.0f, 1e-3f);
    EXPECT_NEAR(plain.position.z, 42.0f, 1e-3f);
    EXPECT_NEAR(plain.position.y, 0.42f, 0.01f);
    p.Frames(60);
    EXPECT_NEAR(plain.position.x, 196.0f, 0.05f);
    EXPECT_NEAR(plain.position.z, 42.0f, 0.05f);
    EXPECT_GT(plain.worldTransform.vRowY.y, 0.99f);
    EXPECT_EQ(plain.GetGroundedWheelCount(), 4u);
}

// Putting the car back (R, or a fall off the track) places it on the ground
// and resets it: its centre of mass the wheel's reach (0.3 + 0.12 m) above
// the flat start, the roll, the knocks, the air time, the torque fade and the
// reaction all cleared. A forced "big_hit" plays on the car's node: the model
// tips the node about X (9 degrees nose down at 0.15 s) and the reaction ends
// when its 0.8 s stream has run out.
TEST(DriveModeProgram, PuttingTheCarBackPlacesItOnTheGroundAndResetsItAndItsReactionsPlay)
{
    DriveProgram p;
    VnDriveMode* pDrive = p.StartDriving();
    ASSERT_NE(pDrive, nullptr);
    VehicleActorBody& car = *pDrive->GetCar();
    pDrive->PutCarAtStart();
    EXPECT_NEAR(car.position.x, 200.0f, 1e-4f);
    EXPECT_NEAR(car.position.y, 0.42f, 1e-4f);
    EXPECT_NEAR(car.position.z, -20.0f, 1e-4f);

    // The reaction: the node's Y row leans forward while it plays.
    car.ForceReaction(VN_REACTION_BIG_HIT);
    ASSERT_EQ(car.GetReaction(), VN_REACTION_BIG_HIT);
    float fLeast = 1.0f;
    int iFrames = 0;
    for (; iFrames < 90 && car.GetReaction() == VN_REACTION_BIG_HIT; ++iFrames) {
        p.Frames(1);
        fLeast = std::min(fLeast, car.attachedNode->GetLocalMatrix()->vRowY.z);
    }
    EXPECT_LT(fLeast, -0.1f); // sin(9 degrees) = 0.156
    EXPECT_EQ(car.GetReaction(), VN_REACTION_NONE);
    EXPECT_GE(iFrames, 45);
    EXPECT_LE(iFrames, 60);

    // A rolled, knocked car in the air, fading its torque, that falls off the track.
    car.m_iRollState = 2;
    car.m_bRollRecovery = 0;
    car.m_fHitCooldown = 0.15f;
    car.m_fAirTime = 1.0f;
    car.m_fSlideMemory = 5.0f;
    car.m_fSlidePending = 1.0f;
    car.StartTorqueFade();
    VnMatrix44 away = VnMatrix44::MakeIdentity();
    away.vTran.Set(500.0f, -30.0f, 500.0f, 1.0f);
    car.SetWorldTransform(away);
    car.SetLinearVelocity(VnVector4(0.0f, -20.0f, 0.0f, 0.0f));
    p.Frames(1);
    EXPECT_NEAR(car.position.x, 200.0f, 0.05f);
    EXPECT_NEAR(car.position.z, -20.0f, 0.05f);
    EXPECT_NEAR(car.position.y, 0.42f, 0.05f);
    EXPECT_EQ(car.IsRolled(), 0u);
    EXPECT_EQ(car.m_bRollRecovery, 1u);
    EXPECT_EQ(car.m_fHitCooldown, 0.0f);
    EXPECT_EQ(car.m_fSlidePending, 0.0f);
    EXPECT_LT(car.m_fAirTime, 0.1f);
    EXPECT_LT(car.m_fSlideMemory, 1.0f);
    EXPECT_EQ(car.GetTorqueFadeBand(), 9);
}

namespace
{
// Counts the physics world's steps.
struct StepCounter : VnPhysicsListener
{
    int iSteps = 0;
    float fStepped = 0.0f;
    void OnPreSubStep(float fStep) override
    {
        ++iSteps;
        fStepped += fStep;
    }
};
} // namespace

// In the program the physics world steps once for each frame of 1/60 s, as in
// an act: the drive mode gives the world the driver's controls and leaves its
// stepping to the physics manager's own update. Stepped by both, the car went
// through two seconds of its life in every second of the player's: 17 m/s
// after 3 s of throttle where its file allows 8.6 after 2. Given 10 m/s along
// the flat straight and left to roll for half a second, it goes at most 5 m.
TEST(DriveModeProgram, TheWorldStepsOnceAFrameSoTheCarKeepsThePlayersTime)
{
    DriveProgram p;
    VnDriveMode* pDrive = p.StartDriving();
    ASSERT_NE(pDrive, nullptr);
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    ASSERT_NE(pPhysics, nullptr);
    VnClockManager* pClock = VnClockManager::GetInstance();
    ASSERT_NE(pClock, nullptr);
    StepCounter counter;
    pPhysics->AddListener(&counter);
    float fGameTime = 0.0f;
    for (int i = 0; i < 60; ++i) {
        p.Frames(1);
        fGameTime += pClock->GetFrameDelta();
    }
    // The clock's frames of a little under 1/60 s (it averages the last frames) are a step each.
    EXPECT_EQ(counter.iSteps, 60);
    EXPECT_GT(fGameTime, 0.9f);
    EXPECT_LE(fGameTime, 1.0001f);
    // The world's steps cover the clock's time but for what its step carries over: less than one step of 1/60 s.
    EXPECT_NEAR(counter.fStepped, fGameTime, 1.0f / 60.0f);

    VehicleActorBody& car = *pDrive->GetCar();
    p.Frames(30); // settled on its springs
    const float fFrom = car.position.z;
    car.SetLinearVelocity(VnVector4(0.0f, 0.0f, 10.0f, 0.0f));
    p.Frames(30);
    const float fGone = car.position.z - fFrom;
    EXPECT_GT(fGone, 4.0f);
    EXPECT_LE(fGone, 5.0f);
    pPhysics->RemoveListener(&counter);
}

// Leaving the act (the pause menu's Main menu ends it as not completed) takes the track and the cars out of the
// physics world and their models out of the scene for good: the next act showed the red car in its yard, and
// the driving keys drove it. Frames later, at the menus, the mode has not started again.
TEST(DriveModeProgram, LeavingTheActTakesTheCarsAwayForGood)
{
    DriveProgram p;
    VnDriveMode* pDrive = p.StartDriving();
    ASSERT_NE(pDrive, nullptr);
    ASSERT_TRUE(pDrive->HasModel());
    ASSERT_EQ(pDrive->GetParkedCount(), 1u);
    const VnNodeRef carNode(pDrive->GetCar()->attachedNode);
    const VnNodeRef parkedNode(pDrive->GetParked(0)->attachedNode);
    ASSERT_NE(static_cast<VnSgNode*>(carNode.Get())->GetParent(), nullptr);
    EXPECT_FALSE(pDrive->IsLeft());

    p.program.App().GetGameManager().GetActLife().End(0);
    p.Frames(1);
    EXPECT_TRUE(pDrive->IsLeft());
    p.Frames(120);
    EXPECT_FALSE(pDrive->IsStarted());
    EXPECT_EQ(pDrive->GetCar(), nullptr);
    EXPECT_EQ(pDrive->GetParkedCount(), 0u);
    EXPECT_EQ(pDrive->GetPlainCount(), 0u);
    EXPECT_EQ(static_cast<VnSgNode*>(carNode.Get())->GetParent(), nullptr);
    EXPECT_EQ(static_cast<VnSgNode*>(parkedNode.Get())->GetParent(), nullptr);
}

// A model that cannot be loaded leaves the cars built-in boxes, with a
// message naming the file; the car is still placed on the ground.
TEST(DriveMode, AModelThatCannotBeLoadedLeavesTheCarsBuiltInBoxes)
{
    VnTestOwnPhysics physics;
    {
        VnTestLogCapture log;
        VnDriveMode drive;
        ASSERT_TRUE(drive.Start(kTrackFile.c_str(), nullptr, "Data/Prototype/Vehicles/NoSuchCar.vpc"));
        EXPECT_FALSE(drive.HasModel());
        EXPECT_TRUE(log.Contains("The car model \"Data/Prototype/Vehicles/NoSuchCar.vpc\" could not be loaded"))
            << log.GetText();
        const VehicleActorBody& car = *drive.GetCar();
        const auto* pBox = static_cast<const VnBoxShape*>(
            static_cast<const VnCompoundShape*>(car.GetActiveShape())->GetChild(0).m_pShape);
        EXPECT_EQ(pBox->halfExtents.z, 2.0f);
        EXPECT_NEAR(car.position.y, 0.42f, 1e-4f);
        drive.Stop();
    }
}
