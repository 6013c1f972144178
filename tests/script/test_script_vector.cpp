// The script vector type: construction, operators, the global functions and
// their errors, in single precision.
#include "tests/script/test_script_fixture.h"

namespace scripttest
{
using ScriptVector = ScriptTest;

namespace
{
// Runs the code as a chunk of the main state; its results joined by blanks,
// or "error: " and the message after the script position.
std::string Eval(lua_State* L, const std::string& code)
{
    // Everything above this height belongs to the chunk. It tells the results apart from what the
    // stack already held, and both exits after the call cut back to it, so the cases can share one
    // state.
    const int iTop = lua_gettop(L);
    if (luaL_loadstring(L, code.c_str()) != 0) return std::string("syntax: ") + lua_tostring(L, -1);
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        // Copied before the stack is cut back, since Lua may collect a string once nothing refers
        // to it.
        std::string message = lua_tostring(L, -1);
        lua_settop(L, iTop);
        // The cases are one-line chunks, so a script position ends in ":1: " and skipping those
        // four characters leaves the bare message, such as "cannot divide by zero". A message
        // raised without a position is kept whole.
        const size_t uiAt = message.find(":1: ");
        return "error: " + (uiAt == std::string::npos ? message : message.substr(uiAt + 4));
    }
    std::string out;
    // A chunk that returns nothing skips the loop and gives an empty text.
    for (int i = iTop + 1; i <= lua_gettop(L); ++i) {
        if (!out.empty()) out += " ";
        char ac[64];
        // Asks for the exact type, because lua_isnumber also accepts strings that look like
        // numbers.
        if (lua_type(L, i) == LUA_TNUMBER) {
            // Nine significant digits tell any two floats apart, so single-precision rounding
            // shows: a third prints as 0.333333343, where a double would print 0.333333333.
            std::snprintf(ac, sizeof ac, "%.9g", lua_tonumber(L, i));
            out += ac;
        } else if (lua_type(L, i) == LUA_TBOOLEAN) {
            out += lua_toboolean(L, i) ? "true" : "false";
        } else {
            out += lua_typename(L, lua_type(L, i));
        }
    }
    lua_settop(L, iTop);
    return out;
}
} // namespace

TEST_F(ScriptVector, OperatorsFunctionsAndTheirMessages)
{
    // A plain table of three numbers serves as an operand too. Two vectors with the same
    // components compare false, since tables without an equality metamethod compare by identity.
    // Normalize divides by the length, 5 for (3, 0, 4), but gives zeros for a length as small as
    // 1e-8.
    const CodeCase cases[] = {
        {"local v = vector(1, 2, 3) return v[1], v[2], v[3], #v", "1 2 3 3"},
        {"local v = vector(1, 2, 3) + vector(10, 20, 30) return v[1], v[2], v[3]", "11 22 33"},
        {"local v = vector(1, 2, 3) - {1, 1, 1} return v[1], v[2], v[3]", "0 1 2"},
        {"local v = -vector(1, -2, 3) return v[1], v[2], v[3]", "-1 2 -3"},
        {"local v = vector(1, 2, 3) * 2 return v[1], v[2], v[3]", "2 4 6"},
        {"local v = 2 * vector(1, 2, 3) return v[1], v[2], v[3]", "2 4 6"},
        {"local v = vector(1, 2, 3) / 4 return v[1], v[2], v[3]", "0.25 0.5 0.75"},
        {"local v = vector(1, 2, 3) / 3 return v[1]", "0.333333343"},
        {"return vector(1, 2, 3) * vector(1, 2, 3)", "error: can only multiply a vector by a number"},
        {"return vector(1, 2, 3) / 0", "error: cannot divide by zero"},
        {"return 1 / vector(1, 2, 3)", "error: arg 2 is number but it should be table of length 3"},
        // The number may stand on either side; the message names the vector's own position.
        {"return 2 * setmetatable({1, 2}, getmetatable(vector(0, 0, 0)))",
         "error: arg 2 is table but it should be table of length 3"},
        {"return setmetatable({1, 2}, getmetatable(vector(0, 0, 0))) * 2",
         "error: arg 1 is table but it should be table of length 3"},
        {"local v = Normalize(vector(3, 0, 4)) return v[1], v[2], v[3]", "0.600000024 0 0.800000012"},
        {"local v = Normalize(vector(1e-8, 0, 0)) return v[1], v[2], v[3]", "0 0 0"},
        {"local v = Normalize(vector(0, 0, 0)) return v[1], v[2], v[3]", "0 0 0"},
        {"return Dot(vector(1, 2, 3), vector(4, 5, 6))", "32"},
        {"local v = Cross(vector(1, 0, 0), vector(0, 1, 0)) return v[1], v[2], v[3]", "0 0 1"},
        // Every component of both operands counts: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4).
        {"local v = Cross(vector(1, 2, 3), vector(4, 5, 6)) return v[1], v[2], v[3]", "-3 6 -3"},
        {"local v = Lerp(vector(0, 0, 0), vector(10, 20, 30), 0.25) return v[1], v[2], v[3]", "2.5 5 7.5"},
        {"return vector(1, 2, 3) == vector(1, 2, 3)", "false"},
        {"local v = vector(1, 2, 3) return v == v", "true"},
        {"return vector(1, 2)", "error: wrong number of args for function -- expecting 3 ([thkfff3f])"},
        {"return Normalize({1, 2, 3, 4})", "error: arg 1 is table but it should be table of length 3"},
        {"return Dot(vector(1, 2, 3), 5)", "error: arg 2 is number but it should be table of length 3"},
        {"return vector(1, 2, 3) .. 'x'", "error: attempt to concatenate a table value"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(L(), c.pcCode), c.pcExpected) << c.pcCode;
    // The metatable has exactly the five operators.
    lua_rawgeti(L(), LUA_REGISTRYINDEX, m_pManager->GetVectorMetatableRef());
    int iFields = 0;
    // The nil key starts the walk; the metatable then sits at -2, just under the key, for each
    // lua_next.
    lua_pushnil(L());
    while (lua_next(L(), -2)) {
        ++iFields;
        // Drops the value but keeps the key, from which lua_next finds the following entry.
        lua_pop(L(), 1);
    }
    lua_pop(L(), 1);
    // Sum, difference, negation, product and quotient, as the cases above use them.
    EXPECT_EQ(iFields, 5);
}
} // namespace scripttest
