#include "core/xml/VnXmlDocument.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/log/VnDateTime.h"
#include "core/log/VnLog.h"
#include "core/memory/VnMemoryManager.h"
#include "core/seams/VnSeams.h"
#include "core/seams/VnXmlDocumentServices.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlChars.h"
#include "core/xml/VnXmlReader.h"

namespace
{

// Deeper levels are written with the indentation of this one, so that the
// size of a file stays proportional to its content.
constexpr int MAX_INDENT_LEVELS = 255;

// A tag the reader gives back as written: name characters only, and not the
// opening of a comment or declaration.
bool IsWritableName(const VnString& name)
{
    const uint32_t uiLength = name.GetLength();
    if (uiLength == 0) return false;
    const char* pc = name.GetCStr();
    for (uint32_t i = 0; i < uiLength; ++i) {
        if (!VnXmlIsNameChar(static_cast<unsigned char>(pc[i]))) return false;
    }
    if (std::strncmp(pc, "!--", 3) == 0 || std::strncmp(pc, "!DOCTYPE", 8) == 0) return false;
    return true;
}

// Escapes text for the reader: the five characters it decodes, CR (which it
// would fold into a line break) and, when the text is nothing but blanks, the
// first blank (it would drop such a text). Zero bytes cannot be represented
// and are left out.
template <typename Sink>
void EscapeInto(const char* pcText, size_t uiLength, Sink&& put)
{
    bool bAllBlank = uiLength > 0;
    for (size_t i = 0; i < uiLength && bAllBlank; ++i) bAllBlank = VnXmlIsBlank(static_cast<unsigned char>(pcText[i]));
    size_t uiRun = 0;
    for (size_t i = 0; i < uiLength; ++i) {
        const char c = pcText[i];
        const char* pcEntity = nullptr;
        size_t uiEntity = 0;
        switch (c) {
        case '&':
            pcEntity = "&amp;";
            uiEntity = 5;
            break;
        case '<':
            pcEntity = "&lt;";
            uiEntity = 4;
            break;
        case '>':
            pcEntity = "&gt;";
            uiEntity = 4;
            break;
        case '"':
            pcEntity = "&quot;";
            uiEntity = 6;
            break;
        case '\'':
            pcEntity = "&apos;";
            uiEntity = 6;
            break;
        case '\r':
            pcEntity = "&#13;";
            uiEntity = 5;
            break;
        case '\0':
            pcEntity = "";
            uiEntity = 0;
            break;
        default:
            if (i == 0 && bAllBlank) {
                pcEntity = c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#32;";
                uiEntity = std::strlen(pcEntity);
            }
            break;
        }
        if (!pcEntity) continue;
        if (uiRun < i) put(pcText + uiRun, i - uiRun);
        if (uiEntity) put(pcEntity, uiEntity);
        uiRun = i + 1;
    }
    if (uiRun < uiLength) put(pcText + uiRun, uiLength - uiRun);
}

// Gathers the writer's output and hands it to the stream in large formatted
// writes (formatted writes pass through text streams untranslated).
class VnXmlOutput
{
public:
    explicit VnXmlOutput(VnStream& stream) : m_stream(stream) {}

    void Put(const char* pc, size_t uiCount)
    {
        while (uiCount) {
            if (m_uiFill == sizeof(m_acBuffer)) Flush();
            size_t uiTake = sizeof(m_acBuffer) - m_uiFill;
            if (uiTake > uiCount) uiTake = uiCount;
            std::memcpy(m_acBuffer + m_uiFill, pc, uiTake);
            m_uiFill += uiTake;
            pc += uiTake;
            uiCount -= uiTake;
        }
    }
    void Put(const char* pc) { Put(pc, std::strlen(pc)); }
    void Put(const VnString& text) { Put(text.GetCStr(), text.GetLength()); }
    void Put(char c)
    {
        if (m_uiFill == sizeof(m_acBuffer)) Flush();
        m_acBuffer[m_uiFill++] = c;
    }
    void Indent(int iLevel)
    {
        if (iLevel > MAX_INDENT_LEVELS) iLevel = MAX_INDENT_LEVELS;
        static const char s_acBlanks[] = "                                                                ";
        size_t uiCount = static_cast<size_t>(iLevel) * 4;
        while (uiCount) {
            const size_t uiTake = uiCount < sizeof(s_acBlanks) - 1 ? uiCount : sizeof(s_acBlanks) - 1;
            Put(s_acBlanks, uiTake);
            uiCount -= uiTake;
        }
    }
    void PutEscaped(const char* pcText, size_t uiLength)
    {
        EscapeInto(pcText, uiLength, [this](const char* pc, size_t uiCount) { Put(pc, uiCount); });
    }
    // 1 when everything so far reached the stream.
    int Flush()
    {
        if (m_uiFill) {
            if (m_stream.Printf("%.*s", static_cast<int>(m_uiFill), m_acBuffer) < 0) m_bFailed = true;
            m_uiFill = 0;
        }
        return m_bFailed ? 0 : 1;
    }

private:
    VnStream& m_stream;
    char m_acBuffer[32768];
    size_t m_uiFill = 0;
    bool m_bFailed = false;
};

// The text between an element's tags: its value text, else its bound member's value.
void WriteElementValue(VnXmlOutput& out, const VnAttribute& element)
{
    const VnString& text = element.GetValueText();
    if (!text.IsEmpty()) {
        out.PutEscaped(text.GetCStr(), text.GetLength());
        return;
    }
    if (element.GetElementCount() == -1) return; // not bound: nothing to write
    VnStringStream value;
    VnAttributeTypeRegistry::WriteValue(value, element);
    out.PutEscaped(value.GetCStr(), value.GetText().GetLength());
}

void PutOpenTag(VnXmlOutput& out, const VnAttribute& element)
{
    out.Put('<');
    out.Put(element.GetName());
    out.Put('>');
}

void PutCloseTag(VnXmlOutput& out, const VnAttribute& element)
{
    out.Put("</", 2);
    out.Put(element.GetName());
    out.Put(">\n", 2);
}

// Walks the tree without recursion: the depth is bounded by CanWrite, but the
// tree may come from code as well as from the reader.
void WriteTree(VnXmlOutput& out, const VnAttribute& root)
{
    struct Frame
    {
        const VnAttribute* pElement;
        uint32_t uiNext;
        bool bFirstChildInline; // the text sits right before the first child
    };
    std::vector<Frame> stack;
    auto open = [&](const VnAttribute& element, bool bInline) {
        if (!bInline) out.Indent(static_cast<int>(stack.size()) + 1);
        PutOpenTag(out, element);
        if (element.GetChildCount() == 0) {
            WriteElementValue(out, element);
            PutCloseTag(out, element);
            return;
        }
        // An element with children keeps a text of its own too: written right
        // before the first child, where no blanks join it.
        const VnString& text = element.GetValueText();
        const bool bHasText = !text.IsEmpty();
        if (bHasText) {
            out.PutEscaped(text.GetCStr(), text.GetLength());
        } else {
            out.Put('\n');
        }
        stack.push_back(Frame{&element, 0, bHasText});
    };
    open(root, false);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.uiNext < frame.pElement->GetChildCount()) {
            const bool bInline = frame.uiNext == 0 && frame.bFirstChildInline;
            const VnAttribute* pChild = frame.pElement->GetChild(frame.uiNext++);
            open(*pChild, bInline);
            continue;
        }
        const VnAttribute* pElement = frame.pElement;
        stack.pop_back();
        out.Indent(static_cast<int>(stack.size()) + 1);
        out.Put("</", 2);
        out.Put(pElement->GetName());
        out.Put(">\n", 2);
    }
}

// An element of a loaded document: a plain VnAttribute whose room comes from
// the load's arena and goes back to its block when it is deleted.
class VnXmlArenaElement final : public VnAttribute
{
public:
    explicit VnXmlArenaElement(VnAttribute* pParent) { SetParentAhead(pParent); }
    ~VnXmlArenaElement() override
    {
        // The child list lies in an arena block: the children go before it does.
        if (!m_ppChildStorage) return;
        DeleteChildren();
        VnXmlElementArena::Give(m_ppChildStorage);
    }

    static void* operator new(size_t uiSize, VnXmlElementArena& arena) { return arena.Take(uiSize); }
    // Only reached when the constructor throws.
    static void operator delete(void* pElement, VnXmlElementArena&) { VnXmlElementArena::Give(pElement); }
    static void operator delete(void* pElement) { VnXmlElementArena::Give(pElement); }

    VnAttribute** m_ppChildStorage = nullptr; // taken from the arena with the children
};

// Each element's room starts with the block it came from (a string's block
// starts with it too: the block is the strings' foreign owner).
constexpr size_t XML_ARENA_PREFIX = 8;
// The scratch a load tries first (see VnXmlDocument::Load).
constexpr size_t SMALL_SCRATCH = 64 * 1024;
// A text this size with its scratch is loaded from the stack.
constexpr size_t SMALL_LOAD_BUFFER = 4096;
// A small document's elements fit in a few blocks of the heap's smallest
// kind, which come from the thread's own bins; a larger one goes on to
// larger blocks.
constexpr size_t XML_ARENA_SMALL_BLOCK = 1024;
constexpr size_t XML_ARENA_SMALL_BLOCKS = 3;
constexpr size_t XML_ARENA_FIRST_LARGE_BLOCK = 4096;
constexpr size_t XML_ARENA_LARGEST_BLOCK = 65536;
static_assert(XML_ARENA_PREFIX == VnString::FOREIGN_PREFIX, "elements and strings start with their block");
static_assert(alignof(VnXmlArenaElement) <= XML_ARENA_PREFIX, "elements are 8-byte aligned");

} // namespace

// A block's count starts at a value no block can hold elements for, which
// stands for the arena while it fills the block; each deleted element or
// released string takes one off. Leaving the block takes off the start value
// less the pieces taken, so the count reaches zero once the arena has left and
// the last piece is gone. Taking a piece touches no shared count.
struct VnXmlElementArena::Block : VnString::ForeignOwner
{
    static constexpr size_t FILLING = SIZE_MAX / 2;
    std::atomic<size_t> uiCount;

    explicit Block() : VnString::ForeignOwner{&ReleaseString}, uiCount(FILLING) {}

    void Release(size_t uiCount)
    {
        if (this->uiCount.fetch_sub(uiCount, std::memory_order_acq_rel) == uiCount) {
            this->~Block();
            ::operator delete(static_cast<void*>(this));
        }
    }
    static void ReleaseString(VnString::ForeignOwner* pOwner) { static_cast<Block*>(pOwner)->Release(1); }
};

VnXmlElementArena::~VnXmlElementArena() { LeaveBlock(); }

void VnXmlElementArena::LeaveBlock()
{
    if (!m_pBlock) return;
    m_pBlock->Release(Block::FILLING - m_uiTaken);
    m_pBlock = nullptr;
    m_pOwner = nullptr;
    m_pcNext = m_pcEnd = nullptr;
}

void VnXmlElementArena::NewBlock(size_t uiSlot)
{
    LeaveBlock();
    // Small documents take small blocks; large ones grow to the largest.
    size_t uiBlockSize;
    if (m_uiBlocks < XML_ARENA_SMALL_BLOCKS) {
        uiBlockSize = XML_ARENA_SMALL_BLOCK;
        ++m_uiBlocks;
    } else {
        uiBlockSize = m_uiNextBlockSize ? m_uiNextBlockSize : XML_ARENA_FIRST_LARGE_BLOCK;
        if (uiBlockSize < XML_ARENA_LARGEST_BLOCK) m_uiNextBlockSize = uiBlockSize * 2;
    }
    const size_t uiHead = (sizeof(Block) + 7) & ~static_cast<size_t>(7);
    if (uiBlockSize < uiHead + uiSlot) uiBlockSize = uiHead + uiSlot;
    char* pcBlock = static_cast<char*>(::operator new(uiBlockSize)); // object memory, as elements always were
    m_pBlock = new (pcBlock) Block();
    m_pOwner = m_pBlock;
    m_pcNext = pcBlock + uiHead;
    m_pcEnd = pcBlock + uiBlockSize;
    m_uiTaken = 0;
}

void VnXmlElementArena::ExpectText(size_t uiTextBytes)
{
    // A loaded document takes about four bytes of elements, texts and lists
    // for each byte of its text.
    if (m_pBlock || uiTextBytes < XML_ARENA_SMALL_BLOCK * XML_ARENA_SMALL_BLOCKS / 4) return;
    size_t uiBlockSize = XML_ARENA_FIRST_LARGE_BLOCK;
    while (uiBlockSize < XML_ARENA_LARGEST_BLOCK && uiBlockSize < uiTextBytes * 4) uiBlockSize *= 2;
    m_uiBlocks = XML_ARENA_SMALL_BLOCKS;
    m_uiNextBlockSize = uiBlockSize;
}

void* VnXmlElementArena::Take(size_t uiSize)
{
    char* pcSlot = TakeSlot(XML_ARENA_PREFIX + ((uiSize + 7) & ~static_cast<size_t>(7)));
    std::memcpy(pcSlot, &m_pBlock, sizeof(m_pBlock));
    return pcSlot + XML_ARENA_PREFIX;
}

void VnXmlElementArena::Give(void* pElement)
{
    if (!pElement) return;
    Block* pBlock;
    std::memcpy(&pBlock, static_cast<char*>(pElement) - XML_ARENA_PREFIX, sizeof(pBlock));
    pBlock->Release(1);
}

VnXmlDocumentBuilder::VnXmlDocumentBuilder(VnXmlDocument* pDocument)
    : m_pDocument(pDocument), m_pOpen(m_aOpenInline), m_ppChildren(m_apChildrenInline)
{
    SetIgnoresAttributes();
    SetTakesNamesInPlace();
    std::memset(m_auiTagIndex, 0, sizeof(m_auiTagIndex));
    std::memset(m_noTag.acFirst, 0, sizeof(m_noTag.acFirst));
    m_noTag.uiLength = UINT32_MAX;
    m_noTag.uiShares = 0;
    for (TagSlot*& pNext : m_noTag.apNext) pNext = &m_noTag;
    m_noTag.pFirstChild = &m_noTag;
    m_noTag.uiRow = 0;
}

namespace
{

// uiChars (at most 16) bytes of 0xFF and zeros after them, read from 16 - uiChars.
alignas(16) const unsigned char s_acFirstMask[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// The first sixteen characters of a name, zeros past its end. pcReadable: how
// far bytes may be read from the name (its text's end).
[[gnu::always_inline]] inline __m128i FirstSixteen(const char* pcName, uint32_t uiChars, const char* pcReadable)
{
    if (pcReadable - pcName >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pcName));
        if (uiChars >= 16) return x;
        return _mm_and_si128(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_acFirstMask + 16 - uiChars)));
    }
    alignas(16) unsigned char acFirst[16] = {};
    std::memcpy(acFirst, pcName, uiChars < 16 ? uiChars : 16);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(acFirst));
}

} // namespace

VnXmlDocumentBuilder::TagSlot* VnXmlDocumentBuilder::FindTag(const char* pcName, uint32_t uiChars, const void* pFirst16)
{
    const __m128i first = _mm_load_si128(static_cast<const __m128i*>(pFirst16));
    const uint64_t uiLow = static_cast<uint64_t>(_mm_cvtsi128_si64(first));
    const uint64_t uiHigh = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(first, first)));
    // The entry from the top byte of one product: a document has a few dozen tags.
    const uint64_t uiMix = (uiLow ^ ((uiHigh << 23) | (uiHigh >> 41)) ^ uiChars) * 0x9E3779B97F4A7C15ull;
    const uint32_t uiHash = static_cast<uint32_t>(uiMix >> 56);
    // A short probe: a tag that finds no room is made on its own.
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t& uiEntry = m_auiTagIndex[(uiHash + i) & (TAG_INDEX - 1)];
        if (!uiEntry) {
            if (m_uiTagsUsed == MOST_TAGS) return &m_noTag;
            TagSlot& slot = m_aTags[m_uiTagsUsed];
            new (&slot.tag) VnString();
            ++m_uiTagsUsed;
            uiEntry = static_cast<uint8_t>(m_uiTagsUsed);
            m_elements.SetString(slot.tag, pcName, uiChars);
            _mm_store_si128(reinterpret_cast<__m128i*>(slot.acFirst), first);
            slot.uiLength = uiChars;
            slot.uiShares = 0;
            for (TagSlot*& pNext : slot.apNext) pNext = &m_noTag;
            slot.pFirstChild = &m_noTag;
            slot.uiRow = (m_uiTagsUsed - 1) % PARENT_ROWS;
            return &slot;
        }
        TagSlot& slot = m_aTags[uiEntry - 1];
        const __m128i same = _mm_cmpeq_epi8(first, _mm_load_si128(reinterpret_cast<const __m128i*>(slot.acFirst)));
        if (_mm_movemask_epi8(same) == 0xFFFF && slot.uiLength == uiChars &&
            (uiChars <= 16 || std::memcmp(slot.tag.GetCStr() + 16, pcName + 16, uiChars - 16) == 0))
            return &slot;
    }
    return &m_noTag;
}

VnXmlDocumentBuilder::TagSlot* VnXmlDocumentBuilder::SetTag(VnAttribute& element, TagSlot* pGuess, const char* pcName,
                                                            size_t uiLength, const char* pcReadable)
{
    const uint32_t uiChars = uiLength > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(uiLength);
    const __m128i first = FirstSixteen(pcName, uiChars, pcReadable);
    // The guess first: as a rule the tag that followed the previous sibling's last time.
    const __m128i same = _mm_cmpeq_epi8(first, _mm_load_si128(reinterpret_cast<const __m128i*>(pGuess->acFirst)));
    TagSlot* pSlot = pGuess;
    if (_mm_movemask_epi8(same) != 0xFFFF || pGuess->uiLength != uiChars ||
        (uiChars > 16 && std::memcmp(pGuess->tag.GetCStr() + 16, pcName + 16, uiChars - 16) != 0)) {
        alignas(16) unsigned char acFirst[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(acFirst), first);
        pSlot = FindTag(pcName, uiChars, acFirst);
        if (pSlot == &m_noTag) {
            m_elements.SetString(element.GetNameRef(), pcName, uiChars);
            return pSlot;
        }
    }
    // The tag's block was made by this load: no other thread holds it, and
    // none of its elements goes before Finish counts the shares.
    if (element.GetNameRef().ShareUncounted(pSlot->tag)) ++pSlot->uiShares;
    return pSlot;
}

int VnXmlDocumentBuilder::Start(VnXmlParseContext* pContext, const char* pcName)
{
    // The reader gives the name's length (the name is not terminated); a context made elsewhere may not.
    const size_t uiLength = pContext->pInput || pContext->uiNameLength ? pContext->uiNameLength : std::strlen(pcName);
    // A name in the reader's text may be read up to the text's end; one given otherwise to its own.
    const char* const pcReadable =
        pContext->pInput ? reinterpret_cast<const char*>(pContext->pInput->pcEnd) : pcName + uiLength;
    return Open(pContext, pcName, uiLength, pcReadable, pContext->pParent != nullptr && m_uiOpen > 0);
}

int VnXmlDocumentBuilder::Open(VnXmlParseContext* pContext, const char* pcName, size_t uiLength, const char* pcReadable,
                               bool bFromArena)
{
    VnAttribute* pElement;
    TagSlot* pTag = &m_noTag;
    if (bFromArena) {
        // The list grows out of line, rarely, and before the element is made: an element is in the list
        // (for Discard) before anything that can fail to get memory is done for it.
        if (m_uiChildren == m_uiChildCapacity) GrowChildren();
        OpenElement& parent = m_pOpen[m_uiOpen - 1];
        pElement = new (m_elements) VnXmlArenaElement(parent.pElement);
        m_ppChildren[m_uiChildren++] = pElement;
        if (m_pGuessed) {
            // The reader read the name as the guess: the tag is known.
            pTag = m_pGuessed;
            m_pGuessed = nullptr;
            if (pElement->GetNameRef().ShareUncounted(pTag->tag)) ++pTag->uiShares;
        } else {
            TagSlot* const pGuess = m_pGuessNow;
            pTag = SetTag(*pElement, pGuess, pcName, uiLength, pcReadable);
            // A wrong guess is replaced by what came.
            if (pTag != pGuess) *parent.ppGuess = pTag;
        }
        parent.ppGuess = &pTag->apNext[parent.uiRow];
        if (m_uiOpen == 1) {
            if (m_uiLines == INLINE_LINES) FlushLines();
            m_aiLines[m_uiLines++] = pContext->iLine;
        }
    } else {
        // Whatever a previous top element left open belongs to it.
        CloseOpen();
        pElement = &m_pDocument->GetRoot();
        m_elements.SetString(pElement->GetNameRef(), pcName,
                             static_cast<uint32_t>(uiLength > 0xFFFFFFF0u ? 0xFFFFFFF0u : uiLength));
    }
    // The stack grows out of line, rarely: the push is a few stores and a count.
    if (m_uiOpen == m_uiOpenCapacity) GrowOpen();
    m_pOpen[m_uiOpen++] = OpenElement{pElement, m_uiChildren, &pTag->pFirstChild, pTag->uiRow};
    m_pGuessNow = pTag->pFirstChild;
    pContext->pUser = pElement;
    return 1;
}

void VnXmlDocumentBuilder::FlushLines()
{
    std::vector<int>& lines = m_pDocument->m_aRecordLines;
    lines.insert(lines.end(), m_aiLines, m_aiLines + m_uiLines);
    m_uiLines = 0;
}

void VnXmlDocumentBuilder::GrowOpen()
{
    const size_t uiCapacity = m_uiOpenCapacity * 2;
    std::unique_ptr<OpenElement[]> pOpen(new OpenElement[uiCapacity]);
    std::memcpy(pOpen.get(), m_pOpen, m_uiOpen * sizeof(OpenElement));
    m_pOpenHeap = std::move(pOpen);
    m_pOpen = m_pOpenHeap.get();
    m_uiOpenCapacity = uiCapacity;
}

void VnXmlDocumentBuilder::GrowChildren()
{
    const size_t uiCapacity = m_uiChildCapacity * 2;
    std::unique_ptr<VnAttribute*[]> ppChildren(new VnAttribute*[uiCapacity]);
    std::memcpy(ppChildren.get(), m_ppChildren, m_uiChildren * sizeof(VnAttribute*));
    m_ppChildrenHeap = std::move(ppChildren);
    m_ppChildren = m_ppChildrenHeap.get();
    m_uiChildCapacity = uiCapacity;
}

uint32_t VnXmlDocumentBuilder::GuessNameLength(const unsigned char* pc, const unsigned char* pcEnd)
{
    TagSlot* const pGuess = m_pGuessNow; // no element open: the tag that matches none
    // The guessed tag, and no name character after it (sixteen bytes of the
    // text read at once: the tag and the byte after it lie among them).
    const uint32_t uiLength = pGuess->uiLength;
    if (uiLength >= 16 || pcEnd - pc < 16) return 0;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc));
    const unsigned uiSame = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_load_si128(reinterpret_cast<const __m128i*>(pGuess->acFirst)))));
    const unsigned uiWant = (1u << uiLength) - 1u;
    if ((uiSame & uiWant) != uiWant || VnXmlIsNameChar(pc[uiLength])) return 0;
    m_pGuessed = pGuess;
    return uiLength;
}

int VnXmlDocumentBuilder::End(VnXmlParseContext* pContext)
{
    if (!m_uiOpen || !pContext || pContext->pUser != m_pOpen[m_uiOpen - 1].pElement) return 1;
    EndInnermost();
    return 1;
}

void VnXmlDocumentBuilder::EndInnermost()
{
    // Most elements have no children: nothing to hang.
    if (m_pOpen[m_uiOpen - 1].uiFirstChild == m_uiChildren) {
        --m_uiOpen;
        m_pGuessNow = m_uiOpen ? *m_pOpen[m_uiOpen - 1].ppGuess : &m_noTag;
        return;
    }
    CloseElement();
}

void VnXmlDocumentBuilder::CloseElement()
{
    const OpenElement open = m_pOpen[--m_uiOpen];
    m_pGuessNow = m_uiOpen ? *m_pOpen[m_uiOpen - 1].ppGuess : &m_noTag;
    const size_t uiCount = m_uiChildren - open.uiFirstChild;
    if (!uiCount) return;
    VnAttribute* const* ppChildren = m_ppChildren + open.uiFirstChild;
    if (m_uiOpen > 0) {
        // The list lives in the arena beside the elements, sized once.
        auto* pElement = static_cast<VnXmlArenaElement*>(open.pElement);
        auto** ppStorage = static_cast<VnAttribute**>(m_elements.Take(uiCount * sizeof(VnAttribute*)));
        pElement->m_ppChildStorage = ppStorage;
        pElement->AdoptChildrenParentedAhead(ppStorage, ppChildren, static_cast<uint32_t>(uiCount));
    } else {
        // The root's children are hung last, their lines first: a failure to
        // get memory for the lines leaves the children to Discard.
        if (m_uiLines) FlushLines();
        open.pElement->AppendChildren(ppChildren, static_cast<uint32_t>(uiCount));
    }
    m_uiChildren = open.uiFirstChild;
}

void VnXmlDocumentBuilder::CloseOpen()
{
    while (m_uiOpen) CloseElement();
}

void VnXmlDocumentBuilder::CountShares()
{
    for (uint32_t i = 0; i < m_uiTagsUsed; ++i) {
        TagSlot& slot = m_aTags[i];
        slot.tag.AddUnpublishedShares(slot.uiShares);
        slot.uiShares = 0;
    }
}

void VnXmlDocumentBuilder::Discard()
{
    // The shares are counted first: an element that goes takes its share of its tag with it.
    CountShares();
    m_uiOpen = 0;
    m_uiLines = 0; // the load restores the document's list itself
    m_pGuessNow = &m_noTag;
    for (size_t i = 0; i < m_uiChildren; ++i) {
        if (m_ppChildren[i] != &m_pDocument->GetRoot()) delete m_ppChildren[i];
    }
    m_uiChildren = 0;
}

VnXmlDocumentBuilder::~VnXmlDocumentBuilder() { Finish(); }

void VnXmlDocumentBuilder::Finish()
{
    CloseOpen();
    for (uint32_t i = 0; i < m_uiTagsUsed; ++i) {
        TagSlot& slot = m_aTags[i];
        if (slot.uiShares > 0) {
            // The load is done with the tag: its own hold goes to one of the
            // elements instead of being taken back (one interlocked step less
            // a tag). The slot forgets the text without letting go of it.
            slot.tag.AddUnpublishedShares(slot.uiShares - 1);
        } else {
            slot.tag.~VnString();
        }
    }
    // The slots are done with: a second call (the destructor's) finds none.
    m_uiTagsUsed = 0;
}

int VnXmlDocumentBuilder::TakeText(VnXmlParseContext* pContext, const char* pcText, size_t uiLength)
{
    // Text outside every element (a CDATA section) has no element to go to.
    if (!pContext || !pContext->pUser || uiLength == 0) return 1;
    auto* pElement = static_cast<VnAttribute*>(pContext->pUser);
    if (pElement->GetValueText().IsEmpty()) {
        const size_t uiCount = uiLength - 1;
        const size_t uiMost = uiCount > 0xFFFFFFF0u ? 0xFFFFFFF0u : uiCount;
        // The text ends at its first zero byte, as a C string would. A text
        // handed over where it lies in the input holds none (the reader says so).
        const VnXmlInputCursor* pInput = pContext->pInput;
        const bool bInPlace = pInput && reinterpret_cast<const unsigned char*>(pcText) >= pInput->pcStart &&
                              reinterpret_cast<const unsigned char*>(pcText) < pInput->pcEnd;
        const uint32_t uiChars = static_cast<uint32_t>(bInPlace ? uiMost : strnlen(pcText, uiMost));
        m_elements.SetString(pElement->GetValueTextRef(), pcText, uiChars);
    }
    return 1;
}

int VnXmlDocumentBuilder::TakeTextInPlace(VnXmlParseContext* pContext, const char* pcText, size_t uiCount,
                                          const char* pcReadable)
{
    // The reader's own context: its element was made by Start. The text holds no zero byte.
    auto* pElement = static_cast<VnAttribute*>(pContext->pUser);
    if (pElement->GetValueText().IsEmpty())
        m_elements.SetStringFromText(pElement->GetValueTextRef(), pcText,
                                     static_cast<uint32_t>(uiCount > 0xFFFFFFF0u ? 0xFFFFFFF0u : uiCount), pcReadable);
    return 1;
}

int VnXmlDocumentBuilder::StartElement(VnXmlParseContext* pContext, const char* pcName)
{
    return Start(pContext, pcName);
}

int VnXmlDocumentBuilder::EndElement(VnXmlParseContext* pContext) { return End(pContext); }

int VnXmlDocumentBuilder::Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength)
{
    return TakeText(pContext, pcText, uiLength);
}

struct VnXmlDocumentBuilder::DirectCalls
{
    static constexpr bool LOADS_DOCUMENT = true; // the settings of the constructor, known to the reader
    VnXmlDocumentBuilder* pBuilder;
    [[gnu::always_inline]] int StartElement(VnXmlParseContext* pContext, const char* pcName)
    {
        return pBuilder->Start(pContext, pcName);
    }
    [[gnu::always_inline]] int StartElementAt(VnXmlParseContext* pContext, const char* pcName, uint32_t uiLength,
                                              const unsigned char* pcEnd)
    {
        // The reader's context: the name is in the text, and every element but the root has a parent.
        return pBuilder->Open(pContext, pcName, uiLength, reinterpret_cast<const char*>(pcEnd), pBuilder->m_uiOpen > 0);
    }
    [[gnu::always_inline]] uint32_t GuessNameLength(const unsigned char* pc, const unsigned char* pcEnd)
    {
        return pBuilder->GuessNameLength(pc, pcEnd);
    }
    [[gnu::always_inline]] int EndElement(VnXmlParseContext*)
    {
        pBuilder->EndInnermost();
        return 1;
    }
    [[gnu::always_inline]] int Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength)
    {
        return pBuilder->TakeText(pContext, pcText, uiLength);
    }
    [[gnu::always_inline]] int TextInPlace(VnXmlParseContext* pContext, const char* pcText, size_t uiCount,
                                           const char* pcReadable)
    {
        return pBuilder->TakeTextInPlace(pContext, pcText, uiCount, pcReadable);
    }
};

int VnXmlDocumentBuilder::Parse(const char* pcText, size_t uiLength, char* pcScratch, size_t uiScratchSize)
{
    m_elements.ExpectText(uiLength);
    return VnXmlReading::Parse(pcText, uiLength, this, DirectCalls{this}, pcScratch, uiScratchSize, nullptr, true);
}

VnXmlDocument::VnXmlDocument() : m_fileName("") {}

VnXmlDocument::~VnXmlDocument() { Clear(); }

void VnXmlDocument::Clear()
{
    m_aRecordLines.clear();
    m_root.DeleteChildren();
    m_root.SetName(VnString());
    m_root.SetValueText(VnString());
}

bool VnXmlDocument::IsEmpty() const
{
    return m_root.GetChildCount() == 0 && m_root.GetName().IsEmpty() && m_root.GetValueText().IsEmpty();
}

int VnXmlDocument::Load(VnStream* pStream)
{
    try {
        if (LoadStream(pStream)) return 1;
    } catch (const std::bad_alloc&) {
        // Failed before the tree was touched (the load's own steps restore it themselves).
        m_bOutOfMemory = true;
        m_errorText = VnString();
        try {
            VnString name;
            if (pStream) pStream->GetName(name);
            VnLog("XML: \"%s\" is too large to load: not enough memory.", name.GetCStr());
        } catch (const std::bad_alloc&) {
            VnLog("XML: a document is too large to load: not enough memory.");
        }
    }
    // A failed load leaves the document without a file name.
    m_fileName = VnString();
    return 0;
}

int VnXmlDocument::LoadStream(VnStream* pStream)
{
    m_errorText = VnString();
    m_iErrorLine = 0;
    m_bOutOfMemory = false;
    if (!pStream) return 0;
    const int64_t iSize = pStream->GetSize();
    // The stream's own name (it outlives the load): no copy unless the load succeeds.
    const VnString& streamName = pStream->GetName();
    if (iSize <= 0) {
        VnLog("XML: \"%s\" is empty.", streamName.GetCStr());
        return 0;
    }
    if (static_cast<uint64_t>(iSize) > SIZE_MAX / 4) {
        VnLog("XML: \"%s\" is too large to load.", streamName.GetCStr());
        return 0;
    }
    const size_t uiSize = static_cast<size_t>(iSize);
    auto noMemory = [&]() {
        VnMemoryManager::NoteThreadFailure();
        m_bOutOfMemory = true;
        m_errorText = "Not enough memory to load the document.";
        VnLog("XML: \"%s\" (%zu bytes) is too large to load: not enough memory.", streamName.GetCStr(), uiSize);
        return 0;
    };
    // The reader reuses its scratch for what is open at once, which is little beside the text: a small
    // scratch first, the whole bound only for a document that needs it.
    const size_t uiFullScratch = VnXmlGetScratchSize(uiSize);
    size_t uiScratchSize = uiFullScratch < SMALL_SCRATCH ? uiFullScratch : SMALL_SCRATCH;
    // A stream that holds the text in memory is read where it lies (the
    // reader changes nothing in it); any other is read into the load's buffer.
    const char* const pcInPlace = pStream->ReadInPlace(uiSize);
    const size_t uiTextRoom = pcInPlace ? 0 : uiSize;
    // The text and the small scratch in one piece: on the stack for a small
    // document (most of a game's files), where a heap block would cost as
    // much as reading it.
    alignas(16) char acSmallBuffer[SMALL_LOAD_BUFFER];
    std::unique_ptr<char[]> pBuffer;
    char* pcBuffer = acSmallBuffer;
    if (uiTextRoom + uiScratchSize > sizeof(acSmallBuffer)) {
        pBuffer.reset(new (std::nothrow) char[uiTextRoom + uiScratchSize]);
        if (!pBuffer) return noMemory();
        pcBuffer = pBuffer.get();
    }
    const char* pcText = pcInPlace;
    char* pcScratch = pcBuffer + uiTextRoom;
    std::unique_ptr<char[]> pGrownScratch;
    if (!pcInPlace) {
        // Blanks stand for whatever a translating stream does not fill: it gives
        // fewer characters than it consumes bytes. Other streams fill it all.
        if (pStream->TranslatesOnRead()) std::memset(pcBuffer, ' ', uiSize);
        size_t uiConsumed = 0;
        pStream->Read(uiSize, pcBuffer, &uiConsumed);
        if (uiConsumed != uiSize) {
            VnLog("XML: \"%s\" could not be read (%zu of %zu bytes).", streamName.GetCStr(), uiConsumed, uiSize);
            return 0;
        }
        pcText = pcBuffer;
    }

    auto fail = [&](const VnXmlParseHandler& handler) {
        m_errorText = handler.GetErrorText();
        m_iErrorLine = handler.GetErrorLine();
        VnLog("XML: %s(%d): %s", streamName.GetCStr(), m_iErrorLine, m_errorText.GetCStr());
        return 0;
    };
    auto outOfScratch = [](const VnXmlParseHandler& handler) {
        return std::strcmp(handler.GetErrorText(), "Out of scratch space.") == 0;
    };
    // Past the small scratch: the whole bound, once.
    auto growScratch = [&]() {
        uiScratchSize = uiFullScratch;
        pGrownScratch.reset(new (std::nothrow) char[uiScratchSize]);
        pcScratch = pGrownScratch.get();
        return pcScratch != nullptr;
    };
    const bool bWasEmpty = IsEmpty();
    const uint32_t uiOldChildren = m_root.GetChildCount();
    // Every element the load hangs goes in at the end, in one step: a failure before then leaves the
    // root's children as they were.
    const size_t uiOldLines = m_aRecordLines.size();
    const VnString oldName = m_root.GetName();
    const VnString oldText = m_root.GetValueText();
    try {
        if (!bWasEmpty) {
            // Checked before the tree is touched, so that a bad file leaves the
            // elements already there as they are.
            VnXmlParseHandler check;
            int iChecked = VnXmlParseReusingScratch(pcText, uiSize, &check, pcScratch, uiScratchSize, nullptr);
            if (!iChecked && outOfScratch(check) && uiScratchSize < uiFullScratch) {
                if (!growScratch()) return noMemory();
                check.ClearError();
                iChecked = VnXmlParseReusingScratch(pcText, uiSize, &check, pcScratch, uiScratchSize, nullptr);
            }
            if (!iChecked) return fail(check);
        }
        for (;;) {
            VnXmlDocumentBuilder builder(this);
            // Lines of the root's children so far (a load into a document that holds
            // elements appends to them).
            m_aRecordLines.resize(uiOldChildren);
            int iParsed = 0;
            try {
                iParsed = builder.Parse(pcText, uiSize, pcScratch, uiScratchSize);
                builder.Finish();
            } catch (const std::bad_alloc&) {
                builder.Discard();
                throw;
            }
            if (iParsed) break;
            if (bWasEmpty) Clear();
            if (bWasEmpty && outOfScratch(builder) && uiScratchSize < uiFullScratch) {
                if (!growScratch()) return noMemory();
                continue;
            }
            return fail(builder);
        }
    } catch (const std::bad_alloc&) {
        // Nothing the load made stays: the tree holds what it held before.
        if (bWasEmpty) {
            Clear();
        } else {
            m_root.SetName(oldName);
            m_root.SetValueText(oldText);
            if (m_aRecordLines.size() > uiOldLines) m_aRecordLines.resize(uiOldLines);
        }
        return noMemory();
    }
    // Loaded again from the same stream, the document holds its name already.
    if (m_fileName.GetCStr() != streamName.GetCStr()) m_fileName = streamName;
    return 1;
}

int VnXmlDocument::GetRecordLine(uint32_t uiIndex) const
{
    return uiIndex < m_aRecordLines.size() ? m_aRecordLines[uiIndex] : 0;
}

int VnXmlDocument::CanWrite(const VnAttribute& element)
{
    struct Frame
    {
        const VnAttribute* pElement;
        uint32_t uiNext;
    };
    std::vector<Frame> stack;
    auto check = [&](const VnAttribute& e) {
        if (!IsWritableName(e.GetName())) {
            VnLog("XML: the element name \"%s\" cannot be written.", e.GetName().GetCStr());
            return false;
        }
        if (stack.size() >= static_cast<size_t>(VN_XML_MAX_DEPTH)) {
            VnLog("XML: the element \"%s\" is nested deeper than %d levels.", e.GetName().GetCStr(), VN_XML_MAX_DEPTH);
            return false;
        }
        return true;
    };
    if (!check(element)) return 0;
    stack.push_back(Frame{&element, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.uiNext >= frame.pElement->GetChildCount()) {
            stack.pop_back();
            continue;
        }
        const VnAttribute* pChild = frame.pElement->GetChild(frame.uiNext++);
        if (!check(*pChild)) return 0;
        stack.push_back(Frame{pChild, 0});
    }
    return 1;
}

void VnXmlDocument::EscapeText(const char* pcText, size_t uiLength, VnString& out)
{
    if (!pcText) return;
    EscapeInto(pcText, uiLength,
               [&out](const char* pc, size_t uiCount) { out += VnString(pc, static_cast<uint32_t>(uiCount)); });
}

int VnXmlDocument::WriteXml(VnStream& stream, const VnAttribute& element)
{
    if (!CanWrite(element)) return 0;
    VnXmlOutput out(stream);
    WriteTree(out, element);
    return out.Flush();
}

int VnAttribute::WriteXml(VnStream& stream) const { return VnXmlDocument::WriteXml(stream, *this); }

int VnXmlDocument::Save(VnStream* pStream)
{
    const bool bWriteRoot = !m_root.GetName().IsEmpty();
    if (bWriteRoot) {
        if (!CanWrite(m_root)) return 0;
    } else if (m_root.GetChildCount() > 0 || !m_root.GetValueText().IsEmpty()) {
        VnLog("XML: \"%s\" has elements under a root without a name; not saved.", m_fileName.GetCStr());
        return 0;
    }

    VnXmlDocumentServices& services = VnSeams::XmlDocuments();
    VnStream* pOpened = nullptr;
    if (!pStream) {
        if (m_fileName.IsEmpty() || !VnSeams::HasXmlDocuments()) return 0;
        pOpened = services.OpenWrite(m_fileName.GetCStr());
        if (!pOpened) {
            VnLog("XML: \"%s\" could not be opened for writing.", m_fileName.GetCStr());
            return 0;
        }
        pStream = pOpened;
    }

    VnHostDateTime date;
    if (!services.GetDate(date)) date = VnHostDateTime();
    VnString dateText;
    VnFormatDateTime(date, dateText);

    int iWritten;
    {
        VnXmlOutput out(*pStream);
        out.Put("<?xml version=\"1.0\"?>\n\n");
        out.Put("<!-- Vornic Xml File Saved On :");
        out.Put(dateText);
        out.Put("  -->\n\n");
        if (bWriteRoot) WriteTree(out, m_root);
        out.Put("<!-- Vornic Xml file EOF -->\n\n");
        iWritten = out.Flush();
    }
    if (!iWritten) {
        VnString name;
        pStream->GetName(name);
        VnLog("XML: writing \"%s\" failed.", name.IsEmpty() ? m_fileName.GetCStr() : name.GetCStr());
    }
    // The services log why a file could not be put in place.
    if (pOpened && !services.CloseWrite(pOpened, iWritten)) iWritten = 0;
    return iWritten;
}
