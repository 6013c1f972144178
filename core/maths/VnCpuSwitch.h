// A switch between code compiled as written (SSE2, which every x86-64
// processor has) and a wider encoding of the same work (AVX or AVX2), for
// loops built both ways with the target attribute. The wide way is on when
// the processor has its encoding, asked once, on first use; a test may turn
// it off to reach the narrow way, and on again.
#pragma once

#include <atomic>

enum class VnCpuEncoding
{
    Avx,
    Avx2
};

class VnCpuSwitch
{
public:
    explicit constexpr VnCpuSwitch(VnCpuEncoding eEncoding) : m_eEncoding(eEncoding) {}

    // Whether the wide way is taken.
    bool IsWide() const
    {
        int i = m_iState.load(std::memory_order_relaxed);
        if (i < 0) {
            i = ProcessorHas(m_eEncoding) ? 1 : 0;
            m_iState.store(i, std::memory_order_relaxed);
        }
        return i != 0;
    }

    // Takes the wide way or the narrow one. Asking for the wide way on a processor without its encoding
    // changes nothing and answers false.
    bool SetWide(bool bWide)
    {
        if (bWide && !ProcessorHas(m_eEncoding)) return false;
        m_iState.store(bWide ? 1 : 0, std::memory_order_relaxed);
        return true;
    }

    // Back to the processor's answer.
    void Reset() { m_iState.store(-1, std::memory_order_relaxed); }

    static bool ProcessorHas(VnCpuEncoding eEncoding)
    {
        __builtin_cpu_init();
        return eEncoding == VnCpuEncoding::Avx2 ? __builtin_cpu_supports("avx2") != 0
                                                : __builtin_cpu_supports("avx") != 0;
    }

private:
    VnCpuEncoding m_eEncoding;
    mutable std::atomic<int> m_iState{-1};
};
