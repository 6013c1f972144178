/*
 * Deletes the stream and passes the write result on as 0 or 1.
 */
#include "core/seams/VnXmlDocumentServices.h"

#include "core/xml/VnStream.h"

int VnXmlDocumentServices::CloseWrite(VnStream* pStream, int iWritten)
{
    delete pStream;
    return iWritten ? 1 : 0;
}
