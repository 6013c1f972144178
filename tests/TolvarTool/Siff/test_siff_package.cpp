/*
 * Checks package loading from disk to registration and back. Most tests take the small golden
 * package, change bytes in its data or relocation image, write both files to a temporary folder
 * and pass them through BeginLoad, Install and finally Release. A sound package then answers
 * lookups by hash and puts its scenes into a registry shared by the whole process, while a damaged
 * one is refused as a whole with one log message. Because that registry outlives a test, the
 * fixture empties the runtime before and after each one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "TolvarTool/Siff/SiffPackage.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "tests/TolvarTool/Siff/SiffTestFixtures.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
class SiffPackageTest : public ::testing::Test
{
protected:
    // SiffSceneRegistry is static, so a scene left by an earlier test could otherwise answer a
    // lookup in this one.
    void SetUp() override { SiffEmptyRuntime(); }
    void TearDown() override { SiffReleaseAndEmpty(m_packages); }
    // Writes the files (an empty vector writes no file) and installs the package.
    SiffPackage* Load(const std::string& name, const std::vector<uint8_t>& dat, const std::vector<uint8_t>& rel,
                      const char* pcSuffix = nullptr)
    {
        if (!dat.empty()) {
            EXPECT_TRUE(VnTestWriteWholeFile(m_folder.P(name + ".dat"), dat));
        }
        if (!rel.empty()) {
            EXPECT_TRUE(VnTestWriteWholeFile(m_folder.P(name + ".rel"), rel));
        }
        // The vector owns the package and callers get a plain pointer. It stays valid when the
        // vector grows, because only the unique_ptr moves, but dangles once the package is
        // released.
        m_packages.push_back(SiffPackageLoader::BeginLoad(m_folder.P(name).c_str(), pcSuffix));
        // Install returns true for a refused package too, so a test has to ask IsRefused or
        // IsRegistered for the outcome.
        EXPECT_TRUE(SiffPackageLoader::Install(m_packages.back().get()));
        return m_packages.back().get();
    }
    VnTestTempFolder m_folder;
    std::vector<std::unique_ptr<SiffPackage>> m_packages;
};

TEST_F(SiffPackageTest, RegistersEveryKnownChunkOfTheGoldenPackage)
{
    SiffGolden g;
    ASSERT_EQ(g.dat.b.size(), SiffGolden::DAT_SIZE);
    ASSERT_EQ(g.rel.b.size(), SiffGolden::REL_SIZE);
    SiffPackage* p = Load("golden", g.dat.b, g.rel.b);
    ASSERT_TRUE(p->IsRegistered());
    EXPECT_FALSE(p->IsRefused());
    // Four chunks with handlers; the unknown one is skipped and the relocation walk stays in step.
    EXPECT_EQ(p->GetChunks().size(), 4u);

    // The literal key checks the hash stored in the file without going through TolvarHash; the
    // next line ties the function to the same table.
    ASSERT_NE(p->FindText(0xA7D3A61Eu), nullptr);
    EXPECT_STREQ(p->FindText(TolvarHash("HELLO")), "Hi!");
    EXPECT_EQ(p->FindText(TolvarHash("HELLO2")), nullptr);

    const SiffTrackRecord* t = p->FindTrack(0xE2E5BB38u);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->usKeyFrameCount, 1);
    EXPECT_FLOAT_EQ(t->fWidth, 0.25f);
    EXPECT_FLOAT_EQ(t->fHeight, 0.5f);
    EXPECT_EQ(SiffRead32(t->pKeyFrames), 0x891F3D41u);
    EXPECT_EQ(SiffRead32(t->pKeyFrames + 4), 7u);
    EXPECT_EQ(t->pKeyFrames[8], 0xFF);
    EXPECT_EQ(t->pKeyFrames[11], 0xC0);
    EXPECT_EQ(t->uiKeyFrameBytes, 40u);
    EXPECT_EQ(p->FindTrack(1), nullptr);

    const SiffObjectRecord* o = p->FindObjectRecord(TolvarHash("DEMO\\LOGO"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->uiKind, SiffTag("TXTR"));
    EXPECT_EQ(o->pPackage, p);
    EXPECT_EQ(SiffRead32(o->pDefinition), 0xEEF052E1u);
    EXPECT_EQ(SiffRead32(o->pDefinition + 40), 5u);

    const SiffRegisteredScene* s = SiffSceneRegistry::Find(TolvarHash("DEMO"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pPackage, p);
    EXPECT_EQ(s->pRecord->uiFitMode, 2u);
    EXPECT_EQ(s->pRecord->uiObjectCount, 1u);
    // The scene names its object by the same hash that keyed the track found above.
    EXPECT_EQ(s->pRecord->ObjectHash(0), 0xE2E5BB38u);
    EXPECT_FLOAT_EQ(s->pRecord->fWidth, 1280.0f);
    EXPECT_FLOAT_EQ(s->pRecord->fHeight, 720.0f);

    // Release destroys the package, so p, t, o and s must not be used after this line; the
    // registry must have dropped its entry as well.
    SiffPackageLoader::Release(m_packages.back());
    EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
}

TEST_F(SiffPackageTest, TheLanguageHalfIsFoundFirstAndReleaseEmptiesTheLists)
{
    SiffGolden base, language;
    // The replacement has the same length as "Hi!", so chunk sizes, offsets and the relocation
    // file still fit.
    language.dat.Text(16 + 20, "Yo!");
    ASSERT_TRUE(VnTestWriteWholeFile(m_folder.P("pack_IT.dat"), language.dat.b));
    ASSERT_TRUE(VnTestWriteWholeFile(m_folder.P("pack_IT.rel"), language.rel.b));
    // Load writes only the base pair, so the _IT pair has to be on disk before this call. Both
    // halves end up in one package, hence two entries in each list below.
    SiffPackage* p = Load("pack", base.dat.b, base.rel.b, "_IT");
    EXPECT_STREQ(p->FindText(TolvarHash("HELLO")), "Yo!");
    EXPECT_EQ(p->GetTextList().size(), 2u);
    EXPECT_EQ(p->GetObjectList().size(), 2u);
    SiffPackageLoader::Release(m_packages.back());
    EXPECT_EQ(m_packages.back(), nullptr);
}

TEST_F(SiffPackageTest, MissingFilesLoadEmptyAndAPackageNeverInstalledIsReleased)
{
    SiffPackage* p = Load("absent", {}, {});
    EXPECT_TRUE(p->IsReady());
    EXPECT_EQ(p->GetChunks().size(), 0u);
    EXPECT_EQ(p->FindText(TolvarHash("HELLO")), nullptr);

    SiffGolden g;
    ASSERT_TRUE(VnTestWriteWholeFile(m_folder.P("never.dat"), g.dat.b));
    ASSERT_TRUE(VnTestWriteWholeFile(m_folder.P("never.rel"), g.rel.b));
    // BeginLoad alone must not register anything: the scene lookup after the release finds
    // nothing.
    auto never = SiffPackageLoader::BeginLoad(m_folder.P("never").c_str(), nullptr);
    SiffPackageLoader::Release(never);
    EXPECT_EQ(never, nullptr);
    EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
}

TEST_F(SiffPackageTest, ARelocationListEndingAtOnceRelocatesNothing)
{
    // The TEXT chunk's relocation list ends at its first entry: its string is then no reference.
    SiffGolden g;
    g.rel.At16(SiffGolden::REL_TEXT_AT + 20, 0);
    VnTestLogCapture log;
    SiffPackage* p = Load("norel", g.dat.b, g.rel.b);
    EXPECT_TRUE(p->IsRefused());
    EXPECT_TRUE(log.Contains("chunk 0 \"TEXT\"")) << log.GetText();
}

struct Damage
{
    const char* pcWhat;
    // Runs on a fresh golden package for each case, so damages never add up.
    std::function<void(SiffGolden&)> damage;
    const char* pcChunk; // what the message names
};

TEST_F(SiffPackageTest, DamagedPackagesAreRefusedWholeAndLeaveEarlierOnesAlone)
{
    // Several values sit just past a limit. The TEXT payload has 24 bytes: a four-byte field at 21
    // would end at 25, and a reference may be 24 but not 25. The SCNE chunk has 48 bytes up to the
    // end of the file, so 49 passes it. Five object records need 12 + 5 * 16 = 92 bytes where the
    // OBJS payload has 80. Chunk numbers in the messages count the skipped unknown chunk 1, which
    // is why KFRM is 2.
    const Damage aCases[] = {
        {"relocation entry outside its chunk", [](SiffGolden& g) { g.rel.At32(SiffGolden::REL_TEXT_AT + 24, 21); },
         "chunk 0 \"TEXT\""},
        {"reference past its payload", [](SiffGolden& g) { g.dat.At32(16 + 16, 25); }, "chunk 0 \"TEXT\""},
        {"chunk size past the file", [](SiffGolden& g) { g.dat.At32(SiffGolden::SCNE_AT + 4, 49); },
         "chunk 4 \"SCNE\""},
        {"chunk size 0", [](SiffGolden& g) { g.dat.At32(SiffGolden::KFRM_AT + 4, 0); }, "chunk 2 \"KFRM\""},
        {"object count larger than its bytes", [](SiffGolden& g) { g.dat.At32(156 + 8, 5); }, "chunk 3 \"OBJS\""},
        {"tracks out of order", [](SiffGolden& g) { g.dat.At32(76, 2); }, "chunk 2 \"KFRM\""},
        {"string without its terminator", [](SiffGolden& g) { g.dat.At8(16 + 23, '?'); }, "chunk 0 \"TEXT\""},
        {"definition not relocated", [](SiffGolden& g) { g.rel.At16(SiffGolden::REL_OBJS_AT + 20, 0); },
         "chunk 3 \"OBJS\""},
        {"scene objects past the payload", [](SiffGolden& g) { g.dat.At32(252 + 8, 2); }, "chunk 4 \"SCNE\""},
        {"relocation file too short", [](SiffGolden& g) { g.rel.b.resize(SiffGolden::REL_SCNE_AT + 10); },
         "chunk 4 \"SCNE\""},
        {"relocation chunk size past its file", [](SiffGolden& g) { g.rel.At32(SiffGolden::REL_KFRM_AT + 4, 1000); },
         "chunk 2 \"KFRM\""},
        {"unknown object kind", [](SiffGolden& g) { g.dat.Text(156 + 16, "XXXX"); }, "chunk 3 \"OBJS\""},
    };
    // Stays installed through the whole loop, so each refusal can be checked against a live
    // neighbour.
    SiffGolden good;
    SiffPackage* pGood = Load("good", good.dat.b, good.rel.b);
    ASSERT_TRUE(pGood->IsRegistered());
    int i = 0;
    for (const Damage& c : aCases) {
        SCOPED_TRACE(c.pcWhat);
        SiffGolden bad;
        // Its scene id differs, so that a registration would show.
        bad.dat.At32(252 + 4, TolvarHash("BAD"));
        c.damage(bad);
        VnTestLogCapture log;
        const std::string name = "bad" + std::to_string(i++);
        SiffPackage* p = Load(name, bad.dat.b, bad.rel.b);
        EXPECT_TRUE(p->IsRefused());
        EXPECT_FALSE(p->IsRegistered());
        // The text chunk is intact in most cases, yet its string must not be found: one bad chunk
        // keeps the others from registering.
        EXPECT_EQ(p->FindText(TolvarHash("HELLO")), nullptr);
        EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("BAD")), nullptr);
        ASSERT_EQ(log.GetCount(), 1u);
        // The closing quote makes the match end with the name, so "bad1" is not satisfied by a
        // message about "bad10".
        EXPECT_NE(log.GetText().find(name + "\""), std::string::npos) << log.GetText();
        EXPECT_NE(log.GetText().find(c.pcChunk), std::string::npos) << log.GetText();
        // The package loaded before is undisturbed.
        EXPECT_STREQ(pGood->FindText(TolvarHash("HELLO")), "Hi!");
        ASSERT_NE(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
        EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO"))->pPackage, pGood);
    }
}

TEST_F(SiffPackageTest, ReleasingOnePackageKeepsAnotherPackagesSceneOfTheSameId)
{
    SiffGolden a, b;
    SiffPackage* pA = Load("a", a.dat.b, a.rel.b);
    Load("b", b.dat.b, b.rel.b);
    // Both packages carry the scene, and the one installed first answers. Removing by id alone on
    // release would take this entry away with the second package.
    ASSERT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO"))->pPackage, pA);
    SiffPackageLoader::Release(m_packages.back());
    ASSERT_NE(SiffSceneRegistry::Find(TolvarHash("DEMO")), nullptr);
    EXPECT_EQ(SiffSceneRegistry::Find(TolvarHash("DEMO"))->pPackage, pA);
}

TEST(SiffConcat, WritesWithinItsBuffer)
{
    char ac[8];
    EXPECT_TRUE(SiffConcat(ac, sizeof(ac), "abc", "defg")); // 7 bytes and the terminator: filled to the byte
    EXPECT_STREQ(ac, "abcdefg");
    // 4 + 4 characters and the terminator need 9 bytes. The failed call leaves an empty string,
    // neither a cut one nor the earlier "abcdefg".
    EXPECT_FALSE(SiffConcat(ac, sizeof(ac), "abcd", "efgh"));
    EXPECT_STREQ(ac, "");
}
} // namespace
