// Host hooks of the script VM: the allocation function and the reporter of
// failed consistency checks.
#include "lhost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "core/log/VnLog.h"
#include "core/memory/VnMemoryManager.h"
#include "ldo.h"

namespace {

long g_lAllocFailCountdown = -1;

void DefaultReporter(const char *text) { VnLog("%s", text); }

VnLuaAssertReporter g_pfnReporter = DefaultReporter;

// A check that fails while a failure is being handled is only reported.
thread_local int t_iAssertDepth = 0;

}  // namespace

void VnLuaFailAllocAfter(long n) { g_lAllocFailCountdown = n; }

// Every block of the VM comes from the engine's memory manager as an object
// block (kind 1) aligned to 16 bytes, so from its heap, never its pools.
void *ScriptAlloc(void *ud, void *block, size_t osize, size_t nsize) {
  (void)ud;
  (void)osize;
  constexpr uint32_t KIND_OBJECT = 1;
  constexpr size_t ALIGNMENT = 16;
  if (nsize == 0) {
    if (block != nullptr) VnMemoryManager::EnsureStarted()->Free(KIND_OBJECT, block);
    return nullptr;
  }
  if (g_lAllocFailCountdown >= 0) {
    if (g_lAllocFailCountdown == 0) return nullptr;
    --g_lAllocFailCountdown;
  }
  if (block == nullptr) return VnMemoryManager::EnsureStarted()->Allocate(KIND_OBJECT, nsize, ALIGNMENT);
  return VnMemoryManager::EnsureStarted()->Reallocate(KIND_OBJECT, block, nsize, ALIGNMENT);
}

VnLuaAssertReporter VnLuaSetAssertReporter(VnLuaAssertReporter fn) {
  VnLuaAssertReporter old = g_pfnReporter;
  g_pfnReporter = fn ? fn : DefaultReporter;
  return old;
}

void luai_assertfail(const char *file, int line, const char *cond) {
  char text[512];
  std::snprintf(text, sizeof text, "%s(%d): lua assert failed: %s", file, line, cond);
  g_pfnReporter(text);
  if (t_iAssertDepth > 0) return;
  // Instead of a breakpoint trap that would end the game, the script that
  // runs ends with an error; outside any protected run the check is only
  // reported and execution goes on as if it had held.
  if (luaD_inprotected()) {
    ++t_iAssertDepth;
    luaD_throwassert();
  }
}

void luai_assertdone() {
  if (t_iAssertDepth > 0) --t_iAssertDepth;
}
