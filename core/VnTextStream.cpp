/*
 * Wraps another stream and translates line breaks on the way through. Reading turns CR, LF, CR LF
 * and LF CR into a single '\n'; writing turns '\n' into the line end chosen at construction. Byte
 * counts are those of the inner stream, not of the translated text, which is why the exact
 * variants are overridden. Without an inner stream the calls fail or report a size of 0.
 */
#include "core/VnTextStream.h"

namespace {

bool IsLineBreak(unsigned char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

// Takes ownership of pInner, which the destructor deletes, and copies its name at this moment.
VnTextStream::VnTextStream(VnStream* pInner, int iLineEndMode) : VnStream(nullptr), m_pInner(pInner)
{
    if (pInner) {
        VnString name;
        pInner->GetName(name);
        SetName(name);
    }
    switch (iLineEndMode) {
    case VN_LINE_END_LF:
        m_acLineEnd[0] = '\n';
        m_acLineEnd[1] = 0;
        break;
    case VN_LINE_END_CR:
        m_acLineEnd[0] = '\r';
        m_acLineEnd[1] = 0;
        break;
    // A zero in the second place means there is no second byte, so this mode writes exactly one
    // zero byte per break.
    case VN_LINE_END_ZERO:
        m_acLineEnd[0] = 0;
        m_acLineEnd[1] = 0;
        break;
    default:
        m_acLineEnd[0] = '\r';
        m_acLineEnd[1] = '\n';
        break;
    }
}

VnTextStream::~VnTextStream()
{
    delete m_pInner;
}

int VnTextStream::Read(size_t uiCount, void* pBuffer, size_t* puiRead)
{
    // Counts bytes taken from the inner stream. Reading 3 characters from a, CR, LF, b stores a,
    // '\n', b and reports 4.
    size_t uiConsumed = 0;
    int iResult = 1;
    unsigned char* pcOut = static_cast<unsigned char*>(pBuffer);
    if (!m_pInner) iResult = 0;
    for (size_t i = 0; iResult && i < uiCount; ++i) {
        unsigned char c = 0;
        if (!m_pInner->ReadExact(1, &c)) {
            iResult = 0;
            break;
        }
        ++uiConsumed;
        if (!IsLineBreak(c)) {
            pcOut[i] = c;
            continue;
        }
        pcOut[i] = '\n';
        // Look ahead for the other half of a CR LF or LF CR pair. The end of the
        // data right after a line break is not a failure: the break is complete.
        unsigned char cNext = 0;
        size_t uiGot = 0;
        if (!m_pInner->Read(1, &cNext, &uiGot)) {
            iResult = 0;
            break;
        }
        if (uiGot == 0) continue;
        // Only two different break bytes form a pair. CR CR stays two breaks, so the second byte
        // is put back for the next pass.
        if (IsLineBreak(cNext) && cNext != c) {
            ++uiConsumed;
        } else {
            m_pInner->StepBack();
        }
    }
    if (puiRead) *puiRead = uiConsumed;
    return iResult;
}

int VnTextStream::Write(size_t uiCount, const void* pBuffer, size_t* puiWritten)
{
    size_t uiWritten = 0;
    if (puiWritten) *puiWritten = 0;
    if (!m_pInner) return 0;
    const unsigned char* pcIn = static_cast<const unsigned char*>(pBuffer);
    // Translated bytes are gathered and written in pieces.
    unsigned char acBuffer[512];
    size_t uiFill = 0;
    auto flush = [&]() -> bool {
        size_t uiDone = 0;
        const int iOk = m_pInner->Write(uiFill, acBuffer, &uiDone);
        uiWritten += uiDone;
        const bool bOk = iOk && uiDone == uiFill;
        uiFill = 0;
        return bOk;
    };
    for (size_t i = 0; i < uiCount; ++i) {
        // One input byte can become two, so the buffer is emptied once fewer than two places are
        // left, at a fill of 511.
        if (uiFill + 2 > sizeof(acBuffer) && !flush()) {
            if (puiWritten) *puiWritten = uiWritten;
            return 0;
        }
        if (pcIn[i] == '\n') {
            acBuffer[uiFill++] = static_cast<unsigned char>(m_acLineEnd[0]);
            if (m_acLineEnd[1]) acBuffer[uiFill++] = static_cast<unsigned char>(m_acLineEnd[1]);
        } else {
            acBuffer[uiFill++] = pcIn[i];
        }
    }
    // With nothing gathered the inner stream is not called, and an empty write succeeds.
    const bool bOk = uiFill == 0 || flush();
    if (puiWritten) *puiWritten = uiWritten;
    return bOk ? 1 : 0;
}

int64_t VnTextStream::GetSize()
{
    return m_pInner ? m_pInner->GetSize() : 0;
}

int VnTextStream::VPrintf(const char* pcFormat, va_list args)
{
    return m_pInner ? m_pInner->VPrintf(pcFormat, args) : -1;
}

int VnTextStream::GetChar()
{
    if (!m_pInner) return -1;
    const int c = m_pInner->GetChar();
    if (c < 0) return -1;
    if (!IsLineBreak(static_cast<unsigned char>(c))) return c;
    // Same pairing rule as in Read: a second, different break byte is swallowed, anything else is
    // put back.
    const int cNext = m_pInner->GetChar();
    if (cNext < 0) return '\n';
    if (IsLineBreak(static_cast<unsigned char>(cNext)) && cNext != c) return '\n';
    m_pInner->StepBack();
    return '\n';
}

int VnTextStream::StepBack()
{
    return m_pInner ? m_pInner->StepBack() : 0;
}

intptr_t VnTextStream::GetHandle()
{
    return m_pInner ? m_pInner->GetHandle() : -1;
}

// The count is not compared with uiCount, because a collapsed pair makes it larger than the number
// of characters stored. Read itself returns 0 when it cannot fill the request.
int VnTextStream::ReadExact(size_t uiCount, void* pBuffer)
{
    size_t uiScratch = 0;
    return Read(uiCount, pBuffer, &uiScratch);
}

// As with ReadExact, the written count may exceed uiCount: one '\n' written as CR LF counts 2.
int VnTextStream::WriteExact(size_t uiCount, const void* pBuffer)
{
    size_t uiScratch = 0;
    return Write(uiCount, pBuffer, &uiScratch);
}
