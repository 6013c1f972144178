/*
 * Wraps the dynamic loader and keeps the reason for a failed load or lookup in a per-thread
 * pointer. A success does not clear that pointer.
 */
#include "host/os/VnHostLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

namespace
{
thread_local const char* t_pcError = "";
}

VnHostLibraryHandle VnHostLoadLibrary(const char* pcPath)
{
    if (!pcPath || !*pcPath) {
        t_pcError = "no path";
        return nullptr;
    }
    // The code stays mapped after the library is closed: type records a plug-in
    // registered keep pointing at its functions for the rest of the process.
    void* hLibrary = dlopen(pcPath, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!hLibrary) {
        const char* pcError = dlerror();
        t_pcError = pcError ? pcError : "unknown error";
    }
    return hLibrary;
}

void* VnHostFindSymbol(VnHostLibraryHandle hLibrary, const char* pcName)
{
    if (!hLibrary || !pcName) return nullptr;
    // Clears any older error, so that the text read after a failed dlsym belongs to this lookup.
    dlerror();
    void* pSymbol = dlsym(hLibrary, pcName);
    if (!pSymbol) {
        const char* pcError = dlerror();
        t_pcError = pcError ? pcError : "symbol not found";
    }
    return pSymbol;
}

void VnHostFreeLibrary(VnHostLibraryHandle hLibrary)
{
    if (hLibrary) dlclose(hLibrary);
}

const char* VnHostLibraryError() { return t_pcError; }

size_t VnHostGetProgramPath(char* pcOut, size_t uiSize)
{
    if (!pcOut || uiSize == 0) return 0;
    ssize_t iLength = readlink("/proc/self/exe", pcOut, uiSize);
    if (iLength <= 0) return 0;
    // readlink cuts silently and adds no terminator, so a full buffer counts as too small. With
    // uiSize 16, a 15-character path returns 15 and a longer one returns 16.
    if ((size_t)iLength >= uiSize) {
        pcOut[uiSize - 1] = '\0';
        return uiSize;
    }
    pcOut[iLength] = '\0';
    return (size_t)iLength;
}
