/*
 * Grows a tree of smaller bolts off a main bolt in two stages. Init checks the size against the
 * limit and fixes each level's detail, thickness and jitter; Generate then gives the branches
 * paths and colours for one strike. Both walk one flat array level by level, so a parent stands
 * before its children and already has its new path and colours when they sample it. The main bolt
 * therefore needs its own path and colours before Generate.
 */
#include "effects/world/VnSfxBranches.h"

#include <cmath>

#include "core/log/VnLog.h"
#include "core/maths/VnCrtRandom.h"
#include "effects/world/VnSfxArcs.h"

namespace
{
// Gives uiPerBeam to the power uiLevel + 1: 3 per beam at level 1 gives 9. Leaving at the first
// product past the limit keeps r well inside 64 bits, so it can't wrap.
uint32_t BranchLevelCount(uint32_t uiPerBeam, uint32_t uiLevel)
{
    uint64_t r = 1;
    for (uint32_t i = 0; i <= uiLevel; ++i) {
        r *= uiPerBeam;
        if (r > VN_SFX_MAX_BRANCHES) return VN_SFX_MAX_BRANCHES + 1;
    }
    return static_cast<uint32_t>(r);
}

float BranchLevelScale(uint32_t uiLevel) { return 1.0f / static_cast<float>(VnSfxPow3(uiLevel + 1)); }

VnVector4 BranchColourOf(uint32_t c)
{
    return VnVector4(static_cast<float>((c >> 16) & 0xFFu) / 255.0f, static_cast<float>((c >> 8) & 0xFFu) / 255.0f,
                     static_cast<float>(c & 0xFFu) / 255.0f, static_cast<float>(c >> 24) / 255.0f);
}
} // namespace

uint32_t VnSfxBranchCount(uint32_t uiPerBeam, uint32_t uiLevels)
{
    uint64_t uiSum = 0;
    for (uint32_t L = 0; L < uiLevels; ++L) {
        uiSum += BranchLevelCount(uiPerBeam, L);
        if (uiSum > VN_SFX_MAX_BRANCHES) return VN_SFX_MAX_BRANCHES + 1;
        // With 0 per beam the sum stays 0 and the test above can't end the loop, so this bounds it
        // however large uiLevels is.
        if (uiPerBeam <= 1 && L > VN_SFX_MAX_BRANCHES) break;
    }
    return static_cast<uint32_t>(uiSum);
}

bool VnSfxBranches::Init(const VnSfxBranchSettings& s)
{
    const uint32_t uiCount = VnSfxBranchCount(s.uiPerBeam, s.uiLevels);
    if (s.uiLevels == 0 || uiCount == 0 || s.uiIterations == 0 || s.uiPerBeam == 0) {
        m_aBranches.clear();
        return true;
    }
    if (uiCount > VN_SFX_MAX_BRANCHES) {
        VnLog("Lightning: %u branches per beam over %u levels pass the limit of %u branches; no branches", s.uiPerBeam,
              s.uiLevels, VN_SFX_MAX_BRANCHES);
        m_aBranches.clear();
        return false;
    }
    m_aBranches.resize(uiCount);
    m_abGroundStrike.assign(uiCount, 0);
    uint32_t i = 0;
    for (uint32_t L = 0; L < s.uiLevels; ++L) {
        const uint32_t uiLevelCount = BranchLevelCount(s.uiPerBeam, L);
        const float fScale = BranchLevelScale(L);
        for (uint32_t b = 0; b < uiLevelCount && i < uiCount; ++b, ++i) {
            VnSfxBolt& bolt = m_aBranches[i];
            // One iteration fewer per level, but at least 1: a setting of 3 gives 2, 1, 1, so a
            // first-level branch has 3^2 + 1 = 10 points.
            bolt.Init(s.uiIterations > L + 1 ? s.uiIterations - L - 1 : 1);
            bolt.SetColourGradient(s.startColour, s.endColour, false);
            bolt.m_fThickness = s.fThickness * fScale;
            bolt.m_fJitter = s.fJitter * fScale;
        }
    }
    return true;
}

bool VnSfxBranches::Generate(const VnSfxBolt& mainBolt, const VnSfxBranchSettings& s)
{
    if (m_aBranches.empty()) return true;
    const uint32_t pB = s.uiPerBeam;
    if (pB == 0) return true;
    m_abGroundStrike.resize(m_aBranches.size(), 0);
    size_t idx = 0;
    size_t uiLevelStart = 0, uiParentLevelStart = 0;
    for (uint32_t L = 0; L < s.uiLevels; ++L) {
        const uint32_t uiLevelCount = BranchLevelCount(pB, L);
        const float fScale = BranchLevelScale(L);
        for (uint32_t b = 0; b < uiLevelCount; ++b) {
            // Reached when the settings grew since Init; the branches before idx already have new
            // paths by then.
            if (idx >= m_aBranches.size()) return false;
            const VnSfxBolt& parent = L == 0 ? mainBolt : m_aBranches[uiParentLevelStart + b / pB];
            // The middle of the branch's slot, moved by -0.05 to +0.049: 3 per beam centre on 1/6,
            // 1/2 and 5/6. With many per beam t can leave 0 to 1, and the samplers hold it to that
            // range.
            const float t = 0.5f / static_cast<float>(pB) +
                            (1.0f / static_cast<float>(pB)) * static_cast<float>(b % pB) +
                            (static_cast<float>(VnCrtRand() % 100) / 1000.0f - 0.05f);
            const VnVector4 P = parent.SamplePoint(t);
            VnVector4 d(0, 0, 0, 0);
            if (!parent.m_aPoints.empty()) {
                const VnVector4& first = parent.m_aPoints.front();
                const VnVector4& last = parent.m_aPoints.back();
                d = VnVector4(last.x - first.x, last.y - first.y, last.z - first.z, 0.0f);
            }
            const float fSquared = d.x * d.x + d.y * d.y + d.z * d.z;
            // A parent whose ends coincide counts as length 1, so l below is then the bare
            // multiplier.
            float fLength = 1.0f;
            if (fSquared != 0.0f) {
                fLength = std::sqrt(fSquared);
                if (fLength <= 1.1920929e-7f) fLength = 0.0f;
            }
            d = VnSfxNormalised(d);
            VnVector4 r;
            r.x = static_cast<float>(VnCrtRand() % 200) / 100.0f - 1.0f;
            r.y = static_cast<float>(VnCrtRand() % 200) / 100.0f - 1.0f;
            r.z = static_cast<float>(VnCrtRand() % 200) / 100.0f - 1.0f;
            r.w = 0.0f;
            r = VnSfxNormalised(r);
            // The random draw comes last, so it is taken only when the other tests pass; moving it
            // would shift every later draw.
            const bool bGround = s.bOrientToParent && L == 0 && t >= s.fMinGroundStrikeDist && VnCrtRand() % 3 == 0;
            const float l = s.fLengthMultiplier * fLength;
            VnVector4 Q;
            if (bGround) {
                const VnVector4 g = VnSfxNormalised(VnVector4(
                    s.endPoint.x - s.startPoint.x, s.endPoint.y - s.startPoint.y, s.endPoint.z - s.startPoint.z, 0.0f));
                const VnVector4 side = g.Cross3(r);
                Q = VnVector4(s.endPoint.x + l * side.x, s.endPoint.y + l * side.y, s.endPoint.z + l * side.z, 0.0f);
            } else {
                // c is at right angles to the parent, and the multiplier adds a lean along it:
                // 0.25 gives a quarter of d plus c.
                const VnVector4 c = d.Cross3(r);
                VnVector4 v = s.fOrientMultiplier != 0.0f
                                  ? VnVector4(d.x * s.fOrientMultiplier + c.x, d.y * s.fOrientMultiplier + c.y,
                                              d.z * s.fOrientMultiplier + c.z, 0.0f)
                                  : VnVector4(c.x - r.x, c.y - r.y, c.z - r.z, 0.0f);
                v = VnSfxNormalised(v);
                Q = VnVector4(P.x + l * v.x, P.y + l * v.y, P.z + l * v.z, 0.0f);
            }
            VnSfxBolt& branch = m_aBranches[idx];
            branch.Generate(P, Q, s.fDrift * fScale);
            VnVector4 endColour = s.bMirrorColours ? s.startColour : s.endColour;
            // A ground strike keeps its end alpha, so it stays visible down to where it lands.
            if (s.bFadeBranches && !bGround) endColour.w = 0.0f;
            branch.SetColourGradient(BranchColourOf(parent.SampleColour(t)), endColour, false);
            m_abGroundStrike[idx] = bGround ? 1 : 0;
            ++idx;
        }
        // The level just written becomes the parents: with 3 per beam the levels start at 0, 3 and
        // 12, and branch 4 of the second level forks from parent 4 / 3 = 1.
        uiParentLevelStart = uiLevelStart;
        uiLevelStart += uiLevelCount;
    }
    return true;
}

void VnSfxBranches::Rejitter()
{
    for (VnSfxBolt& branch : m_aBranches) branch.Rejitter();
}
