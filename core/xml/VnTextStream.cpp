#include "core/xml/VnTextStream.h"

namespace
{

bool IsLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

} // namespace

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

VnTextStream::~VnTextStream() { delete m_pInner; }

int VnTextStream::Read(size_t uiCount, void* pBuffer, size_t* puiRead)
{
    size_t uiConsumed = 0;
    size_t uiProduced = 0;
    int iResult = m_pInner ? 1 : 0;
    unsigned char* pcOut = static_cast<unsigned char*>(pBuffer);
    // The inner stream is read in pieces no larger than the characters still
    // wanted: every character takes at least one byte, so nothing is read
    // beyond what this call consumes.
    unsigned char acChunk[4096];
    while (iResult && uiProduced < uiCount) {
        const size_t uiWant = uiCount - uiProduced < sizeof(acChunk) ? uiCount - uiProduced : sizeof(acChunk);
        size_t uiGot = 0;
        if (!m_pInner->Read(uiWant, acChunk, &uiGot)) {
            iResult = 0;
            break;
        }
        size_t i = 0;
        while (i < uiGot) {
            const unsigned char c = acChunk[i++];
            ++uiConsumed;
            if (!IsLineBreak(c)) {
                pcOut[uiProduced++] = c;
                continue;
            }
            pcOut[uiProduced++] = '\n';
            // The other half of a CR LF or LF CR pair is consumed with the first.
            if (i < uiGot) {
                if (IsLineBreak(acChunk[i]) && acChunk[i] != c) {
                    ++i;
                    ++uiConsumed;
                }
                continue;
            }
            // A break that ends the piece looks one byte ahead. The end of the
            // data right after a line break is not a failure: the break is complete.
            unsigned char cNext = 0;
            size_t uiNext = 0;
            if (!m_pInner->Read(1, &cNext, &uiNext)) {
                iResult = 0;
                break;
            }
            if (uiNext == 0) continue;
            if (IsLineBreak(cNext) && cNext != c) {
                ++uiConsumed;
            } else {
                m_pInner->StepBack();
            }
        }
        if (uiGot < uiWant) iResult = 0; // the data ended before the count was read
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
    const bool bOk = uiFill == 0 || flush();
    if (puiWritten) *puiWritten = uiWritten;
    return bOk ? 1 : 0;
}

int64_t VnTextStream::GetSize() { return m_pInner ? m_pInner->GetSize() : 0; }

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
    const int cNext = m_pInner->GetChar();
    if (cNext < 0) return '\n';
    if (IsLineBreak(static_cast<unsigned char>(cNext)) && cNext != c) return '\n';
    m_pInner->StepBack();
    return '\n';
}

int VnTextStream::StepBack() { return m_pInner ? m_pInner->StepBack() : 0; }

intptr_t VnTextStream::GetHandle() { return m_pInner ? m_pInner->GetHandle() : -1; }

int VnTextStream::ReadExact(size_t uiCount, void* pBuffer)
{
    size_t uiScratch = 0;
    return Read(uiCount, pBuffer, &uiScratch);
}

int VnTextStream::WriteExact(size_t uiCount, const void* pBuffer)
{
    size_t uiScratch = 0;
    return Write(uiCount, pBuffer, &uiScratch);
}
