// Math library: results of the functions, the random generator shared with
// the engine, and argument errors.
#include <thread>

#include "core/maths/VnCrtRandom.h"
#include "test_lib_util.h"

namespace
{

using vnlibtest::Case;

class MathLib : public vnlibtest::LibTest
{};

TEST_F(MathLib, FunctionsGiveTheRuntimesResults)
{
    // floor goes towards minus infinity, so -2.5 becomes -3, while fmod keeps the sign of its
    // first argument, so -7 and 3 give -1. frexp splits 8 into 0.5 * 2^4, and ldexp puts it
    // together again. The square root of -1 is recognised as the one kind of value that differs
    // from itself.
    const Case cases[] = {
        {"return math.abs(-2.5), math.abs('3')", "2.5,3"},
        {"return math.floor(-2.5), math.ceil(-2.5), math.floor(3)", "-3,-2,3"},
        {"return math.fmod(7, 3), math.fmod(-7, 3), math.mod == math.fmod", "1,-1,true"},
        {"return math.max(7), math.max(1, 9, 3), math.min(4, -2, 8), math.max(2, '10')", "7,9,-2,10"},
        {"return math.frexp(8)", "0.5,4"},
        {"return math.frexp(0)", "0,0"},
        {"return math.ldexp(0.5, 4), math.ldexp(3, -1)", "8,1.5"},
        {"return math.modf(-3.5)", "-3,-0.5"},
        {"return math.modf(2)", "2,0"},
        {"return math.pow(2, 10), math.sqrt(81), math.exp(0), math.log(1), math.log10(1000)", "1024,9,1,0,3"},
        {"return math.deg(math.pi), math.rad(180) == math.pi", "180,true"},
        {"return math.pi, math.huge, -math.huge", "3.1415926535898,inf,-inf"},
        {"return math.atan2(1, 0) == math.pi / 2, math.atan2(0, -1) == math.pi", "true,true"},
        {"return math.sin(0), math.cos(0), math.tan(0), math.asin(1) * 2 == math.pi, math.acos(1)", "0,1,0,true,0"},
        {"return math.sinh(0), math.cosh(0), math.tanh(0), math.atan(0)", "0,1,0,0"},
        {"local x = math.sqrt(-1) return x ~= x", "true"},
    };
    ExpectResults(cases);
}

TEST_F(MathLib, ArgumentErrors)
{
    // An empty interval is blamed on the argument that sets its upper end: the first for
    // random(0), the second for random(5, 4).
    const Case cases[] = {
        {"return math.abs()", "error: t:1: bad argument #1 to 'abs' (number expected, got no value)"},
        {"return math.max()", "error: t:1: bad argument #1 to 'max' (number expected, got no value)"},
        {"return math.max(1, {})", "error: t:1: bad argument #2 to 'max' (number expected, got table)"},
        {"return math.floor('x')", "error: t:1: bad argument #1 to 'floor' (number expected, got string)"},
        {"return math.random(0)", "error: t:1: bad argument #1 to 'random' (interval is empty)"},
        {"return math.random(5, 4)", "error: t:1: bad argument #2 to 'random' (interval is empty)"},
        {"return math.random(1, 2, 3)", "error: t:1: wrong number of arguments"},
    };
    ExpectResults(cases);
}

TEST_F(MathLib, RandomFollowsTheRuntimeGenerator)
{
    // From state 1 the generator gives 41, 18467, 6334, 26500.
    EXPECT_EQ(R("math.randomseed(1) return math.random() == 41 / 32767"), "true");
    EXPECT_EQ(R("math.randomseed(1) return math.random(10), math.random(10), math.random(10)"),
              // floor(41/32767*10)+1, floor(18467/32767*10)+1, floor(6334/32767*10)+1
              "1,6,2");
    EXPECT_EQ(R("math.randomseed(1) return math.random(-5, 5)"), "-5"); // floor(41/32767*11) - 5
    // Intervals with a single value must return it whatever the generator draws.
    EXPECT_EQ(R("for i = 1, 50 do check(math.random(1) == 1) check(math.random(3, 3) == 3) end return 1"), "1");
}

TEST_F(MathLib, RandomWrapsTheTopValueToZero)
{
    // Find a seed whose first draw is 32767, using the engine's generator directly.
    uint32_t seed = 0;
    // Seeds again for every try, because just the first draw after a seed counts. The loop has no
    // limit and relies on some seed giving 32767 first.
    for (;; ++seed) {
        VnCrtSrand(seed);
        if (VnCrtRand() == 32767) break;
    }
    // The script seeds twice with this value, so that both calls start from the top draw: random()
    // gives 0, and random(7) gives floor(0 * 7) + 1 = 1.
    lua_pushinteger(L, seed);
    lua_setglobal(L, "seed");
    // A draw of 32767 gives 0, and from it random(7) gives its lowest value.
    EXPECT_EQ(R("math.randomseed(seed) local a = math.random() math.randomseed(seed) return a, math.random(7)"), "0,1");
}

TEST_F(MathLib, ScriptAndEngineShareOneGeneratorPerThread)
{
    // The order of the draws matters from here on: the engine takes 41, so the script's next call
    // gets 18467.
    R("math.randomseed(1)");
    EXPECT_EQ(VnCrtRand(), 41); // the engine draws the script's next value
    EXPECT_EQ(R("return math.random() == 18467 / 32767"), "true");
    // A draw is not negative, so -1 would show that the thread stored nothing.
    int iOther = -1;
    std::thread t([&iOther] { iOther = VnCrtRand(); });
    // Waiting for the thread makes its write to iOther visible before the check reads it.
    t.join();
    EXPECT_EQ(iOther, 41); // another thread starts from state 1
}

TEST_F(MathLib, RandomRangesStayInsideTheirBounds)
{
    // The seed makes the 2000 passes repeatable. r is passed to check as well, so a failure can
    // show the value that broke the rule.
    EXPECT_EQ(R("math.randomseed(7) for i = 1, 2000 do local r = math.random(-3, 4) "
                "check(r >= -3 and r <= 4 and r == math.floor(r), r) local f = math.random() check(f >= 0 and f < 1) "
                "end return 1"),
              "1");
    // The widest interval does not overflow.
    EXPECT_EQ(R("local r = math.random(-2147483647, 2147483647) return r >= -2147483647 and r <= 2147483647"), "true");
}

} // namespace
