// Value conversions and their type errors, through one bound test function.
#include "tests/script/test_script_fixture.h"

#include "script/VnScriptConvert.h"

namespace scripttest
{
namespace
{
// Conv(kind, value): converts argument 2 by kind and returns the result as text.
int Conv(lua_State* L)
{
    // The kind must be a string or a number, because lua_tostring returns null for other types and
    // a std::string must not be built from null.
    const std::string kind = lua_tostring(L, 1);
    // Starts empty, so a kind that matches no branch returns an empty string.
    char acText[96] = "";
    if (kind == "int") {
        // The value sits at stack index 2, after the kind, but is reported as argument 1; hence
        // the "arg 1" in the expected errors.
        std::snprintf(acText, sizeof acText, "%d", CheckScriptInt(L, 2, 1));
    } else if (kind == "uint") {
        std::snprintf(acText, sizeof acText, "%u", CheckScriptUInt(L, 2, 1));
    } else if (kind == "float") {
        std::snprintf(acText, sizeof acText, "%g", static_cast<double>(CheckScriptFloat(L, 2, 1)));
    } else if (kind == "bool") {
        std::snprintf(acText, sizeof acText, "%s", CheckScriptBool(L, 2, 1) ? "true" : "false");
    } else if (kind == "string") {
        std::snprintf(acText, sizeof acText, "%s", CheckScriptString(L, 2, 1).GetCStr());
    } else if (kind == "cstring") {
        const char* pcText = CheckScriptCString(L, 2, 1);
        // The type is read after the conversion, so it shows what the conversion left in the stack
        // slot: 1.5 goes in as a number and gives "1.5|string".
        std::snprintf(acText, sizeof acText, "%s|%s", pcText, lua_typename(L, lua_type(L, 2)));
    } else if (kind == "vector") {
        float x, y, z;
        CheckScriptVector3(L, 2, 1, x, y, z);
        std::snprintf(acText, sizeof acText, "%g %g %g", static_cast<double>(x), static_cast<double>(y),
                      static_cast<double>(z));
    } else if (kind == "this") {
        // Raises whatever the value is; the special argument number replaces "arg 1" with "`this'
        // pointer", and the 5 passed in is named as "number".
        RaiseScriptTypeError(L, 2, "VnSgActorNode", VN_SCRIPT_ARG_THIS);
    } else if (kind == "result") {
        RaiseScriptTypeError(L, 2, "bool", VN_SCRIPT_ARG_RESULT);
    }
    lua_pushstring(L, acText);
    return 1;
}
} // namespace

using ScriptConvert = ScriptTest;

TEST_F(ScriptConvert, ConversionsAndTheirErrors)
{
    lua_register(L(), "Conv", &Conv);
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. An int one
    // past the maximum wraps to -2147483648. A vector needs a table of exactly three elements, but
    // an element that is no number, such as 'a', reads as 0.
    const struct
    {
        const char* pcCall;
        const char* pcResult; // the value, or the error after the script position
    } cases[] = {
        {"Conv('int', '12')", "12"},
        {"Conv('int', 2.5)", "2"},
        {"Conv('int', 3.5)", "4"},
        {"Conv('int', -2.5)", "-2"},
        {"Conv('int', 2147483647)", "2147483647"},
        {"Conv('int', 2147483648)", "-2147483648"},
        {"Conv('int', -2147483648)", "-2147483648"},
        {"Conv('uint', 4294967295)", "4294967295"},
        {"Conv('uint', 2147483648)", "2147483648"},
        {"Conv('uint', -1)", "4294967295"},
        {"Conv('uint', 4294967296)", "2147483648"},
        {"Conv('float', '0.25')", "0.25"},
        {"Conv('bool', false)", "false"},
        {"Conv('string', 7)", "7"},
        {"Conv('cstring', 1.5)", "1.5|string"},
        {"Conv('vector', {1, 'a', 3})", "1 0 3"},
        {"Conv('int', 'twelve')", "arg 1 is string but it should be number [int]"},
        {"Conv('uint', {})", "arg 1 is table but it should be number [unsigned int]"},
        {"Conv('float', true)", "arg 1 is boolean but it should be number [float]"},
        {"Conv('bool', nil)", "arg 1 is nil but it should be bool"},
        {"Conv('bool')", "arg 1 is no value but it should be bool"},
        {"Conv('string', {})", "arg 1 is table but it should be string"},
        {"Conv('vector', {1, 2})", "arg 1 is table but it should be table of length 3"},
        {"Conv('vector', {1, 2, 3, 4})", "arg 1 is table but it should be table of length 3"},
        {"Conv('this', 5)", "`this' pointer is number but it should be VnSgActorNode"},
        {"Conv('result', 'x')", "result is string but it should be bool"},
    };
    for (const auto& c : cases) {
        const std::string code = std::string("return ") + c.pcCall;
        ASSERT_EQ(luaL_loadstring(L(), code.c_str()), 0) << code;
        // One result is asked for and a failure leaves one message, so a single pop balances the
        // stack either way.
        const int iStatus = lua_pcall(L(), 0, 1, 0);
        // Copied before the pop, since Lua may free the string once it is off the stack.
        std::string result = lua_tostring(L(), -1);
        lua_pop(L(), 1);
        if (iStatus != 0) {
            // The script position comes first: the chunk name, a colon, the line.
            const size_t uiAt = result.find(":1: ");
            // Each chunk is a single line, so the position always ends in ":1: "; skipping those
            // four characters leaves text such as "arg 1 is nil but it should be bool".
            ASSERT_NE(uiAt, std::string::npos) << result;
            result = result.substr(uiAt + 4);
        }
        EXPECT_EQ(result, c.pcResult) << c.pcCall;
    }
}

TEST_F(ScriptConvert, PushedVectorsCarryTheVectorMetatable)
{
    PushScriptVector3(L(), 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(lua_objlen(L(), -1), 3u);
    // lua_getmetatable pushes nothing when there is no metatable, so the test must stop here or
    // the comparison below would read the wrong slots.
    ASSERT_TRUE(lua_getmetatable(L(), -1));
    lua_rawgeti(L(), LUA_REGISTRYINDEX, m_pManager->GetVectorMetatableRef());
    EXPECT_TRUE(lua_rawequal(L(), -1, -2));
    lua_settop(L(), 0);
    PushScriptBool(L(), true);
    PushScriptFloat(L(), 0.5f);
    // 0.5 is exact in both float and double, so plain equality holds.
    EXPECT_EQ(lua_tonumber(L(), -1), 0.5);
    EXPECT_TRUE(lua_toboolean(L(), -2));
    lua_settop(L(), 0);
}
} // namespace scripttest
