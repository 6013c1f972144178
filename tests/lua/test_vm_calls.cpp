// Calls, protected calls, errors and resumes with both yield kinds.
#include "test_vm_asm.h"

using namespace vmtest;

namespace
{

// Drives calls, yields and resumes through the C interface, mostly on threads whose bodies are
// small assembled functions. ThreadCalling builds a body that calls a global by name, and
// SetGlobal supplies the C function under that name before the thread runs. An ordinary yield
// hands values out and takes the next resume's arguments as its results, while the second kind has
// lua_resume2 call the same C function again on its kept frame until it returns. The waiting
// functions count their entries in g_iCalls, which a test zeroes before resuming.
class VmCalls : public VmTest
{
protected:
    // A thread whose body is: return f(arg) with f the global named.
    lua_State* ThreadCalling(const char* fname, bool tail = false, int nresults = 2)
    {
        // The thread stays on L's stack, which keeps it from being collected. A test that makes
        // several pops each one when done.
        lua_State* T = lua_newthread(L);
        ProtoSpec s;
        s.k = {std::string(fname), 5.0};
        if (tail) {
            // B = 0 in the RETURN passes on everything up to the top, so nresults has no effect on
            // a tail call.
            s.code = {ABx(OP_GETGLOBAL, 0, 0), ABx(OP_LOADK, 1, 1), ABC(OP_TAILCALL, 0, 2, 0), ABC(OP_RETURN, 0, 0, 0)};
        } else {
            // nresults is the encoded count, one more than the values wanted: 2 keeps one result
            // and 3 keeps two. CALL's C and RETURN's B use the same encoding, so one number serves
            // both.
            s.code = {ABx(OP_GETGLOBAL, 0, 0), ABx(OP_LOADK, 1, 1), ABC(OP_CALL, 0, 2, nresults),
                      ABC(OP_RETURN, 0, nresults, 0)};
        }
        PushProto(T, s);
        return T;
    }
    void SetGlobal(const char* name, lua_CFunction f)
    {
        // The function is set through L, yet threads made from L find it because they share its
        // global table.
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }
};

int g_iCalls = 0;

int YieldTwo(lua_State* S)
{
    lua_pushnumber(S, 10);
    lua_pushnumber(S, 20);
    // The result of lua_yield must be returned directly, since it tells the caller that the
    // function has yielded. This function is not entered again: the resume's arguments stand in
    // for its results.
    return lua_yield(S, 2);
}

// Waits until it has been called three times in all, keeping its count on
// its own frame (the pattern of the host's timed wait).
int WaitThree(lua_State* S)
{
    g_iCalls++;
    // False on the first entry and true when lua_resume2 calls the function again, which is how
    // the two cases are told apart.
    if (!lua_isyield2(S)) {
        lua_pushnumber(S, 1);
        lua_yield2(S);
        // The -1 stands for a suspension rather than a count of results.
        return -1;
    }
    // The count left by the previous entry is on top of the frame, above the argument 5. The
    // entries go: push 1 and wait, read 1 and push 2, read 2 and reach 3, which ends the wait.
    double n = lua_tonumber(S, -1) + 1;
    lua_pop(S, 1);
    if (n < 3) {
        lua_pushnumber(S, n);
        lua_yield2(S);
        return -1;
    }
    return 0; // no results: the caller gets nils
}

// Waits once, then returns one value.
int WaitOnceThenValue(lua_State* S)
{
    g_iCalls++;
    if (!lua_isyield2(S)) {
        lua_yield2(S);
        // Nothing is kept on the frame here, because lua_isyield2 alone tells the second entry
        // from the first.
        return -1;
    }
    lua_pushnumber(S, 99);
    return 1;
}

} // namespace

TEST_F(VmCalls, OrdinaryYieldPassesValuesBothWays)
{
    SetGlobal("f", YieldTwo);
    lua_State* T = ThreadCalling("f");
    ASSERT_EQ(lua_resume(T, 0), LUA_YIELD);
    EXPECT_EQ(lua_status(T), LUA_YIELD);
    ASSERT_EQ(lua_gettop(T), 2);
    EXPECT_EQ(lua_tonumber(T, 1), 10);
    EXPECT_EQ(lua_tonumber(T, 2), 20);
    // The yielded 10 and 20 are removed so that only the three strings pushed next are on the
    // stack for the resume.
    lua_settop(T, 0);
    lua_pushstring(T, "a"); // the resume's arguments become the yield's results
    lua_pushstring(T, "b");
    lua_pushstring(T, "c");
    // Three values go in, but the CALL in the body keeps one result, so "a" remains and "b" and
    // "c" are dropped.
    ASSERT_EQ(lua_resume(T, 3), 0);
    EXPECT_EQ(lua_status(T), 0);
    ASSERT_EQ(lua_gettop(T), 1); // one result wanted
    EXPECT_STREQ(lua_tostring(T, 1), "a");
}

TEST_F(VmCalls, SecondYieldKindCallsTheWaitingFunctionAgain)
{
    for (bool tail : {false, true}) {
        g_iCalls = 0;
        SetGlobal("wait", WaitThree);
        // An nresults of 3 asks for two results in the ordinary form; the tail form ignores it.
        lua_State* T = ThreadCalling("wait", tail, 3);
        ASSERT_EQ(lua_resume(T, 0), LUA_YIELD2);
        EXPECT_EQ(lua_status(T), LUA_YIELD2);
        // an ordinary resume refuses a waiting thread and leaves its status
        EXPECT_EQ(lua_resume(T, 0), LUA_ERRRUN);
        EXPECT_STREQ(lua_tostring(T, -1), "cannot resume non-suspended coroutine");
        EXPECT_EQ(lua_status(T), LUA_YIELD2);
        // The refusal pushed its message above the count that WaitThree reads at index -1, so it
        // has to go before the thread is resumed again.
        lua_pop(T, 1);
        EXPECT_EQ(lua_resume2(T), LUA_YIELD2);
        EXPECT_EQ(lua_resume2(T), 0);
        // One entry comes from lua_resume and one from each lua_resume2.
        EXPECT_EQ(g_iCalls, 3);
        // the waiting function returned nothing: two wanted results are nils
        if (!tail) {
            ASSERT_EQ(lua_gettop(T), 2);
            EXPECT_TRUE(lua_isnil(T, 1) && lua_isnil(T, 2));
        }
        // Drops the thread that ThreadCalling left on L, so the next round starts with the same
        // stack.
        lua_pop(L, 1);
    }
}

TEST_F(VmCalls, WaitingFunctionResultsReachItsCaller)
{
    g_iCalls = 0;
    SetGlobal("wait", WaitOnceThenValue);
    lua_State* T = ThreadCalling("wait");
    ASSERT_EQ(lua_resume(T, 0), LUA_YIELD2);
    ASSERT_EQ(lua_resume2(T), 0);
    // The first entry waits and the second returns 99, which takes the place of the call's one
    // wanted result.
    EXPECT_EQ(g_iCalls, 2);
    ASSERT_EQ(lua_gettop(T), 1);
    EXPECT_EQ(lua_tonumber(T, 1), 99);
}

TEST_F(VmCalls, FreshThreadStartsThroughEitherEntry)
{
    // Returns its own argument count, which is 1 here because the body passes just the constant 5.
    SetGlobal("f", [](lua_State* S) -> int {
        lua_pushinteger(S, lua_gettop(S));
        return 1;
    });
    lua_State* T = ThreadCalling("f");
    EXPECT_EQ(lua_resume2(T), 0);
    EXPECT_EQ(lua_tonumber(T, 1), 1);
    // a finished thread with nothing on its stack is refused until a function is pushed
    lua_settop(T, 0);
    EXPECT_EQ(lua_resume(T, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(T, -1), "cannot resume dead coroutine");
    // A refusal does not mark the thread as failed, so it can still start another function.
    EXPECT_EQ(lua_status(T), 0);
    // Removes the refusal's message, leaving the next function alone on the stack.
    lua_settop(T, 0);
    // errors end the thread with their code and leave the message
    lua_pushcfunction(T, [](lua_State* S) -> int {
        lua_pushstring(S, "boom");
        return lua_error(S);
    });
    EXPECT_EQ(lua_resume(T, 0), LUA_ERRRUN);
    EXPECT_EQ(lua_status(T), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(T, -1), "boom");
    // Unlike a refusal, an error stays in the thread's status, so this resume is turned away with
    // the message for a thread that is not suspended.
    EXPECT_EQ(lua_resume2(T), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(T, -1), "cannot resume non-suspended coroutine");
}

TEST_F(VmCalls, YieldsAcrossACallBoundaryAreRefused)
{
    struct Case
    {
        lua_CFunction f;
        const char* expected;
    } cases[] = {
        {YieldTwo, "attempt to yield across metamethod/C-call boundary"},
        {WaitThree, "attempt to yield2 across metamethod/C-call boundary"},
    };
    for (const Case& c : cases) {
        lua_State* T = lua_newthread(L);
        // the body calls the yielding function under a protected call
        lua_pushcfunction(T, [](lua_State* S) -> int {
            // The function to call travels as an upvalue, since a lambda used as a lua_CFunction
            // cannot capture.
            lua_pushvalue(S, lua_upvalueindex(1));
            // The protected call runs inside a C function, whose C frame could not be suspended
            // and continued. The yield therefore raises an error, which lua_pcall catches.
            int status = lua_pcall(S, 0, 0, 0);
            lua_pushinteger(S, status);
            // Puts the status below the message, so the results are status, then message, at -2
            // and -1.
            lua_insert(S, -2);
            return 2;
        });
        lua_pushcfunction(T, c.f);
        // The stack holds the body and then c.f. The body's C pointer is read first, then c.f is
        // popped into the new closure as upvalue 1, and the plain body left beneath is removed
        // next.
        lua_pushcclosure(T, lua_tocfunction(T, -2), 1);
        lua_remove(T, -2);
        // The thread itself ends normally, because the error was caught inside the body.
        EXPECT_EQ(lua_resume(T, 0), 0);
        EXPECT_EQ(lua_tointeger(T, -2), LUA_ERRRUN);
        EXPECT_STREQ(lua_tostring(T, -1), c.expected); // no position prefix
        EXPECT_EQ(lua_status(T), 0);
        lua_pop(L, 1);
    }
}

TEST_F(VmCalls, AThreadIsNeverResumedWhileItsFramesAreActive)
{
    // During a re-call (second kind) and after an ordinary resume, the thread
    // resuming itself is refused.
    static int s_iStatus;
    // The status goes into a static variable because a captureless lambda can reach it. The first
    // entry only waits; the attempt to resume itself happens on the second, while lua_resume2 is
    // running the thread.
    SetGlobal("selfresume", [](lua_State* S) -> int {
        if (!lua_isyield2(S)) {
            lua_yield2(S);
            return -1;
        }
        s_iStatus = lua_resume2(S);
        // Removes the message that the refused resume left on this same stack.
        lua_pop(S, 1);
        return 0;
    });
    lua_State* T = ThreadCalling("selfresume");
    ASSERT_EQ(lua_resume(T, 0), LUA_YIELD2);
    // The value -1 shows that the status checked below was written during this resume.
    s_iStatus = -1;
    EXPECT_EQ(lua_resume2(T), 0);
    EXPECT_EQ(s_iStatus, LUA_ERRRUN);

    SetGlobal("f", YieldTwo);
    SetGlobal("selfresume2", [](lua_State* S) -> int {
        s_iStatus = lua_resume(S, 0);
        lua_pop(S, 1);
        return 0;
    });
    lua_State* T2 = lua_newthread(L);
    ProtoSpec s;
    s.k = {std::string("f"), std::string("selfresume2")};
    // The body calls f, which yields, and then selfresume2. The second call therefore runs only
    // after the thread has been continued by an ordinary resume.
    s.code = {ABx(OP_GETGLOBAL, 0, 0), ABC(OP_CALL, 0, 1, 1), ABx(OP_GETGLOBAL, 0, 1), ABC(OP_CALL, 0, 1, 1),
              ABC(OP_RETURN, 0, 1, 0)};
    PushProto(T2, s);
    ASSERT_EQ(lua_resume(T2, 0), LUA_YIELD);
    s_iStatus = -1;
    EXPECT_EQ(lua_resume(T2, 0), 0);
    EXPECT_EQ(s_iStatus, LUA_ERRRUN);
}

TEST_F(VmCalls, CStackOverflowAndErrorInErrorHandling)
{
    // a C function that calls itself through lua_call until it fails
    lua_CFunction rec = [](lua_State* S) -> int {
        lua_pushvalue(S, lua_upvalueindex(1));
        lua_pushvalue(S, lua_upvalueindex(1));
        // The upvalue is the plain function and was pushed twice: the upper copy supplies the C
        // pointer and becomes the new closure's upvalue. Each level thus calls a closure like
        // itself, nesting one C call deeper until the limit.
        lua_pushcclosure(S, lua_tocfunction(S, -1), 1);
        lua_call(S, 0, 0);
        return 0;
    };
    lua_pushcfunction(L, rec);
    lua_pushcclosure(L, rec, 1);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    // The text carries no position, as only C functions are running.
    EXPECT_EQ(Top(), "C stack overflow");
    lua_settop(L, 0);
    // an error handler that overflows too
    lua_pushcfunction(L, [](lua_State* S) -> int {
        // This handler is pushed without upvalues, so the index yields nil and calling it raises a
        // new error inside the handler. That invokes the handler again, until the nesting limit
        // ends it with LUA_ERRERR.
        lua_pushvalue(S, lua_upvalueindex(1));
        lua_call(S, 0, 0);
        return 0;
    });
    // lua_pcall takes the handler as a stack position, so it must lie below the function being
    // called.
    int handler = lua_gettop(L);
    lua_pushcfunction(L, rec);
    lua_pushcclosure(L, rec, 1);
    EXPECT_EQ(lua_pcall(L, 0, 0, handler), LUA_ERRERR);
    EXPECT_EQ(Top(), "error in error handling");
    // the state recovers
    lua_settop(L, 0);
    lua_pushcfunction(L, [](lua_State*) -> int { return 0; });
    // Success here shows that the nesting depth was restored after both failures.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0);
}

TEST_F(VmCalls, ErrorHandlerSeesTheFailingFrames)
{
    // the handler collects short_src:line of level 1 (the failing Lua function)
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_Debug ar;
        ar.paramdocs = nullptr;
        // Level 0 is the handler itself and level 1 the function that failed. If either query
        // fails, the original message is still on top and is returned unchanged.
        if (lua_getstack(S, 1, &ar) && lua_getinfo(S, "Sln", &ar))
            lua_pushfstring(S, "%s|%s:%d|%s", lua_tostring(S, 1), ar.short_src, ar.currentline, ar.what);
        return 1;
    });
    ProtoSpec s = {};
    s.k = {std::string("nope")};
    s.code = {ABx(OP_LOADK, 0, 0), ABx(OP_GETGLOBAL, 1, 0), ABC(OP_CALL, 1, 1, 1), ABC(OP_RETURN, 0, 1, 0)};
    PushProto(L, s);
    // The handler is the first value pushed on the fresh state, so its index is 1.
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
    EXPECT_EQ(Top(), "test:3: attempt to call global 'nope' (a nil value)|test:3|Lua");
}

TEST_F(VmCalls, CInterfaceConversionsAndIndices)
{
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushnil(L);
    // With three values on the stack, -1 becomes 3. Pseudo-indices have no stack position and come
    // back as given.
    EXPECT_EQ(lua_absindex(L, -1), 3);
    EXPECT_EQ(lua_absindex(L, 2), 2);
    EXPECT_EQ(lua_absindex(L, LUA_REGISTRYINDEX), LUA_REGISTRYINDEX);
    EXPECT_EQ(lua_absindex(L, -10003), -10003);
    struct
    {
        double in;
        lua_Integer out;
    } rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {1.4, 1}, {-0.6, -1}};
    // Conversion rounds to the nearest integer, and halves go to the even neighbour: 2.5 gives 2
    // and 3.5 gives 4. It does not truncate, as -0.6 gives -1.
    for (auto& r : rounding) {
        lua_pushnumber(L, r.in);
        EXPECT_EQ(lua_tointeger(L, -1), r.out) << r.in;
    }
    lua_pushstring(L, "7.5");
    // The string is first read as the number 7.5 and then rounded to the even 8.
    EXPECT_EQ(lua_tointeger(L, -1), 8);
    lua_pushstring(L, "x");
    EXPECT_EQ(lua_tointeger(L, -1), 0);
    // One query gives whole kilobytes and the other the bytes left over; together they must equal
    // the collector's own total.
    EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0), (int)G(L)->totalbytes);
    // A request beyond the limit is answered with 0 and raises no error.
    EXPECT_EQ(lua_checkstack(L, LUAI_MAXCSTACK + 1), 0);
    EXPECT_EQ(lua_checkstack(L, 100), 1);
}

TEST_F(VmCalls, CloneGivesAFreshIdentity)
{
    ProtoSpec s = {};
    s.k = {std::string("g")};
    s.code = {ABx(OP_GETGLOBAL, 0, 0), ABC(OP_RETURN, 0, 2, 0), ABC(OP_RETURN, 0, 1, 0)};
    PushProto(L, s);
    lua_pushvalue(L, -1);
    lua_clonelclosure(L);
    // Raw equality compares closures by identity, so the clone must be a new object.
    EXPECT_FALSE(lua_rawequal(L, -1, -2));
    // a new environment for the clone leaves the original's unchanged
    lua_newtable(L);
    lua_pushnumber(L, 1);
    lua_setfield(L, -2, "g");
    // Gives the clone an environment where g is 1, while the global g becomes 2. The same code
    // then returns a different number from each closure.
    lua_setfenv(L, -2);
    lua_pushnumber(L, 2);
    lua_setglobal(L, "g");
    lua_pushvalue(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    lua_pop(L, 1);
    // The clone is on top, so -2 is a function that still has the original environment.
    lua_pushvalue(L, -2);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    // numbers and C functions are refused
    struct
    {
        lua_CFunction push;
        const char* expected;
    } bad[] = {
        {[](lua_State* S) -> int {
             lua_pushnumber(S, 1);
             return 0;
         },
         "clonelclosure: not a function"},
        {[](lua_State* S) -> int {
             lua_pushcfunction(S, YieldTwo);
             return 0;
         },
         "clonelclosure: is a C function"},
    };
    for (auto& b : bad) {
        lua_pushcfunction(L, b.push);
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                // Calls the pushing function directly in C, not through lua_call, so what it
                // pushes lands on this frame where lua_clonelclosure finds it.
                lua_tocfunction(S, lua_upvalueindex(1))(S);
                lua_clonelclosure(S);
                return 0;
            },
            1);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
        EXPECT_EQ(Top(), b.expected);
        lua_pop(L, 1);
    }
}

TEST_F(VmCalls, DebugInfoGivesDocumentation)
{
    ProtoSpec s = {};
    s.code = {ABC(OP_RETURN, 0, 1, 0)};
    s.numparams = 2;
    s.locals = {"self", "x"};
    s.docstring = "Does things.";
    s.paramdocs = {"the x"}; // a method: the one written parameter
    PushProto(L, s);
    // The "keep" entries reveal which slots lua_getinfo writes: one parameter document changes
    // docs[0] alone.
    const char* docs[3] = {"keep", "keep", "keep"};
    lua_Debug ar;
    ar.paramdocs = docs;
    // The '>' takes the function from the top of the stack. The parameter count is 2 because it
    // includes self, though only one parameter has a document.
    ASSERT_EQ(lua_getinfo(L, ">D", &ar), 1);
    EXPECT_EQ(ar.nparams, 2);
    EXPECT_STREQ(ar.docstring, "Does things.");
    EXPECT_STREQ(docs[0], "the x");
    EXPECT_STREQ(docs[1], "keep");
    // no docstrings: the caller's array stays as it was
    s.docstring.clear();
    s.paramdocs.clear();
    PushProto(L, s);
    docs[0] = "keep";
    ASSERT_EQ(lua_getinfo(L, ">SD", &ar), 1);
    EXPECT_EQ(ar.docstring, nullptr);
    EXPECT_STREQ(docs[0], "keep");
    EXPECT_STREQ(ar.what, "Lua");
    lua_pushcfunction(L, YieldTwo);
    ASSERT_EQ(lua_getinfo(L, ">D", &ar), 1);
    EXPECT_EQ(ar.nparams, 0);
    EXPECT_EQ(ar.docstring, nullptr);
    lua_pushcfunction(L, YieldTwo);
    // 'q' is not a known option, so the result is 0.
    EXPECT_EQ(lua_getinfo(L, ">Dq", &ar), 0);
}

TEST_F(VmCalls, StackAndValueOperations)
{
    lua_State* T = lua_newthread(L);
    lua_pushnumber(L, 1);
    lua_pushstring(L, "2");
    lua_pushboolean(L, 0);
    // The three values keep their order on T, and L is left holding only the thread.
    lua_xmove(L, T, 3);
    EXPECT_EQ(lua_gettop(T), 3);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_insert(T, 1); // false, 1, "2"
    EXPECT_TRUE(lua_isboolean(T, 1));
    lua_remove(T, 1);
    lua_settop(T, 0);
    lua_pushnumber(T, 1);
    lua_pushstring(T, "1");
    // Equality does not convert between numbers and strings, although arithmetic and lua_isnumber
    // accept "1" as a number.
    EXPECT_FALSE(lua_equal(T, 1, 2));
    EXPECT_FALSE(lua_rawequal(T, 1, 2));
    EXPECT_TRUE(lua_isnumber(T, 2));
    lua_pushnumber(T, 2);
    EXPECT_TRUE(lua_lessthan(T, 1, 3));
    lua_concat(T, 3); // 1 .. "1" .. 2
    EXPECT_STREQ(lua_tostring(T, -1), "112");
    // Concatenating zero values pushes an empty string and consumes nothing.
    lua_concat(T, 0);
    EXPECT_STREQ(lua_tostring(T, -1), "");
    EXPECT_EQ(lua_type(T, 10), LUA_TNONE);
    EXPECT_STREQ(lua_typename(T, LUA_TNONE), "no value");
    // C closure upvalues through the pseudo-indices and the debug interface
    lua_pushnumber(T, 5);
    lua_pushcclosure(
        T,
        [](lua_State* S) -> int {
            lua_pushvalue(S, lua_upvalueindex(1));
            lua_pushvalue(S, lua_upvalueindex(2)); // past the count: nil
            return 2;
        },
        1);
    // Upvalues of a C function have the empty name, while a null result means there is no such
    // upvalue.
    EXPECT_STREQ(lua_getupvalue(T, -1, 1), "");
    EXPECT_EQ(lua_tonumber(T, -1), 5);
    lua_pop(T, 1);
    lua_pushnumber(T, 6);
    // The new value is on top, so the closure is at -2; the call pops the value and leaves the
    // closure ready for lua_pcall.
    EXPECT_STREQ(lua_setupvalue(T, -2, 1), "");
    EXPECT_EQ(lua_getupvalue(T, -1, 2), nullptr);
    ASSERT_EQ(lua_pcall(T, 0, 2, 0), 0);
    EXPECT_EQ(lua_tonumber(T, -2), 6);
    EXPECT_TRUE(lua_isnil(T, -1));
}

TEST_F(VmCalls, EnvironmentPseudoIndexNeedsARunningFunction)
{
    // The failed check below is wanted, so TearDown must not fail the test for it.
    m_bReportsExpected = true;
    lua_pushvalue(L, LUA_ENVIRONINDEX); // no function runs: a failed check, nil
    EXPECT_TRUE(lua_isnil(L, -1));
    EXPECT_EQ(Reports().size(), 1u);
}
