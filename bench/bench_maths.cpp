// Matrix products and inverses of the engine's maths types beside plain
// loop-based equivalents on std::array, plus the random generator and the
// frame builders that cameras, particles and physics call every frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnRandom.h"

namespace
{

using PlainMatrix = std::array<float, 16>;

// Must stay a power of two, because the timed loops wrap their index with & (kCount - 1) instead
// of a division: 255 + 1 = 256, and 256 & 255 = 0.
constexpr int kCount = 256;

// Well-conditioned affine transforms with varied rotation, scale and translation.
std::vector<VnMatrix44> MakeInputs()
{
    std::vector<VnMatrix44> v(kCount);
    for (int i = 0; i < kCount; ++i) {
        const float f = static_cast<float>(i);
        v[i].SetRotationEuler(f * 7.0f, f * 3.0f - 40.0f, f * 11.0f);
        // Over the 256 inputs the X scale climbs from 1.0 to 3.55 and the Y scale falls from 2.0
        // to 1.49. Neither comes near zero, so the scaling can't make a matrix singular.
        v[i].vRowX *= 1.0f + 0.01f * f;
        v[i].vRowY *= 2.0f - 0.002f * f;
        v[i].vTran.Set(f, -f, 0.5f * f, 1.0f);
    }
    return v;
}

std::vector<PlainMatrix> ToPlain(const std::vector<VnMatrix44>& v)
{
    std::vector<PlainMatrix> out(v.size());
    // A raw byte copy, which relies on VnMatrix44 starting with its sixteen floats stored
    // contiguously.
    for (size_t i = 0; i < v.size(); ++i) std::memcpy(out[i].data(), &v[i], sizeof(PlainMatrix));
    return out;
}

PlainMatrix PlainMultiply(const PlainMatrix& a, const PlainMatrix& b)
{
    PlainMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float f = 0.0f;
            // Element (row, column) lives at row * 4 + column. For i = 1, j = 2 this sums
            // a[4]*b[2] + a[5]*b[6] + a[6]*b[10] + a[7]*b[14] into r[6].
            for (int k = 0; k < 4; ++k) f += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = f;
        }
    return r;
}

// Gauss-Jordan elimination with partial pivoting.
bool PlainInverse(const PlainMatrix& in, PlainMatrix& out)
{
    // Four rows of eight: the input on the left, the identity on the right. Row 2 gets its 1 at
    // index 2 * 8 + 4 + 2 = 22.
    std::array<float, 32> aug{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) aug[r * 8 + c] = in[r * 4 + c];
        aug[r * 8 + 4 + r] = 1.0f;
    }
    for (int col = 0; col < 4; ++col) {
        // Only rows from col down are candidates, since those above already hold finished pivots.
        // Taking the largest magnitude keeps the multipliers small and limits rounding error.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(aug[r * 8 + col]) > std::fabs(aug[pivot * 8 + col])) pivot = r;
        // If even the largest candidate is zero the matrix is singular, and out is left untouched.
        // The test is exact, so a nearly singular matrix still goes through.
        if (aug[pivot * 8 + col] == 0.0f) return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(aug[col * 8 + c], aug[pivot * 8 + c]);
        // Taken before the loop, which overwrites the pivot itself when c reaches col.
        const float fInv = 1.0f / aug[col * 8 + col];
        for (int c = 0; c < 8; ++c) aug[col * 8 + c] *= fInv;
        // Clears the column above the pivot as well as below, so no back-substitution is needed
        // afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            // Copied first because the loop zeroes this element at c == col, and the later columns
            // still need the old factor.
            const float f = aug[r * 8 + col];
            for (int c = 0; c < 8; ++c) aug[r * 8 + c] -= f * aug[col * 8 + c];
        }
    }
    // The left half is now the identity and the right half holds the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = aug[r * 8 + 4 + c];
    return true;
}

void BM_Multiply_VnMatrix44(benchmark::State& state)
{
    const std::vector<VnMatrix44> in = MakeInputs();
    VnMatrix44 r;
    int i = 0;
    for (auto _ : state) {
        r.Multiply(in[i], in[(i + 1) & (kCount - 1)]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Multiply_VnMatrix44);

void BM_Multiply_PlainArray(benchmark::State& state)
{
    // Converted before the loop, so the copying isn't timed.
    const std::vector<PlainMatrix> in = ToPlain(MakeInputs());
    int i = 0;
    for (auto _ : state) {
        PlainMatrix r = PlainMultiply(in[i], in[(i + 1) & (kCount - 1)]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Multiply_PlainArray);

void BM_Inverse_VnMatrix44(benchmark::State& state)
{
    const std::vector<VnMatrix44> in = MakeInputs();
    VnMatrix44 r;
    int i = 0;
    for (auto _ : state) {
        // The returned value and the matrix are both kept alive, so the compiler can't drop either
        // part of the work.
        benchmark::DoNotOptimize(in[i].Inverse(r));
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Inverse_VnMatrix44);

void BM_InverseAffine_VnMatrix44(benchmark::State& state)
{
    const std::vector<VnMatrix44> in = MakeInputs();
    VnMatrix44 r;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in[i].InverseAffine(r));
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_InverseAffine_VnMatrix44);

void BM_Inverse_PlainArray(benchmark::State& state)
{
    const std::vector<PlainMatrix> in = ToPlain(MakeInputs());
    PlainMatrix r{};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainInverse(in[i], r));
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_Inverse_PlainArray);

void BM_Random_NextUInt32(benchmark::State& state)
{
    VnRandom rng;
    // A fixed seed makes each run start from the same state.
    rng.Seed(1);
    for (auto _ : state) benchmark::DoNotOptimize(rng.NextUInt32());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Random_NextUInt32);

void BM_SetFromForwardUp(benchmark::State& state)
{
    const std::vector<VnMatrix44> in = MakeInputs();
    const VnVector4 vUp(0.0f, 1.0f, 0.0f);
    VnMatrix44 r = VnMatrix44::MakeIdentity();
    int i = 0;
    for (auto _ : state) {
        r.SetFromForwardUp(in[i].vRowZ, vUp);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (kCount - 1);
    }
}
BENCHMARK(BM_SetFromForwardUp);

void BM_SetRotationAxis(benchmark::State& state)
{
    // Already unit length: 0.2304 + 0.36 + 0.4096 = 1.
    const VnVector4 vAxis(0.48f, 0.6f, 0.64f);
    VnMatrix44 r = VnMatrix44::MakeIdentity();
    float fAngle = 0.0f;
    for (auto _ : state) {
        r.SetRotationAxis(vAxis, fAngle);
        benchmark::DoNotOptimize(r);
        // Varying the angle stops the call from being reduced to one constant result.
        fAngle += 0.001f;
    }
}
BENCHMARK(BM_SetRotationAxis);

} // namespace
