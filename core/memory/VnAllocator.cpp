/*
 * Common support for the heaps: moving a block to a new size, and reporting the blocks still
 * allocated. A report has two stages. The snapshot first records each listed block with a copy of
 * its leading bytes, in pages taken from the host; the writer then prints from those records
 * alone, without reading the heap blocks again. Room has to be reserved before entries are added,
 * since adding never grows the list.
 */
#include "core/memory/VnAllocator.h"

#include <algorithm>
#include <cstring>

#include "core/xml/VnStream.h"
#include "host/os/VnHostVirtualMemory.h"

void* VnAllocator::MoveBlock(uint32_t uiKind, void* pBlock, size_t uiOldSize, size_t uiSize, uint32_t uiAlignLog2)
{
    // Allocating before freeing is what keeps the old block intact on failure; the heap must
    // therefore have room for both blocks at once.
    void* pNew = Allocate(uiKind, uiSize, uiAlignLog2);
    if (!pNew) return nullptr;
    // Growing from 32 to 100 bytes copies 32, and the other 68 stay as Allocate left them;
    // shrinking from 100 to 40 copies 40.
    std::memcpy(pNew, pBlock, std::min(uiOldSize, uiSize));
    Free(uiKind, pBlock);
    return pNew;
}

namespace
{

// The report's rule lines.
struct VnRule
{
    char m_ac[144];
    // uiLength may be at most 143, because the terminator goes at that index of the 144-character
    // array.
    explicit VnRule(size_t uiLength)
    {
        std::memset(m_ac, '-', uiLength);
        m_ac[uiLength] = 0;
    }
};

} // namespace

void VnHexDump(VnStream* pStream, const void* pAddress, size_t uiSize, size_t uiLimit)
{
    if (!pStream || !pAddress) return;
    static const char s_acHex[] = "0123456789ABCDEF";
    const uint8_t* pBytes = static_cast<const uint8_t*>(pAddress);
    const size_t uiCount = std::min(uiSize, uiLimit);
    for (size_t uiLine = 0; uiLine < uiCount; uiLine += 16) {
        // "OOOO: " + 16 x "XX " + 16 characters
        char acLine[4 + 2 + 16 * 3 + 16 + 1];
        char* pc = acLine;
        // Four hexadecimal digits, highest first: offset 288 prints as 0120. Only the low 16 bits
        // of the offset are shown.
        for (int iShift = 12; iShift >= 0; iShift -= 4) *pc++ = s_acHex[(uiLine >> iShift) & 15];
        *pc++ = ':';
        *pc++ = ' ';
        // A short last line is padded with three blanks per absent byte so that the character
        // column stays aligned: 20 bytes give a second line with 4 values and 12 blank cells.
        for (size_t i = 0; i < 16; ++i) {
            if (uiLine + i < uiCount) {
                const uint8_t uc = pBytes[uiLine + i];
                *pc++ = s_acHex[uc >> 4];
                *pc++ = s_acHex[uc & 15];
            } else {
                *pc++ = ' ';
                *pc++ = ' ';
            }
            *pc++ = ' ';
        }
        for (size_t i = 0; i < 16; ++i) {
            if (uiLine + i < uiCount) {
                const uint8_t uc = pBytes[uiLine + i];
                *pc++ = (uc < 32 || uc > 126) ? '.' : static_cast<char>(uc);
            } else {
                *pc++ = ' ';
            }
        }
        *pc = 0;
        // The text goes through %s because the character column may contain a percent sign.
        pStream->Printf("    %s\n", acLine);
    }
}

// --- VnReportSnapshot ---

VnReportSnapshot::~VnReportSnapshot()
{
    if (m_pBlocks) VnHostReleaseMemory(m_pBlocks, m_uiMappedBytes);
}

// The collected entries are dropped even when the present room is enough. When it is not, the old
// pages are released before the new ones are requested, so nothing is carried over.
bool VnReportSnapshot::Reserve(size_t uiCount)
{
    m_uiCount = 0;
    m_uiAllCount = 0;
    m_uiAllBytes = 0;
    if (uiCount <= m_uiCapacity) return true;
    if (m_pBlocks) VnHostReleaseMemory(m_pBlocks, m_uiMappedBytes);
    m_pBlocks = nullptr;
    // Cleared before the request so that a refusal leaves a valid empty snapshot, in which Add
    // returns null and the destructor has nothing to release.
    m_uiCapacity = 0;
    m_uiMappedBytes = uiCount * sizeof(VnReportBlock);
    m_pBlocks = static_cast<VnReportBlock*>(VnHostReserveMemory(m_uiMappedBytes));
    if (!m_pBlocks) return false;
    m_uiCapacity = uiCount;
    return true;
}

VnReportBlock* VnReportSnapshot::Add()
{
    // A full list is not an error: Collect counts the matching blocks itself, sees that fewer were
    // stored and walks again. With room for 64 and 100 matches, the next room is 100 + 25 + 64 =
    // 189.
    if (m_uiCount >= m_uiCapacity) return nullptr;
    return &m_pBlocks[m_uiCount++];
}

void VnReportSnapshot::List(const void* pData, size_t uiSize, uint32_t uiSerial, uint32_t uiKind)
{
    VnReportBlock* pEntry = Add();
    if (!pEntry) return;
    pEntry->m_pData = pData;
    // Sizes beyond 32 bits are held at the maximum instead of wrapping to a small number.
    pEntry->m_uiSize = static_cast<uint32_t>(std::min<size_t>(uiSize, 0xffffffffu));
    pEntry->m_uiSerial = uiSerial;
    pEntry->m_uiKind = uiKind;
    // At most 256 bytes are kept, so a 1000-byte block is recorded with its full size but only its
    // first 256 bytes.
    pEntry->m_uiCopied = static_cast<uint32_t>(std::min<size_t>(uiSize, sizeof(pEntry->m_aBytes)));
    std::memcpy(pEntry->m_aBytes, pData, pEntry->m_uiCopied);
}

void VnReportSnapshot::SortByAddress()
{
    // Compared as integers because the built-in order of pointers into separate blocks is
    // unspecified.
    std::sort(m_pBlocks, m_pBlocks + m_uiCount, [](const VnReportBlock& a, const VnReportBlock& b) {
        return reinterpret_cast<uintptr_t>(a.m_pData) < reinterpret_cast<uintptr_t>(b.m_pData);
    });
}

void VnWriteHeapReport(VnStream* pStream, const char* pcAllocatorName, VnReportSnapshot& snapshot, uint32_t uiMinSerial,
                       size_t uiDumpLimit)
{
    if (!pStream) return;
    const VnRule longRule(143);
    const VnRule shortRule(88);
    pStream->Printf("\n%s\n", longRule.m_ac);
    pStream->Printf("\n\n");
    pStream->Printf("Vornic: %s::Report(). Starting Allocation Report.\n", pcAllocatorName);
    pStream->Printf("(This program was compiled without the memory debug info facility, so stack traces are not "
                    "available.)\n");
    pStream->Printf("%s\n", longRule.m_ac);

    uint64_t uiListedBytes = 0;
    for (size_t i = 0; i < snapshot.GetCount(); ++i) {
        const VnReportBlock& block = snapshot[i];
        uiListedBytes += block.m_uiSize;
        pStream->Printf("%s\n", shortRule.m_ac);
        // The k figure is cut to a whole number while Mb keeps its fraction: 1536 bytes print as 1
        // k and 0.001465 Mb.
        pStream->Printf("%u bytes %u k %f Mb @ 0x%p {%u} (type %u)\n", block.m_uiSize, block.m_uiSize / 1024,
                        static_cast<double>(static_cast<float>(block.m_uiSize) / 1048576.0f), block.m_pData,
                        block.m_uiSerial, block.m_uiKind);
        // The dump reads the copy, so it ends at the smaller of the copied bytes and the limit: a
        // 300-byte block with a limit of 64 gives four lines.
        VnHexDump(pStream, block.m_aBytes, block.m_uiCopied, uiDumpLimit);
    }

    // The first pair of totals covers every block the walk visited, the second only those that
    // passed the size and serial filters and were listed above.
    const int iCount = static_cast<int>(snapshot.m_uiAllCount);
    const int iTotal = static_cast<int>(snapshot.m_uiAllBytes);
    const int iListed = static_cast<int>(snapshot.GetCount());
    const int iListedTotal = static_cast<int>(uiListedBytes);
    pStream->Printf("%s\n", longRule.m_ac);
    pStream->Printf("Vornic: VnStdAllocator::Report(). End Of Allocation Report. ( %d ) Allocations still remain, "
                    "totaling (%d Bytes %d Kb %d Mb).\n",
                    iCount, iTotal, iTotal / 1024, iTotal / 1048576);
    pStream->Printf("Vornic: VnStdAllocator::Report(). End Of Allocation Report. ( %d ) After Alloc[%d] Allocations "
                    "still remain, totaling (%d Bytes %d Kb %d Mb).\n",
                    iListed, static_cast<int>(uiMinSerial), iListedTotal, iListedTotal / 1024, iListedTotal / 1048576);
    pStream->Printf("%s\n", longRule.m_ac);
}
