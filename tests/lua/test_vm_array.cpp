// The interpreter's short paths for number keys in a table's array part:
// what a store or read there does must be what the general path does.
#include "test_lib_util.h"

namespace
{

using vnlibtest::Case;

class VmArray : public vnlibtest::LibTest
{};

} // namespace

TEST_F(VmArray, NumberKeysReadAndWriteAsTheGeneralPathDoes)
{
    const Case cases[] = {
        // an empty slot of the array part goes to __newindex, a present one is written
        {"local seen = 0 local t = {1, 2, 3, 4} t[3] = nil "
         "setmetatable(t, {__newindex = function(t, k, v) seen = seen + k * v end}) "
         "t[3] = 5 t[2] = 6 return seen, t[2], t[3]",
         "15,6,nil"},
        // and an empty slot read goes to __index
        {"local t = setmetatable({1, nil, 3}, {__index = function(t, k) return k * 100 end}) "
         "return t[2], t[1], t[3.0], t[4]",
         "200,1,3,400"},
        {"local t = {1, nil, 3} return t[2], t[1.5], t[0], t[4]", "nil,nil,nil,nil"},
        // a float with an integer's value is that key; any other number is a key of its own
        {"local t = {} for i = 1, 8 do t[i] = i end t[2.0] = 20 t[2.5] = 25 t[8.0000001] = 9 "
         "return t[2], t[2.5], t[4.0], #t, t[8], t[8.0000001]",
         "20,25,4,8,8,9"},
        {"local t = {1, 2} t[0] = 5 t[-1] = 6 t[2^31] = 7 t[-0] = 8 return t[0], t[-1], t[2^31], #t", "8,6,7,2"},
        {"local t = {1} t[0/0] = 1", "error: t:1: table index is NaN"},
        // nil stores leave the length at a border
        {"local t = {} for i = 1, 10 do t[i] = i end t[10] = nil t[9] = nil return #t, t[8]", "8,8"},
        {"local t = {} for i = 1, 10 do t[i] = i end for i = 1, 10 do t[i] = nil end return #t, next(t)", "0,nil"},
    };
    ExpectResults(cases);
}

// Stores of new tables into a table the collector has already marked, at
// every allocation a collection step: each must keep its value alive.
TEST_F(VmArray, StoresIntoAMarkedArrayKeepTheirValues)
{
    luai_gcstress = 1;
    EXPECT_EQ(R("local t = {} for i = 1, 64 do t[i] = false end "
                "for r = 1, 20 do for i = 1, 64 do t[i] = {i, r} end end "
                "local s = 0 for i = 1, 64 do s = s + t[i][1] * t[i][2] end return s"),
              "41600");
    luai_gcstress = 0;
}
