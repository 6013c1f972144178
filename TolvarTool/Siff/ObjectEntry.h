// The elements of instantiated UI-tool scenes: the common entry with its
// current state, its place in the render and update lists, the key-frame
// playback that animates it, and the render lists with their two sorted
// queues. The kinds (text, image, quad, group ...) derive from the entry.
#pragma once

#include <cstdint>

#include "TolvarTool/Siff/SiffPackage.h"

class ToolScene;
class ToolRenderList;
class CGroupObject;

// The state of an element: the values of one key frame (the file's 40-byte record, decoded).
struct SiffKeyFrame
{
    uint32_t uiKeyHash = 0;
    uint32_t uiFrame = 0;
    uint8_t aucColour[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    float fX = 0.0f, fY = 0.0f;
    float fScaleX = 0.0f, fScaleY = 0.0f;
    uint16_t usReserved = 0;
    uint16_t usVisible = 0;
    float fRotation = 0.0f;
    float fDepth = 0.0f;
};

// The extra values of the quad and particle kinds' key frames.
struct SiffExtendedState
{
    uint8_t aucCorners[4][4] = {}; // top-left, bottom-left, top-right, bottom-right
    uint32_t uiParticleHeld = 0;
    uint32_t uiParticleUnsigned = 0;
    int32_t aiParticleSigned[2] = {0, 0};
    float afParticle[11] = {};
};

// Channel mask bits: a set bit keeps the channel when a frame is evaluated.
enum : uint8_t
{
    SIFF_CHANNEL_POSITION = 0x02,
    SIFF_CHANNEL_ROTATION = 0x04,
    SIFF_CHANNEL_SCALE = 0x08,
    SIFF_CHANNEL_RED = 0x10,
    SIFF_CHANNEL_GREEN = 0x20,
    SIFF_CHANNEL_BLUE = 0x40,
    SIFF_CHANNEL_ALPHA = 0x80,
};

// The track evaluation of every kind: the state at frame a, with the key-frame
// record size of the kind (40, 56 or 100). pExtended may be null for 40.
void SiffEvaluateTrack(const SiffTrackRecord& track, uint32_t uiRecordSize, uint32_t uiFrame, uint32_t uiMode,
                       uint8_t ucMask, SiffKeyFrame& state, SiffExtendedState* pExtended);
// The index of the first key frame of that name, or -1.
int SiffFindKey(const SiffTrackRecord& track, uint32_t uiRecordSize, uint32_t uiKeyHash);
uint32_t SiffKeyFrameNumber(const SiffTrackRecord& track, uint32_t uiRecordSize, uint32_t uiIndex);

// The re-sort flags of queue 0 and queue 1, shared by every render list.
extern bool g_abSiffResort[2];

class CObjectEntry
{
public:
    CObjectEntry(const SiffObjectRecord& record, const SiffTrackRecord& track);
    virtual ~CObjectEntry();
    CObjectEntry(const CObjectEntry&) = delete;
    CObjectEntry& operator=(const CObjectEntry&) = delete;

    virtual void Init();
    virtual void Detach();
    virtual void SetAnimRange(uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode, int32_t iLoops,
                              bool bGroup);
    virtual bool PlayAnimByHash(uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode, int32_t iLoops,
                                bool bGroup);
    virtual bool PlayAnimToHash(uint32_t uiKey, uint32_t uiMode);
    virtual bool SetAnimPosByHash(uint32_t uiKeyA, uint32_t uiKeyB, float fT);
    virtual void StopAnim();
    virtual void Update();
    // Draws the element; true when it drew.
    virtual bool Render() = 0;
    virtual void Enable();
    virtual void Disable();
    virtual void AddToRenderList();
    virtual void RemoveFromRenderList();
    virtual void AddToUpdateList();
    virtual void RemoveFromUpdateList();
    virtual void Deactivate() { RemoveFromUpdateList(); }
    virtual void ShowAll() { Show(false); }
    virtual void Show(bool bParentTest);
    virtual void HideAll() { Hide(false); }
    virtual void Hide(bool bChildren);
    virtual void GetScreenPosition(float& fX, float& fY) const;
    virtual bool EvaluateAtKeyHash(SiffKeyFrame& out, uint32_t uiKey) const;
    virtual bool EvaluateAtFrame(SiffKeyFrame& out, uint32_t uiFrame) const;
    const uint8_t* GetDefinition() const { return m_pRecord->pDefinition; }
    virtual uint32_t GetLayer() const = 0;
    virtual void ResetAnim();
    virtual void SetFlags(uint8_t ucMask);
    virtual float GetWidth() const { return 0.0f; }
    virtual float GetHeight() const { return 0.0f; }
    virtual void ResolveLinks() {}
    virtual void SetScene(ToolScene* pScene) { m_pScene = pScene; }
    virtual void OnStateChanged() {}
    virtual void AdvanceFrame();
    virtual void ApplyFrame();

    // The current state for the caller to change: changed is set and the
    // entry queued again. Channels changed this way must be masked (SetFlags).
    SiffKeyFrame* EditState();
    bool IsAnimFinished() const { return !m_bPlaying; }
    // The key-frame record size of the kind (40, 56 or 100).
    virtual uint32_t GetRecordSize() const { return SIFF_KEYFRAME_SIZE; }
    // The sort depth: the state's depth plus every ancestor group's.
    float GetSortDepth() const;
    // The shared drawing test: shown, key visible, alpha above 0.005, and the parent's the same.
    bool PassesDrawTest() const;
    // Where the play operations' messages say they come from, and the class
    // prefix of their text ("" for the common entry).
    virtual const char* MessageSource() const { return "TolvarTool/Siff/ObjectEntry"; }
    virtual const char* MessagePrefix() const { return ""; }

    // --- state, public as game code reads it ---
    uint32_t m_uiNameHash;
    SiffKeyFrame m_state;
    SiffExtendedState m_extended;
    uint32_t m_uiMode = 0;
    uint32_t m_uiStartFrame = 0, m_uiEndFrame = 0, m_uiLoopFrame = 0, m_uiCurrentFrame = 0;
    uint32_t m_uiPingPong = 0;
    int32_t m_iLoops = 0;
    uint16_t m_usKeyVisible = 0;
    bool m_bShown = true;
    bool m_bInRenderList = false;
    // The render queue the entry went into: it leaves that one, also from its destructor, where its
    // layer (a virtual of the derived entry) can no longer be asked.
    uint8_t m_ucRenderQueue = 0;
    bool m_bInUpdateList = false;
    bool m_bPlaying = false;
    bool m_bChanged = false;
    bool m_bDisabled = false;
    uint8_t m_ucChannelMask = 0;
    const SiffObjectRecord* m_pRecord;
    const SiffTrackRecord* m_pTrack;
    CObjectEntry* m_pParent = nullptr; // the group that holds the entry
    SiffPackage* m_pPackage;
    CObjectEntry* m_pLinked = nullptr;
    ToolScene* m_pScene = nullptr;
    ToolRenderList* m_pRenderList = nullptr;
    uint32_t m_uiRenderListId = 0;
    CObjectEntry* m_pNextSibling = nullptr;

    // Links of the render queue and the update list.
    CObjectEntry* m_pRenderNext = nullptr;
    CObjectEntry* m_pRenderPrevious = nullptr;
    CObjectEntry* m_pUpdateNext = nullptr;
    CObjectEntry* m_pUpdatePrevious = nullptr;
};

// Elements to draw: queue 0 (layers up to 300) and queue 1 (above), each
// sorted so that higher layers, then greater depths, then smaller name
// hashes come first; drawn first to last.
class ToolRenderList
{
public:
    struct Queue
    {
        CObjectEntry* pFirst = nullptr;
        CObjectEntry* pLast = nullptr;
        uint32_t uiCount = 0;
    };
    uint32_t m_uiId = 0;
    Queue m_aQueues[2];
    float m_fScreenWidth = 1280.0f, m_fScreenHeight = 720.0f;
    float m_fDesignWidth = 1280.0f, m_fDesignHeight = 720.0f;
    float m_fExtraHeight = 0.0f;

    static uint32_t QueueOf(const CObjectEntry& e) { return e.GetLayer() > 300 ? 1u : 0u; }
    // x is drawn before y.
    static bool Precedes(const CObjectEntry& x, const CObjectEntry& y);
    void Insert(CObjectEntry& e);
    void Remove(CObjectEntry& e);
    void Resort(uint32_t uiQueue);
    // Re-sorts when flagged, then Render on every entry first to last; answers how many drew.
    uint32_t DrawQueue(uint32_t uiQueue);
};

// The list of animating entries, in order of entry.
struct ToolUpdateList
{
    CObjectEntry* pFirst = nullptr;
    CObjectEntry* pLast = nullptr;
};
ToolUpdateList& SiffUpdateList();

// The runtime's "DEBUG_ASSERT(file:line): message" report.
void SiffDebugAssert(const char* pcFile, int iLine, const char* pcMessage);
