// What saved XML documents need of the platform: the clock's date for their
// comment line, and files to write. A document goes to a temporary file next to
// its target and replaces the target only once it was written whole and flushed
// to the disk, so neither a failed save nor a power cut destroys the previous file.
#pragma once

#include <mutex>
#include <vector>

#include "core/containers/VnString.h"
#include "core/seams/VnXmlDocumentServices.h"

class VnClockManager;
class VnFileManager;

class VnPlatformXmlServices : public VnXmlDocumentServices
{
public:
    // Either may be null: no date, or no files to write.
    void Bind(VnFileManager* pFiles, VnClockManager* pClock);

    int GetDate(VnHostDateTime& out) override;
    VnStream* OpenWrite(const char* pcFileName) override;
    int CloseWrite(VnStream* pStream, int iWritten) override;

private:
    std::mutex m_mutex;
    VnFileManager* m_pFiles = nullptr;
    VnClockManager* m_pClock = nullptr;
    std::vector<VnStream*> m_pending; // streams of saves not yet ended
};
