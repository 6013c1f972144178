// What saving an XML document needs of the platform: the clock manager's date
// and the file manager's writable files. The platform's application provides
// them while its managers are open; with none installed a document is saved
// only to a stream it is given, dated from the system time (the settings are
// saved before the managers open and after they close).
#pragma once

#include "host/os/VnHostTime.h"

class VnStream;

class VnXmlDocumentServices
{
public:
    virtual ~VnXmlDocumentServices() = default;
    // The clock manager's date (UTC); 0 when there is none. Without a
    // provider, the system time the clock manager would read.
    virtual int GetDate(VnHostDateTime& out)
    {
        VnHostGetSystemTime(out);
        return 1;
    }
    // A new stream writing the named file, or null.
    virtual VnStream* OpenWrite(const char*) { return nullptr; }
    // Ends a stream from OpenWrite; iWritten is 0 when the document could not
    // be written whole, so that a file manager writing to a temporary file can
    // keep the previous file instead of replacing it. Returns 1 when the file
    // is saved, 0 when closing it failed (the save then counts as failed).
    virtual int CloseWrite(VnStream* pStream, int iWritten);
};
