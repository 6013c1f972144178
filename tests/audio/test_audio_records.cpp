// Audio definitions read from a project's node records: every stored value,
// "PlayList" and "Priority" included, reaches the definition; what is only
// shown (channels, size, duration, the single bits) is never written; and the
// saved project reads back into the same values.
#include <gtest/gtest.h>

#include <string>

#include "audio/VnAudioManager.h"
#include "audio/VnAudioTypes.h"
#include "audio/VnDefAudioNode.h"
#include "platform/records/VnProjectManager.h"
#include "tests/support/engine/VnTestRecords.h"

namespace
{
// Integers are stored as eight hexadecimal digits and floats as decimals, each followed by a
// space. The two values of every minimum and maximum pair differ, so a reader that swapped them
// would fail the checks.
const char* const kProject =
    "<?xml version=\"1.0\"?>\n<VornicVistaProject>\n"
    "<D-VAUM-VAUD><VnNodeName>Wind</VnNodeName>\n"
    "<VnDefTransformNode><m_iAnimatorControlChannelIndex>00000003 </m_iAnimatorControlChannelIndex>"
    "</VnDefTransformNode>\n"
    "<VnDefAudioNode>\n"
    "<m_uiFlags>00003961 </m_uiFlags>\n"
    "<Pitch>22050.000000 </Pitch><Volume>0.750000 </Volume><Pan>-0.250000 </Pan>\n"
    "<Category>00000003 </Category><PlayList>00000007 </PlayList><Priority>00000013 </Priority>\n"
    "<MinRadius>2.000000 </MinRadius><MaxRadius>40.000000 </MaxRadius>\n"
    "<MinPitch>-0.100000 </MinPitch><MaxPitch>0.200000 </MaxPitch>\n"
    "<MinVolume>-0.300000 </MinVolume><MaxVolume>0.400000 </MaxVolume>\n"
    "<LeftPan>-0.500000 </LeftPan><RightPan>0.600000 </RightPan><RangeTolerance>0.050000 </RangeTolerance>\n"
    "<LeadInTime>1.500000 </LeadInTime><LeadOutTime>2.500000 </LeadOutTime>\n"
    "<IgnorePause>00000001 </IgnorePause>\n"
    "<MinInitialDelay>0.250000 </MinInitialDelay><MaxInitialDelay>0.500000 </MaxInitialDelay>\n"
    "<MinRepeatDelay>3.000000 </MinRepeatDelay><MaxRepeatDelay>4.000000 </MaxRepeatDelay>\n"
    "</VnDefAudioNode></D-VAUM-VAUD>\n"
    "</VornicVistaProject>\n";

// Returns null when there is no manager, no definition of that name, or one of another type. The
// local reference ends with the function and the returned pointer owns nothing, so something else
// must keep the node alive while the caller uses it.
VnDefAudioNode* FindAudioDef(const char* pcName)
{
    VnManagerBase* pManager = VnAudioManagerBase::ms_pInstance;
    if (!pManager) return nullptr;
    VnNodeRef found;
    pManager->FindDefNodeByName(found, pcName);
    return dynamic_cast<VnDefAudioNode*>(found.Get());
}

// Run on the hand-written project and again on the saved one, so both must give the same values.
// EXPECT lets one run report every field that differs.
void ExpectStoredValues(const VnDefAudioNode& def)
{
    const VnAudioDefData& d = def.m_data;
    // 0x3961: attenuated (5), looped (6), in range (8), stop out of range (11),
    // initial delay (12), flush queue (13) and bit 0 of the channel count, which the read sound sets anew.
    EXPECT_EQ(d.m_uiFlags & ~VN_ADF_CHANNELS_MASK, 0x3960u);
    EXPECT_EQ(d.m_fPitch, 22050.0f);
    EXPECT_EQ(d.m_fVolume, 0.75f);
    EXPECT_EQ(d.m_fPan, -0.25f);
    EXPECT_EQ(d.m_uiCategory, 3u);
    EXPECT_EQ(d.m_uiPlayList, 7u);
    // Shows that the digits are read as hexadecimal: 00000013 is 16 + 3 = 19, where a decimal
    // reader would give 13.
    EXPECT_EQ(d.m_uiPriority, 19u);
    EXPECT_EQ(d.m_fMinRadius, 2.0f);
    EXPECT_EQ(d.m_fMaxRadius, 40.0f);
    // Exact comparison holds here because the text -0.100000 and the literal -0.1f round to the
    // same float.
    EXPECT_EQ(d.m_fMinPitch, -0.1f);
    EXPECT_EQ(d.m_fMaxPitch, 0.2f);
    EXPECT_EQ(d.m_fMinVolume, -0.3f);
    EXPECT_EQ(d.m_fMaxVolume, 0.4f);
    EXPECT_EQ(d.m_fLeftPan, -0.5f);
    EXPECT_EQ(d.m_fRightPan, 0.6f);
    EXPECT_EQ(d.m_fRangeTolerance, 0.05f);
    EXPECT_EQ(d.m_fLeadInTime, 1.5f);
    EXPECT_EQ(d.m_fLeadOutTime, 2.5f);
    EXPECT_EQ(d.m_uiIgnorePause, 1u);
    EXPECT_EQ(d.m_fMinInitialDelay, 0.25f);
    EXPECT_EQ(d.m_fMaxInitialDelay, 0.5f);
    EXPECT_EQ(d.m_fMinRepeatDelay, 3.0f);
    EXPECT_EQ(d.m_fMaxRepeatDelay, 4.0f);
    // Comes from the VnDefTransformNode block of the record and is a member of the node itself,
    // not of m_data.
    EXPECT_EQ(def.m_iAnimatorControlChannelIndex, 3);
}
} // namespace

TEST(AudioRecords, EveryStoredValueIsReadAndSavedBackUnchanged)
{
    // Declared outside the block so that the text survives the first world, which is destroyed
    // before the second one is made.
    std::string saved;
    {
        VnTestRecordWorld world(VnRegisterAudioTypes);
        world.Write("wind.vvp", kProject);
        // This reference is held until the end of the block, so the project still exists when it
        // is saved.
        VnNodeRef loaded = world.Load("wind.vvp");
        auto* pProject = dynamic_cast<VnDefProjectNode*>(loaded.Get());
        ASSERT_NE(pProject, nullptr);
        const VnDefAudioNode* pWind = FindAudioDef("Wind");
        ASSERT_NE(pWind, nullptr);
        ExpectStoredValues(*pWind);
        ASSERT_EQ(pProject->SaveToFile("saved.vvp", 0), 1);
        saved = world.Read("saved.vvp");
    }
    // Looks at the raw text, since reading back alone would not reveal a changed layout. Priority
    // must appear as hexadecimal 13 again, not as 19.
    for (const char* pcWritten : {"<PlayList>00000007 </PlayList>", "<Priority>00000013 </Priority>",
                                  "<Category>00000003 </Category>", "<MaxRepeatDelay>4.000000 </MaxRepeatDelay>"})
        EXPECT_NE(saved.find(pcWritten), std::string::npos) << pcWritten;
    // The looped and flush queue bits are both set in 0x3961, so their elements are not missing
    // merely because the flags are off; the bits travel inside m_uiFlags.
    for (const char* pcNever : {"<Channels>", "<Size>", "<Duration>", "<Loaded>", "<FlushQueue>", "<PlayLooped>"})
        EXPECT_EQ(saved.find(pcNever), std::string::npos) << pcNever;

    // A fresh world reads only what the first one saved, so a value the writer left out cannot be
    // supplied by the original text.
    VnTestRecordWorld world(VnRegisterAudioTypes);
    world.Write("saved.vvp", saved);
    ASSERT_TRUE(world.Load("saved.vvp"));
    const VnDefAudioNode* pWind = FindAudioDef("Wind");
    ASSERT_NE(pWind, nullptr);
    ExpectStoredValues(*pWind);
}
