// I/O library: handles, read formats and their edge cases, closing rules,
// default files, line iterators and the standard files.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_lib_util.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{

using vnlibtest::Case;

// Gives each test a directory of its own and tells the scripts its path through the global dir.
// The tests can therefore use the same short file names without meeting each other's files.
class IoLib : public vnlibtest::LibTest
{
protected:
    std::string m_dir;
    void SetUp() override
    {
        // Must come first, because the base fixture provides the state L that is used below.
        LibTest::SetUp();
        m_dir = ::testing::TempDir() + "vn_iolib_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // With -p the command also succeeds when the directory is left from an earlier run. The
        // quotes keep a path with spaces together as one shell word.
        std::string cmd = "mkdir -p '" + m_dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The slash is part of the value, so scripts write dir .. 'abc' with no separator.
        lua_pushstring(L, (m_dir + "/").c_str());
        lua_setglobal(L, "dir");
    }
    // Replaces the file's content. Binary mode keeps line ends as given, and the temporary stream
    // is closed at the end of the statement, so the data is on disk before a script opens the
    // file.
    void Write(const char* name, const std::string& text)
    {
        std::ofstream(m_dir + "/" + name, std::ios::binary) << text;
    }
    // Reads outside the Lua library, so what a script wrote is checked without relying on the read
    // functions under test.
    std::string Read(const char* name) { return VnTestReadWholeFile(m_dir + "/" + name); }
};

TEST_F(IoLib, ReadFormats)
{
    Write("num", "5 abc");
    Write("abc", "abc");
    Write("lines", "one\ntwo\nlast");
    Write("empty", "");
    // Reading stops at the first format that fails: on "5 abc" the formats '*n', '*n', '*a' give 5
    // and nil, with no third value. At the end of the file '*a' gives an empty string, while '*l'
    // and a count give nil. A count of 0 tests for the end, giving an empty string while data is
    // left. A count can stop inside a line, so after "two" the rest still begins with its line
    // break.
    const Case cases[] = {
        {"local f = io.open(dir .. 'abc') return f:read('*n')", "nil"},
        {"local f = io.open(dir .. 'num') return f:read('*n', '*n')", "5,nil"},
        {"local f = io.open(dir .. 'num') return f:read('*n', '*n', '*a')", "5,nil"},
        {"local f = io.open(dir .. 'abc') return f:read(0), f:read(2), f:read(0), f:read(5), f:read(0)", ",ab,,c,nil"},
        {"local f = io.open(dir .. 'abc') return f:read('*a'), f:read('*a'), f:read('*l')", "abc,,nil"},
        {"local f = io.open(dir .. 'lines') return f:read(), f:read('*l'), f:read('*l'), f:read('*l')",
         "one,two,last,nil"},
        {"local f = io.open(dir .. 'lines') return f:read('*l', 3, '*a')", "one,two,\nlast"},
        {"local f = io.open(dir .. 'empty') return f:read('*a'), f:read(1), f:read('*n')", ",nil,nil"},
        {"local f = io.open(dir .. 'abc') return f:read('x')",
         "error: t:1: bad argument #1 to 'read' (invalid option)"},
        {"local f = io.open(dir .. 'abc') return f:read({})", "error: t:1: bad argument #1 to 'read' (invalid option)"},
        {"local f = io.open(dir .. 'abc') return f:read('*x')",
         "error: t:1: bad argument #1 to 'read' (invalid format)"},
        {"local f = io.open(dir .. 'abc') return f:read(-1)", "abc"},
    };
    ExpectResults(cases);
}

TEST_F(IoLib, LongLinesAndChunksCrossTheBufferSize)
{
    // The file is 1500 + 1 + 1500 = 3001 bytes long, so after a read of 1024 the rest is 1977.
    std::string line(1500, 'x');
    Write("long", line + "\n" + line);
    EXPECT_EQ(R("local f = io.open(dir .. 'long') local a, b = f:read('*l', '*l') return #a, #b"), "1500,1500");
    EXPECT_EQ(R("local f = io.open(dir .. 'long') return #f:read(1024), #f:read('*a')"), "1024,1977");
    EXPECT_EQ(R("local f = io.open(dir .. 'long') return #f:read(512), #f:read(513)"), "512,513");
}

TEST_F(IoLib, WriteNumbersAndStrings)
{
    // The file is closed inside the script, so buffered output has reached the disk when Read
    // looks at it. Numbers are written in Lua's usual short form, 1e100 as 1e+100.
    EXPECT_EQ(R("local f = io.open(dir .. 'out', 'w') local r = f:write(0.1, ' ', 3, ' ', 'x', 1e100) "
                "f:close() return r"),
              "true");
    EXPECT_EQ(Read("out"), "0.1 3 x1e+100");
    EXPECT_EQ(R("local f = io.open(dir .. 'out', 'w') return f:write({})"),
              "error: t:1: bad argument #1 to 'write' (string expected, got table)");
    // A failing write still tests the later arguments.
    Write("ro", "data");
    EXPECT_EQ(R("local f = io.open(dir .. 'ro', 'r') return f:write('x', {})"),
              "error: t:1: bad argument #2 to 'write' (string expected, got table)");
    // A failed write is reported through return values and not raised. Just the types are
    // compared, since the message and number come from the system.
    EXPECT_EQ(R("local f = io.open(dir .. 'ro', 'r') local ok, msg, n = f:write('x') return ok, type(msg), type(n)"),
              "nil,string,number");
}

TEST_F(IoLib, OpenFailuresAndModes)
{
    // The message and number are taken from the running system, because the wording of strerror
    // differs between C libraries.
    std::string expected = "nil," + m_dir + "/missing: " + std::strerror(ENOENT) + "," + std::to_string(ENOENT);
    EXPECT_EQ(R("return io.open(dir .. 'missing')"), expected);
    // The last two cases belong together and depend on their order: the first leaves "ab" in the
    // file m, and the second appends "c" to it. In the first, the seek between writing and reading
    // is required by C streams opened for both.
    const Case cases[] = {
        {"return io.open(dir .. 'x', 'z')", "error: t:1: bad argument #2 to 'open' (invalid mode)"},
        {"return io.open(dir .. 'x', 'rw')", "error: t:1: bad argument #2 to 'open' (invalid mode)"},
        {"return io.open(dir .. 'x', '')", "error: t:1: bad argument #2 to 'open' (invalid mode)"},
        {"return io.open(dir .. 'x', 'r+bx')", "error: t:1: bad argument #2 to 'open' (invalid mode)"},
        {"local f = io.open(dir .. 'm', 'w+b') f:write('ab') f:seek('set') return f:read('*a')", "ab"},
        {"local f = io.open(dir .. 'm', 'ab') f:write('c') f:close() return io.open(dir .. 'm', 'rb'):read('*a')",
         "abc"},
    };
    ExpectResults(cases);
}

TEST_F(IoLib, ClosingRules)
{
    Write("abc", "abc");
    // Standard files refuse to close and remain usable. A closed handle is still a value that
    // io.type and tostring accept, but reading it or closing it again raises an error. An open
    // handle's text is compared by its first six characters, as an address that changes from run
    // to run follows.
    const Case cases[] = {
        {"return io.stdout:close()", "nil,cannot close standard file"},
        {"io.stdout:close() return io.type(io.stdout)", "file"},
        {"local f = io.open(dir .. 'abc') local t1 = io.type(f) local r = f:close() return t1, r, io.type(f)",
         "file,true,closed file"},
        {"return io.type({}), io.type(1), io.type(nil)", "nil,nil,nil"},
        {"return io.type()", "error: t:1: bad argument #1 to 'type' (value expected)"},
        {"local f = io.open(dir .. 'abc') f:close() return f:close()", "error: t:1: attempt to use a closed file"},
        {"local f = io.open(dir .. 'abc') f:close() return f:read()", "error: t:1: attempt to use a closed file"},
        {"local f = io.open(dir .. 'abc') f:close() return tostring(f)", "file (closed)"},
        {"local f = io.open(dir .. 'abc') return tostring(f):sub(1, 6)", "file ("},
        {"return io.stdout.close({})", "error: t:1: bad argument #1 to 'close' (FILE* expected, got table)"},
        {"local f = io.open(dir .. 'abc') return io.close(f), io.type(f)", "true,closed file"},
    };
    ExpectResults(cases);
}

TEST_F(IoLib, LineIterators)
{
    Write("lines", "one\ntwo\n\nlast");
    const Case cases[] = {
        {"local t = {} for l in io.lines(dir .. 'lines') do t[#t + 1] = '[' .. l .. ']' end return table.concat(t)",
         "[one][two][][last]"},
        {"local f = io.open(dir .. 'lines') local t = {} for l in f:lines() do t[#t + 1] = l end "
         "return #t, io.type(f)",
         "4,file"},
        {"local f = io.open(dir .. 'lines') local it = f:lines() f:close() return it()",
         "error: t:1: file is already closed"},
        {"return io.lines(dir .. 'missing')", "error: t:1: bad argument #1 to 'lines' (" /* name follows */},
    };
    // Covers the first three cases. The fourth holds just the start of its message and is
    // completed below with the path and the system's text, so a new case put before it must also
    // change both indexes.
    for (int i = 0; i < 3; i++) EXPECT_EQ(R(cases[i].code), cases[i].expected) << cases[i].code;
    EXPECT_EQ(R(cases[3].code), std::string(cases[3].expected) + m_dir + "/missing: " + std::strerror(ENOENT) + ")");
}

TEST_F(IoLib, LinesWithANameClosesTheFileAtTheEnd)
{
    Write("two", "a\nb\n");
    // The iterator keeps its handle in an upvalue, out of a script's direct reach. This helper
    // hands it over so that the script can ask for its state after the iteration.
    lua_pushcfunction(L, [](lua_State* L) {
        // the iterator's first upvalue is its handle
        lua_getupvalue(L, 1, 1);
        return 1;
    });
    lua_setglobal(L, "handleof");
    // The handle is fetched before the iteration starts. The first two calls return the lines, and
    // the third meets the end, returns nil and closes the file, which io.type then shows.
    EXPECT_EQ(R("local it = io.lines(dir .. 'two') local h = handleof(it) local a, b, c = it(), it(), it() "
                "return a, b, c, io.type(h)"),
              "a,b,nil,closed file");
}

TEST_F(IoLib, DefaultInputAndOutput)
{
    Write("in", "first\nsecond\n");
    // The previous output is put back before the script ends, or later writes in this state would
    // go to the closed file. io.close without an argument closes the default output, which
    // completes the file for the check below.
    EXPECT_EQ(R("local old = io.output() io.output(dir .. 'out') io.write('x', 1, '\\n') "
                "check(io.output() ~= old) io.close() io.output(old) return io.type(old)"),
              "file");
    EXPECT_EQ(Read("out"), "x1\n");
    // Each script restores the default file it replaced, since the cases share one state. Unlike
    // io.lines with a name, io.lines() leaves the file open at the end. Messages caught here have
    // no "t:1:" in front, because pcall calls the library function directly and there is no script
    // line to name.
    const Case cases[] = {
        {"local old = io.input() io.input(dir .. 'in') local a = io.read() local b = io.read('*l') io.input(old) "
         "return a, b",
         "first,second"},
        {"local old = io.input() io.input(dir .. 'in') local t = {} for l in io.lines() do t[#t + 1] = l end "
         "local tp = io.type(io.input()) io.input(old) return #t, tp",
         "2,file"},
        {"local f = io.open(dir .. 'in') local old = io.input() io.input(f) f:close() "
         "local ok, e = pcall(io.read) io.input(old) return e",
         "standard input file is closed"},
        {"local f = io.open(dir .. 'o2', 'w') local old = io.output() io.output(f) f:close() "
         "local ok, e = pcall(io.write, 'x') local ok2, e2 = pcall(io.close) io.output(old) return e, e2",
         "standard output file is closed,attempt to use a closed file"},
        {"local f = io.open(dir .. 'in') local old = io.input() io.input(f) f:close() "
         "local ok, e = pcall(io.lines) io.input(old) return e",
         "attempt to use a closed file"},
        {"return io.input({})", "error: t:1: bad argument #1 to 'input' (FILE* expected, got table)"},
    };
    ExpectResults(cases);
    // Kept out of the table because its text contains the directory and the system's message, both
    // known just at run time.
    EXPECT_EQ(R("return io.input(dir .. 'missing')"),
              "error: t:1: bad argument #1 to 'input' (" + m_dir + "/missing: " + std::strerror(ENOENT) + ")");
}

TEST_F(IoLib, SeekSetvbufFlushAndTmpfile)
{
    // In the first case the end of "hello" is at 5; after going to 1 and reading three characters,
    // "ell", the position is 4. A negative position is reported by return values, while an unknown
    // option name raises an error.
    const Case cases[] = {
        {"local f = io.tmpfile() f:write('hello') local e = f:seek('end') local s = f:seek('set', 1) "
         "local r = f:read(3) local c = f:seek() return e, s, r, c",
         "5,1,ell,4"},
        {"local f = io.tmpfile() return f:seek('bad')", "error: t:1: bad argument #1 to 'seek' (invalid option 'bad')"},
        {"local f = io.tmpfile() local ok, msg, n = f:seek('set', -5) return ok, type(msg), n", "nil,string,22"},
        {"local f = io.tmpfile() return f:setvbuf('no'), f:setvbuf('full', 1024), f:setvbuf('line')", "true,true,true"},
        {"local f = io.tmpfile() return f:setvbuf('some')",
         "error: t:1: bad argument #1 to 'setvbuf' (invalid option 'some')"},
        {"local f = io.tmpfile() return f:flush(), io.flush()", "true,true"},
    };
    ExpectResults(cases);
}

TEST_F(IoLib, PopenReadsACommandsOutput)
{
    // Lua evaluates the returned values from left to right here, so io.type sees the handle after
    // p:close().
    EXPECT_EQ(R("local p = io.popen('echo hi') local s = p:read('*a') return s, p:close(), io.type(p)"),
              "hi\n,true,closed file");
    // The command reads its input to the end, so the write does not meet a pipe whose reader has
    // gone.
    EXPECT_EQ(R("local p = io.popen('cat > /dev/null', 'w') return p:write('x'), p:close()"), "true,true");
    EXPECT_EQ(R("return io.popen('true', 'rw')"), "error: t:1: bad argument #2 to 'popen' (invalid mode)");
}

TEST_F(IoLib, StandardFilesArePresent)
{
    // The defaults are compared as values: io.input() must return the same handle object as
    // io.stdin, not another one for the same stream.
    EXPECT_EQ(R("return io.type(io.stdin), io.type(io.stdout), io.type(io.stderr), io.input() == io.stdin, "
                "io.output() == io.stdout"),
              "file,file,file,true,true");
}

// Counts the entries Linux lists for this process. The listing itself holds a descriptor open
// while it runs, so the number is one too high each time and should just be compared with another
// count from here.
int CountOpenDescriptors()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        n++;
    }
    return n;
}

TEST_F(IoLib, CollectedHandlesCloseTheirFiles)
{
    Write("abc", "abc");
    // Closes handles already left without a reference, so that they do not disappear between the
    // two counts and hide a leak.
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int iBefore = CountOpenDescriptors();
    // Each handle loses its last reference when its loop pass ends, and none is closed by hand.
    // The check names the pass at which opening first fails, for instance when descriptors run
    // out.
    EXPECT_EQ(R("for i = 1, 200 do local f = io.open(dir .. 'abc') check(f, 'open ' .. i) end return 1"), "1");
    // A full collection also runs the finalizers of the dropped handles, which is what closes
    // their files before the second count.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(CountOpenDescriptors(), iBefore);
    // The standard files survive a collection.
    EXPECT_EQ(R("return io.type(io.stdout), io.stdout:write('')"), "file,true");
}

} // namespace
