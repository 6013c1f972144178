#include "effects/world/VnSfxBolt.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "core/maths/VnCpuSwitch.h"
#include "core/maths/VnCrtRandom.h"

uint32_t VnSfxPow3(uint32_t n)
{
    uint32_t r = 1;
    for (uint32_t i = 0; i < n && i < 19; ++i) r *= 3;
    return r;
}

namespace
{
// A vector of squared length 0, or of length 1.1920929e-7 or less, is left as it is.
inline VnVector4 Normalised(const VnVector4& v)
{
    const float fSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (fSquared == 0.0f) return v;
    const float fLength = std::sqrt(fSquared);
    if (fLength <= 1.1920929e-7f) return v;
    const float fInverse = 1.0f / fLength;
    return VnVector4(v.x * fInverse, v.y * fInverse, v.z * fInverse, v.w * fInverse);
}

VnVector4 Sub(const VnVector4& a, const VnVector4& b) { return VnVector4(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
VnVector4 Add(const VnVector4& a, const VnVector4& b) { return VnVector4(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f); }
VnVector4 Scale(const VnVector4& a, float f) { return VnVector4(a.x * f, a.y * f, a.z * f, 0.0f); }

// The generator's next uiCount values turned into displacements, eight at a time: (v mod 2000) / 1000 - 1 (-1.0
// to 0.999) for the path's cuts, (v mod 200 - 100) / 100 (-1.00 to 0.99) for the jitter, each division taken as
// a product with the reciprocal (within a rounding of the quotient; the divider is the loop's slowest unit). The
// quotient v / 2000 is (v x 33555) >> 26 and v / 200 is (v x 41944) >> 23, exact for every value up to 32767.
template <bool bCuts>
[[gnu::always_inline]] inline void DrawDisplacements(uint16_t* puiScratch, float* pfOut, size_t uiCount)
{
    VnCrtRandFill(puiScratch, uiCount);
    const __m128i vMagic = _mm_set1_epi16(static_cast<short>(bCuts ? 33555 : 41944));
    __m128i vDivisor = _mm_set1_epi16(bCuts ? 2000 : 200);
    // Seen as a constant, the multiplication by it becomes four shifts and two additions; hidden, it stays one.
    asm("" : "+x"(vDivisor));
    const __m128 vInverse = _mm_set1_ps(bCuts ? 0.001f : 0.01f);
    const __m128 vOffset = _mm_set1_ps(bCuts ? 1.0f : 0.0f);
    const __m128i vBias = _mm_set1_epi32(bCuts ? 0 : 100);
    size_t i = 0;
    for (; i + 8 <= uiCount; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(puiScratch + i));
        const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(v, vMagic), bCuts ? 10 : 7);
        const __m128i m = _mm_sub_epi16(v, _mm_mullo_epi16(q, vDivisor));
        const __m128i lo = _mm_sub_epi32(_mm_unpacklo_epi16(m, _mm_setzero_si128()), vBias);
        const __m128i hi = _mm_sub_epi32(_mm_unpackhi_epi16(m, _mm_setzero_si128()), vBias);
        _mm_storeu_ps(pfOut + i, _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(lo), vInverse), vOffset));
        _mm_storeu_ps(pfOut + i + 4, _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), vInverse), vOffset));
    }
    for (; i < uiCount; ++i) {
        pfOut[i] = bCuts ? static_cast<float>(puiScratch[i] % 2000) * 0.001f - 1.0f
                         : static_cast<float>(static_cast<int>(puiScratch[i] % 200) - 100) * 0.01f;
    }
}

// Four vectors side by side: their x, y and z in one lane each.
struct Lanes
{
    __m128 x, y, z;
};

inline Lanes LoadLanes(const VnVector4* p)
{
    __m128 a = _mm_loadu_ps(p[0].v), b = _mm_loadu_ps(p[1].v), c = _mm_loadu_ps(p[2].v), d = _mm_loadu_ps(p[3].v);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return {a, b, c};
}

inline Lanes SubLanes(const Lanes& a, const Lanes& b)
{
    return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}

inline __m128 DotLanes(const Lanes& a, const Lanes& b)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}

inline Lanes CrossLanes(const Lanes& a, const Lanes& b)
{
    return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)),
            _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
            _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

// The squared length above which Normalised scales a vector (1.1920929e-7 squared).
inline __m128 LongEnough(__m128 fSquared) { return _mm_cmpgt_ps(fSquared, _mm_set1_ps(1.4210855e-14f)); }

// The cross of the normalised d and v (each left as it is when Normalised would leave it), as the cross of d
// and v over the product of their lengths: one square root and one division instead of two of each (the
// divider is the ribbon's slowest unit), the same up to rounding.
inline Lanes SideLanes(const Lanes& d, const Lanes& v)
{
    const __m128 vOne = _mm_set1_ps(1.0f);
    const __m128 dd = DotLanes(d, d), vv = DotLanes(v, v);
    const __m128 bD = LongEnough(dd), bV = LongEnough(vv);
    const __m128 fProduct = _mm_mul_ps(_mm_or_ps(_mm_and_ps(bD, dd), _mm_andnot_ps(bD, vOne)),
                                       _mm_or_ps(_mm_and_ps(bV, vv), _mm_andnot_ps(bV, vOne)));
    const __m128 f = _mm_div_ps(vOne, _mm_sqrt_ps(fProduct));
    const Lanes c = CrossLanes(d, v);
    return {_mm_mul_ps(c.x, f), _mm_mul_ps(c.y, f), _mm_mul_ps(c.z, f)};
}

// The mitre offset at a point between the sides c0 and c1: m = h / |h| for h = (c0 + c1) / 2 (h as it is when
// short), k = c0 . m, width T / k when k > 0.05 (else T) held to 1.5 T, offset m x width. With s = |h| (1 when
// short) and R = 1 / (s (c0 . h)) (c0 . h taken as 1 without a mitre), 1 / s = (c0 . h) R and T / k = T s s R:
// one division instead of two, the same up to rounding.
inline Lanes MitreLanes(const Lanes& c0, const Lanes& c1, __m128 vT)
{
    const __m128 vOne = _mm_set1_ps(1.0f), vHalf = _mm_set1_ps(0.5f);
    const Lanes h = {_mm_mul_ps(_mm_add_ps(c0.x, c1.x), vHalf), _mm_mul_ps(_mm_add_ps(c0.y, c1.y), vHalf),
                     _mm_mul_ps(_mm_add_ps(c0.z, c1.z), vHalf)};
    const __m128 hh = DotLanes(h, h);
    const __m128 bScale = LongEnough(hh);
    const __m128 fLength = _mm_or_ps(_mm_and_ps(bScale, _mm_sqrt_ps(hh)), _mm_andnot_ps(bScale, vOne));
    const __m128 fDot = DotLanes(c0, h);
    const __m128 bMitre = _mm_cmpgt_ps(fDot, _mm_mul_ps(_mm_set1_ps(0.05f), fLength));
    const __m128 fMitreDot = _mm_or_ps(_mm_and_ps(bMitre, fDot), _mm_andnot_ps(bMitre, vOne));
    const __m128 R = _mm_div_ps(vOne, _mm_mul_ps(fLength, fMitreDot));
    const __m128 fInverseLength = _mm_mul_ps(fMitreDot, R);
    const __m128 fMitre = _mm_mul_ps(_mm_mul_ps(vT, _mm_mul_ps(fLength, fLength)), R);
    __m128 w = _mm_or_ps(_mm_and_ps(bMitre, fMitre), _mm_andnot_ps(bMitre, vT));
    w = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(1.5f), vT), w); // min(w, 1.5 T) as std::min gives it
    const __m128 f = _mm_mul_ps(fInverseLength, w);
    return {_mm_mul_ps(h.x, f), _mm_mul_ps(h.y, f), _mm_mul_ps(h.z, f)};
}

// One vector's lanes (all four alike) and back.
inline Lanes Broadcast(const VnVector4& v) { return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)}; }
inline VnVector4 FirstLane(const Lanes& l)
{
    return VnVector4(_mm_cvtss_f32(l.x), _mm_cvtss_f32(l.y), _mm_cvtss_f32(l.z), 0.0f);
}

// The generator's values drawn at a time: for the cuts a whole number of segments (six values each), so that no
// segment straddles two draws; for the jitter three a point of a chunk of the ribbon.
constexpr size_t kCutDraws = 6 * 128;
// Points of a ribbon built at a time: their path and sides side by side in buffers on the stack, which stay in
// the first-level cache whatever the bolt's length (a bolt's own arrays of that size, a hundred bolts a frame,
// would come from memory). A multiple of four.
constexpr size_t kStripChunk = 256;
constexpr size_t kJitterDraws = 3 * kStripChunk;

// A chunk of the ribbon's path in slots: x, y and z side by side, and the side of the segment from each slot to
// the next. Two slots carried over from the chunk before; the work four lanes wide reads up to eight slots past
// the last point (kept at 0, so that no lane works on stale numbers).
struct PathChunk
{
    static constexpr size_t kSlots = kStripChunk + 12;
    alignas(16) float afX[kSlots], afY[kSlots], afZ[kSlots];
    alignas(16) float afSideX[kSlots], afSideY[kSlots], afSideZ[kSlots];

    VnVector4 Point(size_t uiSlot) const { return VnVector4(afX[uiSlot], afY[uiSlot], afZ[uiSlot], 0.0f); }
};

// Slots [uiSlot, uiSlot + uiCount) from the points at pFrom, each moved by vJitter times its three displacements
// at pfShake (three a point, read four at a time: one value past the last must be readable) when given.
void TakePoints(PathChunk& c, size_t uiSlot, const VnVector4* pFrom, size_t uiCount, const float* pfShake,
                __m128 vJitter)
{
    size_t i = 0;
    for (; i + 4 <= uiCount; i += 4) {
        __m128 a = _mm_loadu_ps(pFrom[i].v), b = _mm_loadu_ps(pFrom[i + 1].v);
        __m128 cc = _mm_loadu_ps(pFrom[i + 2].v), d = _mm_loadu_ps(pFrom[i + 3].v);
        if (pfShake) {
            const float* q = pfShake + 3 * i;
            a = _mm_add_ps(a, _mm_mul_ps(vJitter, _mm_loadu_ps(q)));
            b = _mm_add_ps(b, _mm_mul_ps(vJitter, _mm_loadu_ps(q + 3)));
            cc = _mm_add_ps(cc, _mm_mul_ps(vJitter, _mm_loadu_ps(q + 6)));
            d = _mm_add_ps(d, _mm_mul_ps(vJitter, _mm_loadu_ps(q + 9)));
        }
        // (ax, bx, ay, by), (cx, dx, cy, dy), (az, bz, .., ..), (cz, dz, .., ..) and from them x, y and z.
        const __m128 t0 = _mm_unpacklo_ps(a, b), t1 = _mm_unpacklo_ps(cc, d);
        const __m128 t2 = _mm_unpackhi_ps(a, b), t3 = _mm_unpackhi_ps(cc, d);
        _mm_storeu_ps(c.afX + uiSlot + i, _mm_movelh_ps(t0, t1));
        _mm_storeu_ps(c.afY + uiSlot + i, _mm_movehl_ps(t1, t0));
        _mm_storeu_ps(c.afZ + uiSlot + i, _mm_movelh_ps(t2, t3));
    }
    for (; i < uiCount; ++i) {
        __m128 a = _mm_loadu_ps(pFrom[i].v);
        if (pfShake) a = _mm_add_ps(a, _mm_mul_ps(vJitter, _mm_loadu_ps(pfShake + 3 * i)));
        alignas(16) float af[4];
        _mm_store_ps(af, a);
        c.afX[uiSlot + i] = af[0];
        c.afY[uiSlot + i] = af[1];
        c.afZ[uiSlot + i] = af[2];
    }
}

// The sides of the segments from slots [0, uiSegments) to the next, four at a time (reading up to four slots
// past the last).
void MakeSides(PathChunk& c, size_t uiSegments, const Lanes& camera)
{
    for (size_t s = 0; s < uiSegments; s += 4) {
        const Lanes from = {_mm_load_ps(c.afX + s), _mm_load_ps(c.afY + s), _mm_load_ps(c.afZ + s)};
        const Lanes to = {_mm_loadu_ps(c.afX + s + 1), _mm_loadu_ps(c.afY + s + 1), _mm_loadu_ps(c.afZ + s + 1)};
        const Lanes side = SideLanes(SubLanes(to, from), SubLanes(camera, from));
        _mm_store_ps(c.afSideX + s, side.x);
        _mm_store_ps(c.afSideY + s, side.y);
        _mm_store_ps(c.afSideZ + s, side.z);
    }
}

// The smallest and largest corner over the ribbon's vertices (every one with w = 0): x, y and z side by side
// for whole groups of four points, one vector for the rest.
struct StripBounds
{
    __m128 loX = _mm_set1_ps(1000000.0f), loY = loX, loZ = loX;
    __m128 hiX = _mm_set1_ps(-1000000.0f), hiY = hiX, hiZ = hiX;
    __m128 lo = _mm_set_ps(0.0f, 1000000.0f, 1000000.0f, 1000000.0f);
    __m128 hi = _mm_set_ps(0.0f, -1000000.0f, -1000000.0f, -1000000.0f);

    void Gather(__m128 v)
    {
        lo = _mm_min_ps(v, lo);
        hi = _mm_max_ps(v, hi);
    }
    void Gather(const Lanes& v)
    {
        loX = _mm_min_ps(v.x, loX);
        loY = _mm_min_ps(v.y, loY);
        loZ = _mm_min_ps(v.z, loZ);
        hiX = _mm_max_ps(v.x, hiX);
        hiY = _mm_max_ps(v.y, hiY);
        hiZ = _mm_max_ps(v.z, hiZ);
    }
    // (x, y, z, 0) of the lanes' minima (bMax false) or maxima.
    static __m128 Across(__m128 x, __m128 y, __m128 z, bool bMax)
    {
        auto fold = [bMax](__m128 v) {
            const __m128 w = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
            v = bMax ? _mm_max_ps(v, w) : _mm_min_ps(v, w);
            const __m128 u = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
            return bMax ? _mm_max_ps(v, u) : _mm_min_ps(v, u);
        };
        return _mm_movelh_ps(_mm_unpacklo_ps(fold(x), fold(y)), _mm_unpacklo_ps(fold(z), _mm_setzero_ps()));
    }
    void Store(VnAabb& bounds) const
    {
        _mm_storeu_ps(bounds.m_vMin.v, _mm_min_ps(Across(loX, loY, loZ, false), lo));
        _mm_storeu_ps(bounds.m_vMax.v, _mm_max_ps(Across(hiX, hiY, hiZ, true), hi));
        bounds.m_vMin2 = bounds.m_vMin;
        bounds.m_vMax2 = bounds.m_vMax;
    }
};

// Four points' lanes as four vectors (x, y, z, 0).
struct Rows
{
    __m128 a, b, c, d;
};
inline Rows ToRows(const Lanes& l)
{
    const __m128 t0 = _mm_unpacklo_ps(l.x, l.y), t1 = _mm_unpacklo_ps(l.z, _mm_setzero_ps());
    const __m128 t2 = _mm_unpackhi_ps(l.x, l.y), t3 = _mm_unpackhi_ps(l.z, _mm_setzero_ps());
    return {_mm_movelh_ps(t0, t1), _mm_movehl_ps(t1, t0), _mm_movelh_ps(t2, t3), _mm_movehl_ps(t3, t2)};
}

// The ribbon's vertices at the interior points of slots [1, uiEnd), the mitre of the sides before and after each,
// written at pStrip (the vertices of slot 0) and gathered into the bounds.
void MitreChunk(const PathChunk& c, size_t uiEnd, __m128 vT, VnVector4* pStrip, StripBounds& bounds)
{
    for (size_t s = 1; s < uiEnd; s += 4) {
        const Lanes c0 = {_mm_loadu_ps(c.afSideX + s - 1), _mm_loadu_ps(c.afSideY + s - 1),
                          _mm_loadu_ps(c.afSideZ + s - 1)};
        const Lanes c1 = {_mm_loadu_ps(c.afSideX + s), _mm_loadu_ps(c.afSideY + s), _mm_loadu_ps(c.afSideZ + s)};
        const Lanes o = MitreLanes(c0, c1, vT);
        const Lanes q = {_mm_loadu_ps(c.afX + s), _mm_loadu_ps(c.afY + s), _mm_loadu_ps(c.afZ + s)};
        const Lanes plus = {_mm_add_ps(q.x, o.x), _mm_add_ps(q.y, o.y), _mm_add_ps(q.z, o.z)};
        const Lanes minus = {_mm_sub_ps(q.x, o.x), _mm_sub_ps(q.y, o.y), _mm_sub_ps(q.z, o.z)};
        const Rows p = ToRows(plus), m = ToRows(minus);
        VnVector4* pOut = pStrip + 2 * s;
        if (s + 4 <= uiEnd) {
            bounds.Gather(plus);
            bounds.Gather(minus);
            _mm_storeu_ps(pOut[0].v, p.a);
            _mm_storeu_ps(pOut[1].v, m.a);
            _mm_storeu_ps(pOut[2].v, p.b);
            _mm_storeu_ps(pOut[3].v, m.b);
            _mm_storeu_ps(pOut[4].v, p.c);
            _mm_storeu_ps(pOut[5].v, m.c);
            _mm_storeu_ps(pOut[6].v, p.d);
            _mm_storeu_ps(pOut[7].v, m.d);
        } else {
            // The last few: the lanes past them are not the ribbon's.
            const __m128 aPlus[4] = {p.a, p.b, p.c, p.d}, aMinus[4] = {m.a, m.b, m.c, m.d};
            for (size_t i = 0; i < uiEnd - s; ++i) {
                _mm_storeu_ps(pOut[2 * i].v, aPlus[i]);
                _mm_storeu_ps(pOut[2 * i + 1].v, aMinus[i]);
                bounds.Gather(aPlus[i]);
                bounds.Gather(aMinus[i]);
            }
        }
    }
}

// The two vertices at an end of the ribbon: the side of the end segment (from a to b) facing the camera.
inline void EndVertices(const VnVector4& C, const VnVector4& at, const VnVector4& a, const VnVector4& b, float T,
                        VnVector4* pOut, StripBounds& bounds)
{
    const VnVector4 v = Normalised(Sub(C, at));
    const VnVector4 d = Normalised(Sub(b, a));
    const VnVector4 s = Scale(d.Cross3(v), T);
    pOut[0] = Add(at, s);
    pOut[1] = Sub(at, s);
    bounds.Gather(_mm_loadu_ps(pOut[0].v));
    bounds.Gather(_mm_loadu_ps(pOut[1].v));
}
} // namespace

namespace
{
// The bolt's work, each compiled twice: as written (SSE2, which every x86-64 processor has) and in the AVX
// encoding of the same instructions, whose three operands spare the copies between registers that SSE's two
// need (a fifth of the instructions here). Each lane does the same arithmetic either way, so the results are the
// same bit for bit (no fused multiply-add is allowed in).
VnCpuSwitch g_wideKernels(VnCpuEncoding::Avx);

bool WideKernels() { return g_wideKernels.IsWide(); }

// A new path between the two points (its ends and cuts), as Generate makes it.
[[gnu::always_inline]] inline void CutPath(VnSfxBolt& b, const VnVector4& start, const VnVector4& end, float fDrift)
{
    const size_t n = b.m_aPoints.size();
    if (n < 2) return;
    // The straight line's ends; every point between is set by one of the cuts below.
    b.m_aPoints[0] =
        VnVector4(start.x * 1.0f + end.x * 0.0f, start.y * 1.0f + end.y * 0.0f, start.z * 1.0f + end.z * 0.0f, 0.0f);
    b.m_aPoints[n - 1] =
        VnVector4(start.x * 0.0f + end.x * 1.0f, start.y * 0.0f + end.y * 1.0f, start.z * 0.0f + end.z * 1.0f, 0.0f);
    // Six values a segment, level after level, drawn in the order the cuts use them (kCutDraws at a time).
    alignas(16) uint16_t auiDraws[kCutDraws];
    alignas(16) float afCuts[kCutDraws + 4];
    size_t uiLeft = 3 * (n - 2);
    // Each cut as one vector: 0.66 A + 0.34 B + scale (r1, r2, r3) and 0.34 A + 0.66 B + scale (r4, r5, r6), the
    // fourth lane (the next value) masked to w = 0.
    const float* r = afCuts;
    const float* pDrawn = afCuts;
    const __m128 vNear = _mm_set1_ps(0.66f), vFar = _mm_set1_ps(0.34f);
    const __m128 vNoW = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    VnVector4* pPoints = b.m_aPoints.data();
    for (uint32_t uiLevel = 0; uiLevel < b.m_uiIterations; ++uiLevel) {
        const uint32_t uiSegments = VnSfxPow3(uiLevel);
        const __m128 vScale = _mm_set1_ps(fDrift / static_cast<float>(uiSegments));
        const uint32_t uiSpan = VnSfxPow3(b.m_uiIterations - uiLevel);
        const uint32_t uiStep = VnSfxPow3(b.m_uiIterations - uiLevel - 1);
        for (uint32_t k = 0; k < uiSegments; ++k, r += 6) {
            if (r == pDrawn) {
                const size_t m = std::min(kCutDraws, uiLeft);
                DrawDisplacements<true>(auiDraws, afCuts, m);
                afCuts[m] = 0.0f; // the last cut reads one value on (masked off)
                uiLeft -= m;
                r = afCuts;
                pDrawn = afCuts + m;
            }
            const size_t a = static_cast<size_t>(k) * uiSpan;
            const __m128 A = _mm_loadu_ps(pPoints[a].v);
            const __m128 B = _mm_loadu_ps(pPoints[a + 3 * uiStep].v);
            const __m128 first =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(vNear, A), _mm_mul_ps(vFar, B)), _mm_mul_ps(vScale, _mm_loadu_ps(r)));
            const __m128 second = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vFar, A), _mm_mul_ps(vNear, B)),
                                             _mm_mul_ps(vScale, _mm_loadu_ps(r + 3)));
            _mm_storeu_ps(pPoints[a + uiStep].v, _mm_and_ps(first, vNoW));
            _mm_storeu_ps(pPoints[a + 2 * uiStep].v, _mm_and_ps(second, vNoW));
        }
    }
}

// The path shaken into the jittered copy, as Rejitter makes it.
[[gnu::always_inline]] inline void ShakePath(VnSfxBolt& b)
{
    const size_t n = std::min(b.m_aJittered.size(), b.m_aPoints.size());
    // Each point's three displacements x, y, z read as one vector (the fourth, the next point's, masked off).
    alignas(16) uint16_t auiDraws[kJitterDraws];
    alignas(16) float afShake[kJitterDraws + 4];
    const __m128 vJitter = _mm_set1_ps(b.m_fJitter);
    const __m128 vNoW = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (size_t uiFirst = 0; uiFirst < n; uiFirst += kStripChunk) {
        const size_t m = std::min(kStripChunk, n - uiFirst);
        DrawDisplacements<false>(auiDraws, afShake, 3 * m);
        afShake[3 * m] = 0.0f;
        const float* q = afShake;
        const VnVector4* pPoints = b.m_aPoints.data() + uiFirst;
        VnVector4* pJittered = b.m_aJittered.data() + uiFirst;
        for (size_t i = 0; i < m; ++i, q += 3) {
            const __m128 p = _mm_loadu_ps(pPoints[i].v);
            _mm_storeu_ps(pJittered[i].v, _mm_and_ps(_mm_add_ps(p, _mm_mul_ps(vJitter, _mm_loadu_ps(q))), vNoW));
        }
    }
}

// The ribbon of n points (at least 2) as BuildStrip makes it.
[[gnu::always_inline]] inline void BuildRibbon(VnSfxBolt& b, size_t n, const VnMatrix44& cameraWorld, VnAabb* pBounds,
                                               VnVector4* pOut, bool bJitter)
{
    const VnVector4 C(cameraWorld.vTran.x, cameraWorld.vTran.y, cameraWorld.vTran.z, 0.0f);
    const Lanes camera = Broadcast(C);
    const float T = b.m_fThickness;
    const __m128 vT = _mm_set1_ps(T);
    const __m128 vJitter = _mm_set1_ps(b.m_fJitter);
    const VnVector4* pFrom = bJitter ? b.m_aPoints.data() : b.m_aJittered.data();
    VnVector4* pStrip = pOut ? pOut : b.m_aStrip.data();
    StripBounds bounds;
    // The path a chunk at a time: each chunk's first two slots are the last two of the chunk before (the point
    // before its first interior point and the side from it), so that every point is taken, and shaken, once.
    PathChunk c;
    alignas(16) uint16_t auiDraws[kJitterDraws];
    alignas(16) float afShake[kJitterDraws + 4];
    size_t uiTaken = 0, uiFirst = 0, uiCarried = 0;
    for (;;) {
        const size_t uiTake = std::min(kStripChunk, n - uiTaken);
        if (bJitter) {
            DrawDisplacements<false>(auiDraws, afShake, 3 * uiTake);
            afShake[3 * uiTake] = 0.0f;
        }
        TakePoints(c, uiCarried, pFrom + uiTaken, uiTake, bJitter ? afShake : nullptr, vJitter);
        uiTaken += uiTake;
        const size_t uiCount = uiCarried + uiTake;
        for (size_t i = uiCount; i < uiCount + 8; ++i) c.afX[i] = c.afY[i] = c.afZ[i] = 0.0f;
        if (uiFirst == 0 && uiCarried == 0) EndVertices(C, c.Point(0), c.Point(0), c.Point(1), T, pStrip, bounds);
        // The side of each segment, the cross of its direction and the direction to the camera from its first
        // point, is shared by the two points it joins; each interior point takes the mitre of its two.
        // (Four past the last, which the last group of mitres reads in lanes it then drops.)
        MakeSides(c, uiCount + 4, camera);
        MitreChunk(c, uiCount - 1, vT, pStrip + 2 * uiFirst, bounds);
        if (uiTaken == n) {
            EndVertices(C, c.Point(uiCount - 1), c.Point(uiCount - 2), c.Point(uiCount - 1), T, pStrip + 2 * (n - 1),
                        bounds);
            break;
        }
        for (size_t i = 0; i < 2; ++i) {
            c.afX[i] = c.afX[uiCount - 2 + i];
            c.afY[i] = c.afY[uiCount - 2 + i];
            c.afZ[i] = c.afZ[uiCount - 2 + i];
        }
        uiFirst += uiCount - 2;
        uiCarried = 2;
    }
    if (pBounds) bounds.Store(*pBounds);
}

[[gnu::flatten]] void CutPathNarrow(VnSfxBolt& b, const VnVector4& start, const VnVector4& end, float fDrift)
{
    CutPath(b, start, end, fDrift);
}
[[gnu::flatten, gnu::target("avx")]] void CutPathWide(VnSfxBolt& b, const VnVector4& start, const VnVector4& end,
                                                      float fDrift)
{
    CutPath(b, start, end, fDrift);
}
[[gnu::flatten]] void ShakePathNarrow(VnSfxBolt& b) { ShakePath(b); }
[[gnu::flatten, gnu::target("avx")]] void ShakePathWide(VnSfxBolt& b) { ShakePath(b); }
[[gnu::flatten]] void BuildRibbonNarrow(VnSfxBolt& b, size_t n, const VnMatrix44& cameraWorld, VnAabb* pBounds,
                                        VnVector4* pOut, bool bJitter)
{
    BuildRibbon(b, n, cameraWorld, pBounds, pOut, bJitter);
}
[[gnu::flatten, gnu::target("avx")]] void BuildRibbonWide(VnSfxBolt& b, size_t n, const VnMatrix44& cameraWorld,
                                                          VnAabb* pBounds, VnVector4* pOut, bool bJitter)
{
    BuildRibbon(b, n, cameraWorld, pBounds, pOut, bJitter);
}
} // namespace

bool VnSfxBoltWideKernels() { return WideKernels(); }

bool VnSfxBoltSetWideKernels(bool bWide) { return g_wideKernels.SetWide(bWide); }

bool VnSfxBolt::Init(uint32_t uiIterations)
{
    if (m_bInitialised) return true;
    const bool bHeld = uiIterations > VN_SFX_BOLT_MAX_ITERATIONS;
    if (bHeld) uiIterations = VN_SFX_BOLT_MAX_ITERATIONS;
    m_uiIterations = uiIterations;
    const uint32_t n = VnSfxPow3(uiIterations) + 1;
    m_aPoints.assign(n, VnVector4(0, 0, 0, 0));
    m_aJittered.assign(n, VnVector4(0, 0, 0, 0));
    m_aStrip.assign(2 * n, VnVector4(0, 0, 0, 0));
    m_auiColours.assign(n, 0xFFFFFFFFu);
    m_bInitialised = true;
    return !bHeld;
}

void VnSfxBolt::Generate(const VnVector4& start, const VnVector4& end, float fDrift, bool bJitter)
{
    if (m_aPoints.size() < 2) return;
    if (WideKernels())
        CutPathWide(*this, start, end, fDrift);
    else
        CutPathNarrow(*this, start, end, fDrift);
    if (bJitter) Rejitter();
}

void VnSfxBolt::Rejitter()
{
    if (WideKernels())
        ShakePathWide(*this);
    else
        ShakePathNarrow(*this);
}

void VnSfxBolt::SetColourGradient(const VnVector4& cs, const VnVector4& ce, bool bMirror)
{
    const size_t n = m_auiColours.size();
    if (n == 0) return;
    // The four channels side by side: blended, times 255, raised to 0 (NaN too), held to 255 and truncated, then
    // packed alpha, red, green, blue.
    const __m128 vStart = _mm_loadu_ps(cs.v), vEnd = _mm_loadu_ps(ce.v);
    const __m128 v255 = _mm_set1_ps(255.0f), vOne = _mm_set1_ps(1.0f);
    const float fCount = static_cast<float>(n);
    uint32_t* puiOut = m_auiColours.data();
    for (size_t i = 0; i < n; ++i) {
        __m128 from = vStart, to = vEnd;
        float f;
        if (!bMirror) {
            f = static_cast<float>(i) / fCount;
        } else if (i <= n / 2) {
            f = static_cast<float>(2 * i) / fCount;
        } else {
            f = static_cast<float>(2 * i - n) / fCount;
            from = vEnd;
            to = vStart;
        }
        const __m128 vF = _mm_set1_ps(f);
        const __m128 c = _mm_add_ps(_mm_mul_ps(from, _mm_sub_ps(vOne, vF)), _mm_mul_ps(to, vF));
        const __m128 x = _mm_min_ps(_mm_max_ps(_mm_mul_ps(c, v255), _mm_setzero_ps()), v255);
        // Lanes red, green, blue, alpha become bytes blue, green, red, alpha: the word alpha << 24 | red << 16 | ...
        const __m128i bytes = _mm_shuffle_epi32(_mm_cvttps_epi32(x), _MM_SHUFFLE(3, 0, 1, 2));
        puiOut[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes)));
    }
    // The first point dimmer and more transparent.
    m_auiColours[0] = (m_auiColours[0] >> 1) & 0x7F7F7F7Fu;
}

namespace
{
// Sampling interpolates between the two of n (2 or more) samples around t along the whole bolt: samples i and
// i + 1, weight w of the second. So t = 1 gives the end point (the weight t - i / n, below 1 / n, would keep
// every sample by its lower point and give the origin at 1).
void SampleSpan(float t, size_t n, size_t& i, float& w)
{
    if (!(t > 0.0f)) t = 0.0f; // NaN too
    if (t > 1.0f) t = 1.0f;
    const float fAt = t * static_cast<float>(n - 1);
    i = static_cast<size_t>(fAt);
    if (i > n - 2) i = n - 2;
    w = fAt - static_cast<float>(i);
}
} // namespace

VnVector4 VnSfxBolt::SamplePoint(float t) const
{
    const size_t n = m_aPoints.size();
    if (n == 0) return VnVector4(0, 0, 0, 0);
    if (n == 1) return m_aPoints[0];
    size_t i;
    float w;
    SampleSpan(t, n, i, w);
    const VnVector4& a = m_aPoints[i];
    const VnVector4& b = m_aPoints[i + 1];
    return VnVector4(a.x * (1.0f - w) + b.x * w, a.y * (1.0f - w) + b.y * w, a.z * (1.0f - w) + b.z * w, 0.0f);
}

uint32_t VnSfxBolt::SampleColour(float t) const
{
    const size_t n = m_auiColours.size();
    if (n == 0) return 0;
    if (n == 1) return m_auiColours[0];
    size_t i;
    float w;
    SampleSpan(t, n, i, w);
    uint32_t uiOut = 0;
    for (int uiShift = 0; uiShift < 32; uiShift += 8) {
        const float a = static_cast<float>((m_auiColours[i] >> uiShift) & 0xFFu);
        const float b = static_cast<float>((m_auiColours[i + 1] >> uiShift) & 0xFFu);
        const uint32_t c = static_cast<uint32_t>(b * w) + static_cast<uint32_t>(a * (1.0f - w));
        uiOut |= std::min(c, 255u) << uiShift;
    }
    return uiOut;
}

void VnSfxBolt::BuildStrip(const VnMatrix44& cameraWorld, VnAabb* pBounds, VnVector4* pOut, bool bJitter)
{
    const size_t n = bJitter ? std::min(m_aJittered.size(), m_aPoints.size()) : m_aJittered.size();
    if (!m_bInitialised || n < 2 || (!pOut && m_aStrip.size() < 2 * n)) {
        if (bJitter) Rejitter(); // the shake is drawn all the same
        return;
    }
    if (WideKernels())
        BuildRibbonWide(*this, n, cameraWorld, pBounds, pOut, bJitter);
    else
        BuildRibbonNarrow(*this, n, cameraWorld, pBounds, pOut, bJitter);
}

void VnSfxBolt::Clear()
{
    m_aPoints.clear();
    m_aPoints.shrink_to_fit();
    m_aJittered.clear();
    m_aJittered.shrink_to_fit();
    m_aStrip.clear();
    m_aStrip.shrink_to_fit();
    m_auiColours.clear();
    m_auiColours.shrink_to_fit();
    m_bInitialised = false;
    m_uiIterations = 0;
    m_fJitter = 0.0f;
    m_fThickness = 0.0f;
}
