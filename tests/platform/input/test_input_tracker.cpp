// The positional tracker: report values from the machine's axis range, the
// hand's position from its four tether lengths, directions, calibration,
// buttons, hand switching, and the manager making it by product name.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "host/input/VnHostScriptedInput.h"
#include "platform/application/VnApplication.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "tests/support/engine/VnTestInputManager.h"

namespace
{
// Report slots of the scripted pad: axes 0-2 x, y, z; 3-6 the four lengths.
constexpr uint32_t kAxes = 7;
constexpr uint32_t kButtons = 10;

class TrackerTest : public VnInputManagerTest
{
protected:
    // Plugs in a tracker that reports over SDL's axis range, opens the manager
    // and returns the tracker it made.
    VnPositionalTracker* OpenWithTracker(const char* pcName = "Gametrak Fusion")
    {
        m_uiPad = m_input.AddPad(pcName, kAxes, 0, kButtons, false);
        for (uint32_t i = 0; i < kAxes; ++i) m_input.SetAxisRange(m_uiPad, i, -32768, 32767);
        SetReport(2048, 2048, 2048, 0, 0, 0, 0);
        return dynamic_cast<VnPositionalTracker*>(Open().GetTableEntry(VN_IKT_POSITIONAL, 0));
    }
    // 12-bit report values as the machine gives them (-32768 to 32767).
    void SetReport(int x, int y, int z, int l0, int l1, int l2, int l3)
    {
        const int aiValues[kAxes] = {x, y, z, l0, l1, l2, l3};
        for (uint32_t i = 0; i < kAxes; ++i) m_input.SetAxis(m_uiPad, i, aiValues[i] * 16 - 32768);
    }
    void SetLengths(int l0, int l1, int l2, int l3) { SetReport(3072, 2560, 1024, l0, l1, l2, l3); }

    uint32_t m_uiPad = 0;
};

void ExpectNear(const VnVector4& pos, float x, float y, float z, float fTolerance)
{
    EXPECT_NEAR(pos.x, x, fTolerance);
    EXPECT_NEAR(pos.y, y, fTolerance);
    EXPECT_NEAR(pos.z, z, fTolerance);
}
} // namespace

TEST(TrackerReport, MachineAxisRangesBecomeTwelveBitValues)
{
    struct Case
    {
        int32_t iValue, iMinimum, iMaximum, iExpected;
    } const aCases[] = {
        {-32768, -32768, 32767, 0},
        {32767, -32768, 32767, 4095},
        {0, -32768, 32767, 2048},
        {-32753, -32768, 32767, 0},
        {-32752, -32768, 32767, 1},
        {32766, -32768, 32767, 4095},
        {0, 0, 4095, 0},
        {4095, 0, 4095, 4095},
        {1234, 0, 4095, 1234},
        {65535, 0, 65535, 4095},
        {16, 0, 65535, 1},
        {-40000, -32768, 32767, 0}, // clamped below
        {40000, -32768, 32767, 4095},
        {5, 7, 7, 0},
        {5, 9, 3, 0}, // an empty range reads 0
    };
    for (const Case& c : aCases)
        EXPECT_EQ(VnPositionalTracker::ReportValue(c.iValue, c.iMinimum, c.iMaximum), c.iExpected)
            << c.iValue << " in " << c.iMinimum << ".." << c.iMaximum;
}

// Anchors as the estimates place them: 0 (-100, 30 + 100 sqrt 2, -200 - 100 sqrt 2),
// 1 (100, same), 2 (100, 30, -200), 3 (-100, 30, -200); a length unit is 0.056667.
//
// Equal lengths L: every estimate gives x = L cos a - 100 with cos a = 100 / L,
// so x = 0; the distance from either anchor line is h = sqrt(L^2 - 100^2) and
// b = acos(100 / h) + 45 degrees; y = h sin b + 30, z = -h cos b - 200.
// Raw 3057: L = 173.231019, h = 141.45312, acos(0.7069481) = 45.0129 deg,
// b = 90.0129 deg: y = 171.4531, z = -199.9682.
//
// The other two points were placed first and their raw lengths are the
// distances to the anchors / 0.056667, rounded: (20, 100, -250) has distances
// 166.910, 140.922, 117.473, 147.648 (raw 2945, 2487, 2073, 2606);
// (-40, 120, -180) has 179.725, 219.775, 167.631, 110.000 (raw 3172, 3878, 2958, 1941).
// The rounding moves the result by under 0.05.
TEST(TrackerReport, FourLengthsPlaceTheHand)
{
    struct Case
    {
        int32_t aiLengths[4];
        float x, y, z;
    } const aCases[] = {
        {{3057, 3057, 3057, 3057}, 0.0f, 171.4531f, -199.9682f},
        {{2945, 2487, 2073, 2606}, 20.0f, 100.0f, -250.0f},
        {{3172, 3878, 2958, 1941}, -40.0f, 120.0f, -180.0f},
    };
    for (const Case& c : aCases) {
        VnVector4 pos(7.0f, 7.0f, 7.0f, 7.0f);
        ASSERT_TRUE(VnPositionalTracker::EstimatePosition(c.aiLengths, pos));
        ExpectNear(pos, c.x, c.y, c.z, c.x == 0.0f ? 0.002f : 0.06f);
        EXPECT_EQ(pos.w, 0.0f);
    }
}

TEST(TrackerReport, DegenerateLengthsStayFiniteAndZeroLengthsKeepThePosition)
{
    // Each of these divides by zero somewhere (a distance of 0 after "0 when
    // not positive", or a sine of 0) and would give NaN unguarded.
    const int32_t aaiDegenerate[][4] = {{1, 4095, 1, 4095}, {4095, 1, 4095, 1},    {1, 1, 1, 1},
                                        {1, 1, 4095, 1},    {2000, 2000, 1, 2000}, {4095, 4095, 4095, 4095}};
    for (const auto& aiLengths : aaiDegenerate) {
        VnVector4 pos(7.0f, 7.0f, 7.0f, 7.0f);
        EXPECT_TRUE(VnPositionalTracker::EstimatePosition(aiLengths, pos));
        EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z))
            << aiLengths[0] << " " << aiLengths[1] << " " << aiLengths[2] << " " << aiLengths[3];
    }
    // All four at 1 (L = 0.056667): every angle clamps to 0 and the hand sits
    // on anchor line 3 (y 30, z -200); estimates 1 to 3 give x = L - 100,
    // estimate 4 infers a tether of 0 to anchor 0 and gives x = -100:
    // x = -100 + 0.75 L = -99.9575.
    VnVector4 pos;
    const int32_t aiOnes[4] = {1, 1, 1, 1};
    ASSERT_TRUE(VnPositionalTracker::EstimatePosition(aiOnes, pos));
    ExpectNear(pos, -99.9575f, 30.0f, -200.0f, 0.001f);

    const int32_t aaiZero[][4] = {
        {0, 3057, 3057, 3057}, {3057, 0, 3057, 3057}, {3057, 3057, 0, 3057}, {3057, 3057, 3057, 0}};
    for (const auto& aiLengths : aaiZero) {
        VnVector4 kept(1.0f, 2.0f, 3.0f, 4.0f);
        EXPECT_FALSE(VnPositionalTracker::EstimatePosition(aiLengths, kept));
        EXPECT_EQ(kept.x, 1.0f);
        EXPECT_EQ(kept.y, 2.0f);
        EXPECT_EQ(kept.z, 3.0f);
        EXPECT_EQ(kept.w, 4.0f);
    }
}

TEST_F(TrackerTest, ManagerMakesTheTrackerByProductName)
{
    m_input.AddPad("Gamepad Fusion", 4, 0, 12, false); // not the tracker: a pad
    VnPositionalTracker* pTracker = OpenWithTracker("GameTrak Fusion v1.0");
    ASSERT_NE(pTracker, nullptr);
    EXPECT_EQ(pTracker->GetKind(), uint32_t{VN_INPUT_POSITIONAL});
    EXPECT_EQ(m_pManager->GetKindCount(VN_IKT_POSITIONAL), 1u);
    EXPECT_EQ(m_pManager->GetKindCount(VN_IKT_GAMEPAD), 1u);
    EXPECT_EQ(m_pManager->GetKindCount(VN_IKT_TABLET), 0u);
    EXPECT_EQ(m_pManager->GetDevice(1), nullptr); // game code's devices are pads and wheels
    EXPECT_STREQ(pTracker->GetName().GetCStr(), "GameTrak Fusion v1.0");
    EXPECT_EQ(pTracker->IsConnected(), 1u);

    ASSERT_EQ(pTracker->GetButtonTotal(), 8u);
    ASSERT_EQ(pTracker->GetAnalogTotal(), 6u);
    EXPECT_STREQ(pTracker->GetButtonNames()[0].GetCStr(), "BtnA");
    EXPECT_STREQ(pTracker->GetButtonNames()[7].GetCStr(), "BtnH");
    EXPECT_STREQ(pTracker->GetAnalogNames()[0].GetCStr(), "PosX");
    EXPECT_STREQ(pTracker->GetAnalogNames()[5].GetCStr(), "AccZ");
    EXPECT_EQ(pTracker->GetButtonMapCount(), 8u);
    EXPECT_EQ(pTracker->GetAnalogMapCount(), 6u);
    ASSERT_EQ(pTracker->GetProcessingCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(pTracker->GetAnalogMapEntry(i).m_uiRaw, i);
        EXPECT_EQ(pTracker->GetAnalogMapEntry(i).m_uiChannel, i);
        EXPECT_EQ(pTracker->GetProcessingEntry(i).m_uiMode, 0u);
    }
    EXPECT_EQ(pTracker->GetCalibrationMinimum()[0], -500.0f);
    EXPECT_EQ(pTracker->GetCalibrationMinimum()[1], 0.0f);
    EXPECT_EQ(pTracker->GetCalibrationMinimum()[2], -500.0f);
    EXPECT_EQ(pTracker->GetCalibrationRange()[1], 1000.0f);
    for (uint32_t i = 0; i < 4; ++i) ExpectNear(pTracker->GetPosition(i), 0.0f, 0.0f, 0.0f, 0.0f);

    // A tracker of another product name gets no maps.
    VnPositionalTracker other(&m_input);
    const uint32_t uiOther = m_input.AddPad("Gametrak", kAxes, 0, kButtons, false);
    ASSERT_EQ(other.Create(uiOther), 1);
    other.SetUpMaps();
    EXPECT_EQ(other.GetButtonMapCount(), 0u);
    EXPECT_EQ(other.GetAnalogMapCount(), 0u);
}

TEST_F(TrackerTest, APollGivesCalibratedPositionAndHalvedDirections)
{
    VnPositionalTracker* pTracker = OpenWithTracker();
    ASSERT_NE(pTracker, nullptr);
    // x 3072, y 2560, z 1024: directions 1, 0.5, -1.
    SetLengths(3057, 3057, 3057, 3057);
    m_pManager->Update();
    ExpectNear(pTracker->GetPosition(0), 0.0f, 171.4531f, -199.9682f, 0.002f);
    const VnTrackerHand& hand = pTracker->GetHand(0);
    EXPECT_EQ(hand.m_aiAxes[0], 3072);
    EXPECT_EQ(hand.m_aiLengths[3], 3057);
    EXPECT_EQ(hand.m_afDirection[0], 1.0f);
    EXPECT_EQ(hand.m_afDirection[1], 0.5f);
    EXPECT_EQ(hand.m_afDirection[2], -1.0f);
    // (0 + 500) / 1000, (171.4531 - 0) / 1000, (-199.9682 + 500) / 1000; then x, z, y halved.
    EXPECT_NEAR(pTracker->GetAxis(0), 0.5f, 1e-5f);
    EXPECT_NEAR(pTracker->GetAxis(1), 0.1714531f, 2e-6f);
    EXPECT_NEAR(pTracker->GetAxis(2), 0.3000318f, 2e-6f);
    EXPECT_EQ(pTracker->GetAxis(3), 0.5f);
    EXPECT_EQ(pTracker->GetAxis(4), -0.5f);
    EXPECT_EQ(pTracker->GetAxis(5), 0.25f);

    // A tether at 0: the position stays, the directions still follow.
    SetReport(2048, 2048, 2048, 3057, 3057, 0, 3057);
    m_pManager->Update();
    ExpectNear(pTracker->GetPosition(0), 0.0f, 171.4531f, -199.9682f, 0.002f);
    EXPECT_NEAR(pTracker->GetAxis(1), 0.1714531f, 2e-6f);
    EXPECT_EQ(pTracker->GetAxis(3), 0.0f);

    // An unreadable tracker reads nothing and says so.
    m_input.SetPadFails(m_uiPad, true);
    m_pManager->Update();
    EXPECT_EQ(pTracker->IsConnected(), 0u);
    EXPECT_EQ(pTracker->GetChannel(1), 0.0f);
}

TEST_F(TrackerTest, CalibrationClampsToZeroAndOne)
{
    VnPositionalTracker* pTracker = OpenWithTracker();
    ASSERT_NE(pTracker, nullptr);
    SetLengths(3172, 3878, 2958, 1941); // (-40, 120, -180)
    struct Case
    {
        float afMinimum[3], afRange[3];
        float afExpected[3];
    } const aCases[] = {
        {{-50.0f, 100.0f, -300.0f}, {100.0f, 40.0f, 200.0f}, {0.1f, 0.5f, 0.6f}},
        {{0.0f, 0.0f, -100.0f}, {10.0f, 10.0f, 10.0f}, {0.0f, 1.0f, 0.0f}},    // -4, 12, -8 clamped
        {{-40.5f, 110.0f, -181.0f}, {-1.0f, 20.0f, 0.0f}, {0.0f, 0.5f, 0.0f}}, // an empty range reads 0
    };
    for (const Case& c : aCases) {
        pTracker->SetCalibration(c.afMinimum, c.afRange);
        m_pManager->Update();
        for (uint32_t i = 0; i < 3; ++i) EXPECT_NEAR(pTracker->GetAxis(i), c.afExpected[i], 0.005f) << i;
    }
}

TEST_F(TrackerTest, ButtonsMapAndButtonNineSwitchesHands)
{
    VnPositionalTracker* pTracker = OpenWithTracker();
    ASSERT_NE(pTracker, nullptr);
    // Buttons 0 to 7 are PBtn1 to RAS2; button 8 is not used.
    const uint32_t auiLogical[8] = {VN_IB_PBTN1, VN_IB_PBTN2, VN_IB_PBTN3, VN_IB_PBTN4,
                                    VN_IB_LAS1,  VN_IB_LAS2,  VN_IB_RAS1,  VN_IB_RAS2};
    for (uint32_t b = 0; b < 9; ++b) {
        m_input.SetButton(m_uiPad, b, true);
        m_pManager->Update();
        const uint32_t uiExpected = b < 8 ? auiLogical[b] : 0u;
        EXPECT_EQ(pTracker->GetHeld(), uiExpected) << b;
        EXPECT_EQ(pTracker->GetPressed(), uiExpected) << b;
        m_pManager->Update();
        EXPECT_EQ(pTracker->GetPressed(), 0u) << b;
        m_input.SetButton(m_uiPad, b, false);
        m_pManager->Update();
        EXPECT_EQ(pTracker->GetReleased(), uiExpected) << b;
        EXPECT_EQ(pTracker->GetHeld(), 0u);
    }

    // Hand 0 at (-40, 120, -180) with PBtn1 held.
    SetLengths(3172, 3878, 2958, 1941);
    m_input.SetButton(m_uiPad, 0, true);
    m_pManager->Update();
    const float fY0 = pTracker->GetAxis(1);
    EXPECT_NEAR(fY0, 0.12f, 0.0001f);

    // A report for hand 1 (button 9): its own record and position change;
    // the device's values and buttons stay hand 0's.
    SetReport(1024, 2048, 3072, 2945, 2487, 2073, 2606);
    m_input.SetButton(m_uiPad, 0, false);
    m_input.SetButton(m_uiPad, 2, true);
    m_input.SetButton(m_uiPad, 9, true);
    m_pManager->Update();
    ExpectNear(pTracker->GetPosition(1), 20.0f, 100.0f, -250.0f, 0.06f);
    ExpectNear(pTracker->GetPosition(0), -40.0f, 120.0f, -180.0f, 0.06f);
    EXPECT_EQ(pTracker->GetHand(1).m_ucButtons, 0x04); // bit 9 is the hand, not a button
    EXPECT_EQ(pTracker->GetHand(1).m_afDirection[0], -1.0f);
    EXPECT_EQ(pTracker->GetHand(0).m_ucButtons, 0x01);
    EXPECT_EQ(pTracker->GetAxis(1), fY0);
    EXPECT_EQ(pTracker->GetAxis(3), 0.5f); // hand 0's x direction (1) halved
    EXPECT_EQ(pTracker->GetHeld(), uint32_t{VN_IB_PBTN1});
    EXPECT_EQ(pTracker->GetPressed(), 0u);

    // Back to hand 0: its report takes over.
    m_input.SetButton(m_uiPad, 9, false);
    m_pManager->Update();
    ExpectNear(pTracker->GetPosition(0), 20.0f, 100.0f, -250.0f, 0.06f);
    EXPECT_EQ(pTracker->GetHeld(), uint32_t{VN_IB_PBTN3});
    EXPECT_EQ(pTracker->GetReleased(), uint32_t{VN_IB_PBTN1});
    EXPECT_EQ(pTracker->GetAxis(3), -0.5f);
}

TEST_F(TrackerTest, UnpluggedTrackerComesBackAsTheSameDevice)
{
    VnPositionalTracker* pTracker = OpenWithTracker();
    ASSERT_NE(pTracker, nullptr);
    m_input.RemovePad(m_uiPad);
    m_pManager->Update();
    EXPECT_EQ(pTracker->IsConnected(), 0u);
    m_uiPad = m_input.AddPad("Gametrak Fusion", kAxes, 0, kButtons, true);
    for (uint32_t i = 0; i < kAxes; ++i) m_input.SetAxisRange(m_uiPad, i, -32768, 32767);
    SetLengths(3057, 3057, 3057, 3057);
    m_pManager->Update();
    EXPECT_EQ(m_pManager->GetKindCount(VN_IKT_POSITIONAL), 1u);
    EXPECT_EQ(pTracker->IsConnected(), 1u);
    EXPECT_EQ(pTracker->GetPadId(), m_uiPad);
    EXPECT_NEAR(pTracker->GetPosition(0).y, 171.4531f, 0.002f);
}

TEST(TrackerDebug, BlockPositionFromTheDeviceIndex)
{
    struct Case
    {
        uint32_t uiIndex;
        float x, y;
    } const aCases[] = {{0, 35, 45},  {1, 535, 45},  {2, 35, 378},  {3, 535, 378},
                        {4, 35, 711}, {5, 535, 711}, {6, 35, 1044}, {7, 535, 1044}};
    VnPositionalTracker tracker(nullptr);
    for (const Case& c : aCases) {
        tracker.SetIndex(c.uiIndex);
        float x = 0, y = 0;
        tracker.GetDebugPosition(x, y);
        EXPECT_EQ(x, c.x) << c.uiIndex;
        EXPECT_EQ(y, c.y) << c.uiIndex;
    }
}
