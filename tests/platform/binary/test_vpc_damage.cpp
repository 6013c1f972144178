// Damaged binary node files: each damage to the hand-typed fixture refuses the
// whole file with a message naming the file and the failed check, and leaves
// everything already loaded as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/memory/VnMemoryManager.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "tests/platform/binary/test_vpc_fixture.h"
#include "tests/support/engine/VnTestVpcFixtures.h"
#include "tests/support/host/VnTestLogCapture.h"

using vnvpctest::PutU32;
using vnvpctest::VpcFixture;

namespace
{
// H0 and H1 are the headers of chunks 0 and 1. N is where the file node's image ends and the
// resource's begins. The file node, the headers and the resource share one head layout, with the
// class at 8, the image size at 12 and the object size at 20, so N + 12 is the resource's image
// size.
constexpr uint32_t H0 = VN_TEST_VPC_HEADER0;
constexpr uint32_t H1 = VN_TEST_VPC_HEADER1;
constexpr uint32_t TRACK = VN_TEST_VPC_TRACK;
constexpr uint32_t KEYS = VN_TEST_VPC_KEYS;
constexpr uint32_t N = VN_TEST_VPC_IMAGE_END;

// One row of the damage table: the four bytes at the offset, counted from the start of the file,
// are replaced by the value. The message is matched as a part of the log text, so changing the
// wording of a check means changing its row too.
struct Damage
{
    // Used only to name the case when an expectation fails.
    const char* m_pcWhat;
    uint32_t m_uiOffset;
    uint32_t m_uiValue;
    const char* m_pcMessage; // part of the logged check
};

// One word changed per case; the limits are the exact first value that fails.
const Damage kDamages[] = {
    {"class id", 8, 0x46444D57, "not \"VMDF\""},
    {"image size below the file node", 12, 287, "image size 287"},
    {"image size past the file", 12, 929, "image size 929"},
    {"object size", 20, 289, "object size 289"},
    {"fix-up table past the image", 84, N - 119, "fix-up table"},
    {"fix-up slot past the image", 704 + 4, N - 7, "fix-up 0"},
    {"fix-up target past the image", 704 + 8, N, "fix-up 0"},
    {"chunk count past the room", 264, (N - 288) / 104 + 1, "chunk count"},
    {"chunk count beyond the chain", 264, 3, "ends after 2 of 3"},
    {"chunk count short of the chain", 264, 1, "goes on past the chunk count 1"},
    {"first header before the headers", 272, 287, "first chunk header"},
    {"first header past the image", 272, N, "first chunk header"},
    {"header object size below the base", H0 + 20, 103, "object size 103"},
    {"header image past the file node", H0 + 12, N - H0 + 1, "image size"},
    {"next header going back", H0 + 80, 215, "next header"},
    {"next header past the image", H0 + 80, N - H0 - 103, "next header"},
    {"name past the header", H0 + 32, 216, "name lies outside"},
    {"name inside the object", H0 + 32, 207, "name lies outside"},
    {"parent chunk beyond the file", H1 + 52, 2, "parent chunk 2"},
    {"parent chunk below -1", H1 + 52, 0xFFFFFFFE, "parent chunk -2"},
    {"parent chunk itself", H1 + 52, 1, "parent chunk 1"},
    {"resource inside the file node's image", H1 + 28, N - 8, "resource at"},
    {"resource image past the file", N + 12, 105, "image size 105"},
    {"resource object size past its image", N + 20, 108, "object size 108"},
    {"resource object size below a node image", N + 20, 95, "object size 95"},
    {"resource head past the file", H1 + 28, N + 104 - 23, "does not lie after the file node's image and inside"},
    {"resource head ending the file", H1 + 28, N + 104 - 24, "image size 4294967295"}, // its size word reads -1
    {"resource fix-up table", N + 80, 1, "fix-up table"},
    {"track kind", TRACK + 28, 12, "value kind 12"},
    {"track name missing", TRACK + 0, 0, "name is missing"},
    {"key count below 2", KEYS, 1, "1 elements"},
    {"key count past the header", KEYS, 5, "times or values"},
    {"current key past the last", KEYS + 4, 2, "current key 2"},
    {"duration zero", 680, 0, "duration"},
    {"times going back", 688, 0xBF800000, "ascending"},
    {"times standing still", 688, 0, "ascending"},
    {"play time not a number", KEYS + 8, 0x7FC00000, "duration"},
    {"track chain going back", TRACK + 16, 112, "forward record"},
    {"key time past the duration", 688, 0x40400000, "cannot be played"},
};
} // namespace

TEST_F(VpcFixture, EachDamageRefusesTheWholeFileAndChangesNothing)
{
    // The undamaged file stays loaded throughout. The damaged copies carry the same definition
    // names, so a refusal that touched definitions already loaded would show in the counts.
    Write("good.vpc", VnTestVpcTwoChunks());
    VnNodeRef good;
    ASSERT_EQ(m_pFiles->LoadFile(good, "good.vpc", 0, nullptr, nullptr, nullptr), 1);
    const HeldDefs before = Held();

    int iCase = 0;
    for (const Damage& d : kDamages) {
        // Each case starts from a fresh copy, so exactly one word differs from the good file and
        // damages never add up.
        std::vector<uint8_t> bytes = VnTestVpcTwoChunks();
        // For "key time past the duration" this puts 0x40400000, which is 3.0 as a float, in place
        // of the second key's time of 1.0. The track lasts 2.0, so the key can never be reached
        // and the file is refused.
        PutU32(bytes, d.m_uiOffset, d.m_uiValue);
        // A name for each case, bad0.vpc, bad1.vpc and so on, lets the log check below prove that
        // the message names this very file.
        const std::string name = "bad" + std::to_string(iCase++) + ".vpc";
        Write(name, bytes);
        VnTestLogCapture log;
        VnNodeRef ref;
        // The force flag makes the load read the file's own definitions; without it, definitions
        // of the same name already held from good.vpc would be shared.
        EXPECT_EQ(m_pFiles->LoadFile(ref, name.c_str(), VN_LOAD_FORCE, nullptr, nullptr, nullptr), 0) << d.m_pcWhat;
        EXPECT_EQ(ref.Get(), nullptr) << d.m_pcWhat;
        EXPECT_TRUE(log.Contains(name.c_str())) << d.m_pcWhat << ": " << log.GetText();
        EXPECT_TRUE(log.Contains(d.m_pcMessage)) << d.m_pcWhat << ": " << log.GetText();
        EXPECT_EQ(Held(), before) << d.m_pcWhat;
    }
    static_cast<VnDefFileNode*>(good.Get())->Cleanup();
}

TEST_F(VpcFixture, EveryCutOfTheFileIsRefusedOrEmpty)
{
    const std::vector<uint8_t> bytes = VnTestVpcTwoChunks();
    VnTestLogCapture log;
    // Tries each proper prefix of the file, from nothing up to one byte short. Only length 0
    // counts as empty; a single byte is already a damaged file.
    for (size_t uiLength = 0; uiLength < bytes.size(); ++uiLength) {
        VnBinaryNodeFile file;
        const VnBinaryNodeFile::Result eExpected =
            uiLength ? VnBinaryNodeFile::VN_BNF_REFUSED : VnBinaryNodeFile::VN_BNF_EMPTY;
        // The last argument is the file node's own size: the damage table shows 287 as the first
        // image size too small for it.
        EXPECT_EQ(file.Decode(bytes.data(), uiLength, "cut.vpc", 288), eExpected) << uiLength;
        EXPECT_TRUE(file.GetChunks().empty()) << uiLength;
    }
}

TEST_F(VpcFixture, UnknownClassesSkipTheirChunkOrDropTheResource)
{
    std::vector<uint8_t> bytes = VnTestVpcTwoChunks();
    // Stored low byte first, so the file holds 51 55 4E 4B, which reads "QUNK". The class word
    // sits 8 bytes into the resource's image.
    PutU32(bytes, N + 8, 0x4B4E5551); // the resource's class: "QUNK", not registered
    Write("noresource.vpc", bytes);
    VnNodeRef ref;
    ASSERT_EQ(m_pFiles->LoadFile(ref, "noresource.vpc", 0, nullptr, nullptr, nullptr), 1);
    VnDefFileNode* pFile = static_cast<VnDefFileNode*>(ref.Get());
    ASSERT_EQ(pFile->GetDefinitions().size(), 2u);
    VnDefNode* pBox = static_cast<VnDefNode*>(pFile->GetDefinitions()[1].Get());
    EXPECT_EQ(pBox->GetResource(), nullptr);
    EXPECT_EQ(pBox->GetParent(), nullptr); // a chunk that lost its resource is not linked
    // Lets go of the first file's definitions before the next load, which is not forced and could
    // otherwise share Level and Box by name.
    pFile->Cleanup();

    bytes = VnTestVpcTwoChunks();
    PutU32(bytes, H0 + 8, 0x4B4E5551); // the scene header's class
    Write("noscene.vpc", bytes);
    VnTestLogCapture log;
    ASSERT_EQ(m_pFiles->LoadFile(ref, "noscene.vpc", 0, nullptr, nullptr, nullptr), 1);
    pFile = static_cast<VnDefFileNode*>(ref.Get());
    // With chunk 0 skipped the box moves from index 1 to index 0. The parent it names by chunk
    // index was never made, so it ends up without one instead of being tied to whatever took that
    // place.
    ASSERT_EQ(pFile->GetDefinitions().size(), 1u);
    EXPECT_STREQ(pFile->GetDefinitions()[0]->GetName(), "Box");
    EXPECT_EQ(static_cast<VnDefNode*>(pFile->GetDefinitions()[0].Get())->GetParent(), nullptr);
    EXPECT_TRUE(log.Contains("chunk is skipped"));
    pFile->Cleanup();
}

TEST_F(VpcFixture, ParentsThatLoopAreRefused)
{
    std::vector<uint8_t> bytes = VnTestVpcTwoChunks();
    // Each index is in range and neither chunk names itself, so the checks on a single parent word
    // pass. Only following the parents from chunk to chunk finds the loop.
    PutU32(bytes, H0 + 52, 1); // chunk 0 under chunk 1, chunk 1 under chunk 0
    VnBinaryNodeFile file;
    VnTestLogCapture log;
    EXPECT_EQ(file.Decode(bytes.data(), bytes.size(), "loop.vpc", 288), VnBinaryNodeFile::VN_BNF_REFUSED);
    EXPECT_TRUE(log.Contains("form a loop")) << log.GetText();
}

// A load that cannot get its memory, failed at each request in turn (reading, decoding, linking, making the
// instances): refused with a message naming the file, what it made released, the file loaded before untouched,
// and the program goes on to load it whole.
TEST_F(VpcFixture, LoadsThatRunOutOfMemoryAreRefusedAndChangeNothing)
{
    Write("good.vpc", VnTestVpcTwoChunks());
    Write("other.vpc", VnTestVpcTwoChunks());
    VnNodeRef good;
    ASSERT_EQ(m_pFiles->LoadFile(good, "good.vpc", 0, nullptr, nullptr, nullptr), 1);
    const HeldDefs before = Held();
    int iRefusals = 0;
    bool bLoaded = false;
    // Fails request 1, then 2, and so on. Once n is larger than the number of requests a load
    // makes, nothing fails and the load succeeds, which ends the loop. The bound of 5000 only
    // keeps a load that never succeeds from running on.
    for (uint32_t n = 1; n < 5000 && !bLoaded; ++n) {
        VnTestLogCapture log;
        VnNodeRef ref;
        // Armed after the log capture and the reference exist, so the count starts with the load
        // itself.
        VnMemoryManager::FailRequestAfter(n);
        const int iResult =
            m_pFiles->LoadFile(ref, "other.vpc", VN_LOAD_FORCE | VN_LOAD_INSTANTIATE, nullptr, nullptr, nullptr);
        // Zero switches the failing off. It comes before the checks, whose own strings and
        // messages need memory too.
        VnMemoryManager::FailRequestAfter(0);
        if (iResult) {
            bLoaded = true;
            static_cast<VnDefFileNode*>(ref.Get())->Cleanup();
            break;
        }
        ++iRefusals;
        EXPECT_EQ(ref.Get(), nullptr) << n;
        EXPECT_TRUE(log.Contains("other.vpc")) << n << ": " << log.GetText();
        EXPECT_TRUE(log.Contains("memory")) << n << ": " << log.GetText();
        // Empties the delete queue first, so that the counts compared next show what the refused
        // load really left behind.
        m_app->GetDeleteQueue()->Flush(-1);
        ASSERT_EQ(Held(), before) << n;
    }
    EXPECT_TRUE(bLoaded);
    // On the engine's heap most small requests are served from per-thread caches and never reach the failing
    // path; on the system's every request does.
    EXPECT_GE(iRefusals, VnMemoryManager::IsEngineHeapChosen() ? 1 : 10);
    static_cast<VnDefFileNode*>(good.Get())->Cleanup();
}

// The same load queued for the loader thread, each of that thread's requests failed in turn (reading and
// decoding there, leaving the link for this thread): refused by name, nothing left behind, the loader goes on
// serving and the load finally goes in whole.
TEST_F(VpcFixture, QueuedLoadsThatRunOutOfMemoryOnTheLoaderThreadAreRefused)
{
    Write("good.vpc", VnTestVpcTwoChunks());
    Write("other.vpc", VnTestVpcTwoChunks());
    m_pFiles->SetServeInterval(0);
    ASSERT_EQ(m_pFiles->Open(), 1);
    // Set after Open, because opening replaces the data root and the loose-file switch with the
    // application's own.
    m_pFiles->SetDataRoot(m_pRoot->Path().c_str());
    m_pFiles->SetLooseFiles(true);
    VnNodeRef good;
    ASSERT_EQ(m_pFiles->LoadFile(good, "good.vpc", 0, nullptr, nullptr, nullptr), 1);
    const HeldDefs before = Held();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A default thread id means that the loader is not running yet. Its real id is needed below,
    // since failures are aimed at that thread alone; the deadline keeps a loader that never starts
    // from hanging the test.
    while (m_pFiles->GetLoaderThreadId() == std::thread::id() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::thread::id loader = m_pFiles->GetLoaderThreadId();
    ASSERT_NE(loader, std::thread::id());
    int iRefusals = 0;
    bool bLoaded = false;
    for (uint32_t n = 1; n < 5000 && !bLoaded; ++n) {
        VnTestLogCapture log;
        VnNodeRef request;
        // Armed before the load is queued, so that the loader's first request for it is already
        // counted. Requests of this thread are not affected.
        VnMemoryManager::FailThreadRequestAfter(loader, n);
        // Returns 1 for a load that was queued, even one that fails later. The outcome is read
        // from the handle's state.
        ASSERT_EQ(m_pFiles->LoadFile(request, "other.vpc", VN_LOAD_ASYNC | VN_LOAD_FORCE | VN_LOAD_INSTANTIATE, nullptr,
                                     nullptr, nullptr),
                  1);
        auto* pRequest = static_cast<VnDefAsyncFileHandle*>(request.Get());
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loader's part is over when it has either left a link step for this thread or marked
        // the request failed.
        while (m_pFiles->GetMainThreadStepCount() == 0 && pRequest->GetState() != VN_ASYNC_FAILED &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        VnMemoryManager::FailThreadRequestAfter(loader, 0);
        m_pFiles->Update(); // the link, on this thread
        ASSERT_EQ(m_pFiles->GetMainThreadStepCount(), 0u) << n;
        if (pRequest->GetState() == VN_ASYNC_DONE) {
            ASSERT_NE(pRequest->GetLoadedNode(), nullptr) << n;
            bLoaded = true;
            static_cast<VnDefFileNode*>(pRequest->GetLoadedNode())->Cleanup();
            break;
        }
        ++iRefusals;
        // A request that is neither done nor failed, such as one that ran into the deadline, stops
        // the test here and is not taken for a refusal.
        ASSERT_EQ(pRequest->GetState(), VN_ASYNC_FAILED) << n;
        EXPECT_EQ(pRequest->GetLoadedNode(), nullptr) << n;
        EXPECT_TRUE(log.Contains("other.vpc") && log.Contains("memory")) << n << ": " << log.GetText();
        m_app->GetDeleteQueue()->Flush(-1);
        ASSERT_EQ(Held(), before) << n;
    }
    EXPECT_TRUE(bLoaded);
    EXPECT_GE(iRefusals, VnMemoryManager::IsEngineHeapChosen() ? 1 : 10);
    m_pFiles->Close();
    static_cast<VnDefFileNode*>(good.Get())->Cleanup();
}
