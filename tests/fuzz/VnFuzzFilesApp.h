// The application as the targets that load and save files have it, without a
// game: its managers made and opened, and the XML documents' seam bound to its
// file manager and clock.
#pragma once

#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"

class VnFuzzFilesApp : public VnApplication
{
public:
    void OpenForFiles()
    {
        CreateAndOpenManagers();
        m_xmlServices.Bind(VnFileManager::GetInstance(), GetClockManager());
        VnSeams::SetXmlDocuments(&m_xmlServices);
    }
};
