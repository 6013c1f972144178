// Spoken lines and short texts as subtitles: a ring of queued lines, each
// revealed, timed and skipped here, the current one shown by the subtitle
// screen; the speech commands of speech sounds ("VnSidCommand::ID||SECONDS")
// shown with the speech-id table's text; the speech ids actors must not speak;
// the owners that want the subtitles hidden; and the script's say callback,
// fired once when the last queued line has ended.
//
// The screen itself is a UI-tool screen of the game's screens library, which
// is built above the rules: it is made through VnNarrativeDisplayFactory (the
// screens install it), and without one a display that shows nothing stands in,
// so that lines still take their time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/seams/VnLibraryServices.h"
#include "game/actors/VnScriptCallback.h"
#include "game/rules/VnGameManagerLook.h"

class VnAttribute;

// One ring slot: a line with its reveal and its time.
struct VnAdventureGame_SubtitleLine
{
    VnAdventureGame_SubtitleLine() = default;
    // A reveal of 0 seconds shows the whole text at once; negative display
    // seconds keep the line until it is skipped.
    VnAdventureGame_SubtitleLine(const char* pcText, float fRevealSeconds, float fDisplaySeconds, uint32_t uiColour);

    // One frame of fFrameSeconds (0 while the game is paused); true when the line has ended.
    bool Advance(float fFrameSeconds);
    bool IsActive() const;
    void Skip();

    VnString m_text;
    VnString m_shownText;
    float m_fRevealRate = 0.0f; // characters per second; 0: all at once
    float m_fSecondsLeft = 0.0f;
    uint32_t m_uiColour = 0xFFFFFFFFu;
    float m_fRevealed = 0.0f;
    uint32_t m_uiStayUntilSkipped = 0;
    uint32_t m_uiSkipped = 0;
};

// What the manager asks of its subtitle screen.
class VnAdventureGame_NarrativeDisplayBase
{
public:
    virtual ~VnAdventureGame_NarrativeDisplayBase() = default;
    // Takes the episode's subtitle package (nothing while no episode is known).
    virtual void Setup() {}
    virtual void EnsureSetUp()
    {
        if (!IsSetUp()) Setup();
    }
    virtual bool IsSetUp() const { return false; }
    virtual bool IsLoaded() const { return false; }
    virtual bool IsLoadPending() const { return false; }
    virtual void BeginLoad() {}
    // The screen's frame: its load, and the current line's text and colour.
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void Show() {}
    virtual void Hide() {}
    virtual bool IsShown() const { return false; }
    // The text element brought in (show) or taken out with the empty text.
    virtual void ShowText(bool /*bShow*/) {}
    virtual bool IsTextShown() const { return false; }
    // The line the screen shows (null: none); it lives in the manager's ring.
    virtual void SetCurrentLine(const VnAdventureGame_SubtitleLine* /*pLine*/) {}
    virtual const VnAdventureGame_SubtitleLine* GetCurrentLine() const { return nullptr; }
};

// The screens' maker of the subtitle screen; installed by the game's screens.
class VnNarrativeDisplayFactory
{
public:
    virtual ~VnNarrativeDisplayFactory() = default;
    virtual std::unique_ptr<VnAdventureGame_NarrativeDisplayBase> CreateDisplay() { return nullptr; }

    VN_LIBRARY_SERVICE_DECLARE(VnNarrativeDisplayFactory)
};

class VnAdventureGame_NarrativeManager : public VnSteppedGameManagerOf<VnAdventureGame_NarrativeManager>
{
    VN_DECLARE_TYPE(VnAdventureGame_NarrativeManager)

public:
    static constexpr int RING_SLOTS = 100;
    static constexpr int PRIORITY = 200;
    // Lines shorter than this are never broken.
    static constexpr int LINE_BREAK_LENGTH = 45;
    // Speech ids the table may hold: a larger id in the file is refused.
    static constexpr int LARGEST_SPEECH_ID = 99999;
    // The first frame with a subtitle package waits for it at most PACKAGE_WAIT_STEPS steps of
    // PACKAGE_WAIT_STEP_MS (3 s), looking again after each step: the package is mostly in within a few
    // milliseconds, and a step of 100 ms had kept each start-up waiting for nothing.
    static constexpr int PACKAGE_WAIT_STEP_MS = 5;
    static constexpr int PACKAGE_WAIT_STEPS = 600;
    static constexpr const char* SPEECH_TABLE_PATH = "Data/Common/Scripts/VornicGameSidToActorScript.xml";
    // Colours (ARGB) of a line that is not a speech subtitle, and of one.
    static constexpr uint32_t NARRATION_COLOUR = 0xFF3AB7FFu;
    static constexpr uint32_t SUBTITLE_COLOUR = 0xFFFFFFFFu;

    VnAdventureGame_NarrativeManager();

    // --- node and manager operations ---
    // Reads the speech table from the data folder; 1.
    int OnInit() override;
    // Every line skipped, then the subtitle screen set up once an episode is known; 1.
    int Reset() override;
    // The frame with the clock's scaled frame time (UpdateFrame).
    void Update() override;
    // Speech commands and the ignore-list commands.
    void OnMessage(VnMessage& message) override;
    int Close() override;

    // --- lines ---
    // Queues a line (a '.' added when it does not end a sentence, long lines
    // broken after sentence ends); the ring slot it took, or -1 when the ring
    // is full (the line is refused with a message: queued lines are never lost).
    // iSubtitleFlag 0: a narration line, shown whatever the subtitle option.
    int AddSubtitle(const char* pcText, float fRevealSeconds, float fDisplaySeconds, VnNodeBase* pSpeaker,
                    int iSubtitleFlag);
    // The line of the slot is still revealing or still has time (0 for a slot outside the ring).
    static int IsSubtitleActive(int iSlot);
    // Ends the slot's line on the next frame; the say callback is dropped.
    void SkipSubtitle(int iSlot);
    // Ends every queued line, one per frame; the say callback is dropped when there was a line.
    void SkipAllSubtitles();
    // Inserts line breaks after sentence ends, near every length / n characters.
    static void BreakSubtitleLines(std::string& text);
    int GetQueuedLineCount() const { return (m_iWriteIndex - m_iReadIndex + RING_SLOTS) % RING_SLOTS; }
    const VnAdventureGame_SubtitleLine& GetLine(int iSlot) const { return m_aRing[iSlot]; }
    int GetReadIndex() const { return m_iReadIndex; }

    // One frame: the package wait, the current line's advance, the screen.
    void UpdateFrame(float fFrameSeconds);

    // A line still shown is taken off the display (its text out, the display's line cleared), as at a line's end;
    // the queue is left as it is. The front-end menus call it so that no subtitle stays over them.
    void ClearShownLine() { ShowDisplay(false); }

    // --- who hides the subtitles ---
    // bRemove false: the owner joins (once); true: it leaves. The screen shows only while none is listed.
    static void SetHideRequest(const void* pOwner, bool bRemove);
    int GetHideOwnerCount() const { return static_cast<int>(m_hideOwners.size()); }

    // --- the script's say callback ---
    // The script node's function runs once the last queued line has ended.
    void SetSayCallback(VnNodeBase* pScriptNode, const char* pcFunction);
    void FireSayCallback();
    bool HasSayCallback() const { return static_cast<bool>(m_sayCallback); }

    // --- speech ids ---
    // Reads the table's entries (tag: the id in decimal; text "speaker::line");
    // entries whose tag is no id this game takes are skipped with one message.
    void LoadSpeechTable(const VnAttribute& root);
    int GetSpeechTableSize() const { return static_cast<int>(m_speechTable.size()); }
    const VnString& GetSpeechEntry(int iId) const { return m_speechTable[static_cast<size_t>(iId)]; }
    bool IsSpeechIdIgnored(int iId) const;
    void ClearIgnoreList() { m_ignoreList.clear(); }
    int GetIgnoreCount() const { return static_cast<int>(m_ignoreList.size()); }

    // The profile's subtitle option (0 hides speech subtitles).
    int GetSubtitleType() const;

    VnAdventureGame_NarrativeDisplayBase& GetDisplay() { return *m_pDisplay; }
    // A display of the caller's (tests); null: the stand-in that shows nothing.
    void SetDisplay(std::unique_ptr<VnAdventureGame_NarrativeDisplayBase> display);

private:
    void ShowDisplay(bool bShow);
    void ApplyHideOwners();

    std::vector<VnString> m_speechTable;
    std::vector<uint32_t> m_ignoreList;
    int m_iReadIndex = 0;
    int m_iWriteIndex = 0;
    VnAdventureGame_SubtitleLine m_aRing[RING_SLOTS];
    std::unique_ptr<VnAdventureGame_NarrativeDisplayBase> m_pDisplay;
    std::vector<const void*> m_hideOwners;
    VnScriptCallback m_sayCallback;
    // The subtitle package never came: the frames no longer wait for it.
    bool m_bPackageGaveUp = false;
};
