// A byte stream over a file of the host. Created by the file manager's open
// operations and owned by the caller, who deletes it to close the file.
#pragma once

#include <string>

#include "core/xml/VnStream.h"

class VnFileStream : public VnStream
{
public:
    // Takes ownership of the open descriptor; the name is the path the caller asked for.
    VnFileStream(int iFile, const char* pcName);
    ~VnFileStream() override;

    int64_t Tell() override;
    // Absolute position from the start of the file; 1 on success.
    int Seek(int64_t iPosition) override;
    // One read; 1 with the count actually read (fewer at the end of the file), 0 on failure.
    int Read(size_t uiCount, void* pBuffer, size_t* puiRead) override;
    int Write(size_t uiCount, const void* pBuffer, size_t* puiWritten) override;
    // Size in bytes; 0xFFFFFFFF when it cannot be read.
    int64_t GetSize() override;
    // Formats into a buffer of its own on every call (any thread), then writes
    // the text exactly; the character count, or -1.
    int VPrintf(const char* pcFormat, va_list args) override;
    int GetChar() override;
    int StepBack() override;
    intptr_t GetHandle() override { return m_iFile; }

    // Makes the stream a replacement: it writes the temporary file, which takes
    // the target's place only through FinishReplacement (host paths both).
    // Deleting the stream before then gives the replacement up.
    void SetReplacement(const std::string& temporary, const std::string& target);
    // Ends a replacement: bKeep puts the written file in place durably, else it
    // is removed. Closes the file either way; true only when the target now holds
    // the written data.
    bool FinishReplacement(bool bKeep);

private:
    int m_iFile;
    bool m_bReplacement = false;
    std::string m_temporary;
    std::string m_target;
};
