// Pack files: the layout of docs/formats.md typed here by hand, lookups that
// ignore case and separators, entry streams, refusal of damaged packs,
// unmounting under open streams, and the file manager asking packs first.
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/VnMemoryManager.h"
#include "core/xml/VnStream.h"
#include "platform/files/VnPackFile.h"
#include "tests/platform/test_file_fixture.h"

using vnfiletest::FileFixture;

namespace
{
// A stream over bytes in memory, for packs that never touch the disk.
class BytesStream : public VnStream
{
public:
    explicit BytesStream(std::vector<uint8_t> bytes) : VnStream("bytes"), m_bytes(std::move(bytes)) {}
    int64_t Tell() override { return int64_t(m_uiPos); }
    int Seek(int64_t i) override
    {
        // The end itself is a valid position here, unlike in the pack's entry streams. Since
        // m_uiPos can never pass the size, the subtraction in Read cannot wrap.
        if (i < 0 || uint64_t(i) > m_bytes.size()) return 0;
        m_uiPos = size_t(i);
        return 1;
    }
    int Read(size_t n, void* p, size_t* pDone) override
    {
        // Short reads succeed: the count is cut to what is left, and at the end the call still
        // returns 1 with a count of 0. Callers therefore have to look at the count, not the
        // result, to find the end.
        const size_t uiTake = std::min(n, m_bytes.size() - m_uiPos);
        std::memcpy(p, m_bytes.data() + m_uiPos, uiTake);
        m_uiPos += uiTake;
        if (pDone) *pDone = uiTake;
        return 1;
    }
    int Write(size_t, const void*, size_t*) override { return 0; }
    int64_t GetSize() override { return int64_t(m_bytes.size()); }
    int VPrintf(const char*, va_list) override { return -1; }
    int GetChar() override { return -1; }
    int StepBack() override { return 0; }
    // An arbitrary number that EntryStreamsReadOnlyTheirEntry looks for, to show that an entry
    // stream hands on the handle of the stream beneath its pack.
    intptr_t GetHandle() override { return 77; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_uiPos = 0;
};

// Appends the value low byte first, whatever the byte order of the host: 39 becomes 27 00 00 00 in
// hex. The damage cases rely on this when they patch single bytes of a field.
void U32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Text(std::vector<uint8_t>& b, const char* pc) { b.insert(b.end(), pc, pc + std::strlen(pc)); }

// The worked example of the layout page: one entry "A\b.txt" holding "xyz".
std::vector<uint8_t> WorkedExample()
{
    // The offsets add up as 16 header bytes, one record of 16 (16 to 31), 7 name bytes (32 to 38)
    // and 3 data bytes (39 to 41), 42 bytes in all. DamagedPacksAreRefusedAndMountedOnesStay
    // patches this pack by absolute offset, so a change here moves its targets.
    std::vector<uint8_t> b;
    Text(b, "VNPK");     // 0 magic
    U32(b, 1);           // 4 version
    U32(b, 1);           // 8 entry count
    U32(b, 7);           // 12 name block size
    U32(b, 0);           // 16 name offset in the block
    U32(b, 7);           // 20 name length
    U32(b, 39);          // 24 data offset
    U32(b, 3);           // 28 data size
    Text(b, "A\\b.txt"); // 32 name block
    Text(b, "xyz");      // 39 data
    return b;
}

struct Item
{
    // Both pointers are borrowed and measured with strlen, so the strings must outlive the call to
    // Pack and cannot hold zero bytes.
    const char* path;
    const char* data;
};

// Header, records, names, data, by the table of the layout page; names given in table order.
std::vector<uint8_t> Pack(const std::vector<Item>& items)
{
    // The name block has to be summed first, because the data offsets in the records count from
    // the start of the file. For {"a", "hello"} and {"b", "world"} the data starts at 16 + 2 * 16
    // + 2 = 50, so the second entry gets offset 55. Items are written in the order given and never
    // sorted or checked, which lets the tests build packs that must be refused.
    uint32_t uiNames = 0;
    for (const Item& it : items) uiNames += uint32_t(std::strlen(it.path));
    const uint32_t uiDataStart = 16 + 16 * uint32_t(items.size()) + uiNames;
    std::vector<uint8_t> b;
    Text(b, "VNPK");
    U32(b, 1);
    U32(b, uint32_t(items.size()));
    U32(b, uiNames);
    uint32_t uiName = 0, uiData = uiDataStart;
    for (const Item& it : items) {
        U32(b, uiName);
        U32(b, uint32_t(std::strlen(it.path)));
        U32(b, uiData);
        U32(b, uint32_t(std::strlen(it.data)));
        // Name offsets count from the start of the name block, data offsets from the start of the
        // file, which is why the two running values start at 0 and at uiDataStart.
        uiName += uint32_t(std::strlen(it.path));
        uiData += uint32_t(std::strlen(it.data));
    }
    for (const Item& it : items) Text(b, it.path);
    for (const Item& it : items) Text(b, it.data);
    return b;
}

// Reads from the current position but asks for the size of the whole entry, so a stream that has
// been read before needs Seek(0) first. The result is cut to the count actually read, which makes
// a short read show up as a different string. An empty entry must still answer 1.
std::string ReadEntry(VnStream* s)
{
    std::string out(size_t(s->GetSize()), '\0');
    size_t uiDone = 0;
    EXPECT_EQ(s->Read(out.size(), out.data(), &uiDone), 1);
    out.resize(uiDone);
    return out;
}

TEST(PackFile, ReadsTheWorkedExampleOfTheLayout)
{
    VnPackFileManager packs;
    // The tests hand every stream to Mount and never delete one, even when Mount returns null, so
    // Mount has to take ownership on success and on refusal alike.
    VnPackFile* pPack = packs.Mount(new BytesStream(WorkedExample()), "example.pak");
    ASSERT_NE(pPack, nullptr);
    ASSERT_EQ(pPack->GetEntryCount(), 1u);
    EXPECT_STREQ(pPack->GetEntry(0).m_pcPath, "A\\b.txt");
    EXPECT_EQ(pPack->GetEntry(0).m_uiOffset, 39u);
    EXPECT_EQ(pPack->GetEntry(0).m_uiSize, 3u);
    std::unique_ptr<VnStream> s(packs.OpenFile("a/B.TXT"));
    ASSERT_TRUE(s);
    // An entry stream carries the name given to Mount, not the path of the entry or the name of
    // the stream under the pack.
    EXPECT_STREQ(s->GetName().GetCStr(), "example.pak");
    EXPECT_EQ(ReadEntry(s.get()), "xyz");
}

// The direction of the case folding matters for the order of the table. Folded to lower case, '_'
// (0x5F) comes before 'b' (0x62), so "a_b" precedes "ab"; folded to upper case, 'B' (0x42) would
// come before '_' and this table would count as unsorted. Likewise "x.vpc" precedes "Y.vpc" only
// after folding, as 'Y' is 0x59 and 'x' is 0x78.
TEST(PackFile, LookupsIgnoreCaseAndSeparators)
{
    // Table order folds to lower case: '_' (0x5F) sorts before letters.
    const std::vector<Item> items = {{"Data\\A_b.txt", "1"},
                                     {"Data\\Ab.txt", "2"},
                                     {"Data\\Levels\\x.vpc", "3"},
                                     {"Data\\Levels\\Y.vpc", "4"},
                                     {"zz", "5"}};
    VnPackFileManager packs;
    ASSERT_NE(packs.Mount(new BytesStream(Pack(items)), "p"), nullptr);
    struct Case
    {
        const char* path;
        const char* data; // null: absent
    };
    // The absent paths probe the edges of the search: a folder that is only a prefix of entries, a
    // name falling between two entries, the empty path, one before the first entry and one after
    // the last.
    const Case cases[] = {
        {"data\\a_b.TXT", "1"},
        {"DATA/AB.txt", "2"},
        {"Data//Levels\\\\x.VPC", "3"},
        {"data/levels/y.vpc", "4"},
        {"ZZ", "5"},
        {"Data\\Levels", nullptr},
        {"Data\\Levels\\z.vpc", nullptr},
        {"", nullptr},
        {"a", nullptr},
        {"zzz", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packs.Exists(c.path), c.data ? 1 : 0) << c.path;
        std::unique_ptr<VnStream> s(packs.OpenFile(c.path));
        EXPECT_EQ(bool(s), c.data != nullptr) << c.path;
        if (s && c.data) {
            EXPECT_EQ(ReadEntry(s.get()), c.data) << c.path;
        }
    }
    // Longer than the 511 characters a path may have: the lookup has to answer "absent" and not
    // overrun or cut the name.
    const std::string tooLong(600, 'z');
    EXPECT_EQ(packs.Exists(tooLong.c_str()), 0);
}

// The format allows a pack with no data bytes at all: no entries, or entries of
// size 0 whose data offset is the end of the file.
TEST(PackFile, PacksWithoutDataBytesMount)
{
    struct Case
    {
        const char* name;
        std::vector<Item> items;
        uint32_t uiSize; // of the pack, by the layout page
    };
    const Case cases[] = {
        {"none", {}, 16},                            // the header alone
        {"empty", {{"a", ""}, {"b", ""}}, 50},       // 16 + 2 * 16 + 2 names, data offset 50 = the end
        {"lastEmpty", {{"a", "xy"}, {"b", ""}}, 52}, // "b" at offset 52 = the end
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Pack(c.items);
        // Checks the Pack helper against sizes worked out by hand before the mount is judged. For
        // "lastEmpty" that is 16 + 32 + 2 names + 2 data bytes = 52.
        ASSERT_EQ(bytes.size(), c.uiSize) << c.name;
        VnPackFileManager packs;
        VnPackFile* pPack = packs.Mount(new BytesStream(bytes), c.name);
        ASSERT_NE(pPack, nullptr) << c.name;
        EXPECT_EQ(pPack->GetEntryCount(), c.items.size()) << c.name;
        for (const Item& it : c.items) {
            std::unique_ptr<VnStream> s(packs.OpenFile(it.path));
            ASSERT_TRUE(s) << c.name << " " << it.path;
            EXPECT_EQ(s->GetSize(), int64_t(std::strlen(it.data))) << c.name << " " << it.path;
            EXPECT_EQ(ReadEntry(s.get()), it.data) << c.name << " " << it.path;
        }
    }
}

TEST(PackFile, PathsReachTheLongestAPathMayBe)
{
    // 511 characters (the longest path) mount and are found; 512 are refused.
    const std::string longest = "d\\" + std::string(VN_PATH_MAX_LENGTH - 2, 'a');
    ASSERT_EQ(longest.size(), 511u);
    const std::string tooLong = longest + "a";
    // The buffer starts full of 'x', so the string comparisons below hold only if the function
    // writes its own terminator.
    std::vector<char> out(VN_PATH_BUFFER_SIZE + 8, 'x');
    EXPECT_TRUE(VnPackNormalisePath(longest.c_str(), out.data()));
    EXPECT_EQ(std::string(out.data()), longest);
    EXPECT_FALSE(VnPackNormalisePath(tooLong.c_str(), out.data()));
    // Doubled separators fold before the length counts.
    EXPECT_TRUE(VnPackNormalisePath(("d//" + longest.substr(2)).c_str(), out.data()));
    // The input was 512 characters long with its doubled separator and 511 once folded, so a check
    // on the raw length would have refused it.
    EXPECT_EQ(std::string(out.data()), longest);

    VnPackFileManager packs;
    ASSERT_NE(packs.Mount(new BytesStream(Pack({{longest.c_str(), "xyz"}})), "long.pak"), nullptr);
    std::unique_ptr<VnStream> s(packs.OpenFile(("D/" + longest.substr(2)).c_str()));
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadEntry(s.get()), "xyz");
    EXPECT_EQ(packs.OpenFile(tooLong.c_str()), nullptr);
    // The same limit holds for names inside a pack: one entry that no lookup could ever reach
    // makes the whole pack refused.
    EXPECT_EQ(packs.Mount(new BytesStream(Pack({{tooLong.c_str(), "xyz"}})), "longer.pak"), nullptr);
}

TEST(PackFile, EntryStreamsReadOnlyTheirEntry)
{
    VnPackFileManager packs;
    // The data of "b" follows that of "a" directly, so a read running past the end of "a" would
    // return the 'w' of "world".
    ASSERT_NE(packs.Mount(new BytesStream(Pack({{"a", "hello"}, {"b", "world"}})), "p"), nullptr);
    std::unique_ptr<VnStream> s(packs.OpenFile("a"));
    ASSERT_TRUE(s);
    char ac[16] = {};
    size_t uiDone = 0;
    EXPECT_EQ(s->Seek(5), 0); // exactly the end fails and leaves the position
    EXPECT_EQ(s->Tell(), 0);
    EXPECT_EQ(s->Seek(4), 1);
    EXPECT_EQ(s->Seek(2), 1);
    // From position 2 of 5, a request for 10 bytes yields 3. Read adds no terminator; the string
    // comparison works because the array was zeroed.
    EXPECT_EQ(s->Read(10, ac, &uiDone), 1); // more than is left: the rest, counted
    EXPECT_EQ(uiDone, 3u);
    EXPECT_STREQ(ac, "llo");
    EXPECT_EQ(s->Read(1, ac, &uiDone), 1);
    EXPECT_EQ(uiDone, 0u);
    EXPECT_EQ(s->GetChar(), -1);
    // Reading has put the position at 5, a place Seek refuses to go to. StepBack moves it to 4,
    // and the next GetChar returns the last letter again.
    EXPECT_EQ(s->StepBack(), 1);
    EXPECT_EQ(s->GetChar(), 'o');
    EXPECT_EQ(s->Write(1, "x", &uiDone), 0);
    EXPECT_EQ(s->Printf("%d", 1), -1);
    EXPECT_EQ(s->GetHandle(), 77);
    ASSERT_EQ(s->Seek(0), 1);
    EXPECT_EQ(s->StepBack(), 0);
}

// Each damaged pack differs from a good one in a single respect, so the logged reason can be
// matched to the check that caught it. A healthy pack is mounted first to show that refusals leave
// the list alone.
TEST(PackFile, DamagedPacksAreRefusedAndMountedOnesStay)
{
    VnPackFileManager packs;
    VnPackFile* pGood = packs.Mount(new BytesStream(Pack({{"good", "ok"}})), "good.pak");
    ASSERT_NE(pGood, nullptr);

    std::vector<uint8_t> badMagic = WorkedExample();
    badMagic[0] = 'X';
    std::vector<uint8_t> badVersion = WorkedExample();
    badVersion[4] = 2;
    std::vector<uint8_t> versionZero = WorkedExample();
    versionZero[4] = 0;
    std::vector<uint8_t> truncatedData = WorkedExample();
    // The record still promises 3 bytes from offset 39, which ends at 42 in a file now 41 bytes
    // long.
    truncatedData.pop_back();
    std::vector<uint8_t> truncatedTable = WorkedExample();
    // Cuts inside the only record, which spans bytes 16 to 31: the header is whole but the table
    // is not.
    truncatedTable.resize(30);
    std::vector<uint8_t> nameOutside = WorkedExample();
    nameOutside[16] = 1; // name offset 1 + length 7 > block of 7
    std::vector<uint8_t> dataInTable = WorkedExample();
    // Bytes 20 to 22 do exist in the file, so a test against the file size alone would let this
    // entry through; the offset must also lie behind the table and names.
    dataInTable[24] = 20; // data offset inside the table
    std::vector<uint8_t> hugeCount = WorkedExample();
    // Sets the top byte of the entry count, giving 0x40000001. Times 16 that is 0x400000010, which
    // cut to 32 bits is just 16, the size of one record. The size check must not wrap, or this
    // count would pass.
    hugeCount[11] = 0x40;
    std::vector<uint8_t> zeroInName = WorkedExample();
    // Byte 33 is the separator of "A\b.txt". With a zero there the name would end after "A" when
    // read as a C string, although its record says 7 characters.
    zeroInName[33] = 0;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"magic", badMagic, "VNPK"},
        {"version", badVersion, "version"},
        {"version0", versionZero, "version"},
        {"data", truncatedData, "outside the file"},
        {"table", truncatedTable, "truncated"},
        {"name", nameOutside, "name block"},
        {"overlap", dataInTable, "outside the file"},
        {"count", hugeCount, "truncated"},
        {"zero", zeroInName, "zero byte"},
        {"unsorted", Pack({{"b", "1"}, {"a", "2"}}), "ascending"},
        {"twice", Pack({{"a\\b", "1"}, {"A/B", "2"}}), "twice"},
        {"tiny", std::vector<uint8_t>{'V', 'N'}, "size"},
    };
    for (const Case& c : cases) {
        VnTestLogCapture log;
        EXPECT_EQ(packs.Mount(new BytesStream(c.bytes), c.name), nullptr) << c.name;
        // Exactly one line for each refusal, holding both the pack's name and the reason, so a
        // failed mount is neither silent nor reported twice.
        ASSERT_EQ(log.GetCount(), 1u) << c.name;
        EXPECT_NE(log.GetLines()[0].find(c.name), std::string::npos) << log.GetLines()[0];
        EXPECT_NE(log.GetLines()[0].find(c.reason), std::string::npos) << log.GetLines()[0];
    }
    EXPECT_EQ(packs.GetPackCount(), 1);
    EXPECT_EQ(packs.Exists("good"), 1);
    VnTestLogCapture log;
    EXPECT_EQ(packs.Mount(nullptr, "absent"), nullptr);
    EXPECT_EQ(log.GetCount(), 1u);
    EXPECT_EQ(packs.MountFile("/nonexistent/vn.pak", "absent"), nullptr);
}

// A pack whose table cannot get its memory, failed at each request in turn, is refused by name; the packs
// mounted before stay, and nothing of it is kept (the asan build checks for leaks).
TEST(PackFile, PacksThatRunOutOfMemoryAreRefusedAndMountedOnesStay)
{
    VnPackFileManager packs;
    ASSERT_NE(packs.Mount(new BytesStream(Pack({{"good", "ok"}})), "good.pak"), nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("folder\\entry" + std::to_string(100 + i));
    std::vector<Item> entries;
    // The items keep pointers into the strings of names, so that vector must be complete before
    // this loop; growing it later could move the strings. The numbers 100 to 139 all have three
    // digits, which keeps the names in ascending order as the format demands.
    for (const std::string& name : names) entries.push_back({name.c_str(), "bytes"});
    const std::vector<uint8_t> bytes = Pack(entries);
    int iRefusals = 0;
    // Fails the first request, then the second, and so on, until a mount needs fewer than n
    // requests and succeeds. If none ever did, the loop would end at 1000 and the pack count of 2
    // below would fail.
    for (uint32_t n = 1; n < 1000; ++n) {
        // Allocated before the failure is armed, so that the requests counted are those made
        // during Mount.
        BytesStream* pStream = new BytesStream(bytes);
        VnTestLogCapture log;
        VnMemoryManager::FailRequestAfter(n);
        VnPackFile* pPack = packs.Mount(pStream, "big.pak");
        // Disarmed straight after the call, before the checks make requests of their own.
        VnMemoryManager::FailRequestAfter(0);
        if (pPack) break;
        ++iRefusals;
        EXPECT_TRUE(log.Contains("Pack \"big.pak\" refused: not enough memory")) << n << ": " << log.GetText();
        EXPECT_EQ(packs.GetPackCount(), 1) << n;
        EXPECT_EQ(packs.Exists("good"), 1) << n;
    }
    EXPECT_EQ(packs.GetPackCount(), 2);
    EXPECT_EQ(packs.Exists("folder/entry139"), 1);
    EXPECT_GE(iRefusals, VnMemoryManager::IsEngineHeapChosen() ? 1 : 3);
}

// Unmounting takes the pack out of lookups at once, while its memory stays for as long as a stream
// is open on it.
TEST(PackFile, UnmountingLeavesOpenStreamsReadable)
{
    VnPackFileManager packs;
    VnPackFile* pPack = packs.Mount(new BytesStream(Pack({{"e", "entry bytes"}})), "p");
    ASSERT_NE(pPack, nullptr);
    std::unique_ptr<VnStream> s(packs.OpenFile("E"));
    ASSERT_TRUE(s);
    EXPECT_EQ(pPack->GetOpenStreamCount(), 1u);
    packs.Unmount(pPack);
    EXPECT_EQ(packs.GetPackCount(), 0);
    EXPECT_EQ(packs.Exists("e"), 0);
    // The pack's stream and table live until the last entry stream closes (checked under ASan).
    EXPECT_EQ(ReadEntry(s.get()), "entry bytes");
    s.reset();
    // The last stream has closed, so pPack is now only an address. Unmount has to search its list
    // for the pointer without reading through it.
    packs.Unmount(pPack); // no longer mounted: nothing happens
    packs.Unmount(nullptr);
}

TEST(PackFile, LaterPacksAnswerFirstAndUnmountAllEmptiesTheList)
{
    VnPackFileManager packs;
    VnPackFile* pOld = packs.Mount(new BytesStream(Pack({{"only_old", "o"}, {"shared", "old"}})), "old");
    ASSERT_NE(pOld, nullptr);
    ASSERT_NE(packs.Mount(new BytesStream(Pack({{"shared", "new"}})), "new"), nullptr);
    std::unique_ptr<VnStream> s(packs.OpenFile("shared"));
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadEntry(s.get()), "new");
    s.reset(packs.OpenFile("only_old"));
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadEntry(s.get()), "o");
    // The stream s is open on this pack, and stays so through Close, which empties the rest of the
    // list.
    packs.Unmount(pOld);
    EXPECT_EQ(packs.GetPackCount(), 1);
    EXPECT_EQ(packs.Close(), 1);
    EXPECT_EQ(packs.GetPackCount(), 0);
    ASSERT_EQ(s->Seek(0), 1);
    EXPECT_EQ(ReadEntry(s.get()), "o"); // still open on the unmounted pack
}

// Both entries are read through the one BytesStream, whose single position has no lock of its own.
// The pack must therefore keep each seek and read together; if they interleaved, letters would
// turn up among the '#' or the reverse.
TEST(PackFile, StreamsOnOnePackReadFromSeveralThreads)
{
    std::string big(64 * 1024, '\0');
    // Pack measures data with strlen, so the text may not contain zero bytes; all of them are
    // overwritten here.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    std::string other(64 * 1024, '#');
    VnPackFileManager packs;
    ASSERT_NE(packs.Mount(new BytesStream(Pack({{"big", big.c_str()}, {"other", other.c_str()}})), "p"), nullptr);
    auto Reader = [&](const char* pcPath, const std::string& expected, bool& bOk) {
        bOk = true;
        for (int round = 0; round < 20 && bOk; ++round) {
            std::unique_ptr<VnStream> s(packs.OpenFile(pcPath));
            std::string got;
            // 997 does not divide 65536, so each pass makes 65 full reads and one of 731 bytes,
            // then a read of 0 bytes that ends the loop.
            char ac[997];
            size_t uiDone = 0;
            while (s->Read(sizeof(ac), ac, &uiDone) && uiDone) got.append(ac, uiDone);
            bOk = (got == expected);
        }
    };
    bool bA = false, bB = false;
    // std::thread copies its arguments, so the references need std::ref and std::cref. The results
    // come back in the flags and are checked only after both joins.
    std::thread a(Reader, "big", std::cref(big), std::ref(bA));
    std::thread b(Reader, "other", std::cref(other), std::ref(bB));
    a.join();
    b.join();
    EXPECT_TRUE(bA);
    EXPECT_TRUE(bB);
}

TEST_F(FileFixture, PacksAnswerBeforeTheDisk)
{
    Write("both.txt", "disk");
    Write("disk_only.txt", "disk");
    const std::vector<uint8_t> bytes = Pack({{"Both.txt", "pack"}, {"Levels\\In_Pack.vpc", "lv"}});
    Write("content.pak", std::string(bytes.begin(), bytes.end()));
    // The file was written as "content.pak": finding the pack on disk ignores case as well.
    ASSERT_NE(m_files.MountPack("CONTENT.PAK"), nullptr);

    std::unique_ptr<VnStream> s(m_files.OpenRead("both.txt", 0));
    EXPECT_EQ(ReadEntry(s.get()), "pack");
    s.reset(m_files.OpenRead("disk_only.txt", 0));
    EXPECT_EQ(ReadEntry(s.get()), "disk");
    // Authoring paths reach pack entries too.
    s.reset(m_files.OpenRead("Z:\\CorvaneImage\\WIP\\levels\\in_pack.vpc", 0));
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadEntry(s.get()), "lv");

    // Without loose files only packs answer, so the file that exists on disk alone counts as
    // absent.
    m_files.SetLooseFiles(false);
    EXPECT_EQ(m_files.FileExists("levels/in_pack.vpc"), 1);
    EXPECT_EQ(m_files.FileExists("disk_only.txt"), 0);
    s.reset(m_files.OpenRead("both.txt", 1)); // the pack still answers first when the disk is forced
    EXPECT_EQ(ReadEntry(s.get()), "pack");
    // The stream s came from the pack and outlives the unmount, so it still reads its entry after
    // lookups have stopped finding it.
    m_packs.UnmountAll();
    EXPECT_EQ(m_files.FileExists("levels/in_pack.vpc"), 0);
    ASSERT_EQ(s->Seek(0), 1);
    EXPECT_EQ(ReadEntry(s.get()), "pack");
}
} // namespace
