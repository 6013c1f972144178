// Screenshots: the TGA bytes, the naming rule with its counter, sizes cut to
// the back buffer, the folder rule with its refusals, and failures that are
// logged while the game goes on.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/log/VnLog.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "render/core/VnScreenshots.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestTempFolder.h"

namespace fs = std::filesystem;

namespace
{
// 2008-11-05 09:07:03 local time.
void FixedClock(VnHostDateTime& out)
{
    // Starts from a default value, so fields not assigned below do not keep what the caller had in
    // them.
    out = VnHostDateTime();
    out.m_iYear = 2008;
    out.m_iMonth = 11;
    out.m_iDay = 5;
    out.m_iHour = 9;
    out.m_iMinute = 7;
    // The single-digit values show the padding in file names: month, day, hour and minute take two
    // digits, the second does not, which gives 2008_11_05_09_07_3.
    out.m_iSecond = 3;
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // vector, which the size checks of the callers then report.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pixel (x, y) of the test pattern: blue x, green y, red 0x80 + x + y, alpha 0xA0.
void ExpectPixel(const uint8_t* p, uint32_t x, uint32_t y)
{
    // The bytes are in memory order blue, green, red, alpha: pixel (4, 2) is 4, 2, 0x86, 0xA0.
    // Each position in the pattern is distinct, so a swapped axis or a wrong row offset shows up.
    EXPECT_EQ(p[0], x) << x << "," << y;
    EXPECT_EQ(p[1], y) << x << "," << y;
    EXPECT_EQ(p[2], 0x80 + x + y) << x << "," << y;
    EXPECT_EQ(p[3], 0xA0) << x << "," << y;
}

// The fixture writes into its own temporary folder with a fixed user name and clock, so file names
// are known in advance and shots with the same suffix collide. The default back buffer is 5 by 3,
// small and not square, to tell width from height.
class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        m_root = m_temp.Path();
        m_shots.SetBaseFolder(m_root.c_str());
        m_shots.SetUserName("player");
        m_shots.SetClock(&FixedClock);
        MakeDevice(5, 3, VnGpuFmt_X8R8G8B8);
    }
    void TearDown() override { m_device.reset(); }
    // A back buffer of the size and format holding the test pattern.
    void MakeDevice(uint32_t uiWidth, uint32_t uiHeight, VnGpuFormat eFormat)
    {
        VnGpuPresentParameters params;
        params.m_uiBackBufferWidth = uiWidth;
        params.m_uiBackBufferHeight = uiHeight;
        params.m_eBackBufferFormat = eFormat;
        // The pattern is written below by locking the back buffer, so it is created lockable.
        params.m_uiFlags = VnGpuPresentFlag_LockableBackBuffer;
        m_device = VnGpuRecordingDevice::Create(params);
        ASSERT_TRUE(m_device);
        // The pattern is written as four bytes a pixel, so a back buffer of another format is left
        // unfilled.
        if (eFormat != VnGpuFmt_X8R8G8B8 && eFormat != VnGpuFmt_A8R8G8B8) return;
        VnGpuSurface* pBack = nullptr;
        ASSERT_EQ(m_device->GetBackBuffer(&pBack), VnGpu_OK);
        VnGpuLockedRect locked;
        ASSERT_EQ(pBack->LockRect(&locked, nullptr, 0), VnGpu_OK);
        for (uint32_t y = 0; y < uiHeight; ++y) {
            // Rows start at multiples of the pitch, which need not equal width * 4.
            uint8_t* pRow = static_cast<uint8_t*>(locked.m_pBits) + y * static_cast<uint32_t>(locked.m_iPitch);
            for (uint32_t x = 0; x < uiWidth; ++x) {
                pRow[x * 4 + 0] = static_cast<uint8_t>(x);
                pRow[x * 4 + 1] = static_cast<uint8_t>(y);
                pRow[x * 4 + 2] = static_cast<uint8_t>(0x80 + x + y);
                pRow[x * 4 + 3] = 0xA0;
            }
        }
        pBack->UnlockRect();
        pBack->Release();
    }
    bool LogHas(const char* pcText) const { return m_log.Contains(pcText); }
    // Counts folders as well as files, at every depth; zero therefore means that not even the
    // output folder was made.
    size_t CountEntries() const
    {
        size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(m_root); it != fs::recursive_directory_iterator(); ++it) ++n;
        return n;
    }

    // Declared first and so destroyed last, after the device and the log capture.
    VnTestTempFolder m_temp{"vn_shots"};
    fs::path m_root;
    VnScreenshots m_shots;
    std::unique_ptr<VnGpuRecordingDevice> m_device;
    VnTestLogCapture m_log;
};

// Width and height 0 ask for the whole back buffer. The path returned through the out string must
// be the file that was really written.
TEST_F(ScreenshotTest, WholeBackBufferAsTgaInTheScreenshotsFolder)
{
    VnString out;
    ASSERT_EQ(m_shots.SaveScreenshot(m_device.get(), 0, 0, &out, "_a"), 1);
    const fs::path file = m_root / "Screenshots" / "player_2008_11_05_09_07_3_a.tga";
    EXPECT_EQ(std::string(out.GetCStr()), file.string());
    const std::vector<uint8_t> bytes = ReadFile(file);
    // An 18-byte header and 60 bytes of pixels, 78 in all, leave no room for row padding or a
    // footer.
    ASSERT_EQ(bytes.size(), 18u + 5 * 3 * 4);
    const std::vector<uint8_t> header = {
        0,  0,    2,                   // no id, no colour map, uncompressed true colour
        0,  0,    0, 0, 0, 0, 0, 0, 0, // colour-map fields, x and y origin
        5,  0,                         // width
        3,  0,                         // height
        32, 0x20,                      // bits per pixel, top-left origin
    };
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18), header);
    // Rows follow each other without gaps, top row first: pixel (4, 2) starts at 18 + (2 * 5 + 4)
    // * 4 = 74.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) ExpectPixel(&bytes[18 + (y * 5 + x) * 4], x, y);
}

// The clock stands still, so the three shots with suffix _a want the same name. Each has its own
// size, and the file lengths 34, 54 and 66 prove which shot went to which file and that the first
// was not overwritten. The shot without a suffix has a free name and gets no counter.
TEST_F(ScreenshotTest, ShotsWithinOneSecondGetACounterInsteadOfOverwriting)
{
    ASSERT_EQ(m_shots.SaveScreenshot(m_device.get(), 2, 2, nullptr, "_a"), 1);
    ASSERT_EQ(m_shots.SaveScreenshot(m_device.get(), 3, 3, nullptr, "_a"), 1);
    ASSERT_EQ(m_shots.SaveScreenshot(m_device.get(), 4, 3, nullptr, "_a"), 1);
    ASSERT_EQ(m_shots.SaveScreenshot(m_device.get(), 1, 1, nullptr, nullptr), 1);
    const fs::path folder = m_root / "Screenshots";
    EXPECT_EQ(fs::file_size(folder / "player_2008_11_05_09_07_3_a.tga"), 18u + 2 * 2 * 4);
    EXPECT_EQ(fs::file_size(folder / "player_2008_11_05_09_07_3_a_1.tga"), 18u + 3 * 3 * 4);
    EXPECT_EQ(fs::file_size(folder / "player_2008_11_05_09_07_3_a_2.tga"), 18u + 4 * 3 * 4);
    EXPECT_EQ(fs::file_size(folder / "player_2008_11_05_09_07_3.tga"), 18u + 1 * 1 * 4);
}

TEST_F(ScreenshotTest, SizesAreCutToTheBackBuffer)
{
    struct Case
    {
        uint32_t w, h, uiExpectW, uiExpectH;
        const char* pcSuffix;
    };
    // Each side is treated by itself: 0 or anything above the back buffer's side becomes the full
    // side, so 0 by 2 gives 5 by 2 and 6 by 3 gives 5 by 3.
    const Case cases[] = {
        {2, 2, 2, 2, "_small"}, {100, 100, 5, 3, "_huge"}, {0, 2, 5, 2, "_w0"},
        {5, 0, 5, 3, "_h0"},    {6, 3, 5, 3, "_w6"},       {5, 4, 5, 3, "_h4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcSuffix);
        ASSERT_EQ(m_shots.SaveScreenshot(m_device.get(), c.w, c.h, nullptr, c.pcSuffix), 1);
        const std::vector<uint8_t> bytes =
            ReadFile(m_root / "Screenshots" / (std::string("player_2008_11_05_09_07_3") + c.pcSuffix + ".tga"));
        ASSERT_EQ(bytes.size(), 18u + c.uiExpectW * c.uiExpectH * 4);
        // The header stores width and height as two bytes each, low byte first, at offsets 12 and
        // 14.
        EXPECT_EQ(bytes[12] | (bytes[13] << 8), static_cast<int>(c.uiExpectW));
        EXPECT_EQ(bytes[14] | (bytes[15] << 8), static_cast<int>(c.uiExpectH));
        for (uint32_t y = 0; y < c.uiExpectH; ++y)
            for (uint32_t x = 0; x < c.uiExpectW; ++x) ExpectPixel(&bytes[18 + (y * c.uiExpectW + x) * 4], x, y);
    }
}

TEST_F(ScreenshotTest, BackBufferOfAnotherFormatGivesNoFile)
{
    MakeDevice(4, 4, VnGpuFmt_R5G6B5);
    EXPECT_EQ(m_shots.SaveScreenshot(m_device.get(), 0, 0, nullptr, nullptr), 0);
    // The format is rejected before any folder is created, so the root stays empty.
    EXPECT_EQ(CountEntries(), 0u);
    EXPECT_TRUE(LogHas("not 32-bit RGB"));
    EXPECT_EQ(m_shots.SaveScreenshot(nullptr, 0, 0, nullptr, nullptr), 0);
}

TEST_F(ScreenshotTest, FolderRule)
{
    struct Case
    {
        const char* pcText;
        const char* pcFolder; // under the root
    };
    // A lone dot selects the default Screenshots folder, while an empty text means the base folder
    // itself. Backslashes separate like slashes, and a separator at the end is ignored.
    const Case cases[] = {
        {".", "Screenshots"}, {"shots", "shots"}, {"a/b", "a/b"}, {"c\\d\\", "c/d"}, {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcText);
        m_shots.SetOutputFolder(c.pcText);
        VnString out;
        ASSERT_EQ(m_shots.SaveScreenshot(m_device.get(), 1, 1, &out, "_f"), 1);
        const fs::path expected = (c.pcFolder[0] ? m_root / c.pcFolder : m_root) / "player_2008_11_05_09_07_3_f.tga";
        EXPECT_TRUE(fs::is_regular_file(expected));
        EXPECT_EQ(std::string(out.GetCStr()), expected.string());
    }
}

TEST_F(ScreenshotTest, FoldersOutsideTheCurrentDirectoryAndOddSuffixesAreRefused)
{
    // Refused are parent steps, even behind a named folder, a leading separator of either kind, a
    // drive letter, and a dot step within a longer path, although a dot alone is accepted.
    const char* apcFolders[] = {"..", "shots/../..", "/tmp", "\\tmp", "c:\\shots", "a/./b"};
    for (const char* pcText : apcFolders) {
        SCOPED_TRACE(pcText);
        // Cleared for every case, so that a message from the case before cannot satisfy the check.
        m_log.Clear();
        m_shots.SetOutputFolder(pcText);
        EXPECT_EQ(m_shots.SaveScreenshot(m_device.get(), 0, 0, nullptr, nullptr), 0);
        EXPECT_TRUE(LogHas("refused"));
    }
    // An accepted folder is set again, which leaves the separators in the suffix as the only
    // ground for refusal.
    m_shots.SetOutputFolder("shots");
    for (const char* pcSuffix : {"/../../x", "_a\\b"}) {
        SCOPED_TRACE(pcSuffix);
        m_log.Clear();
        EXPECT_EQ(m_shots.SaveScreenshot(m_device.get(), 0, 0, nullptr, pcSuffix), 0);
        EXPECT_TRUE(LogHas("refused"));
    }
    EXPECT_EQ(CountEntries(), 0u);
}

TEST_F(ScreenshotTest, FolderThatCannotBeWrittenIsLoggedAndTheGameGoesOn)
{
    // A plain file takes the name that would have to be a folder, so creating blocker/shots must
    // fail.
    std::ofstream(m_root / "blocker") << "a file where the folder should be";
    m_shots.SetOutputFolder("blocker/shots");
    VnString out("unchanged");
    EXPECT_EQ(m_shots.SaveScreenshot(m_device.get(), 0, 0, &out, nullptr), 0);
    // On failure the caller's string is left as it was.
    EXPECT_STREQ(out.GetCStr(), "unchanged");
    EXPECT_TRUE(LogHas("cannot be created"));
    // The next shot to a good folder works.
    m_shots.SetOutputFolder(".");
    EXPECT_EQ(m_shots.SaveScreenshot(m_device.get(), 0, 0, &out, nullptr), 1);
}

// Both kinds of separator split the path, and what follows the last one is taken as a file name
// and not created. A plain file in the middle of the path makes the call return 0.
TEST_F(ScreenshotTest, CreateDirectoryPathMakesEveryFolderBeforeTheLastSeparator)
{
    const std::string path = m_root.string() + "/x\\y/z.tga";
    EXPECT_EQ(VnCreateDirectoryPath(path.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(m_root / "x" / "y"));
    EXPECT_FALSE(fs::exists(m_root / "x" / "y" / "z.tga"));
    EXPECT_EQ(VnCreateDirectoryPath((m_root.string() + "/x/y/").c_str()), 1); // existing folders are no error
    std::ofstream(m_root / "f") << "x";
    EXPECT_EQ(VnCreateDirectoryPath((m_root.string() + "/f/g/").c_str()), 0);
}

// Records what the screenshot code asks of a texture instead of writing or uploading anything.
class FakeTexture : public VnScreenshotTexture
{
public:
    FakeTexture(uint32_t w, uint32_t h) : m_uiWidth(w), m_uiHeight(h) {}
    uint32_t GetWidth() const override { return m_uiWidth; }
    uint32_t GetHeight() const override { return m_uiHeight; }
    int SaveToFile(const char* pcPath) override
    {
        m_saved.push_back(pcPath);
        // Notes whether a file already exists under the name at the moment of saving. The member
        // starts as true, so the test's check for false also fails if this method is never
        // reached.
        m_bProbeLeft = fs::exists(pcPath);
        return 1;
    }
    void Upload(const uint8_t* pBytes, size_t uiSize, uint32_t uiRowBytes, uint32_t uiWord) override
    {
        // The bytes are copied, so the test can inspect them after the call has returned.
        m_bytes.assign(pBytes, pBytes + uiSize);
        m_uiRowBytes = uiRowBytes;
        m_uiWord = uiWord;
    }
    uint32_t m_uiWidth, m_uiHeight;
    std::vector<std::string> m_saved;
    bool m_bProbeLeft = true;
    std::vector<uint8_t> m_bytes;
    uint32_t m_uiRowBytes = 0, m_uiWord = 0;
};

TEST_F(ScreenshotTest, TextureSavesItselfUnderAScreenshotName)
{
    FakeTexture texture(8, 8);
    ASSERT_EQ(m_shots.SaveTextureScreenshot(&texture, "_t"), 1);
    ASSERT_EQ(texture.m_saved.size(), 1u);
    EXPECT_EQ(texture.m_saved[0], (m_root / "Screenshots" / "player_2008_11_05_09_07_3_t.tga").string());
    EXPECT_FALSE(texture.m_bProbeLeft);
    m_shots.SetOutputFolder("..");
    EXPECT_EQ(m_shots.SaveTextureScreenshot(&texture, "_t"), 0);
    // With a refused folder the texture is not asked to save at all, so the count stays at one.
    EXPECT_EQ(texture.m_saved.size(), 1u);
}

// The texture is narrower and taller than the 5 by 3 back buffer: two pixels of each row are
// copied, giving 8 bytes a row, and the fourth row, bytes 24 to 31, has no source and must be
// zero. The number 77 has to reach Upload unchanged.
TEST_F(ScreenshotTest, BackBufferCopiedIntoATextureTallerThanIt)
{
    FakeTexture texture(2, 4); // the back buffer has 3 rows
    ASSERT_EQ(m_shots.CopyBackBufferToTexture(m_device.get(), &texture, 77), 1);
    ASSERT_EQ(texture.m_bytes.size(), 2u * 4 * 4);
    EXPECT_EQ(texture.m_uiRowBytes, 8u);
    EXPECT_EQ(texture.m_uiWord, 77u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 2; ++x) ExpectPixel(&texture.m_bytes[(y * 2 + x) * 4], x, y);
    for (uint32_t i = 24; i < 32; ++i) EXPECT_EQ(texture.m_bytes[i], 0) << i;
}
} // namespace
