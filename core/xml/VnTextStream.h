// A stream that wraps another and translates line breaks: CR, LF, CR LF and
// LF CR all read as one LF; an LF is written as the pair of the line-end mode.
// Formatted writes go to the inner stream untranslated.
#pragma once

#include "core/xml/VnStream.h"

enum VnLineEndMode : int
{
    VN_LINE_END_CRLF = 0,
    VN_LINE_END_LF = 1,
    VN_LINE_END_CR = 2,
    VN_LINE_END_ZERO = 3, // a single zero byte per line feed
};

class VnTextStream : public VnStream
{
public:
    // Takes ownership of the inner stream (deleted with this one).
    VnTextStream(VnStream* pInner, int iLineEndMode);
    ~VnTextStream() override;

    // Positioning is not supported through the translation.
    int64_t Tell() override { return 0; }
    int Seek(int64_t) override { return 0; }
    // puiRead receives the number of bytes consumed from the inner stream.
    int Read(size_t uiCount, void* pBuffer, size_t* puiRead) override;
    bool TranslatesOnRead() const override { return true; }
    // puiWritten receives the number of bytes written to the inner stream.
    int Write(size_t uiCount, const void* pBuffer, size_t* puiWritten) override;
    int64_t GetSize() override;
    int VPrintf(const char* pcFormat, va_list args) override;
    int GetChar() override;
    int StepBack() override;
    intptr_t GetHandle() override;
    // The result of Read or Write, without an exactness test.
    int ReadExact(size_t uiCount, void* pBuffer) override;
    int WriteExact(size_t uiCount, const void* pBuffer) override;

    VnStream* GetInner() const { return m_pInner; }

private:
    VnStream* m_pInner;
    char m_acLineEnd[2];
};
