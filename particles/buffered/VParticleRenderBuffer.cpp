#include "particles/buffered/VParticleRenderBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include "core/log/VnLog.h"
#include "core/maths/VnColour.h"
#include "core/maths/VnCpuSwitch.h"
#include "core/maths/VnMathUtil.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnSeams.h"
#include "particles/buffered/VParticleLanes.h"
#include "particles/buffered/VnVParticleForces.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "particles/buffered/VnVParticleVectors.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"

namespace VnVParticleBufferArea
{
constexpr float kPi = 3.14159265359f;
constexpr float kBig = 3.4028235e37f;
constexpr uint32_t kDebugLimit = 200;

// Four consecutive floats of a vertex stream.
inline void StreamStore(float* p, float a, float b, float c, float d)
{
    p[0] = a;
    p[1] = b;
    p[2] = c;
    p[3] = d;
}

inline VnVector4 Mul(const VnVector4& a, const VnVector4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

inline VnVector4 Normalise4(const VnVector4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    return l > 0.0f ? v * (1.0f / l) : v;
}

// The work of the standard update besides motion and the quad matrix.
enum : uint32_t
{
    kColourLifetime = 1,
    kColourRamp = 2,
    kAlphaFade = 4,
    kScaleFade = 8,
    kScaleRamp = 16,
    kScalePerS = 32,
    kTiles = 64,
    // Four-lane update only: a fade takes the cosine of the normalised age.
    kFadeCos = 128,
};

// The four-lane update and the facing-quad writer are each compiled twice: as
// written (SSE2, which every x86-64 processor has) and in the AVX encoding of
// the same instructions, whose three operands spare the copies between
// registers that SSE's two need. Each lane does the same arithmetic either
// way (no fused multiply-add is allowed in), so the results are the same bit
// for bit.
VnCpuSwitch g_wideKernels(VnCpuEncoding::Avx);

bool WideKernels() { return g_wideKernels.IsWide(); }

std::unique_ptr<VParticleRenderBuffer> s_apPrototypes[VN_VPARTICLE_CLASS_COUNT];

void MakePrototypes()
{
    if (s_apPrototypes[0]) return;
    s_apPrototypes[VN_VPARTICLE_CLASS_STANDARD] = std::make_unique<VParticleRenderBufferStandard>();
    s_apPrototypes[VN_VPARTICLE_CLASS_3D] = std::make_unique<VParticleRenderBuffer3D>();
    s_apPrototypes[VN_VPARTICLE_CLASS_FIXED] = std::make_unique<VParticleRenderBufferFixed>();
    s_apPrototypes[VN_VPARTICLE_CLASS_FIXED3D] = std::make_unique<VParticleRenderBufferFixed3D>();
}
} // namespace VnVParticleBufferArea

bool VnVParticleWideKernels() { return VnVParticleBufferArea::WideKernels(); }

bool VnVParticleSetWideKernels(bool bWide) { return VnVParticleBufferArea::g_wideKernels.SetWide(bWide); }

const VParticleRenderBuffer* VnVParticleBufferPrototype(int32_t iClass)
{
    VnVParticleBufferArea::MakePrototypes();
    if (iClass < 0 || iClass >= VN_VPARTICLE_CLASS_COUNT) return nullptr;
    return VnVParticleBufferArea::s_apPrototypes[iClass].get();
}

// ---------------------------------------------------------------------------
// Streams

void VParticleStreamSet::SetCapacity(uint32_t n)
{
    if (m_uiCapacity >= n) return;
    for (uint32_t s = 0; s < m_uiStreamCount; ++s) {
        auto* pNew = new VnVector4[n];
        std::memset(static_cast<void*>(pNew), 0, sizeof(VnVector4) * n);
        if (m_ppStreams[s]) {
            std::memcpy(static_cast<void*>(pNew), m_ppStreams[s], sizeof(VnVector4) * m_uiCount);
            delete[] m_ppStreams[s];
        }
        m_ppStreams[s] = pNew;
    }
    m_uiCapacity = n;
}

void VParticleStreamSet::EnsureRoom(uint32_t n)
{
    if (m_uiCount + n < m_uiCapacity) return;
    m_uiGrowStep = std::max(m_uiGrowStep, n);
    SetCapacity(m_uiCapacity + m_uiGrowStep);
    m_uiGrowStep = m_uiCapacity > 0x1FFFDu ? 0xFFFFu : m_uiCapacity / 2 + 1;
}

void VParticleStreamSet::SetStreamCount(uint32_t k)
{
    if (k <= m_uiStreamCount) return;
    if (k > m_uiStreamCapacity) {
        auto** ppNew = new VnVector4*[k]();
        for (uint32_t s = 0; s < m_uiStreamCount; ++s) ppNew[s] = m_ppStreams[s];
        delete[] m_ppStreams;
        m_ppStreams = ppNew;
        m_uiStreamCapacity = k;
    }
    for (uint32_t s = m_uiStreamCount; s < k; ++s) {
        m_ppStreams[s] = nullptr;
        if (m_uiCapacity > 0) {
            m_ppStreams[s] = new VnVector4[m_uiCapacity];
            std::memset(static_cast<void*>(m_ppStreams[s]), 0, sizeof(VnVector4) * m_uiCapacity);
        }
    }
    m_uiStreamCount = k;
}

void VParticleStreamSet::Release()
{
    for (uint32_t s = 0; s < m_uiStreamCount; ++s) delete[] m_ppStreams[s];
    delete[] m_ppStreams;
    m_ppStreams = nullptr;
    m_uiStreamCount = m_uiStreamCapacity = 0;
    m_uiCount = m_uiCapacity = 0;
    m_uiGrowStep = 1;
}

// ---------------------------------------------------------------------------
// Simulators

void VParticleStyleSimulator::NoteSpawnedTiles(uint32_t uiFrom, uint32_t uiTo)
{
    const VnVector4* pTile = Stream(VP_STREAM_TEXTILE);
    if (!pTile || uiFrom >= uiTo) return;
    // The new particles alone: they set the tile. Otherwise they keep it
    // only with the live particles' tile, bit for bit (-0 is not 0).
    const bool bAlone = uiFrom == 0 && uiTo == m_Streams.m_uiCount;
    if (!bAlone && !m_bTilesAlike) return;
    const VnVector4& rTile = bAlone ? pTile[0] : pTile[uiFrom == 0 ? uiTo : 0];
    bool bAlike = true;
    for (uint32_t i = uiFrom; i < uiTo && bAlike; ++i) bAlike = std::memcmp(&pTile[i], &rTile, sizeof rTile) == 0;
    m_bTilesAlike = bAlike;
}

void VParticleStyleSimulator::IdentityIndex(uint32_t k)
{
    m_StreamIndex.resize(k);
    for (uint32_t i = 0; i < k; ++i) m_StreamIndex[i] = i;
}

void VParticleStyleSimulator::CreateStreams()
{
    m_Streams.SetStreamCount(VN_VPARTICLE_STANDARD_STREAMS);
    IdentityIndex(VN_VPARTICLE_STANDARD_STREAMS);
}

void VParticleStyleSimulator::Create3DStreams()
{
    VParticleStyleSimulator::CreateStreams();
    m_Streams.SetStreamCount(VN_VPARTICLE_3D_STREAMS);
    IdentityIndex(VN_VPARTICLE_3D_STREAMS);
}

void VParticleStyleSimulator3D::CreateStreams() { Create3DStreams(); }

uint32_t VParticleStyleSimulator::Allocate(uint32_t n, uint32_t* puiFirst)
{
    if (m_Streams.m_uiCapacity < m_Streams.m_uiCount + n) m_Streams.EnsureRoom(n);
    if (puiFirst) *puiFirst = m_Streams.m_uiCount;
    m_Streams.m_uiCount += n;
    return m_Streams.m_uiCount - 1;
}

void VParticleStyleSimulator::Remove(uint32_t uiIndex)
{
    const uint32_t uiLast = m_Streams.m_uiCount - 1;
    if (uiIndex > uiLast || m_Streams.m_uiCount == 0) return;
    // The batches hold particles where they were: the quads go back to the
    // stream before one moves, and the vertices are written anew.
    if (m_uiQuadsInVertices) RestoreQuads();
    for (uint32_t s = 0; s < m_Streams.m_uiStreamCount; ++s)
        m_Streams.m_ppStreams[s][uiIndex] = m_Streams.m_ppStreams[s][uiLast];
    // The kept base alpha moves with its particle, or is no longer known.
    if (uiIndex < m_uiBaseAlphaKnown) {
        if (uiLast < m_uiBaseAlphaKnown)
            m_BaseAlpha[uiIndex] = m_BaseAlpha[uiLast];
        else
            m_uiBaseAlphaKnown = uiIndex;
    }
    --m_Streams.m_uiCount;
    m_uiBaseAlphaKnown = std::min(m_uiBaseAlphaKnown, m_Streams.m_uiCount);
}

void VParticleStyleSimulator::ApplyForce(VnSgVParticleForceBase* pForce, float fDt)
{
    if (!pForce || !pForce->IsActive() || !(fDt > 0.0f) || m_Streams.m_uiCount == 0) return;
    // The second scratch stream is the force's working storage: no per-call
    // block on the stack, whatever the particle count.
    pForce->ApplyForce(Stream(VP_STREAM_POSITION), Stream(VP_STREAM_VELOCITY), Stream(VP_STREAM_SCRATCH_A),
                       Stream(VP_STREAM_SCRATCH_B), m_Streams.m_uiCount, fDt);
    SwapRoles(VP_STREAM_VELOCITY, VP_STREAM_SCRATCH_A);
}

uint32_t VParticleStyleSimulator::AgeFrom(uint32_t uiFrom, float fDt, uint32_t uiUntil)
{
    // A removed particle's place takes the last one, not yet aged, which is
    // aged and tested next.
    VnVector4* pLife = Stream(VP_STREAM_LIFE);
    uint32_t i = uiFrom;
    while (i < uiUntil && i < m_Streams.m_uiCount) {
        VnVector4& life = pLife[i];
        life.x += fDt;
        if (life.w > 0.0f && life.w < life.x) {
            Remove(i);
        } else {
            life.y = life.x * life.z;
            ++i;
        }
    }
    return i;
}

namespace VnVParticleBufferArea
{
// What a standard style's definition asks of each frame's update: the
// four-lane update's work with every bit (ramps and tiles too) and the last
// tile; ramp and fRamp, the ramps' values at age 0, are the steps' scratch.
struct StandardWork : VParticleFourLaneWork
{
    uint32_t uiLastTile = 0;
    float fRamp = 0.0f;
    VnVector4 ramp{0, 0, 0, 0};
};

StandardWork ReadStandardWork(const VnDefVParticleStyleStandard* pDef)
{
    StandardWork r;
    if (!pDef) return r;
    uint32_t& uiWork = r.uiWork;
    r.fTurnOffset = pDef->PosRotOffset.w;
    if (pDef->ColourLifetime) {
        uiWork |= kColourLifetime;
        r.colourLo = pDef->ColourMin;
        r.colourSpan = pDef->ColourMax - pDef->ColourMin;
    }
    if (pDef->AlphaFade != VN_VPARTICLE_FADE_NONE)
        uiWork |= kAlphaFade;
    else if (pDef->ColourRampAt(0.0f, r.ramp))
        uiWork |= kColourRamp;
    if (pDef->ScaleFade != VN_VPARTICLE_FADE_NONE) {
        uiWork |= kScaleFade;
    } else if (pDef->ScaleRampAt(0.0f, r.fRamp)) {
        uiWork |= kScaleRamp;
    } else {
        r.perS = pDef->ScalePerS;
        if (r.perS.x != 0.0f || r.perS.y != 0.0f || r.perS.z != 0.0f) uiWork |= kScalePerS;
    }
    if (pDef->TexTilesMode == VN_VPARTICLE_TILES_ANIMATE && pDef->TexTilesDim > 1) {
        const uint32_t uiDim = std::min(pDef->TexTilesDim, VN_VPARTICLE_MAX_TILE_DIM);
        r.uiLastTile = uiDim * uiDim - 1;
        uiWork |= kTiles;
    }
    r.uiAlphaFade = pDef->AlphaFade;
    r.uiScaleFade = pDef->ScaleFade;
    return r;
}

// The standard update's steps one particle at a time, blocks of four at a
// time through the sines and cosines, from particle uiFrom to the last; the
// box (vLo, vHi) gathered on the way when bBounds.
[[gnu::always_inline]] inline void StandardSteps(VParticleStyleSimulator& rSim, const VnDefVParticleStyleStandard* pDef,
                                                 const StandardWork& work, uint32_t uiFrom, float fDt, bool bBounds,
                                                 __m128& vLo, __m128& vHi)
{
    VnVector4* pPos = rSim.Stream(VP_STREAM_POSITION);
    VnVector4* pVel = rSim.Stream(VP_STREAM_VELOCITY);
    VnVector4* pScale = rSim.Stream(VP_STREAM_SCALE);
    VnVector4* pQuad = rSim.Stream(VP_STREAM_SCRATCH_A);
    const VnVector4* pLife = rSim.Stream(VP_STREAM_LIFE);
    VnVector4* pColour = rSim.Stream(VP_STREAM_COLOUR);
    const VnVector4* pBase = rSim.Stream(VP_STREAM_BASECOLOUR);
    const VnVector4* pBaseScale = rSim.Stream(VP_STREAM_BASESCALE);
    VnVector4* pTile = rSim.Stream(VP_STREAM_TEXTILE);
    const uint32_t uiWork = work.uiWork;
    const VnVector4 colourLo = work.colourLo;
    const VnVector4 colourSpan = work.colourSpan;
    const VnVector4 perS = work.perS;
    const uint32_t uiLastTile = work.uiLastTile;
    const float fTurnOffset = work.fTurnOffset;
    float fRamp = work.fRamp;
    VnVector4 ramp = work.ramp;
    const uint32_t uiAlphaFade = work.uiAlphaFade;
    const uint32_t uiScaleFade = work.uiScaleFade;
    // Fades of kinds 3 and 4 and the quad's turn take a sine and cosine: they
    // are worked out four particles at a time, between the per-particle steps.
    const bool bAlphaCos = (uiWork & kAlphaFade) && (uiAlphaFade == 3 || uiAlphaFade == 4);
    const bool bScaleCos = (uiWork & kScaleFade) && (uiScaleFade == 3 || uiScaleFade == 4);
    auto fade = [](uint32_t uiFade, float t, float fCos) __attribute__((always_inline))
    {
        switch (uiFade) {
        case 3:
            return 0.5f * fCos + 0.5f;
        case 4:
            return 0.5f - 0.5f * fCos;
        default:
            return Fade(uiFade, t);
        }
    };
    const __m128 vDt = _mm_set1_ps(fDt);
    alignas(16) float afArg[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float afSin[4];
    alignas(16) float afFadeCos[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    alignas(16) float afCos[4];
    __m128 vSin;
    __m128 vCos;
    // One particle's steps before its turn; the turn's angle out. The four
    // angles of a block go to the sine in registers (a vector read of four
    // fresh single stores would stall).
    auto step = [&](uint32_t i, uint32_t k) __attribute__((always_inline))->float
    {
        VnVector4& p = pPos[i];
        VnVector4& sc = pScale[i];
        // Motion on all four lanes; the velocity's w (the rotation speed) keeps its value.
        const __m128 vVel = _mm_loadu_ps(&pVel[i].x);
        _mm_storeu_ps(&p.x, _mm_add_ps(_mm_loadu_ps(&p.x), _mm_mul_ps(vVel, vDt)));
        const float f = sc.w * fDt + 1.0f;
        _mm_storeu_ps(&pVel[i].x, _mm_mul_ps(vVel, _mm_setr_ps(f, f, f, 1.0f)));
        if (uiWork) {
            const float t = pLife[i].y;
            if (uiWork & kColourLifetime) pColour[i] = Mul(colourLo + colourSpan * t, pBase[i]);
            if (uiWork & kAlphaFade) {
                pColour[i].w = fade(uiAlphaFade, t, afFadeCos[k]) * pBase[i].w;
            } else if (uiWork & kColourRamp) {
                pDef->ColourRampAt(t, ramp);
                pColour[i] = Mul(ramp, pBase[i]);
            }
            if (uiWork & kScaleFade) {
                const float g = fade(uiScaleFade, t, afFadeCos[k]);
                sc.x = pBaseScale[i].x * g;
                sc.y = pBaseScale[i].y * g;
                sc.z = pBaseScale[i].z * g;
            } else if (uiWork & kScaleRamp) {
                pDef->ScaleRampAt(t, fRamp);
                sc.x = fRamp * pBaseScale[i].x;
                sc.y = fRamp * pBaseScale[i].y;
                sc.z = fRamp * pBaseScale[i].z;
            } else if (uiWork & kScalePerS) {
                sc.x += fDt * perS.x;
                sc.y += fDt * perS.y;
                sc.z += fDt * perS.z;
            }
            if (uiWork & kTiles) {
                const uint32_t uiFrame = t >= 1.0f ? uiLastTile : static_cast<uint32_t>(std::max(0.0f, t) * uiLastTile);
                pTile[i] = pDef->Tile(uiFrame);
            }
        }
        return p.w + fTurnOffset;
    };
    const uint32_t n = rSim.m_Streams.m_uiCount;
    for (uint32_t i0 = uiFrom; i0 < n; i0 += 4) {
        const uint32_t uiBlock = std::min(4u, n - i0);
        if (bAlphaCos || bScaleCos) {
            const uint32_t uiLast = i0 + uiBlock - 1;
            const __m128 vAge = _mm_setr_ps(pLife[i0].y, pLife[std::min(i0 + 1, uiLast)].y,
                                            pLife[std::min(i0 + 2, uiLast)].y, pLife[uiLast].y);
            SinCosTurns4(_mm_sub_ps(vAge, _mm_set1_ps(0.5f)), vSin, vCos);
            _mm_store_ps(afFadeCos, vCos);
        }
        __m128 vTurn;
        if (uiBlock == 4) {
            const float a0 = step(i0, 0);
            const float a1 = step(i0 + 1, 1);
            const float a2 = step(i0 + 2, 2);
            const float a3 = step(i0 + 3, 3);
            vTurn = _mm_setr_ps(a0, a1, a2, a3);
        } else {
            for (uint32_t k = 0; k < uiBlock; ++k) afArg[k] = step(i0 + k, k);
            vTurn = _mm_load_ps(afArg);
        }
        SinCosTurns4(vTurn, vSin, vCos);
        _mm_store_ps(afSin, vSin);
        _mm_store_ps(afCos, vCos);
        for (uint32_t k = 0; k < uiBlock; ++k) {
            const uint32_t i = i0 + k;
            // The scale was just written a lane at a time: read it so too.
            const VnVector4& sc = pScale[i];
            const __m128 vScale = _mm_setr_ps(sc.x, sc.y, sc.z, 0.0f);
            const float fs = afSin[k];
            const float fc = afCos[k];
            // (fc sx, -fs sx, fs sy, fc sy)
            _mm_storeu_ps(&pQuad[i].x, _mm_mul_ps(_mm_setr_ps(fc, -fs, fs, fc),
                                                  _mm_shuffle_ps(vScale, vScale, _MM_SHUFFLE(1, 1, 0, 0))));
            if (bBounds) {
                // min and max as std::min (lo, x) and std::max (hi, x) choose, NaNs included.
                const __m128 vPos = _mm_loadu_ps(&pPos[i].x);
                vLo = _mm_min_ps(_mm_sub_ps(vPos, vScale), vLo);
                vHi = _mm_max_ps(_mm_add_ps(vPos, vScale), vHi);
            }
        }
    }
}
} // namespace VnVParticleBufferArea

void VParticleStyleSimulator::StandardUpdate(float fDt)
{
    using namespace VnVParticleBufferArea;
    // An offer of batches holds for this update only.
    VnVParticleBufferedEntityBatch* pOffered = m_pOfferedPool;
    m_pOfferedPool = nullptr;
    if (m_Streams.m_uiCount == 0 || !(fDt > 0.0f)) return;
    // Every quad is worked out anew.
    m_uiQuadsInVertices = 0;
    auto* pDef = VnNodeAs<VnDefVParticleStyleStandard>(m_pDefinition);

    // 1 and 2, ageing and death, are one walk (AgeFrom). The other passes
    // change each particle from its own values only, so they run as one walk
    // over the streams (each stream read and written once a frame instead of
    // once a pass): motion with the old velocity (all four lanes: the rotation
    // advances by the rotation speed), acceleration, colour over life, alpha,
    // scale, tile animation and the quad matrix. Where the four-lane update
    // takes them, ageing and death join that walk a block of four at a time.
    const StandardWork work = ReadStandardWork(pDef);
    const uint32_t uiWork = work.uiWork;
    // Each particle's tile follows its age.
    if (uiWork & kTiles) ForgetTiles();
    // The box of position - scale to position + scale, gathered on the way.
    VnVector4 lo(kBig, kBig, kBig, 0.0f);
    VnVector4 hi(-kBig, -kBig, -kBig, 0.0f);
    const bool bAlphaCos = (uiWork & kAlphaFade) && (work.uiAlphaFade == 3 || work.uiAlphaFade == 4);
    const bool bScaleCos = (uiWork & kScaleFade) && (work.uiScaleFade == 3 || work.uiScaleFade == 4);
    // Whole blocks of four go through the lanes (ramps and tile animation,
    // which look their values up one particle at a time, and the last
    // particles of a count that is not a multiple of four take the steps
    // one at a time).
    uint32_t uiLanesEnd = 0;
    if (uiWork & (kColourRamp | kScaleRamp | kTiles)) {
        AgeFrom(0, fDt);
    } else {
        VParticleFourLaneWork w = work;
        w.uiWork = uiWork & (kColourLifetime | kAlphaFade | kScaleFade | kScalePerS);
        w.bFadeCos = bAlphaCos || bScaleCos;
        w.bBounds = m_bWantBounds;
        // Only the AVX encoding with the box writes quads itself (the common
        // frame: culling is on by default); every instance of the kernel
        // costs compile time, and the others take the writer's way.
        if (pOffered && m_bWantBounds && WideKernels() && TakeOffer(*pOffered, m_Streams.m_uiCount)) {
            w.pBatches = m_QuadBatches.data();
            const VnVector4 o = GetPivot();
            w.fPivotX = o.x;
            w.fPivotY = o.y;
            if (w.uiWork & kAlphaFade) {
                if (m_BaseAlpha.size() < m_Streams.m_uiCount) m_BaseAlpha.resize(m_Streams.m_uiCapacity);
                w.pBaseAlpha = m_BaseAlpha.data();
            }
        }
        uiLanesEnd = UpdateFourLanes(w, fDt, lo, hi);
        if (w.pBatches) {
            m_uiQuadsInVertices = uiLanesEnd;
            m_uiQuadsFirstBatch = m_uiOfferedFirst;
        }
    }
    if (m_Streams.m_uiCount == 0) return;
    __m128 vLo = _mm_loadu_ps(&lo.x);
    __m128 vHi = _mm_loadu_ps(&hi.x);
    StandardSteps(*this, pDef, work, uiLanesEnd, fDt, m_bWantBounds, vLo, vHi);
    _mm_storeu_ps(&lo.x, vLo);
    _mm_storeu_ps(&hi.x, vHi);
    lo.w = hi.w = 0.0f;
    m_vBoundsMin = lo;
    m_vBoundsMax = hi;
}

namespace VnVParticleBufferArea
{
// The four-lane update of one kind of work (uiWork bits) with or without the
// box: blocks of four are aged and tested for death in the lanes, then moved,
// coloured, scaled and turned. With kFadeCos in the work the fades take a
// cosine, worked out beside the turns' sines and cosines in one run of eight
// lanes (bWide: the AVX encoding; as written, two runs of four, which the SSE2
// encoding does better). The work, the frame's step and the box come in as
// the first four members; the rest are worked out from them. bFused: the
// quads go straight into the work's batches (no quad matrix is stored).
template <uint32_t uiWork, bool bBounds, bool bWide, bool bFused>
struct FourLaneKernel
{
    const VParticleFourLaneWork& w;
    const float fDt;
    VnVector4& rLo;
    VnVector4& rHi;
    VParticleStyleSimulator* pSim = w.pSim;
    const uint32_t& ruiCount = pSim->m_Streams.m_uiCount;
    VnVector4* pPos = w.pPos;
    VnVector4* pVel = w.pVel;
    VnVector4* pScale = w.pScale;
    VnVector4* pQuad = w.pQuad;
    VnVector4* pLife = w.pLife;
    VnVector4* pColour = w.pColour;
    const VnVector4* pBase = w.pBase;
    const VnVector4* pBaseScale = w.pBaseScale;
    const __m128 vDt = _mm_set1_ps(fDt);
    const __m128 vOne = _mm_set1_ps(1.0f);
    const __m128 vXyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 vOneInW = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    const __m128 vSignBit = _mm_set1_ps(-0.0f);
    const __m128 vTurnOffset = _mm_set1_ps(w.fTurnOffset);
    const __m128 vPerS = _mm_mul_ps(_mm_setr_ps(w.perS.x, w.perS.y, w.perS.z, 0.0f), _mm_setr_ps(fDt, fDt, fDt, 0.0f));
    const __m128 vColourLo = _mm_loadu_ps(&w.colourLo.x);
    const __m128 vColourSpan = _mm_loadu_ps(&w.colourSpan.x);
    // The work kept here, not read through w: the stores below cannot change it.
    const uint32_t uiAlphaFade = w.uiAlphaFade;
    const uint32_t uiScaleFade = w.uiScaleFade;
    // Added to x alone (y, z and w pass through untouched, -0 included).
    const __m128 vDtInX = _mm_set_ss(fDt);
    const __m128 vZero = _mm_setzero_ps();
    __m128 vLo = _mm_loadu_ps(&rLo.x);
    __m128 vHi = _mm_loadu_ps(&rHi.x);
    // The batch the quads go into, the first particle past it, and its
    // centres' box and corners' reach so far.
    VnVParticleBatchStreams* pBatch = w.pBatches;
    size_t uiBatchEnd = VN_VPARTICLE_BATCH_PARTICLES;
    // Its streams held here: the stores into them might change what pBatch
    // points at, as far as the compiler knows, and it would read them again.
    VnVector4* pOutPositions = nullptr;
    uint32_t* pOutColours = nullptr;
    float* pOutOffsets = nullptr;
    __m128 vBatchLo = vZero;
    __m128 vBatchHi = vZero;
    __m128 vReach = vZero;
    const __m128 vOx = _mm_set1_ps(w.fPivotX);
    const __m128 vOy = _mm_set1_ps(w.fPivotY);
    const VnFloat8 vOx8 = VnFloat8{} + w.fPivotX;
    const VnFloat8 vOy8 = VnFloat8{} + w.fPivotY;
    // Lane k of a vector in every lane.
    [[gnu::always_inline]] static __m128 lane(__m128 v, auto kTag)
    {
        constexpr int k = decltype(kTag)::value;
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k));
    }
    // The steps below take their indices as size_t: i0 + 1 and the like then
    // fold into the addresses (a 32-bit sum might wrap, and would be worked out
    // apart for each stream).
    // One particle's motion with the old velocity on all four lanes; its new
    // position, its velocity and its scale (as they were) out.
    [[gnu::always_inline]] void move(size_t i, __m128& rPos, __m128& rVel, __m128& rScale)
    {
        rVel = _mm_loadu_ps(&pVel[i].x);
        rPos = _mm_add_ps(_mm_loadu_ps(&pPos[i].x), _mm_mul_ps(rVel, vDt));
        _mm_storeu_ps(&pPos[i].x, rPos);
        rScale = _mm_loadu_ps(&pScale[i].x);
    }
    // Then the acceleration on x, y and z (the rotation speed keeps its
    // value) by the factor in lane k of vFactor.
    [[gnu::always_inline]] void accelerate(size_t i, auto kTag, __m128 vVel, __m128 vFactor)
    {
        _mm_storeu_ps(&pVel[i].x, _mm_mul_ps(vVel, _mm_or_ps(_mm_and_ps(vXyz, lane(vFactor, kTag)), vOneInW)));
    }
    // Then its colour, alpha and scale (lane k of the block's normalised
    // ages, alphas and scale fades) and the box; its new scale out.
    // With bFused the colour as it now is comes out in rColour.
    [[gnu::always_inline]] void paint(size_t i, auto kTag, __m128 vAge, __m128 vAlpha, __m128 vScaleFade, __m128 vPos,
                                      __m128& rScale, __m128& rColour)
    {
        if constexpr (uiWork & kColourLifetime) {
            const __m128 c = _mm_add_ps(vColourLo, _mm_mul_ps(vColourSpan, lane(vAge, kTag)));
            rColour = _mm_mul_ps(c, _mm_loadu_ps(&pBase[i].x));
            if constexpr (!bFused || !(uiWork & kAlphaFade)) _mm_storeu_ps(&pColour[i].x, rColour);
        } else if constexpr (bFused) {
            rColour = _mm_loadu_ps(&pColour[i].x);
        }
        if constexpr ((uiWork & kAlphaFade) && bFused) {
            // The whole colour stored at once (its line is written anyway),
            // and kept in the register for the vertices.
            rColour = Select(_mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1)), lane(vAlpha, kTag), rColour);
            _mm_storeu_ps(&pColour[i].x, rColour);
        } else if constexpr (uiWork & kAlphaFade) {
            pColour[i].w = vAlpha[decltype(kTag)::value];
        }
        if constexpr (uiWork & kScaleFade) {
            const __m128 g = _mm_mul_ps(_mm_loadu_ps(&pBaseScale[i].x), lane(vScaleFade, kTag));
            rScale = Select(vXyz, g, rScale);
            _mm_storeu_ps(&pScale[i].x, rScale);
        } else if constexpr (uiWork & kScalePerS) {
            rScale = Select(vXyz, _mm_add_ps(rScale, vPerS), rScale);
            _mm_storeu_ps(&pScale[i].x, rScale);
        }
        if constexpr (bBounds) {
            // min and max as std::min (lo, x) and std::max (hi, x) choose, NaNs included.
            vLo = _mm_min_ps(_mm_sub_ps(vPos, rScale), vLo);
            vHi = _mm_max_ps(_mm_add_ps(vPos, rScale), vHi);
        }
    }
    // Ageing and death of block i0 in the lanes: each lane's x + dt, then
    // x * z as the normalised age (rAge), as the walk one particle at a time
    // does them. With no death the block's records are stored; otherwise only
    // those before the first death, and the lanes of the deaths come back.
    [[gnu::always_inline]] int ageBlock(size_t i0, __m128& rAge)
    {
        __m128 l0 = _mm_add_ss(_mm_loadu_ps(&pLife[i0].x), vDtInX);
        __m128 l1 = _mm_add_ss(_mm_loadu_ps(&pLife[i0 + 1].x), vDtInX);
        __m128 l2 = _mm_add_ss(_mm_loadu_ps(&pLife[i0 + 2].x), vDtInX);
        __m128 l3 = _mm_add_ss(_mm_loadu_ps(&pLife[i0 + 3].x), vDtInX);
        const __m128 vLifeXy01 = _mm_unpacklo_ps(l0, l1);
        const __m128 vLifeXy23 = _mm_unpacklo_ps(l2, l3);
        const __m128 vLifeZw01 = _mm_unpackhi_ps(l0, l1);
        const __m128 vLifeZw23 = _mm_unpackhi_ps(l2, l3);
        const __m128 vX = _mm_movelh_ps(vLifeXy01, vLifeXy23);
        const __m128 vW = _mm_movehl_ps(vLifeZw23, vLifeZw01);
        rAge = _mm_mul_ps(vX, _mm_movelh_ps(vLifeZw01, vLifeZw23));
        // Dies: lifetime above 0 and below the age (a NaN in either lives).
        const int iDead = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(vW, vZero), _mm_cmplt_ps(vW, vX)));
        // The block's records with the normalised ages in y (one insertion
        // each in the AVX encoding).
        l0 = __builtin_shufflevector(l0, rAge, 0, 4, 2, 3);
        l1 = __builtin_shufflevector(l1, rAge, 0, 5, 2, 3);
        l2 = __builtin_shufflevector(l2, rAge, 0, 6, 2, 3);
        l3 = __builtin_shufflevector(l3, rAge, 0, 7, 2, 3);
        if (iDead == 0) {
            _mm_storeu_ps(&pLife[i0].x, l0);
            _mm_storeu_ps(&pLife[i0 + 1].x, l1);
            _mm_storeu_ps(&pLife[i0 + 2].x, l2);
            _mm_storeu_ps(&pLife[i0 + 3].x, l3);
        } else {
            const int iFirst = __builtin_ctz(static_cast<unsigned>(iDead));
            if (iFirst > 0) _mm_storeu_ps(&pLife[i0].x, l0);
            if (iFirst > 1) _mm_storeu_ps(&pLife[i0 + 1].x, l1);
            if (iFirst > 2) _mm_storeu_ps(&pLife[i0 + 2].x, l2);
        }
        return iDead;
    }
    // The steps of whole blocks run in three passes over a run of eight
    // blocks: ageing and motion, then the sines and cosines, then the rest. A
    // block's sines and cosines are one long chain of dependent steps; in a
    // pass of their own the chains of several blocks run side by side instead
    // of one after another (a tenth faster than one pass; runs of 4, 16 and 32
    // blocks did less well). The records of a run stay in the first-level
    // cache between the passes.
    static constexpr uint32_t kChunk = 8;
    // Each block of the run keeps its turns and normalised ages (first pass)
    // in eight floats, its sines, cosines and fade cosines (second pass) in
    // twelve: pTurnAge and pSinCos below.
    // The first pass for block i0, its normalised ages in vAge: motion and
    // acceleration; its turns and ages to pTurnAge.
    [[gnu::always_inline]] void firstPass(size_t i0, __m128 vAge, float* pTurnAge)
    {
        __m128 vPos0, vPos1, vPos2, vPos3, vVel0, vVel1, vVel2, vVel3, vScale0, vScale1, vScale2, vScale3;
        move(i0, vPos0, vVel0, vScale0);
        move(i0 + 1, vPos1, vVel1, vScale1);
        move(i0 + 2, vPos2, vVel2, vScale2);
        move(i0 + 3, vPos3, vVel3, vScale3);
        // The acceleration factors (scale w) times dt plus 1, lane by lane. A
        // block whose factors are all 1 keeps its velocities as they are
        // (x times 1 is x), and their memory is neither written nor written
        // back; the common case of particles without acceleration.
        const __m128 vFactor = _mm_add_ps(
            _mm_mul_ps(_mm_movehl_ps(_mm_unpackhi_ps(vScale2, vScale3), _mm_unpackhi_ps(vScale0, vScale1)), vDt), vOne);
        if (_mm_movemask_ps(_mm_cmpeq_ps(vFactor, vOne)) != 15) {
            accelerate(i0, std::integral_constant<int, 0>{}, vVel0, vFactor);
            accelerate(i0 + 1, std::integral_constant<int, 1>{}, vVel1, vFactor);
            accelerate(i0 + 2, std::integral_constant<int, 2>{}, vVel2, vFactor);
            accelerate(i0 + 3, std::integral_constant<int, 3>{}, vVel3, vFactor);
        }
        // The turns: position w plus the offset, lane by lane.
        const __m128 vZw01 = _mm_unpackhi_ps(vPos0, vPos1);
        const __m128 vZw23 = _mm_unpackhi_ps(vPos2, vPos3);
        _mm_store_ps(pTurnAge, _mm_add_ps(_mm_movehl_ps(vZw23, vZw01), vTurnOffset));
        _mm_store_ps(pTurnAge + 4, vAge);
    }
    // The second pass for block b: the turns' sines and cosines, and the
    // fades' cosines of 2 pi (t - 0.5) with them.
    [[gnu::always_inline]] void secondPass(const float* pTurnAge, float* pSinCos)
    {
        const __m128 vTurn = _mm_load_ps(pTurnAge);
        const __m128 vAge = _mm_load_ps(pTurnAge + 4);
        __m128 vSin;
        __m128 vCos;
        __m128 vFadeCos = vOne;
        if constexpr ((uiWork & kFadeCos) != 0 && !bWide) {
            __m128 vUnused;
            SinCosTurns4(_mm_sub_ps(vAge, _mm_set1_ps(0.5f)), vUnused, vFadeCos);
            SinCosTurns4(vTurn, vSin, vCos);
        } else if constexpr ((uiWork & kFadeCos) != 0) {
            VnFloat8 vSin8;
            VnFloat8 vCos8;
            SinCosTurns8(__builtin_shufflevector(vTurn, _mm_sub_ps(vAge, _mm_set1_ps(0.5f)), 0, 1, 2, 3, 4, 5, 6, 7),
                         vSin8, vCos8);
            vSin = __builtin_shufflevector(vSin8, vSin8, 0, 1, 2, 3);
            vCos = __builtin_shufflevector(vCos8, vCos8, 0, 1, 2, 3);
            vFadeCos = __builtin_shufflevector(vCos8, vCos8, 4, 5, 6, 7);
        } else {
            SinCosTurns4(vTurn, vSin, vCos);
        }
        _mm_store_ps(pSinCos, vSin);
        _mm_store_ps(pSinCos + 4, vCos);
        _mm_store_ps(pSinCos + 8, vFadeCos);
    }
    // The third pass for block i0: colour, alpha, scale, the box and the
    // quad matrix.
    [[gnu::always_inline]] void thirdPass(size_t i0, const float* pTurnAge, const float* pSinCos)
    {
        const __m128 vAge = _mm_load_ps(pTurnAge + 4);
        const __m128 vSin = _mm_load_ps(pSinCos);
        const __m128 vCos = _mm_load_ps(pSinCos + 4);
        [[maybe_unused]] const __m128 vFadeCos = _mm_load_ps(pSinCos + 8);
        const __m128 vPos0 = _mm_loadu_ps(&pPos[i0].x);
        const __m128 vPos1 = _mm_loadu_ps(&pPos[i0 + 1].x);
        const __m128 vPos2 = _mm_loadu_ps(&pPos[i0 + 2].x);
        const __m128 vPos3 = _mm_loadu_ps(&pPos[i0 + 3].x);
        __m128 vScale0 = _mm_loadu_ps(&pScale[i0].x);
        __m128 vScale1 = _mm_loadu_ps(&pScale[i0 + 1].x);
        __m128 vScale2 = _mm_loadu_ps(&pScale[i0 + 2].x);
        __m128 vScale3 = _mm_loadu_ps(&pScale[i0 + 3].x);
        __m128 vAlpha = vOne;
        __m128 vScaleFade = vOne;
        if constexpr ((uiWork & kAlphaFade) != 0) {
            __m128 vBaseAlpha;
            if constexpr (bFused) {
                // Kept apart (a removal may have forgotten some since the block was aged).
                uint32_t& ruiKnown = pSim->m_uiBaseAlphaKnown;
                float* pKept = w.pBaseAlpha + i0;
                if (i0 + 4 <= ruiKnown) {
                    vBaseAlpha = _mm_loadu_ps(pKept);
                } else {
                    vBaseAlpha = _mm_setr_ps(pBase[i0].w, pBase[i0 + 1].w, pBase[i0 + 2].w, pBase[i0 + 3].w);
                    _mm_storeu_ps(pKept, vBaseAlpha);
                    // Every block before this one is known.
                    ruiKnown = static_cast<uint32_t>(i0 + 4);
                }
            } else {
                vBaseAlpha = _mm_setr_ps(pBase[i0].w, pBase[i0 + 1].w, pBase[i0 + 2].w, pBase[i0 + 3].w);
            }
            vAlpha = _mm_mul_ps(Fade4(uiAlphaFade, vAge, vFadeCos), vBaseAlpha);
        }
        if constexpr ((uiWork & kScaleFade) != 0) vScaleFade = Fade4(uiScaleFade, vAge, vFadeCos);
        __m128 vColour0, vColour1, vColour2, vColour3;
        paint(i0, std::integral_constant<int, 0>{}, vAge, vAlpha, vScaleFade, vPos0, vScale0, vColour0);
        paint(i0 + 1, std::integral_constant<int, 1>{}, vAge, vAlpha, vScaleFade, vPos1, vScale1, vColour1);
        paint(i0 + 2, std::integral_constant<int, 2>{}, vAge, vAlpha, vScaleFade, vPos2, vScale2, vColour2);
        paint(i0 + 3, std::integral_constant<int, 3>{}, vAge, vAlpha, vScaleFade, vPos3, vScale3, vColour3);
        // The half sizes lane by lane.
        const __m128 vXy01 = _mm_unpacklo_ps(vScale0, vScale1);
        const __m128 vXy23 = _mm_unpacklo_ps(vScale2, vScale3);
        const __m128 vSx = _mm_movelh_ps(vXy01, vXy23);
        const __m128 vSy = _mm_movehl_ps(vXy23, vXy01);
        // (c sx, -s sx, s sy, c sy) for each particle.
        __m128 q0 = _mm_mul_ps(vCos, vSx);
        __m128 q1 = _mm_mul_ps(_mm_xor_ps(vSin, vSignBit), vSx);
        __m128 q2 = _mm_mul_ps(vSin, vSy);
        __m128 q3 = _mm_mul_ps(vCos, vSy);
        _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
        if constexpr (bFused) {
            // Blocks of four never straddle two batches (500 is a multiple of four).
            if (i0 >= uiBatchEnd) {
                finishBatch();
                ++pBatch;
                uiBatchEnd += VN_VPARTICLE_BATCH_PARTICLES;
                startBatch();
            }
            const size_t uiV = 4 * (i0 + VN_VPARTICLE_BATCH_PARTICLES - uiBatchEnd);
            if constexpr (bWide) {
                // Two particles at a time in eight lanes, as the vertex writer does them.
                quadPair(uiV, vPos0, vPos1, q0, q1, vColour0, vColour1);
                quadPair(uiV + 8, vPos2, vPos3, q2, q3, vColour2, vColour3);
            } else {
                quad(uiV, vPos0, q0, vColour0);
                quad(uiV + 4, vPos1, q1, vColour1);
                quad(uiV + 8, vPos2, q2, vColour2);
                quad(uiV + 12, vPos3, q3, vColour3);
            }
        } else {
            _mm_storeu_ps(&pQuad[i0].x, q0);
            _mm_storeu_ps(&pQuad[i0 + 1].x, q1);
            _mm_storeu_ps(&pQuad[i0 + 2].x, q2);
            _mm_storeu_ps(&pQuad[i0 + 3].x, q3);
        }
    }
    // The batch's box and reach so far into registers, and back.
    [[gnu::always_inline]] void startBatch()
    {
        pOutPositions = pBatch->pPositions;
        pOutColours = pBatch->pColours;
        pOutOffsets = pBatch->apUvs[pBatch->uiUvCount - 1];
        vBatchLo = _mm_loadu_ps(pBatch->afLo);
        vBatchHi = _mm_loadu_ps(pBatch->afHi);
        vReach = _mm_loadu_ps(pBatch->afReach);
    }
    [[gnu::always_inline]] void finishBatch()
    {
        _mm_storeu_ps(pBatch->afLo, vBatchLo);
        _mm_storeu_ps(pBatch->afHi, vBatchHi);
        _mm_storeu_ps(pBatch->afReach, vReach);
        pBatch->bBox = true;
    }
    // One particle's quad at vertex uiV of the batch, as the vertex writer
    // lays it out into streams (see StreamQuads), past the caches: its
    // corner offsets from its quad matrix m, its centre four times, its
    // colour's word four times.
    [[gnu::always_inline]] void quad(size_t uiV, __m128 vPos, __m128 m, __m128 vColour)
    {
        __m128 vOffsets01, vOffsets23;
        Offsets(m, vOx, vOy, vReach, vOffsets01, vOffsets23);
        put(uiV, vPos, vOffsets01, vOffsets23, PackColourFour(vColour));
    }
    // Two particles' quads at vertices uiV and uiV + 4, their offsets and
    // colours in eight lanes (the same values as one at a time).
    [[gnu::always_inline]] void quadPair(size_t uiV, __m128 vPosA, __m128 vPosB, __m128 mA, __m128 mB, __m128 vColourA,
                                         __m128 vColourB)
    {
        __m128 vA01, vA23, vB01, vB23;
        OffsetsPair(__builtin_shufflevector(mA, mB, 0, 1, 2, 3, 4, 5, 6, 7), vOx8, vOy8, vReach, vA01, vA23, vB01,
                    vB23);
        __m128i vColourWordsA, vColourWordsB;
        PackColourPair(__builtin_shufflevector(vColourA, vColourB, 0, 1, 2, 3, 4, 5, 6, 7), vColourWordsA,
                       vColourWordsB);
        put(uiV, vPosA, vA01, vA23, vColourWordsA);
        put(uiV + 4, vPosB, vB01, vB23, vColourWordsB);
    }
    [[gnu::always_inline]] void put(size_t uiV, __m128 vPos, __m128 vOffsets01, __m128 vOffsets23, __m128i vColourWords)
    {
        float* pOffsets = pOutOffsets + 2 * uiV;
        _mm_stream_ps(pOffsets, vOffsets01);
        _mm_stream_ps(pOffsets + 4, vOffsets23);
        vBatchLo = _mm_min_ps(vPos, vBatchLo);
        vBatchHi = _mm_max_ps(vPos, vBatchHi);
        float* pp = &pOutPositions[uiV].x;
        for (int k = 0; k < 4; ++k) _mm_stream_ps(pp + 4 * k, vPos);
        _mm_stream_si128(reinterpret_cast<__m128i*>(pOutColours + uiV), vColourWords);
    }

    // The blocks' steps in runs of kChunk blocks; answers where the whole
    // blocks end.
    [[gnu::always_inline]] uint32_t Run()
    {
        alignas(32) float afTurnAge[kChunk][8];
        alignas(32) float afSinCos[kChunk][12];
        if constexpr (bFused) startBatch();
        uint32_t i0 = 0;
        // Particles before this one are aged and tested.
        uint32_t uiSettled = 0;
        for (bool bEnd = false; !bEnd;) {
            // The first pass: whole blocks aged, tested and moved. The loop makes
            // no call (a call would cost every register the steps hold) but at a
            // death.
            const uint32_t uiStart = i0;
            uint32_t uiBlocks = 0;
            while (uiBlocks < kChunk) {
                if (i0 + 4 > ruiCount) {
                    uiSettled = i0;
                    bEnd = true;
                    break;
                }
                __m128 vAge;
                if (const int iDead = ageBlock(i0, vAge)) {
                    // From the first death the walk goes one particle at a time,
                    // the last particle taking each dead one's place, until the
                    // block is full again or the count ends inside it.
                    pSim->AgeFrom(i0 + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(iDead))), fDt, i0 + 4);
                    if (i0 + 4 > ruiCount) {
                        uiSettled = ruiCount;
                        bEnd = true;
                        break;
                    }
                    vAge = _mm_setr_ps(pLife[i0].y, pLife[i0 + 1].y, pLife[i0 + 2].y, pLife[i0 + 3].y);
                }
                firstPass(i0, vAge, afTurnAge[uiBlocks]);
                i0 += 4;
                ++uiBlocks;
            }
            for (uint32_t b = 0; b < uiBlocks; ++b) secondPass(afTurnAge[b], afSinCos[b]);
            for (uint32_t b = 0; b < uiBlocks; ++b)
                thirdPass(uiStart + 4 * static_cast<size_t>(b), afTurnAge[b], afSinCos[b]);
        }
        // The particles past the last whole block are aged one at a time.
        pSim->AgeFrom(uiSettled, fDt);
        if constexpr (bFused) {
            finishBatch();
            _mm_sfence();
        }
        _mm_storeu_ps(&rLo.x, vLo);
        _mm_storeu_ps(&rHi.x, vHi);
        return i0;
    }
};

// FourLaneKernel's update; answers where the whole blocks end.
template <uint32_t uiWork, bool bBounds, bool bWide, bool bFused>
uint32_t FourLanes(const VParticleFourLaneWork& w, float fDt, VnVector4& rLo, VnVector4& rHi)
{
    FourLaneKernel<uiWork, bBounds, bWide, bFused> kernel{w, fDt, rLo, rHi};
    return kernel.Run();
}

// The same in the AVX encoding (see WideKernels).
template <uint32_t uiWork, bool bBounds, bool bFused>
[[gnu::flatten, gnu::target("avx")]] uint32_t FourLanesWide(const VParticleFourLaneWork& w, float fDt, VnVector4& rLo,
                                                            VnVector4& rHi)
{
    return FourLanes<uiWork, bBounds, true, bFused>(w, fDt, rLo, rHi);
}

// By encoding (SSE2, AVX), box (without, with) and where the quads go (their
// matrices into the stream, or straight into the batches).
template <uint32_t uiWork>
// The quads straight into the batches only in the AVX encoding with the box
// (StandardUpdate offers nothing else the batches): null elsewhere.
constexpr uint32_t (*kFourLanes[2][2][2])(const VParticleFourLaneWork&, float, VnVector4&, VnVector4&) = {
    {{&FourLanes<uiWork, false, false, false>, nullptr}, {&FourLanes<uiWork, true, false, false>, nullptr}},
    {{&FourLanesWide<uiWork, false, false>, nullptr},
     {&FourLanesWide<uiWork, true, false>, &FourLanesWide<uiWork, true, true>}}};
} // namespace VnVParticleBufferArea

uint32_t VParticleStyleSimulator::UpdateFourLanes(VParticleFourLaneWork& w, float fDt, VnVector4& rLo, VnVector4& rHi)
{
    using namespace VnVParticleBufferArea;
    w.pSim = this;
    w.pPos = Stream(VP_STREAM_POSITION);
    w.pVel = Stream(VP_STREAM_VELOCITY);
    w.pScale = Stream(VP_STREAM_SCALE);
    w.pQuad = Stream(VP_STREAM_SCRATCH_A);
    w.pLife = Stream(VP_STREAM_LIFE);
    w.pColour = Stream(VP_STREAM_COLOUR);
    w.pBase = Stream(VP_STREAM_BASECOLOUR);
    w.pBaseScale = Stream(VP_STREAM_BASESCALE);
    // One instance per combination of colour over life (1), alpha fade (4),
    // scale fade (8), scale per second (32) and a fade's cosine (128, only
    // with a fade); the other bits never reach here.
    using Fn = uint32_t (*)(const VParticleFourLaneWork&, float, VnVector4&, VnVector4&);
    using FnTable = Fn[2][2][2];
    constexpr uint32_t c = kFadeCos;
    static constexpr const FnTable* s_aTable[32] = {
        &kFourLanes<0>,      &kFourLanes<1>,      &kFourLanes<4>,      &kFourLanes<5>,      &kFourLanes<8>,
        &kFourLanes<9>,      &kFourLanes<12>,     &kFourLanes<13>,     &kFourLanes<32>,     &kFourLanes<33>,
        &kFourLanes<36>,     &kFourLanes<37>,     &kFourLanes<40>,     &kFourLanes<41>,     &kFourLanes<44>,
        &kFourLanes<45>,     &kFourLanes<0>,      &kFourLanes<1>,      &kFourLanes<4 | c>,  &kFourLanes<5 | c>,
        &kFourLanes<8 | c>,  &kFourLanes<9 | c>,  &kFourLanes<12 | c>, &kFourLanes<13 | c>, &kFourLanes<32>,
        &kFourLanes<33>,     &kFourLanes<36 | c>, &kFourLanes<37 | c>, &kFourLanes<40 | c>, &kFourLanes<41 | c>,
        &kFourLanes<44 | c>, &kFourLanes<45 | c>};
    const uint32_t uiIndex =
        (w.uiWork & 1u) | ((w.uiWork >> 1) & 6u) | ((w.uiWork >> 2) & 8u) | (w.bFadeCos ? 16u : 0u);
    return (*s_aTable[uiIndex])[WideKernels() ? 1 : 0][w.bBounds ? 1 : 0][w.pBatches ? 1 : 0](w, fDt, rLo, rHi);
}

VnVector4 VParticleStyleSimulator::GetPivot() const
{
    const auto* pDef = VnNodeAs<VnDefVParticleStyleStandard>(m_pDefinition);
    return pDef ? pDef->PosRotOffset : VnVector4(0, 0, 0, 0);
}

void VParticleStyleSimulatorFixed::FillZeroed()
{
    m_bTilesAlike = false;
    m_Streams.SetCapacity(VN_VPARTICLE_FIXED_COUNT);
    m_Streams.m_uiCount = VN_VPARTICLE_FIXED_COUNT;
    for (uint32_t s = 0; s < m_Streams.m_uiStreamCount; ++s)
        std::memset(static_cast<void*>(m_Streams.m_ppStreams[s]), 0, sizeof(VnVector4) * VN_VPARTICLE_FIXED_COUNT);
}

void VParticleStyleSimulatorFixed::CreateStreams() { Create3DStreams(); }

void VParticleStyleSimulatorFixed3D::CreateStreams()
{
    VParticleStyleSimulatorFixed::CreateStreams();
    FillZeroed();
}

void VParticleStyleSimulatorFixed::Clear()
{
    if (m_Streams.m_uiCount == 0) FillZeroed();
}

uint32_t VParticleStyleSimulatorFixed::Allocate(uint32_t n, uint32_t* puiFirst)
{
    m_uiBaseAlphaKnown = 0;
    if (n == 0) return 0;
    if (m_Streams.m_uiCount == 0) Clear();
    const uint32_t uiCount = m_Streams.m_uiCount;
    if (uiCount == 0) return 0;
    // More than the ring holds takes the whole ring once (not n modulo its size,
    // which would give nothing for a request of exactly 500).
    n = std::min(n, uiCount);
    if (m_uiRingCursor < n) {
        m_uiRingCursor = uiCount - n;
        if (puiFirst) *puiFirst = uiCount - n;
        return uiCount - 1;
    }
    const uint32_t uiOld = m_uiRingCursor;
    m_uiRingCursor = (m_uiRingCursor - n) % uiCount;
    if (puiFirst) *puiFirst = m_uiRingCursor;
    return uiOld - 1;
}

void VParticleStyleSimulatorFixed::Park(float fDt)
{
    VnVector4* pLife = Stream(VP_STREAM_LIFE);
    VnVector4* pBaseScale = Stream(VP_STREAM_BASESCALE);
    VnVector4* pBaseColour = Stream(VP_STREAM_BASECOLOUR);
    VnVector4* pColour = Stream(VP_STREAM_COLOUR);
    const uint32_t n = m_Streams.m_uiCount;
    for (uint32_t i = 0; i < n; ++i) {
        if (pLife[i].w > 0.0f && pLife[i].w < pLife[i].x + fDt) {
            pLife[i] = VnVector4(0.0f, 0.0f, 1.0f, VN_VPARTICLE_ENDLESS);
            pBaseScale[i] = VnVector4(0, 0, 0, 0);
            pBaseColour[i].w = 0.0f;
            // The drawn alpha too: with no fade or ramp nothing recomputes it,
            // and a parked particle would stay on screen.
            pColour[i].w = 0.0f;
        }
    }
}

void VParticleStyleSimulatorFixed::Simulate(float fDt)
{
    if (m_Streams.m_uiCount == 0 || !(fDt > 0.0f)) return;
    Park(fDt);
    StandardUpdate(fDt);
}

// ---------------------------------------------------------------------------
// Vertex writing

namespace VnVParticleBufferArea
{
// What the writers of camera-facing quads share: the simulator's streams, the
// camera's corners, the pivot, the particles' range and the box and reach
// gathered on the way.
struct FacingQuadsFrame
{
    const VnVector4* pPos;
    const VnVector4* pM;
    const VnVector4* pTile;
    const VnVector4* pColour;
    VnVector4 R;
    VnVector4 U;
    VnVector4 F;
    // The four corners' normals (unlit).
    const VnVector4* aCorner;
    float* pOffsets;
    __m128 vOx;
    __m128 vOy;
    VnFloat8 vOx8;
    VnFloat8 vOy8;
    __m128 vLo;
    __m128 vHi;
    __m128 vReach;
    uint32_t uiFrom;
    uint32_t uiTo;
    bool bLit;
    bool bWriteNormals;
};

// The four corner normals of lit particle i: each corner's direction in the
// camera's plane, turned by the particle's angle (its centre's w), minus F,
// normalised.
[[gnu::always_inline]] inline void LitCornerNormals(const FacingQuadsFrame& f, uint32_t i, VnVector4 aOut[4])
{
    const float b = f.pPos[i].w + kPi * 0.25f;
    const float cb = std::cos(b);
    const float sb = std::sin(b);
    aOut[0] = Normalise4(f.R * -cb + f.U * sb - f.F);
    aOut[1] = Normalise4(f.R * sb + f.U * cb - f.F);
    aOut[2] = Normalise4(f.R * -sb - f.U * cb - f.F);
    aOut[3] = Normalise4(f.R * cb - f.U * sb - f.F);
}

// The quads straight into the locked vertex buffer, each vertex as the mesh
// interleaves its streams: the centre with w 0, the normals (the second one
// never changes), the colour, the tile's corner in every coordinate set but
// the last, and the corner offset in the last.
template <bool bWide>
[[gnu::always_inline]] inline void DeviceQuads(FacingQuadsFrame& f, const VnVParticleBatchStreams& rOut, uint32_t uiV)
{
    const uint32_t uiStride = rOut.uiStride;
    uint8_t* pVertex = rOut.pDevice + static_cast<size_t>(uiStride) * uiV;
    const uint32_t uiColourAt = rOut.uiColourAt;
    const uint32_t uiUvAt = rOut.uiUvAt;
    const uint32_t uiOffsetAt = uiUvAt + 8 * (rOut.uiUvCount - 1);
    const uint32_t uiTileSets = rOut.uiUvCount - 1;
    const __m128 vXyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    auto at = [ uiStride, &pVertex ](uint32_t k, uint32_t uiOffset) __attribute__((always_inline))
    {
        return reinterpret_cast<float*>(pVertex + static_cast<size_t>(uiStride) * k + uiOffset);
    };
    // bPlain as below: no normals to write and one set of tile coordinates.
    auto write = [&](auto plainTag) __attribute__((always_inline))
    {
        constexpr bool bPlain = decltype(plainTag)::value;
        // One particle's vertices at pVertex, its corner offsets given.
        auto vertices = [&](uint32_t i, __m128 vOffsets01, __m128 vOffsets23) __attribute__((always_inline))
        {
            const __m128 vCentre = _mm_loadu_ps(&f.pPos[i].x);
            f.vLo = _mm_min_ps(vCentre, f.vLo);
            f.vHi = _mm_max_ps(vCentre, f.vHi);
            const __m128 vAt = _mm_and_ps(vCentre, vXyz);
            const __m128 t = _mm_loadu_ps(&f.pTile[i].x);
            const __m128 t0 = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 1, 2)); // z, y, x, y
            const __m128 t1 = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 0, 3, 2)); // z, w, x, w
            const int iColour = _mm_cvtsi128_si32(PackColourFour(f.pColour[i]));
#pragma GCC unroll 4
            for (uint32_t k = 0; k < 4; ++k) {
                _mm_storeu_ps(at(k, 0), vAt);
                std::memcpy(at(k, uiColourAt), &iColour, 4);
            }
            for (uint32_t s = 0; s < (bPlain ? 1u : uiTileSets); ++s) {
                _mm_storel_pi(reinterpret_cast<__m64*>(at(0, uiUvAt + 8 * s)), t0);
                _mm_storeh_pi(reinterpret_cast<__m64*>(at(1, uiUvAt + 8 * s)), t0);
                _mm_storel_pi(reinterpret_cast<__m64*>(at(2, uiUvAt + 8 * s)), t1);
                _mm_storeh_pi(reinterpret_cast<__m64*>(at(3, uiUvAt + 8 * s)), t1);
            }
            _mm_storel_pi(reinterpret_cast<__m64*>(at(0, uiOffsetAt)), vOffsets01);
            _mm_storeh_pi(reinterpret_cast<__m64*>(at(1, uiOffsetAt)), vOffsets01);
            _mm_storel_pi(reinterpret_cast<__m64*>(at(2, uiOffsetAt)), vOffsets23);
            _mm_storeh_pi(reinterpret_cast<__m64*>(at(3, uiOffsetAt)), vOffsets23);
            if (bPlain || !f.bWriteNormals) {
                // unchanged since the last frame
            } else if (f.bLit) {
                VnVector4 aLit[4];
                LitCornerNormals(f, i, aLit);
                for (uint32_t k = 0; k < 4; ++k) std::memcpy(at(k, 16), &aLit[k], 16);
            } else {
                for (uint32_t k = 0; k < 4; ++k) std::memcpy(at(k, 16), &f.aCorner[k], 16);
            }
        };
        uint32_t i = f.uiFrom;
        // In the AVX encoding two particles' offsets at a time, in eight
        // lanes (as the writer into streams below does them).
        if constexpr (bWide) {
            for (; i + 1 < f.uiTo; i += 2) {
                __m128 vFirst01, vFirst23, vSecond01, vSecond23;
                OffsetsPair(f.pM + i, f.vOx8, f.vOy8, f.vReach, vFirst01, vFirst23, vSecond01, vSecond23);
                vertices(i, vFirst01, vFirst23);
                pVertex += 4 * static_cast<size_t>(uiStride);
                vertices(i + 1, vSecond01, vSecond23);
                pVertex += 4 * static_cast<size_t>(uiStride);
            }
        }
        for (; i < f.uiTo; ++i) {
            __m128 vOffsets01, vOffsets23;
            Offsets(_mm_loadu_ps(&f.pM[i].x), f.vOx, f.vOy, f.vReach, vOffsets01, vOffsets23);
            vertices(i, vOffsets01, vOffsets23);
            pVertex += 4 * static_cast<size_t>(uiStride);
        }
    };
    if (!f.bWriteNormals && uiTileSets == 1)
        write(std::true_type{});
    else
        write(std::false_type{});
}

// The quads into the batch's streams, one kind of frame: bStream, the
// vertices go past the caches; bPlain, the common frame, known to the loop: no
// normals to write and one set of tile coordinates; bKeep (only with bPlain):
// the coordinates hold the first particle's tile already and are not written
// (should a particle have a tile of its own, all are written after the loop);
// bKnown (only with bKeep): every particle has that tile; none is read.
// Answers the tiles' differences from the first particle's.
template <bool bWide, bool bStream, bool bPlain, bool bKeep, bool bKnown>
[[gnu::always_inline]] inline __m128i StreamQuads(FacingQuadsFrame& f, const VnVParticleBatchStreams& rOut,
                                                  uint32_t uiV)
{
    // The output streams as locals: the stores below cannot move them.
    VnVector4* const pPositions = rOut.pPositions;
    VnVector4* const pNormals = rOut.pNormals;
    uint32_t* const pColours = rOut.pColours;
    const uint32_t uiTileSets = rOut.uiUvCount > 1 ? rOut.uiUvCount - 1 : 0;
    float* apTiles[8];
    for (uint32_t k = 0; k < uiTileSets; ++k) apTiles[k] = rOut.apUvs[k];
    // Every particle's tile is told from the first one's, bit for bit (its
    // four words as integers: -0 is not 0, and a NaN is itself); the
    // differences are gathered here.
    const __m128i vFirstTile = uiTileSets && f.uiFrom < f.uiTo
                                   ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(&f.pTile[f.uiFrom].x))
                                   : __m128i{};
    __m128i vTileDiff = _mm_setzero_si128();
    auto put = [](float* p, __m128 v) __attribute__((always_inline))
    {
        if constexpr (bStream)
            _mm_stream_ps(p, v);
        else
            _mm_storeu_ps(p, v);
    };
    // The corner offsets of one particle.
    auto offsets = [&](uint32_t i, uint32_t uiV) __attribute__((always_inline))
    {
        __m128 vOffsets01, vOffsets23;
        Offsets(_mm_loadu_ps(&f.pM[i].x), f.vOx, f.vOy, f.vReach, vOffsets01, vOffsets23);
        put(f.pOffsets + 2 * uiV, vOffsets01);
        put(f.pOffsets + 2 * uiV + 4, vOffsets23);
    };
    // The same for two particles at once, in eight lanes (one AVX run of
    // each step instead of two), each lane's steps as above; the reach
    // takes the first particle's offsets before the second's.
    auto offsetsPair = [&](uint32_t i, uint32_t uiV) __attribute__((always_inline))
    {
        __m128 vFirst01, vFirst23, vSecond01, vSecond23;
        OffsetsPair(f.pM + i, f.vOx8, f.vOy8, f.vReach, vFirst01, vFirst23, vSecond01, vSecond23);
        put(f.pOffsets + 2 * uiV, vFirst01);
        put(f.pOffsets + 2 * uiV + 4, vFirst23);
        put(f.pOffsets + 2 * uiV + 8, vSecond01);
        put(f.pOffsets + 2 * uiV + 12, vSecond23);
    };
    // One particle's tile t into its quad's coordinate sets.
    auto tiles = [&](__m128 t, uint32_t uiV) __attribute__((always_inline))
    {
        const __m128 t0 = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 0, 1, 2)); // z, y, x, y
        const __m128 t1 = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 0, 3, 2)); // z, w, x, w
        put(apTiles[0] + 2 * uiV, t0);
        put(apTiles[0] + 2 * uiV + 4, t1);
        for (uint32_t k = 1; !bPlain && k < uiTileSets; ++k) {
            float* pu = apTiles[k] + 2 * uiV;
            put(pu, t0);
            put(pu + 4, t1);
        }
    };
    // The rest of one particle: tile, centre, normals and colour (its
    // word in every lane of vColours).
    auto rest = [&](uint32_t i, uint32_t uiV, __m128i vColours) __attribute__((always_inline))
    {
        if (!bKnown && (bPlain || uiTileSets)) {
            const __m128 t = _mm_loadu_ps(&f.pTile[i].x);
            vTileDiff = _mm_or_si128(vTileDiff, _mm_xor_si128(_mm_castps_si128(t), vFirstTile));
            if (!bKeep) tiles(t, uiV);
        }
        const __m128 at = _mm_loadu_ps(&f.pPos[i].x);
        f.vLo = _mm_min_ps(at, f.vLo);
        f.vHi = _mm_max_ps(at, f.vHi);
        float* pp = &pPositions[uiV].x;
        for (int k = 0; k < 4; ++k) put(pp + 4 * k, at);
        VnVector4* pn = pNormals + uiV;
        if (bPlain || !f.bWriteNormals) {
            // unchanged since the last frame
        } else if (f.bLit) {
            LitCornerNormals(f, i, pn);
        } else {
            pn[0] = f.aCorner[0];
            pn[1] = f.aCorner[1];
            pn[2] = f.aCorner[2];
            pn[3] = f.aCorner[3];
        }
        if constexpr (bStream)
            _mm_stream_si128(reinterpret_cast<__m128i*>(pColours + uiV), vColours);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pColours + uiV), vColours);
    };
    uint32_t i = f.uiFrom;
    if constexpr (bWide) {
        for (; i + 1 < f.uiTo; i += 2, uiV += 8) {
            offsetsPair(i, uiV);
            __m128i vFirst, vSecond;
            PackColourPair(f.pColour + i, vFirst, vSecond);
            rest(i, uiV, vFirst);
            rest(i + 1, uiV + 4, vSecond);
        }
    }
    for (; i < f.uiTo; ++i, uiV += 4) {
        offsets(i, uiV);
        rest(i, uiV, PackColourFour(f.pColour[i]));
    }
    if (bKeep && _mm_movemask_epi8(_mm_cmpeq_epi32(vTileDiff, _mm_setzero_si128())) != 0xFFFF) {
        uiV -= 4 * (f.uiTo - f.uiFrom);
        for (i = f.uiFrom; i < f.uiTo; ++i, uiV += 4) tiles(_mm_loadu_ps(&f.pTile[i].x), uiV);
    }
    return vTileDiff;
}

// The four corner normals of unlit camera-facing quads: U - R - 0.2 F,
// U + R - 0.2 F, -U - R - 0.2 F and -U + R - 0.2 F, each normalised (bFixed:
// over x, y and z, and only when longer than the float epsilon).
inline void CornerNormals(const VnVParticleCamera& rCamera, bool bFixed, VnVector4 aCorner[4])
{
    const VnVector4& R = rCamera.vRight;
    const VnVector4& U = rCamera.vUp;
    const VnVector4 F = rCamera.vForward * 0.2f;
    aCorner[0] = U - R - F;
    aCorner[1] = U + R - F;
    aCorner[2] = -U - R - F;
    aCorner[3] = -U + R - F;
    for (int k = 0; k < 4; ++k) {
        VnVector4& c = aCorner[k];
        if (bFixed) {
            c.w = 0.0f;
            c = VnVParticleNormalised(c);
        } else {
            c = Normalise4(c);
        }
    }
}

// What the update leaves out of the quads it writes itself, for particles
// [uiFrom, uiTo) of a block starting at uiFrom: the corner normals of those
// up to uiNormalsTo (bNormals), and the tiles of all of them unless the
// batch holds the first one's tile for them already (bKeep) and it is known
// to be everyone's (bKnown). Answers whether every particle has the first
// one's tile, bit for bit.
bool QuadTilesAndNormals(const VParticleStyleSimulator& rSim, const VnVParticleBatchStreams& rOut, uint32_t uiFrom,
                         uint32_t uiNormalsTo, uint32_t uiTo, const VnVParticleCamera& rCamera, bool bNormals,
                         bool bKeep, bool bKnown)
{
    if (bNormals) {
        VnVector4 aCorner[4];
        CornerNormals(rCamera, false, aCorner);
        VnVector4* pn = rOut.pNormals;
        for (uint32_t i = uiFrom; i < uiNormalsTo; ++i, pn += 4)
            for (int k = 0; k < 4; ++k) pn[k] = aCorner[k];
    }
    const uint32_t uiTileSets = rOut.uiUvCount > 1 ? rOut.uiUvCount - 1 : 0;
    if (uiTileSets == 0 || uiFrom >= uiTo) return false;
    if (bKeep && bKnown) return true;
    const VnVector4* pTile = rSim.Stream(VP_STREAM_TEXTILE);
    bool bAlike = true;
    for (uint32_t i = uiFrom + 1; i < uiTo && bAlike; ++i)
        bAlike = std::memcmp(&pTile[i], &pTile[uiFrom], sizeof(VnVector4)) == 0;
    if (bKeep && bAlike) return true;
    for (uint32_t i = uiFrom; i < uiTo; ++i) {
        const VnVector4& t = pTile[i];
        // Vertex 0 (u1, v0), 1 (u0, v0), 2 (u1, v1), 3 (u0, v1).
        const float afCorners[8] = {t.z, t.y, t.x, t.y, t.z, t.w, t.x, t.w};
        for (uint32_t k = 0; k < uiTileSets; ++k)
            std::memcpy(rOut.apUvs[k] + 8 * static_cast<size_t>(i - uiFrom), afCorners, sizeof afCorners);
    }
    return bAlike;
}

// The camera-facing quads of particles [uiFrom, uiTo) of a simulator.
template <bool bWide>
inline void FacingQuads(const VParticleStyleSimulator& rSim, VnVParticleBatchStreams& rOut, uint32_t uiV,
                        uint32_t uiFrom, uint32_t uiTo, const VnVParticleCamera& rCamera, bool bLit, bool bFixedNormals,
                        bool bWriteNormals, bool bKeepTiles, bool bTilesKnown)
{
    FacingQuadsFrame f;
    f.pPos = rSim.Stream(VP_STREAM_POSITION);
    f.pM = rSim.Stream(VP_STREAM_SCRATCH_A);
    const VnVector4 o = rSim.GetPivot();
    f.pTile = rSim.Stream(VP_STREAM_TEXTILE);
    f.pColour = rSim.Stream(VP_STREAM_COLOUR);
    f.R = rCamera.vRight;
    f.U = rCamera.vUp;
    f.F = rCamera.vForward * 0.2f;
    VnVector4 aCorner[4];
    CornerNormals(rCamera, bFixedNormals, aCorner);
    f.aCorner = aCorner;
    f.pOffsets = rOut.apUvs[rOut.uiUvCount - 1];
    // The pivot in every lane, for one particle's offsets or two's.
    f.vOx = _mm_set1_ps(o.x);
    f.vOy = _mm_set1_ps(o.y);
    f.vOx8 = VnFloat8{o.x, o.x, o.x, o.x, o.x, o.x, o.x, o.x};
    f.vOy8 = VnFloat8{o.y, o.y, o.y, o.y, o.y, o.y, o.y, o.y};
    // The box of the centres and the reach of the offsets, for the batch's view test.
    f.vLo = _mm_loadu_ps(rOut.afLo);
    f.vHi = _mm_loadu_ps(rOut.afHi);
    f.vReach = _mm_loadu_ps(rOut.afReach);
    f.uiFrom = uiFrom;
    f.uiTo = uiTo;
    f.bLit = bLit;
    f.bWriteNormals = bWriteNormals;
    if (rOut.pDevice) {
        DeviceQuads<bWide>(f, rOut, uiV);
    } else {
        const uint32_t uiTileSets = rOut.uiUvCount > 1 ? rOut.uiUvCount - 1 : 0;
        // The vertices go to memory past the caches when every stream allows it
        // (16-byte aligned): a frame's vertices are far more than the caches
        // hold, and a store that misses would first read the line it fills.
        bool bAligned = (reinterpret_cast<uintptr_t>(rOut.pPositions) | reinterpret_cast<uintptr_t>(rOut.pColours) |
                         reinterpret_cast<uintptr_t>(f.pOffsets)) %
                            16 ==
                        0;
        for (uint32_t k = 0; k < uiTileSets; ++k)
            bAligned = bAligned && reinterpret_cast<uintptr_t>(rOut.apUvs[k]) % 16 == 0;
        const bool bPlain = !bWriteNormals && uiTileSets == 1;
        __m128i vTileDiff;
        if (bAligned && bPlain && bKeepTiles && bTilesKnown)
            vTileDiff = StreamQuads<bWide, true, true, true, true>(f, rOut, uiV);
        else if (bAligned && bPlain && bKeepTiles)
            vTileDiff = StreamQuads<bWide, true, true, true, false>(f, rOut, uiV);
        else if (bAligned && bPlain)
            vTileDiff = StreamQuads<bWide, true, true, false, false>(f, rOut, uiV);
        else if (bAligned)
            vTileDiff = StreamQuads<bWide, true, false, false, false>(f, rOut, uiV);
        else
            vTileDiff = StreamQuads<bWide, false, false, false, false>(f, rOut, uiV);
        if (bAligned) _mm_sfence();
        // With bTilesKnown no tile was read: vTileDiff stayed 0, and they are alike.
        rOut.bTilesAlike = uiTileSets && _mm_movemask_epi8(_mm_cmpeq_epi32(vTileDiff, _mm_setzero_si128())) == 0xFFFF;
    }
    _mm_storeu_ps(rOut.afLo, f.vLo);
    _mm_storeu_ps(rOut.afHi, f.vHi);
    _mm_storeu_ps(rOut.afReach, f.vReach);
    rOut.bBox = true;
}

void FacingQuadsNarrow(const VParticleStyleSimulator& rSim, VnVParticleBatchStreams& rOut, uint32_t uiV,
                       uint32_t uiFrom, uint32_t uiTo, const VnVParticleCamera& rCamera, bool bLit, bool bFixedNormals,
                       bool bWriteNormals, bool bKeepTiles, bool bTilesKnown)
{
    FacingQuads<false>(rSim, rOut, uiV, uiFrom, uiTo, rCamera, bLit, bFixedNormals, bWriteNormals, bKeepTiles,
                       bTilesKnown);
}

[[gnu::flatten, gnu::target("avx")]] void FacingQuadsWide(const VParticleStyleSimulator& rSim,
                                                          VnVParticleBatchStreams& rOut, uint32_t uiV, uint32_t uiFrom,
                                                          uint32_t uiTo, const VnVParticleCamera& rCamera, bool bLit,
                                                          bool bFixedNormals, bool bWriteNormals, bool bKeepTiles,
                                                          bool bTilesKnown)
{
    FacingQuads<true>(rSim, rOut, uiV, uiFrom, uiTo, rCamera, bLit, bFixedNormals, bWriteNormals, bKeepTiles,
                      bTilesKnown);
}

} // namespace VnVParticleBufferArea

void VParticleStyleSimulator::WriteFacingQuads(VnVParticleBatchStreams& rOut, uint32_t uiV, uint32_t uiFrom,
                                               uint32_t uiTo, const VnVParticleCamera& rCamera, bool bLit,
                                               bool bFixedNormals, bool bWriteNormals, bool bKeepTiles,
                                               bool bTilesKnown)
{
    using namespace VnVParticleBufferArea;
    (WideKernels() ? FacingQuadsWide : FacingQuadsNarrow)(*this, rOut, uiV, uiFrom, uiTo, rCamera, bLit, bFixedNormals,
                                                          bWriteNormals, bKeepTiles, bTilesKnown);
}

void VParticleStyleSimulator::WriteOrientedQuads(VnVParticleBatchStreams& rOut, uint32_t uiV, uint32_t uiFrom,
                                                 uint32_t uiTo)
{
    const VnVector4* pPos = Stream(VP_STREAM_POSITION);
    const VnVector4* pM = Stream(VP_STREAM_SCRATCH_A);
    const VnVector4 o = GetPivot();
    const VnVector4* pTile = Stream(VP_STREAM_TEXTILE);
    const VnVector4* pColour = Stream(VP_STREAM_COLOUR);
    const VnVector4* pA = Stream(VP_STREAM_AXIS_U);
    const VnVector4* pB = Stream(VP_STREAM_AXIS_V);
    const VnVector4* pN = Stream(VP_STREAM_NORMAL);
    if (!pA || !pB || !pN) return;
    for (uint32_t i = uiFrom; i < uiTo; ++i, uiV += 4) {
        const VnVector4& m = pM[i];
        const VnVector4 ua = pA[i] * m.x + pB[i] * m.y;
        const VnVector4 va = pA[i] * m.z + pB[i] * m.w;
        const VnVector4 w = ua * o.x + va * o.y;
        VnVector4 centre = pPos[i] + w;
        VnVector4* pp = rOut.pPositions + uiV;
        pp[0] = centre + ua + va;
        pp[1] = centre - ua + va;
        pp[2] = centre + ua - va;
        pp[3] = centre - ua - va;
        for (int k = 0; k < 4; ++k) pp[k].w = 0.0f;
        VnVector4* pn = rOut.pNormals + uiV;
        pn[0] = pn[1] = pn[2] = pn[3] = pN[i];
        const VnVector4& t = pTile[i];
        for (uint32_t k = 0; k + 1 < rOut.uiUvCount || (k == 0 && rOut.uiUvCount == 1); ++k) {
            float* pu = rOut.apUvs[k] + 2 * uiV;
            pu[0] = t.z;
            pu[1] = t.y;
            pu[2] = t.x;
            pu[3] = t.y;
            pu[4] = t.z;
            pu[5] = t.w;
            pu[6] = t.x;
            pu[7] = t.w;
        }
        const uint32_t c = VnColour::FromUnit(pColour[i]);
        uint32_t* pcol = rOut.pColours + uiV;
        pcol[0] = pcol[1] = pcol[2] = pcol[3] = c;
    }
}

void VParticleStyleSimulator::RestoreQuads()
{
    using namespace VnVParticleBufferArea;
    const uint32_t n = std::min(m_uiQuadsInVertices, m_Streams.m_uiCount);
    m_uiQuadsInVertices = 0;
    const VnVector4* pPos = Stream(VP_STREAM_POSITION);
    const VnVector4* pScale = Stream(VP_STREAM_SCALE);
    VnVector4* pQuad = Stream(VP_STREAM_SCRATCH_A);
    if (!pPos || !pScale || !pQuad) return;
    // As the update's last pass: (cos a sx, -sin a sx, sin a sy, cos a sy).
    const float fTurnOffset = GetPivot().w;
    for (uint32_t i = 0; i < n; ++i) {
        float fSin;
        float fCos;
        SinCosTurns(pPos[i].w + fTurnOffset, fSin, fCos);
        const float sx = pScale[i].x;
        const float sy = pScale[i].y;
        pQuad[i] = VnVector4(fCos * sx, -fSin * sx, fSin * sy, fCos * sy);
    }
}

bool VParticleStyleSimulator::TakeOffer(VnVParticleBufferedEntityBatch& rPool, uint32_t n)
{
    const uint32_t uiBlocks = (n + VN_VPARTICLE_BATCH_PARTICLES - 1) / VN_VPARTICLE_BATCH_PARTICLES;
    if (uiBlocks == 0 || m_uiOfferedFirst + uiBlocks > rPool.GetCount()) return false;
    m_QuadBatches.resize(uiBlocks);
    for (uint32_t k = 0; k < uiBlocks; ++k) {
        VnVParticleBatchStreams& rStreams = m_QuadBatches[k];
        rStreams = VnVParticleBatchStreams();
        const uint32_t uiBatch = m_uiOfferedFirst + k;
        if (!rPool.GetStreams(uiBatch, rStreams) || rPool.HasDeviceVertices(uiBatch)) return false;
        // The update writes past the caches, 16 bytes at a time.
        const uintptr_t uiAddresses = reinterpret_cast<uintptr_t>(rStreams.pPositions) |
                                      reinterpret_cast<uintptr_t>(rStreams.pColours) |
                                      reinterpret_cast<uintptr_t>(rStreams.apUvs[rStreams.uiUvCount - 1]);
        if (uiAddresses % 16 != 0) return false;
    }
    return true;
}

uint32_t VParticleStyleSimulator::QuadsWrittenFor(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch)
{
    const uint32_t n = m_uiQuadsInVertices;
    if (n == 0) return 0;
    const uint32_t uiBlocks = (n + VN_VPARTICLE_BATCH_PARTICLES - 1) / VN_VPARTICLE_BATCH_PARTICLES;
    bool bHeld = m_uiQuadsFirstBatch == uiFirstBatch && n <= m_Streams.m_uiCount && uiBlocks <= m_QuadBatches.size();
    for (uint32_t k = 0; bHeld && k < uiBlocks; ++k) {
        const VnVParticleBatchStreams& rWritten = m_QuadBatches[k];
        VnVParticleBatchStreams now;
        bHeld = rPool.GetStreams(uiFirstBatch + k, now) && now.pPositions == rWritten.pPositions &&
                now.pNormals == rWritten.pNormals && now.pColours == rWritten.pColours &&
                now.uiUvCount == rWritten.uiUvCount;
        for (uint32_t s = 0; bHeld && s < now.uiUvCount; ++s) bHeld = now.apUvs[s] == rWritten.apUvs[s];
    }
    if (bHeld) return n;
    // The particles moved to other batches (a set before this one grew), or
    // the batches were made anew: every quad is written from the stream.
    RestoreQuads();
    return 0;
}

uint32_t VParticleStyleSimulator::WriteBlocks(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch,
                                              uint32_t uiRenderList, const VnVParticleCamera& rCamera, bool bOriented)
{
    const uint32_t uiCount = m_Streams.m_uiCount;
    if (uiCount == 0) return 0;
    const uint32_t uiBlocks = (uiCount + VN_VPARTICLE_BATCH_PARTICLES - 1) / VN_VPARTICLE_BATCH_PARTICLES;
    // Lit quads turn their normals with each particle's rotation.
    const bool bLit = m_pBuffer && m_pBuffer->IsLit();
    // Three loops over the blocks. A batch entity's lookups (definition,
    // mesh, stream table, device buffer) miss the caches once a block's
    // vertices have streamed through them; made block by block between the
    // writes, each waited on its misses in turn. So: every block's streams
    // and device buffer looked up first (one short loop, whose misses
    // overlap), then the vertices written with no lookup between blocks, then
    // every batch finished (counts, box, shown).
    const VnVector4* pTile = Stream(VP_STREAM_TEXTILE);
    // Particles [0, uiQuads) had their quads written by the update, but for
    // tiles and normals (lit normals turn with each particle: never so).
    uint32_t uiQuads = 0;
    if (bOriented || bLit)
        RestoreQuads();
    else
        uiQuads = QuadsWrittenFor(rPool, uiFirstBatch);
    m_Written.resize(uiBlocks);
    for (uint32_t k = 0; k < uiBlocks; ++k) {
        WrittenBlock& rBlock = m_Written[k];
        if (k * VN_VPARTICLE_BATCH_PARTICLES < uiQuads) {
            // Its streams as the update found them, with the box and reach of what went in.
            rBlock.streams = m_QuadBatches[k];
            rBlock.bWritten = true;
            rBlock.bDevice = false;
            continue;
        }
        rBlock.streams = VnVParticleBatchStreams();
        // A block without streams is neither written nor finished.
        rBlock.bWritten = rPool.GetStreams(uiFirstBatch + k, rBlock.streams);
        rBlock.bDevice = rBlock.bWritten && !bOriented && rPool.HasDeviceVertices(uiFirstBatch + k);
    }
    for (uint32_t k = 0; k < uiBlocks; ++k) {
        const uint32_t uiFrom = k * VN_VPARTICLE_BATCH_PARTICLES;
        const uint32_t uiTo = std::min(uiCount, uiFrom + VN_VPARTICLE_BATCH_PARTICLES);
        WrittenBlock& rBlock = m_Written[k];
        VnVParticleBatchStreams& out = rBlock.streams;
        if (!rBlock.bWritten) continue;
        const uint32_t uiBatch = uiFirstBatch + k;
        if (bOriented) {
            WriteOrientedQuads(out, 0, uiFrom, uiTo);
            rPool.SetTilesWritten(uiBatch, false, VnVector4(0, 0, 0, 0), 0, out);
        } else if (uiFrom < uiQuads) {
            // The update wrote [uiFrom, uiMid); the rest of the block, from
            // the stream, after it (whole tiles written for the block above).
            const uint32_t n = uiTo - uiFrom;
            const uint32_t uiMid = std::min(uiTo, uiQuads);
            const bool bWrite = !rPool.NormalsCurrent(uiBatch, rCamera, 0, n, false);
            const bool bKeep = rPool.TilesCurrent(uiBatch, pTile[uiFrom], n, out);
            const bool bAlike = VnVParticleBufferArea::QuadTilesAndNormals(*this, out, uiFrom, uiMid, uiTo, rCamera,
                                                                           bWrite, bKeep, m_bTilesAlike);
            if (uiMid < uiTo)
                WriteFacingQuads(out, 4 * (uiMid - uiFrom), uiMid, uiTo, rCamera, false, false, bWrite, true, true);
            out.bTilesAlike = bAlike;
            rPool.SetNormalsWritten(uiBatch, rCamera, 0, n, false);
            rPool.SetTilesWritten(uiBatch, bAlike, pTile[uiFrom], n, out);
        } else {
            // Facing quads go straight into the device buffer once the entity has one.
            const bool bDevice = rBlock.bDevice && rPool.LockVertices(uiBatch, uiTo - uiFrom, out);
            const bool bWrite = bLit || !rPool.NormalsCurrent(uiBatch, rCamera, 0, uiTo - uiFrom, bDevice);
            // Into the streams, where the entity holds the first particle's
            // tile for as many quads, only particles with tiles of their own
            // have their tile coordinates written: in the common case (one
            // tile for the whole style) none, a fifth of the bytes written.
            const bool bKeep = !bDevice && rPool.TilesCurrent(uiBatch, pTile[uiFrom], uiTo - uiFrom, out);
            WriteFacingQuads(out, 0, uiFrom, uiTo, rCamera, bLit, false, bWrite, bKeep, m_bTilesAlike);
            rPool.UnlockVertices(uiBatch, out);
            if (!bLit) rPool.SetNormalsWritten(uiBatch, rCamera, 0, uiTo - uiFrom, bDevice);
            if (!bDevice) rPool.SetTilesWritten(uiBatch, out.bTilesAlike, pTile[uiFrom], uiTo - uiFrom, out);
        }
    }
    for (uint32_t k = 0; k < uiBlocks; ++k) {
        if (!m_Written[k].bWritten) continue;
        const uint32_t uiFrom = k * VN_VPARTICLE_BATCH_PARTICLES;
        const uint32_t uiTo = std::min(uiCount, uiFrom + VN_VPARTICLE_BATCH_PARTICLES);
        rPool.FinishBatch(uiFirstBatch + k, uiTo - uiFrom, uiRenderList, &m_Written[k].streams);
    }
    return uiBlocks;
}

uint32_t VParticleStyleSimulatorStandard::WriteVertices(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch,
                                                        uint32_t uiRenderList, const VnVParticleCamera& rCamera)
{
    return WriteBlocks(rPool, uiFirstBatch, uiRenderList, rCamera, false);
}

uint32_t VParticleStyleSimulator3D::WriteVertices(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch,
                                                  uint32_t uiRenderList, const VnVParticleCamera& rCamera)
{
    return WriteBlocks(rPool, uiFirstBatch, uiRenderList, rCamera, true);
}

uint32_t VParticleStyleSimulatorFixed::WriteVertices(VnVParticleBufferedEntityBatch& rPool, uint32_t uiFirstBatch,
                                                     uint32_t uiRenderList, const VnVParticleCamera& rCamera)
{
    const uint32_t uiCount = m_Streams.m_uiCount;
    VnVParticleBatchStreams out;
    if (uiCount == 0 || !rPool.GetStreams(uiFirstBatch, out)) return 0;
    const uint32_t uiCursor = std::min(m_uiRingCursor, uiCount);
    // Newest first: from the ring cursor to the end, then from 0 to the cursor.
    // The ring's tiles are written every frame.
    rPool.SetTilesWritten(uiFirstBatch, false, VnVector4(0, 0, 0, 0), 0, out);
    if (m_bOriented) {
        WriteOrientedQuads(out, 0, uiCursor, uiCount);
        WriteOrientedQuads(out, 4 * (uiCount - uiCursor), 0, uiCursor);
    } else {
        const bool bDevice = rPool.LockVertices(uiFirstBatch, uiCount, out);
        const bool bWrite = !rPool.NormalsCurrent(uiFirstBatch, rCamera, 1, uiCount, bDevice);
        WriteFacingQuads(out, 0, uiCursor, uiCount, rCamera, false, true, bWrite, false);
        WriteFacingQuads(out, 4 * (uiCount - uiCursor), 0, uiCursor, rCamera, false, true, bWrite, false);
        rPool.UnlockVertices(uiFirstBatch, out);
        rPool.SetNormalsWritten(uiFirstBatch, rCamera, 1, uiCount, bDevice);
    }
    rPool.FinishBatch(uiFirstBatch, uiCount, uiRenderList, &out);
    return 1;
}

// ---------------------------------------------------------------------------
// Render buffers

VParticleRenderBuffer::~VParticleRenderBuffer()
{
    if (m_pSystem) Unregister();
}

uint32_t VParticleRenderBuffer::GetTotalCount() const
{
    uint32_t uiTotal = 0;
    for (const auto& p : m_Simulators) uiTotal += p->GetCount();
    return uiTotal;
}

uint32_t VParticleRenderBuffer::GetCount(uint32_t uiSet) const
{
    const VParticleStyleSimulator* p = GetSimulator(uiSet);
    return p ? p->GetCount() : 0;
}

uint32_t VParticleRenderBuffer::Allocate(uint32_t uiSet, uint32_t n, uint32_t* puiFirst)
{
    VParticleStyleSimulator* p = GetSimulator(uiSet);
    if (!p) return 0;
    const uint32_t uiLast = p->Allocate(n, puiFirst);
    m_Batches.GrowFor(GetTotalCount());
    return uiLast;
}

void VParticleRenderBuffer::Remove(uint32_t uiSet, uint32_t uiIndex)
{
    if (VParticleStyleSimulator* p = GetSimulator(uiSet)) p->Remove(uiIndex);
}

void VParticleRenderBuffer::ApplyForce(VnSgVParticleForceBase* pForce, float fDt)
{
    for (auto& p : m_Simulators) p->ApplyForce(pForce, fDt);
}

void VParticleRenderBuffer::SetMaterial(VnNodeBase* pMaterial)
{
    m_pMaterial = pMaterial;
    const VnVParticleBufferClass eClass = GetClass();
    m_Batches.SetFacingQuads(eClass == VN_VPARTICLE_CLASS_STANDARD || eClass == VN_VPARTICLE_CLASS_FIXED);
    m_Batches.SetMaterial(pMaterial);
}

int VParticleRenderBuffer::Register(VnSgVParticleSystemNode* pSystem, VnNodeBase* pMaterial)
{
    m_pSystem = pSystem;
    SetMaterial(pMaterial);
    if (VnVParticleManager* pManager = VnVParticleManager::GetInstance()) pManager->AddRenderBuffer(this);
    m_Batches.SetParent(pSystem);
    return 1;
}

void VParticleRenderBuffer::Unregister()
{
    for (auto& p : m_Simulators) {
        for (VnSgVParticleStyleBase* pStyle : p->m_BoundStyles) pStyle->OnRenderBufferLost();
        p->Release();
    }
    m_Simulators.clear();
    m_Batches.Release();
    m_Batches.SetMaterial(nullptr);
    m_pMaterial.Release();
    if (VnVParticleManager* pManager = VnVParticleManager::GetInstance()) pManager->RemoveRenderBuffer(this);
    m_pSystem = nullptr;
}

int VParticleRenderBuffer::Reset()
{
    for (auto& p : m_Simulators) p->Clear();
    m_Batches.Release();
    return 1;
}

void VParticleRenderBuffer::Reserve(uint32_t n)
{
    for (auto& p : m_Simulators) {
        if (!p->IsFixed()) {
            p->Clear();
            if (p->GetCapacity() < n) p->m_Streams.EnsureRoom(n);
        }
    }
    m_Batches.GrowTo(n / VN_VPARTICLE_BATCH_PARTICLES + 1);
}

int32_t VParticleRenderBuffer::BindStyle(VnSgVParticleStyleBase* pStyle)
{
    VnDefNode* pKey = pStyle->GetDefinition();
    int32_t iFound = -1;
    for (uint32_t i = 0; i < m_Simulators.size(); ++i) {
        if (m_Simulators[i]->m_pDefinition == pKey) iFound = static_cast<int32_t>(i);
        const auto& bound = m_Simulators[i]->m_BoundStyles;
        if (std::find(bound.begin(), bound.end(), pStyle) != bound.end()) return static_cast<int32_t>(i);
    }
    if (iFound >= 0) {
        m_Simulators[iFound]->m_BoundStyles.push_back(pStyle);
        return iFound;
    }
    std::unique_ptr<VParticleStyleSimulator> simulator = CreateSimulator();
    simulator->m_pDefinition = pKey;
    simulator->m_pBuffer = this;
    simulator->m_BoundStyles.push_back(pStyle);
    simulator->CreateStreams();
    m_Simulators.push_back(std::move(simulator));
    return static_cast<int32_t>(m_Simulators.size() - 1);
}

void VParticleRenderBuffer::UnbindStyle(VnSgVParticleStyleBase* pStyle)
{
    for (auto& p : m_Simulators) {
        auto& bound = p->m_BoundStyles;
        auto it = std::find(bound.begin(), bound.end(), pStyle);
        if (it != bound.end()) {
            *it = bound.back();
            bound.pop_back();
            return;
        }
    }
}

bool VParticleRenderBuffer::IsLit() const
{
    const VnDefVParticleSystemNode* pDef = m_pSystem ? m_pSystem->GetSystemDefinition() : nullptr;
    return pDef && pDef->LitParticles;
}

void VParticleRenderBuffer::PushSystemSwitches()
{
    VnDefVParticleSystemNode* pDef = m_pSystem ? m_pSystem->GetSystemDefinition() : nullptr;
    if (!pDef) return;
    m_Batches.SetLit(pDef->LitParticles);
    m_Batches.SetPLSLit(pDef->PLSLitParticles);
    m_Batches.SetBloom(pDef->BloomParticles);
    m_Batches.SetGlow(pDef->GlowParticles);
    m_Batches.SetAccumulate(pDef->AccumulateParticles);
}

void VParticleRenderBuffer::Simulate(float fDt)
{
    using namespace VnVParticleBufferArea;
    m_Batches.HideAll();
    uint32_t uiNeeded = 0;
    const bool bBounds = m_pSystem && (m_pSystem->CullRender || m_pSystem->CullUpdate);
    // Drawn since the last simulation: most likely drawn after this one too,
    // so the camera-facing sets may write their quads while they update.
    const bool bOffer = m_bDrawn && GetClass() == VN_VPARTICLE_CLASS_STANDARD && !IsLit();
    m_bDrawn = false;
    for (auto& p : m_Simulators) {
        p->m_bWantBounds = bBounds;
        // The batches a set fills start where the sets before it end.
        if (bOffer) p->OfferBatches(&m_Batches, uiNeeded);
        p->Simulate(fDt);
        uiNeeded += (p->GetCount() + VN_VPARTICLE_BATCH_PARTICLES - 1) / VN_VPARTICLE_BATCH_PARTICLES;
    }
    if (m_Batches.GetCount() < uiNeeded) {
        m_Batches.GrowTo(uiNeeded);
        PushSystemSwitches();
    }
    if (!bBounds) return;
    const bool bSystemSpace = m_pSystem->IsSystemSpace();
    for (auto& p : m_Simulators) {
        // A set whose simulation did not run this frame (dt 0) has no fresh box.
        if (p->GetCount() == 0 || !(fDt > 0.0f)) continue;
        VnVector4 lo = p->m_vBoundsMin;
        VnVector4 hi = p->m_vBoundsMax;
        if (bSystemSpace) {
            const VnMatrix44& w = m_pSystem->GetUpdateWorldMatrix();
            auto rotate = [&w](const VnVector4& v) {
                return VnVector4(v.x * w.vRowX.x + v.y * w.vRowY.x + v.z * w.vRowZ.x,
                                 v.x * w.vRowX.y + v.y * w.vRowY.y + v.z * w.vRowZ.y,
                                 v.x * w.vRowX.z + v.y * w.vRowY.z + v.z * w.vRowZ.z, 0.0f);
            };
            const VnVector4 a = rotate(lo);
            const VnVector4 b = rotate(hi);
            lo = VnVector4(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f);
            hi = VnVector4(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f);
        }
        m_pSystem->MergeBounds(lo, hi);
    }
}

void VParticleRenderBuffer::BuildVerticesWith(const VnVParticleCamera& rCamera)
{
    m_bDrawn = true;
    PushSystemSwitches();
    VnDefVParticleSystemNode* pDef = m_pSystem ? m_pSystem->GetSystemDefinition() : nullptr;
    if (pDef) m_Batches.SetSystemSpace(pDef->SystemSpace);
    const uint32_t uiList =
        pDef && pDef->RenderListOverride > 0 ? static_cast<uint32_t>(pDef->RenderListOverride - 1) : 0;
    uint32_t uiFirst = 0;
    for (auto& p : m_Simulators) uiFirst += p->WriteVertices(m_Batches, uiFirst, uiList, rCamera);
}

void VParticleRenderBuffer::BuildVertices()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    if (pWindow && (pWindow->GetFlags() & VN_WF_SHADOW_MAP)) return;
    VnVParticleCamera camera;
    VnVParticleActiveCamera(camera);
    BuildVerticesWith(camera);
}

void VParticleRenderBuffer::DebugRender()
{
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    if (!pDebug) return;
    // Particles of a system in its own space sit at local positions: the debug
    // manager carries them into the world for the time of the drawing.
    const bool bSystemSpace = m_pSystem && m_pSystem->IsSystemSpace();
    if (bSystemSpace) pDebug->SetTransform(m_pSystem->GetUpdateWorldMatrix());
    uint32_t uiDrawn = 0;
    const bool b3D = GetClass() == VN_VPARTICLE_CLASS_3D;
    for (auto& p : m_Simulators) {
        const uint32_t n = p->GetCount();
        const VnVector4* pPos = p->Stream(VP_STREAM_POSITION);
        const VnVector4* pColour = p->Stream(VP_STREAM_COLOUR);
        // The 3D class draws up to the limit in each set, the others up to it over all sets.
        const uint32_t uiLimit = b3D ? std::min(n, VnVParticleBufferArea::kDebugLimit)
                                     : std::min(n, VnVParticleBufferArea::kDebugLimit - uiDrawn);
        for (uint32_t i = 0; i < uiLimit; ++i) {
            const uint32_t c = VnColour::FromUnit(VnVector4(pColour[i].x, pColour[i].y, pColour[i].z, 1.0f));
            const VnVector4 at(pPos[i].x, pPos[i].y, pPos[i].z, 0.0f);
            if (b3D) {
                // Axis U, axis V and the normal, each shaded from the particle's colour to red, green and blue.
                const VnVector4* apAxes[3] = {p->Stream(VP_STREAM_AXIS_U), p->Stream(VP_STREAM_AXIS_V),
                                              p->Stream(VP_STREAM_NORMAL)};
                static const uint32_t s_auiEnd[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
                for (int k = 0; k < 3; ++k)
                    pDebug->DrawLineColours(
                        c, s_auiEnd[k], at,
                        VnVector4(at.x + apAxes[k][i].x, at.y + apAxes[k][i].y, at.z + apAxes[k][i].z, 0.0f), nullptr);
            } else {
                const float h = 0.1f;
                const VnVector4 aLines[6] = {VnVector4(at.x - h, at.y, at.z, 0), VnVector4(at.x + h, at.y, at.z, 0),
                                             VnVector4(at.x, at.y - h, at.z, 0), VnVector4(at.x, at.y + h, at.z, 0),
                                             VnVector4(at.x, at.y, at.z - h, 0), VnVector4(at.x, at.y, at.z + h, 0)};
                pDebug->DrawLineListColour(c, aLines, 6);
            }
        }
        if (!b3D) uiDrawn += uiLimit;
    }
    if (bSystemSpace) pDebug->ResetTransform();
}
