// OS library: dates and times, clock, environment, files by name, the exit
// hook, setlocale keeping numbers in the "C" form, and tmpname.
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Source/lua-src/src/lhost.h"
#include "test_lib_util.h"
#include "tests/support/host/VnTestScopedEnv.h"

namespace
{

using vnlibtest::Case;

// Runs small Lua scripts against the os library and compares the text of their results with
// expected strings, where several values are joined by commas and a raised error reads 'error: '
// plus its message. Most tests list scripts beside their expected text and hand the table to
// ExpectResults; where the expectation is built at run time, or steps must follow in order, they
// call R directly. Time zone, environment, locale and temporary files belong to the whole process,
// so tests that change them use scoped objects or restore them by hand. The exit tests share one
// global status, written by a hook and read after the script returns.
class OsLib : public vnlibtest::LibTest
{};

TEST_F(OsLib, DatesInUtc)
{
    // The leading '!' asks for UTC, so the fixed results do not depend on the machine's zone.
    // Second 0 is a Thursday, day 5 when Sunday counts as 1; 3661 is one hour, one minute and one
    // second; 951782400 is 29 February 2000, day 31 + 29 = 60 of the year. Times no calendar can
    // hold, 1e300 and NaN, give nil. The last row depends on the current time, so it checks types
    // alone.
    const Case cases[] = {
        {"local t = os.date('!*t', 0) return t.year, t.month, t.day, t.hour, t.min, t.sec, t.wday, t.yday, t.isdst",
         "1970,1,1,0,0,0,5,1,false"},
        {"return os.date('!%Y-%m-%d', 86400)", "1970-01-02"},
        {"return os.date('!%H:%M:%S %%', 3661)", "01:01:01 %"},
        {"return os.date('!100%', 0)", "100%"},
        {"return os.date('!%Y', 951782400)", "2000"},
        {"local t = os.date('!*t', 951782400) return t.month, t.day, t.yday", "2,29,60"},
        {"return os.date('!', 0)", ""},
        {"return os.date('!%Y', 1e300)", "nil"},
        {"return os.date('!%Y', 0/0)", "nil"},
        {"return os.date('!%Q', 0)", "error: t:1: invalid conversion specifier '%Q'"},
        {"return os.date('!%E', 0)", "error: t:1: invalid conversion specifier '%E'"},
        {"return os.date('!%Y', 'x')", "error: t:1: bad argument #2 to 'date' (number expected, got string)"},
        {"return type(os.date()), type(os.date('*t').year)", "string,number"},
    };
    ExpectResults(cases);
}

TEST_F(OsLib, TimeFromTables)
{
    // os.time reads its table as local time, so the zone is pinned before any script runs; in
    // another zone the expected seconds would be off by its offset.
    const VnTestScopedTimeZone utc("UTC");
    // Fields outside their usual range carry over: minute -1 on 1 March 2000 gives 951868800 - 60
    // = 951868740, and month 13 of 2024 becomes January 2025. A field that is not a number is
    // reported as missing, while a number too large for the calendar gives nil.
    const Case cases[] = {
        {"return os.time({year = 1970, month = 1, day = 2, hour = 0})", "86400"},
        {"return os.time({year = 1970, month = 1, day = 1})", "43200"}, // hour defaults to 12
        {"return os.time({year = 1970, month = 1, day = 32, hour = 0}) == os.time({year = 1970, month = 2, day = 1, "
         "hour = 0})",
         "true"},
        {"return os.time({year = 2000, month = 3, day = 1, hour = 0, min = -1})", "951868740"},
        {"return os.time({year = 1970, month = 1})", "error: t:1: field 'day' missing in date table"},
        {"return os.time({year = 1970, day = 1})", "error: t:1: field 'month' missing in date table"},
        {"return os.time({month = 1, day = 1})", "error: t:1: field 'year' missing in date table"},
        {"return os.time({year = 'x', month = 1, day = 1})", "error: t:1: field 'year' missing in date table"},
        {"return os.time({year = 1e300, month = 1, day = 1})", "nil"},
        {"return os.time({year = -2^31, month = 1, day = 1})", "nil"},
        {"return os.time({year = 1970, month = 2^40, day = 1})", "nil"},
        {"return os.time(1)", "error: t:1: bad argument #1 to 'time' (table expected, got number)"},
        {"return os.date('!%Y-%m-%d %H', os.time({year = 2024, month = 13, day = 1, isdst = false}))", "2025-01-01 12"},
        {"local t = os.time() return type(t), t > 1.7e9", "number,true"},
    };
    ExpectResults(cases);
}

TEST_F(OsLib, DifftimeAndClock)
{
    // Arguments are cut to whole seconds before the subtraction, so 10.7 and 0.2 give 10 - 0 = 10,
    // not 10.5, and a missing second argument counts as 0. The clock row asks only that time does
    // not run backwards, because the loop's duration varies.
    const Case cases[] = {
        {"return os.difftime(10, 4), os.difftime(10), os.difftime(10.7, 0.2)", "6,10,10"},
        {"return os.difftime()", "error: t:1: bad argument #1 to 'difftime' (number expected, got no value)"},
        {"local a = os.clock() local x = 0 for i = 1, 100000 do x = x + i end local b = os.clock() "
         "return b >= a, a >= 0",
         "true,true"},
    };
    ExpectResults(cases);
}

TEST_F(OsLib, EnvironmentAndFiles)
{
    // The last argument, 1, overwrites a value the variable may already have, so the script sees
    // this one.
    setenv("VN_OSLIB_TEST", "value 1", 1);
    const std::string dir = ::testing::TempDir();
    // The directory is known only at run time, so it goes in as a Lua global that the scripts join
    // with file names. lua_setglobal pops the pushed string, leaving the stack as it was.
    lua_pushstring(L, dir.c_str());
    lua_setglobal(L, "dir");
    // Files left by an interrupted run are cleared first. The results are ignored because normally
    // there is nothing to delete.
    std::remove((dir + "vn_os_a").c_str());
    std::remove((dir + "vn_os_b").c_str());
    const Case cases[] = {
        {"return os.getenv('VN_OSLIB_TEST'), os.getenv('VN_OSLIB_NO_SUCH_VARIABLE')", "value 1,nil"},
        {"local f = io.open(dir .. 'vn_os_a', 'w') f:write('z') f:close() "
         "return os.rename(dir .. 'vn_os_a', dir .. 'vn_os_b'), io.open(dir .. 'vn_os_a') == nil, "
         "io.open(dir .. 'vn_os_b'):read('*a'), os.remove(dir .. 'vn_os_b'), io.open(dir .. 'vn_os_b') == nil",
         "true,true,z,true,true"},
    };
    ExpectResults(cases);
    // A failed call returns nil, 'path: message' and the error number. The message and number come
    // from the C library here, since neither is the same on all platforms.
    const std::string err = std::string(": ") + std::strerror(ENOENT) + "," + std::to_string(ENOENT);
    EXPECT_EQ(R("return os.remove(dir .. 'vn_os_none')"), "nil," + dir + "vn_os_none" + err);
    // Of the two paths, the source is the one named in the error.
    EXPECT_EQ(R("return os.rename(dir .. 'vn_os_none', dir .. 'vn_os_x')"), "nil," + dir + "vn_os_none" + err);
    unsetenv("VN_OSLIB_TEST");
}

TEST_F(OsLib, ExecuteReportsTheCommandsStatus)
{
    // The result is the command's own exit code: 3, not the raw wait status, which on POSIX
    // systems would be 3 * 256 = 768. Without a command, a nonzero answer says that a shell is
    // available.
    EXPECT_EQ(R("return os.execute('exit 3'), os.execute('true'), os.execute() ~= 0"), "3,0,true");
}

TEST_F(OsLib, TmpnameCreatesAnUnguessableFile)
{
    // Opening the name for reading succeeds right away, so tmpname has already created the file
    // rather than just chosen a name. The file is empty, which is why the expected text starts
    // with a comma. The script removes both files itself.
    EXPECT_EQ(R("local a, b = os.tmpname(), os.tmpname() check(a ~= b) local f = io.open(a) check(f, 'exists') "
                "local s = f:read('*a') f:close() os.remove(a) os.remove(b) return s, #a > 6"),
              ",true");
    // The file is made with mode 0600, only for its owner.
    const std::string name = R("return os.tmpname()");
    struct stat st;
    // ASSERT ends the test here on failure, because st would be uninitialised in the check below.
    ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::remove(name.c_str());
}

TEST_F(OsLib, TmpnameFailureIsAnError)
{
    // With TMPDIR naming a directory that does not exist, the file cannot be created, and the
    // script gets an error rather than a name that was never reserved.
    const VnTestScopedEnv nowhere("TMPDIR", "/nonexistent-vn-dir");
    EXPECT_EQ(R("return os.tmpname()"), "error: t:1: unable to generate a unique filename");
}

TEST_F(OsLib, SetlocaleKeepsNumbersInTheCForm)
{
    // A nil locale only queries the current setting. For 'numeric', 'C' and 'POSIX' are accepted
    // and both answer 'C', while the German and French names, whose decimal sign is a comma, give
    // nil. A failed change leaves the setting alone, as the 'ctype' query after 'no-such-locale'
    // shows.
    const Case cases[] = {
        {"return os.setlocale('C'), os.setlocale(), os.setlocale(nil, 'numeric')", "C,C,C"},
        {"return os.setlocale('C', 'numeric'), os.setlocale('POSIX', 'numeric')", "C,C"},
        {"return os.setlocale('de_DE.UTF-8', 'numeric'), os.setlocale('fr_FR', 'numeric')", "nil,nil"},
        {"return os.setlocale('no-such-locale'), os.setlocale(nil, 'ctype')", "nil,C"},
        {"return os.setlocale('C', 'time'), os.setlocale('C', 'collate'), os.setlocale('C', 'ctype'), "
         "os.setlocale('C', 'monetary')",
         "C,C,C,C"},
        {"return os.setlocale('C', 'bogus')", "error: t:1: bad argument #2 to 'setlocale' (invalid option 'bogus')"},
    };
    ExpectResults(cases);
    // Whatever locale a script asks for, numbers keep their decimal point.
    R("os.setlocale('')");
    // Asks the C library directly, since number formatting follows its setting and not what the
    // script was told.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(R("return tostring(1.5), string.format('%.1f', 2.5), 1.5 .. ''"), "1.5,2.5,1.5");
    // The locale is shared by the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, "C");
}

// Starts at -1, a status no script here requests, so a hook that never ran cannot pass for one
// that did.
int g_iExitStatus = -1;
// ud is the pointer registered along with the hook; it must point to an int that outlives the Lua
// state's use of it.
void RecordExit(void* ud, int status) { *static_cast<int*>(ud) = status; }

TEST_F(OsLib, ExitGoesThroughTheHostsFunction)
{
    // The hook records the status and returns, so the process lives on; os.exit then raises an
    // error, which keeps the script from reaching 'after'. The second call has no argument and
    // means status 0, which differs from the 3 still stored and so proves that the hook ran again.
    VnLuaSetExitFunction(L, RecordExit, &g_iExitStatus);
    EXPECT_EQ(R("os.exit(3) return 'after'"), "error: t:1: exit requested (status 3)");
    EXPECT_EQ(g_iExitStatus, 3);
    EXPECT_EQ(R("os.exit()"), "error: t:1: exit requested (status 0)");
    EXPECT_EQ(g_iExitStatus, 0);
}

TEST(OsLibExit, WithoutAHostFunctionTheProcessExits)
{
    // EXPECT_EXIT runs the block in a child process, so a real exit ends the child and not the
    // test program. The state is created inside the block for the same reason.
    EXPECT_EXIT(
        {
            lua_State* L = vnlibtest::NewLibState();
            vnlibtest::Run(L, "os.exit(7)");
        },
        ::testing::ExitedWithCode(7), "");
    // A hook still installed would record the status and return, the block would finish without
    // exiting, and the death test would fail.
    EXPECT_EXIT(
        {
            lua_State* L = vnlibtest::NewLibState();
            VnLuaSetExitFunction(L, RecordExit, &g_iExitStatus);
            VnLuaSetExitFunction(L, nullptr, nullptr); // removed again
            vnlibtest::Run(L, "os.exit()");
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
