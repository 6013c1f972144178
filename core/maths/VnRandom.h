// The engine's one global pseudo-random generator: a Mersenne twister with
// 351 words of state, seeded once on first use from the millisecond tick
// count. Draws are not locked: only the main thread draws.
#pragma once

#include <cstdint>

class VnRandom
{
public:
    static constexpr int STATE_WORDS = 351;

    // The global generator, created and seeded on first use; never null.
    static VnRandom& GetInstance();

    VnRandom(); // unseeded: draws regenerate from an all-zero state until Seed

    // Fills the state from the seed; the next draw regenerates the state.
    void Seed(uint32_t uiSeed);
    // The next 32-bit value; every 351st draw regenerates the state.
    uint32_t NextUInt32();
    // An integer in [min, max] from the draw's top 23 bits taken as a float in
    // [1, 2) (stored in the scratch word); 0x80000000 when max < min.
    int32_t NextIntRange(int32_t iMin, int32_t iMax);

    // Turns a draw into a float in [1, 2) from its top 23 bits, stores the
    // float's bits in the scratch word and returns the float minus 1: [0, 1).
    float MakeUnitFloat(uint32_t uiDraw);

    // x x draw / 4294967295.0 as a float: [0, x] with both ends reachable.
    static float ScaleDraw(float fX, uint32_t uiDraw);

    // The bit pattern of the last float in [1, 2) built from a draw.
    uint32_t GetScratchWord() const { return m_uiScratch; }
    int32_t GetDrawIndex() const { return m_iIndex; }
    uint32_t GetStateWord(int i) const { return m_auiState[i]; }

private:
    void Regenerate();

    uint32_t m_uiScratch;
    uint32_t m_auiState[STATE_WORDS];
    int32_t m_iIndex;
};

// x x draw / 4294967295.0 as a float: uniform in [0, x], both ends included.
float VnRandomFloat(float fX);
// fMin + VnRandomFloat(fMax - fMin).
float VnRandomFloatRange(float fMin, float fMax);
// NextIntRange on the global generator.
int32_t VnRandomIntRange(int32_t iMin, int32_t iMax);
