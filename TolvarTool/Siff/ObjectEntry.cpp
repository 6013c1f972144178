/*
 * Plays key-frame tracks into the state of UI elements and keeps those elements linked in one
 * update list and in sorted draw queues. A play call turns key hashes into frame numbers for
 * SetAnimRange; while playing, Update steps the frame, and ApplyFrame has SiffEvaluateTrack write
 * the interpolated values into m_state. The lists are intrusive: their links sit in the entries,
 * so an entry must leave both before its memory goes. Evaluation and drawing share g_abSiffResort,
 * which reports that depths moved. Init must run before an entry can be queued for drawing, as it
 * looks up the render list.
 */
#include "TolvarTool/Siff/ObjectEntry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "core/log/VnLog.h"

// Raised by SiffEvaluateTrack, which does not know the entry's queue and so flags both; DrawQueue
// lowers the flag of the queue it has just sorted.
bool g_abSiffResort[2] = {false, false};

void SiffDebugAssert(const char* pcFile, int iLine, const char* pcMessage)
{
    VnLog("DEBUG_ASSERT(%s:%d): %s", pcFile, iLine, pcMessage);
}

ToolUpdateList& SiffUpdateList()
{
    static ToolUpdateList list;
    return list;
}

// ---------------------------------------------------------------------------
// Tracks

namespace
{
// No range check: i must be below usKeyFrameCount. With 40-byte records, key 3 starts at byte 120.
const uint8_t* KeyAt(const SiffTrackRecord& track, uint32_t uiRecordSize, uint32_t i)
{
    return track.pKeyFrames + size_t(uiRecordSize) * i;
}

// Copies a key frame into the state: frame, visible, depth and every unmasked channel.
void TakeKey(const uint8_t* k, uint8_t ucMask, SiffKeyFrame& s)
{
    s.uiKeyHash = SiffRead32(k);
    s.uiFrame = SiffRead32(k + 4);
    // Bit 0x10 shifted by the channel number: c = 3 tests 0x80, alpha. A set bit leaves the old
    // value in s.
    for (int c = 0; c < 4; ++c)
        if (!(ucMask & (0x10 << c))) s.aucColour[c] = k[8 + c];
    if (!(ucMask & SIFF_CHANNEL_POSITION)) {
        s.fX = SiffReadFloat(k + 12);
        s.fY = SiffReadFloat(k + 16);
    }
    if (!(ucMask & SIFF_CHANNEL_SCALE)) {
        s.fScaleX = SiffReadFloat(k + 20);
        s.fScaleY = SiffReadFloat(k + 24);
    }
    // Visibility and depth have no mask bit, so the track sets them even when everything else is
    // masked.
    s.usVisible = SiffRead16(k + 30);
    if (!(ucMask & SIFF_CHANNEL_ROTATION)) s.fRotation = SiffReadFloat(k + 32);
    s.fDepth = SiffReadFloat(k + 36);
}

// Passes mask 0, so masked channels are overwritten too, then adds the tail beyond the common 40
// bytes: 16 corner bytes make 56, while two words, two signed values and 11 floats make 100.
void TakeWholeKey(const uint8_t* k, uint32_t uiRecordSize, SiffKeyFrame& s, SiffExtendedState* pX)
{
    TakeKey(k, 0, s);
    s.usReserved = SiffRead16(k + 28);
    if (!pX) return;
    if (uiRecordSize == SIFF_QUAD_KEYFRAME_SIZE) std::memcpy(pX->aucCorners, k + 40, 16);
    if (uiRecordSize == SIFF_PARTICLE_KEYFRAME_SIZE) {
        pX->uiParticleHeld = SiffRead32(k + 40);
        pX->uiParticleUnsigned = SiffRead32(k + 44);
        pX->aiParticleSigned[0] = int32_t(SiffRead32(k + 48));
        pX->aiParticleSigned[1] = int32_t(SiffRead32(k + 52));
        for (int i = 0; i < 11; ++i) pX->afParticle[i] = SiffReadFloat(k + 56 + 4 * i);
    }
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }
// Subtracts in 64 bits so that a falling unsigned value does not wrap, and truncates the step
// toward zero: 10 to 13 at t = 0.5 gives 11, 13 to 10 gives 12.
int64_t LerpWhole(int64_t a, int64_t b, float t) { return a + int64_t(t * float(b - a)); }
} // namespace

uint32_t SiffKeyFrameNumber(const SiffTrackRecord& track, uint32_t uiRecordSize, uint32_t uiIndex)
{
    return SiffRead32(KeyAt(track, uiRecordSize, uiIndex) + 4);
}

// Linear scan; with duplicate hashes the lowest index wins.
int SiffFindKey(const SiffTrackRecord& track, uint32_t uiRecordSize, uint32_t uiKeyHash)
{
    for (uint32_t i = 0; i < track.usKeyFrameCount; ++i)
        if (SiffRead32(KeyAt(track, uiRecordSize, i)) == uiKeyHash) return int(i);
    return -1;
}

// Finds the key pair around frame a, then either copies one key or interpolates between the two.
// Frames before the first key take the first key, frames after the last take the last. The frame
// numbers must not decrease, or the two searches below could disagree; ObjectManager::CreateObject
// refuses tracks that break this.
void SiffEvaluateTrack(const SiffTrackRecord& track, uint32_t uiRecordSize, uint32_t a, uint32_t uiMode, uint8_t ucMask,
                       SiffKeyFrame& s, SiffExtendedState* pX)
{
    const uint32_t uiCount = track.usKeyFrameCount;
    if (uiCount == 0) return; // creation refuses such tracks
    const bool bExtended = pX && uiRecordSize != SIFF_KEYFRAME_SIZE;
    // A lone key needs no search. With extended output it is taken whole, without the mask;
    // otherwise the mask applies.
    if (uiCount == 1) {
        if (bExtended)
            TakeWholeKey(KeyAt(track, uiRecordSize, 0), uiRecordSize, s, pX);
        else
            TakeKey(KeyAt(track, uiRecordSize, 0), ucMask, s);
        return;
    }
    const uint32_t uiLast = uiCount - 1;
    // k: the first key whose successor's frame is at least a; else the last.
    uint32_t k = uiLast;
    // Both searches find the same k; the binary one merely serves tracks of 12 keys or more. With
    // keys at 0, 10 and 20, a = 15 gives k = 1, a = 10 gives k = 0, and a = 25 leaves k at the
    // last key.
    if (uiCount > 11) {
        uint32_t lo = 0, hi = uiLast; // search successors 1..last
        while (lo < hi) {
            // mid stays below uiLast, so reading key mid + 1 stays inside the track. If no
            // successor reaches a, lo ends at uiLast.
            const uint32_t mid = lo + (hi - lo) / 2;
            if (SiffKeyFrameNumber(track, uiRecordSize, mid + 1) >= a)
                hi = mid;
            else
                lo = mid + 1;
        }
        k = lo;
    } else
        for (uint32_t i = 0; i < uiLast; ++i)
            if (SiffKeyFrameNumber(track, uiRecordSize, i + 1) >= a) {
                k = i;
                break;
            }
    const uint8_t* pk = KeyAt(track, uiRecordSize, k);
    const uint32_t uiFrameK = SiffRead32(pk + 4);
    // No interpolation when a is at or before key k, or when k has no successor. Past this test
    // uiFrameK < a <= uiFrameN holds, so the division for t cannot be by zero.
    if (!(uiFrameK < a && k < uiLast)) {
        if (uiRecordSize == SIFF_PARTICLE_KEYFRAME_SIZE && pX)
            TakeWholeKey(pk, uiRecordSize, s, pX);
        else {
            TakeKey(pk, ucMask, s);
            // The particle size went the other way, so the extended record here is the quad's,
            // with 16 corner bytes at offset 40.
            if (bExtended) std::memcpy(pX->aucCorners, pk + 40, 16);
        }
        return;
    }
    const uint8_t* pn = pk + uiRecordSize;
    const uint32_t uiFrameN = SiffRead32(pn + 4);
    // t lies above 0 and reaches 1 on the next key: keys 10 and 20 at a = 15 give 0.5.
    float t = float(a - uiFrameK) / float(uiFrameN - uiFrameK);
    // Mode 1 eases in and out along a half cosine: 0.25 becomes about 0.146, while 0.5 stays 0.5.
    if (uiMode == 1) t = 1.0f - (std::cos(t * 3.141592f) + 1.0f) / 2.0f;
    s.uiKeyHash = SiffRead32(pk);
    // Uses the eased t, so in mode 1 it can differ from a: keys 0 and 8 at a = 2 give frame 1.
    s.uiFrame = uiFrameK + uint32_t(t * float(uiFrameN - uiFrameK));
    for (int c = 0; c < 4; ++c)
        if (!(ucMask & (0x10 << c))) s.aucColour[c] = uint8_t(LerpWhole(pk[8 + c], pn[8 + c], t));
    if (!(ucMask & SIFF_CHANNEL_POSITION)) {
        s.fX = Lerp(SiffReadFloat(pk + 12), SiffReadFloat(pn + 12), t);
        s.fY = Lerp(SiffReadFloat(pk + 16), SiffReadFloat(pn + 16), t);
    }
    if (!(ucMask & SIFF_CHANNEL_SCALE)) {
        s.fScaleX = Lerp(SiffReadFloat(pk + 20), SiffReadFloat(pn + 20), t);
        s.fScaleY = Lerp(SiffReadFloat(pk + 24), SiffReadFloat(pn + 24), t);
    }
    if (!(ucMask & SIFF_CHANNEL_ROTATION)) s.fRotation = Lerp(SiffReadFloat(pk + 32), SiffReadFloat(pn + 32), t);
    const float fDepthK = SiffReadFloat(pk + 36), fDepthN = SiffReadFloat(pn + 36);
    s.fDepth = Lerp(fDepthK, fDepthN, t);
    // Visibility is not blended: key k's value holds until a lands exactly on the next key.
    s.usVisible = SiffRead16((a == uiFrameN ? pn : pk) + 30);
    // A depth in motion may change the drawing order, so the queues are sorted again before they
    // are next drawn.
    if (fDepthK != fDepthN) g_abSiffResort[0] = g_abSiffResort[1] = true;
    if (!bExtended) return;
    if (uiRecordSize == SIFF_QUAD_KEYFRAME_SIZE)
        for (int i = 0; i < 16; ++i) pX->aucCorners[i / 4][i % 4] = uint8_t(LerpWhole(pk[40 + i], pn[40 + i], t));
    else {
        // Held from key k without blending; the other particle values are interpolated, the whole
        // ones with truncation.
        pX->uiParticleHeld = SiffRead32(pk + 40);
        pX->uiParticleUnsigned = uint32_t(LerpWhole(SiffRead32(pk + 44), SiffRead32(pn + 44), t));
        for (int i = 0; i < 2; ++i)
            pX->aiParticleSigned[i] =
                int32_t(LerpWhole(int32_t(SiffRead32(pk + 48 + 4 * i)), int32_t(SiffRead32(pn + 48 + 4 * i)), t));
        for (int i = 0; i < 11; ++i)
            pX->afParticle[i] = Lerp(SiffReadFloat(pk + 56 + 4 * i), SiffReadFloat(pn + 56 + 4 * i), t);
    }
}

// ---------------------------------------------------------------------------
// Entries

CObjectEntry::CObjectEntry(const SiffObjectRecord& record, const SiffTrackRecord& track)
    : m_uiNameHash(record.uiNameHash), m_pRecord(&record), m_pTrack(&track), m_pPackage(record.pPackage)
{
    // Just the id is taken here, from the list current at construction; Init turns it into a
    // pointer.
    m_uiRenderListId = SceneManager::GetInstance().GetCurrentRenderListId();
}

// Inside this destructor virtual calls resolve to CObjectEntry's own versions, so even an entry
// whose class overrides RemoveFromUpdateList to stay listed is unlinked. Otherwise the lists would
// keep pointers to freed memory.
CObjectEntry::~CObjectEntry()
{
    RemoveFromUpdateList();
    RemoveFromRenderList();
}

void CObjectEntry::Init()
{
    // Must precede ResetAnim, whose AddToRenderList needs the pointer.
    m_pRenderList = SceneManager::GetInstance().FindRenderList(m_uiRenderListId);
    if (!m_pRenderList)
        SiffDebugAssert("TolvarTool/Siff/ObjectEntry", __LINE__, "Error, cannot find the render list for this object!");
    ResetAnim();
    AddToRenderList();
}

// Unlinks without deleting; m_pRenderList is kept, so the entry can be queued again.
void CObjectEntry::Detach()
{
    RemoveFromRenderList();
    RemoveFromUpdateList();
}

void CObjectEntry::SetAnimRange(uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode, int32_t iLoops,
                                bool)
{
    m_bPlaying = true;
    // Three equal frames with a finite loop count are a pose, not an animation: the frame is
    // applied below and nothing plays. The comparison with m_uiStartFrame has to come before that
    // field is overwritten.
    if (uiStart == uiLoop && uiLoop == uiEnd && iLoops != -1) {
        m_bPlaying = false;
        if (uiStart != m_uiStartFrame) m_bChanged = true;
    }
    m_uiStartFrame = m_uiCurrentFrame = uiStart;
    m_uiLoopFrame = uiLoop;
    m_uiEndFrame = uiEnd;
    m_uiMode = uiMode;
    m_iLoops = iLoops;
    m_uiPingPong = 0;
    // Shows the start frame at once instead of at the next Update. A pose joins the update list
    // too and drops out again in its next Update.
    ApplyFrame();
    AddToRenderList();
    AddToUpdateList();
}

// All three keys must exist in the track. If one is missing the entry goes back to frame 0 and
// each missing key gets its own message.
bool CObjectEntry::PlayAnimByHash(uint32_t uiStart, uint32_t uiLoop, uint32_t uiEnd, uint32_t uiMode, int32_t iLoops,
                                  bool bGroup)
{
    const uint32_t n = GetRecordSize();
    const int a = SiffFindKey(*m_pTrack, n, uiStart), b = SiffFindKey(*m_pTrack, n, uiLoop),
              c = SiffFindKey(*m_pTrack, n, uiEnd);
    if (a >= 0 && b >= 0 && c >= 0) {
        SetAnimRange(SiffKeyFrameNumber(*m_pTrack, n, a), SiffKeyFrameNumber(*m_pTrack, n, b),
                     SiffKeyFrameNumber(*m_pTrack, n, c), uiMode, iLoops, bGroup);
        return true;
    }
    ResetAnim();
    static const char* const s_apcWhich[3] = {"first", "second", "third"};
    const int aiFound[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        if (aiFound[i] >= 0) continue;
        char acMessage[128];
        std::snprintf(acMessage, sizeof(acMessage), "%sPlayAnimByHash: error - %s key frame not found\n",
                      MessagePrefix(), s_apcWhich[i]);
        SiffDebugAssert(MessageSource(), __LINE__, acMessage);
    }
    return false;
}

// Plays once from wherever the entry stands to the key: from frame 5 to a key at 8, three Updates
// show 6, 7 and 8 and then playback stops. Already being on that frame makes it a pose.
bool CObjectEntry::PlayAnimToHash(uint32_t uiKey, uint32_t uiMode)
{
    const int k = SiffFindKey(*m_pTrack, GetRecordSize(), uiKey);
    if (k < 0) {
        ResetAnim();
        SiffDebugAssert("TolvarTool/Siff/ObjectEntry", __LINE__, "PlayAnimByHash: error - third key frame not found\n");
        return false;
    }
    SetAnimRange(m_uiCurrentFrame, m_uiCurrentFrame, SiffKeyFrameNumber(*m_pTrack, GetRecordSize(), k), uiMode, 1,
                 true);
    return true;
}

// Poses the entry at a fraction between two keys: keys at 10 and 30 with fT = 0.25 give frame 15.
// fT outside 0 to 1 extrapolates. A missing key resets the entry without a message.
bool CObjectEntry::SetAnimPosByHash(uint32_t uiKeyA, uint32_t uiKeyB, float fT)
{
    const uint32_t n = GetRecordSize();
    const int a = SiffFindKey(*m_pTrack, n, uiKeyA), b = SiffFindKey(*m_pTrack, n, uiKeyB);
    if (a < 0 || b < 0) {
        ResetAnim();
        return false;
    }
    const double fa = SiffKeyFrameNumber(*m_pTrack, n, a), fb = SiffKeyFrameNumber(*m_pTrack, n, b);
    const double f = fa + (fb - fa) * double(fT);
    // Converting a negative double to unsigned is undefined in C++, hence the clamp to 0.
    const uint32_t uiFrame = f <= 0 ? 0u : uint32_t(f);
    SetAnimRange(uiFrame, uiFrame, uiFrame, 0, 1, true);
    return true;
}

// The entry freezes on its current frame and stays queued for drawing.
void CObjectEntry::StopAnim()
{
    m_bPlaying = false;
    RemoveFromUpdateList();
}

void CObjectEntry::Update()
{
    if (m_bPlaying) AdvanceFrame();
    // Tested after the step, so an animation that has just faded out leaves the render list in the
    // same Update. SetAnimRange or EditState queue it again.
    if (!m_bPlaying && m_state.aucColour[3] == 0) RemoveFromRenderList();
    if (m_bInUpdateList && !m_bPlaying) RemoveFromUpdateList();
    // An entry linked to another one inherits its changed flag.
    if (!m_bChanged && m_pLinked) m_bChanged = m_pLinked->m_bChanged;
}

void CObjectEntry::Enable()
{
    // Must be cleared first, since both adds refuse a disabled entry.
    m_bDisabled = false;
    AddToRenderList();
    AddToUpdateList();
}

void CObjectEntry::Disable()
{
    RemoveFromRenderList();
    RemoveFromUpdateList();
    m_bDisabled = true;
}

// The flag keeps an entry from being linked twice, which would corrupt the queue, so callers may
// add freely.
void CObjectEntry::AddToRenderList()
{
    if (m_bInRenderList || m_bDisabled) return;
    if (!m_pRenderList) {
        SiffDebugAssert("TolvarTool/Siff/ObjectEntry", __LINE__, "Error, render list hasn't been set yet.\n");
        return;
    }
    m_pRenderList->Insert(*this);
    m_bInRenderList = true;
}

void CObjectEntry::RemoveFromRenderList()
{
    if (!m_bInRenderList) return;
    if (!m_pRenderList) {
        SiffDebugAssert("TolvarTool/Siff/ObjectEntry", __LINE__, "Error, render list hasn't been set yet.\n");
        return;
    }
    m_pRenderList->Remove(*this);
    m_bInRenderList = false;
}

void CObjectEntry::AddToUpdateList()
{
    if (m_bInUpdateList || m_bDisabled) return;
    ToolUpdateList& list = SiffUpdateList();
    m_pUpdatePrevious = list.pLast;
    m_pUpdateNext = nullptr;
    if (list.pLast)
        list.pLast->m_pUpdateNext = this;
    else
        list.pFirst = this;
    list.pLast = this;
    m_bInUpdateList = true;
}

// Clears the links, so code that walks the list and calls Update must fetch the next entry
// beforehand: Update can unlink the entry it runs on.
void CObjectEntry::RemoveFromUpdateList()
{
    if (!m_bInUpdateList) return;
    ToolUpdateList& list = SiffUpdateList();
    if (m_pUpdatePrevious)
        m_pUpdatePrevious->m_pUpdateNext = m_pUpdateNext;
    else
        list.pFirst = m_pUpdateNext;
    if (m_pUpdateNext)
        m_pUpdateNext->m_pUpdatePrevious = m_pUpdatePrevious;
    else
        list.pLast = m_pUpdatePrevious;
    m_pUpdateNext = m_pUpdatePrevious = nullptr;
    m_bInUpdateList = false;
}

void CObjectEntry::Show(bool bParentTest)
{
    // With the parent test on, a hidden parent leaves m_bShown as it was; an entry already shown
    // is still queued.
    const bool bParentHidden = m_pParent && !m_pParent->m_bShown;
    if (!(bParentTest && bParentHidden)) m_bShown = true;
    if (m_bShown) AddToRenderList();
}

void CObjectEntry::Hide(bool)
{
    m_bShown = false;
    RemoveFromRenderList();
}

// Adds up the positions of the entry and its ancestors in scene units, ignoring their scale and
// rotation: 0.25 inside a group at 0.5 on a width of 1280 gives 320 + 640 = 960.
void CObjectEntry::GetScreenPosition(float& fX, float& fY) const
{
    const float fW = m_pScene ? m_pScene->m_fWidth : 1280.0f, fH = m_pScene ? m_pScene->m_fHeight : 720.0f;
    fX = fW * m_state.fX;
    fY = fH * m_state.fY;
    for (const CObjectEntry* p = m_pParent; p; p = p->m_pParent) {
        fX += fW * p->m_state.fX;
        fY += fH * p->m_state.fY;
    }
}

bool CObjectEntry::EvaluateAtKeyHash(SiffKeyFrame& out, uint32_t uiKey) const
{
    const int k = SiffFindKey(*m_pTrack, GetRecordSize(), uiKey);
    if (k < 0) return false;
    return EvaluateAtFrame(out, SiffKeyFrameNumber(*m_pTrack, GetRecordSize(), k));
}

// Writes to out instead of m_state. A channel skipped by the mask keeps the value the caller had
// in out, and the extended values are dropped.
bool CObjectEntry::EvaluateAtFrame(SiffKeyFrame& out, uint32_t uiFrame) const
{
    SiffExtendedState extended;
    SiffEvaluateTrack(*m_pTrack, GetRecordSize(), uiFrame, m_uiMode, m_ucChannelMask, out, &extended);
    const_cast<CObjectEntry*>(this)->m_usKeyVisible = m_state.usVisible;
    return true;
}

void CObjectEntry::ResetAnim()
{
    m_uiPingPong = 0;
    m_bPlaying = false;
    m_uiCurrentFrame = 0;
    ApplyFrame();
    // Cleared after ApplyFrame, so where the evaluation honours the mask, masked channels keep
    // their values here and follow the track from the next evaluation on.
    m_ucChannelMask = 0;
    m_bChanged = true;
    AddToRenderList();
    RemoveFromUpdateList();
}

// Bits accumulate: 0x02 and then 0x80 leave 0x82; 0 clears the mask. Evaluating again at once puts
// unmasked channels back on the track.
void CObjectEntry::SetFlags(uint8_t ucMask)
{
    if (ucMask)
        m_ucChannelMask |= ucMask;
    else
        m_ucChannelMask = 0;
    ApplyFrame();
}

// Steps one frame. Different start and end run toward the end and jump to the loop frame; equal
// ones with another loop frame swing out and back; three equal frames stand still.
void CObjectEntry::AdvanceFrame()
{
    const uint32_t s = m_uiStartFrame, e = m_uiEndFrame, l = m_uiLoopFrame;
    uint32_t c = m_uiCurrentFrame;
    if (s != e) {
        c = s < e ? c + 1 : c - 1;
        // With start 0, loop 5, end 10 and 2 loops, the first arrival at 10 shows frame 5 instead,
        // and the second stops on 10. A count of -1 is not lowered and runs on.
        if ((s < e && c >= e) || (s > e && c <= e)) {
            if (m_iLoops != -1) --m_iLoops;
            if (m_iLoops != 0)
                c = l;
            else {
                m_bPlaying = false;
                c = e;
            }
        }
    } else if (!(c == s && l == s)) {
        // Start and end 0, loop frame 3 and 1 loop give 1, 2, 3, 2, 1, 0 and stop; a loop is
        // counted on the return to the start.
        if (m_uiPingPong == 0) {
            c = s < l ? c + 1 : c - 1;
            if (c == l) m_uiPingPong = 1;
        } else {
            c = l < s ? c + 1 : c - 1;
            if (c == s) {
                if (m_iLoops != -1) --m_iLoops;
                m_uiPingPong = 0;
                if (m_iLoops == 0) m_bPlaying = false;
            }
        }
    }
    m_uiCurrentFrame = c;
    ApplyFrame();
    m_bChanged = true;
}

void CObjectEntry::ApplyFrame()
{
    SiffEvaluateTrack(*m_pTrack, GetRecordSize(), m_uiCurrentFrame, m_uiMode, m_ucChannelMask, m_state, &m_extended);
    // PassesDrawTest reads this copy for the entry itself. OnStateChanged comes last because
    // groups build their transform from the new state.
    m_usKeyVisible = m_state.usVisible;
    OnStateChanged();
}

SiffKeyFrame* CObjectEntry::EditState()
{
    // Queues the entry again because Update may have dropped it at alpha 0.
    m_bChanged = true;
    AddToRenderList();
    return &m_state;
}

float CObjectEntry::GetSortDepth() const
{
    float f = m_state.fDepth;
    for (const CObjectEntry* p = m_pParent; p; p = p->m_pParent) f += p->m_state.fDepth;
    return f;
}

// Looks one level up, not at further ancestors. Alpha 1 (0.0039) fails and 2 (0.0078) passes; the
// product with the parent's alpha is tested too, so 18 under 18 fails.
bool CObjectEntry::PassesDrawTest() const
{
    if (!m_bShown || !m_usKeyVisible || !(m_state.aucColour[3] / 255.0f > 0.005f)) return false;
    if (const CObjectEntry* p = m_pParent) {
        if (!p->m_bShown || !p->m_state.usVisible) return false;
        if (!((m_state.aucColour[3] / 255.0f) * (p->m_state.aucColour[3] / 255.0f) > 0.005f)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Render lists

bool ToolRenderList::Precedes(const CObjectEntry& x, const CObjectEntry& y)
{
    const uint32_t lx = x.GetLayer(), ly = y.GetLayer();
    if (lx != ly) return lx > ly;
    const float dx = x.GetSortDepth(), dy = y.GetSortDepth();
    if (dx != dy) return dx > dy;
    // Equal entries precede each other, so Insert puts a new one behind its equals and Resort does
    // not move them.
    return x.m_uiNameHash <= y.m_uiNameHash;
}

void ToolRenderList::Insert(CObjectEntry& e)
{
    // Remembered so that Remove takes the entry from this same queue.
    e.m_ucRenderQueue = static_cast<uint8_t>(QueueOf(e));
    Queue& q = m_aQueues[e.m_ucRenderQueue];
    CObjectEntry* p = q.pFirst;
    while (p && Precedes(*p, e)) p = p->m_pRenderNext;
    // Before p (at the end when p is null).
    e.m_pRenderNext = p;
    e.m_pRenderPrevious = p ? p->m_pRenderPrevious : q.pLast;
    if (e.m_pRenderPrevious)
        e.m_pRenderPrevious->m_pRenderNext = &e;
    else
        q.pFirst = &e;
    if (p)
        p->m_pRenderPrevious = &e;
    else
        q.pLast = &e;
    ++q.uiCount;
}

void ToolRenderList::Remove(CObjectEntry& e)
{
    Queue& q = m_aQueues[e.m_ucRenderQueue];
    if (e.m_pRenderPrevious)
        e.m_pRenderPrevious->m_pRenderNext = e.m_pRenderNext;
    else
        q.pFirst = e.m_pRenderNext;
    if (e.m_pRenderNext)
        e.m_pRenderNext->m_pRenderPrevious = e.m_pRenderPrevious;
    else
        q.pLast = e.m_pRenderPrevious;
    e.m_pRenderNext = e.m_pRenderPrevious = nullptr;
    --q.uiCount;
}

void ToolRenderList::Resort(uint32_t uiQueue)
{
    Queue& q = m_aQueues[uiQueue];
    if (q.uiCount < 2) return;
    // Insertion sort over the linked queue.
    CObjectEntry* p = q.pFirst->m_pRenderNext;
    // Depths 3, 5, 4 in one layer become 5, 3, 4 and then 5, 4, 3. Entries already in order cost
    // one comparison. pNext is read before p is relinked.
    while (p) {
        CObjectEntry* pNext = p->m_pRenderNext;
        CObjectEntry* pAt = p->m_pRenderPrevious;
        if (pAt && !Precedes(*pAt, *p)) {
            // Unlink p, then walk back to the first entry that precedes it.
            pAt->m_pRenderNext = pNext;
            if (pNext)
                pNext->m_pRenderPrevious = pAt;
            else
                q.pLast = pAt;
            while (pAt && !Precedes(*pAt, *p)) pAt = pAt->m_pRenderPrevious;
            CObjectEntry* pAfter = pAt ? pAt->m_pRenderNext : q.pFirst;
            p->m_pRenderPrevious = pAt;
            p->m_pRenderNext = pAfter;
            if (pAt)
                pAt->m_pRenderNext = p;
            else
                q.pFirst = p;
            // pAfter cannot be null: at least the entry that p was found to belong before now
            // follows it.
            pAfter->m_pRenderPrevious = p;
        }
        p = pNext;
    }
}

uint32_t ToolRenderList::DrawQueue(uint32_t uiQueue)
{
    if (g_abSiffResort[uiQueue]) {
        Resort(uiQueue);
        g_abSiffResort[uiQueue] = false;
    }
    uint32_t uiDrawn = 0;
    for (CObjectEntry* p = m_aQueues[uiQueue].pFirst; p;) {
        // Fetched first, as Render could unlink p and clear its links.
        CObjectEntry* pNext = p->m_pRenderNext;
        if (p->Render()) ++uiDrawn;
        p = pNext;
    }
    return uiDrawn;
}
