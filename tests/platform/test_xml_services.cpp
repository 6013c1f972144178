// Saved documents go through the platform: dated by the clock, written to a
// temporary file and moved over the target only when written whole.
#include "test_file_fixture.h"

#include "core/seams/VnSeams.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/VnClockManager.h"
#include "platform/VnXmlServices.h"

namespace
{

// Checks that XML documents saved through the platform services reach disk complete or leave the
// target as it was. The fixture binds the services to the file manager and a clock, then installs
// them as the seam that VnXmlDocument::Save uses. Tests go through the document or call OpenWrite
// and CloseWrite directly, and look at the resulting files on the host.
class XmlServicesTest : public vnfiletest::FileFixture
{
protected:
    void SetUp() override
    {
        vnfiletest::FileFixture::SetUp();
        m_services.Bind(&m_files, &m_clock);
        VnSeams::SetXmlDocuments(&m_services);
    }
    void TearDown() override
    {
        // The seam points at m_services, a member of this fixture, so it is reset before the
        // fixture is destroyed.
        VnSeams::ResetAll();
        vnfiletest::FileFixture::TearDown();
    }
    VnClockManager m_clock;
    VnPlatformXmlServices m_services;
};

TEST_F(XmlServicesTest, SaveByNameWritesTheDatedDocumentAndLeavesNoTemporaryFile)
{
    VnXmlDocument document;
    document.GetRoot().SetName("Project");
    document.SetFileName("Saves\\Doc.xml");
    MakeFolder("Saves");
    // With no stream given, Save opens its own from the file name; the backslash in it ends up as
    // the folder separator of Saves/Doc.xml.
    ASSERT_EQ(document.Save(nullptr), 1);

    const std::string text = ReadAll(P("Saves/Doc.xml"));
    EXPECT_NE(text.find("<Project"), std::string::npos);
    // The comment carries this year's date, not the zeros of a missing clock.
    EXPECT_EQ(text.find("Saved On :0000"), std::string::npos);
    EXPECT_EQ(text.find("Saved On :0_"), std::string::npos);
    EXPECT_NE(::access(P("Saves/Doc.xml").c_str(), F_OK), -1);
    EXPECT_EQ(::access(P("Saves/Doc.xml.saving").c_str(), F_OK), -1);

    VnXmlDocument again;
    // The case differs from the saved name on purpose: the file manager still has to find Doc.xml.
    VnStream* pIn = m_files.OpenRead("Saves/doc.XML", 0);
    ASSERT_NE(pIn, nullptr);
    EXPECT_EQ(again.Load(pIn), 1);
    // The caller owns the stream that OpenRead returns.
    delete pIn;
    EXPECT_STREQ(again.GetRoot().GetName().GetCStr(), "Project");
}

TEST_F(XmlServicesTest, AWriteThatDidNotFinishKeepsThePreviousFile)
{
    Write("Settings.xml", "previous");
    VnStream* pStream = m_services.OpenWrite("Settings.xml");
    ASSERT_NE(pStream, nullptr);
    size_t uiWritten = 0;
    pStream->Write(4, "half", &uiWritten);
    // The 0 reports an unfinished write: the ".saving" file is removed and the target is not
    // replaced. The 1 further down moves the new bytes over it.
    m_services.CloseWrite(pStream, 0);

    EXPECT_EQ(ReadAll(P("Settings.xml")), "previous");
    EXPECT_EQ(::access(P("Settings.xml.saving").c_str(), F_OK), -1);

    pStream = m_services.OpenWrite("Settings.xml");
    ASSERT_NE(pStream, nullptr);
    pStream->Write(5, "whole", &uiWritten);
    m_services.CloseWrite(pStream, 1);
    EXPECT_EQ(ReadAll(P("Settings.xml")), "whole");
}

TEST_F(XmlServicesTest, NamesOutsideTheWritableFoldersAreRefused)
{
    EXPECT_EQ(m_services.OpenWrite("../escape.xml"), nullptr);
    // With neither files nor clock bound, even a valid name gives no stream and GetDate reports 0.
    m_services.Bind(nullptr, nullptr);
    EXPECT_EQ(m_services.OpenWrite("fine.xml"), nullptr);
    VnHostDateTime date;
    EXPECT_EQ(m_services.GetDate(date), 0);
}

} // namespace
