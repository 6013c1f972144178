// The writers run on the system's heap: a description may be far larger than anything the game loads, and
// what does not fit in memory is then reported by the writer as too large.
extern "C"
{
    extern const bool g_bVnSystemHeapForProgram;
    const bool g_bVnSystemHeapForProgram = true;
}
