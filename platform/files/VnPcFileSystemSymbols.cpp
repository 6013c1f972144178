/*
 * Forwards code-address lookups and stack-frame steps to the host layer and returns the results
 * through out parameters, keeping no state between calls.
 */
#include "platform/files/VnPcFileSystemSymbols.h"

#include <string>

#include "host/os/VnHostStackWalk.h"

int VnLookupSourceLine(const void* pAddress, VnString& outFile, uint32_t& outLine, uintptr_t* pDisplacement)
{
    // No line table is read here: the line is 0.
    outLine = 0;
    std::string file;
    uintptr_t uiDisplacement = 0;
    // On failure outLine is already 0, while outFile and the displacement keep their old values.
    if (!VnHostLookupCodeAddress(pAddress, file, uiDisplacement)) return 0;
    outFile = file.c_str();
    if (pDisplacement) *pDisplacement = uiDisplacement;
    return 1;
}

void VnSymbolsCleanup() {}

void VnStackNextFrame(const void* pFrame, const void** ppOut) { *ppOut = VnHostStackNextFrame(pFrame); }

void VnStackReturnAddress(const void* pFrame, uintptr_t* pOut) { *pOut = VnHostStackReturnAddress(pFrame); }
