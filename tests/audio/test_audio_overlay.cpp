// The audio manager's development aids: the overlay's text (observed through
// the overlay seam), the "Audio Menu" and the live test volumes.
#include <string>
#include <vector>

#include "audio/VnAudioManager.h"
#include "audio/VnAudioStreamReader.h"
#include "audio/VnAudioTypes.h"
#include "audio/VnSgAudioNode.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "tests/audio/test_audio_fixture.h"
#include "tests/support/engine/VnTestAudioClock.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tools/VnSoundWriter.h"

using namespace vnaudiotest;

namespace
{
// One recorded draw call. The two int arguments of DrawScreenText are dropped, so the tests here
// say nothing about them.
struct OverlayText
{
    uint32_t m_uiColour;
    float m_fX, m_fY;
    std::string m_text;
};

// Keeps the texts in the order they were drawn, which lets a test address one by its index. The
// list is never cleared, so a second DebugRender in the same test would append to the first one's
// texts and change the counts.
class RecordingOverlay : public VnOverlayServices
{
public:
    void DrawScreenText(uint32_t uiColour, const VnVector4& at, int, const char* pcText, int) override
    {
        m_texts.push_back({uiColour, at.x, at.y, pcText});
    }
    // The text must match whole, spaces included, and the first match wins. Returns null when
    // there is none. The pointer goes into m_texts, so a later draw may invalidate it.
    const OverlayText* Find(const std::string& text) const
    {
        for (const OverlayText& t : m_texts)
            if (t.m_text == text) return &t;
        return nullptr;
    }
    std::vector<OverlayText> m_texts;
};

class Overlay : public AudioFiles
{
protected:
    void SetUp() override
    {
        AudioFiles::SetUp();
        VnSeams::SetOverlay(&m_overlay);
        ASSERT_EQ(OpenVirtualAudio(m_manager, m_clock, m_files), 1);
    }
    // Undoes SetUp in reverse order. The overlay is a member of this fixture, so the seam has to
    // let go of it before the fixture is destroyed.
    void TearDown() override
    {
        CloseVirtualAudio(m_manager);
        VnSeams::RemoveOverlay(&m_overlay);
        AudioFiles::TearDown();
    }
    // One audio pass, 0.05 s of clock time after the last.
    void Pass()
    {
        m_clock.m_dNow += 0.05;
        m_manager.RunPass();
    }
    RecordingOverlay m_overlay;
    VnTestAudioClock m_clock;
    VnAudioManager m_manager;
};
} // namespace

TEST_F(Overlay, CategoriesAndMasterWithoutSounds)
{
    m_manager.DebugRender();
    // The heading, four texts for each of the 16 categories, and the master line.
    ASSERT_EQ(m_overlay.m_texts.size(), 1u + 16 * 4 + 2);
    const OverlayText& heading = m_overlay.m_texts[0];
    EXPECT_EQ(heading.m_text, "Volum Targt Final");
    EXPECT_EQ(heading.m_fX, 220.0f);
    EXPECT_EQ(heading.m_fY, 80.0f);
    EXPECT_EQ(heading.m_uiColour, 0xFF00FF00u);
    // SPEECH is the fourth row: y = 100 + 20 x 3.
    const OverlayText* pSpeech = m_overlay.Find("SPEECH");
    ASSERT_NE(pSpeech, nullptr);
    EXPECT_EQ(pSpeech->m_fX, 100.0f);
    EXPECT_EQ(pSpeech->m_fY, 160.0f);
    // Skips the heading and three rows of four texts, then takes the second text of SPEECH: 1 + 3
    // x 4 + 1 = 14. The two lookups below take its third and fourth, 15 and 16. An index is needed
    // because the same strings can occur in other rows.
    const OverlayText& muted = m_overlay.m_texts[1 + 3 * 4 + 1];
    EXPECT_EQ(muted.m_text, "0");
    EXPECT_EQ(muted.m_fX, 160.0f);
    const OverlayText& volumes = m_overlay.m_texts[1 + 3 * 4 + 2];
    EXPECT_EQ(volumes.m_text, "1.000 1.000 1.000");
    const OverlayText& marker = m_overlay.m_texts[1 + 3 * 4 + 3];
    EXPECT_EQ(marker.m_text, "<>");
    EXPECT_EQ(marker.m_fX, 700.0f); // 500 + 200 x 1.0
    const OverlayText* pMaster = m_overlay.Find("Cat:MASTER");
    ASSERT_NE(pMaster, nullptr);
    EXPECT_EQ(pMaster->m_fX, 10.0f);
    EXPECT_EQ(pMaster->m_fY, 500.0f);
    EXPECT_EQ(pMaster->m_uiColour, 0xFFFFFFFFu);
    ASSERT_NE(m_overlay.Find("Vol:1.00"), nullptr);
}

TEST_F(Overlay, PlayingSoundsGetALineUnlessTheirCategoryIsMuted)
{
    VnSoundPcm pcm;
    pcm.m_uiRate = 48000;
    pcm.m_aSamples.assign(1600, 1000);
    Write("beep.wav", VnSoundWriter::WriteWav(pcm));
    // The checks inside are EXPECT, since a failing ASSERT returns without a value and this lambda
    // has to return the node.
    auto make = [this](const char* pcName, uint32_t uiCategory) {
        VnTNodeRef<VnSgAudioNode> node(new VnSgAudioNode());
        node->SetName(pcName);
        node->m_definition.m_fileName = "beep.wav";
        node->m_uiCategory = uiCategory;
        EXPECT_EQ(m_manager.LoadSoundData(node->m_definition), 1);
        EXPECT_EQ(node->PlayVoice(0), 1);
        return node;
    };
    // Both references stay in scope to the end of the test, so the nodes outlive the pass and the
    // render.
    auto sfx = make("beep", VN_AUDIO_CAT_SFX);
    auto ui = make("click", VN_AUDIO_CAT_UI);
    m_manager.SetCategoryMuted(VN_AUDIO_CAT_UI, 1);
    m_manager.GetDevice()->Advance(800); // half of each sound
    Pass();
    m_manager.DebugRender();
    // The text includes a leading space and two trailing ones. 800 of the 1600 samples have been
    // played, hence 50.00 percent.
    const OverlayText* pLine =
        m_overlay.Find(" Cat[2]:1.00 CurrPitch:-1.00 (Mul:1.00) Vol:1.00, Percent:50.00 Name:beep  ");
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->m_fX, 100.0f);
    EXPECT_EQ(pLine->m_fY, 530.0f);
    EXPECT_EQ(pLine->m_uiColour, 0x80FFFFFFu);
    // The muted category: its name in red, and no line for its sound.
    const OverlayText* pUi = m_overlay.Find("UI");
    ASSERT_NE(pUi, nullptr);
    EXPECT_EQ(pUi->m_uiColour, 0xFFFF0000u);
    size_t uiLines = 0;
    // Each comparison adds 0 or 1, so this counts the texts that contain "Name:". Exactly one
    // means that the muted click got no line.
    for (const OverlayText& t : m_overlay.m_texts) uiLines += t.m_text.find("Name:") != std::string::npos;
    EXPECT_EQ(uiLines, 1u);
}

// Uses no fixture: the manager comes from its type record, so the test starts the registry itself
// and has to empty it at the end.
TEST(AudioMenu, OffersDirectorThenAudioNodesAndLiveTestVolumes)
{
    VnTestRegistryBegin();
    VnRegisterAudioTypes();
    VnTypeRecord* pRecord = VnAudioManager::ms_pTypeRecord;
    ASSERT_NE(pRecord, nullptr);
    auto* pManager = dynamic_cast<VnAudioManager*>(pRecord->Instantiate(nullptr));
    ASSERT_NE(pManager, nullptr);
    VnEditorMenu* pMenu = pRecord->GetEditorMenu();
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(pMenu->GetRoot().GetChildCount(), 1u);
    VnMenuItem* pAudio = pMenu->GetRoot().GetChild(0);
    EXPECT_STREQ(pAudio->GetLabel().GetCStr(), "Audio Menu");
    ASSERT_EQ(pAudio->GetChildCount(), 2u);
    EXPECT_STREQ(pAudio->GetChild(0)->GetLabel().GetCStr(), "Add Director Node");
    EXPECT_STREQ(pAudio->GetChild(1)->GetLabel().GetCStr(), "Add Audio Node");
    // The test volumes: the master, the two flags and the 16 categories, none written to files.
    VnAttribute* pTable = pRecord->GetAttributes();
    ASSERT_EQ(pTable->GetChildCount(), 1u + 3 + 16);
    // GetMember gives an untyped address, which is cast to float below. Writing through it changes
    // the volume directly, as typing a value would.
    VnAttribute* pSfx = pTable->FindChild("SFX");
    ASSERT_NE(pSfx, nullptr);
    EXPECT_NE(pSfx->GetType().GetCode() & VN_ATTR_TRANSIENT, 0u);
    // Typing 0 silences effects for a moment; the smoothing brings them back.
    VnTestAudioClock clock;
    pManager->SetClock(&clock);
    *static_cast<float*>(pSfx->GetMember()) = 0.0f;
    // Read before any pass runs, because the first pass already starts raising the volume.
    EXPECT_EQ(pManager->GetCurrentVolume(VN_AUDIO_CAT_SFX), 0.0f);
    // Each pass closes 30% of the gap to 1.0: the volume goes 0, 0.3, 0.51 and so on, leaving a
    // gap of 0.7^10 = 0.0282 after ten. The test does not move the clock between passes.
    for (int i = 0; i < 10; ++i) pManager->RunPass();
    EXPECT_NEAR(pManager->GetCurrentVolume(VN_AUDIO_CAT_SFX), 1.0f - 0.0282475f, 1e-5f); // 1 - 0.7^10
    // The clock is a local, so the manager must drop it before the test returns. The static
    // instance pointer is cleared as well, since it would otherwise outlast this test.
    pManager->SetClock(nullptr);
    VnAudioManagerBase::ms_pInstance = nullptr;
    VnTypeRecord::DestroyAll();
}
