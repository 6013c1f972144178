/*
 * Checks that the game's own XML data files parse into the rules managers, and that the document
 * loader and the folder maker give the right answer at their limits. The data test goes from file
 * text through a string stream to a document whose root is handed to a manager, which is then
 * queried. The loader tests write a file into a temporary folder, load it under a log capture, and
 * compare both the returned result and the logged message, since a refusal must be told as well as
 * returned. The tests share no state; each makes its own folder and objects.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameDocuments.h"

#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
// Returns a document even when the load fails: the EXPECT only records the failure, because
// gtest's ASSERT macros cannot be used in a function that returns a value. Callers pass GetRoot()
// of the temporary result, so the tree is gone once that statement ends, and a manager queried
// later must not still point into it.
std::unique_ptr<VnXmlDocument> ReadDataFile(const char* pcRelative)
{
    const std::string text = VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/" + pcRelative);
    auto document = std::make_unique<VnXmlDocument>();
    // The text goes in as a C string, so it would end at the first zero byte.
    VnStringStream stream{VnString(text.c_str()), pcRelative};
    EXPECT_EQ(document->Load(&stream), 1) << pcRelative;
    return document;
}
} // namespace

TEST(RulesData, TheGamesCataloguesObjectivesAndSpeechTableRead)
{
    VnAdventureGame_CollectablesManager collectables;
    ASSERT_EQ(collectables.LoadCatalogueFrom(ReadDataFile("Data/Common/Collectables/Collectables.VCO")->GetRoot()), 1);
    EXPECT_EQ(collectables.GetRawCatalogue().size(), 50u);
    EXPECT_STREQ(collectables.GetCard(0, 0).m_id.GetCStr(), "ORLEN_01");
    // Indices count from 0 and the ids from 01, so second index 9 is the card numbered 10.
    EXPECT_STREQ(collectables.GetCard(4, 9).m_id.GetCStr(), "FIZZ_10");

    for (const char* pc : {"Data/Episode_1/TolvarTool/Objectives/Episode1_Act1.VMO",
                           "Data/Episode_1/TolvarTool/Objectives/Episode1_Act2.VMO",
                           "Data/Episode_1/TolvarTool/Objectives/Episode1_Act3.VMO",
                           "Data/Prototype/TolvarTool/Objectives/Episode0_Act1.VMO"}) {
        // A fresh list for each file, so objectives read from one cannot hide that the next gave
        // none.
        VnAdventureGame_ObjectiveList list;
        EXPECT_EQ(VnAdventureGame_ObjectivesManager::ReadObjectivesDocument(ReadDataFile(pc)->GetRoot(), list), 1)
            << pc;
        EXPECT_FALSE(list.IsEmpty()) << pc;
    }

    VnAdventureGame_NarrativeManager narrative;
    narrative.LoadSpeechTable(ReadDataFile("Data/Common/Scripts/VornicGameSidToActorScript.xml")->GetRoot());
    // An ASSERT, so entry 1 is not asked for when the table has another size.
    ASSERT_EQ(narrative.GetSpeechTableSize(), 5);
    EXPECT_STREQ(narrative.GetSpeechEntry(1).GetCStr(), "Orlen::The door is open. Let's see what's behind it.");
}

// A game document is read only up to 16 MiB (16,777,216 bytes): one byte more is refused with a message, before
// anything is read. The files are sparse: a short text, then zeros to the size.
TEST(RulesData, AGameDocumentPastSixteenMebibytesIsRefusedUnread)
{
    VnTestTempFolder folder("vn_documents");
    ASSERT_FALSE(folder.Path().empty());
    struct Case
    {
        uintmax_t uiSize;
        bool bTooLarge;
    };
    for (const Case& c : {Case{16u * 1024u * 1024u + 1u, true}, Case{16u * 1024u * 1024u, false}}) {
        const std::string path = folder.P("document.xml");
        // The unnamed stream closes at the end of this statement, so the 11 bytes are on file
        // before the resize. Opening it also cuts the file left by the pass before back to
        // nothing.
        std::ofstream(path, std::ios::binary) << "<Document/>";
        std::filesystem::resize_file(path, c.uiSize);
        // Made anew in each pass, so the message of the oversized case cannot be found again in
        // the case at the limit.
        VnTestLogCapture log;
        VnXmlDocument document;
        const bool bRead = VnLoadGameDocument(path, document);
        const bool bSaid = log.GetText().find("is too large to be a game document; not read") != std::string::npos;
        EXPECT_EQ(c.bTooLarge, bSaid) << c.uiSize << ": " << log.GetText();
        // At exactly the limit only the absence of the size message is checked; whether text
        // followed by zeros parses is left open here.
        if (c.bTooLarge) {
            EXPECT_FALSE(bRead) << c.uiSize;
        }
    }
}

// A game document is taken only when every byte of it was read: a read that stops short (even where the bytes read
// so far make a whole document: "<Settings><Music>7</Music></Settings>" is 37 of its 40 bytes, the last three are
// line ends) or fails is refused with a message.
TEST(RulesData, AGameDocumentReadShortOrNotAtAllIsRefused)
{
    VnTestTempFolder folder("vn_documents_read");
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.P("settings.xml");
    std::ofstream(path, std::ios::binary) << "<Settings><Music>7</Music></Settings>\n\n\n";
    // The byte counts in the table rest on this size: 39 leaves out one line end, 37 all three.
    // Binary mode keeps each line end one byte on every platform.
    ASSERT_EQ(std::filesystem::file_size(path), 40u);
    struct Case
    {
        const char* pcWhat;
        size_t uiBytes; // read before the fault; SIZE_MAX: no fault
        // 0 makes the read end early without an error; EIO makes it fail.
        int iErrno;
        bool bRead;
    };
    const Case cases[] = {
        {"every byte read", SIZE_MAX, 0, true},   {"the last byte not read", 39, 0, false},
        {"the line ends not read", 37, 0, false}, {"nothing read", 0, 0, false},
        {"a failing read", 0, EIO, false},        {"a read failing after 20 bytes", 20, EIO, false},
    };
    for (const Case& c : cases) {
        VnTestFileFaults faults;
        if (c.uiBytes != SIZE_MAX) faults.FailReadsAfter(c.uiBytes, c.iErrno);
        VnTestLogCapture log;
        VnXmlDocument document;
        EXPECT_EQ(VnLoadGameDocument(path, document), c.bRead) << c.pcWhat;
        const bool bSaid = log.GetText().find("\"" + path + "\" could not be read whole") != std::string::npos;
        // The message and the refusal must go together: a document that was read may not log it,
        // and a refused one must.
        EXPECT_EQ(bSaid, !c.bRead) << c.pcWhat << ": " << log.GetText();
        if (c.bRead) {
            const VnAttribute* pMusic = document.GetRoot().FindChild("Music");
            ASSERT_NE(pMusic, nullptr);
            EXPECT_STREQ(pMusic->GetValueText().GetCStr(), "7");
        }
    }
}

// A game document of up to 16 MiB (16 777 216 bytes) is read; one byte more is refused unread, with a message, and
// so is an empty file.
TEST(RulesData, AGameDocumentIsReadUpToSixteenMebibytesAndAnEmptyOneIsRefused)
{
    VnTestTempFolder folder("vn_documents_size");
    ASSERT_FALSE(folder.Path().empty());
    const std::string document = "<Settings><Music>7</Music></Settings>";
    const struct
    {
        const char* pcWhat;
        size_t uiBytes;
        bool bRead;
        // Kept apart from bRead because the empty file is refused too, but without the size
        // message.
        bool bTooLarge;
    } cases[] = {
        {"an empty file", 0, false, false},
        {"the document and line ends to 16 MiB", 16777216, true, false},
        {"one byte past 16 MiB", 16777217, false, true},
    };
    for (const auto& c : cases) {
        const std::string path = folder.P("document.xml");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // The sizes are unsigned, so a case of 1 to 36 bytes would wrap the subtraction round
            // to a huge count; a new case needs 0 or at least the document's 37 bytes. For
            // 16777216 this adds 16777179 line ends.
            if (c.uiBytes > 0) out << document << std::string(c.uiBytes - document.size(), '\n');
        }
        // The inner block has closed the stream by now, so the whole file is counted here and read
        // below.
        ASSERT_EQ(std::filesystem::file_size(path), c.uiBytes) << c.pcWhat;
        VnTestLogCapture log;
        VnXmlDocument read;
        EXPECT_EQ(VnLoadGameDocument(path, read), c.bRead) << c.pcWhat;
        EXPECT_EQ(log.GetText().find("is too large to be a game document") != std::string::npos, c.bTooLarge)
            << c.pcWhat << ": " << log.GetText();
        if (c.bRead) {
            const VnAttribute* pMusic = read.GetRoot().FindChild("Music");
            ASSERT_NE(pMusic, nullptr) << c.pcWhat;
            EXPECT_STREQ(pMusic->GetValueText().GetCStr(), "7");
        }
    }
}

// The game's folders are made one level at a time; an empty path, or one through a file, makes none.
TEST(RulesData, GameFoldersAreMadeLevelByLevelAndAnImpossiblePathIsRefused)
{
    VnTestTempFolder folder("vn_game_folders");
    ASSERT_FALSE(folder.Path().empty());
    std::ofstream(folder.P("file"), std::ios::binary) << "x";
    struct Case
    {
        std::string path;
        bool bMade;
    };
    // The order matters: the first "one/two/three" starts with none of its three levels there, and
    // the second finds what the first made.
    const Case cases[] = {{"", false},
                          {folder.P("one/two/three"), true},
                          {folder.P("one/two/three"), true}, // there already
                          {folder.P("file/inside"), false}};
    for (const Case& c : cases) {
        // True means that the folder is there afterwards, not that this call made it.
        EXPECT_EQ(VnMakeGameFolders(c.path), c.bMade) << c.path;
        if (c.bMade) {
            EXPECT_TRUE(std::filesystem::is_directory(c.path)) << c.path;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder.P("file/inside")));
}
