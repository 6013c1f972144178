/*
 * Implements a reference-counted string whose copies share one block until one of them is written
 * to. The string holds a single pointer to its text; a header with count, length and capacity lies
 * directly before it, and a null pointer stands for a string without a block. Functions that
 * change text first obtain a private block, through MakeUnique, SetSize or a freshly built
 * replacement, so other holders keep theirs. Appending funnels into AppendBytes. The free
 * functions at the end work on plain C strings and mostly accept null as empty text.
 */
#include "core/containers/VnString.h"

#include <cctype>

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <utility>

#include "core/containers/VnArray.h"
#include "core/log/VnLog.h"

// The header is found by stepping back HEADER_SIZE bytes from the text, so its real size must
// match.
static_assert(sizeof(VnString::Header) == VnString::HEADER_SIZE, "string header is three 32-bit words");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "string counts must be lock-free");

// Its address matters too: operator== compares a pointer with it.
const char VnString::s_acEmpty[1] = {0};

namespace
{

// Folds ASCII letters only, independent of the locale.
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Longest token that Split stores.
constexpr uint32_t SPLIT_TOKEN_MAX = 65534;

} // namespace

// ---------------------------------------------------------------------------
// Blocks

uint32_t VnString::GetBlockSize(uint32_t uiLength, bool bExact)
{
    VN_ASSERT(uiLength < UINT32_MAX - 64);
    // The extra byte is the terminator.
    const uint32_t uiNeed = uiLength + HEADER_SIZE + 1;
    if (bExact) return uiNeed;
    // Growing strings take the smallest class strictly above the need, so small
    // appends do not reallocate each time; from 512 bytes on the size is exact.
    static const uint32_t s_auiClasses[] = {32, 64, 128, 256, 512};
    // Length 18 needs 31 bytes and gets 32. Length 19 needs exactly 32 and therefore gets 64.
    for (uint32_t uiClass : s_auiClasses) {
        if (uiClass > uiNeed) return uiClass;
    }
    return uiNeed;
}

// Returns the text pointer, not the start of the block, with a count of 1 for the caller. Only the
// terminator is written; the characters before it are for the caller to fill.
char* VnString::NewBlock(uint32_t uiBlockSize, uint32_t uiLength)
{
    VN_ASSERT(uiBlockSize >= uiLength + HEADER_SIZE + 1);
    char* pcBlock = new char[uiBlockSize];
    Header* pHeader = new (pcBlock) Header;
    pHeader->uiRefCount.store(1, std::memory_order_relaxed);
    pHeader->uiLength = uiLength;
    // Capacity includes the terminator's byte, so a length must stay strictly below it. An exact
    // block for 5 characters has capacity 6.
    pHeader->uiCapacity = uiBlockSize - HEADER_SIZE;
    char* pcText = pcBlock + HEADER_SIZE;
    pcText[uiLength] = 0;
    return pcText;
}

void VnString::FreeBlock(char* pcText)
{
    char* pcBlock = pcText - HEADER_SIZE;
    reinterpret_cast<Header*>(pcBlock)->~Header();
    delete[] pcBlock;
}

// ---------------------------------------------------------------------------
// Construction and assignment

VnString::VnString(const char* pcText) : m_pcText(nullptr) { AssignCStr(pcText); }

// Copies at most uiCount characters and stops early at a terminator, so the source need not be
// terminated within the count. Null gives a string without a block, while a count of 0 gives an
// empty one with a block.
VnString::VnString(const char* pcText, uint32_t uiCount) : m_pcText(nullptr)
{
    if (!pcText) return;
    const uint32_t uiLength = static_cast<uint32_t>(strnlen(pcText, uiCount));
    m_pcText = NewBlock(GetBlockSize(uiLength, true), uiLength);
    std::memcpy(m_pcText, pcText, uiLength);
}

VnString::VnString(const VnString& other) noexcept : m_pcText(other.m_pcText) { AddRef(); }

VnString& VnString::operator=(const VnString& other) noexcept
{
    // Equal pointers mean the same block or both null, self-assignment included, and the count is
    // already right.
    if (m_pcText != other.m_pcText) {
        Release();
        m_pcText = other.m_pcText;
        AddRef();
    }
    return *this;
}

VnString& VnString::operator=(VnString&& other) noexcept
{
    // Without this test a self-move would release the block and lose the text.
    if (this != &other) {
        Release();
        m_pcText = other.m_pcText;
        other.m_pcText = nullptr;
    }
    return *this;
}

void VnString::AssignCStr(const char* pcText)
{
    if (!pcText) {
        Release();
        return;
    }
    // The text may live in the block being released.
    const uint32_t uiLength = static_cast<uint32_t>(std::strlen(pcText));
    char* pcNew = NewBlock(GetBlockSize(uiLength, true), uiLength);
    std::memcpy(pcNew, pcText, uiLength);
    Release();
    m_pcText = pcNew;
}

// Expects raw memory and builds the strings in place. DestructArray is its counterpart and leaves
// the memory itself to the caller, while AssignArray needs destinations that are already
// constructed.
void VnString::ConstructArray(VnString* pStrings, uint32_t uiCount)
{
    for (uint32_t i = 0; i < uiCount; ++i) new (&pStrings[i]) VnString();
}

void VnString::DestructArray(uint32_t uiCount, VnString* pStrings)
{
    for (uint32_t i = 0; i < uiCount; ++i) pStrings[i].~VnString();
}

void VnString::AssignArray(uint32_t uiCount, VnString* pDest, const VnString* pSource)
{
    for (uint32_t i = 0; i < uiCount; ++i) pDest[i] = pSource[i];
}

// ---------------------------------------------------------------------------
// Header access

void VnString::SetLength(uint32_t uiLength)
{
    if (!m_pcText) return;
    VN_ASSERT(uiLength < GetHeader()->uiCapacity);
    // Only the stored length changes; no terminator is written. The header is common to all
    // holders, so strings sharing the block see the new length too.
    GetHeader()->uiLength = uiLength;
}

// Brings the length back in line after text was written straight into the buffer. The scan stops
// one short of the capacity, which leaves room for the terminator even if the writer left none.
void VnString::UpdateLength()
{
    if (!m_pcText) return;
    Header* pHeader = GetHeader();
    pHeader->uiLength = static_cast<uint32_t>(strnlen(m_pcText, pHeader->uiCapacity - 1));
    m_pcText[pHeader->uiLength] = 0;
}

// Returns the new count, or 0 without a block. Relaxed order is enough because the caller's own
// count already keeps the block alive.
uint32_t VnString::AddRef()
{
    if (!m_pcText) return 0;
    return GetHeader()->uiRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Gives up this string's count and frees the block if it was the last. A count carrying
// FOREIGN_COUNT marks a block that belongs to an outside owner, which is told through pfnRelease
// instead of having its memory deleted here.
void VnString::ReleaseBlock()
{
    std::atomic<uint32_t>& count = GetHeader()->uiRefCount;
    // A sole holder frees without the interlocked decrement: no other string
    // can take a count on a block that only this one holds.
    uint32_t uiCount = count.load(std::memory_order_acquire);
    // fetch_sub returns the value before the decrement. If another holder let go after the load
    // above, it yields 1 here and this call does the freeing.
    if (uiCount != 1 && uiCount != (FOREIGN_COUNT | 1u)) uiCount = count.fetch_sub(1, std::memory_order_acq_rel);
    if (uiCount == 1) {
        FreeBlock(m_pcText);
    } else if (uiCount == (FOREIGN_COUNT | 1u)) {
        ForeignOwner* pOwner;
        // The owner's pointer is stored just before the header; memcpy reads it whatever its
        // alignment.
        std::memcpy(&pOwner, m_pcText - HEADER_SIZE - FOREIGN_PREFIX, sizeof(pOwner));
        reinterpret_cast<Header*>(m_pcText - HEADER_SIZE)->~Header();
        pOwner->pfnRelease(pOwner);
    }
    m_pcText = nullptr;
}

void VnString::MakeUnique()
{
    // A foreign block has the mark in its count and so is above 1 even with one holder: it is
    // copied, not written in place.
    if (!m_pcText || GetHeader()->uiRefCount.load(std::memory_order_acquire) <= 1) return;
    const Header* pOld = GetHeader();
    char* pcNew = NewBlock(pOld->uiCapacity + HEADER_SIZE, pOld->uiLength);
    // Copies the whole capacity, not just the length, so bytes beyond the stored length survive as
    // well.
    std::memcpy(pcNew, m_pcText, pOld->uiCapacity);
    Release();
    m_pcText = pcNew;
}

// ---------------------------------------------------------------------------
// Sizing and writing

void VnString::Allocate(uint32_t uiLength, bool bExact)
{
    // A block held at this point would lose its pointer without being released.
    VN_ASSERT(!m_pcText);
    m_pcText = NewBlock(GetBlockSize(uiLength, bExact), uiLength);
}

// Sets the length and guarantees a private block with room for it. Old text is kept up to the
// shorter of both lengths; characters added beyond it are not initialised, so callers must write
// them.
void VnString::SetSize(uint32_t uiLength)
{
    if (!m_pcText) {
        Allocate(uiLength, false);
        return;
    }
    Header* pHeader = GetHeader();
    // The comparison is strict because the capacity has to hold the terminator too.
    if (pHeader->uiRefCount.load(std::memory_order_acquire) < 2 && pHeader->uiCapacity > uiLength) {
        pHeader->uiLength = uiLength;
        m_pcText[uiLength] = 0;
        return;
    }
    // Shared or too small: a new block receives the old text. Only what fits is
    // copied, so shrinking a shared string cannot overrun the new block.
    const uint32_t uiKeep = pHeader->uiLength < uiLength ? pHeader->uiLength : uiLength;
    char* pcNew = NewBlock(GetBlockSize(uiLength, false), uiLength);
    std::memcpy(pcNew, m_pcText, uiKeep);
    // NewBlock put a terminator at the new length only. Growing "abc" to 10 needs one at 3 as
    // well, so that the text still reads as "abc" until the rest is filled.
    pcNew[uiKeep] = 0;
    Release();
    m_pcText = pcNew;
}

// Gives a private buffer for at least uiMinLength characters and never shortens the string. The
// length becomes the larger of both values, so after writing a shorter text call UpdateLength:
// "abc" with 100 reports length 100 until then.
char* VnString::GetBuffer(uint32_t uiMinLength)
{
    const uint32_t uiLength = GetLength();
    SetSize(uiLength > uiMinLength ? uiLength : uiMinLength);
    return m_pcText;
}

void VnString::MakeUpper()
{
    if (!m_pcText) return;
    // Must come before the text pointer is used, since it may move the text to a new block.
    MakeUnique();
    const uint32_t uiLength = GetHeader()->uiLength;
    for (uint32_t i = 0; i < uiLength; ++i) {
        if (m_pcText[i] >= 'a' && m_pcText[i] <= 'z') m_pcText[i] = static_cast<char>(m_pcText[i] - 'a' + 'A');
    }
}

void VnString::MakeLower()
{
    if (!m_pcText) return;
    MakeUnique();
    const uint32_t uiLength = GetHeader()->uiLength;
    for (uint32_t i = 0; i < uiLength; ++i) m_pcText[i] = FoldLower(m_pcText[i]);
}

// ---------------------------------------------------------------------------
// Appending

bool VnString::PointsIntoText(const char* pc) const
{
    if (!m_pcText || !pc) return false;
    // Compared as integers, because ordering pointers from unrelated blocks has no defined result.
    const uintptr_t uiP = reinterpret_cast<uintptr_t>(pc);
    const uintptr_t uiStart = reinterpret_cast<uintptr_t>(m_pcText);
    return uiP >= uiStart && uiP < uiStart + GetHeader()->uiCapacity;
}

// Common path of the append functions except AppendChar. It writes in place when the block is
// private and large enough, and otherwise grows through SetSize. Appending nothing leaves even a
// string without a block untouched.
void VnString::AppendBytes(const char* pcSource, uint32_t uiCount)
{
    if (uiCount == 0) return;
    if (m_pcText) {
        Header* pHeader = GetHeader();
        const uint32_t uiOld = pHeader->uiLength;
        // With capacity 20 and 15 characters, 4 more fit and 5 do not, as the last byte is for the
        // terminator.
        if (pHeader->uiCapacity > uiOld + uiCount && pHeader->uiRefCount.load(std::memory_order_acquire) == 1) {
            // Fits in a private block: a source inside this text lies wholly
            // before the old terminator, so it does not overlap the copy.
            std::memcpy(m_pcText + uiOld, pcSource, uiCount);
            pHeader->uiLength = uiOld + uiCount;
            m_pcText[uiOld + uiCount] = 0;
            return;
        }
    }
    // A source inside this string's block must outlive the growth: holding a
    // second count makes SetSize copy into a new block and keeps the old one.
    VnString keep;
    if (PointsIntoText(pcSource)) keep = *this;
    const uint32_t uiOld = GetLength();
    SetSize(uiOld + uiCount);
    std::memcpy(m_pcText + uiOld, pcSource, uiCount);
    m_pcText[uiOld + uiCount] = 0;
}

void VnString::Append(const VnString& other)
{
    // Take the length before growing: other may be this string.
    AppendBytes(other.GetCStr(), other.GetLength());
}

void VnString::AppendCStr(const char* pcText)
{
    if (!pcText) return;
    AppendBytes(pcText, static_cast<uint32_t>(std::strlen(pcText)));
}

void VnString::AppendChar(char c)
{
    const uint32_t uiOld = GetLength();
    SetSize(uiOld + 1);
    m_pcText[uiOld] = c;
    m_pcText[uiOld + 1] = 0;
}

void VnString::AppendInt(int iValue)
{
    char acText[16];
    // The longest int text, "-2147483648", takes 11 characters and a terminator.
    const int iLen = std::snprintf(acText, sizeof(acText), "%d", iValue);
    AppendBytes(acText, static_cast<uint32_t>(iLen));
}

void VnString::AppendFloat(float fValue)
{
    char acText[64];
    int iLen = std::snprintf(acText, sizeof(acText), "%f", static_cast<double>(fValue));
    if (iLen < static_cast<int>(sizeof(acText))) {
        AppendBytes(acText, static_cast<uint32_t>(iLen));
        return;
    }
    // Very large magnitudes print more than 64 characters.
    VnString text;
    text.Format("%f", static_cast<double>(fValue));
    Append(text);
}

// Sizes the block once for both parts. "ab" and "cde" need 5 + 13 = 18 bytes and get a 32-byte
// block, which leaves room for later appends. Two empty inputs give a string without a block.
VnString VnString::Concat(const VnString& a, const VnString& b)
{
    const uint32_t uiA = a.GetLength();
    const uint32_t uiB = b.GetLength();
    VnString result;
    if (uiA + uiB == 0) return result;
    result.Allocate(uiA + uiB, false);
    std::memcpy(result.m_pcText, a.GetCStr(), uiA);
    std::memcpy(result.m_pcText + uiA, b.GetCStr(), uiB);
    return result;
}

VnString VnString::ConcatCStrString(const char* pcText, const VnString& b)
{
    VnString result(pcText);
    result.Append(b);
    return result;
}

VnString VnString::ConcatStringCStr(const VnString& a, const char* pcText)
{
    // Shares a's block at first; the append then sees a count above 1 and copies, so a keeps its
    // text.
    VnString result(a);
    result.AppendCStr(pcText);
    return result;
}

VnString operator+(const VnString& a, const VnString& b) { return VnString::Concat(a, b); }

VnString operator+(const char* pcText, const VnString& b) { return VnString::ConcatCStrString(pcText, b); }

VnString operator+(const VnString& a, const char* pcText) { return VnString::ConcatStringCStr(a, pcText); }

// ---------------------------------------------------------------------------
// Comparison

bool VnString::operator==(const char* pcText) const
{
    if (!pcText) return false;
    // A null string equals only the shared empty text itself.
    if (!m_pcText) return pcText == s_acEmpty;
    return std::strcmp(m_pcText, pcText) == 0;
}

bool VnString::operator!=(const char* pcText) const
{
    if (!m_pcText || !pcText) return true;
    return std::strcmp(m_pcText, pcText) != 0;
}

// Compares by length and bytes, so zero bytes inside the text count. Strings sharing a block are
// equal without looking at the text.
int VnString::IsEqual(const VnString& other) const
{
    if (m_pcText == other.m_pcText) return 1;
    const uint32_t uiLength = GetLength();
    if (uiLength != other.GetLength()) return 0;
    return std::memcmp(GetCStr(), other.GetCStr(), uiLength) == 0 ? 1 : 0;
}

int VnString::Compare(const VnString& other) const
{
    if (m_pcText == other.m_pcText) return 0;
    if (IsEmpty()) return 0; // kept: an empty string compares as 0 against anything
    const uint32_t uiA = GetLength();
    const uint32_t uiB = other.GetLength();
    const uint32_t uiMin = uiA < uiB ? uiA : uiB;
    // Bytes are compared as signed, so those from 0x80 up sort before ASCII.
    const signed char* pA = reinterpret_cast<const signed char*>(GetCStr());
    const signed char* pB = reinterpret_cast<const signed char*>(other.GetCStr());
    for (uint32_t i = 0; i < uiMin; ++i) {
        if (pA[i] != pB[i]) return pA[i] < pB[i] ? -1 : 1;
    }
    // When the common part is equal the shorter string comes first: "ab" against "abc" gives -1.
    if (uiA == uiB) return 0;
    return uiA < uiB ? -1 : 1;
}

// Orders like Compare after folding ASCII letters, but without its rule for empty strings: here an
// empty string sorts before any longer one.
int VnString::CompareNoCase(const VnString& other) const
{
    if (m_pcText == other.m_pcText) return 0;
    const uint32_t uiA = GetLength();
    const uint32_t uiB = other.GetLength();
    const uint32_t uiMin = uiA < uiB ? uiA : uiB;
    const char* pA = GetCStr();
    const char* pB = other.GetCStr();
    for (uint32_t i = 0; i < uiMin; ++i) {
        const signed char cA = static_cast<signed char>(FoldLower(pA[i]));
        const signed char cB = static_cast<signed char>(FoldLower(pB[i]));
        if (cA != cB) return cA < cB ? -1 : 1;
    }
    if (uiA == uiB) return 0;
    return uiA < uiB ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Search and splitting

int VnString::Find(char c, int iStart) const
{
    // A start at or past the end needs no test of its own, since the loop then does not run.
    if (!m_pcText || iStart < 0) return -1;
    const uint32_t uiLength = GetHeader()->uiLength;
    for (uint32_t i = static_cast<uint32_t>(iStart); i < uiLength; ++i) {
        if (m_pcText[i] == c) return static_cast<int>(i);
    }
    return -1;
}

// Finds the token with the given zero-based index and returns its range, uiEnd being one past the
// last character. With "a,,b" and a comma, the default mode yields "a" and "b", while bSingle
// yields "a", an empty token and "b". The range is set only on success.
bool VnString::FindToken(int iIndex, const VnString& separators, bool bSingle, uint32_t& uiStart, uint32_t& uiEnd) const
{
    if (iIndex < 0) return false;
    const uint32_t uiLength = GetLength();
    const char* pcText = GetCStr();
    uint32_t uiPos = 0;
    for (int iToken = 0;; ++iToken) {
        // Skip the separator before the token: exactly one with bSingle, else the run.
        if (bSingle) {
            // An empty token leaves the position on its closing separator, which the next pass
            // skips here, so the scan moves on.
            if (uiPos < uiLength && separators.Find(pcText[uiPos]) >= 0) ++uiPos;
        } else {
            while (uiPos < uiLength && separators.Find(pcText[uiPos]) >= 0) ++uiPos;
        }
        if (uiPos >= uiLength) return false; // no empty token after a trailing separator
        const uint32_t uiTokenStart = uiPos;
        while (uiPos < uiLength && separators.Find(pcText[uiPos]) < 0) ++uiPos;
        if (iToken == iIndex) {
            uiStart = uiTokenStart;
            uiEnd = uiPos;
            return true;
        }
    }
}

// A missing token leaves out without a block, whereas an empty token found with bSingle gives an
// empty string that has one.
void VnString::GetToken(VnString& out, int iIndex, const VnString& separators, bool bSingle) const
{
    uint32_t uiStart = 0;
    uint32_t uiEnd = 0;
    if (!FindToken(iIndex, separators, bSingle, uiStart, uiEnd)) {
        out.Release();
        return;
    }
    // Built before assigning: out may be this string.
    VnString token(GetCStr() + uiStart, uiEnd - uiStart);
    out = std::move(token);
}

// Walks the text by the same rules as FindToken, so both must change together. Tokens are appended
// to out, which is not cleared, and the result counts only those added here.
int VnString::Split(VnArray<VnString>& out, const VnString& separators, bool bSingle) const
{
    const uint32_t uiLength = GetLength();
    const char* pcText = GetCStr();
    uint32_t uiPos = 0;
    int iAdded = 0;
    for (;;) {
        if (bSingle) {
            if (uiPos < uiLength && separators.Find(pcText[uiPos]) >= 0) ++uiPos;
        } else {
            while (uiPos < uiLength && separators.Find(pcText[uiPos]) >= 0) ++uiPos;
        }
        if (uiPos >= uiLength) break;
        const uint32_t uiTokenStart = uiPos;
        while (uiPos < uiLength && separators.Find(pcText[uiPos]) < 0) ++uiPos;
        uint32_t uiTokenLength = uiPos - uiTokenStart;
        // Cuts only the stored copy; the scan has already passed the whole token, so the cut-off
        // rest does not become a token of its own.
        if (uiTokenLength > SPLIT_TOKEN_MAX) uiTokenLength = SPLIT_TOKEN_MAX;
        out.Add(VnString(pcText + uiTokenStart, uiTokenLength));
        ++iAdded;
    }
    return iAdded;
}

// Removes everything up to and including the first occurrence of the separator, ignoring case:
// "Root|Child" with "|" becomes "Child". Without a match the string stays as it is.
void VnString::StripThrough(const VnString& separator)
{
    const uint32_t uiSep = separator.GetLength();
    const uint32_t uiLength = GetLength();
    if (uiSep == 0 || uiSep > uiLength) return;
    for (uint32_t i = 0; i + uiSep <= uiLength; ++i) {
        if (strncasecmp(m_pcText + i, separator.GetCStr(), uiSep) == 0) {
            // A new string is built because the remaining text lies in the block that the
            // assignment releases.
            VnString rest(m_pcText + i + uiSep, uiLength - i - uiSep);
            *this = std::move(rest);
            return;
        }
    }
}

void VnString::PadRight(uint32_t uiWidth)
{
    const uint32_t uiOld = GetLength();
    // Longer text is not cut to the width.
    if (uiOld >= uiWidth) return;
    SetSize(uiWidth);
    std::memset(m_pcText + uiOld, ' ', uiWidth - uiOld);
    m_pcText[uiWidth] = 0;
}

// ---------------------------------------------------------------------------
// Formatting

void VnString::Format(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    FormatV(pcFormat, args);
    va_end(args);
}

void VnString::FormatV(const char* pcFormat, va_list args)
{
    if (!pcFormat) {
        Release();
        return;
    }
    // Measure first with a copy of the arguments, then format into a new block:
    // an argument may be this string's own text, which must stay intact until
    // the formatter has read it.
    va_list measure;
    va_copy(measure, args);
    const int iLength = std::vsnprintf(nullptr, 0, pcFormat, measure);
    va_end(measure);
    if (iLength < 0) {
        // Logged before the release, since the format may be this string's own text.
        VnLog("VnString::Format: bad format \"%s\"", pcFormat);
        Release();
        return;
    }
    const uint32_t uiLength = static_cast<uint32_t>(iLength);
    char* pcNew = NewBlock(GetBlockSize(uiLength, false), uiLength);
    // The size passed counts the terminator. This call uses up args, which is why the measuring
    // pass needed a copy.
    std::vsnprintf(pcNew, static_cast<size_t>(uiLength) + 1, pcFormat, args);
    Release();
    m_pcText = pcNew;
    // A zero character printed through %c counts in the measured length; this cuts the length at
    // the first one.
    UpdateLength();
}

size_t std::hash<VnString>::operator()(const VnString& s) const noexcept
{
    // FNV-1a over the bytes.
    uint64_t uiHash = 14695981039346656037ull;
    const char* pc = s.GetCStr();
    for (uint32_t i = 0, n = s.GetLength(); i < n; ++i) {
        // Without the cast, a negative char would spread its sign into the upper bits of the hash.
        uiHash ^= static_cast<unsigned char>(pc[i]);
        uiHash *= 1099511628211ull;
    }
    return static_cast<size_t>(uiHash);
}

// ---------------------------------------------------------------------------
// Free C-string functions

int VnIsDigit(char c) { return (c >= '0' && c <= '9') ? 1 : 0; }

// Reads leading digits only and stops at the first other character: "12ab" gives 12, "-5" and " 7"
// give 0. Values beyond 32 bits wrap around.
uint32_t VnParseUInt(const char* pcText)
{
    uint32_t uiValue = 0;
    if (!pcText) return 0;
    while (VnIsDigit(*pcText)) {
        uiValue = uiValue * 10 + static_cast<uint32_t>(*pcText - '0');
        ++pcText;
    }
    return uiValue;
}

// Returns the full length the text would have had, so a result of uiLen or more means it was cut.
// A negative result is an error.
int VnVsnprintf(char* pcBuffer, size_t uiLen, const char* pcFormat, va_list args)
{
    if (!pcBuffer || uiLen == 0) return -1;
    const int iResult = std::vsnprintf(pcBuffer, uiLen, pcFormat, args);
    pcBuffer[uiLen - 1] = 0;
    return iResult;
}

int VnSnprintf(char* pcBuffer, size_t uiLen, const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    const int iResult = VnVsnprintf(pcBuffer, uiLen, pcFormat, args);
    va_end(args);
    return iResult;
}

namespace
{
// One buffer per thread: the loader thread formats too.
thread_local char t_acFormatStatic[512];
} // namespace

// The result stays valid only until the next call on the same thread, so two results cannot be
// used side by side. Text beyond 511 characters is cut.
const char* VnFormatStaticV(const char* pcFormat, va_list args)
{
    VnVsnprintf(t_acFormatStatic, sizeof(t_acFormatStatic), pcFormat, args);
    return t_acFormatStatic;
}

const char* VnFormatStatic(const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    const char* pcResult = VnFormatStaticV(pcFormat, args);
    va_end(args);
    return pcResult;
}

void VnDebugPrintFloat(float fValue, const char* pcLabel)
{
    char acText[100];
    int32_t iBits = 0;
    // Copies the bit pattern, not the value: 1.0 prints as 1065353216 in the brackets.
    std::memcpy(&iBits, &fValue, sizeof(iBits));
    if (pcLabel) {
        VnSnprintf(acText, sizeof(acText), "[%s]Float: %f [%d]\n", pcLabel, static_cast<double>(fValue), iBits);
    } else {
        VnSnprintf(acText, sizeof(acText), "Float: %f [%d]\n", static_cast<double>(fValue), iBits);
    }
    // The log adds its own line end.
    size_t uiLen = std::strlen(acText);
    // Tested because a long label can fill the buffer and cut off the line end.
    if (uiLen && acText[uiLen - 1] == '\n') acText[uiLen - 1] = 0;
    // Passed as an argument so that percent signs in the label are not read as format codes.
    VnLog("%s", acText);
}

int VnStrnicmp(const char* a, const char* b, size_t uiCount) { return strncasecmp(a ? a : "", b ? b : "", uiCount); }

int VnStrncmp(const char* a, const char* b, size_t uiCount) { return std::strncmp(a ? a : "", b ? b : "", uiCount); }

int VnStricmp(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : ""); }

// Tries the pattern at each position of the text. An empty or null pattern matches everything,
// null text included.
int VnStrContainsNoCase(const char* pcText, const char* pcPattern)
{
    if (!pcText) pcText = "";
    if (!pcPattern || !*pcPattern) return 1;
    for (const char* pc = pcText; *pc; ++pc) {
        const char* a = pc;
        const char* b = pcPattern;
        while (*a && *b &&
               std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        if (!*b) return 1;
    }
    return 0;
}

// Returns 1 if the whole text fitted and 0 if it was cut; in both cases the destination is
// terminated. "hello" into 4 bytes gives "hel" and 0. memmove allows the two ranges to overlap.
int VnStrcpy(char* pcDest, size_t uiDestSize, const char* pcSource)
{
    if (!pcDest || uiDestSize == 0) return 0;
    if (!pcSource) pcSource = "";
    const size_t uiLen = strnlen(pcSource, uiDestSize);
    if (uiLen < uiDestSize) {
        std::memmove(pcDest, pcSource, uiLen + 1);
        return 1;
    }
    std::memmove(pcDest, pcSource, uiDestSize - 1);
    pcDest[uiDestSize - 1] = 0;
    return 0;
}

// Writes the result piece by piece and returns 0 as soon as one does not fit, leaving the
// terminated part written so far. Replacing "." by "--" in "a.b" needs 5 bytes; with 4 it stops at
// "a--". The destination must not overlap the inputs, as it is cleared before they are read.
int VnStrReplaceAll(const char* pcSource, const char* pcSearch, const char* pcReplace, char* pcDest, size_t uiDestSize)
{
    if (!pcDest || uiDestSize == 0) return 0;
    pcDest[0] = 0;
    if (!pcSearch || !pcSearch[0]) {
        VnLog("VnStrReplaceAll: empty search text refused");
        return 0;
    }
    if (!pcSource) return 1;
    if (!pcReplace) pcReplace = "";
    const size_t uiSearch = std::strlen(pcSearch);
    const size_t uiReplace = std::strlen(pcReplace);
    size_t uiOut = 0;
    const char* pc = pcSource;
    for (;;) {
        const char* pcMatch = std::strstr(pc, pcSearch);
        const size_t uiPiece = pcMatch ? static_cast<size_t>(pcMatch - pc) : std::strlen(pc);
        if (uiOut + uiPiece + 1 > uiDestSize) return 0;
        std::memcpy(pcDest + uiOut, pc, uiPiece);
        uiOut += uiPiece;
        pcDest[uiOut] = 0;
        if (!pcMatch) return 1;
        if (uiOut + uiReplace + 1 > uiDestSize) return 0;
        std::memcpy(pcDest + uiOut, pcReplace, uiReplace);
        uiOut += uiReplace;
        pcDest[uiOut] = 0;
        // Continues behind the match in the source, so inserted text is not searched again and a
        // replacement may contain the search text.
        pc = pcMatch + uiSearch;
    }
}

// Returns a pointer into pcName at the part after the last separator, or at the last dot if one
// follows it: "dir/file.ext" gives ".ext" and "a.b/c" gives "c".
const char* VnGetNameLeaf(const char* pcName)
{
    if (!pcName) return "";
    const char* pcLeaf = pcName;
    for (const char* p = pcName; *p; ++p) {
        if (*p == '/' || *p == '\\' || *p == '|') {
            pcLeaf = p + 1;
        } else if (*p == '.') {
            pcLeaf = p; // the dot stays part of the leaf
        }
    }
    return pcLeaf;
}

// Splits at bars only, so slashes and dots stay in the result: "a|b/c.d" gives "b/c.d".
const char* VnGetBarLeaf(const char* pcName)
{
    if (!pcName) return "";
    const char* pcLeaf = pcName;
    for (const char* p = pcName; *p; ++p) {
        if (*p == '|') pcLeaf = p + 1;
    }
    return pcLeaf;
}

// Uses the separators of VnGetNameLeaf but ignores dots, so "dir/file.ext" gives "file.ext". A
// trailing separator gives an empty text.
const char* VnGetPathLeaf(const char* pcName)
{
    if (!pcName) return "";
    const char* pcLeaf = pcName;
    for (const char* p = pcName; *p; ++p) {
        if (*p == '/' || *p == '\\' || *p == '|') pcLeaf = p + 1;
    }
    return pcLeaf;
}
