// What the script VM needs from its host: the one allocation function of
// every state and the reporter of failed consistency checks. The script
// manager installs its reporter here once it exists; until then reports go to
// the engine log.
#pragma once

#include <cstddef>

// Allocation function of every state (user data and old size unused).
void *ScriptAlloc(void *ud, void *block, size_t osize, size_t nsize);

// Reporter of failed consistency checks: receives the formatted line.
typedef void (*VnLuaAssertReporter)(const char *text);
// Installs a reporter (null restores the default, the engine log); returns the previous one.
VnLuaAssertReporter VnLuaSetAssertReporter(VnLuaAssertReporter fn);

// Reports a failed check "%s(%d): lua assert failed: %s" and then ends the
// script that is running with an error (when one runs under protection).
// Kept out of line and cold, so that the checks cost the hot paths only their test.
[[gnu::cold, gnu::noinline]] void luai_assertfail(const char *file, int line, const char *cond);

// Test aid: the n-th allocation request from now on (and every later one)
// fails; a negative n switches failures off.
void VnLuaFailAllocAfter(long n);

// Test aid: requests that would take the bytes held by the VM beyond n fail,
// counted from now on (set it before creating the state); 0 switches it off.
// As in the engine's heap, resizing a block needs the whole new size while
// the old block is still held, so a shrink can fail too.
void VnLuaLimitAllocBytes(size_t n);

// How os.exit leaves: the embedding program installs a function that asks
// its application for an orderly quit (its shutdown sequence saves and
// closes what it must). os.exit calls it with the exit status, and when it
// returns, the calling script ends with an error. Without one, os.exit ends
// the process with std::exit. A null function removes the one installed.
struct lua_State;
typedef void (*VnLuaExitFunction)(void *ud, int status);
void VnLuaSetExitFunction(lua_State *L, VnLuaExitFunction fn, void *ud);
