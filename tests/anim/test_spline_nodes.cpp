// Spline nodes: the twelve curves from the enabled way points, samples of
// the three sets at one fraction, the kind switched without a rebuild, way
// points that change or go off, and the editor's way-point tools.
#include "tests/anim/test_anim_fixture.h"

#include <string>

#include "anim/VnSplineNodes.h"

using namespace animtest;

namespace
{
// Checks spline nodes on paths short enough to work out by hand. A test makes a spline with
// Spline(), hangs way points under it with WayPoint() in the order the path runs, and calls
// Rebuild() before it samples, since WayPoint() itself only writes the new node's matrix and field
// of view. The way points share one definition, made on first use and kept by the fixture. The
// editor test goes the other way: it puts an EditorHost in place, sends commands to an empty
// spline and looks at the children that appear.
class SplineNodes : public AnimTest
{
protected:
    // The caller gets a bare pointer; the references the fixture holds are the ones put in m_defs
    // and m_roots.
    VnSgSplineNode* Spline(const char* pcName)
    {
        VnTNodeRef<VnDefSplineNode> def(new VnDefSplineNode());
        def->SetName(pcName);
        m_defs.emplace_back(def.Get());
        VnTNodeRef<VnSgNode> out;
        def->CreateInstance(out, 0, (std::string(pcName) + ":0").c_str(), nullptr, 0);
        m_roots.push_back(out);
        return static_cast<VnSgSplineNode*>(out.Get());
    }
    VnSgSplineElementNode* WayPoint(VnSgSplineNode* pSpline, float x, float y, float z, float fFov = 60.0f)
    {
        if (!m_wayPointDef) {
            m_wayPointDef = new VnDefSplineElementNode();
            m_wayPointDef->SetName("WayPoint");
        }
        VnTNodeRef<VnSgNode> out;
        // The spline goes in as the parent, which is what makes the new node one of its way
        // points.
        m_wayPointDef->CreateInstance(out, 0, nullptr, pSpline, 0);
        auto* pElement = static_cast<VnSgSplineElementNode*>(out.Get());
        pElement->GetLocalMatrixForEdit()->SetTranslation(x, y, z);
        pElement->m_fFovX = fFov;
        return pElement;
    }
    void TearDown() override
    {
        // Left to the fixture's destructor, these references would be released only after
        // AnimTest::TearDown had run.
        m_wayPointDef = nullptr;
        m_defs.clear();
        AnimTest::TearDown();
    }
    VnTNodeRef<VnDefSplineElementNode> m_wayPointDef;
    std::vector<VnNodeRef> m_defs;
};

// Seconds, pick and debug camera that a test sets.
class EditorHost : public VnSplineEditorHost
{
public:
    double GetSeconds() override { return m_dSeconds; }
    bool HasPick() override { return m_bPick; }
    void ClearPick() override { m_bPick = false; }
    // The four numbers all differ, so a value that lands in the wrong field of a way point shows
    // up.
    bool GetDebugCamera(VnMatrix44& world, float& fFovX, float& fFovY, float& fNearZ, float& fFarZ) override
    {
        world = m_camera;
        fFovX = 50.0f;
        fFovY = 40.0f;
        fNearZ = 0.5f;
        fFarZ = 900.0f;
        return true;
    }
    void FileInCurrentProject(VnNodeBase*) override { ++m_iFiled; }
    double m_dSeconds = 10.0;
    bool m_bPick = false;
    VnMatrix44 m_camera = VnMatrix44::MakeIdentity();
    int m_iFiled = 0;
};
} // namespace

TEST_F(SplineNodes, EnabledWayPointsMakeTwelveCurvesSampledTogether)
{
    VnSgSplineNode* pSpline = Spline("Path");
    WayPoint(pSpline, 0, 0, 0, 40.0f);
    VnSgSplineElementNode* pOff = WayPoint(pSpline, 9, 9, 9);
    pOff->ClearBaseFlagBits(VN_BF_ENABLED); // not part of any curve
    WayPoint(pSpline, 4, 0, 0, 80.0f);
    WayPoint(pSpline, 4, 3, 0, 80.0f);
    pSpline->Rebuild();
    // Three sets of four kinds give the twelve curves. Each holds three keys rather than four
    // because the way point that is off adds none.
    for (uint32_t uiSet = 0; uiSet < 3; ++uiSet)
        for (uint32_t uiType = 0; uiType < 4; ++uiType) EXPECT_EQ(3u, pSpline->GetCurve(uiSet, uiType).GetCount());

    pSpline->m_uiSplineType = VN_SPLINE_LINEAR;
    // The straight legs are 4 along X and 3 along Y, 7 in all, so half the path is 3.5.
    EXPECT_FLOAT_EQ(7.0f, pSpline->GetLength());
    EXPECT_FLOAT_EQ(3.5f, pSpline->FractionToDistance(0.5f));
    VnSplineSample position, forward, up;
    pSpline->Sample(position, 0.25f, VN_SPLINE_SAMPLE_FRAME);
    pSpline->SampleForward(forward, 0.25f, 0);
    pSpline->SampleUp(up, 0.25f, 0);
    // Identity way points: the targets lie a unit along +Z and +Y.
    EXPECT_FLOAT_EQ(1.75f, position.m_vPosition.x);
    EXPECT_FLOAT_EQ(1.75f, forward.m_vPosition.x);
    EXPECT_FLOAT_EQ(1.0f, forward.m_vPosition.z);
    EXPECT_FLOAT_EQ(1.0f, up.m_vPosition.y);
    // A quarter of 7 is 1.75, which lies on the first leg of 4: 1.75 / 4 = 0.4375 of the way from
    // 40 to 80, or 57.5 degrees.
    EXPECT_FLOAT_EQ(40.0f + (80.0f - 40.0f) * 0.4375f, position.m_fFovX);

    // Another kind is sampled without a rebuild; a kind that does not exist gives the default.
    pSpline->m_uiSplineType = VN_SPLINE_SMOOTHED;
    pSpline->Sample(position, 0.25f, 0);
    EXPECT_EQ(1u, position.m_uiValid);
    EXPECT_NE(1.75f, position.m_vPosition.x);
    // The loop above covers kinds 0 to 3, so 7 has no curve: the sample comes back marked invalid
    // and the length is zero.
    pSpline->m_uiSplineType = 7;
    pSpline->Sample(position, 0.25f, 0);
    EXPECT_EQ(0u, position.m_uiValid);
    EXPECT_FLOAT_EQ(0.0f, pSpline->GetLength());
}

TEST_F(SplineNodes, ChangedWayPointsRebuildTheirSplineAndTooFewSampleAsTheFirst)
{
    VnSgSplineNode* pSpline = Spline("Path");
    pSpline->m_uiSplineType = VN_SPLINE_LINEAR;
    WayPoint(pSpline, 0, 0, 0);
    WayPoint(pSpline, 4, 0, 0);
    VnSgSplineElementNode* pLast = WayPoint(pSpline, 4, 3, 0);
    pSpline->Rebuild();
    ASSERT_FLOAT_EQ(7.0f, pSpline->GetLength());
    // The editor moves the way point through its "Translate" attribute.
    pLast->m_vTranslate = VnVector4(4, 8, 0, 0);
    // No Rebuild() follows here: OnChanged has to carry the new translation into the way point and
    // rebuild the parent spline by itself. The legs are then 4 and 8, hence 12.
    pLast->OnChanged(nullptr);
    EXPECT_FLOAT_EQ(12.0f, pSpline->GetLength());

    pLast->ClearBaseFlagBits(VN_BF_ENABLED);
    // Clearing the flag directly does not go through OnChanged, so the rebuild is asked for. Two
    // way points remain, too few for a curve.
    pSpline->Rebuild();
    VnSplineSample sample;
    pSpline->Sample(sample, 0.8f, 0);
    EXPECT_EQ(1u, sample.m_uiValid);
    // Interpolating between the two that remain would give 0.8 * 4 = 3.2; zero shows that the
    // first way point is used whatever the fraction.
    EXPECT_FLOAT_EQ(0.0f, sample.m_vPosition.x);
    EXPECT_FLOAT_EQ(1.0f, sample.m_vDirection.z); // the first way point's Z row
}

TEST_F(SplineNodes, EditorCommandsAddOneWayPointPerQuarterSecondFromTheDebugCamera)
{
    EditorHost host;
    VnSplineEditorHost::Set(&host);
    VnSgSplineNode* pSpline = Spline("Path");
    pSpline->ClearInheritTransform(1);
    host.m_camera.SetTranslation(2, 5, -1);
    uint32_t uiCode = VN_SPLINE_COMMAND_ADD_AT_PICK;
    pSpline->OnEditorCommand(&uiCode); // no pick: nothing
    EXPECT_EQ(nullptr, pSpline->GetFirstChild());

    uiCode = VN_SPLINE_COMMAND_ADD_FROM_CAMERA;
    // Still at second 10.0: the command refused for want of a pick has not started the
    // quarter-second wait.
    pSpline->OnEditorCommand(&uiCode);
    host.m_dSeconds += 0.2;
    pSpline->OnEditorCommand(&uiCode); // too soon
    auto* pFirst = dynamic_cast<VnSgSplineElementNode*>(pSpline->GetFirstChild());
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(nullptr, pFirst->GetNextSibling());
    EXPECT_STREQ("Path:0_VnSgSplineElementNode:", pFirst->GetName());
    EXPECT_FLOAT_EQ(5.0f, pFirst->GetLocalMatrix()->vTran.y);
    EXPECT_FLOAT_EQ(50.0f, pFirst->m_fFovX);
    EXPECT_FLOAT_EQ(0.5f, pFirst->m_fFarZ); // the camera's near distance, as the tools have it
    EXPECT_FLOAT_EQ(900.0f, pFirst->m_fNearZ);
    // Three commands have been sent but one way point made, so the refused ones file nothing.
    EXPECT_EQ(1, host.m_iFiled);

    // The clock is now at 10.5, past the wait whether it counts from the way point made at 10.0 or
    // the refusal at 10.2.
    host.m_dSeconds += 0.3;
    host.m_bPick = true;
    uiCode = VN_SPLINE_COMMAND_ADD_AT_PICK;
    pSpline->OnEditorCommand(&uiCode);
    auto* pSecond = dynamic_cast<VnSgSplineElementNode*>(pFirst->GetNextSibling());
    ASSERT_NE(nullptr, pSecond);
    // The first name ends at the colon; numbering starts with the second way point, at 0.
    EXPECT_STREQ("Path:0_VnSgSplineElementNode:0", pSecond->GetName());
    EXPECT_FLOAT_EQ(0.0f, pSecond->GetLocalMatrix()->vTran.y); // at its default place
    VnSplineEditorHost::Set(nullptr);
}
