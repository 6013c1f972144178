// Precompiled chunks: dump and load round trip, the header, and damaged or cut chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "Common/Source/lua-src/src/lundump.h"
#include "test_parse_util.h"

using namespace vnluatest;

namespace
{

// Compiles one small program, dumps it to bytes in memory and loads those bytes back, both intact
// and deliberately damaged. The fixture compiles and dumps before each test, so the tests work on
// copies of the same bytes and edit them at offsets worked out by hand from the chunk layout.
// AppendWriter collects the dump's pieces in a string, and Undump turns bytes into a prototype or
// an error message. Intact chunks are compared function by function with the compiled original;
// damaged ones must fail with a syntax error whose text names the cause, though a random change
// may still load.
int AppendWriter(lua_State*, const void* p, size_t sz, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
    return 0;
}

std::string Dump(lua_State* L, const Proto* p)
{
    std::string out;
    EXPECT_EQ(luaU_dump(L, p, AppendWriter, &out, 0), 0);
    return out;
}

// Loads a chunk; the prototype stays on the stack. Null and the message in 'err' on failure.
Proto* Undump(lua_State* L, const std::string& bytes, std::string* err, const char* name = "=t",
              int* statusOut = nullptr)
{
    return ReadProto(L, bytes, luaU_undump, err, name, statusOut);
}

// Pass the loaded function as b, since only b must lack parameter docstrings. The size checks are
// fatal so that the loops after them never index past the shorter array. Both functions must come
// from the same Lua state, because strings are compared by address.
void ExpectSameFunction(const Proto* a, const Proto* b)
{
    ASSERT_EQ(a->sizecode, b->sizecode);
    for (int i = 0; i < a->sizecode; i++) EXPECT_EQ(a->code[i], b->code[i]) << i;
    ASSERT_EQ(a->sizek, b->sizek);
    for (int i = 0; i < a->sizek; i++) EXPECT_TRUE(luaO_rawequalObj(&a->k[i], &b->k[i])) << i;
    ASSERT_EQ(a->sizelineinfo, b->sizelineinfo);
    for (int i = 0; i < a->sizelineinfo; i++) EXPECT_EQ(a->lineinfo[i], b->lineinfo[i]);
    ASSERT_EQ(a->sizelocvars, b->sizelocvars);
    for (int i = 0; i < a->sizelocvars; i++) {
        EXPECT_EQ(a->locvars[i].varname, b->locvars[i].varname); // interned: same object
        EXPECT_EQ(a->locvars[i].startpc, b->locvars[i].startpc);
        EXPECT_EQ(a->locvars[i].endpc, b->locvars[i].endpc);
    }
    ASSERT_EQ(a->sizeupvalues, b->sizeupvalues);
    for (int i = 0; i < a->sizeupvalues; i++) EXPECT_EQ(a->upvalues[i], b->upvalues[i]);
    EXPECT_EQ(a->source, b->source);
    EXPECT_EQ(a->docstring, b->docstring);
    EXPECT_EQ(b->paramdocs, nullptr); // parameter docstrings are not kept in chunks
    EXPECT_EQ(a->linedefined, b->linedefined);
    EXPECT_EQ(a->lastlinedefined, b->lastlinedefined);
    EXPECT_EQ(a->nups, b->nups);
    EXPECT_EQ(a->numparams, b->numparams);
    EXPECT_EQ(a->is_vararg, b->is_vararg);
    EXPECT_EQ(a->maxstacksize, b->maxstacksize);
    ASSERT_EQ(a->sizep, b->sizep);
    // Nested functions are compared recursively. A fatal mismatch inside one ends only that call,
    // so its siblings are still compared.
    for (int i = 0; i < a->sizep; i++) ExpectSameFunction(a->p[i], b->p[i]);
}

// The nested functions are numbered in source order: p[0] is add, with both kinds of docstring,
// p[1] is H, which passes the upvalue 'up' on to its inner function, and p[2] is v.
const char* kProgram = "local up = {1, 2.5, 'three', true, false, nil}\n"
                       "global function add(a, b \"second\") \"adds two numbers\"\n"
                       "  return a + b + #up\n"
                       "end\n"
                       "handler H(m) return function() return self, m, up end end\n"
                       "local function v(...) return select('#', ...) end\n";

class Chunk : public ::testing::Test
{
protected:
    State s;
    std::string dumped;
    Proto* original = nullptr;
    void SetUp() override
    {
        // Puts the name 'select' into the globals before compiling, because v reads it.
        setnvalue(luaH_setstr(s.L, hvalue(gt(s.L)), luaS_new(s.L, "select")), 1);
        testing::internal::CaptureStdout(); // the compiler prints the docstrings
        std::string err;
        original = Compile(s.L, kProgram, &err);
        testing::internal::GetCapturedStdout();
        // A fatal failure here makes gtest skip the test body, so no test sees a null original.
        ASSERT_NE(original, nullptr) << err;
        dumped = Dump(s.L, original);
    }
};

TEST_F(Chunk, RoundTripKeepsEverythingButParameterDocstrings)
{
    std::string err;
    Proto* loaded = Undump(s.L, dumped, &err);
    ASSERT_NE(loaded, nullptr) << err;
    ExpectSameFunction(original, loaded);
    EXPECT_EQ(Str(loaded->p[0]->docstring), "adds two numbers");
    // Shows that the original did have parameter docstrings, so their absence after loading is a
    // real drop.
    EXPECT_NE(original->p[0]->paramdocs, nullptr);
    // dumping the loaded function again gives the same bytes
    EXPECT_EQ(Dump(s.L, loaded), dumped);
}

TEST_F(Chunk, StrippedChunkLoadsWithoutDebugInformation)
{
    std::string stripped;
    ASSERT_EQ(luaU_dump(s.L, original, AppendWriter, &stripped, 1), 0);
    EXPECT_LT(stripped.size(), dumped.size());
    std::string err;
    Proto* loaded = Undump(s.L, stripped, &err);
    ASSERT_NE(loaded, nullptr) << err;
    // The stripped main function carries no source name, and the loader fills in "=?".
    EXPECT_EQ(Str(loaded->source), "=?");
    EXPECT_EQ(loaded->sizelineinfo, 0);
    EXPECT_EQ(loaded->sizelocvars, 0);
    EXPECT_EQ(loaded->p[1]->sizeupvalues, 0);
    EXPECT_EQ(loaded->sizecode, original->sizecode);
}

TEST_F(Chunk, WriterFailureStopsTheDump)
{
    int calls = 0;
    // Returns 5 on the third call only. The dump has to hand back that exact value, and a fourth
    // call would show up in the count.
    auto failing = [](lua_State*, const void*, size_t, void* ud) { return ++*static_cast<int*>(ud) == 3 ? 5 : 0; };
    EXPECT_EQ(luaU_dump(s.L, original, failing, &calls, 0), 5);
    EXPECT_EQ(calls, 3); // nothing more after the failure
}

TEST_F(Chunk, HeaderHasFormatOneAndFourByteSizes)
{
    // The last byte is zero, so the comparison below passes the length 12 explicitly.
    const unsigned char expect[12] = {27, 'L', 'u', 'a', 0x51, 1, 1, 4, 4, 4, 8, 0};
    ASSERT_GE(dumped.size(), 12u);
    EXPECT_EQ(dumped.compare(0, 12, std::string(reinterpret_cast<const char*>(expect), 12)), 0);
    // main function: missing source? no, the main function writes its name "=t": count 3, then "=t\0"
    uint32_t count;
    // The count sits right after the 12 header bytes; memcpy avoids a misaligned read.
    memcpy(&count, dumped.data() + 12, 4);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(dumped.compare(16, 3, std::string("=t\0", 3)), 0);
    // after source, two lines and four bytes, the main function's docstring is missing: count 0
    memcpy(&count, dumped.data() + 19 + 8 + 4, 4);
    EXPECT_EQ(count, 0u);
}

TEST_F(Chunk, RefusesOtherHeaders)
{
    struct Change
    {
        size_t at;
        char value;
    };
    // In turn: another format number, four-byte numbers, eight-byte size_t, another version and a
    // broken signature.
    for (Change c : {Change{5, 0}, Change{10, 4}, Change{8, 8}, Change{4, 0x52}, Change{1, 'l'}}) {
        std::string bad = dumped;
        bad[c.at] = c.value;
        std::string err;
        int status = 0;
        EXPECT_EQ(Undump(s.L, bad, &err, "=t", &status), nullptr);
        EXPECT_EQ(status, LUA_ERRSYNTAX);
        EXPECT_EQ(err, "t: bad header in precompiled chunk") << c.at;
    }
}

TEST_F(Chunk, ChunkNameInMessages)
{
    struct NameCase
    {
        const char* name;
        const char* shown;
    };
    // 20 bytes are the header (12), the source name with its count (7) and one byte of the first
    // line number. The chunk's own name "=t" is thus complete, yet the message must show the name
    // given to the loader.
    std::string cut = dumped.substr(0, 20);
    for (NameCase c : {NameCase{"@scripts/a.lua", "scripts/a.lua"}, NameCase{"=x", "x"},
                       NameCase{"\x1bLua", "binary string"}, NameCase{"plain", "plain"}}) {
        std::string err;
        EXPECT_EQ(Undump(s.L, cut, &err, c.name), nullptr);
        EXPECT_EQ(err, std::string(c.shown) + ": unexpected end in precompiled chunk");
    }
}

TEST_F(Chunk, EveryCutIsAnUnexpectedEnd)
{
    // Starts at length 0, so the empty chunk and cuts inside the header must also report an
    // unexpected end, not a bad header.
    for (size_t len = 0; len < dumped.size(); len++) {
        std::string err;
        ASSERT_EQ(Undump(s.L, dumped.substr(0, len), &err), nullptr) << len;
        ASSERT_EQ(err, "t: unexpected end in precompiled chunk") << len;
    }
}

TEST_F(Chunk, DamagedCountsAndTypesAreRefused)
{
    std::string err;
    // a negative code count
    std::string bad = dumped;
    size_t codeCount = 12 + 7 + 8 + 4 + 4; // header, source, lines, four bytes, docstring count
    // Integers are little-endian here, so offset 3 is the count's highest byte, and 0x80 there
    // sets the sign bit.
    bad[codeCount + 3] = '\x80';
    EXPECT_EQ(Undump(s.L, bad, &err), nullptr);
    EXPECT_EQ(err, "t: bad integer in precompiled chunk");
    // a huge code count does not allocate it up front: the data simply ends
    bad = dumped;
    // With 0x7f on top the count stays positive but exceeds two billion.
    bad[codeCount + 3] = '\x7f';
    EXPECT_EQ(Undump(s.L, bad, &err), nullptr);
    EXPECT_EQ(err, "t: unexpected end in precompiled chunk");
    // a constant of an unknown type
    int32_t ncode;
    memcpy(&ncode, dumped.data() + codeCount, 4);
    // Skips the code count, ncode instructions of 4 bytes and the constant count, which leads to
    // the type byte of the first constant.
    size_t firstConstant = codeCount + 4 + 4 * ncode + 4;
    bad = dumped;
    bad[firstConstant] = 9;
    EXPECT_EQ(Undump(s.L, bad, &err), nullptr);
    EXPECT_EQ(err, "t: bad constant in precompiled chunk");
}

TEST_F(Chunk, MutatedChunksNeverCrashTheLoader)
{
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    int loaded = 0;
    StkId top = s.L->top;
    for (int round = 0; round < 3000; round++) {
        std::string bad = dumped;
        int changes = 1 + rng() % 4;
        for (int i = 0; i < changes; i++) {
            // Offsets start at 12 to leave the header intact; otherwise many rounds would end at
            // the header check and never reach the code behind it.
            size_t at = 12 + rng() % (bad.size() - 12);
            switch (rng() % 3) {
            case 0:
                bad[at] = static_cast<char>(rng());
                break;
            case 1:
                bad[at] ^= static_cast<char>(1 << (rng() % 8));
                break;
            default:
                bad.resize(at);
                break;
            }
            // After a cut at offset 12 nothing is left behind the header, and the next round of
            // this loop would compute a remainder by zero.
            if (bad.size() <= 12) break;
        }
        std::string err;
        int status = 0;
        // Loading is a valid outcome, since a changed line number, for instance, still makes a
        // well-formed chunk. Loaded functions are not run.
        if (Undump(s.L, bad, &err, "=t", &status)) {
            loaded++;
        } else {
            ASSERT_EQ(status, LUA_ERRSYNTAX) << err;
            ASSERT_NE(err.find("in precompiled chunk"), std::string::npos) << err;
        }
        // A successful load leaves its prototype on the stack, which would otherwise grow over the
        // 3000 rounds.
        s.L->top = top; // drop the loaded functions
    }
    // Fails if the loader accepted every damaged chunk.
    EXPECT_LT(loaded, 3000);
}

} // namespace
