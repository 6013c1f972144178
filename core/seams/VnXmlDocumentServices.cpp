#include "core/seams/VnXmlDocumentServices.h"

#include "core/xml/VnStream.h"

void VnXmlDocumentServices::CloseWrite(VnStream* pStream, int) { delete pStream; }
