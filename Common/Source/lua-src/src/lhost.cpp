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
size_t g_uiLimitBytes = 0;  // 0: no limit
size_t g_uiLimitUsed = 0;

void DefaultReporter(const char *text) { VnLog("%s", text); }

VnLuaAssertReporter g_pfnReporter = DefaultReporter;

// A check that fails while a failure is being handled is only reported.
thread_local int t_iAssertDepth = 0;

}  // namespace

void VnLuaFailAllocAfter(long n) { g_lAllocFailCountdown = n; }

void VnLuaLimitAllocBytes(size_t n) {
  g_uiLimitBytes = n;
  g_uiLimitUsed = 0;
}

// Every block of the VM comes from the engine's memory manager as an object
// block (kind 1) aligned to 16 bytes, so from its heap, never its pools.
void *ScriptAlloc(void *ud, void *block, size_t osize, size_t nsize) {
  (void)ud;
  constexpr uint32_t KIND_OBJECT = 1;
  constexpr size_t ALIGNMENT = 16;
  if (block == nullptr) osize = 0;
  if (nsize == 0) {
    if (block != nullptr) VnMemoryManager::EnsureStarted()->Free(KIND_OBJECT, block);
    if (g_uiLimitBytes != 0) g_uiLimitUsed -= (osize < g_uiLimitUsed ? osize : g_uiLimitUsed);
    return nullptr;
  }
  // Like the engine's heap, a block that changes size moves: the new block
  // is needed whole while the old one is still held, growing or shrinking.
  if (g_uiLimitBytes != 0 && nsize > g_uiLimitBytes - g_uiLimitUsed) return nullptr;
  if (g_lAllocFailCountdown >= 0) {
    if (g_lAllocFailCountdown == 0) return nullptr;
    --g_lAllocFailCountdown;
  }
  void *p = (block == nullptr) ? VnMemoryManager::EnsureStarted()->Allocate(KIND_OBJECT, nsize, ALIGNMENT)
                               : VnMemoryManager::EnsureStarted()->Reallocate(KIND_OBJECT, block, nsize, ALIGNMENT);
  if (p != nullptr && g_uiLimitBytes != 0) {
    size_t kept = (osize - (osize > nsize ? nsize : osize));  // bytes given back
    g_uiLimitUsed = g_uiLimitUsed - (kept < g_uiLimitUsed ? kept : g_uiLimitUsed) + (nsize > osize ? nsize - osize : 0);
  }
  return p;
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
