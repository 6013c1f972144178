/*
 * Animates node members by name from lists of tracks. A track is built by one of the Create
 * functions, chained through m_pNext, and bound by BindToNode, which records the class depth and
 * table index of the attribute it found. Evaluate then advances each keyed track's clock, finds
 * the key, computes the value into the first slot of the value block and has StoreValue copy it
 * into the member. Binding has to come before a write, since an unresolved track only runs its
 * clock. VnAttributeTrackCursor goes through the same lookup, key search and store, but keeps its
 * key, binding and sample buffer to itself and leaves the track unchanged.
 */
#include "core/object/VnAttributeTrack.h"

#include <cmath>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnAttributePathServices.h"
#include "core/seams/VnSeams.h"

namespace
{
bool IsInterpolatedKind(uint32_t uiKind)
{
    return uiKind == VN_ATTR_FLOAT || uiKind == VN_ATTR_VECTOR2 || uiKind == VN_ATTR_VECTOR3 ||
           uiKind == VN_ATTR_VECTOR4;
}

// Integer kinds step from key to key: ComputeBetween copies the earlier key's value instead of
// blending.
bool IsHeldKind(uint32_t uiKind) { return uiKind == VN_ATTR_UINT32 || uiKind == VN_ATTR_INT32; }

// Number of floats a kind interpolates.
uint32_t FloatCount(uint32_t uiKind)
{
    switch (uiKind) {
    case VN_ATTR_FLOAT:
        return 1;
    case VN_ATTR_VECTOR2:
        return 2;
    case VN_ATTR_VECTOR3:
        return 3;
    case VN_ATTR_VECTOR4:
        return 4;
    default:
        return 0;
    }
}

// Kinds whose values a track writes into a member.
bool IsStoredKind(uint32_t uiKind) { return IsHeldKind(uiKind) || IsInterpolatedKind(uiKind); }

// Kinds a track may be made of: those with a value of fixed size, or texts.
bool IsTrackKind(uint32_t uiKind) { return uiKind <= VN_TRACK_KIND_MASK; }

// Whether a track of one kind may write an attribute of another.
bool KindsBind(uint32_t uiTrackKind, uint32_t uiAttrKind)
{
    // Equal kinds bind even without a fixed size, as node references do; StoreValue then writes
    // nothing for them.
    if (uiTrackKind == uiAttrKind) return true;
    const bool bTrackText = VnAttributeTrack::IsTextKind(uiTrackKind);
    const bool bAttrText = VnAttributeTrack::IsTextKind(uiAttrKind);
    if (bTrackText || bAttrText) return bTrackText && bAttrText;
    const uint32_t uiSize = VnAttributeTrack::GetValueSize(uiTrackKind);
    // The zero test matters: two different kinds without a fixed size would otherwise compare
    // equal as 0 and 0.
    return uiSize != 0 && uiSize == VnAttributeTrack::GetValueSize(uiAttrKind);
}

// Depth 0 is the node's own class, 1 its parent, and so on. The count must step exactly as in
// ResolveAttribute, which produces the depths used here. Null when the chain is shorter than the
// depth.
const VnTypeRecord* RecordAtDepth(const VnNodeBase* pNode, uint32_t uiDepth)
{
    const VnTypeRecord* pRecord = pNode ? pNode->GetTypeRecord() : nullptr;
    for (uint32_t i = 0; pRecord && i < uiDepth; ++i) {
        const VnTypeRecord* pParent = pRecord->GetParent();
        // A record that is its own parent ends the chain; a depth past it gives null, not the root
        // again.
        pRecord = pParent == pRecord ? nullptr : pParent;
    }
    return pRecord;
}

void ComputeBetween(uint32_t uiKind, const void* pA, const void* pB, float fT, bool bHold, uint32_t uiSize, void* pOut)
{
    if (IsHeldKind(uiKind) || bHold || !IsInterpolatedKind(uiKind)) {
        std::memcpy(pOut, pA, uiSize);
        return;
    }
    // Blends each float as a + (b - a) * t: 2 and 6 at t 0.25 give 3. The values come from byte
    // blocks, so they are copied into local floats first.
    const uint32_t uiFloats = FloatCount(uiKind);
    float afA[4];
    float afB[4];
    std::memcpy(afA, pA, uiFloats * sizeof(float));
    std::memcpy(afB, pB, uiFloats * sizeof(float));
    float afOut[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < uiFloats; ++i) afOut[i] = afA[i] + (afB[i] - afA[i]) * fT;
    // uiSize may not exceed the 16 bytes of afOut; floats beyond the blended ones go out as zero.
    std::memcpy(pOut, afOut, uiSize);
}
} // namespace

uint32_t VnAttributeTrack::GetValueSize(uint32_t uiKind)
{
    // Kinds that carry no fixed-size value (texts, node references) answer 0.
    const int iSize = VnAttributeType::GetElementSizeOfKind(uiKind);
    return iSize > 0 ? static_cast<uint32_t>(iSize) : 0u;
}

// Every check runs before the allocation, so a failure leaves nothing to free. Times and values
// are copied, and the caller may release its arrays afterwards.
VnAttributeTrack* VnAttributeTrack::CreateKeyed(const char* pcName, uint32_t uiKind, float fDuration,
                                                uint32_t uiKeyCount, const float* pfTimes, const void* pValues,
                                                bool bHold)
{
    const char* pcShown = pcName ? pcName : "";
    const uint32_t uiSize = GetValueSize(uiKind);
    // The kind shares m_uiFlags with the flag bits, so it must fit the low six: a kind of 64 would
    // read back as kind 0 with VN_TRACK_BORROWED set.
    if (!IsTrackKind(uiKind) || uiSize == 0) {
        VnLog("Attribute track \"%s\": kind %u cannot be keyed.", pcShown, uiKind);
        return nullptr;
    }
    // The stored count holds 24 bits and counts the current value too.
    if (uiKeyCount == 0 || uiKeyCount >= 0xFFFFFFu || !pfTimes || !pValues) {
        VnLog("Attribute track \"%s\": %u keys cannot be played.", pcShown, uiKeyCount);
        return nullptr;
    }
    // EvaluateOne wraps the clock with fmod by this duration, which gives NaN for a zero divisor.
    if (!(fDuration > 0.0f) || !std::isfinite(fDuration)) {
        VnLog("Attribute track \"%s\": the duration %g is not positive.", pcShown, static_cast<double>(fDuration));
        return nullptr;
    }
    for (uint32_t i = 0; i < uiKeyCount; ++i) {
        const bool bInside = std::isfinite(pfTimes[i]) && pfTimes[i] >= 0.0f && pfTimes[i] <= fDuration;
        // Equal neighbouring times are allowed and make a jump: 0, 1, 1, 2 passes, while 0, 2, 1
        // is refused.
        if (!bInside || (i > 0 && pfTimes[i] < pfTimes[i - 1])) {
            VnLog("Attribute track \"%s\": key %u's time %g is out of order or outside the duration.", pcShown, i,
                  static_cast<double>(pfTimes[i]));
            return nullptr;
        }
    }
    auto* pTrack = new VnAttributeTrack();
    pTrack->m_name = pcShown;
    pTrack->m_uiFlags = uiKind;
    pTrack->m_uiKeyCount = uiKeyCount;
    pTrack->m_uiValueSize = uiSize;
    pTrack->m_fDuration = fDuration;
    pTrack->m_bHold = bHold;
    pTrack->m_pfTimes.reset(new float[uiKeyCount]);
    std::memcpy(pTrack->m_pfTimes.get(), pfTimes, uiKeyCount * sizeof(float));
    // One slot more than there are keys: slot 0 is the current value, zero until first computed.
    // Three keys of 4 bytes take 16 bytes, with key 0 at byte 4 and key 2 at byte 12.
    pTrack->m_pValues.reset(new uint8_t[static_cast<size_t>(uiKeyCount + 1) * uiSize]());
    std::memcpy(pTrack->m_pValues.get() + uiSize, pValues, static_cast<size_t>(uiKeyCount) * uiSize);
    return pTrack;
}

// Fills only slot 0 and leaves the key count at 0, so HasKeys is false: EvaluateOne skips the
// clock and writes the value once after each binding.
VnAttributeTrack* VnAttributeTrack::CreateFixed(const char* pcName, uint32_t uiKind, const void* pValue)
{
    const uint32_t uiSize = GetValueSize(uiKind);
    if (!IsTrackKind(uiKind) || uiSize == 0 || !pValue) {
        VnLog("Attribute track \"%s\": no fixed value of kind %u.", pcName ? pcName : "", uiKind);
        return nullptr;
    }
    auto* pTrack = new VnAttributeTrack();
    pTrack->m_name = pcName ? pcName : "";
    pTrack->m_uiFlags = uiKind;
    pTrack->m_uiValueSize = uiSize;
    pTrack->m_pValues.reset(new uint8_t[uiSize]);
    std::memcpy(pTrack->m_pValues.get(), pValue, uiSize);
    return pTrack;
}

// No value block is allocated, so GetCurrentValue is null; StoreValue takes m_text instead. A null
// text is kept as an empty one.
VnAttributeTrack* VnAttributeTrack::CreateText(const char* pcName, uint32_t uiKind, const char* pcText)
{
    if (!IsTextKind(uiKind) && !IsNodeRefKind(uiKind)) {
        VnLog("Attribute track \"%s\": kind %u is not a text kind.", pcName ? pcName : "", uiKind);
        return nullptr;
    }
    auto* pTrack = new VnAttributeTrack();
    pTrack->m_name = pcName ? pcName : "";
    pTrack->m_uiFlags = uiKind;
    pTrack->m_text = pcText ? pcText : "";
    return pTrack;
}

VnAttributeTrack* VnAttributeTrack::CreateData(const char* pcName, const uint8_t* pData, uint32_t uiSize)
{
    auto* pTrack = new VnAttributeTrack();
    pTrack->m_name = pcName ? pcName : "";
    pTrack->m_uiFlags = 3;
    if (pData) pTrack->m_aData.assign(pData, pData + uiSize);
    return pTrack;
}

VnAttributeTrack::~VnAttributeTrack() = default;

// Walks to the end on each call. pTrack may head a chain of its own, which then joins whole; it
// must not already be in this list, or the links would form a loop.
void VnAttributeTrack::Append(VnAttributeTrack* pTrack)
{
    VnAttributeTrack* pLast = this;
    while (pLast->m_pNext) pLast = pLast->m_pNext;
    pLast->m_pNext = pTrack;
}

// The nearest class wins, but only among attributes the kind can bind to: a name match of an
// unsuitable kind is passed over and the search goes on up to the parents. Classes without a table
// still count towards the depth, so the fifth attribute of a grandparent gives depth 2, index 4.
// The outputs are left untouched when nothing matches.
const VnAttribute* VnAttributeTrack::ResolveAttribute(const VnNodeBase* pNode, const char* pcName, uint32_t uiKind,
                                                      uint32_t* puiIndex, uint32_t* puiDepth)
{
    if (!pNode || !pcName) return nullptr;
    uint32_t uiDepth = 0;
    for (const VnTypeRecord* pRecord = pNode->GetTypeRecord(); pRecord; ++uiDepth) {
        if (const VnAttribute* pTable = pRecord->GetAttributes()) {
            for (uint32_t i = 0; i < pTable->GetChildCount(); ++i) {
                const VnAttribute* pAttribute = pTable->GetChild(i);
                if (std::strcmp(pAttribute->GetName().GetCStr(), pcName) != 0) continue;
                const uint32_t uiAttrKind = pAttribute->GetKind();
                // Same kind, text to text, or a value into a member of the same size (a float track
                // writes its bits into a 32-bit unsigned attribute): never into a member of another size.
                if (!KindsBind(uiKind, uiAttrKind)) continue;
                if (puiIndex) *puiIndex = i;
                if (puiDepth) *puiDepth = uiDepth;
                return pAttribute;
            }
        }
        const VnTypeRecord* pParent = pRecord->GetParent();
        pRecord = pParent == pRecord ? nullptr : pParent;
    }
    return nullptr;
}

// Checks only that the position exists, not its name or kind. A depth and index therefore hold
// just for nodes of the class they were resolved against.
const VnAttribute* VnAttributeTrack::AttributeAt(const VnNodeBase* pNode, uint32_t uiDepth, uint32_t uiIndex)
{
    const VnTypeRecord* pRecord = RecordAtDepth(pNode, uiDepth);
    const VnAttribute* pTable = pRecord ? pRecord->GetAttributes() : nullptr;
    if (!pTable || uiIndex >= pTable->GetChildCount()) return nullptr;
    return pTable->GetChild(uiIndex);
}

// Relies on the caller having matched kinds through ResolveAttribute: the number of bytes written
// follows the track's kind, not the attribute's.
void VnAttributeTrack::StoreValue(VnNodeBase* pNode, const VnAttribute& attribute, uint32_t uiKind, const void* pValue,
                                  const char* pcText)
{
    void* pMember;
    // For a static attribute the offset field holds the member's address itself, so the node plays
    // no part and the value is shared.
    if (attribute.GetType().HasFlag(VN_ATTR_STATIC)) {
        pMember = reinterpret_cast<void*>(attribute.GetMemberOffset());
    } else {
        if (attribute.GetMemberOffset() < 0) return;
        pMember = reinterpret_cast<uint8_t*>(pNode) + attribute.GetMemberOffset();
    }
    if (!pMember) return;
    if (IsTextKind(uiKind)) {
        const uint32_t uiAttrKind = attribute.GetKind();
        // The cast below relies on the member being a VnString, so other attribute kinds are left
        // alone.
        if (uiAttrKind != VN_ATTR_STRING && uiAttrKind != VN_ATTR_PATH) return;
        VnString& member = *static_cast<VnString*>(pMember);
        const char* pcValue = pcText ? pcText : "";
        // A path is stored in absolute form when the service can make one; otherwise the text goes
        // in as given. An empty path skips the service and clears the member.
        if (uiAttrKind == VN_ATTR_PATH && *pcValue) {
            VnString absolute;
            if (VnSeams::AttributePaths().MakeAbsolutePath(pcValue, absolute)) {
                member = absolute;
                return;
            }
        }
        member = pcValue;
        return;
    }
    // Node references and other kinds that may have bound end here without a write.
    if (!IsStoredKind(uiKind) || !pValue) return;
    // Three floats are read but four written, the last as zero, so the member must span 16 bytes.
    if (uiKind == VN_ATTR_VECTOR3) {
        float afValue[4];
        std::memcpy(afValue, pValue, 3 * sizeof(float));
        afValue[3] = 0.0f;
        std::memcpy(pMember, afValue, sizeof(afValue));
        return;
    }
    std::memcpy(pMember, pValue, uiKind == VN_ATTR_VECTOR4 ? 16 : (uiKind == VN_ATTR_VECTOR2 ? 8 : 4));
}

bool VnAttributeTrack::StoreNodeReference(VnNodeBase* pNode, const VnAttribute& attribute, VnNodeBase* pTarget)
{
    if (!pNode || attribute.GetKind() != VN_ATTR_NODEREF) return false;
    // Only the first value name is tested, as the type the target must be. A null target skips the
    // test, so clearing a reference is not refused on type.
    const VnArray<VnString>& accept = attribute.GetValueNames();
    if (pTarget && !accept.IsEmpty() && !accept[0].IsEmpty() && !pTarget->IsKindOfName(accept[0].GetCStr()))
        return false;
    void* pMember;
    if (attribute.GetType().HasFlag(VN_ATTR_STATIC)) {
        pMember = reinterpret_cast<void*>(attribute.GetMemberOffset());
    } else {
        if (attribute.GetMemberOffset() < 0) return false;
        pMember = reinterpret_cast<uint8_t*>(pNode) + attribute.GetMemberOffset();
    }
    if (!pMember) return false;
    *static_cast<VnNodeRef*>(pMember) = pTarget;
    return true;
}

// Tracks that find no attribute stay unresolved and are tried again on the next call. Fixed tracks
// lose their resolved flag once applied, so binding again makes them write again.
void VnAttributeTrack::BindToNode(VnAttributeTrack* pFirst, VnNodeBase* pNode, int iEvaluate)
{
    if (!pFirst || !pNode) return;
    for (VnAttributeTrack* pTrack = pFirst; pTrack; pTrack = pTrack->m_pNext) {
        // Data tracks carry kind 3, a text kind, so their bytes are what keeps them from matching
        // a text attribute of the same name.
        if (pTrack->IsResolved() || !pTrack->m_aData.empty()) continue;
        uint32_t uiIndex = 0;
        uint32_t uiDepth = 0;
        if (ResolveAttribute(pNode, pTrack->GetName(), pTrack->GetKind(), &uiIndex, &uiDepth)) {
            pTrack->m_uiAttributeIndex = uiIndex;
            pTrack->m_uiClassDepth = uiDepth;
            pTrack->m_uiFlags |= VN_TRACK_RESOLVED;
        }
    }
    // Step 0 leaves the clocks where they are but writes the current values at once, fixed ones
    // included.
    if (iEvaluate) Evaluate(pFirst, pNode, 0.0f);
}

uint32_t VnAttributeTrack::FindKey(float fTime, uint32_t uiStart) const
{
    if (m_uiKeyCount == 0) return 0;
    const uint32_t uiLast = m_uiKeyCount - 1;
    if (fTime > m_pfTimes[uiLast]) return uiLast;
    // A start beyond the last key is pulled back before it is used as an index.
    uint32_t uiKey = uiStart > uiLast ? uiLast : uiStart;
    while (uiKey > 0 && fTime < m_pfTimes[uiKey]) --uiKey;
    while (uiKey < uiLast && fTime > m_pfTimes[uiKey + 1]) ++uiKey;
    return uiKey;
}

// Needs at least one key, since the count minus one would wrap at zero; callers test HasKeys
// first. Keys at 1 and 3 with values 10 and 20 give, at time 1.5, a fraction of 0.25 and the value
// 12.5.
void VnAttributeTrack::ComputeValue(float fTime, uint32_t uiKey, bool bHold, void* pOut) const
{
    const uint32_t uiLast = m_uiKeyCount - 1;
    float fT = 0.0f;
    uint32_t uiNext = uiKey;
    if (uiKey < uiLast) {
        uiNext = uiKey + 1;
        const float fSpan = m_pfTimes[uiNext] - m_pfTimes[uiKey];
        // Two keys at one time: the later one takes over at that time.
        fT = fSpan > 0.0f ? (fTime - m_pfTimes[uiKey]) / fSpan : 1.0f;
        // Before the first key the first value holds, as after the last.
        if (fT < 0.0f) fT = 0.0f;
        if (fT > 1.0f) fT = 1.0f;
    }
    // At the last key both values are the same one, so it comes out unchanged.
    ComputeBetween(GetKind(), GetKeyValue(uiKey), GetKeyValue(uiNext), fT, bHold, m_uiValueSize, pOut);
}

void VnAttributeTrack::EvaluateOne(VnNodeBase* pNode, float fStep)
{
    if (HasKeys()) {
        // With duration 2, time 1.5 and step 5 the clock reaches 6.5 and wraps to 0.5. A time
        // equal to the duration does not wrap, so the end of the track can be reached.
        m_fPlayTime += fStep;
        // Loops; a step of several durations wraps as many times.
        if (m_fPlayTime > m_fDuration) m_fPlayTime = std::fmod(m_fPlayTime, m_fDuration);
        // Written as a negation so that NaN also restarts the clock. A negative time goes to 0
        // rather than wrapping back from the end.
        if (!(m_fPlayTime >= 0.0f)) m_fPlayTime = 0.0f;
        m_uiCurrentKey = FindKey(m_fPlayTime, m_uiCurrentKey);
        if (IsHeldKind(GetKind()) || IsInterpolatedKind(GetKind()))
            ComputeValue(m_fPlayTime, m_uiCurrentKey, m_bHold, m_pValues.get());
    }
    // Placed after the clock, so an unbound keyed track still advances and its current value can
    // be read.
    if (!IsResolved()) return;
    const VnAttribute* pAttribute = AttributeAt(pNode, m_uiClassDepth, m_uiAttributeIndex);
    if (pAttribute) StoreValue(pNode, *pAttribute, GetKind(), m_pValues.get(), m_text.GetCStr());
    // A fixed value is applied once.
    if (!HasKeys()) m_uiFlags &= ~VN_TRACK_RESOLVED;
}

// VN_TRACK_LIST_OFF is not tested here; a caller that honours it must do so before calling.
void VnAttributeTrack::Evaluate(VnAttributeTrack* pTrack, VnNodeBase* pNode, float fStep)
{
    for (; pTrack; pTrack = pTrack->m_pNext) pTrack->EvaluateOne(pNode, fStep);
}

// With no keyed track in the list nothing is evaluated. Fixed tracks behind the first keyed one
// are visited too, but write only if still resolved.
void VnAttributeTrack::RewindList(VnAttributeTrack* pFirst, VnNodeBase* pNode)
{
    VnAttributeTrack* pFirstKeyed = nullptr;
    for (VnAttributeTrack* pTrack = pFirst; pTrack; pTrack = pTrack->m_pNext) {
        if (!pTrack->HasKeys()) continue;
        pTrack->m_fPlayTime = 0.0f;
        pTrack->m_uiCurrentKey = 0;
        if (!pFirstKeyed) pFirstKeyed = pTrack;
    }
    // Tracks before the first keyed one are not evaluated again.
    Evaluate(pFirstKeyed, pNode, 0.0f);
}

void VnAttributeTrack::FreeList(VnAttributeTrack* pFirst)
{
    while (pFirst) {
        // The link is read before the delete, as it goes with the track. Borrowed tracks are
        // stepped over, not unlinked.
        VnAttributeTrack* pNext = pFirst->m_pNext;
        if (!(pFirst->m_uiFlags & VN_TRACK_BORROWED)) delete pFirst;
        pFirst = pNext;
    }
}

// ---------------------------------------------------------------------------
// Cursor

VnAttributeTrackCursor::VnAttributeTrackCursor(const VnAttributeTrack* pTrack) : m_pTrack(pTrack) {}

// Clamps the time where EvaluateOne would loop it, and NaN becomes 0. The result points into the
// cursor's own buffer, so the next Sample overwrites it. The weight is only remembered; it does
// not scale the value.
const void* VnAttributeTrackCursor::Sample(float fTime, float fWeight)
{
    m_fWeight = fWeight;
    if (!m_pTrack || !m_pTrack->HasKeys()) return nullptr;
    if (!(fTime > 0.0f)) fTime = 0.0f;
    if (fTime > m_pTrack->GetDuration()) fTime = m_pTrack->GetDuration();
    m_uiCurrentKey = m_pTrack->FindKey(fTime, m_uiCurrentKey);
    const uint32_t uiKind = m_pTrack->GetKind();
    // Passes false for bHold, so the track's own hold setting is ignored here; integer kinds still
    // step.
    if (uiKind == VN_ATTR_UINT32 || uiKind == VN_ATTR_INT32 || IsInterpolatedKind(uiKind))
        m_pTrack->ComputeValue(fTime, m_uiCurrentKey, false, m_aBuffer);
    return m_aBuffer;
}

// A keyed track needs a Sample first, or the buffer's initial zeros are written. The binding made
// for the first node is kept, so later nodes should be of the same class.
void VnAttributeTrackCursor::Apply(VnNodeBase* pNode)
{
    if (!m_pTrack || !pNode) return;
    if (!m_bBound) {
        // Set before the lookup, so a name that is not found is not searched for on each call.
        m_bBound = true;
        if (VnAttributeTrack::ResolveAttribute(pNode, m_pTrack->GetName(), m_pTrack->GetKind(), &m_uiAttributeIndex,
                                               &m_uiClassDepth))
            m_bResolved = true;
    }
    if (!m_bResolved) return;
    const VnAttribute* pAttribute = VnAttributeTrack::AttributeAt(pNode, m_uiClassDepth, m_uiAttributeIndex);
    const void* pValue = m_pTrack->HasKeys() ? static_cast<const void*>(m_aBuffer) : m_pTrack->GetCurrentValue();
    // Text tracks store nothing through a cursor.
    if (pAttribute && !VnAttributeTrack::IsTextKind(m_pTrack->GetKind()))
        VnAttributeTrack::StoreValue(pNode, *pAttribute, m_pTrack->GetKind(), pValue, nullptr);
    // As m_bBound stays set, the lookup is not repeated and a fixed value is applied once in the
    // cursor's life.
    if (!m_pTrack->HasKeys()) m_bResolved = false;
}
