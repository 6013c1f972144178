// Table library: insert, remove, concat, sort with its order checks, maxn,
// getn, setn, foreach and foreachi.
#include <string>

#include "test_lib_util.h"

namespace
{

using vnlibtest::Case;

// Drives the table library with short Lua scripts and compares their joined results, or the text
// of the error raised, with expected strings. Editing and joining come first, then lengths and the
// older functions, then traversal with callbacks, and last sorting. Sorting gets the most
// attention because its comparison function is script code and may contradict itself; such a
// function has to end in an error without the sort reading outside the array. Each script builds
// its own tables, so the rows do not depend on one another.
class TableLib : public vnlibtest::LibTest
{};

TEST_F(TableLib, InsertAndRemove)
{
    // Inserting inside the list shifts later elements up; inserting at 10 in a list of three
    // stores there and leaves 4 to 9 empty. Removing from an empty list or at a position outside
    // it returns no value and changes nothing, hence the counts of 0. Return lists are evaluated
    // from left to right, so #t after table.remove(t) already sees the shorter list. A field named
    // n is plain data and not the length.
    const Case cases[] = {
        {"local t = {1, 2, 3} table.insert(t, 4) return table.concat(t, ',')", "1,2,3,4"},
        {"local t = {1, 2, 3} table.insert(t, 1, 0) return table.concat(t, ',')", "0,1,2,3"},
        {"local t = {1, 2, 3} table.insert(t, 2, 'x') return table.concat(t, ',')", "1,x,2,3"},
        {"local t = {1, 2, 3} table.insert(t, 10, 'x') return t[10], t[4], t[9], table.maxn(t)", "x,nil,nil,10"},
        {"local t = {} table.insert(t, 'a') return t[1], #t", "a,1"},
        {"local t = {1, 2, 3} return table.remove(t), #t, t[3]", "3,2,nil"},
        {"local t = {1, 2, 3} return table.remove(t, 1), table.concat(t, ',')", "1,2,3"},
        {"local t = {} return select('#', table.remove(t))", "0"},
        {"local t = {1, 2, 3} return select('#', table.remove(t, 5)), select('#', table.remove(t, 0)), #t", "0,0,3"},
        {"local t = {n = 5} table.insert(t, 'a') return t[1], t.n", "a,5"},
    };
    ExpectResults(cases);
}

TEST_F(TableLib, Concat)
{
    // A first index above the last gives an empty string. The script with a nil passes its bounds
    // 1 and 3 explicitly, because the length of a table with a hole is not well defined. Numbers
    // are accepted both as elements and as separator, so 1, 2, 3 joined by 0 read '10203';
    // booleans, nil and tables are refused with their index.
    const Case cases[] = {
        {"return table.concat({1, 2.5, 'x'}, '-')", "1-2.5-x"},
        {"return table.concat({})", ""},
        {"return table.concat({'a', 'b', 'c'}), table.concat({'a', 'b', 'c'}, ', ', 2)", "abc,b, c"},
        {"return table.concat({'a', 'b', 'c'}, ',', 2, 2), table.concat({'a', 'b'}, ',', 3, 2)", "b,"},
        {"return table.concat({1, 2, 3}, 0)", "10203"},
        {"return table.concat({1, true})", "error: t:1: invalid value (boolean) at index 2 in table for 'concat'"},
        {"return table.concat({1, nil, 3}, '', 1, 3)",
         "error: t:1: invalid value (nil) at index 2 in table for 'concat'"},
        {"return table.concat({{}})", "error: t:1: invalid value (table) at index 1 in table for 'concat'"},
        {"return table.concat({'a'}, {})", "error: t:1: bad argument #2 to 'concat' (string expected, got table)"},
    };
    ExpectResults(cases);
}

TEST_F(TableLib, LengthsAndObsoleteFunctions)
{
    // maxn looks through the numeric keys and not just the list part, so 1.5 and 100 count, while
    // the string '7' does not and a table without positive keys gives 0. setn and insert check for
    // a table before anything else: setn(1, 3) complains about the type, not about being obsolete,
    // and insert() about its first argument, not the number of arguments.
    const Case cases[] = {
        {"return table.maxn({[1.5] = 1, [-3] = 2, ['7'] = 3})", "1.5"},
        {"return table.maxn({}), table.maxn({1, 2, [100] = 3})", "0,100"},
        {"return table.getn({1, 2, 3}), table.getn({})", "3,0"},
        {"return table.setn({}, 3)", "error: t:1: 'setn' is obsolete"},
        {"return table.setn(1, 3)", "error: t:1: bad argument #1 to 'setn' (table expected, got number)"},
        {"return table.insert()", "error: t:1: bad argument #1 to 'insert' (table expected, got no value)"},
        {"return table.insert(nil, 1)", "error: t:1: bad argument #1 to 'insert' (table expected, got nil)"},
        {"return table.insert({}, 1, 2, 3)", "error: t:1: wrong number of arguments to 'insert'"},
        {"return table.insert({})", "error: t:1: wrong number of arguments to 'insert'"},
        {"return table.foreach({}, 1)", "error: t:1: bad argument #2 to 'foreach' (function expected, got number)"},
    };
    ExpectResults(cases);
}

TEST_F(TableLib, ForeachAndForeachi)
{
    // Index times value: 1*5 + 2*6 + 3*7 = 38.
    EXPECT_EQ(R("local s = 0 table.foreachi({5, 6, 7}, function(i, v) s = s + i * v end) return s"), "38");
    // A callback result other than nil stops the walk and becomes the result of the whole call,
    // here the index 2.
    EXPECT_EQ(R("return table.foreachi({5, 6, 7}, function(i, v) if v == 6 then return i end end)"), "2");
    // foreach visits named and numbered keys in no fixed order, so the script checks a sum: 1 + 2
    // + 3 = 6.
    EXPECT_EQ(R("local n = 0 table.foreach({a = 1, b = 2, 3}, function(k, v) n = n + v end) return n"), "6");
    EXPECT_EQ(R("return table.foreach({a = 1}, function(k, v) return k .. v end)"), "a1");
    EXPECT_EQ(R("return table.foreach({a = 1}, function() error('stop') end)"), "error: t:1: stop");
}

TEST_F(TableLib, SortOrders)
{
    // Without a function the sort uses '<', so strings sort as text and mixed types fail. That
    // message has no 't:1:' because the comparison happens inside the C function and not on a line
    // of the script. The type of the second argument is checked even if there is nothing to sort.
    const Case cases[] = {
        {"local t = {5, 2, 8, 1, 9, 3} table.sort(t) return table.concat(t, ',')", "1,2,3,5,8,9"},
        {"local t = {5, 2, 8, 1, 9, 3} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
         "9,8,5,3,2,1"},
        {"local t = {'pear', 'apple', 'fig'} table.sort(t) return table.concat(t, ',')", "apple,fig,pear"},
        {"local t = {} table.sort(t) local u = {1} table.sort(u) return #t, u[1]", "0,1"},
        {"local t = {2, 1} table.sort(t) return t[1], t[2]", "1,2"},
        {"local t = {3, 3, 1, 3, 1} table.sort(t) return table.concat(t, ',')", "1,1,3,3,3"},
        {"local t = {1, 'x'} table.sort(t)", "error: attempt to compare string with number"},
        {"table.sort({}, 1)", "error: t:1: bad argument #2 to 'sort' (function expected, got number)"},
    };
    ExpectResults(cases);
}

TEST_F(TableLib, SortUsesLessThanMetamethods)
{
    // The elements are tables, which '<' can order only through the shared __lt. The default
    // comparison must therefore honour metamethods and not compare raw values.
    EXPECT_EQ(R("local mt = {__lt = function(a, b) return a.v < b.v end} local t = {} "
                "for i, v in ipairs({4, 1, 3, 2}) do t[i] = setmetatable({v = v}, mt) end "
                "table.sort(t) return t[1].v, t[2].v, t[3].v, t[4].v"),
              "1,2,3,4");
}

TEST_F(TableLib, InconsistentOrderIsAnErrorNotAnOverrun)
{
    // Always true: every scan would run off the range (three elements are ordered without a scan).
    EXPECT_EQ(R("local t = {1, 2, 3} table.sort(t, function() return true end) return #t"), "3");
    // Four is the smallest size here at which the sort must notice the contradiction; the larger
    // ones reach it from longer ranges.
    for (int n : {4, 5, 10, 100}) {
        EXPECT_EQ(R("local t = {} for i = 1, " + std::to_string(n) +
                    " do t[i] = i end table.sort(t, function() return true end)"),
                  "error: t:1: invalid order function for sorting")
            << n;
    }
    // '<=' is not a strict order: equal elements make a scan pass the pivot.
    EXPECT_EQ(R("local t = {} for i = 1, 50 do t[i] = 1 end table.sort(t, function(a, b) return a <= b end)"),
              "error: t:1: invalid order function for sorting");
    // Elements beyond the range are never visited: the value after the end stays untouched.
    for (int n : {4, 5, 8}) {
        // The comparison function sets a flag if it is ever handed nil, which is what reading
        // before index 1 or after n would give. pcall catches the sort's error so that the script
        // can still return the flag. The expected 'false,false' means that the sort failed and
        // never left the array.
        EXPECT_EQ(R("local t = {} for i = 1, " + std::to_string(n) +
                    " do t[i] = i end local outside = false "
                    "local ok, e = pcall(table.sort, t, function(a, b) "
                    "if a == nil or b == nil then outside = true end return true end) "
                    "return ok, outside"),
                  "false,false")
            << n;
    }
}

TEST_F(TableLib, SortOfManyValuesIsOrdered)
{
    // A fixed formula fills the table, so each run sorts the same values. The products exceed 2^53
    // and get rounded, which does no harm because only the order is checked and no particular
    // value. The final length shows that the table still has its 20000 entries.
    EXPECT_EQ(R("local t = {} local x = 12345 for i = 1, 20000 do x = (x * 1103515245 + 12345) % 2147483648 "
                "t[i] = x end table.sort(t) for i = 2, #t do check(t[i - 1] <= t[i], i) end return #t"),
              "20000");
    // The values 999 down to 0 are already in the order asked for, so this covers sorted input
    // with a custom comparison.
    EXPECT_EQ(R("local t = {} for i = 1, 1000 do t[i] = 1000 - i end table.sort(t, function(a, b) return a > b end) "
                "return t[1], t[1000]"),
              "999,0");
}

} // namespace
