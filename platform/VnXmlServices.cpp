/*
 * Gives the XML code a clock and file writes that keep the old file until the new one is whole.
 * OpenWrite hands out a stream on a temporary file, and CloseWrite, given that stream, puts the
 * file in the target's place or deletes it. Bind must supply the file manager first, or OpenWrite
 * answers null. One mutex guards both pointers and the pending list.
 */
#include "platform/VnXmlServices.h"

#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "platform/VnClockManager.h"
#include "platform/VnFileManager.h"

void VnPlatformXmlServices::Bind(VnFileManager* pFiles, VnClockManager* pClock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pFiles = pFiles;
    m_pClock = pClock;
}

int VnPlatformXmlServices::GetDate(VnHostDateTime& out)
{
    VnClockManager* pClock;
    {
        // The lock covers only the copy of the pointer; the clock is asked after it is released.
        std::lock_guard<std::mutex> lock(m_mutex);
        pClock = m_pClock;
    }
    if (!pClock) return 0;
    pClock->GetDate(out);
    return 1;
}

VnStream* VnPlatformXmlServices::OpenWrite(const char* pcFileName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pFiles || !pcFileName || !*pcFileName) return nullptr;
    PendingWrite pending;
    pending.m_target = pcFileName;
    pending.m_temporary = pcFileName;
    // Saving "a.xml" writes "a.xml.saving", so the old file stays untouched until the replace.
    pending.m_temporary.AppendCStr(".saving");
    pending.m_pStream = m_pFiles->OpenWrite(pending.m_temporary.GetCStr());
    if (!pending.m_pStream) return nullptr;
    m_pending.push_back(pending);
    return pending.m_pStream;
}

void VnPlatformXmlServices::CloseWrite(VnStream* pStream, int iWritten)
{
    if (!pStream) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].m_pStream != pStream) continue;
        PendingWrite pending = m_pending[i];
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
        // The stream must be closed before the replace or delete below acts on its file.
        delete pStream; // closes the temporary file
        if (!m_pFiles) return;
        if (iWritten) {
            if (!m_pFiles->ReplaceFile(pending.m_temporary.GetCStr(), pending.m_target.GetCStr()))
                VnLog("\"%s\" was not saved; the previous file is kept", pending.m_target.GetCStr());
        } else {
            VnLog("\"%s\" could not be written whole; the previous file is kept", pending.m_target.GetCStr());
            m_pFiles->DeleteFile(pending.m_temporary.GetCStr());
        }
        return;
    }
    lock.unlock();
    // Not one of ours: close it as the default does.
    VnXmlDocumentServices::CloseWrite(pStream, iWritten);
}
