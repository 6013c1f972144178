#include "effects/world/VnSfxBolt.h"

#include <algorithm>
#include <cmath>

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
VnVector4 Cross(const VnVector4& a, const VnVector4& b)
{
    return VnVector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
float Dot(const VnVector4& a, const VnVector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// (rand() mod 2000) / 1000 - 1: -1.0 to 0.999.
float UnitRandom() { return static_cast<float>(VnCrtRand() % 2000) / 1000.0f - 1.0f; }
// (rand() mod 200 - 100) / 100: -1.00 to 0.99.
float JitterRandom() { return static_cast<float>(VnCrtRand() % 200 - 100) / 100.0f; }

uint32_t PackChannel(float f)
{
    const float x = f * 255.0f;
    if (!(x > 0.0f)) return 0;
    return x >= 255.0f ? 255u : static_cast<uint32_t>(x);
}
} // namespace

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
    m_aSide.assign(n - 1, VnVector4(0, 0, 0, 0));
    m_bInitialised = true;
    return !bHeld;
}

void VnSfxBolt::Generate(const VnVector4& start, const VnVector4& end, float fDrift)
{
    const size_t n = m_aPoints.size();
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        m_aPoints[i] = VnVector4(start.x * (1.0f - t) + end.x * t, start.y * (1.0f - t) + end.y * t,
                                 start.z * (1.0f - t) + end.z * t, 0.0f);
    }
    for (uint32_t uiLevel = 0; uiLevel < m_uiIterations; ++uiLevel) {
        const uint32_t uiSegments = VnSfxPow3(uiLevel);
        const float fScale = fDrift / static_cast<float>(uiSegments);
        const uint32_t uiSpan = VnSfxPow3(m_uiIterations - uiLevel);
        const uint32_t uiStep = VnSfxPow3(m_uiIterations - uiLevel - 1);
        for (uint32_t k = 0; k < uiSegments; ++k) {
            const size_t a = static_cast<size_t>(k) * uiSpan;
            const VnVector4 A = m_aPoints[a];
            const VnVector4 B = m_aPoints[a + 3 * uiStep];
            const float r1 = UnitRandom(), r2 = UnitRandom(), r3 = UnitRandom();
            const float r4 = UnitRandom(), r5 = UnitRandom(), r6 = UnitRandom();
            m_aPoints[a + uiStep] =
                VnVector4(0.66f * A.x + 0.34f * B.x + fScale * r1, 0.66f * A.y + 0.34f * B.y + fScale * r2,
                          0.66f * A.z + 0.34f * B.z + fScale * r3, 0.0f);
            m_aPoints[a + 2 * uiStep] =
                VnVector4(0.34f * A.x + 0.66f * B.x + fScale * r4, 0.34f * A.y + 0.66f * B.y + fScale * r5,
                          0.34f * A.z + 0.66f * B.z + fScale * r6, 0.0f);
        }
    }
    Rejitter();
}

void VnSfxBolt::Rejitter()
{
    const size_t n = std::min(m_aJittered.size(), m_aPoints.size());
    for (size_t i = 0; i < n; ++i) {
        const float q1 = JitterRandom(), q2 = JitterRandom(), q3 = JitterRandom();
        const VnVector4& p = m_aPoints[i];
        m_aJittered[i] = VnVector4(p.x + m_fJitter * q1, p.y + m_fJitter * q2, p.z + m_fJitter * q3, 0.0f);
    }
}

void VnSfxBolt::SetColourGradient(const VnVector4& cs, const VnVector4& ce, bool bMirror)
{
    const size_t n = m_auiColours.size();
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
        VnVector4 from = cs, to = ce;
        float f;
        if (!bMirror) {
            f = static_cast<float>(i) / static_cast<float>(n);
        } else if (i <= n / 2) {
            f = static_cast<float>(2 * i) / static_cast<float>(n);
        } else {
            f = static_cast<float>(2 * i - n) / static_cast<float>(n);
            from = ce;
            to = cs;
        }
        const VnVector4 c(from.x * (1.0f - f) + to.x * f, from.y * (1.0f - f) + to.y * f,
                          from.z * (1.0f - f) + to.z * f, from.w * (1.0f - f) + to.w * f);
        m_auiColours[i] =
            (PackChannel(c.w) << 24) | (PackChannel(c.x) << 16) | (PackChannel(c.y) << 8) | PackChannel(c.z);
    }
    // The first point dimmer and more transparent.
    m_auiColours[0] = (m_auiColours[0] >> 1) & 0x7F7F7F7Fu;
}

// Sampling interpolates between the two points around t along the whole bolt, so that t = 1 gives the end
// point (the weight t - i / n, below 1 / n, would keep every sample by its lower point and give the origin at 1).
VnVector4 VnSfxBolt::SamplePoint(float t) const
{
    const size_t n = m_aPoints.size();
    if (n == 0) return VnVector4(0, 0, 0, 0);
    if (n == 1) return m_aPoints[0];
    if (!(t > 0.0f)) t = 0.0f; // NaN too
    if (t > 1.0f) t = 1.0f;
    const float fAt = t * static_cast<float>(n - 1);
    size_t i = static_cast<size_t>(fAt);
    if (i > n - 2) i = n - 2;
    const float w = fAt - static_cast<float>(i);
    const VnVector4& a = m_aPoints[i];
    const VnVector4& b = m_aPoints[i + 1];
    return VnVector4(a.x * (1.0f - w) + b.x * w, a.y * (1.0f - w) + b.y * w, a.z * (1.0f - w) + b.z * w, 0.0f);
}

uint32_t VnSfxBolt::SampleColour(float t) const
{
    const size_t n = m_auiColours.size();
    if (n == 0) return 0;
    if (n == 1) return m_auiColours[0];
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float fAt = t * static_cast<float>(n - 1);
    size_t i = static_cast<size_t>(fAt);
    if (i > n - 2) i = n - 2;
    const float w = fAt - static_cast<float>(i);
    uint32_t uiOut = 0;
    for (int uiShift = 0; uiShift < 32; uiShift += 8) {
        const float a = static_cast<float>((m_auiColours[i] >> uiShift) & 0xFFu);
        const float b = static_cast<float>((m_auiColours[i + 1] >> uiShift) & 0xFFu);
        const uint32_t c = static_cast<uint32_t>(b * w) + static_cast<uint32_t>(a * (1.0f - w));
        uiOut |= std::min(c, 255u) << uiShift;
    }
    return uiOut;
}

void VnSfxBolt::BuildStrip(const VnMatrix44& cameraWorld, VnAabb* pBounds)
{
    const size_t n = m_aJittered.size();
    if (!m_bInitialised || n < 2 || m_aStrip.size() < 2 * n) return;
    const VnVector4 C(cameraWorld.vTran.x, cameraWorld.vTran.y, cameraWorld.vTran.z, 0.0f);
    const float T = m_fThickness;
    const std::vector<VnVector4>& q = m_aJittered;
    {
        const VnVector4 v = Normalised(Sub(C, q[0]));
        const VnVector4 d = Normalised(Sub(q[1], q[0]));
        const VnVector4 s = Scale(Cross(d, v), T);
        m_aStrip[0] = Add(q[0], s);
        m_aStrip[1] = Sub(q[0], s);
    }
    {
        const VnVector4 v = Normalised(Sub(C, q[n - 1]));
        const VnVector4 d = Normalised(Sub(q[n - 1], q[n - 2]));
        const VnVector4 s = Scale(Cross(d, v), T);
        m_aStrip[2 * n - 2] = Add(q[n - 1], s);
        m_aStrip[2 * n - 1] = Sub(q[n - 1], s);
    }
    // Each segment's side, the cross of its direction and the direction to the camera from its first point,
    // is shared by the two points it joins.
    m_aSide.resize(n - 1);
    for (size_t j = 0; j + 1 < n; ++j) m_aSide[j] = Cross(Normalised(Sub(q[j + 1], q[j])), Normalised(Sub(C, q[j])));
    for (size_t j = 1; j + 1 < n; ++j) {
        const VnVector4& c0 = m_aSide[j - 1];
        const VnVector4& c1 = m_aSide[j];
        const VnVector4 m = Normalised(Scale(Add(c0, c1), 0.5f));
        const float k = Dot(c0, m);
        float w = k > 0.05f ? T / k : T;
        w = std::min(w, 1.5f * T);
        m_aStrip[2 * j] = Add(q[j], Scale(m, w));
        m_aStrip[2 * j + 1] = Sub(q[j], Scale(m, w));
    }
    if (pBounds) {
        VnVector4 lo(1000000.0f, 1000000.0f, 1000000.0f, 0.0f), hi(-1000000.0f, -1000000.0f, -1000000.0f, 0.0f);
        for (size_t i = 0; i < 2 * n; ++i) {
            const VnVector4& p = m_aStrip[i];
            lo = VnVector4(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 0.0f);
            hi = VnVector4(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 0.0f);
        }
        pBounds->m_vMin = pBounds->m_vMin2 = lo;
        pBounds->m_vMax = pBounds->m_vMax2 = hi;
    }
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
    m_aSide.clear();
    m_aSide.shrink_to_fit();
    m_bInitialised = false;
    m_uiIterations = 0;
    m_fJitter = 0.0f;
    m_fThickness = 0.0f;
}
