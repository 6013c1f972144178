// Process-wide helpers of the PC build used by allocation reports and crash
// reports: what a code address belongs to, and frame-pointer walks bounded by
// the current thread's stack.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"

// 1 with the file that holds the code address (on this platform the object
// file: the executable or shared library; no line table is read, so the line
// is 0) and the displacement from the nearest symbol (or from the object's
// start when it has none); 0 when no loaded object holds the address.
int VnLookupSourceLine(const void* pAddress, VnString& outFile, uint32_t& outLine, uintptr_t* pDisplacement);
// At process exit: releases what the lookups kept (nothing on this platform).
void VnSymbolsCleanup();
// out = the saved frame link the frame pointer points at, when both the frame
// and that link lie within the current thread's stack; else null.
void VnStackNextFrame(const void* pFrame, const void** ppOut);
// out = the word after the frame link (the return address) when the frame lies
// within the current thread's stack; else 0.
void VnStackReturnAddress(const void* pFrame, uintptr_t* pOut);
