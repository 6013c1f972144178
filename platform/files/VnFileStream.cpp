/*
 * Carries out the stream calls with the host file functions on one descriptor, which the object
 * holds until it is deleted or its replacement is finished. Reads and writes loop over partial
 * transfers, so a successful read is short only at the end of the file. After SetReplacement the
 * same calls work on the temporary file, and only FinishReplacement(true) asks the host to commit
 * it to the target.
 */
#include "platform/files/VnFileStream.h"

#include "host/os/VnHostFile.h"

VnFileStream::VnFileStream(int iFile, const char* pcName) : VnStream(pcName), m_iFile(iFile) {}

VnFileStream::~VnFileStream()
{
    if (m_bReplacement)
        VnHostFileAbandonReplacement(m_iFile, m_temporary.c_str());
    else
        VnHostFileClose(m_iFile);
}

void VnFileStream::SetReplacement(const std::string& temporary, const std::string& target)
{
    m_bReplacement = true;
    m_temporary = temporary;
    m_target = target;
}

bool VnFileStream::FinishReplacement(bool bKeep)
{
    if (!m_bReplacement || m_iFile < 0) return false;
    // Both members are cleared before the host gets the descriptor, so a second call returns false
    // and the destructor cannot hand the same descriptor over again.
    m_bReplacement = false;
    const int iFile = m_iFile;
    m_iFile = -1;
    if (!bKeep) {
        VnHostFileAbandonReplacement(iFile, m_temporary.c_str());
        return false;
    }
    return VnHostFileCommitReplacement(iFile, m_temporary.c_str(), m_target.c_str());
}

int64_t VnFileStream::Tell() { return VnHostFileTell(m_iFile); }

int VnFileStream::Seek(int64_t iPosition)
{
    if (iPosition < 0) return 0;
    return VnHostFileSeek(m_iFile, iPosition) == iPosition ? 1 : 0;
}

int VnFileStream::Read(size_t uiCount, void* pBuffer, size_t* puiRead)
{
    if (puiRead) *puiRead = 0;
    // The kernel may hand out a large read in parts; only the end of the file stops it short.
    size_t uiDone = 0;
    while (uiDone < uiCount) {
        const int64_t iDone = VnHostFileRead(m_iFile, static_cast<char*>(pBuffer) + uiDone, uiCount - uiDone);
        if (iDone < 0) return 0;
        if (iDone == 0) break;
        uiDone += static_cast<size_t>(iDone);
    }
    if (puiRead) *puiRead = uiDone;
    return 1;
}

int VnFileStream::Write(size_t uiCount, const void* pBuffer, size_t* puiWritten)
{
    if (puiWritten) *puiWritten = 0;
    size_t uiDone = 0;
    while (uiDone < uiCount) {
        const int64_t iDone = VnHostFileWrite(m_iFile, static_cast<const char*>(pBuffer) + uiDone, uiCount - uiDone);
        // Zero bytes also count as failure, or the loop might never end; the reported count then
        // stays 0 even if earlier parts were written.
        if (iDone <= 0) return 0;
        uiDone += static_cast<size_t>(iDone);
    }
    if (puiWritten) *puiWritten = uiDone;
    return 1;
}

int64_t VnFileStream::GetSize()
{
    const int64_t iSize = VnHostFileSize(m_iFile);
    return iSize < 0 ? int64_t(0xFFFFFFFF) : iSize;
}

int VnFileStream::VPrintf(const char* pcFormat, va_list args) { return FormatAndWrite(pcFormat, args); }

int VnFileStream::GetChar()
{
    // Unsigned, so byte 0xFF returns 255 and stays distinct from -1.
    unsigned char c = 0;
    return ReadExact(1, &c) ? c : -1;
}

int VnFileStream::StepBack()
{
    const int64_t iPosition = VnHostFileTell(m_iFile);
    // Covers both a failed tell and the start of the file.
    if (iPosition <= 0) return 0;
    return VnHostFileSeek(m_iFile, iPosition - 1) >= 0 ? 1 : 0;
}
