// The branches of a branched lightning: a tree of smaller bolts forking off
// the main bolt, level by level. Each level is three times thinner, less
// jagged and calmer than its parent and shorter by the length multiplier; its
// colours start with the parent's colour where it forks. Laid out level by
// level: the first level's branches first, then the second level's, and so on.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths/VnVector4.h"
#include "effects/world/VnSfxBolt.h"

// Upper limit of the tree's size: BranchesPerBeam and BranchLevels multiply quickly.
inline constexpr uint32_t VN_SFX_MAX_BRANCHES = 4096;

struct VnSfxBranchSettings
{
    uint32_t uiPerBeam = 3;
    uint32_t uiLevels = 3;
    float fLengthMultiplier = 0.33f;
    float fOrientMultiplier = 0.25f;
    bool bOrientToParent = false; // allows ground strikes
    bool bFadeBranches = false;
    float fMinGroundStrikeDist = 0.0f;
    // From the lightning definition and instance.
    uint32_t uiIterations = 3;
    float fThickness = 1.0f;
    float fJitter = 0.0f;
    float fDrift = 0.0f;
    VnVector4 startColour{1, 1, 1, 1};
    VnVector4 endColour{1, 1, 1, 1};
    bool bMirrorColours = true;
    VnVector4 startPoint{0, 0, 0, 0}; // the instance's StartPoint and EndPoint as stored
    VnVector4 endPoint{0, 0, 0, 0};
};

// The sum over n = 1 to levels of perBeam^n; 0 without levels. Held to VN_SFX_MAX_BRANCHES + 1 once past it.
uint32_t VnSfxBranchCount(uint32_t uiPerBeam, uint32_t uiLevels);

class VnSfxBranches
{
public:
    // Sizes and prepares the branches; nothing (no branches) when levels, the count, iterations or
    // per-beam is 0. False when the tree would pass VN_SFX_MAX_BRANCHES: it is then left without branches.
    bool Init(const VnSfxBranchSettings& s);
    // New branches off the main bolt. False when the settings now ask for more branches than were sized:
    // the owner then resets, initialises and strikes again.
    bool Generate(const VnSfxBolt& mainBolt, const VnSfxBranchSettings& s);
    // Renews every branch's jittered copy.
    void Rejitter();
    void Clear() { m_aBranches.clear(); }

    std::vector<VnSfxBolt> m_aBranches;
    std::vector<uint8_t> m_abGroundStrike; // per branch, from the last Generate
};
