// A test with a fresh registry of the types it names and the file manager
// joined to a temporary data root that the test fills with Write.
//
//   class MyLoad : public VnTestDataRootFixture
//   {
//   protected:
//       void SetUp() override { StartDataRoot("vn_my", {VnRegisterCoreTypes, VnRegisterPlatformTypes}); }
//   };
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/seams/VnSeams.h"
#include "host/os/VnHostFile.h"
#include "platform/application/VnApplication.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestTempFolder.h"

class VnTestDataRootFixture : public ::testing::Test
{
protected:
    // The registrations in order, then a data root in a new temporary folder
    // named after pcFolder. Call with ASSERT_NO_FATAL_FAILURE where more follows.
    void StartDataRoot(const char* pcFolder, std::initializer_list<VnTestRegistration> registrations)
    {
        ASSERT_GT(VnTestStartTypes(m_app, registrations), 0);
        m_pFiles = VnFileManager::GetInstance();
        ASSERT_NE(m_pFiles, nullptr);
        m_pRoot = std::make_unique<VnTestTempFolder>(pcFolder);
        VnHostClearFolderCache();
        m_pFiles->SetDataRoot(m_pRoot->Path().c_str());
    }
    void TearDown() override
    {
        m_pFiles->Close();
        VnSeams::ResetAll();
        m_app->GetUpdateList().Free();
        VnTestRegistryEnd(m_app.get());
        m_app.reset();
        m_pRoot.reset();
    }

    // Writes a file below the data root, making the folders of its path.
    void Write(const std::string& tail, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = m_pRoot->Path() + "/" + tail;
        const size_t uiSlash = path.find_last_of('/');
        std::string folder = path.substr(0, uiSlash);
        for (size_t i = m_pRoot->Path().size() + 1; i <= folder.size(); ++i) {
            if (i == folder.size() || folder[i] == '/') ::mkdir(folder.substr(0, i).c_str(), 0755);
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        VnHostClearFolderCache();
    }

    std::unique_ptr<VnApplication> m_app;
    VnFileManager* m_pFiles = nullptr;
    std::unique_ptr<VnTestTempFolder> m_pRoot;
};
