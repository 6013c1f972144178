// The seams registry: stand-ins while nothing is installed, installation that
// answers the previous provider, removal only of the installed one, and one
// reset for every seam.
#include <gtest/gtest.h>

#include "core/containers/VnString.h"
#include "core/seams/VnAttributePathServices.h"
#include "core/seams/VnFileNodeServices.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnTimeSource.h"
#include "core/seams/VnXmlDocumentServices.h"
#include "tests/support/engine/VnTestFrameServices.h"

namespace
{
// Gives 12 whole seconds and a fraction of 0.5 on each call. Both are exact in binary, so a test
// can compare the sum with == and no tolerance.
class FixedTime : public VnTimeSource
{
public:
    void GetTime(uint32_t& uiSeconds, float& fFraction) override
    {
        uiSeconds = 12;
        fFraction = 0.5f;
    }
};

class SeamsTest : public ::testing::Test
{
protected:
    void SetUp() override { VnSeams::ResetAll(); }
    // Runs after the test body's local providers are destroyed, so the registry must not be asked
    // for them again before this reset.
    void TearDown() override { VnSeams::ResetAll(); }
};
} // namespace

TEST_F(SeamsTest, StandInsDoNothingAndAnswerNone)
{
    EXPECT_FALSE(VnSeams::HasFrame());
    EXPECT_EQ(VnSeams::Frame().GetFrameCounter(), 0u);
    EXPECT_EQ(VnSeams::Frame().GetFrameDeltaTime(), 0.0f);
    VnHostDateTime now;
    VnSeams::Frame().GetLocalDateTime(now);
    EXPECT_GE(now.m_iYear, 2024);
    EXPECT_EQ(VnSeams::XmlDocuments().OpenWrite("a.xml"), nullptr);
    // Documents are dated from the system time without a clock, as the frame's local date is.
    now = VnHostDateTime();
    // The date was cleared just before, so the year checked next has to come from this call and
    // not from the frame's answer above.
    EXPECT_EQ(VnSeams::XmlDocuments().GetDate(now), 1);
    EXPECT_GE(now.m_iYear, 2024);
    VnString out;
    EXPECT_EQ(VnSeams::AttributePaths().MakeRelativePath("x", out), 0);
    EXPECT_EQ(VnSeams::AttributePaths().MakeAbsolutePath("x", out), 0);
    EXPECT_EQ(VnSeams::FileNodes().TakeBackFileNode(nullptr), 0);
    EXPECT_EQ(VnSeams::Lights().GetTopFog(), nullptr);
    EXPECT_EQ(VnSeams::Lights().AppendActiveLight(0, nullptr, 1.0f), 0);
    uint32_t uiFlags = 5;
    float fBrightness = 5.0f;
    EXPECT_EQ(VnSeams::Lights().GetLightData(nullptr, uiFlags, fBrightness), 0);
    EXPECT_EQ(uiFlags, 0u);
    EXPECT_EQ(fBrightness, 0.0f);
    EXPECT_EQ(VnSeams::Projectors().PushProjector(nullptr), 0);
    EXPECT_EQ(VnSeams::Cameras().GetCurrentCamera(), nullptr);
    uint32_t uiCount = 9;
    EXPECT_EQ(VnSeams::Cameras().GetFrustumPlanes(nullptr, uiCount), nullptr);
    EXPECT_EQ(uiCount, 0u);
    EXPECT_EQ(VnSeams::Windows().IsWindowed(), 1);
    EXPECT_EQ(VnSeams::Overlay().IsActive(), 0);
}

TEST_F(SeamsTest, TheStandInClockRunsForward)
{
    // The first comparison sets GetSeconds against the pair from GetTime, so a GetSeconds running
    // ahead of GetTime fails.
    double dPrevious = VnSeams::Time().GetSeconds();
    for (int i = 0; i < 1000; ++i) {
        uint32_t uiSeconds = 0;
        // Out of the valid range from 0 up to but not including 1, so a fraction that is never
        // written fails.
        float fFraction = 2.0f;
        VnSeams::Time().GetTime(uiSeconds, fFraction);
        ASSERT_GE(fFraction, 0.0f);
        ASSERT_LT(fFraction, 1.0f);
        const double dNow = static_cast<double>(uiSeconds) + static_cast<double>(fFraction);
        // Equal times pass, since quick calls can fall on the same clock tick.
        ASSERT_GE(dNow, dPrevious);
        dPrevious = dNow;
    }
}

TEST_F(SeamsTest, InstallingAnswersThePreviousAndRemovingTakesOutOnlyTheInstalledOne)
{
    VnTestFrameServices first;
    first.m_uiFrame = 3;
    VnTestFrameServices second;
    second.m_uiFrame = 4;
    EXPECT_EQ(VnSeams::SetFrame(&first), nullptr);
    EXPECT_TRUE(VnSeams::HasFrame());
    EXPECT_EQ(VnSeams::Frame().GetFrameCounter(), 3u);
    EXPECT_EQ(VnSeams::SetFrame(&second), &first);
    VnSeams::RemoveFrame(&first); // no longer installed: nothing happens
    EXPECT_EQ(&VnSeams::Frame(), &second);
    VnSeams::RemoveFrame(&second);
    EXPECT_FALSE(VnSeams::HasFrame());
    EXPECT_EQ(VnSeams::Frame().GetFrameCounter(), 0u);
    EXPECT_EQ(VnSeams::SetFrame(nullptr), nullptr);
}

TEST_F(SeamsTest, ResetAllPutsEverySeamBackToItsStandIn)
{
    VnTestFrameServices frame;
    FixedTime time;
    VnLightStacks lights;
    VnProjectorStack projectors;
    VnSeams::SetFrame(&frame);
    VnSeams::SetTime(&time);
    VnSeams::SetLights(&lights);
    VnSeams::SetProjectors(&projectors);
    // FixedTime overrides only GetTime, so GetSeconds has to build 12 + 0.5 = 12.5 from it.
    EXPECT_EQ(VnSeams::Time().GetSeconds(), 12.5);
    VnSeams::ResetAll();
    EXPECT_FALSE(VnSeams::HasFrame());
    EXPECT_FALSE(VnSeams::HasTime());
    EXPECT_FALSE(VnSeams::HasLights());
    EXPECT_FALSE(VnSeams::HasProjectors());
    EXPECT_NE(&VnSeams::Time(), static_cast<VnTimeSource*>(&time));
}
