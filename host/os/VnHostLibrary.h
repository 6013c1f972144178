#pragma once
// Dynamic libraries of the host layer (plug-ins): ELF shared objects opened
// with dlopen, whatever their file name's extension.

#include <cstddef>

// An open library, or null.
using VnHostLibraryHandle = void*;

// Opens the library at the path and resolves all its symbols now. Null on
// failure; the reason is then in VnHostLibraryError.
VnHostLibraryHandle VnHostLoadLibrary(const char* pcPath);
// The address of an exported symbol, or null.
void* VnHostFindSymbol(VnHostLibraryHandle hLibrary, const char* pcName);
// Closes a library opened by VnHostLoadLibrary (null is ignored); its code
// stays mapped until the process ends.
void VnHostFreeLibrary(VnHostLibraryHandle hLibrary);
// The text of the last loader failure of the calling thread ("" when none).
const char* VnHostLibraryError();
// Writes the running program's own path, zero-terminated, into the buffer.
// Returns its length; 0 on failure, or uiSize when the buffer was too small.
size_t VnHostGetProgramPath(char* pcOut, size_t uiSize);
