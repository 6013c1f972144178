// Dialect programs that use the math, string, table, I/O and OS libraries
// together, each run normally and with a collection step at every
// allocation, so that every value the libraries hold on the stack or in
// upvalues while they work must stay reachable.
#include <string>

#include "test_lib_util.h"
#include "tests/support/host/VnTestScopedEnv.h"

namespace
{

// The name becomes part of a GoogleTest test name, so it must be unique in the table and made of
// letters and digits. The result is the text of the program's return values, joined by commas.
struct LibProgram
{
    const char* name;
    const char* text;
    const char* result;
};

// The results can be worked out by hand. In StackOfStrings, the lengths i % 7 for 1 to 200 make 28
// full rounds of 21, which is 588, plus 1 + 2 + 3 + 4 for the last four, so 598. In FileRoundTrip,
// 42925 is the sum of the squares from 1 to 50, and the second number read meets an x and gives
// nil. In BalancedAndFrontier, the match for f takes in the nested calls, so g and h are not
// listed. Sorting needs a tie-break to be predictable, hence the second key in both comparison
// functions.
const LibProgram kLibPrograms[] = {
    {"WordFrequencies",
     "local text = 'the quick brown fox jumps over the lazy dog the end'\n"
     "local counts, words = {}, {}\n"
     "for w in string.gmatch(text, '%a+') do\n"
     "  if not counts[w] then counts[w] = 0 words[#words + 1] = w end\n"
     "  counts[w] = counts[w] + 1\n"
     "end\n"
     "table.sort(words, function(a, b) if counts[a] ~= counts[b] then return counts[a] > counts[b] end return a < b "
     "end)\n"
     "local out = {}\n"
     "for i = 1, 3 do out[i] = string.format('%s=%d', words[i], counts[words[i]]) end\n"
     "return table.concat(out, ' ')",
     "the=3 brown=1 dog=1"},
    {"TemplateExpansion",
     "local vars = {name = 'World', n = 3}\n"
     "local function expand(s) return (string.gsub(s, '%${(%w+)}', function(k) return tostring(vars[k]) end)) end\n"
     "local s = expand('Hello ${name}, ${n} times${missing}')\n"
     "return s, select(2, string.gsub(s, 'l', 'l'))",
     "Hello World, 3 timesnil,4"},
    {"CsvParsing",
     "local rows = {}\n"
     "local data = 'name,age\\nann,31\\nbob,27\\ncid,45\\n'\n"
     "for line in string.gmatch(data, '([^\\n]*)\\n') do\n"
     "  local fields = {}\n"
     "  for f in string.gmatch(line .. ',', '([^,]*),') do fields[#fields + 1] = f end\n"
     "  rows[#rows + 1] = fields\n"
     "end\n"
     "table.remove(rows, 1)\n"
     "local total = 0\n"
     "for _, r in ipairs(rows) do total = total + tonumber_or(r[2]) end\n"
     "return #rows, total, rows[3][1]:upper()",
     "3,103,CID"},
    {"NumberFormattingRoundTrip",
     "local out = {}\n"
     "for i, v in ipairs({0, 1.5, -2.25, 1e10, 2^53, 1/3}) do\n"
     "  local s = string.format('%.17g', v)\n"
     "  out[#out + 1] = (s + 0 == v) and 'ok' or s\n"
     "end\n"
     "return table.concat(out, ','), string.format('%5.2f|%-6d|%x', math.pi, 42, 3054)",
     "ok,ok,ok,ok,ok,ok, 3.14|42    |bee"},
    {"StackOfStrings",
     "local st = {}\n"
     "for i = 1, 200 do table.insert(st, string.rep(string.char(97 + i % 26), i % 7)) end\n"
     "local n = 0\n"
     "while #st > 0 do local s = table.remove(st) n = n + #s end\n"
     "table.insert(st, 1, 'a') table.insert(st, 1, 'b') table.insert(st, 2, 'c')\n"
     "return n, table.concat(st)",
     "598,bca"},
    {"SortRecordsByTwoKeys",
     "local people = {}\n"
     "local names = {'eve', 'bob', 'amy', 'dan', 'cat', 'ben'}\n"
     "for i, nm in ipairs(names) do people[i] = {name = nm, age = 20 + (i * 7) % 4} end\n"
     "table.sort(people, function(a, b) if a.age ~= b.age then return a.age < b.age end return a.name < b.name end)\n"
     "local out = {}\n"
     "for i, p in ipairs(people) do out[i] = p.name .. p.age end\n"
     "return table.concat(out, ' ')",
     "dan20 amy21 ben22 bob22 cat23 eve23"},
    {"BalancedAndFrontier",
     "local src = 'f(a, g(b, c), h()) + k(d)'\n"
     "local calls = {}\n"
     "for name, args in string.gmatch(src, '(%a+)(%b())') do calls[#calls + 1] = name .. '#' .. #args end\n"
     "local caps = {}\n"
     "for w in string.gmatch('THE (quick) brOWN fox', '%f[%a]%u+%f[%A]') do caps[#caps + 1] = w end\n"
     "return table.concat(calls, ','), table.concat(caps, ',')",
     "f#17,k#3,THE"},
    {"RandomShuffleIsAPermutation",
     "math.randomseed(42)\n"
     "local t = {}\n"
     "for i = 1, 100 do t[i] = i end\n"
     "for i = #t, 2, -1 do local j = math.random(i) t[i], t[j] = t[j], t[i] end\n"
     "local seen, sum = {}, 0\n"
     "for _, v in ipairs(t) do check(not seen[v]) seen[v] = true sum = sum + v end\n"
     "table.sort(t)\n"
     "return sum, t[1], t[100], math.max(unpack_all(t))",
     "5050,1,100,100"},
    {"ErrorsInsideLibraryCallbacks",
     "local ok1, e1 = pcall(string.gsub, 'abc', '%w', function(c) if c == 'b' then error('bad ' .. c) end end)\n"
     "local ok2, e2 = pcall(table.sort, {3, 1, 2}, function(a, b) error({code = 7}) end)\n"
     "local ok3, e3 = pcall(string.rep)\n"
     "return ok1, e1, ok2, type(e2) == 'table' and e2.code, ok3, e3",
     "false,t:1: bad b,false,7,false,bad argument #1 to '?' (string expected, got no value)"},
    {"FileRoundTrip",
     "local name = os.tmpname()\n"
     "local f = io.open(name, 'w')\n"
     "for i = 1, 50 do f:write(string.format('%d %s\\n', i * i, string.rep('x', i % 5))) end\n"
     "f:close()\n"
     "local sum, lines = 0, 0\n"
     "for line in io.lines(name) do\n"
     "  local n, xs = string.match(line, '^(%d+) (x*)$')\n"
     "  sum = sum + n lines = lines + 1\n"
     "end\n"
     "local g = io.open(name) local a, b = g:read('*n', '*n') g:close()\n"
     "os.remove(name)\n"
     "return lines, sum, a, b, io.open(name) == nil",
     "50,42925,1,nil,true"},
    {"DatesAndTimes",
     "local t = os.time({year = 2001, month = 9, day = 9, hour = 1, min = 46, sec = 40})\n"
     "local d = os.date('*t', t)\n"
     "local u = os.date('!*t', 1e9)\n"
     "return d.year, d.month, d.day, d.hour, d.min, d.sec, u.year, u.hour, os.date('!%Y%m%d%H%M%S', 1e9)",
     "2001,9,9,1,46,40,2001,1,20010909014640"},
    {"MathIdentities",
     "local ok = true\n"
     "for i = 1, 50 do\n"
     "  local x = i / 7\n"
     "  local m, e = math.frexp(x)\n"
     "  ok = ok and math.ldexp(m, e) == x and math.abs(math.sin(x)^2 + math.cos(x)^2 - 1) < 1e-12\n"
     "  local ip, fp = math.modf(x)\n"
     "  ok = ok and ip + fp == x and math.floor(x) == ip\n"
     "end\n"
     "return ok, math.fmod(10, 3), math.max(3, 9, -1), math.min(3, 9, -1), math.floor(math.deg(math.rad(90)) + 0.5)",
     "true,1,9,-1,90"},
};

// GoogleTest finds this overload through the namespace of its argument, so a failing case prints
// the program's name instead of the bytes of the struct.
void PrintTo(const LibProgram& p, std::ostream* os) { *os << p.name; }

// The parameter pairs a program with a flag that turns the collection stress on.
class LibCorpus : public ::testing::TestWithParam<std::tuple<LibProgram, bool>>
{};

// Lets CsvParsing add up fields that are strings: "31" is converted to 31, and a value that is not
// a number counts as 0 instead of raising an error.
int ToNumberOr(lua_State* L)
{
    lua_pushnumber(L, lua_tonumber(L, 1));
    return 1;
}

// Returns t[1] to t[n] as separate results, so that a whole table can be passed as arguments, as
// the shuffle program does for math.max.
int UnpackAll(lua_State* L)
{
    int n = (int)lua_objlen(L, 1);
    // Lua guarantees a C function just a small number of free stack slots, and the shuffle program
    // unpacks 100 values. Without this the pushes below could run past the end of the stack.
    luaL_checkstack(L, n, "too many results");
    // Pushed in ascending order, because Lua takes the first value pushed as the first result.
    // Index 1 counts from the bottom and so still means the table as the stack grows.
    for (int i = 1; i <= n; i++) lua_rawgeti(L, 1, i);
    return n;
}

TEST_P(LibCorpus, GivesTheDefinedResults)
{
    const LibProgram& p = std::get<0>(GetParam());
    // DatesAndTimes converts through local time with os.time and os.date('*t'), so the zone is
    // fixed for the run. The object has a name so that it lives to the end of the test and not
    // just to the end of this statement.
    const VnTestScopedTimeZone utc("UTC");
    // A fresh state for each run keeps the globals of one program out of the next.
    lua_State* L = vnlibtest::NewLibState();
    // The helpers must be registered before the run, because the programs call them as globals.
    lua_register(L, "tonumber_or", ToNumberOr);
    lua_register(L, "unpack_all", UnpackAll);
    // Set after the state is built and the helpers are registered, so the stress falls on the
    // program's own run and not on the setup.
    luai_gcstress = std::get<1>(GetParam()) ? 1 : 0;
    const std::string result = vnlibtest::Run(L, p.text);
    // The switch is not tied to L and would stay on for later tests, so it is cleared as soon as
    // the program has finished, before the state is closed.
    luai_gcstress = 0;
    // A check that lets the test go on, so that lua_close still runs after a wrong result.
    EXPECT_EQ(result, p.result) << p.text;
    lua_close(L);
}

// The two generators are multiplied, so a program added to the table is run in both modes without
// further changes.
INSTANTIATE_TEST_SUITE_P(Programs, LibCorpus, ::testing::Combine(::testing::ValuesIn(kLibPrograms), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LibProgram, bool>>& info) {
                             // The suffix keeps the two runs of a program apart, as in
                             // CsvParsingNormal and CsvParsingStress; GoogleTest requires the
                             // names to be unique.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Stress" : "Normal");
                         });

} // namespace
