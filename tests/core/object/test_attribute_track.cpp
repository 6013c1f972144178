// Attribute tracks: binding by name through the class chain (same kind, text to
// text, or values of the same size),
// looping, holding, fixed values applied once, switched-off updates, rewinding,
// key data checks, and the cursor that samples a track at any time.
#include <gtest/gtest.h>

#include <cstring>

#include "core/containers/VnString.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnTypeRecord.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// The parent half of the pair. From a TrackNode its attributes are found one class up, so a track
// bound to m_fShared or m_uiCount reports class depth 1, while one bound to TrackNode's own
// attributes reports 0.
class TrackBaseNode : public VnNodeBase
{
    VN_DECLARE_TYPE(TrackBaseNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu*) override
    {
        // TrackNode passes on tables that are not its own, so this check lets only this class's
        // table be filled here. Without it these two attributes could be added to another class's
        // table and be found at the wrong depth.
        if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
        pTable->AddChild(VnAttributeDesc("m_fShared", VnAttributeType(VN_ATTR_FLOAT), &m_fShared));
        pTable->AddChild(VnAttributeDesc("m_uiCount", VnAttributeType(VN_ATTR_UINT32), &m_uiCount));
    }
    float m_fShared = 0.0f;
    // Starts at 7 so a refused bind can be told from a write of zero. It stands right before the
    // guard word: a 16-byte vector written at this 4-byte member would run on into m_uiGuard.
    uint32_t m_uiCount = 7;
    uint32_t m_uiGuard = 0xA5A5A5A5u; // must never be written by a track
};

// The node the tracks play on, with attributes of several kinds so that interpolation, stepping
// and text can each be watched on a real member.
class TrackNode : public TrackBaseNode
{
    VN_DECLARE_TYPE(TrackNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override
    {
        // A table is filled by the one class it belongs to. Any other table goes up to the parent,
        // which makes the same check, so the parent's attributes never appear in this class's
        // table.
        if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) {
            TrackBaseNode::DeclareAttributes(pTable, pMenu);
            return;
        }
        pTable->AddChild(VnAttributeDesc("m_fValue", VnAttributeType(VN_ATTR_FLOAT), &m_fValue));
        pTable->AddChild(VnAttributeDesc("m_iLevel", VnAttributeType(VN_ATTR_INT32), &m_iLevel));
        pTable->AddChild(VnAttributeDesc("m_vPos", VnAttributeType(VN_ATTR_VECTOR3), &m_vPos));
        pTable->AddChild(VnAttributeDesc("m_vColour", VnAttributeType(VN_ATTR_VECTOR4), &m_vColour));
        // The array name already gives the address of its first float, so no address-of sign is
        // used here.
        pTable->AddChild(VnAttributeDesc("m_afUv", VnAttributeType(VN_ATTR_VECTOR2), m_afUv));
        pTable->AddChild(VnAttributeDesc("m_Label", VnAttributeType(VN_ATTR_STRING), &m_label));
    }
    // Starts at -1 so that applying a first key of 0 shows as a change.
    float m_fValue = -1.0f;
    int32_t m_iLevel = 0;
    // All four floats start at 9, so a fourth float of 0 after playing proves that it was written
    // and not merely left alone.
    VnVector4 m_vPos{9.0f, 9.0f, 9.0f, 9.0f};
    VnVector4 m_vColour{0.0f, 0.0f, 0.0f, 0.0f};
    float m_afUv[2] = {0.0f, 0.0f};
    VnString m_label;
};

// Gives each test a fresh application, the three registered classes and one TrackNode. Tracks
// passed to Attach belong to the node from then on; a test that keeps a track back must delete it
// itself.
class AttributeTrackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VnTestStartTypes(
            m_pApp, {[] {
                VnTypeRecord::AddNodeType(&VnNodeBase::ms_pTypeRecord, "VnNodeBase", nullptr, VN_CLASSID("VCNB"),
                                          nullptr, VN_NODE_BASE_IMAGE_SIZE, &VnNodeBase::CreateObject);
                VnTypeRecord::AddNodeType(&TrackBaseNode::ms_pTypeRecord, "TrackBaseNode", &VnNodeBase::ms_pTypeRecord,
                                          VN_CLASSID("TKBN"), nullptr, 0, &TrackBaseNode::CreateObject);
                VnTypeRecord::AddNodeType(&TrackNode::ms_pTypeRecord, "TrackNode", &TrackBaseNode::ms_pTypeRecord,
                                          VN_CLASSID("TKND"), nullptr, 0, &TrackNode::CreateObject);
            }});
        // Made after the types are started, because DeclareAttributes compares tables against the
        // type record of its class.
        m_pNode = new TrackNode();
    }
    void TearDown() override
    {
        // The node goes first, while the registry and the application still exist, and takes its
        // attached track list with it.
        delete m_pNode;
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }
    // A float track with keys (time, value) pairs.
    static VnAttributeTrack* FloatTrack(const char* pcName, float fDuration, std::initializer_list<float> times,
                                        std::initializer_list<float> values, bool bHold = false)
    {
        // The key count comes from the times alone, so the values must hold at least as many
        // floats.
        return VnAttributeTrack::CreateKeyed(pcName, VN_ATTR_FLOAT, fDuration, static_cast<uint32_t>(times.size()),
                                             times.begin(), values.begin(), bHold);
    }
    // Hands the list to the node, which frees it.
    void Attach(VnAttributeTrack* pFirst)
    {
        m_pNode->SetAttributeTracks(pFirst);
        // Binding takes the whole chain from its first track and also applies it: tests read the
        // first key or a fixed value straight after Attach, with no advance between. Tracks must
        // therefore be appended before this call to be bound by it.
        VnAttributeTrack::BindToNode(pFirst, m_pNode, 1);
    }

    VnApplicationBase* m_pApp = nullptr;
    TrackNode* m_pNode = nullptr;
};
} // namespace

TEST_F(AttributeTrackTest, ALoopingTrackWrapsItsPlayTime)
{
    // The value climbs 20 in 2 seconds, so it is always ten times the play time and each check can
    // be worked out from the clock.
    VnAttributeTrack* pTrack = FloatTrack("m_fValue", 2.0f, {0.0f, 2.0f}, {0.0f, 20.0f});
    ASSERT_NE(nullptr, pTrack);
    Attach(pTrack);
    EXPECT_TRUE(pTrack->IsResolved());
    EXPECT_EQ(0u, pTrack->GetClassDepth());
    EXPECT_FLOAT_EQ(0.0f, m_pNode->m_fValue); // the first key applied when bound
    m_pNode->AdvanceAttributeTracks(1.9f);
    EXPECT_FLOAT_EQ(19.0f, m_pNode->m_fValue);
    m_pNode->AdvanceAttributeTracks(0.3f); // 2.2 plays at 0.2
    EXPECT_NEAR(0.2f, pTrack->GetPlayTime(), 1e-5f);
    EXPECT_NEAR(2.0f, m_pNode->m_fValue, 1e-4f);
    // A step of more than one duration wraps as often as needed: 0.2 + 4.5 = 4.7 plays at 0.7.
    m_pNode->AdvanceAttributeTracks(4.5f);
    EXPECT_NEAR(0.7f, pTrack->GetPlayTime(), 1e-5f);
    EXPECT_NEAR(7.0f, m_pNode->m_fValue, 1e-4f);
}

TEST_F(AttributeTrackTest, KeysHoldAndInterpolateByKind)
{
    // Keys at 0.5 and 1.0 in a track of 2 seconds.
    VnAttributeTrack* pLinear = FloatTrack("m_fValue", 2.0f, {0.5f, 1.0f}, {1.0f, 5.0f});
    // Same keys as the linear track, so any difference between the two comes from holding alone.
    VnAttributeTrack* pHeld = FloatTrack("m_fShared", 2.0f, {0.5f, 1.0f}, {1.0f, 5.0f}, true);
    const int32_t aiLevels[2] = {10, 20};
    const float afTimes[2] = {0.0f, 1.0f};
    // Integers step even though the hold argument is false: at 0.75 the value is still 10, not the
    // 17.5 that lies on the line between the keys.
    VnAttributeTrack* pInt =
        VnAttributeTrack::CreateKeyed("m_iLevel", VN_ATTR_INT32, 2.0f, 2, afTimes, aiLevels, false);
    ASSERT_TRUE(pLinear && pHeld && pInt);
    pLinear->Append(pHeld);
    pLinear->Append(pInt);
    Attach(pLinear);
    EXPECT_EQ(1u, pHeld->GetClassDepth()); // declared by the parent class

    struct Case
    {
        float fStep;
        float fLinear, fHeld;
        int32_t iLevel;
    };
    // The steps add up to play times 0.25, 0.75, 1.25 and 1.75, all short of the 2 second
    // duration, so nothing wraps. At 0.75 the linear track is half way from 0.5 to 1.0 and gives 1
    // + 0.5 * 4 = 3.
    const Case aCases[] = {
        {0.25f, 1.0f, 1.0f, 10}, // before the first key: the first value
        {0.5f, 3.0f, 1.0f, 10},  // 0.75: halfway
        {0.5f, 5.0f, 5.0f, 20},  // 1.25: beyond the last key, its value holds
        {0.5f, 5.0f, 5.0f, 20},  // 1.75
    };
    for (const Case& c : aCases) {
        m_pNode->AdvanceAttributeTracks(c.fStep);
        EXPECT_FLOAT_EQ(c.fLinear, m_pNode->m_fValue) << pLinear->GetPlayTime();
        EXPECT_FLOAT_EQ(c.fHeld, m_pNode->m_fShared) << pLinear->GetPlayTime();
        EXPECT_EQ(c.iLevel, m_pNode->m_iLevel) << pLinear->GetPlayTime();
    }
    // Rewinding puts every keyed track back at its start and applies it.
    m_pNode->m_fValue = 99.0f;
    m_pNode->RewindAttributeTracks();
    EXPECT_FLOAT_EQ(0.0f, pLinear->GetPlayTime());
    EXPECT_FLOAT_EQ(1.0f, m_pNode->m_fValue);
    EXPECT_EQ(10, m_pNode->m_iLevel);
}

TEST_F(AttributeTrackTest, VectorsInterpolateAndAThreeVectorClearsItsFourthFloat)
{
    const float afTimes[2] = {0.0f, 1.0f};
    // Keys of a three-vector take four floats each. The fourth is 5 in both keys, yet m_vPos.w
    // must end as 0, which is neither the key's 5 nor the member's starting 9.
    const float afPos[8] = {0.0f, 0.0f, 0.0f, 5.0f, 2.0f, 4.0f, 8.0f, 5.0f};
    const float afColour[8] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 1.0f};
    // Two floats per key: (0, 1) then (1, 0). One runs up and the other down, so both meet at 0.5
    // half way.
    const float afUv[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    VnAttributeTrack* pPos = VnAttributeTrack::CreateKeyed("m_vPos", VN_ATTR_VECTOR3, 1.0f, 2, afTimes, afPos, false);
    VnAttributeTrack* pColour =
        VnAttributeTrack::CreateKeyed("m_vColour", VN_ATTR_VECTOR4, 1.0f, 2, afTimes, afColour, false);
    VnAttributeTrack* pUv = VnAttributeTrack::CreateKeyed("m_afUv", VN_ATTR_VECTOR2, 1.0f, 2, afTimes, afUv, false);
    ASSERT_TRUE(pPos && pColour && pUv);
    pPos->Append(pColour);
    pPos->Append(pUv);
    Attach(pPos);
    m_pNode->AdvanceAttributeTracks(0.5f);
    EXPECT_FLOAT_EQ(1.0f, m_pNode->m_vPos.x);
    EXPECT_FLOAT_EQ(2.0f, m_pNode->m_vPos.y);
    EXPECT_FLOAT_EQ(4.0f, m_pNode->m_vPos.z);
    EXPECT_FLOAT_EQ(0.0f, m_pNode->m_vPos.w);
    EXPECT_FLOAT_EQ(0.5f, m_pNode->m_vColour.x);
    EXPECT_FLOAT_EQ(0.25f, m_pNode->m_vColour.y);
    EXPECT_FLOAT_EQ(0.125f, m_pNode->m_vColour.z);
    EXPECT_FLOAT_EQ(0.5f, m_pNode->m_vColour.w);
    EXPECT_FLOAT_EQ(0.5f, m_pNode->m_afUv[0]);
    EXPECT_FLOAT_EQ(0.5f, m_pNode->m_afUv[1]);
}

TEST_F(AttributeTrackTest, BindsToAnAttributeOfTheSameKindOrOfTheSameSize)
{
    // A four-vector track named after a 32-bit attribute, a text track named
    // after a value and a float track named after a text stay unresolved:
    // nothing is written over the member or its neighbours.
    const float fOne = 1.0f;
    const float afVector[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    VnAttributeTrack* pVector = VnAttributeTrack::CreateFixed("m_uiCount", VN_ATTR_VECTOR4, afVector);
    VnAttributeTrack* pText = VnAttributeTrack::CreateText("m_uiCount", VN_ATTR_STRING, "12");
    VnAttributeTrack* pIntoText = VnAttributeTrack::CreateFixed("m_Label", VN_ATTR_FLOAT, &fOne);
    VnAttributeTrack* pMissing = VnAttributeTrack::CreateFixed("m_fNowhere", VN_ATTR_FLOAT, &fOne);
    ASSERT_TRUE(pVector && pText && pIntoText && pMissing);
    pVector->Append(pText);
    pVector->Append(pIntoText);
    pVector->Append(pMissing);
    Attach(pVector);
    EXPECT_FALSE(pVector->IsResolved());
    EXPECT_FALSE(pText->IsResolved());
    EXPECT_FALSE(pIntoText->IsResolved());
    EXPECT_FALSE(pMissing->IsResolved());
    EXPECT_EQ(7u, m_pNode->m_uiCount);
    EXPECT_EQ(0xA5A5A5A5u, m_pNode->m_uiGuard);
    EXPECT_STREQ("", m_pNode->m_label.GetCStr());

    // A float track named after the unsigned attribute one class up binds and
    // writes the float's bits (1.0f is 0x3F800000); an unsigned track named
    // after a float writes its bits the other way.
    VnAttributeTrack* pFloat = VnAttributeTrack::CreateFixed("m_uiCount", VN_ATTR_FLOAT, &fOne);
    const uint32_t uiHalfBits = 0x3F000000u; // 0.5f
    VnAttributeTrack* pUnsigned = VnAttributeTrack::CreateFixed("m_fShared", VN_ATTR_UINT32, &uiHalfBits);
    ASSERT_TRUE(pFloat && pUnsigned);
    pFloat->Append(pUnsigned);
    // The new pair is bound before it joins the node's list, so the four unresolved tracks are not
    // bound a second time. The append that follows hands the pair to the node, which then advances
    // and frees it with the rest.
    VnAttributeTrack::BindToNode(pFloat, m_pNode, 1);
    pVector->Append(pFloat);
    EXPECT_EQ(1u, pFloat->GetClassDepth());
    EXPECT_EQ(0x3F800000u, m_pNode->m_uiCount);
    EXPECT_FLOAT_EQ(0.5f, m_pNode->m_fShared);
    EXPECT_EQ(0xA5A5A5A5u, m_pNode->m_uiGuard);
    m_pNode->m_uiCount = 5;
    m_pNode->AdvanceAttributeTracks(0.1f);
    EXPECT_EQ(5u, m_pNode->m_uiCount); // a fixed value is applied once only
}

TEST_F(AttributeTrackTest, TextTracksSetTextAttributes)
{
    VnAttributeTrack* pText = VnAttributeTrack::CreateText("m_Label", VN_ATTR_STRING, "Lantern");
    ASSERT_NE(nullptr, pText);
    Attach(pText);
    EXPECT_STREQ("Lantern", m_pNode->m_label.GetCStr());
}

TEST_F(AttributeTrackTest, TracksStopWhenUpdatesAreOff)
{
    VnAttributeTrack* pTrack = FloatTrack("m_fValue", 2.0f, {0.0f, 2.0f}, {0.0f, 20.0f});
    ASSERT_NE(nullptr, pTrack);
    Attach(pTrack);
    struct Case
    {
        const char* pcWhat;
        uint32_t uiClearBase, uiSetExt, uiSetTrack;
    };
    // Each row closes one gate and leaves the others open, so a row fails only for its own flag.
    // The list switch is a flag on the first track, not on the node.
    const Case aCases[] = {
        {"m_DisableUpdate", 0, VN_EF_DISABLE_UPDATE, 0},
        {"ext bit 23", 0, VN_EF_SERIALISE_EXT, 0},
        {"not enabled", VN_BF_ENABLED, 0, 0},
        {"not updating", VN_BF_ACTIVE_UPDATE, 0, 0},
        {"list switched off", 0, 0, VN_TRACK_LIST_OFF},
    };
    for (const Case& c : aCases) {
        const uint32_t uiBase = m_pNode->GetBaseFlags();
        const uint32_t uiExt = m_pNode->GetExtFlags();
        m_pNode->ClearBaseFlagBits(c.uiClearBase);
        m_pNode->SetExtFlagBits(c.uiSetExt);
        pTrack->SetFlagBits(c.uiSetTrack);
        m_pNode->AdvanceAttributeTracks(0.5f);
        // The play time must stand still too, not just the value. Had the five blocked steps of
        // 0.5 counted, the last advance would reach 3.0, wrap to 1.0 and give 10 instead of 5.
        EXPECT_FLOAT_EQ(0.0f, pTrack->GetPlayTime()) << c.pcWhat;
        EXPECT_FLOAT_EQ(0.0f, m_pNode->m_fValue) << c.pcWhat;
        // The saved flags are put back after each row, otherwise the gates would pile up and later
        // rows would pass without testing anything.
        m_pNode->SetBaseFlags(uiBase);
        m_pNode->SetExtFlags(uiExt);
        pTrack->ClearFlagBits(c.uiSetTrack);
    }
    m_pNode->AdvanceAttributeTracks(0.5f);
    EXPECT_FLOAT_EQ(5.0f, m_pNode->m_fValue);
}

TEST_F(AttributeTrackTest, KeyDataThatCannotBePlayedIsRefused)
{
    VnTestLogCapture log;
    const float afValues[3] = {0.0f, 1.0f, 2.0f};
    struct Case
    {
        const char* pcWhat;
        uint32_t uiKind;
        float fDuration;
        uint32_t uiKeys;
        float afTimes[3];
    };
    // Each row has one fault and is otherwise playable; the zero duration row, for example, keeps
    // its keys at 0 so that none lies after the end.
    const Case aCases[] = {
        {"no keys", VN_ATTR_FLOAT, 1.0f, 0, {0.0f, 0.0f, 0.0f}},
        {"descending times", VN_ATTR_FLOAT, 1.0f, 3, {0.0f, 0.6f, 0.5f}},
        {"zero duration", VN_ATTR_FLOAT, 0.0f, 2, {0.0f, 0.0f, 0.0f}},
        {"key after the end", VN_ATTR_FLOAT, 1.0f, 2, {0.0f, 1.5f, 0.0f}},
        {"negative time", VN_ATTR_FLOAT, 1.0f, 2, {-0.1f, 0.5f, 0.0f}},
        {"text kind keyed", VN_ATTR_STRING, 1.0f, 2, {0.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : aCases) {
        EXPECT_EQ(nullptr,
                  VnAttributeTrack::CreateKeyed("m_fValue", c.uiKind, c.fDuration, c.uiKeys, c.afTimes, afValues, 0))
            << c.pcWhat;
    }
    // One log entry for each of the six refusals.
    EXPECT_EQ(6u, log.GetCount());
    EXPECT_TRUE(log.Contains("Attribute track \"m_fValue\""));
    // A key at the very start, and two keys at one time, play.
    const float afEdges[3] = {0.0f, 0.25f, 0.25f};
    VnAttributeTrack* pTrack = VnAttributeTrack::CreateKeyed("m_fValue", VN_ATTR_FLOAT, 0.5f, 3, afEdges, afValues, 0);
    ASSERT_NE(nullptr, pTrack);
    Attach(pTrack);
    // Half way between the keys at 0 and 0.25, whose values are 0 and 1.
    m_pNode->AdvanceAttributeTracks(0.125f);
    EXPECT_FLOAT_EQ(0.5f, m_pNode->m_fValue);
    // The play time is now exactly 0.5, equal to the duration, and must not wrap to 0, which would
    // give the first key's 0. Of the two keys at 0.25 the later one, 2, counts from there on.
    m_pNode->AdvanceAttributeTracks(0.375f); // at the end of the duration: the last key
    EXPECT_FLOAT_EQ(2.0f, m_pNode->m_fValue);
}

TEST_F(AttributeTrackTest, BorrowedTracksAreNotFreedWithTheList)
{
    const float fOne = 1.0f;
    VnAttributeTrack* pOwned = VnAttributeTrack::CreateFixed("m_fValue", VN_ATTR_FLOAT, &fOne);
    VnAttributeTrack* pBorrowed = VnAttributeTrack::CreateFixed("m_fShared", VN_ATTR_FLOAT, &fOne);
    ASSERT_TRUE(pOwned && pBorrowed);
    // Set before the list is freed: freeing deletes the unmarked track and passes over this one,
    // which leaves its deletion to the test.
    pBorrowed->SetFlagBits(VN_TRACK_BORROWED);
    pOwned->Append(pBorrowed);
    m_pNode->SetAttributeTracks(pOwned);
    m_pNode->FreeAttributeTracks();
    EXPECT_EQ(nullptr, m_pNode->GetAttributeTracks());
    EXPECT_STREQ("m_fShared", pBorrowed->GetName()); // still alive (the sanitizer build checks)
    delete pBorrowed;
}

TEST_F(AttributeTrackTest, ACursorSamplesAnyTimeAndAppliesItsBuffer)
{
    VnAttributeTrack* pTrack = FloatTrack("m_fValue", 4.0f, {1.0f, 2.0f, 3.0f}, {10.0f, 20.0f, 40.0f}, true);
    ASSERT_NE(nullptr, pTrack);
    VnAttributeTrackCursor cursor(pTrack);
    struct Case
    {
        float fTime, fValue;
    };
    // The cursor interpolates even for a holding track, and clamps the time.
    const Case aCases[] = {{2.5f, 30.0f}, {1.5f, 15.0f}, {-3.0f, 10.0f}, {9.0f, 40.0f}, {2.0f, 20.0f}};
    for (const Case& c : aCases) {
        const void* pValue = cursor.Sample(c.fTime, 0.5f);
        ASSERT_NE(nullptr, pValue);
        float fValue;
        std::memcpy(&fValue, pValue, sizeof(fValue));
        EXPECT_FLOAT_EQ(c.fValue, fValue) << c.fTime;
    }
    EXPECT_FLOAT_EQ(0.5f, cursor.GetWeight());
    // No bind was made beforehand, so the cursor finds the attribute itself here. The weight of
    // 0.5 is only carried along: the node gets the full 20, not half of it.
    cursor.Apply(m_pNode);
    EXPECT_TRUE(cursor.IsBound());
    EXPECT_TRUE(cursor.IsResolved());
    EXPECT_FLOAT_EQ(20.0f, m_pNode->m_fValue);

    // A fixed track samples nothing and applies its value once.
    const uint32_t uiCount = 3;
    VnAttributeTrack* pFixed = VnAttributeTrack::CreateFixed("m_uiCount", VN_ATTR_UINT32, &uiCount);
    VnAttributeTrackCursor fixed(pFixed);
    EXPECT_EQ(nullptr, fixed.Sample(1.0f, 1.0f));
    fixed.Apply(m_pNode);
    EXPECT_EQ(3u, m_pNode->m_uiCount);
    // Changed by hand so that a second write of 3 would show.
    m_pNode->m_uiCount = 8;
    fixed.Apply(m_pNode);
    EXPECT_EQ(8u, m_pNode->m_uiCount);
    // Neither track was handed to the node, so both are deleted here.
    delete pTrack;
    delete pFixed;
}
