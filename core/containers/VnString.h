// The engine's text type and its C-string helpers.
//
// A VnString is one pointer to the first character of a block that starts with a
// 12-byte header (reference count, length, capacity). The null pointer is the
// empty string. Copies share the block; the first write through a shared copy
// makes a private one. The count is atomic because names, tags and paths move
// between the loader thread and the main thread; a single VnString object is
// still used by one thread at a time.
//
// A block may also live in memory that another allocator owns (the arena of a
// loaded XML document): its count carries FOREIGN_COUNT, so such a text always
// reads as shared and the first write makes a private copy, and its last
// release goes to the owner instead of the heap.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "core/VnBase.h"

template <typename T>
class VnArray;

class VnString
{
public:
    // Header stored in front of the text.
    struct Header
    {
        std::atomic<uint32_t> uiRefCount;
        uint32_t uiLength;   // characters, terminator excluded
        uint32_t uiCapacity; // bytes for text and terminator (block size - 12)
    };
    static constexpr uint32_t HEADER_SIZE = 12;

    // The owner of foreign blocks: called once the last string holding one of
    // its blocks lets go of it.
    struct ForeignOwner
    {
        void (*pfnRelease)(ForeignOwner* pOwner);
    };
    static constexpr uint32_t FOREIGN_COUNT = 0x80000000u;
    // A foreign block: the owner pointer, the header and the text with its terminator.
    static constexpr uint32_t FOREIGN_PREFIX = 8;
    static constexpr size_t GetForeignBlockSize(uint32_t uiLength)
    {
        return FOREIGN_PREFIX + HEADER_SIZE + static_cast<size_t>(uiLength) + 1;
    }
    // Lays out uiLength characters of pcText (no terminator needed) as a
    // foreign block at pcBlock (8-byte aligned, GetForeignBlockSize bytes) and
    // makes this string its one holder.
    void AssignForeign(char* pcBlock, ForeignOwner* pOwner, const char* pcText, uint32_t uiLength)
    {
        std::memcpy(pcBlock, &pOwner, sizeof(pOwner));
        Header* pHeader = new (pcBlock + FOREIGN_PREFIX) Header;
        pHeader->uiRefCount.store(FOREIGN_COUNT | 1u, std::memory_order_relaxed);
        pHeader->uiLength = uiLength;
        pHeader->uiCapacity = uiLength + 1;
        char* pcNew = pcBlock + FOREIGN_PREFIX + HEADER_SIZE;
        CopyShort(pcNew, pcText, uiLength);
        pcNew[uiLength] = 0;
        Release();
        m_pcText = pcNew;
    }

    // The same for a short text (up to WIDTH characters, 32 or 64) in a block
    // with room for WIDTH characters: the text is copied as WIDTH bytes at
    // once, so both ranges must hold WIDTH bytes (what lies past the text's
    // end in the block is room that the next piece overwrites).
    template <uint32_t WIDTH = 32>
    void AssignForeignShort(char* pcBlock, ForeignOwner* pOwner, const char* pcText, uint32_t uiLength)
    {
        static_assert(WIDTH == 32 || WIDTH == 64, "a copy of two or four 16-byte pieces");
        VN_ASSERT(uiLength <= WIDTH);
        std::memcpy(pcBlock, &pOwner, sizeof(pOwner));
        Header* pHeader = new (pcBlock + FOREIGN_PREFIX) Header;
        pHeader->uiRefCount.store(FOREIGN_COUNT | 1u, std::memory_order_relaxed);
        pHeader->uiLength = uiLength;
        pHeader->uiCapacity = uiLength + 1;
        char* pcNew = pcBlock + FOREIGN_PREFIX + HEADER_SIZE;
        char acCopy[WIDTH];
        std::memcpy(acCopy, pcText, WIDTH);
        std::memcpy(pcNew, acCopy, WIDTH);
        pcNew[uiLength] = 0;
        Release();
        m_pcText = pcNew;
    }

    // Copies uiLength bytes, reading and writing none outside either range.
    // Tags and short texts are most of a document's strings: up to 32 bytes
    // they take two overlapping loads and stores instead of a library call
    // that picks its way by length.
    static void CopyShort(char* pcTo, const char* pcFrom, size_t uiLength)
    {
        if (uiLength >= 8) {
            if (uiLength > 32) {
                std::memcpy(pcTo, pcFrom, uiLength);
            } else if (uiLength >= 16) {
                uint64_t auiHead[2];
                uint64_t auiTail[2];
                std::memcpy(auiHead, pcFrom, 16);
                std::memcpy(auiTail, pcFrom + uiLength - 16, 16);
                std::memcpy(pcTo, auiHead, 16);
                std::memcpy(pcTo + uiLength - 16, auiTail, 16);
            } else {
                uint64_t uiHead;
                uint64_t uiTail;
                std::memcpy(&uiHead, pcFrom, 8);
                std::memcpy(&uiTail, pcFrom + uiLength - 8, 8);
                std::memcpy(pcTo, &uiHead, 8);
                std::memcpy(pcTo + uiLength - 8, &uiTail, 8);
            }
        } else if (uiLength >= 4) {
            uint32_t uiHead;
            uint32_t uiTail;
            std::memcpy(&uiHead, pcFrom, 4);
            std::memcpy(&uiTail, pcFrom + uiLength - 4, 4);
            std::memcpy(pcTo, &uiHead, 4);
            std::memcpy(pcTo + uiLength - 4, &uiTail, 4);
        } else if (uiLength > 0) {
            const char cFirst = pcFrom[0];
            const char cMiddle = pcFrom[uiLength / 2];
            const char cLast = pcFrom[uiLength - 1];
            pcTo[0] = cFirst;
            pcTo[uiLength / 2] = cMiddle;
            pcTo[uiLength - 1] = cLast;
        }
    }

    VnString() noexcept : m_pcText(nullptr) {}
    VnString(const char* pcText);                   // exact block; null gives the null string
    VnString(const char* pcText, uint32_t uiCount); // at most uiCount characters, exact block
    VnString(const VnString& other) noexcept;
    VnString(VnString&& other) noexcept : m_pcText(other.m_pcText) { other.m_pcText = nullptr; }
    ~VnString() { Release(); }

    VnString& operator=(const VnString& other) noexcept;
    VnString& operator=(VnString&& other) noexcept;
    VnString& operator=(const char* pcText)
    {
        AssignCStr(pcText);
        return *this;
    }
    void AssignCStr(const char* pcText);

    // Used by containers that keep raw arrays of strings.
    static void ConstructArray(VnString* pStrings, uint32_t uiCount);
    static void DestructArray(uint32_t uiCount, VnString* pStrings);
    static void AssignArray(uint32_t uiCount, VnString* pDest, const VnString* pSource);

    // Header access; a null string reads as empty.
    uint32_t GetLength() const { return m_pcText ? GetHeader()->uiLength : 0; }
    uint32_t GetCapacity() const { return m_pcText ? GetHeader()->uiCapacity : 0; }
    int IsEmpty() const { return (!m_pcText || GetHeader()->uiLength == 0) ? 1 : 0; }
    void SetLength(uint32_t uiLength);
    void UpdateLength();
    uint32_t AddRef();
    void Release()
    {
        if (m_pcText) ReleaseBlock();
    }
    void MakeUnique();
    uint32_t GetRefCount() const
    {
        return m_pcText ? GetHeader()->uiRefCount.load(std::memory_order_relaxed) & ~FOREIGN_COUNT : 0;
    }
    // Shares other's block as an assignment would, raising its count without
    // an interlocked add: only for a block that no other thread can reach yet
    // (one made by a document load that has not returned).
    void ShareUnpublished(const VnString& other)
    {
        if (m_pcText == other.m_pcText) return;
        Release();
        m_pcText = other.m_pcText;
        if (!m_pcText) return;
        std::atomic<uint32_t>& count = GetHeader()->uiRefCount;
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Points at other's block without raising its count; true when a share
    // was taken. The caller adds the shares it took with AddUnpublishedShares
    // before any holder of the block can let go of it: only for a block that
    // no other thread can reach yet.
    bool ShareUncounted(const VnString& other)
    {
        if (m_pcText == other.m_pcText || !other.m_pcText) return false;
        Release();
        m_pcText = other.m_pcText;
        return true;
    }
    void AddUnpublishedShares(uint32_t uiCount)
    {
        if (!m_pcText || !uiCount) return;
        std::atomic<uint32_t>& count = GetHeader()->uiRefCount;
        count.store(count.load(std::memory_order_relaxed) + uiCount, std::memory_order_relaxed);
    }
    // True when the block belongs to another allocator.
    bool IsForeign() const
    {
        return m_pcText && (GetHeader()->uiRefCount.load(std::memory_order_relaxed) & FOREIGN_COUNT) != 0;
    }

    // The text; the shared empty text for a null string.
    const char* GetCStr() const { return m_pcText ? m_pcText : s_acEmpty; }
    char operator[](uint32_t uiIndex) const { return GetCStr()[uiIndex]; }
    // The shared empty text that null strings read as.
    static const char* GetEmptyText() { return s_acEmpty; }
    // True when the string holds no block at all.
    bool IsNull() const { return m_pcText == nullptr; }

    // Sizing and writing.
    void Allocate(uint32_t uiLength, bool bExact);
    void SetSize(uint32_t uiLength);
    char* GetBuffer(uint32_t uiMinLength);
    void MakeUpper();
    void MakeLower();

    // Appending; the source may be this string or point into its text.
    void Append(const VnString& other);
    void AppendCStr(const char* pcText);
    void AppendChar(char c);
    void AppendInt(int iValue);
    void AppendFloat(float fValue);
    VnString& operator+=(const VnString& other)
    {
        Append(other);
        return *this;
    }
    VnString& operator+=(const char* pcText)
    {
        AppendCStr(pcText);
        return *this;
    }
    VnString& operator+=(char c)
    {
        AppendChar(c);
        return *this;
    }
    VnString& operator+=(int iValue)
    {
        AppendInt(iValue);
        return *this;
    }
    VnString& operator+=(float fValue)
    {
        AppendFloat(fValue);
        return *this;
    }

    static VnString Concat(const VnString& a, const VnString& b);
    static VnString ConcatCStrString(const char* pcText, const VnString& b);
    static VnString ConcatStringCStr(const VnString& a, const char* pcText);

    // Comparison. operator== and operator!= against C strings keep the engine's
    // null-string rules; IsEqual is the plain equality test.
    bool operator==(const char* pcText) const;
    bool operator!=(const char* pcText) const;
    int IsEqual(const VnString& other) const;
    int IsNotEqual(const VnString& other) const { return IsEqual(other) ? 0 : 1; }
    bool operator==(const VnString& other) const { return IsEqual(other) != 0; }
    bool operator!=(const VnString& other) const { return IsEqual(other) == 0; }
    // Ordering; answers 0 whenever this string is empty (use IsEqual for equality).
    int Compare(const VnString& other) const;
    int CompareNoCase(const VnString& other) const;

    // Search and splitting.
    int Find(char c, int iStart = 0) const;
    void GetToken(VnString& out, int iIndex, const VnString& separators, bool bSingle = false) const;
    int Split(VnArray<VnString>& out, const VnString& separators, bool bSingle = false) const;
    void StripThrough(const VnString& separator);
    void PadRight(uint32_t uiWidth);

    // printf-style formatting into the string.
    void Format(const char* pcFormat, ...) VN_PRINTF_FORMAT(2, 3);
    void FormatV(const char* pcFormat, va_list args);

    // Block size used for a string of uiLength characters.
    static uint32_t GetBlockSize(uint32_t uiLength, bool bExact);

private:
    Header* GetHeader() const { return reinterpret_cast<Header*>(m_pcText - HEADER_SIZE); }
    static char* NewBlock(uint32_t uiBlockSize, uint32_t uiLength);
    static void FreeBlock(char* pcText);
    void ReleaseBlock();
    void AppendBytes(const char* pcSource, uint32_t uiCount);
    bool PointsIntoText(const char* pc) const;
    // Start and end of token iIndex, or false when there are not that many.
    bool FindToken(int iIndex, const VnString& separators, bool bSingle, uint32_t& uiStart, uint32_t& uiEnd) const;

    static const char s_acEmpty[1];
    char* m_pcText;
};

static_assert(sizeof(VnString) == sizeof(void*), "a VnString is one pointer");

VnString operator+(const VnString& a, const VnString& b);
VnString operator+(const char* pcText, const VnString& b);
VnString operator+(const VnString& a, const char* pcText);

template <>
struct std::hash<VnString>
{
    size_t operator()(const VnString& s) const noexcept;
};

// Free C-string functions.
int VnIsDigit(char c);
uint32_t VnParseUInt(const char* pcText);
// Format at most uiLen - 1 characters and always terminate; returns the C library's result.
int VnVsnprintf(char* pcBuffer, size_t uiLen, const char* pcFormat, va_list args);
int VnSnprintf(char* pcBuffer, size_t uiLen, const char* pcFormat, ...) VN_PRINTF_FORMAT(3, 4);
// Format into a 512-byte buffer owned by the calling thread; the next call on
// the same thread overwrites it.
const char* VnFormatStaticV(const char* pcFormat, va_list args);
const char* VnFormatStatic(const char* pcFormat, ...) VN_PRINTF_FORMAT(1, 2);
void VnDebugPrintFloat(float fValue, const char* pcLabel);
int VnStrnicmp(const char* a, const char* b, size_t uiCount);
int VnStrncmp(const char* a, const char* b, size_t uiCount);
int VnStricmp(const char* a, const char* b);
// 1 when the text contains the pattern, ignoring ASCII case; an empty pattern is contained in every text.
int VnStrContainsNoCase(const char* pcText, const char* pcPattern);
// Bounded copy, always terminated; returns 1 when the whole text fitted, 0 when truncated.
int VnStrcpy(char* pcDest, size_t uiDestSize, const char* pcSource);
// Copies pcSource to pcDest replacing every pcSearch by pcReplace. Returns 1, or 0
// when the destination is too small (it then holds what was copied so far) or
// the search text is empty.
int VnStrReplaceAll(const char* pcSource, const char* pcSearch, const char* pcReplace, char* pcDest, size_t uiDestSize);
// Name leaves (of node and channel names), pointers into the name itself.
// The text after the last '.', '/', '\' or '|' (the '.' itself kept); the
// whole text when there is none; "" for null.
const char* VnGetNameLeaf(const char* pcName);
// The text after the last '|'; the whole name when there is none; "" for null.
const char* VnGetBarLeaf(const char* pcName);
// The text after the last '/', '\' or '|'; the whole text when there is none; "" for null.
const char* VnGetPathLeaf(const char* pcName);
