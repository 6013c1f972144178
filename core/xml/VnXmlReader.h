// The XML reader itself, for the two files that run it: VnXmlParse.cpp with
// any handler, reached through its virtual callbacks, and the document loader
// with its own builder, whose callbacks are called directly (and inlined) on
// every element. Not for other code: use VnXmlParse.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/xml/VnXmlChars.h"
#include "core/xml/VnXmlParse.h"

namespace VnXmlReading
{

// The handler's element and text callbacks as the reader calls them: here
// through the handler's virtual functions.
struct VirtualCalls
{
    // Whether the reader is compiled for a document load (the scratch reused,
    // names handed over in place, plain attributes passed over): here the
    // handler's settings are read as the parse starts.
    static constexpr bool LOADS_DOCUMENT = false;
    VnXmlParseHandler* pHandler;
    int StartElement(VnXmlParseContext* pContext, const char* pcName)
    {
        return pHandler->StartElement(pContext, pcName);
    }
    // The same with the name's length and the input's end.
    int StartElementAt(VnXmlParseContext* pContext, const char* pcName, uint32_t, const unsigned char*)
    {
        return pHandler->StartElement(pContext, pcName);
    }
    int EndElement(VnXmlParseContext* pContext) { return pHandler->EndElement(pContext); }
    int Text(VnXmlParseContext* pContext, const char* pcText, size_t uiLength)
    {
        return pHandler->Text(pContext, pcText, uiLength);
    }
    // The length of the name at pc when the handler can tell it without a scan
    // (0: scan it). pcEnd is the input's end.
    uint32_t GuessNameLength(const unsigned char*, const unsigned char*) { return 0; }
    // A text handed over where it lies in the input (uiCount characters, no zero byte among them),
    // which may be read up to pcReadable (the input's end).
    int TextInPlace(VnXmlParseContext* pContext, const char* pcText, size_t uiCount, const char*)
    {
        return pHandler->Text(pContext, pcText, uiCount + 1);
    }
};

// Marker bytes around the decoded pieces.
constexpr char MARK_ELEMENT = 1;
constexpr char MARK_ATTRIBUTE = 2;
constexpr char MARK_END = 3;

// The first byte in [pc, pcEnd) equal to one of the four stops, or pcEnd. Texts
// and values are long runs of plain bytes: sixteen are tested at a time.
inline const unsigned char* FindStop(const unsigned char* pc, const unsigned char* pcEnd, unsigned char c0,
                                     unsigned char c1, unsigned char c2, unsigned char c3)
{
#if defined(__SSE2__)
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(c0));
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(c1));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(c2));
    const __m128i v3 = _mm_set1_epi8(static_cast<char>(c3));
    while (pcEnd - pc >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)),
                                          _mm_or_si128(_mm_cmpeq_epi8(x, v2), _mm_cmpeq_epi8(x, v3)));
        const unsigned uiMask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (uiMask) return pc + __builtin_ctz(uiMask);
        pc += 16;
    }
#endif
    while (pc < pcEnd && *pc != c0 && *pc != c1 && *pc != c2 && *pc != c3) ++pc;
    return pc;
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes that is not a name character. Name
// characters: letters, digits and ! - . : _ (bytes from 0x80 compare as
// negative and are none of them).
inline unsigned NonNameBytes(__m128i x)
{
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digits =
        _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('!')), _mm_cmpeq_epi8(x, _mm_set1_epi8('-'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')), _mm_cmpeq_epi8(x, _mm_set1_epi8(':'))),
                     _mm_cmpeq_epi8(x, _mm_set1_epi8('_'))));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, digits), marks))) & 0xFFFFu;
}
#endif

// The first byte in [pc, pcEnd) that is not a name character, or pcEnd. Byte
// by byte, four a round with the room for them checked once: the next step
// waits on where a name ends, and the loop's branches are guessed ahead of the
// bytes, where a test of sixteen at once puts its whole chain of steps before
// the answer (names are short).
inline const unsigned char* SkipNameChars(const unsigned char* pc, const unsigned char* pcEnd)
{
    for (;;) {
        if (pcEnd - pc < 4) {
            while (pc < pcEnd && VnXmlIsNameChar(*pc)) ++pc;
            return pc;
        }
        if (!VnXmlIsNameChar(pc[0])) return pc;
        if (!VnXmlIsNameChar(pc[1])) return pc + 1;
        if (!VnXmlIsNameChar(pc[2])) return pc + 2;
        if (!VnXmlIsNameChar(pc[3])) return pc + 3;
        pc += 4;
    }
}

// The set bits of a mask with few of them (line breaks among sixteen bytes);
// the baseline instruction set has no population count.
inline int CountBits(unsigned uiMask)
{
    int iCount = 0;
    for (; uiMask; uiMask &= uiMask - 1) ++iCount;
    return iCount;
}

// The first '<', '&', CR or zero byte in [pc, pcEnd), or pcEnd, with the LFs
// before it added to iLines: a text that only these end is the same decoded
// as written, and holds no zero byte.
inline const unsigned char* FindTextEnd(const unsigned char* pc, const unsigned char* pcEnd, int& iLines)
{
    int iCount = 0;
#if defined(__SSE2__)
    const __m128i vLt = _mm_set1_epi8('<');
    const __m128i vAmp = _mm_set1_epi8('&');
    const __m128i vCr = _mm_set1_epi8('\r');
    const __m128i vLf = _mm_set1_epi8('\n');
    const __m128i vZero = _mm_setzero_si128();
    while (pcEnd - pc >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vLt), _mm_cmpeq_epi8(x, vAmp)),
                                          _mm_or_si128(_mm_cmpeq_epi8(x, vCr), _mm_cmpeq_epi8(x, vZero)));
        const unsigned uiStops = static_cast<unsigned>(_mm_movemask_epi8(hits));
        unsigned uiLf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vLf)));
        if (uiStops) {
            const unsigned uiRun = static_cast<unsigned>(__builtin_ctz(uiStops));
            iLines += iCount + CountBits(uiLf & ((1u << uiRun) - 1u));
            return pc + uiRun;
        }
        iCount += CountBits(uiLf);
        pc += 16;
    }
#endif
    while (pc < pcEnd && *pc != '<' && *pc != '&' && *pc != '\r' && *pc != 0) iCount += *pc++ == '\n';
    iLines += iCount;
    return pc;
}

// The line breaks in [pc, pcEnd) as ReadChar counts them: CR, LF, CR LF and LF CR are one each.
inline int CountLineBreaks(const unsigned char* pc, const unsigned char* pcEnd)
{
    int iLines = 0;
    for (;;) {
        pc = FindStop(pc, pcEnd, '\r', '\n', '\r', '\n');
        if (pc == pcEnd) return iLines;
        const unsigned char c = *pc++;
        ++iLines;
        if (pc < pcEnd && (*pc == '\r' || *pc == '\n') && *pc != c) ++pc;
    }
}

// Open elements are kept in blocks that never move (children point to their
// parents): the first block lives in the reader, deeper levels get theirs on demand.
constexpr int CONTEXT_BLOCK = 32;
static_assert(VN_XML_MAX_DEPTH % CONTEXT_BLOCK == 0, "the depth limit is a whole number of blocks");

template <class Calls>
class VnXmlReader
{
public:
    VnXmlReader(const char* pcText, size_t uiLength, VnXmlParseHandler* pHandler, Calls calls, char* pcScratch,
                size_t uiScratchSize, bool bReuse)
        : m_pHandler(pHandler), m_calls(calls), m_pcOutStart(pcScratch), m_pcOut(pcScratch),
          m_pcOutEnd(pcScratch + uiScratchSize), m_pcOutPeak(pcScratch), m_bReuse(bReuse),
          m_bSkipAttributes(bReuse && pHandler->IgnoresAttributes()),
          m_bNamesInPlace(bReuse && pHandler->TakesNamesInPlace())
    {
        m_in.pcStart = reinterpret_cast<const unsigned char*>(pcText);
        m_in.pcPos = m_in.pcStart;
        m_in.pcEnd = m_in.pcStart + uiLength;
        m_in.iLine = 1;
    }

    int Run(size_t* puiUsed);

private:
    bool AtEnd() const { return m_in.pcPos >= m_in.pcEnd; }
    size_t Remaining() const { return static_cast<size_t>(m_in.pcEnd - m_in.pcPos); }
    bool StartsWith(const char* pcText, size_t uiCount) const
    {
        return Remaining() >= uiCount && std::memcmp(m_in.pcPos, pcText, uiCount) == 0;
    }

    // One character, a line break (CR, LF, CR LF or LF CR) read as one LF and
    // counted; -1 at the end.
    int ReadChar()
    {
        if (AtEnd()) return -1;
        const unsigned char c = *m_in.pcPos++;
        if (c != '\r' && c != '\n') return c;
        ++m_in.iLine;
        if (!AtEnd()) {
            const unsigned char cNext = *m_in.pcPos;
            if ((cNext == '\r' || cNext == '\n') && cNext != c) ++m_in.pcPos;
        }
        return '\n';
    }

    // The blanks between attributes: as a rule one blank, or a line break
    // and an indentation of a few, passed one by one here (cheaper than the
    // general scan for so few); anything else goes to SkipBlanks.
    void SkipHeaderBlanks()
    {
        const unsigned char* pc = m_in.pcPos;
        if (m_in.pcEnd - pc >= 16) {
            const unsigned char* const pcStop = pc + 16;
            int iLines = 0;
            for (; pc < pcStop; ++pc) {
                const unsigned char c = *pc;
                if (c == ' ' || c == '\t') continue;
                if (c == '\n') {
                    ++iLines;
                    continue;
                }
                // A CR (which may pair with an LF before it) is for the general scan.
                if (c == '\r') break;
                m_in.pcPos = pc;
                m_in.iLine += iLines;
                return;
            }
        }
        SkipBlanks();
    }

    void SkipBlanks()
    {
        const unsigned char* pc = m_in.pcPos;
        const unsigned char* const pcEnd = m_in.pcEnd;
        int iLine = m_in.iLine;
        while (pc < pcEnd) {
            // Indentation comes in runs of blanks and tabs: passed sixteen at a time.
#if defined(__SSE2__)
            if (pcEnd - pc >= 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc));
                const __m128i blanks =
                    _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
                const unsigned uiBlanks = static_cast<unsigned>(_mm_movemask_epi8(blanks));
                const unsigned uiLf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
                const unsigned uiCr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
                if (!uiCr) {
                    // Without CRs each LF is one line: line breaks and the
                    // indentation after them are passed in one step.
                    const unsigned uiOther = ~(uiBlanks | uiLf) & 0xFFFFu;
                    if (uiOther) {
                        const unsigned uiRun = static_cast<unsigned>(__builtin_ctz(uiOther));
                        iLine += CountBits(uiLf & ((1u << uiRun) - 1u));
                        pc += uiRun;
                        break;
                    }
                    // A last LF is left for the next step, which sees whether a
                    // CR after it makes the two one line break.
                    const unsigned uiTake = (uiLf & 0x8000u) ? 15 : 16;
                    iLine += CountBits(uiLf & ((1u << uiTake) - 1u));
                    pc += uiTake;
                    continue;
                }
                const unsigned uiOther = ~uiBlanks & 0xFFFFu;
                if (!uiOther) {
                    pc += 16;
                    continue;
                }
                pc += __builtin_ctz(uiOther);
            } else
#endif
            {
                while (pc < pcEnd && (*pc == ' ' || *pc == '\t')) ++pc;
                if (pc == pcEnd) break;
            }
            const unsigned char c = *pc;
            if (c != '\r' && c != '\n') break;
            // A line break (CR, LF, CR LF or LF CR) counts once, as ReadChar reads it.
            ++iLine;
            ++pc;
            if (pc < pcEnd && (*pc == '\r' || *pc == '\n') && *pc != c) ++pc;
        }
        m_in.pcPos = pc;
        m_in.iLine = iLine;
    }

    // Scratch output; false when the buffer is full (reported by the caller).
    bool Put(char c)
    {
        if (m_pcOut >= m_pcOutEnd) return OutOfScratch();
        *m_pcOut++ = c;
        return true;
    }
    bool OutOfScratch()
    {
        if (!m_bOutOfScratch) m_pHandler->SetError(m_in.iLine, "Out of scratch space.");
        m_bOutOfScratch = true;
        return false;
    }

    // Copies the run of bytes at the cursor up to the next cStop, '&' or line
    // break (or the end of the text) into the scratch at once.
    bool CopyPlain(unsigned char cStop)
    {
        const unsigned char* pc = m_in.pcPos;
        const unsigned char* const pcEnd = m_in.pcEnd;
        char* pcOut = m_pcOut;
#if defined(__SSE2__)
        // Sixteen bytes are tested and stored at once; what lies past the stop
        // is scratch that the next piece overwrites.
        const __m128i vStop = _mm_set1_epi8(static_cast<char>(cStop));
        const __m128i vAmp = _mm_set1_epi8('&');
        const __m128i vCr = _mm_set1_epi8('\r');
        const __m128i vLf = _mm_set1_epi8('\n');
        while (pcEnd - pc >= 16 && m_pcOutEnd - pcOut >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pcOut), x);
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vStop), _mm_cmpeq_epi8(x, vAmp)),
                                              _mm_or_si128(_mm_cmpeq_epi8(x, vCr), _mm_cmpeq_epi8(x, vLf)));
            const unsigned uiMask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            if (uiMask) {
                const unsigned uiRun = static_cast<unsigned>(__builtin_ctz(uiMask));
                m_in.pcPos = pc + uiRun;
                m_pcOut = pcOut + uiRun;
                return true;
            }
            pc += 16;
            pcOut += 16;
        }
#endif
        const unsigned char* const pcStop = FindStop(pc, pcEnd, cStop, '&', '\r', '\n');
        const size_t uiCount = static_cast<size_t>(pcStop - pc);
        m_in.pcPos = pc;
        m_pcOut = pcOut;
        if (static_cast<size_t>(m_pcOutEnd - pcOut) < uiCount) return OutOfScratch();
        std::memcpy(pcOut, pc, uiCount);
        m_pcOut = pcOut + uiCount;
        m_in.pcPos = pcStop;
        return true;
    }
    // A name at the cursor, copied and terminated; its start in the scratch.
    const char* ReadName();
    // After '&': decodes one entity into the scratch.
    bool ReadEntity();
    // After '<': a comment, declaration, CDATA section, instruction or element.
    bool ReadMarkup(VnXmlParseContext* pParent);
    // Skips to just after pcEnd (or to the end of the text), counting the lines it passes.
    bool SkipPast(const char* pcEnd, size_t uiEndLength);
    void SkipDoctype();
    bool ReadCData(VnXmlParseContext* pParent);
    [[gnu::always_inline]] inline bool OpenElement(VnXmlParseContext* pParent);
    [[gnu::always_inline]] inline bool ReadAttribute(VnXmlParseContext* pContext);
    // The same out of line. A document load reads an element's start inline in
    // the content's step and reads few attributes in full (it passes over plain
    // ones): its attributes are read out of line. Other parses read each
    // attribute in full: their attributes are read inline in the element's
    // start, which is out of line.
    [[gnu::noinline]] bool OpenElementApart(VnXmlParseContext* pParent) { return OpenElement(pParent); }
    [[gnu::noinline]] bool ReadAttributeApart(VnXmlParseContext* pContext) { return ReadAttribute(pContext); }
    // The rest of an element's start after its name (attributes, "/>" or ">"),
    // out of line for parses that read attributes in full.
    [[gnu::always_inline]] inline bool ReadHeader(VnXmlParseContext* pContext, int iLine, const char* pcName,
                                                  int iNameLength);
    [[gnu::noinline]] bool ReadHeaderApart(VnXmlParseContext* pContext, int iLine, const char* pcName, int iNameLength)
    {
        return ReadHeader(pContext, iLine, pcName, iNameLength);
    }
    // Passes over an attribute that needs no decoding (name, '=', a quoted
    // value without entity or line break); false, having moved nothing, for
    // any other, which ReadAttribute then reads and reports as usual.
    [[gnu::always_inline]] inline bool SkipPlainAttribute();
    // One step inside the content of the innermost open element.
    [[gnu::always_inline]] inline bool ContentStep();
    [[gnu::always_inline]] inline bool ReadText(VnXmlParseContext* pContext);
    void Close(VnXmlParseContext* pContext)
    {
        m_calls.EndElement(pContext);
        --m_iDepth;
        m_pInnermost = pContext->pParent;
        // The element's marker sits right before its name (a name left in
        // the text took no scratch).
        if (!NamesInPlace()) Rewind(m_pcOutStart + (pContext->pcName - 1 - m_pcOutStart));
    }
    // When the scratch is reused, what the handler has been given is dropped.
    void Rewind(char* pcTo)
    {
        if (!Reuse()) return;
        if (m_pcOut > m_pcOutPeak) m_pcOutPeak = m_pcOut;
        m_pcOut = pcTo;
    }

    VnXmlParseHandler* m_pHandler;
    Calls m_calls;
    VnXmlInputCursor m_in;
    char* m_pcOutStart;
    char* m_pcOut;
    char* m_pcOutEnd;
    char* m_pcOutPeak; // the most in use at once (the scratch reused)
    bool m_bReuse;
    bool m_bSkipAttributes; // the handler drops attributes and nothing decoded is kept
    bool m_bNamesInPlace;   // element names are handed over in the text, not copied
    // The same, known when the reader is compiled for a document load.
    bool Reuse() const { return Calls::LOADS_DOCUMENT || m_bReuse; }
    bool SkipAttributes() const { return Calls::LOADS_DOCUMENT || m_bSkipAttributes; }
    bool NamesInPlace() const { return Calls::LOADS_DOCUMENT || m_bNamesInPlace; }
    bool m_bOutOfScratch = false;
    // The open elements, innermost last.
    VnXmlParseContext* ContextAt(int iDepth)
    {
        if (iDepth < CONTEXT_BLOCK) return &m_aFirstContexts.a[iDepth];
        return &m_pMoreContexts[iDepth / CONTEXT_BLOCK][iDepth % CONTEXT_BLOCK];
    }
    // Each context is set whole when its level opens: the first block is left
    // unset until then (most documents are shallow and short).
    union FirstContexts
    {
        FirstContexts() {}
        VnXmlParseContext a[CONTEXT_BLOCK];
    } m_aFirstContexts;
    // The blocks of deeper levels, made when a document first goes that deep.
    std::unique_ptr<std::unique_ptr<VnXmlParseContext[]>[]> m_pMoreContexts;
    int m_iDepth = 0;
    int m_iContextsSet = 0;                    // the levels whose contexts hold their handler, input and parent
    VnXmlParseContext* m_pInnermost = nullptr; // the context at m_iDepth - 1
};

template <class Calls>
const char* VnXmlReader<Calls>::ReadName()
{
    char* const pcName = m_pcOut;
    const unsigned char* pc = m_in.pcPos;
    const unsigned char* const pcEnd = m_in.pcEnd;
    char* pcOut = m_pcOut;
#if defined(__SSE2__)
    // Sixteen bytes are tested and stored at once (what lies past the name's
    // end is scratch that its terminator and the next piece overwrite).
    while (pcEnd - pc >= 16 && m_pcOutEnd - pcOut >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcOut), x);
        const unsigned uiOther = NonNameBytes(x);
        if (uiOther) {
            const unsigned uiRun = static_cast<unsigned>(__builtin_ctz(uiOther));
            pc += uiRun;
            pcOut += uiRun;
            *pcOut++ = 0;
            m_pcOut = pcOut;
            m_in.pcPos = pc;
            return pcName;
        }
        pc += 16;
        pcOut += 16;
    }
#endif
    // Names are short: copied while they are scanned, the room checked once
    // when the rest of the text fits.
    if (static_cast<size_t>(m_pcOutEnd - pcOut) > static_cast<size_t>(pcEnd - pc)) {
        while (pc < pcEnd && VnXmlIsNameChar(*pc)) *pcOut++ = static_cast<char>(*pc++);
    } else {
        while (pc < pcEnd && VnXmlIsNameChar(*pc)) {
            if (pcOut == m_pcOutEnd) {
                OutOfScratch();
                return nullptr;
            }
            *pcOut++ = static_cast<char>(*pc++);
        }
        if (pcOut == m_pcOutEnd) {
            OutOfScratch();
            return nullptr;
        }
    }
    *pcOut++ = 0;
    m_pcOut = pcOut;
    m_in.pcPos = pc;
    return pcName;
}

template <class Calls>
bool VnXmlReader<Calls>::ReadEntity()
{
    struct Named
    {
        const char* pcName;
        size_t uiLength;
        char c;
    };
    static const Named s_aNamed[] = {
        {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"gt;", 3, '>'}, {"lt;", 3, '<'}, {"quot;", 5, '"'},
    };
    for (const Named& named : s_aNamed) {
        if (StartsWith(named.pcName, named.uiLength)) {
            m_in.pcPos += named.uiLength;
            return Put(named.c);
        }
    }
    if (AtEnd() || *m_in.pcPos != '#') {
        m_pHandler->SetError(m_in.iLine, "Invalid quoted character.");
        return false;
    }
    ++m_in.pcPos;
    bool bHex = false;
    if (!AtEnd() && *m_in.pcPos == 'x') {
        bHex = true;
        ++m_in.pcPos;
    }
    if (AtEnd()) {
        m_pHandler->SetError(m_in.iLine, "End of file in quoted character.");
        return false;
    }
    uint32_t uiValue = 0;
    int iDigits = 0;
    while (!AtEnd()) {
        const unsigned char c = *m_in.pcPos;
        uint32_t uiDigit;
        if (c >= '0' && c <= '9') {
            uiDigit = c - '0';
        } else if (bHex && c >= 'a' && c <= 'f') {
            uiDigit = c - 'a' + 10;
        } else if (bHex && c >= 'A' && c <= 'F') {
            uiDigit = c - 'A' + 10;
        } else {
            break;
        }
        // Saturates: anything this large is refused below anyway.
        if (uiValue < 0x1000000u) uiValue = uiValue * (bHex ? 16 : 10) + uiDigit;
        ++iDigits;
        ++m_in.pcPos;
    }
    if (AtEnd()) {
        m_pHandler->SetError(m_in.iLine, "End of file in quoted character.");
        return false;
    }
    // A reference must name one byte of text: a zero byte would cut the text
    // short, and a larger number does not fit the engine's 8-bit texts.
    if (iDigits == 0 || *m_in.pcPos != ';' || uiValue == 0 || uiValue > 255) {
        m_pHandler->SetError(m_in.iLine, "Invalid quoted character.");
        return false;
    }
    ++m_in.pcPos;
    return Put(static_cast<char>(uiValue));
}

template <class Calls>
bool VnXmlReader<Calls>::SkipPast(const char* pcEnd, size_t uiEndLength)
{
    const unsigned char* pc = m_in.pcPos;
    while (static_cast<size_t>(m_in.pcEnd - pc) >= uiEndLength) {
        const void* pFound = std::memchr(pc, pcEnd[0], static_cast<size_t>(m_in.pcEnd - pc));
        if (!pFound) break;
        pc = static_cast<const unsigned char*>(pFound);
        if (static_cast<size_t>(m_in.pcEnd - pc) < uiEndLength) break;
        if (std::memcmp(pc, pcEnd, uiEndLength) == 0) {
            m_in.iLine += CountLineBreaks(m_in.pcPos, pc);
            m_in.pcPos = pc + uiEndLength;
            return true;
        }
        ++pc;
    }
    m_in.iLine += CountLineBreaks(m_in.pcPos, m_in.pcEnd);
    m_in.pcPos = m_in.pcEnd;
    return false;
}

// A '>' inside a quoted identifier or inside the internal subset ("[...]", whose
// declarations, comments and quoted values hold '>' of their own) does not end the
// declaration; stopping there would read the rest of the subset as document text.
template <class Calls>
void VnXmlReader<Calls>::SkipDoctype()
{
    const unsigned char* pc = m_in.pcPos;
    const unsigned char* const pcEnd = m_in.pcEnd;
    bool bInSubset = false;
    while (pc < pcEnd) {
        const unsigned char c = *pc;
        if (c == '"' || c == '\'') {
            const void* pClose = std::memchr(pc + 1, c, static_cast<size_t>(pcEnd - pc - 1));
            pc = pClose ? static_cast<const unsigned char*>(pClose) + 1 : pcEnd;
        } else if (bInSubset && c == '<' && pcEnd - pc >= 4 && std::memcmp(pc, "<!--", 4) == 0) {
            m_in.iLine += CountLineBreaks(m_in.pcPos, pc);
            m_in.pcPos = pc + 4;
            if (!SkipPast("-->", 3)) return;
            pc = m_in.pcPos;
        } else if (bInSubset && c == '<' && pcEnd - pc >= 2 && pc[1] == '?') {
            m_in.iLine += CountLineBreaks(m_in.pcPos, pc);
            m_in.pcPos = pc + 2;
            if (!SkipPast("?>", 2)) return;
            pc = m_in.pcPos;
        } else if (c == '[' && !bInSubset) {
            bInSubset = true;
            ++pc;
        } else if (c == ']' && bInSubset) {
            bInSubset = false;
            ++pc;
        } else if (c == '>' && !bInSubset) {
            m_in.iLine += CountLineBreaks(m_in.pcPos, pc);
            m_in.pcPos = pc + 1;
            return;
        } else {
            ++pc;
        }
    }
    m_in.iLine += CountLineBreaks(m_in.pcPos, pcEnd);
    m_in.pcPos = pcEnd;
}

template <class Calls>
bool VnXmlReader<Calls>::ReadCData(VnXmlParseContext* pParent)
{
    const int iLine = m_in.iLine;
    char* pcText = m_pcOut;
    size_t uiCount = 0;
    for (;;) {
        if (StartsWith("]]>", 3)) {
            m_in.pcPos += 3;
            break;
        }
        if (AtEnd()) {
            m_pHandler->SetError(iLine, "End of file in CDATA section.");
            return false;
        }
        if (!Put(static_cast<char>(ReadChar()))) return false;
        ++uiCount;
    }
    if (!Put(0)) return false;
    m_calls.Text(pParent, pcText, uiCount + 1);
    Rewind(pcText);
    return true;
}

template <class Calls>
bool VnXmlReader<Calls>::ReadMarkup(VnXmlParseContext* pParent)
{
    const int iLine = m_in.iLine;
    // Elements are the rule: the other forms all begin with '!' or '?'.
    const unsigned char cFirst = AtEnd() ? 0 : *m_in.pcPos;
    if (cFirst != '!' && cFirst != '?') return OpenElementApart(pParent);
    if (StartsWith("!--", 3)) {
        m_in.pcPos += 3;
        if (SkipPast("-->", 3)) return true;
        m_pHandler->SetError(iLine, "End of file in comment.");
        return false;
    }
    if (StartsWith("!DOCTYPE", 8)) {
        m_in.pcPos += 8;
        SkipDoctype(); // an unterminated declaration takes the rest of the text
        return true;
    }
    if (StartsWith("?xml", 4)) {
        m_in.pcPos += 4;
        if (SkipPast("?>", 2)) return true;
        m_pHandler->SetError(iLine, "End of file in XML declaration.");
        return false;
    }
    if (StartsWith("![CDATA[", 8)) {
        m_in.pcPos += 8;
        return ReadCData(pParent);
    }
    if (StartsWith("?", 1)) {
        m_in.pcPos += 1;
        if (SkipPast("?>", 2)) return true;
        m_pHandler->SetError(iLine, "End of file in <?...?>.");
        return false;
    }
    return OpenElementApart(pParent);
}

template <class Calls>
bool VnXmlReader<Calls>::OpenElement(VnXmlParseContext* pParent)
{
    const char* pcName;
    uint32_t uiNameLength;
    if (NamesInPlace()) {
        pcName = reinterpret_cast<const char*>(m_in.pcPos);
        // A document repeats its records: the handler may know the name coming.
        const uint32_t uiGuess = m_calls.GuessNameLength(m_in.pcPos, m_in.pcEnd);
        if (uiGuess) {
            m_in.pcPos += uiGuess;
            uiNameLength = uiGuess;
        } else {
            m_in.pcPos = SkipNameChars(m_in.pcPos, m_in.pcEnd);
            uiNameLength = static_cast<uint32_t>(reinterpret_cast<const char*>(m_in.pcPos) - pcName);
        }
    } else {
        if (!Put(MARK_ELEMENT)) return false;
        pcName = ReadName();
        if (!pcName) return false;
        uiNameLength = static_cast<uint32_t>(m_pcOut - pcName - 1);
    }
    const int iNameLength = static_cast<int>(uiNameLength);
    const int iLine = m_in.iLine;
    if (m_iDepth >= VN_XML_MAX_DEPTH) {
        m_pHandler->SetError(iLine, "Node \"%.*s\" nested too deeply.", iNameLength, pcName);
        return false;
    }
    if (m_iDepth >= CONTEXT_BLOCK && m_iDepth % CONTEXT_BLOCK == 0) {
        if (!m_pMoreContexts)
            m_pMoreContexts.reset(new std::unique_ptr<VnXmlParseContext[]>[VN_XML_MAX_DEPTH / CONTEXT_BLOCK]);
        if (!m_pMoreContexts[m_iDepth / CONTEXT_BLOCK])
            m_pMoreContexts[m_iDepth / CONTEXT_BLOCK].reset(new VnXmlParseContext[CONTEXT_BLOCK]);
    }
    VnXmlParseContext* pContext = ContextAt(m_iDepth++);
    m_pInnermost = pContext;
    // A document load's builder sets only its own word: a level's context
    // keeps its handler, input and parent (the level above) from the first
    // element opened there.
    if (!Calls::LOADS_DOCUMENT || m_iDepth > m_iContextsSet) {
        *pContext = VnXmlParseContext();
        pContext->pHandler = m_pHandler;
        pContext->pInput = &m_in;
        pContext->pParent = pParent;
        m_iContextsSet = m_iDepth;
    }
    pContext->pcName = pcName;
    pContext->iLine = iLine;
    pContext->uiNameLength = uiNameLength;
    m_calls.StartElementAt(pContext, pcName, uiNameLength, m_in.pcEnd);
    // Most headers end right after the name.
    if (!AtEnd() && *m_in.pcPos == '>') {
        ++m_in.pcPos;
        // The element stays open; its content is read by ContentStep.
        return NamesInPlace() || Put(0);
    }
    return Calls::LOADS_DOCUMENT ? ReadHeader(pContext, iLine, pcName, iNameLength)
                                 : ReadHeaderApart(pContext, iLine, pcName, iNameLength);
}

template <class Calls>
bool VnXmlReader<Calls>::ReadHeader(VnXmlParseContext* pContext, int iLine, const char* pcName, int iNameLength)
{
    for (;;) {
        if (!AtEnd() && VnXmlIsBlank(*m_in.pcPos)) SkipHeaderBlanks();
        if (AtEnd()) {
            m_pHandler->SetError(iLine, "End of file in node \"%.*s\" header.", iNameLength, pcName);
            return false;
        }
        const unsigned char c = *m_in.pcPos;
        if (c == '/' && Remaining() >= 2 && m_in.pcPos[1] == '>') {
            m_in.pcPos += 2;
            if (!NamesInPlace() && (!Put(0) || !Put(MARK_END))) return false;
            Close(pContext);
            return true;
        }
        if (c == '>') {
            ++m_in.pcPos;
            return NamesInPlace() || Put(0);
        }
        // An attribute the handler drops and that needs no decoding is passed
        // here; any other is read (and checked) by ReadAttribute.
        if (SkipAttributes() && SkipPlainAttribute()) continue;
        if (!(Calls::LOADS_DOCUMENT ? ReadAttributeApart(pContext) : ReadAttribute(pContext))) return false;
    }
}

template <class Calls>
bool VnXmlReader<Calls>::SkipPlainAttribute()
{
    const unsigned char* pc = m_in.pcPos;
    const unsigned char* const pcEnd = m_in.pcEnd;
    const unsigned char* const pcName = pc;
    pc = SkipNameChars(pc, pcEnd);
    if (pc == pcName || pcEnd - pc < 2 || pc[0] != '=' || (pc[1] != '"' && pc[1] != '\'')) return false;
    const unsigned char cQuote = pc[1];
    const unsigned char* const pcStop = FindStop(pc + 2, pcEnd, cQuote, '&', '\r', '\n');
    if (pcStop == pcEnd || *pcStop != cQuote) return false;
    m_in.pcPos = pcStop + 1;
    return true;
}

template <class Calls>
bool VnXmlReader<Calls>::ReadAttribute(VnXmlParseContext* pContext)
{
    char* const pcMark = m_pcOut;
    if (!Put(MARK_ATTRIBUTE)) return false;
    const int iLine = m_in.iLine;
    const char* pcName = ReadName();
    if (!pcName) return false;
    if (AtEnd()) {
        m_pHandler->SetError(iLine, "End of file looking for '=' in attribute \"%s\".", pcName);
        return false;
    }
    if (*m_in.pcPos != '=') {
        m_pHandler->SetError(iLine, "Attribute \"%s\" name was not followed by =.", pcName);
        return false;
    }
    ++m_in.pcPos;
    if (AtEnd()) {
        m_pHandler->SetError(iLine, "End of file looking for ' or \" in attribute \"%s\".", pcName);
        return false;
    }
    const unsigned char cQuote = *m_in.pcPos;
    if (cQuote != '"' && cQuote != '\'') {
        m_pHandler->SetError(iLine, "Attribute \"%s\" value not enclosed by ' or \".", pcName);
        return false;
    }
    ++m_in.pcPos;
    const char* pcValue = m_pcOut;
    for (;;) {
        if (!CopyPlain(cQuote)) return false;
        if (AtEnd()) {
            m_pHandler->SetError(iLine, "End of file in attribute \"%s\" value.", pcName);
            return false;
        }
        const unsigned char c = *m_in.pcPos;
        if (c == cQuote) {
            ++m_in.pcPos;
            break;
        }
        if (c == '&') {
            ++m_in.pcPos;
            if (!ReadEntity()) return false;
        } else if (!Put(static_cast<char>(ReadChar()))) {
            return false;
        }
    }
    if (!Put(0)) return false;
    m_pHandler->Attribute(pContext, pcName, pcValue);
    Rewind(pcMark);
    return true;
}

template <class Calls>
bool VnXmlReader<Calls>::ReadText(VnXmlParseContext* pContext)
{
    char* pcText = m_pcOut;
    // The leading blanks belong to the text, unless nothing else follows them
    // (the indentation between tags): skipped first without copying, and
    // read again only when text follows.
    // (Position and line are kept apart: copying the whole cursor right after
    // its fields were written stalls the load.)
    const unsigned char* const pcBlanks = m_in.pcPos;
    if (*pcBlanks == '\n') {
        // As a rule one line break and an indentation of blanks before the
        // next tag: passed here without the general scan.
        // The blanks sixteen at a time while as many remain, then one by one.
        const unsigned char* pc = pcBlanks + 1;
        const __m128i vBlank = _mm_set1_epi8(' ');
        uint32_t uiOther = 0;
        while (!uiOther && m_in.pcEnd - pc >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pc));
            uiOther = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vBlank))) & 0xFFFFu;
            pc += uiOther ? static_cast<unsigned>(__builtin_ctz(uiOther)) : 16u;
        }
        if (!uiOther)
            while (pc < m_in.pcEnd && *pc == ' ') ++pc;
        if (pc < m_in.pcEnd && *pc == '<') {
            m_in.pcPos = pc;
            ++m_in.iLine;
            return true;
        }
    }
    if (VnXmlIsBlank(*pcBlanks)) {
        const int iBlanksLine = m_in.iLine;
        SkipBlanks();
        if (AtEnd() || *m_in.pcPos == '<') return true;
        m_in.pcPos = pcBlanks;
        m_in.iLine = iBlanksLine;
    }
    if (Reuse()) {
        // A text in which nothing is decoded (no entity or CR: an LF reads as
        // itself) is handed over where it lies, not copied.
        int iLine = m_in.iLine;
        const unsigned char* const pcStop = FindTextEnd(m_in.pcPos, m_in.pcEnd, iLine);
        if (pcStop == m_in.pcEnd || *pcStop == '<') {
            const size_t uiCount = static_cast<size_t>(pcStop - m_in.pcPos);
            m_calls.TextInPlace(pContext, reinterpret_cast<const char*>(m_in.pcPos), uiCount,
                                reinterpret_cast<const char*>(m_in.pcEnd));
            m_in.pcPos = pcStop;
            m_in.iLine = iLine;
            return true;
        }
    }
    for (;;) {
        if (!CopyPlain('<')) return false;
        if (AtEnd()) break;
        const unsigned char c = *m_in.pcPos;
        if (c == '<') break;
        if (c == '&') {
            ++m_in.pcPos;
            if (!ReadEntity()) return false;
            continue;
        }
        if (!Put(static_cast<char>(ReadChar()))) return false; // a line break
    }
    const size_t uiCount = static_cast<size_t>(m_pcOut - pcText);
    if (!Put(0)) return false;
    m_calls.Text(pContext, pcText, uiCount + 1);
    Rewind(pcText);
    return true;
}

template <class Calls>
bool VnXmlReader<Calls>::ContentStep()
{
    VnXmlParseContext* pContext = m_pInnermost;
    if (AtEnd()) {
        // A file cut off inside an element is not a whole document.
        m_pHandler->SetError(pContext->iLine, "End of file in node \"%.*s\".", static_cast<int>(pContext->uiNameLength),
                             pContext->pcName);
        return false;
    }
    if (*m_in.pcPos != '<') {
        // A text (or the blanks between tags) ends at a tag or at the end:
        // the tag is read in the same step.
        if (!ReadText(pContext)) return false;
        if (AtEnd()) return true;
    }
    if (Remaining() >= 2 && m_in.pcPos[1] == '/') {
        const int iLine = m_in.iLine;
#if defined(__SSE2__)
        // As a rule the tag repeats the open element's name: sixteen bytes are
        // compared with it at once (a name holds no line break to count).
        const uint32_t uiName = pContext->uiNameLength;
        // (A name left in the text lies before the cursor, so sixteen bytes of it can be read.)
        const char* const pcNameRoom = NamesInPlace() ? reinterpret_cast<const char*>(m_in.pcEnd) : m_pcOutEnd;
        if (uiName < 16 && Remaining() >= 18 && (NamesInPlace() || pcNameRoom - pContext->pcName >= 16)) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_in.pcPos + 2));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pContext->pcName));
            const unsigned uiSame = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
            const unsigned uiWant = (1u << uiName) - 1u;
            if ((uiSame & uiWant) == uiWant && m_in.pcPos[2 + uiName] == '>') {
                m_in.pcPos += 3 + uiName;
                if (!NamesInPlace() && !Put(MARK_END)) return false;
                Close(pContext);
                return true;
            }
        }
#endif
        m_in.pcPos += 2;
        // The name and '>' as a rule; line breaks inside the tag are read one by one.
        m_in.pcPos = FindStop(m_in.pcPos, m_in.pcEnd, '>', '\r', '\n', '>');
        for (;;) {
            const int c = ReadChar();
            if (c < 0) {
                m_pHandler->SetError(iLine, "End of file in closing tag.");
                return false;
            }
            if (c == '>') break;
        }
        if (!NamesInPlace() && !Put(MARK_END)) return false;
        Close(pContext);
        return true;
    }
    ++m_in.pcPos;
    // An element as a rule: the other forms begin with '!' or '?'.
    if (!AtEnd() && *m_in.pcPos != '!' && *m_in.pcPos != '?') return OpenElement(pContext);
    return ReadMarkup(pContext);
}

template <class Calls>
int VnXmlReader<Calls>::Run(size_t* puiUsed)
{
    if (puiUsed) *puiUsed = 0;
    if (Remaining() > 2 && std::memcmp(m_in.pcPos, "\xEF\xBB\xBF", 3) == 0) m_in.pcPos += 3;
    for (;;) {
        if (m_iDepth > 0) {
            if (!ContentStep()) return 0;
            continue;
        }
        SkipBlanks();
        if (AtEnd()) break;
        const int iLine = m_in.iLine;
        if (ReadChar() != '<') {
            m_pHandler->SetError(iLine, "Bad XML.");
            return 0;
        }
        if (!ReadMarkup(nullptr)) return 0;
    }
    if (m_pcOut > m_pcOutPeak) m_pcOutPeak = m_pcOut;
    if (puiUsed) *puiUsed = static_cast<size_t>(m_pcOutPeak - m_pcOutStart);
    return 1;
}

// Parses the text (see VnXmlParse and VnXmlParseReusingScratch), the
// handler's element and text callbacks reached through calls.
template <class Calls>
int Parse(const char* pcText, size_t uiLength, VnXmlParseHandler* pHandler, Calls calls, char* pcScratch,
          size_t uiScratchSize, size_t* puiUsed, bool bReuse)
{
    if (puiUsed) *puiUsed = 0;
    if (!pHandler) return 0;
    if (!pcText) uiLength = 0;
    if (!pcScratch) uiScratchSize = 0;
    VnXmlReader<Calls> reader(pcText ? pcText : "", uiLength, pHandler, calls, pcScratch, uiScratchSize, bReuse);
    return reader.Run(puiUsed);
}

} // namespace VnXmlReading
