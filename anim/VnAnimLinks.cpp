/*
 * Finds the last part of a name in one scan, returning a pointer into the caller's string, or an
 * empty literal for null.
 */
#include "anim/VnAnimLinks.h"

const char* VnGetNameLeaf(const char* pcName)
{
    if (!pcName) return "";
    const char* pcLeaf = pcName;
    for (const char* p = pcName; *p; ++p) {
        if (*p == '/' || *p == '\\' || *p == '|') {
            pcLeaf = p + 1;
        } else if (*p == '.') {
            // So "a|b.c" gives ".c".
            pcLeaf = p; // the dot stays part of the leaf
        }
    }
    return pcLeaf;
}

const char* VnGetBarLeaf(const char* pcName)
{
    if (!pcName) return "";
    const char* pcLeaf = pcName;
    for (const char* p = pcName; *p; ++p) {
        if (*p == '|') pcLeaf = p + 1;
    }
    return pcLeaf;
}
