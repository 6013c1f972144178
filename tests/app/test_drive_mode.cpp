// The drive mode's test track and car, without the program's window: the
// track document's pieces give the heights worked out by hand, damaged
// documents are refused with their reason and the track kept, and the car
// stands at the start with the chase camera behind it and comes back there
// when it falls off the track.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/VnDriveMode.h"
#include "physics/VnPhysicsManager.h"
#include "physics/vehicles/VehicleBody.h"
#include "physics/vehicles/VehicleTrack.h"

namespace
{
const std::string kTrackFile = std::string(VN_TEST_SOURCE_ROOT) + "/Data/Prototype/Vehicles/TestTrack.xml";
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
    // The mesh: (120 + 1)^2 vertices at those heights, two triangles a cell facing up.
    const VnCollMeshData mesh = track.BuildMesh();
    EXPECT_EQ(121u * 121u, mesh.vertices.size());
    EXPECT_EQ(2u * 120u * 120u, mesh.triangles.size());
    EXPECT_EQ(1.5f, mesh.vertices[(46 * 121) + 50].y); // x 200, z 32
    for (const VnCollMeshData::Triangle& t : mesh.triangles) ASSERT_GT(t.faceNormal.y, 0.0f);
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
    };
    VehicleTrack track;
    std::string error;
    ASSERT_TRUE(track.Load(kTrackFile.c_str(), error)) << error;
    for (const auto& c : cases) {
        error.clear();
        EXPECT_FALSE(track.Read(c.pcText, error)) << c.pcText;
        EXPECT_NE(std::string::npos, error.find(c.pcReason)) << error;
        EXPECT_EQ(4u, track.m_pieces.size());
        EXPECT_EQ(120, track.m_iCells);
    }
    // At the limits: 256 cells of 0.1 m, a piece reaching 100000.
    EXPECT_TRUE(track.Read("<VehicleTrack><Cells>256</Cells><Cell>0.1</Cell><Piece><Kind>Slope</Kind>"
                           "<From>-100000</From><To>100000</To><Rise>0</Rise></Piece></VehicleTrack>",
                           error))
        << error;
    EXPECT_FALSE(track.Load("/no/such/track.xml", error));
    EXPECT_EQ(256, track.m_iCells);
}

TEST(DriveMode, TheCarStandsAtTheStartChasedByTheCameraAndComesBackWhenItFalls)
{
    VnManagerBase* pSaved = VnPhysicsManager::ms_pInstance;
    VnPhysicsManager manager;
    VnPhysicsManager::ms_pInstance = &manager;
    {
        VnDriveMode drive;
        ASSERT_TRUE(drive.Start(kTrackFile.c_str()));
        VehicleBody& car = *drive.GetCar();
        // At the start its origin stands 0.34 m up; the camera 7 m behind it (-Z) and 2.5 m above.
        EXPECT_EQ(200.0f, car.worldTransform.vTran.x);
        EXPECT_EQ(0.34f, car.worldTransform.vTran.y);
        EXPECT_EQ(-20.0f, car.worldTransform.vTran.z);
        EXPECT_NEAR(200.0f, drive.GetCameraPosition().x, 1e-4f);
        EXPECT_NEAR(2.84f, drive.GetCameraPosition().y, 1e-4f);
        EXPECT_NEAR(-27.0f, drive.GetCameraPosition().z, 1e-4f);
        EXPECT_NEAR(1.34f, drive.GetCameraTarget().y, 1e-4f);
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
    VnPhysicsManager::ms_pInstance = pSaved;
}

TEST(DriveMode, ARefusedTrackLeavesNothingToDrive)
{
    VnManagerBase* pSaved = VnPhysicsManager::ms_pInstance;
    VnPhysicsManager manager;
    VnPhysicsManager::ms_pInstance = &manager;
    VnDriveMode drive;
    EXPECT_FALSE(drive.Start("/no/such/track.xml"));
    EXPECT_FALSE(drive.IsStarted());
    EXPECT_EQ(nullptr, drive.GetCar());
    EXPECT_TRUE(manager.GetBodies().empty());
    EXPECT_TRUE(manager.GetStaticBodies().empty());
    drive.Step(1.0f / 60.0f);
    VnPhysicsManager::ms_pInstance = pSaved;
}
