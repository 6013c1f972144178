#include "host/os/VnHostLibrary.h"

#include <dlfcn.h>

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
    // A path without a slash would be searched for on the library path; plug-ins
    // are always named by their place in the plug-in folder.
    void* hLibrary = dlopen(pcPath, RTLD_NOW | RTLD_LOCAL);
    if (!hLibrary) {
        const char* pcError = dlerror();
        t_pcError = pcError ? pcError : "unknown error";
    }
    return hLibrary;
}

void* VnHostFindSymbol(VnHostLibraryHandle hLibrary, const char* pcName)
{
    if (!hLibrary || !pcName) return nullptr;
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
