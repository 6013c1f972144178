/*
 * Produces the engine's pseudo-random numbers. Seed fills the state words, Regenerate replaces
 * them all at once, and NextUInt32 hands them out one by one after mixing their bits. The integer
 * and float helpers each use one draw, so every call through the global generator shifts the
 * sequence for all later callers.
 */
#include "core/maths/VnRandom.h"

#include <bit>
#include <cstdint>

#include "host/os/VnHostTime.h"

namespace
{

constexpr int kMiddle = 175;
constexpr uint32_t kLowerMask = 0x0007FFFFu;
constexpr uint32_t kUpperMask = 0xFFF80000u;
constexpr uint32_t kMatrixA = 0xEABD75F5u;
constexpr uint32_t kSeedMultiplier = 29943829u; // 0x01C8E815

uint32_t Twist(uint32_t uiUpper, uint32_t uiLower, uint32_t uiMiddle)
{
    // Joins the top 13 bits of one word with the low 19 bits of the next.
    const uint32_t y = (uiUpper & kUpperMask) | (uiLower & kLowerMask);
    return uiMiddle ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

} // namespace

VnRandom::VnRandom() : m_uiScratch(0), m_auiState{}, m_iIndex(STATE_WORDS) {}

VnRandom& VnRandom::GetInstance()
{
    // Created on first use; lives until the program ends.
    static VnRandom* s_pInstance = [] {
        // Seeded inside the initialiser, so this happens once, before any caller sees the
        // generator.
        static VnRandom s_Instance;
        s_Instance.Seed(VnHostGetTickCount());
        return &s_Instance;
    }();
    return *s_pInstance;
}

void VnRandom::Seed(uint32_t uiSeed)
{
    uint32_t s = uiSeed;
    for (int i = 0; i < STATE_WORDS; ++i) {
        // Unsigned arithmetic wraps, so a seed of 0 still works: the first word becomes
        // 0xFFFFFFFF.
        s = s * kSeedMultiplier - 1u;
        m_auiState[i] = s;
    }
    // Nothing is drawn here: the first draw regenerates the state.
    m_iIndex = STATE_WORDS;
}

void VnRandom::Regenerate()
{
    // In place: from k = 176 on, state[k + 175 - 351] is already the new value.
    for (int k = 0; k < STATE_WORDS - 1; ++k) {
        m_auiState[k] = Twist(m_auiState[k], m_auiState[k + 1], m_auiState[(k + kMiddle) % STATE_WORDS]);
    }
    // The last word pairs with state[0], which is already new, so it must come after the loop.
    m_auiState[STATE_WORDS - 1] = Twist(m_auiState[STATE_WORDS - 1], m_auiState[0], m_auiState[kMiddle - 1]);
    m_iIndex = 0;
}

uint32_t VnRandom::NextUInt32()
{
    if (m_iIndex >= STATE_WORDS) Regenerate();
    uint32_t y = m_auiState[m_iIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x655E5280u;
    y ^= (y << 15) & 0xFFD58000u;
    y ^= y >> 17;
    return y;
}

float VnRandom::MakeUnitFloat(uint32_t uiDraw)
{
    // The fixed upper bits give the exponent of 1.0. A draw of 0x80000000 becomes 0x3FC00000,
    // which is 1.5, so 0.5 is returned.
    m_uiScratch = (uiDraw >> 9) | 0x3F800000u;
    return std::bit_cast<float>(m_uiScratch) - 1.0f;
}

int32_t VnRandom::NextIntRange(int32_t iMin, int32_t iMax)
{
    // Drawn before the range check, so an empty range also advances the sequence.
    const uint32_t u = NextUInt32();
    if (iMax < iMin) return INT32_MIN; // 0x80000000
    const float f = MakeUnitFloat(u);
    // The span is computed in 64 bits: max - min + 1 overflows 32 bits for wide ranges.
    const int64_t iSpan = static_cast<int64_t>(iMax) - static_cast<int64_t>(iMin) + 1;
    // For the range 1 to 6 and f = 0.5 the offset is 3 and the result 4.
    const int64_t iOffset = static_cast<int64_t>(static_cast<float>(iSpan) * f);
    int64_t iResult = static_cast<int64_t>(iMin) + iOffset;
    if (iResult > iMax) iResult = iMax;
    return static_cast<int32_t>(iResult);
}

float VnRandom::ScaleDraw(float fX, uint32_t uiDraw)
{
    // Doubles hold every 32-bit draw exactly, so the highest draw gives exactly fX.
    return static_cast<float>(static_cast<double>(fX) * static_cast<double>(uiDraw) / 4294967295.0);
}

float VnRandomFloat(float fX) { return VnRandom::ScaleDraw(fX, VnRandom::GetInstance().NextUInt32()); }

float VnRandomFloatRange(float fMin, float fMax) { return fMin + VnRandomFloat(fMax - fMin); }

int32_t VnRandomIntRange(int32_t iMin, int32_t iMax) { return VnRandom::GetInstance().NextIntRange(iMin, iMax); }
