// What the application provides through the seams while its managers are open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/seams/VnSeams.h"
#include "core/seams/VnXmlDocumentServices.h"
#include "core/xml/VnXmlDocument.h"
#include "tests/platform/test_app_fixture.h"

using namespace vnapptest;

using AppSeams = AppTest;

// Saves an XML document through a running application and reads the file back from disk. The base
// folder is set before Init, and the save falls between Init and CloseManagers, after which the
// document and frame services must be gone.
TEST_F(AppSeams, SavedDocumentsReachTheFileManagerAndTheClockWhileTheManagersAreOpen)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(testing::TempDir()) / "vn_app_seams_root";
    // A run that stopped at an ASSERT leaves its folder behind, and an old Saved.xml there could
    // make the checks below pass.
    fs::remove_all(root);
    fs::create_directories(root);
    MakeApplication(0);
    m_app->SetBaseFolder(root.c_str());
    ASSERT_EQ(m_app->Init(), 1);
    EXPECT_TRUE(VnSeams::HasXmlDocuments());
    VnHostDateTime date;
    EXPECT_EQ(VnSeams::XmlDocuments().GetDate(date), 1);
    EXPECT_GE(date.m_iYear, 2024);

    VnXmlDocument document;
    document.SetFileName("Saved.xml");
    document.GetRoot().SetName("Root");
    EXPECT_EQ(document.Save(nullptr), 1);
    // The document was given a bare file name, so finding it here shows that the base folder was
    // applied.
    std::ifstream file(root / "Saved.xml");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("<!-- Vornic Xml File Saved On :"), std::string::npos);
    EXPECT_NE(text.str().find("<Root"), std::string::npos);

    m_app->CloseManagers();
    EXPECT_FALSE(VnSeams::HasXmlDocuments());
    EXPECT_FALSE(VnSeams::HasFrame());
    fs::remove_all(root);
}
