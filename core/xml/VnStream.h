// The engine's byte stream interface, and the two streams every part of the
// engine can use without a file: a stream over a VnString (memory) and a null
// stream that swallows formatted text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/VnBase.h"
#include "core/containers/VnString.h"

class VnStream
{
public:
    // The name is kept only when it is not empty.
    explicit VnStream(const char* pcName = nullptr);
    virtual ~VnStream();

    VnStream(const VnStream&) = delete;
    VnStream& operator=(const VnStream&) = delete;

    // A counted copy of the stream's name.
    void GetName(VnString& out) const { out = m_name; }
    const VnString& GetName() const { return m_name; }

    // Current position.
    virtual int64_t Tell() = 0;
    // Absolute position; 1 on success.
    virtual int Seek(int64_t iPosition) = 0;
    // 1 on success (possibly fewer bytes at the end), 0 on failure; the count
    // read goes to puiRead when given.
    virtual int Read(size_t uiCount, void* pBuffer, size_t* puiRead) = 0;
    // 1 on success, 0 on failure; the count written goes to puiWritten when given.
    virtual int Write(size_t uiCount, const void* pBuffer, size_t* puiWritten) = 0;
    // Size in bytes.
    virtual int64_t GetSize() = 0;
    // Formats and writes; the number of characters written, or -1.
    int Printf(const char* pcFormat, ...) VN_PRINTF_FORMAT(2, 3);
    virtual int VPrintf(const char* pcFormat, va_list args) = 0;
    // The next byte (0 to 255), or -1 at the end or on failure.
    virtual int GetChar() = 0;
    // Moves the position back one byte; 1 on success.
    virtual int StepBack() = 0;
    // The underlying system handle, or -1 where there is none.
    virtual intptr_t GetHandle() = 0;
    // True when Read may give fewer characters than the bytes it consumes and
    // reports (a stream that translates line ends); what it does not fill of
    // the caller's buffer is left as it was.
    virtual bool TranslatesOnRead() const { return false; }
    // Kept for streams that answer it; every stream of the core answers 0.
    virtual int Query() { return 0; }
    // The next uiCount bytes where the stream already holds them in memory,
    // the position moved past them; null, with nothing moved, for a stream
    // that would have to copy or translate them (read those with Read). The
    // bytes stay valid until the stream is next written, cleared or destroyed.
    virtual const char* ReadInPlace(size_t uiCount)
    {
        (void)uiCount;
        return nullptr;
    }
    // Read, and 1 only when exactly uiCount bytes were read.
    virtual int ReadExact(size_t uiCount, void* pBuffer);
    // Write, and 1 only when exactly uiCount bytes were written.
    virtual int WriteExact(size_t uiCount, const void* pBuffer);

protected:
    void SetName(const VnString& name) { m_name = name; }
    // Formats into a temporary text and writes it with Write; for streams whose
    // formatted writes are plain byte writes.
    int FormatAndWrite(const char* pcFormat, va_list args);

private:
    VnString m_name;
};

// Accepts everything and keeps nothing: Read, Write, VPrintf and GetSize answer 0.
class VnNullStream : public VnStream
{
public:
    VnNullStream() : VnStream(nullptr) {}

    int64_t Tell() override { return 0; }
    int Seek(int64_t) override { return 0; }
    int Read(size_t, void*, size_t* puiRead) override;
    int Write(size_t, const void*, size_t* puiWritten) override;
    int64_t GetSize() override { return 0; }
    int VPrintf(const char*, va_list) override { return 0; }
    int GetChar() override { return -1; }
    int StepBack() override { return 0; }
    intptr_t GetHandle() override { return -1; }
};

// A stream over text in memory. Writes go to the position (overwriting, then
// appending); reads come from the position. Formatted numbers are written as the
// caller formats them; the stream adds no translation.
class VnStringStream : public VnStream
{
public:
    explicit VnStringStream(const char* pcName = nullptr);
    // Starts with a copy of the text, positioned at its start (for reading).
    VnStringStream(const VnString& text, const char* pcName);

    int64_t Tell() override { return static_cast<int64_t>(m_uiPosition); }
    int Seek(int64_t iPosition) override;
    int Read(size_t uiCount, void* pBuffer, size_t* puiRead) override;
    // The text itself: a document loads from it without a copy.
    const char* ReadInPlace(size_t uiCount) override;
    int Write(size_t uiCount, const void* pBuffer, size_t* puiWritten) override;
    int64_t GetSize() override { return static_cast<int64_t>(m_text.GetLength()); }
    int VPrintf(const char* pcFormat, va_list args) override;
    int GetChar() override;
    int StepBack() override;
    intptr_t GetHandle() override { return -1; }

    // Everything written so far (the whole text, whatever the position).
    const VnString& GetText() const { return m_text; }
    const char* GetCStr() const { return m_text.GetCStr(); }
    // Empties the text and rewinds.
    void Clear();

private:
    VnString m_text;
    size_t m_uiPosition = 0;
};
