#include "core/maths/VnCrtRandom.h"

namespace
{

thread_local uint32_t t_uiCrtRandState = 1;

} // namespace

int VnCrtRand()
{
    t_uiCrtRandState = t_uiCrtRandState * 214013u + 2531011u;
    return static_cast<int>((t_uiCrtRandState >> 16) & 0x7FFFu);
}

void VnCrtSrand(uint32_t uiSeed) { t_uiCrtRandState = uiSeed; }
