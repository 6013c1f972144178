/*
 * Puts hooks in front of the host file layer's system calls and makes chosen ones fail. The
 * constructor installs the hook table, the Fail methods store limits and error numbers in the
 * object, and each hook reads them through the shared s_pActive before it fails or passes the call
 * on to the system's own table. The destructor puts the previous table back.
 */
#include "tests/support/host/VnTestFileFaults.h"

#include <gtest/gtest.h>

#include "host/os/VnHostFile.h"

namespace
{
// The hooks are plain function pointers with no object argument, so they find their object here.
VnTestFileFaults* s_pActive = nullptr;

const VnHostFileCalls& System() { return VnHostGetSystemFileCalls(); }
} // namespace

VnTestFileFaults::VnTestFileFaults()
{
    EXPECT_EQ(s_pActive, nullptr) << "one VnTestFileFaults at a time";
    s_pActive = this;
    // Unlink goes straight to the system: it is neither failed nor recorded.
    static const VnHostFileCalls s_calls = {&Read, &Write, &Sync, &Close, &Rename, System().m_pfnUnlink};
    m_pPrevious = VnHostSetFileCalls(&s_calls);
}

VnTestFileFaults::~VnTestFileFaults()
{
    // The hooks use s_pActive without a null check, so they must be uninstalled before it is
    // cleared.
    VnHostSetFileCalls(m_pPrevious);
    s_pActive = nullptr;
}

void VnTestFileFaults::FailWritesAfter(size_t uiBytes, int iErrno)
{
    m_bLimitWrites = true;
    m_uiWritesLeft = uiBytes;
    m_iWriteErrno = iErrno;
}

void VnTestFileFaults::FailReadsAfter(size_t uiBytes, int iErrno)
{
    m_bLimitReads = true;
    m_uiReadsLeft = uiBytes;
    m_iReadErrno = iErrno;
}

void VnTestFileFaults::FailSync(int iErrno, int iSkip)
{
    m_iSyncErrno = iErrno;
    m_iSyncSkip = iSkip;
}

void VnTestFileFaults::FailClose(int iErrno) { m_iCloseErrno = iErrno; }

void VnTestFileFaults::FailRename(int iErrno) { m_iRenameErrno = iErrno; }

int64_t VnTestFileFaults::Read(int iFile, void* pBuffer, size_t uiCount)
{
    VnTestFileFaults& self = *s_pActive;
    if (self.m_bLimitReads) {
        if (self.m_uiReadsLeft == 0) {
            if (self.m_iReadErrno == 0) return 0;
            errno = self.m_iReadErrno;
            return -1;
        }
        // With 10 bytes left, a 16-byte read asks for 10; once those have arrived, the next read
        // meets the limit.
        if (uiCount > self.m_uiReadsLeft) uiCount = self.m_uiReadsLeft;
    }
    const int64_t iDone = System().m_pfnRead(iFile, pBuffer, uiCount);
    if (iDone > 0 && self.m_bLimitReads) self.m_uiReadsLeft -= static_cast<size_t>(iDone);
    return iDone;
}

int64_t VnTestFileFaults::Write(int iFile, const void* pBuffer, size_t uiCount)
{
    VnTestFileFaults& self = *s_pActive;
    if (self.m_bLimitWrites) {
        if (self.m_uiWritesLeft == 0) {
            self.m_calls.push_back("write!");
            // Set after the recording, whose allocation could change errno.
            errno = self.m_iWriteErrno;
            return -1;
        }
        if (uiCount > self.m_uiWritesLeft) uiCount = self.m_uiWritesLeft;
    }
    const int64_t iDone = System().m_pfnWrite(iFile, pBuffer, uiCount);
    if (iDone > 0 && self.m_bLimitWrites) self.m_uiWritesLeft -= static_cast<size_t>(iDone);
    self.m_calls.push_back("write");
    return iDone;
}

int VnTestFileFaults::Sync(int iFile)
{
    VnTestFileFaults& self = *s_pActive;
    // With a skip of 1 the first flush sees 1 and passes; the second sees 0 and fails, as do later
    // ones.
    if (self.m_iSyncErrno && self.m_iSyncSkip-- <= 0) {
        self.m_calls.push_back("sync!");
        errno = self.m_iSyncErrno;
        return -1;
    }
    self.m_calls.push_back("sync");
    return System().m_pfnSync(iFile);
}

int VnTestFileFaults::Close(int iFile)
{
    VnTestFileFaults& self = *s_pActive;
    // The real close runs first, so an injected failure does not leave the descriptor open.
    const int iResult = System().m_pfnClose(iFile);
    if (self.m_iCloseErrno) {
        self.m_calls.push_back("close!");
        errno = self.m_iCloseErrno;
        return -1;
    }
    self.m_calls.push_back("close");
    return iResult;
}

int VnTestFileFaults::Rename(const char* pcFrom, const char* pcTo)
{
    VnTestFileFaults& self = *s_pActive;
    // Fails before the system is asked, so no file is renamed.
    if (self.m_iRenameErrno) {
        self.m_calls.push_back("rename!");
        errno = self.m_iRenameErrno;
        return -1;
    }
    self.m_calls.push_back("rename");
    return System().m_pfnRename(pcFrom, pcTo);
}
