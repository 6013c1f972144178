// VnNameArena: shared blocks for the names a large load gives its nodes. A
// name copied on its own costs a block of the size class above its length
// (and, once the small pools are full, a heap header beside it); names
// copied one after another into a shared block cost their bytes. Each block
// counts the names in it and goes with the last of them, so a name lives as
// long as its node, wherever the node goes.
//
// Copies go to a block only on a thread that has a scope open (the loader of
// a large file): elsewhere Take answers null and the caller allocates alone.
// Blocks are aligned to their size, which is how a name finds its block.
#pragma once

#include <cstddef>

class VnNameArena
{
public:
    // Opens the calling thread's arena while it lives (scopes nest); the
    // block being filled is let go when the outermost scope closes.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Room for uiBytes in the calling thread's open arena, counted for its
    // block; null when no scope is open or the text is too long to share a
    // block. Throws std::bad_alloc when a new block cannot be had.
    static char* Take(size_t uiBytes);
    // Gives back the room Take gave (its first byte).
    static void Release(const char* pcRoom);

    static constexpr size_t BLOCK_SIZE = 16384;
    // Longer texts are copied alone: a block is not begun for one text.
    static constexpr size_t MAX_SHARED_BYTES = 256;
};
