// The tag that marks a free block held by a pool or a thread's cache: its
// address mixed with a secret of the process, in the block's second word
// (every such block has 16 bytes at least). A free of a block that carries its
// tag is a second free and is refused; checking it touches only the block,
// which the caller writes anyway.
#pragma once

#include <cstdint>

// Made once by the first block pool (the global memory manager's, at start-up).
inline uintptr_t g_uiVnFreeTagSecret = 0;

inline uintptr_t& VnFreeTagWord(void* pBlock) { return static_cast<uintptr_t*>(pBlock)[1]; }
inline uintptr_t VnFreeTagOf(const void* pBlock) { return reinterpret_cast<uintptr_t>(pBlock) ^ g_uiVnFreeTagSecret; }
inline bool VnIsTaggedFree(void* pBlock) { return VnFreeTagWord(pBlock) == VnFreeTagOf(pBlock); }
inline void VnTagFree(void* pBlock) { VnFreeTagWord(pBlock) = VnFreeTagOf(pBlock); }
inline void VnUntag(void* pBlock) { VnFreeTagWord(pBlock) = 0; }
