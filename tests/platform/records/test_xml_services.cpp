// Saved documents go through the platform: dated by the clock, written to a
// temporary file and moved over the target only when written whole.
#include "tests/platform/test_file_fixture.h"

#include "core/seams/VnSeams.h"
#include "core/xml/VnXmlDocument.h"
#include "platform/application/VnClockManager.h"
#include "platform/records/VnXmlServices.h"
#include "tests/support/host/VnTestFileFaults.h"

#include <cerrno>
#include <string>

namespace
{

// A clock that always reads the same moment, so the saved comment can be pinned.
class FixedClock : public VnClockManager
{
public:
    void GetDate(VnHostDateTime& out) override
    {
        out = VnHostDateTime{};
        out.m_iYear = 2026;
        out.m_iMonth = 3;
        out.m_iDay = 7;
        out.m_iHour = 9;
        out.m_iMinute = 5;
        out.m_iSecond = 2;
        out.m_iMilliseconds = 500;
    }
};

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
        VnSeams::ResetAll();
        vnfiletest::FileFixture::TearDown();
    }
    FixedClock m_clock;
    VnPlatformXmlServices m_services;
};

TEST_F(XmlServicesTest, SaveByNameWritesTheDatedDocumentAndLeavesNoTemporaryFile)
{
    VnXmlDocument document;
    document.GetRoot().SetName("Project");
    document.SetFileName("Saves\\Doc.xml");
    MakeFolder("Saves");
    ASSERT_EQ(document.Save(nullptr), 1);

    ASSERT_EQ(::access(P("Saves/Doc.xml").c_str(), F_OK), 0);
    EXPECT_EQ(::access(P("Saves/Doc.xml.saving").c_str(), F_OK), -1);
    // The comment carries the clock's date, not the zeros of a missing clock.
    EXPECT_EQ(ReadAll(P("Saves/Doc.xml")), "<?xml version=\"1.0\"?>\n\n"
                                           "<!-- Vornic Xml File Saved On :2026_03_07_09_05_02_0.500000  -->\n\n"
                                           "    <Project></Project>\n"
                                           "<!-- Vornic Xml file EOF -->\n\n");

    VnXmlDocument again;
    VnStream* pIn = m_files.OpenRead("Saves/doc.XML", 0);
    ASSERT_NE(pIn, nullptr);
    EXPECT_EQ(again.Load(pIn), 1);
    delete pIn;
    EXPECT_STREQ(again.GetRoot().GetName().GetCStr(), "Project");
}

TEST_F(XmlServicesTest, ADocumentSavedBeforeTheClockIsBoundCarriesTodaysDate)
{
    // The settings are saved at start-up, before the clock manager is bound.
    m_services.Bind(&m_files, nullptr);
    VnXmlDocument document;
    document.GetRoot().SetName("Settings");
    document.SetFileName("Early.xml");
    ASSERT_EQ(document.Save(nullptr), 1);
    const std::string text = ReadAll(P("Early.xml"));
    const std::string prefix = "<?xml version=\"1.0\"?>\n\n<!-- Vornic Xml File Saved On :";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    // A year of this century, not the zeros of no date at all.
    const int iYear = std::stoi(text.substr(prefix.size(), 4));
    EXPECT_GE(iYear, 2024);
    EXPECT_EQ(text.find("0000_00_00"), std::string::npos) << text;
}

// A save that does not finish (closed as not written whole, or still open when the file manager goes away at
// shut-down) keeps the previous file whole and leaves no temporary file beside it.
TEST_F(XmlServicesTest, AWriteThatDidNotFinishKeepsThePreviousFile)
{
    Write("Settings.xml", "previous");
    size_t uiWritten = 0;
    for (const bool bFilesGone : {false, true}) {
        SCOPED_TRACE(bFilesGone ? "the file manager gone" : "not written whole");
        m_services.Bind(&m_files, &m_clock);
        VnStream* pStream = m_services.OpenWrite("Settings.xml");
        ASSERT_NE(pStream, nullptr);
        pStream->Write(4, "half", &uiWritten);
        ASSERT_EQ(::access(P("Settings.xml.saving").c_str(), F_OK), 0);
        if (bFilesGone) m_services.Bind(nullptr, nullptr);
        EXPECT_EQ(m_services.CloseWrite(pStream, bFilesGone ? 1 : 0), 0);
        EXPECT_EQ(ReadAll(P("Settings.xml")), "previous");
        EXPECT_EQ(::access(P("Settings.xml.saving").c_str(), F_OK), -1);
    }

    m_services.Bind(&m_files, &m_clock);
    VnStream* pStream = m_services.OpenWrite("Settings.xml");
    ASSERT_NE(pStream, nullptr);
    pStream->Write(5, "whole", &uiWritten);
    m_services.CloseWrite(pStream, 1);
    EXPECT_EQ(ReadAll(P("Settings.xml")), "whole");
}

TEST_F(XmlServicesTest, NamesOutsideTheWritableFoldersAreRefused)
{
    EXPECT_EQ(m_services.OpenWrite("../escape.xml"), nullptr);
    EXPECT_EQ(m_services.OpenWrite(""), nullptr);
    EXPECT_EQ(::access(P(".saving").c_str(), F_OK), -1);
    m_services.Bind(nullptr, nullptr);
    EXPECT_EQ(m_services.OpenWrite("fine.xml"), nullptr);
    // Without a clock the date is still the system's (documents saved early are dated).
    VnHostDateTime date;
    EXPECT_EQ(m_services.GetDate(date), 1);
    EXPECT_GE(date.m_iYear, 2024);
}

struct SaveFault
{
    const char* pcName;
    void (*pfnArm)(VnTestFileFaults&);
};

class XmlServicesFaults : public XmlServicesTest, public ::testing::WithParamInterface<SaveFault>
{};

// However the save fails (a write part-way, a full disk, a flush, a close or the
// rename), the document reports it and the previous file is whole.
TEST_P(XmlServicesFaults, AFailedSaveIsReportedAndThePreviousFileKept)
{
    MakeFolder("Saves");
    Write("Saves/Doc.xml", "previous");
    VnXmlDocument document;
    document.GetRoot().SetName("Project");
    document.GetRoot().AddElement("Name")->SetValueText("a name long enough to need more than one write");
    document.SetFileName("Saves/Doc.xml");
    {
        VnTestFileFaults faults;
        GetParam().pfnArm(faults);
        EXPECT_EQ(document.Save(nullptr), 0);
    }
    EXPECT_EQ(ReadAll(P("Saves/Doc.xml")), "previous");
    EXPECT_EQ(::access(P("Saves/Doc.xml.saving").c_str(), F_OK), -1);

    // With the fault gone the same document saves.
    EXPECT_EQ(document.Save(nullptr), 1);
    EXPECT_NE(ReadAll(P("Saves/Doc.xml")).find("<Name>a name long"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, XmlServicesFaults,
    ::testing::Values(SaveFault{"WritePartWay", [](VnTestFileFaults& f) { f.FailWritesAfter(40, EIO); }},
                      SaveFault{"DiskFull", [](VnTestFileFaults& f) { f.FailWritesAfter(0, ENOSPC); }},
                      SaveFault{"Flush", [](VnTestFileFaults& f) { f.FailSync(EIO); }},
                      SaveFault{"Close", [](VnTestFileFaults& f) { f.FailClose(EIO); }},
                      SaveFault{"Rename", [](VnTestFileFaults& f) { f.FailRename(EXDEV); }}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return std::string(info.param.pcName); });

// A save flushes the data before the rename and the folder after it.
TEST_F(XmlServicesTest, ASaveIsFlushedToTheDiskAroundItsRename)
{
    VnXmlDocument document;
    document.GetRoot().SetName("Settings");
    document.SetFileName("Settings.xml");
    VnTestFileFaults faults;
    ASSERT_EQ(document.Save(nullptr), 1);
    std::vector<std::string> tail = faults.Calls();
    ASSERT_GE(tail.size(), 4u);
    tail.erase(tail.begin(), tail.end() - 4);
    EXPECT_EQ(tail, (std::vector<std::string>{"sync", "close", "rename", "sync"}));
}

// A save killed part-way leaves "<name>.saving" behind. It never shadows the real
// file when the document is read, and the next save replaces it.
TEST_F(XmlServicesTest, ALeftoverOfAKilledSaveNeitherShadowsNorDamagesTheRealFile)
{
    Write("Settings.xml", "<?xml version=\"1.0\"?>\n<Settings><Volume>7</Volume></Settings>\n");
    Write("Settings.xml.saving", "<?xml version=\"1.0\"?>\n<Settings><Vol");

    VnXmlDocument read;
    VnStream* pIn = m_files.OpenRead("settings.XML", 0);
    ASSERT_NE(pIn, nullptr);
    EXPECT_EQ(read.Load(pIn), 1);
    delete pIn;
    ASSERT_NE(read.GetRoot().FindChild("Volume"), nullptr);
    EXPECT_STREQ(read.GetRoot().FindChild("Volume")->GetValueText().GetCStr(), "7");

    read.SetFileName("Settings.xml");
    read.GetRoot().FindChild("Volume")->SetValueText("8");
    ASSERT_EQ(read.Save(nullptr), 1);
    EXPECT_NE(ReadAll(P("Settings.xml")).find("<Volume>8</Volume>"), std::string::npos);
    EXPECT_EQ(::access(P("Settings.xml.saving").c_str(), F_OK), -1);
}

} // namespace
