#include "platform/records/VnXmlServices.h"

#include "core/log/VnLog.h"
#include "core/xml/VnStream.h"
#include "host/os/VnHostTime.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManager.h"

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
        std::lock_guard<std::mutex> lock(m_mutex);
        pClock = m_pClock;
    }
    // A document saved before the clock manager is bound (the settings, at
    // start-up) is dated from the same system time the clock would read,
    // rather than with zeros.
    if (!pClock) {
        VnHostGetSystemTime(out);
        return 1;
    }
    pClock->GetDate(out);
    return 1;
}

VnStream* VnPlatformXmlServices::OpenWrite(const char* pcFileName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pFiles || !pcFileName || !*pcFileName) return nullptr;
    VnStream* pStream = m_pFiles->OpenReplacement(pcFileName);
    if (pStream) m_pending.push_back(pStream);
    return pStream;
}

int VnPlatformXmlServices::CloseWrite(VnStream* pStream, int iWritten)
{
    if (!pStream) return 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i] != pStream) continue;
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
        VnString target;
        pStream->GetName(target);
        if (!m_pFiles) {
            delete pStream; // gives the replacement up
            return 0;
        }
        const int iSaved = m_pFiles->CloseReplacement(pStream, iWritten);
        if (!iWritten)
            VnLog("\"%s\" could not be written whole; the previous file is kept", target.GetCStr());
        else if (!iSaved)
            VnLog("\"%s\" was not saved", target.GetCStr());
        return iSaved;
    }
    lock.unlock();
    // Not one of ours: close it as the default does.
    return VnXmlDocumentServices::CloseWrite(pStream, iWritten);
}
