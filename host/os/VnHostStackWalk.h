#pragma once
// What a code address belongs to, and frame-pointer walks bounded by the
// calling thread's stack (allocation and crash reports use them).
#include <cstdint>
#include <string>

// true with the object file that holds the code address (the executable or a
// shared library) and the displacement from the nearest symbol (or from the
// object's start when it has none); false when no loaded object holds it.
bool VnHostLookupCodeAddress(const void* pAddress, std::string& outFile, uintptr_t& outDisplacement);
// The saved frame link the frame pointer points at, when both the frame and
// that link lie within the calling thread's stack; else null.
const void* VnHostStackNextFrame(const void* pFrame);
// The word after the frame link (the return address) when the frame lies
// within the calling thread's stack; else 0.
uintptr_t VnHostStackReturnAddress(const void* pFrame);
