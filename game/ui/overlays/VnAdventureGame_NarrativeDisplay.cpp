/*
 * Copies the current subtitle line onto the package's text element and slides that element in and
 * out. Setup picks the package by episode, Update rewrites text and colour each frame while a line
 * is set, and ShowText plays the slide. Hiding also forgets the line, which is what stops Update's
 * writing. The line is held by plain pointer, so it has to outlive its time as the current one.
 */
#include "game/ui/overlays/VnAdventureGame_NarrativeDisplay.h"

#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/screens/VnScreenLabels.h"

namespace
{
struct NarrativeKeys : VnScreenLabels
{
    uint32_t scene = TolvarHash("SUBS_TXT");
    uint32_t string = TolvarHash("SUBS_TXT\\STRING");
    uint32_t textString = TolvarHash("SUBS_TXT\\TEXTSTRING");
    uint32_t empty = TolvarHash("NULL");
};

const NarrativeKeys& Keys()
{
    static const NarrativeKeys s_keys;
    return s_keys;
}

// Text element channels the line's colour overrides.
constexpr uint8_t kTextChannels = 16 | 32 | 64;
} // namespace

VnAdventureGame_NarrativeDisplay::~VnAdventureGame_NarrativeDisplay() { VnAdventureGame_TolvarBase::Release(); }

void VnAdventureGame_NarrativeDisplay::Setup()
{
    // The prototype's data is episode 0, so only "no episode" (-1) waits.
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    if (!pGame || pGame->GetEpisode() < 0) return;
    SetUpWithEpisodeScene(pGame->GetEpisode(), "/TolvarTool/Narrative/Narrative", Keys().scene);
    m_pCurrentLine = nullptr;
    m_bTextShown = false;
}

void VnAdventureGame_NarrativeDisplay::Update()
{
    VnAdventureGame_TolvarBase::Update();
    if (!m_pCurrentLine || !m_iLoaded) return;
    const NarrativeKeys& k = Keys();
    // Set copies into the generator's own buffer, so a change to the line shows at the next
    // Update.
    m_text.Set(m_pCurrentLine->m_shownText.GetCStr());
    ToolSetTextGeneratorByHash(k.string, &m_text);
    if (CObjectEntry* pText = ToolFindObjectByHash(k.string)) {
        pText->SetFlags(kTextChannels);
        SiffKeyFrame* pState = pText->EditState();
        const uint32_t uiColour = m_pCurrentLine->m_uiColour;
        // Bits 16 to 23 go to channel 0, and the top byte is unused: 0xFF8040 gives 255, 128, 64.
        pState->aucColour[0] = static_cast<uint8_t>(uiColour >> 16);
        pState->aucColour[1] = static_cast<uint8_t>(uiColour >> 8);
        pState->aucColour[2] = static_cast<uint8_t>(uiColour);
        pText->OnStateChanged();
    }
}

void VnAdventureGame_NarrativeDisplay::ShowText(bool bShow)
{
    const NarrativeKeys& k = Keys();
    // m_bTextShown lets through only real changes, so a repeated call does not restart the slide.
    if (bShow && !m_bTextShown) {
        ToolShowByHash(k.textString, false);
        SceneManager::GetInstance().PlayAnimOnceByHash(k.textString, k.animStart, k.animEnd, 0, true);
        m_bTextShown = true;
    } else if (!bShow && m_bTextShown) {
        ToolSetTextByHash(k.string, k.empty);
        SceneManager::GetInstance().PlayAnimOnceByHash(k.textString, k.animEnd, k.animStart, 0, true);
        m_pCurrentLine = nullptr;
        m_bTextShown = false;
    }
}
