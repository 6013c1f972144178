// Attribute tracks: a track animates one declared attribute of a node by name.
// It holds keys (times and values) played on a looping clock; every frame the
// current value is written into the node's member. Tracks hang on the node's
// track list, are resolved once against the attributes of the node's class and
// its parent classes, and are advanced by the thread manager for the nodes it
// lists. VnAttributeTrackCursor samples one track at any time for animation.
//
// A track binds only to an attribute of the same value kind (text tracks to
// any text attribute), so a value is never written into a member of another
// size. Key data is checked when a track is made: at least one key, ascending
// key times inside a positive duration, values of the kind's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/VnString.h"

class VnAttribute;
class VnNodeBase;
class VnTypeRecord;

// Flag bits of a track.
enum VnAttributeTrackFlag : uint32_t
{
    VN_TRACK_KIND_MASK = 0x3Fu,   // bits 0-5: the value kind
    VN_TRACK_BORROWED = 1u << 6,  // the list does not own the track
    VN_TRACK_RESOLVED = 1u << 7,  // bound to an attribute of the node's classes
    VN_TRACK_LIST_OFF = 1u << 22, // on the first track: the whole list is switched off
};

class VnAttributeTrack
{
public:
    // Size in bytes of one value of a kind as tracks store it; 0 for kinds
    // without a fixed size (texts).
    static uint32_t GetValueSize(uint32_t uiKind);
    // Text kinds: all of them bind to each other.
    static bool IsTextKind(uint32_t uiKind) { return uiKind == 3 || uiKind == 11 || uiKind == 19; }
    // A node reference: the track holds the referenced node's name, which the
    // file's link turns into the node (a track never writes it each frame).
    static bool IsNodeRefKind(uint32_t uiKind) { return uiKind == 22; }

    // A keyed track of uiKeyCount keys: pfTimes holds the key times (ascending,
    // inside 0..fDuration), pValues uiKeyCount values of the kind's size. Null
    // (with a logged message) when the data cannot be played.
    static VnAttributeTrack* CreateKeyed(const char* pcName, uint32_t uiKind, float fDuration, uint32_t uiKeyCount,
                                         const float* pfTimes, const void* pValues, bool bHold);
    // A track with one fixed value (applied once): a value of the kind's size.
    static VnAttributeTrack* CreateFixed(const char* pcName, uint32_t uiKind, const void* pValue);
    // A fixed text for a text attribute, or the node name of a node reference.
    static VnAttributeTrack* CreateText(const char* pcName, uint32_t uiKind, const char* pcText);
    // A data track: a block of bytes its reader parses itself (a stream's
    // "RigChannelNames"), kind 3; it never binds to an attribute.
    static VnAttributeTrack* CreateData(const char* pcName, const uint8_t* pData, uint32_t uiSize);

    ~VnAttributeTrack();
    VnAttributeTrack(const VnAttributeTrack&) = delete;
    VnAttributeTrack& operator=(const VnAttributeTrack&) = delete;

    // Resolves every unresolved track of the list against the node; with
    // iEvaluate, evaluates the whole list once with time step 0.
    static void BindToNode(VnAttributeTrack* pFirst, VnNodeBase* pNode, int iEvaluate);
    // Advances and applies this track, then every later track of the list.
    static void Evaluate(VnAttributeTrack* pTrack, VnNodeBase* pNode, float fStep);
    // Every keyed track back to its start, then the list evaluated from the
    // first keyed track on.
    static void RewindList(VnAttributeTrack* pFirst, VnNodeBase* pNode);
    // Frees every track of the list that the list owns.
    static void FreeList(VnAttributeTrack* pFirst);

    // Finds the attribute a name of a kind binds to, from the node's own class
    // up through its parents: the attribute, with its index and class depth.
    static const VnAttribute* ResolveAttribute(const VnNodeBase* pNode, const char* pcName, uint32_t uiKind,
                                               uint32_t* puiIndex, uint32_t* puiDepth);
    // The attribute at that depth and index again, or null.
    static const VnAttribute* AttributeAt(const VnNodeBase* pNode, uint32_t uiDepth, uint32_t uiIndex);
    // Writes a value of the kind into the attribute's member of the node.
    static void StoreValue(VnNodeBase* pNode, const VnAttribute& attribute, uint32_t uiKind, const void* pValue,
                           const char* pcText);
    // Points a node-reference attribute of the node at the target (null clears
    // it). False, storing nothing, when the attribute is no node reference or
    // the target is not of the one type the attribute accepts.
    static bool StoreNodeReference(VnNodeBase* pNode, const VnAttribute& attribute, VnNodeBase* pTarget);

    // --- fields ---
    const char* GetName() const { return m_name.GetCStr(); }
    uint32_t GetKind() const { return m_uiFlags & VN_TRACK_KIND_MASK; }
    uint32_t GetFlags() const { return m_uiFlags; }
    void SetFlagBits(uint32_t ui) { m_uiFlags |= ui; }
    void ClearFlagBits(uint32_t ui) { m_uiFlags &= ~ui; }
    bool IsResolved() const { return (m_uiFlags & VN_TRACK_RESOLVED) != 0; }
    bool HasKeys() const { return m_uiKeyCount > 0; }
    bool IsHold() const { return m_bHold; }
    uint32_t GetKeyCount() const { return m_uiKeyCount; }
    uint32_t GetAttributeIndex() const { return m_uiAttributeIndex; }
    uint32_t GetClassDepth() const { return m_uiClassDepth; }
    uint32_t GetCurrentKey() const { return m_uiCurrentKey; }
    float GetPlayTime() const { return m_fPlayTime; }
    // Moves a keyed track's clock (the next advance finds its key from there).
    void SetPlayTime(float fTime) { m_fPlayTime = fTime; }
    float GetDuration() const { return m_fDuration; }
    float GetKeyTime(uint32_t uiKey) const { return m_pfTimes[uiKey]; }
    const void* GetKeyValue(uint32_t uiKey) const { return m_pValues.get() + (1 + uiKey) * m_uiValueSize; }
    // The value last computed (element 0 of the value block).
    const void* GetCurrentValue() const { return m_pValues.get(); }
    const VnString& GetText() const { return m_text; }
    // A data track's bytes (empty for every other track).
    const std::vector<uint8_t>& GetDataBlock() const { return m_aData; }
    VnAttributeTrack* GetNext() const { return m_pNext; }
    // Appends a track after this one's list end; the list owns it unless borrowed.
    void Append(VnAttributeTrack* pTrack);
    void SetNext(VnAttributeTrack* p) { m_pNext = p; }

    // Finds the key for a time from a starting key: the last key whose time is
    // not after the time (key 0 when the time is before it).
    uint32_t FindKey(float fTime, uint32_t uiStart) const;
    // Computes the value at the time from key c: the interpolation (or key c
    // when holding or at the last key) into pOut.
    void ComputeValue(float fTime, uint32_t uiKey, bool bHold, void* pOut) const;

private:
    VnAttributeTrack() = default;
    // Advances and applies this one track.
    void EvaluateOne(VnNodeBase* pNode, float fStep);

    VnString m_name;
    VnString m_text;
    VnAttributeTrack* m_pNext = nullptr;
    uint32_t m_uiFlags = 0;
    // Kept wider than the stored image's 8-bit index and 5-bit depth, so that
    // large classes or deep hierarchies never alias.
    uint32_t m_uiAttributeIndex = 0;
    uint32_t m_uiClassDepth = 0;
    // Keys: m_pfTimes[i] is key i's time; m_pValues holds the current value
    // followed by one value per key.
    uint32_t m_uiKeyCount = 0;
    uint32_t m_uiValueSize = 0;
    uint32_t m_uiCurrentKey = 0;
    float m_fPlayTime = 0.0f;
    float m_fDuration = 0.0f;
    bool m_bHold = false;
    std::unique_ptr<float[]> m_pfTimes;
    std::unique_ptr<uint8_t[]> m_pValues;
    std::vector<uint8_t> m_aData;
};

// Samples one track at any time (the animation code) and applies the sample.
class VnAttributeTrackCursor
{
public:
    explicit VnAttributeTrackCursor(const VnAttributeTrack* pTrack);

    // The value at the time (clamped to 0..duration) always interpolated, or
    // null for a track without keys. The weight is kept for the caller.
    const void* Sample(float fTime, float fWeight);
    // Writes the buffer into the attribute of the node the track names,
    // resolving it on first use; a track without keys applies once.
    void Apply(VnNodeBase* pNode);

    float GetWeight() const { return m_fWeight; }
    uint32_t GetCurrentKey() const { return m_uiCurrentKey; }
    bool IsBound() const { return m_bBound; }
    bool IsResolved() const { return m_bResolved; }

private:
    const VnAttributeTrack* m_pTrack;
    uint32_t m_uiCurrentKey = 0;
    float m_fWeight = 1.0f;
    alignas(16) uint8_t m_aBuffer[64] = {};
    uint32_t m_uiAttributeIndex = 0;
    uint32_t m_uiClassDepth = 0;
    bool m_bResolved = false;
    bool m_bBound = false;
};
