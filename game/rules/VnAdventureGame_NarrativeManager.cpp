/*
 * Queues subtitle lines in a ring and plays them one after another. Lines enter at the write index
 * through AddSubtitle, called directly or for a speech command in OnMessage, and UpdateFrame
 * advances the line at the read index until it ends. Equal indices mean an empty ring. The display
 * holds a pointer into the ring, so it must be given the next line, or null, whenever the current
 * line changes. Skipping marks lines as finished but leaves their removal to UpdateFrame.
 */
#include "game/rules/VnAdventureGame_NarrativeManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnGameDocuments.h"
#include "game/rules/VnGameManagerLook.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnSubtitleOptions.h"
#include "host/os/VnHostThread.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManagerBase.h"

VN_LIBRARY_SERVICE_DEFINE(VnNarrativeDisplayFactory);

namespace
{
bool IsSentenceEnd(char c) { return c == '.' || c == '!' || c == '?'; }

// Reads a leading decimal number as "%d" does; false when the text does not start with one.
bool ReadLeadingInt(const char* pcText, long& lValue)
{
    char* pcEnd = nullptr;
    lValue = std::strtol(pcText, &pcEnd, 10);
    // strtol leaves the end pointer at the start when it finds no number, which tells "abc" from a
    // real "0". "12abc" gives 12.
    return pcEnd != pcText;
}
} // namespace

// --- lines ---

VnAdventureGame_SubtitleLine::VnAdventureGame_SubtitleLine(const char* pcText, float fRevealSeconds,
                                                           float fDisplaySeconds, uint32_t uiColour)
    : m_text(pcText ? pcText : ""), m_fSecondsLeft(fDisplaySeconds), m_uiColour(uiColour),
      m_uiStayUntilSkipped(fDisplaySeconds < 0.0f ? 1u : 0u)
{
    // A text of 40 characters over 2 seconds reveals 20 a second. Zero or negative reveal times
    // leave the rate at 0, and the guard also avoids a division by zero.
    if (fRevealSeconds > 0.0f) m_fRevealRate = static_cast<float>(m_text.GetLength()) / fRevealSeconds;
}

bool VnAdventureGame_SubtitleLine::Advance(float fFrameSeconds)
{
    const float fLength = static_cast<float>(m_text.GetLength());
    if (m_fRevealRate == 0.0f) {
        m_fRevealed = fLength + 1.0f;
        m_shownText = m_text;
    }
    // The reveal is over once the whole part of the count exceeds the length: 10 characters need a
    // count of 11, which is why finished lines are set to length + 1. The display time starts on
    // the frame after that.
    if (m_fRevealRate > 0.0f && static_cast<float>(static_cast<int>(m_fRevealed)) <= fLength) {
        m_fRevealed += fFrameSeconds * m_fRevealRate;
        m_shownText = m_text;
        return false;
    }
    // A line without a time limit waits here. After a skip it falls through, and its negative time
    // ends it in the same call.
    if (m_uiStayUntilSkipped && !m_uiSkipped) return false;
    m_uiSkipped = 0;
    m_fSecondsLeft -= fFrameSeconds;
    return m_fSecondsLeft < 0.0f;
}

bool VnAdventureGame_SubtitleLine::IsActive() const
{
    // A queued line counts as active before its first frame, because a revealed count of 0 is
    // within the length, even for an empty text.
    return static_cast<float>(static_cast<int>(m_fRevealed)) <= static_cast<float>(m_text.GetLength()) ||
           m_fSecondsLeft >= 0.0f;
}

void VnAdventureGame_SubtitleLine::Skip()
{
    const float fLength = static_cast<float>(m_text.GetLength());
    // The reveal has to be finished as well, or Advance would go on revealing and never reach the
    // time check.
    if (static_cast<float>(static_cast<int>(m_fRevealed)) <= fLength) {
        m_fRevealed = fLength + 1.0f;
        m_shownText = m_text;
    }
    if (m_fSecondsLeft >= 0.0f || m_uiStayUntilSkipped) {
        m_uiSkipped = 1;
        // Just below zero, because Advance tests for less than zero: with a frame time of 0 while
        // paused, a value of exactly 0 would not end the line.
        m_fSecondsLeft = -1e-7f;
    }
}

// --- the manager ---

VnAdventureGame_NarrativeManager::VnAdventureGame_NarrativeManager() : VnSteppedGameManagerOf(PRIORITY)
{
    // Gives the manager a display from the start; the other methods use the pointer without a null
    // test.
    SetDisplay(nullptr);
}

void VnAdventureGame_NarrativeManager::SetDisplay(std::unique_ptr<VnAdventureGame_NarrativeDisplayBase> display)
{
    if (!display) display = VnNarrativeDisplayFactory::GetInstance().CreateDisplay();
    if (!display) display = std::make_unique<VnAdventureGame_NarrativeDisplayBase>();
    m_pDisplay = std::move(display);
    // A new display knows nothing of the queue, so it gets the line now playing.
    m_pDisplay->SetCurrentLine(m_iReadIndex != m_iWriteIndex ? &m_aRing[m_iReadIndex] : nullptr);
    // The give-up mark belonged to the old display; the new one gets its own wait.
    m_bPackageGaveUp = false;
}

int VnAdventureGame_NarrativeManager::OnInit()
{
    VnManagerBase::OnInit();
    // A table from an earlier init must not survive a missing document, which is passed over
    // without a message.
    m_speechTable.clear();
    VnXmlDocument document;
    const VnDataDocumentRead eRead = VnLoadDataDocument(SPEECH_TABLE_PATH, document);
    if (eRead == VnDataDocumentRead::Loaded)
        LoadSpeechTable(document.GetRoot());
    else if (eRead == VnDataDocumentRead::Unreadable)
        VnLog("\"%s\" is not a readable document; no speech subtitles are shown", SPEECH_TABLE_PATH);
    return 1;
}

void VnAdventureGame_NarrativeManager::LoadSpeechTable(const VnAttribute& root)
{
    m_speechTable.clear();
    // The largest id first, so that the table is sized once.
    long lLargest = -1;
    int iRefused = 0;
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        long lId = 0;
        // A tag that does not start with a number is entry 0.
        if (!ReadLeadingInt(root.GetChild(i)->GetName().GetCStr(), lId)) lId = 0;
        // A number too large for a long comes back from strtol as the largest long, so it is
        // refused here too.
        if (lId < 0 || lId > LARGEST_SPEECH_ID)
            ++iRefused;
        else if (lId > lLargest)
            lLargest = lId;
    }
    if (iRefused)
        VnLog("The speech table has %d entries whose id is not between 0 and %d; they are skipped", iRefused,
              LARGEST_SPEECH_ID);
    if (lLargest < 0) return;
    // Ids 3 and 7 give eight entries; the ids that the document does not name keep an empty
    // string.
    m_speechTable.resize(static_cast<size_t>(lLargest) + 1);
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
        const VnAttribute* pEntry = root.GetChild(i);
        long lId = 0;
        if (!ReadLeadingInt(pEntry->GetName().GetCStr(), lId)) lId = 0;
        // The same test as in the first pass, since a refused id would index outside the table.
        if (lId < 0 || lId > LARGEST_SPEECH_ID) continue;
        // When an id occurs twice, the later entry wins.
        m_speechTable[static_cast<size_t>(lId)] = pEntry->GetValueText();
    }
}

int VnAdventureGame_NarrativeManager::Close()
{
    // The callback is dropped, not fired, so closing calls no script.
    m_sayCallback.Clear();
    return VnManagerBase::Close();
}

int VnAdventureGame_NarrativeManager::Reset()
{
    // The skipped lines stay in the ring and leave it in the following frames.
    SkipAllSubtitles();
    m_pDisplay->EnsureSetUp();
    return 1;
}

int VnAdventureGame_NarrativeManager::GetSubtitleType() const { return VnSubtitleOptions::GetSubtitleType(); }

void VnAdventureGame_NarrativeManager::BreakSubtitleLines(std::string& text)
{
    const int iLength = static_cast<int>(text.size());
    if (iLength < LINE_BREAK_LENGTH) return;
    // A text of 100 characters gives n = 2 and a step of 50, so the searches start at positions 1,
    // 51 and 99, the last one held to the end of the text.
    const int n = iLength / LINE_BREAK_LENGTH;
    const int iStep = iLength / n;
    for (int k = 0; k <= n; ++k) {
        int p = k * iStep + 1;
        if (p > iLength - 1) p = iLength - 1;
        // Searches backwards for a sentence end followed by a space and turns that space into the
        // break, so the length never changes. An existing break stops the search, which keeps it
        // out of the part before it. "3.5" is not split, and a text without a suitable sentence
        // end stays whole.
        for (; p >= 0; --p) {
            if (text[static_cast<size_t>(p)] == '\n') break;
            if (IsSentenceEnd(text[static_cast<size_t>(p)]) && p + 1 < iLength &&
                (text[static_cast<size_t>(p) + 1] == ' ' || text[static_cast<size_t>(p) + 1] == '\n')) {
                text[static_cast<size_t>(p) + 1] = '\n';
                break;
            }
        }
    }
}

void VnAdventureGame_NarrativeManager::ShowDisplay(bool bShow)
{
    if (bShow) {
        // The display is told only of a change, so UpdateFrame can ask for the text to go on every
        // idle frame.
        if (!m_pDisplay->IsTextShown()) m_pDisplay->ShowText(true);
    } else if (m_pDisplay->IsTextShown()) {
        m_pDisplay->ShowText(false);
        // The ring slot will be reused, so the display must not keep pointing at it.
        m_pDisplay->SetCurrentLine(nullptr);
    }
}

int VnAdventureGame_NarrativeManager::AddSubtitle(const char* pcText, float fRevealSeconds, float fDisplaySeconds,
                                                  VnNodeBase*, int iSubtitleFlag)
{
    // One slot stays free to tell full from empty: with the read index at 0 and the write index at
    // 99, the next index is 0 and the line is refused.
    const int iNext = (m_iWriteIndex + 1) % RING_SLOTS;
    if (iNext == m_iReadIndex) {
        // One more would make the ring read as empty and lose every queued line.
        VnLog("%d subtitle lines are waiting; the line \"%s\" is not shown", RING_SLOTS - 1, pcText ? pcText : "");
        return -1;
    }
    const VnSubtitleLook look = VnSubtitleOptions::LookOf(iSubtitleFlag);
    std::string text = pcText ? pcText : "";
    // The empty test must come first, as back() is undefined on an empty string. An empty text
    // becomes ".".
    if (text.empty() || !IsSentenceEnd(text.back())) text += '.';
    BreakSubtitleLines(text);
    ShowDisplay(look.bShown);

    const bool bWasEmpty = m_iReadIndex == m_iWriteIndex;
    // A line that the options hide is still queued, with an empty text, so it takes its time and
    // the say callback waits for it.
    m_aRing[m_iWriteIndex] =
        VnAdventureGame_SubtitleLine(look.bShown ? text.c_str() : "", fRevealSeconds, fDisplaySeconds, look.uiColour);
    // With lines already waiting, the display keeps its current one; UpdateFrame hands this line
    // over when its turn comes.
    if (bWasEmpty) m_pDisplay->SetCurrentLine(&m_aRing[m_iWriteIndex]);
    const int iSlot = m_iWriteIndex;
    m_iWriteIndex = iNext;
    return iSlot;
}

// Slot numbers come round again after 100 lines, so an old number then answers for a newer line.
int VnAdventureGame_NarrativeManager::IsSubtitleActive(int iSlot)
{
    VnAdventureGame_NarrativeManager* p = GetInstance();
    if (!p || iSlot < 0 || iSlot >= RING_SLOTS) return 0;
    return p->m_aRing[iSlot].IsActive() ? 1 : 0;
}

void VnAdventureGame_NarrativeManager::SkipSubtitle(int iSlot)
{
    if (iSlot < 0 || iSlot >= RING_SLOTS) return;
    m_aRing[iSlot].Skip();
    // The callback is dropped whichever slot was skipped, even when other lines still wait.
    m_sayCallback.Clear();
}

void VnAdventureGame_NarrativeManager::SkipAllSubtitles()
{
    // With nothing queued the say callback is kept.
    if (m_iReadIndex == m_iWriteIndex) return;
    for (int i = m_iReadIndex; i != m_iWriteIndex; i = (i + 1) % RING_SLOTS) m_aRing[i].Skip();
    m_sayCallback.Clear();
}

void VnAdventureGame_NarrativeManager::Update()
{
    VnClockManager* pClock = VnClockManager::GetInstance();
    // Without a clock the frame time is 0: running lines stand still, but skipped ones still end.
    UpdateFrame(pClock ? pClock->GetFrameDelta() : 0.0f);
}

void VnAdventureGame_NarrativeManager::UpdateFrame(float fFrameSeconds)
{
    VnAdventureGame_NarrativeDisplayBase& display = *m_pDisplay;
    if (display.IsSetUp() && !m_bPackageGaveUp) {
        if (!display.IsLoaded() && !display.IsLoadPending()) display.BeginLoad();
        // The first frame with a package waits for it, but not for ever. The package's last step (its pages and
        // scene) is left to the main thread, which is this one: the wait runs those steps, or it could never end.
        VnApplication* pApp = VnApplication::GetInstance();
        auto* pFiles = pApp ? VnNodeAs<VnFileManagerBase>(pApp->GetFileManager()) : nullptr;
        // This wait blocks the frame. It sleeps at most 600 times for 5 ms, 3000 ms in all, and
        // looks once more after the last sleep before giving up.
        for (int iStep = 0; display.IsSetUp() && display.IsLoadPending(); ++iStep) {
            if (pFiles) pFiles->RunMainThreadSteps();
            display.Update();
            if (!display.IsLoadPending()) break;
            if (iStep == PACKAGE_WAIT_STEPS) {
                VnLog("The subtitle screen's package did not load in %d ms; subtitles are not shown",
                      PACKAGE_WAIT_STEPS * PACKAGE_WAIT_STEP_MS);
                // From here on the display's Update is no longer called, but lines still run out
                // and the say callback still fires. SetDisplay clears the mark.
                m_bPackageGaveUp = true;
                break;
            }
            VnHostSleep(PACKAGE_WAIT_STEP_MS);
        }
    }

    // At most one line leaves the ring per frame, and the time it overran is not taken from the
    // next line.
    if (m_iReadIndex != m_iWriteIndex && m_aRing[m_iReadIndex].Advance(fFrameSeconds)) {
        m_iReadIndex = (m_iReadIndex + 1) % RING_SLOTS;
        if (m_iReadIndex == m_iWriteIndex) {
            // The text goes before the callback runs, so a line queued by the callback is not
            // taken off again.
            ShowDisplay(false);
            FireSayCallback();
        } else {
            display.SetCurrentLine(&m_aRing[m_iReadIndex]);
        }
    }
    // Hidden subtitles skip the display's update only; their lines were already advanced above and
    // do not wait to be seen.
    if (m_hideOwners.empty() && !m_bPackageGaveUp) display.Update();
    if (m_iReadIndex == m_iWriteIndex && GetSubtitleType() != 0) ShowDisplay(false);
    display.LateUpdate();
}

void VnAdventureGame_NarrativeManager::OnMessage(VnMessage& message)
{
    const char* pcText = message.GetText().GetCStr();
    if (!pcText) return;
    static const char kCommand[] = "VnSidCommand::";
    const char* pcCommand = nullptr;
    // The command may stand anywhere in the text and in either case, while the two ignore-list
    // commands below must match in case.
    for (const char* p = pcText; *p && !pcCommand; ++p)
        if (strncasecmp(p, kCommand, sizeof(kCommand) - 1) == 0) pcCommand = p + sizeof(kCommand) - 1;
    if (!pcCommand) {
        if (std::strstr(pcText, "ResetSidToIgnore"))
            ClearIgnoreList();
        else if (std::strstr(pcText, "AddSidToIgnore"))
            m_ignoreList.push_back(message.GetParameter());
        return;
    }
    long lId = 0;
    if (!ReadLeadingInt(pcCommand, lId)) lId = 0;
    float fSeconds = 0.0f;
    // "12||2.5" after the prefix means entry 12 for 2.5 seconds; a missing or unreadable time
    // stays 0 and is worked out from the text below.
    if (const char* pcSeconds = std::strstr(pcCommand, "||")) {
        if (std::sscanf(pcSeconds + 2, "%f", &fSeconds) != 1) fSeconds = 0.0f;
    }
    // Also refuses every id while the table is empty.
    if (lId < 0 || lId >= static_cast<long>(m_speechTable.size())) return;
    const char* pcEntry = m_speechTable[static_cast<size_t>(lId)].GetCStr();
    const char* pcSpeaker = std::strstr(pcEntry, "::");
    // The speaker's name before "::" is not shown; an entry without "::" is shown whole.
    const char* pcLine = pcSpeaker ? pcSpeaker + 2 : pcEntry;
    if (!*pcLine) return;
    // A sixteenth of a second per byte plus one second: 32 bytes stay for 3 seconds. A negative
    // time in the command is kept and holds the line until it is skipped.
    if (fSeconds == 0.0f) fSeconds = static_cast<float>(std::strlen(pcLine)) * 0.0625f + 1.0f;
    // Skipped lines leave one per frame, so the new line begins after them. The say callback goes
    // with them if lines were waiting.
    SkipAllSubtitles();
    AddSubtitle(pcLine, 0.0f, fSeconds, nullptr, 1);
}

bool VnAdventureGame_NarrativeManager::IsSpeechIdIgnored(int iId) const
{
    for (uint32_t ui : m_ignoreList)
        if (static_cast<int>(ui) == iId) return true;
    return false;
}

void VnAdventureGame_NarrativeManager::SetHideRequest(const void* pOwner, bool bRemove)
{
    VnAdventureGame_NarrativeManager* p = GetInstance();
    if (!p) return;
    std::vector<const void*>& owners = p->m_hideOwners;
    // Ends at the list's size when the owner is not listed. Owners are only compared by address,
    // and a repeated request adds no second entry, so one removal is enough.
    size_t uiAt = 0;
    while (uiAt < owners.size() && owners[uiAt] != pOwner) ++uiAt;
    if (!bRemove && uiAt == owners.size()) owners.push_back(pOwner);
    if (bRemove && uiAt < owners.size()) {
        // The order of owners does not matter, so the last one fills the gap.
        owners[uiAt] = owners.back();
        owners.pop_back();
    }
    p->ApplyHideOwners();
}

void VnAdventureGame_NarrativeManager::ApplyHideOwners()
{
    if (!m_hideOwners.empty() && m_pDisplay->IsShown())
        m_pDisplay->Hide();
    else if (m_hideOwners.empty() && !m_pDisplay->IsShown())
        m_pDisplay->Show();
}

void VnAdventureGame_NarrativeManager::SetSayCallback(VnNodeBase* pScriptNode, const char* pcFunction)
{
    m_sayCallback.Set(pScriptNode, pcFunction);
}

void VnAdventureGame_NarrativeManager::FireSayCallback()
{
    // The callback is taken out before the script runs, so it fires once and a new one set by that
    // script is not lost.
    if (const VnScriptCallback callback = m_sayCallback.Take())
        VnGameScriptServices::GetInstance().CallScriptFunction(callback.GetNode(), callback.GetFunction());
}
