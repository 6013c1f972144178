// Long strings: string.rep writes a long result once from equal chunks, and
// strings of hundreds of megabytes fit the heap again once the earlier ones
// are collected.
#include "core/memory/VnMemoryManager.h"
#include "test_lib_util.h"

namespace
{

using vnlibtest::Case;

class LargeStrings : public vnlibtest::LibTest
{};

} // namespace

TEST_F(LargeStrings, RepBuildsLongResultsFromChunks)
{
    const Case cases[] = {
        // 65,536 bytes is still one buffer's result; 2 more are one chunk and a rest of one copy
        {"local s = string.rep('x', 65536) return #s, s:find('[^x]')", "65536,nil"},
        {"local s = string.rep('xy', 32769) return #s, select(2, s:gsub('xy', '')), s:sub(-3)", "65538,32769,yxy"},
        // four chunks of 21,846 copies and a rest of 12,617
        {"local s = string.rep('abc', 100001) return #s, select(2, s:gsub('abc', '')), s:sub(-4)",
         "300003,100001,cabc"},
        // a piece longer than a chunk is the chunk
        {"local p = string.rep('xy', 40000) local s = string.rep(p, 3) return #s, select(2, s:gsub('xy', ''))",
         "240000,120000"},
        // more than 1,024 chunks' worth: 1,023 chunks of 39,063 copies (78,126 bytes), then the rest at 79,922,899
        {"local s = string.rep('ab', 40000000) return #s, s:sub(78125, 78128), s:sub(79922897, 79922900), s:sub(-3)",
         "80000000,abab,abab,bab"},
    };
    ExpectResults(cases);
}

// One state makes and drops three strings of 128 MB and one of 192 MB in the
// heap of 400 MB, each collected before the next; makes one of 160 MB where
// an equal one was freed, the space beyond a second one too small for it;
// then, holding a piece of 64 MB, joins three of them by format, by
// concatenation and by table.concat. Each fits whatever came before it.
TEST_F(LargeStrings, StringsOfHundredsOfMegabytesFitAgainOnceCollected)
{
    // What fits is the engine heap's question; the C runtime's heap (the sanitizer builds') only makes it slow.
    if (!VnMemoryManager::IsEngineHeapChosen()) GTEST_SKIP() << "the engine heap is not in use";
    const Case cases[] = {
        {"return #string.rep('x', 128 * 2^20)", "134217728"},
        {"return #string.rep('y', 128 * 2^20)", "134217728"},
        {"return #string.rep('z', 128 * 2^20)", "134217728"},
        {"return #string.rep('w', 192 * 2^20)", "201326592"},
        // a string as large as a freed one, when it fits only where that one was
        {"global h, g h = string.rep('h', 160 * 2^20) g = string.rep('g', 160 * 2^20) return #g", "167772160"},
        {"h = nil", ""},
        {"return #string.rep('i', 160 * 2^20)", "167772160"},
        {"g = nil", ""},
        {"global a a = string.rep('a', 64 * 2^20) return #string.format('%s%s%s', a, a, a)", "201326592"},
        {"return #(a .. a .. a)", "201326592"},
        {"return #string.format('%s%s%s', a, a, a)", "201326592"},
        {"return #table.concat({a, a, a})", "201326592"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(R(c.code), c.expected) << c.code;
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
}
