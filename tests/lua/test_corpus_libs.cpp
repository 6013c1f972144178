// The corpus of dialect programs in corpus/: each exercises a library with its results and
// error messages, and runs with the collector as usual and with a collection step at every
// allocating operation. A program passes when it runs to its end without an error. The programs
// load their common checks from corpus/checks.lua (T.corpus names the folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lgc.h"
#include "Common/Source/lua-src/src/lua.h"
#include "Common/Source/lua-src/src/lualib.h"
#include "tests/lua/test_lib_util.h"

namespace
{

// The folder of the corpus, in the source folder the build was configured from.
std::string CorpusFolder() { return VN_TEST_SOURCE_ROOT "/tests/lua/corpus/"; }

std::string g_sPrinted;

void CapturePrint(void*, const char* text) { g_sPrinted += text; }

int Printed(lua_State* L)
{
    lua_pushlstring(L, g_sPrinted.data(), g_sPrinted.size());
    g_sPrinted.clear();
    return 1;
}

int EndsWith(lua_State* L)
{
    size_t l1, l2;
    const char* s = luaL_checklstring(L, 1, &l1);
    const char* suffix = luaL_checklstring(L, 2, &l2);
    lua_pushboolean(L, l2 <= l1 && memcmp(s + l1 - l2, suffix, l2) == 0);
    return 1;
}

int Find(lua_State* L)
{
    const char* s = luaL_checkstring(L, 1);
    const char* part = luaL_checkstring(L, 2);
    lua_pushboolean(L, strstr(s, part) != nullptr);
    return 1;
}

// The precompiled form of a Lua function, for the loaders that must refuse it.
int Dump(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    const std::string bytes = vnlibtest::DumpToBytes(L);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

// Writes a file in the test's temporary folder and returns its path.
int WriteFile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    size_t l;
    const char* text = luaL_checklstring(L, 2, &l);
    std::string path = ::testing::TempDir() + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return luaL_error(L, "cannot write %s", path.c_str());
    fwrite(text, 1, l, f);
    fclose(f);
    lua_pushstring(L, path.c_str());
    return 1;
}

int TempDir(lua_State* L)
{
    lua_pushstring(L, ::testing::TempDir().c_str());
    return 1;
}

struct CorpusLibProgram
{
    const char* file;
    bool stress;
};

class CorpusLibs : public ::testing::TestWithParam<CorpusLibProgram>
{
protected:
    lua_State* L = nullptr;
    void SetUp() override
    {
        luai_gcstress = GetParam().stress ? 1 : 0;
        L = lua_newstate(nullptr);
        luaL_openlibs(L);
        lua_setprintfunction(L, CapturePrint, nullptr);
        g_sPrinted.clear();
        static const luaL_Reg helpers[] = {
            {"printed", Printed},     {"endswith", EndsWith},           {"find", Find},       {"dump", Dump},
            {"writefile", WriteFile}, {"wait", vnlibtest::WaitResumes}, {"tempdir", TempDir}, {nullptr, nullptr}};
        luaL_register(L, "T", helpers);
        // Where the programs find the checks they share (checks.lua).
        lua_pushstring(L, CorpusFolder().c_str());
        lua_setfield(L, -2, "corpus");
        lua_pop(L, 1);
    }
    void TearDown() override
    {
        lua_close(L);
        luai_gcstress = 0;
    }
};

TEST_P(CorpusLibs, RunsToTheEnd)
{
    std::string folder = CorpusFolder();
    ASSERT_FALSE(folder.empty()) << "corpus folder not found";
    std::string path = folder + GetParam().file;
    ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0) << lua_tostring(L, -1);
    // no error handler: one would also see the errors that the programs catch themselves
    int status = lua_pcall(L, 0, 1, 0);
    ASSERT_EQ(status, 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "done");
}

const CorpusLibProgram kCorpusLibPrograms[] = {
    {"base.lua", false},      {"base.lua", true},      {"errors.lua", false},   {"errors.lua", true},
    {"coroutine.lua", false}, {"coroutine.lua", true}, {"package.lua", false},  {"package.lua", true},
    {"debug.lua", false},     {"debug.lua", true},     {"badinput.lua", false}, {"badinput.lua", true},
};

INSTANTIATE_TEST_SUITE_P(Programs, CorpusLibs, ::testing::ValuesIn(kCorpusLibPrograms),
                         [](const ::testing::TestParamInfo<CorpusLibProgram>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             return name + (info.param.stress ? "_stress" : "");
                         });

} // namespace
