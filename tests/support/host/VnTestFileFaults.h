// Injects failures into the host file layer's system calls while it lives: a
// read or a write that stops part-way, a full disk, a failing flush, close or
// rename. It also records the order of the writing calls, so that a test can
// see a flush come before a rename. One at a time.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VnHostFileCalls;

class VnTestFileFaults
{
public:
    // Installs pass-through calls; nothing fails until a fault is armed.
    VnTestFileFaults();
    ~VnTestFileFaults();
    VnTestFileFaults(const VnTestFileFaults&) = delete;
    VnTestFileFaults& operator=(const VnTestFileFaults&) = delete;

    // Writes carry uiBytes more bytes in all (a write crossing the limit is cut
    // short at it), then every write fails with iErrno: 0 bytes is a full disk.
    void FailWritesAfter(size_t uiBytes, int iErrno = ENOSPC);
    // Reads carry uiBytes more bytes in all (a read crossing the limit is cut
    // short at it), then every read fails with iErrno, or finds the end of the
    // file when iErrno is 0 (a file cut short under its reader).
    void FailReadsAfter(size_t uiBytes, int iErrno = 0);
    // The next flushes fail (the first uiSkip succeed).
    void FailSync(int iErrno = EIO, int iSkip = 0);
    // Closes fail after releasing the descriptor, as Linux does.
    void FailClose(int iErrno = EIO);
    void FailRename(int iErrno = EXDEV);

    // "write", "sync", "close", "rename" in call order (failed ones with "!"); reads are not listed.
    const std::vector<std::string>& Calls() const { return m_calls; }

private:
    static int64_t Read(int iFile, void* pBuffer, size_t uiCount);
    static int64_t Write(int iFile, const void* pBuffer, size_t uiCount);
    static int Sync(int iFile);
    static int Close(int iFile);
    static int Rename(const char* pcFrom, const char* pcTo);

    bool m_bLimitReads = false;
    size_t m_uiReadsLeft = 0;
    int m_iReadErrno = 0;
    bool m_bLimitWrites = false;
    size_t m_uiWritesLeft = 0;
    int m_iWriteErrno = 0;
    int m_iSyncErrno = 0;
    int m_iSyncSkip = 0;
    int m_iCloseErrno = 0;
    int m_iRenameErrno = 0;
    std::vector<std::string> m_calls;
    const VnHostFileCalls* m_pPrevious = nullptr;
};
