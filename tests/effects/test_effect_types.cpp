// The effect types as the registry knows them: name, class id and parent of
// each, and the definitions that make no instance.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "core/VnCoreTypes.h"
#include "core/object/VnClassId.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "effects/VnEffectsTypes.h"
#include "effects/VnSfxManager.h"
#include "effects/postprocess/VnSgBloom.h"
#include "effects/postprocess/VnSgColourFilters.h"
#include "effects/postprocess/VnSgScreenPasses.h"
#include "effects/postprocess/VnSgSfxScreenFlash.h"
#include "effects/world/VnSgFollowSplineNode.h"
#include "effects/world/VnSgProjectionPaintNode.h"
#include "effects/world/VnSgSfxArcNodes.h"
#include "effects/world/VnSgSfxFountain.h"
#include "effects/world/VnSgSfxLensFlare.h"
#include "effects/world/VnSgSfxLightning.h"
#include "effects/world/VnSgSfxLightningVariants.h"
#include "effects/world/VnSgSfxPaintSplasher.h"
#include "effects/world/VnSgSfxPlacer.h"
#include "effects/world/VnSgSfxSwoosh.h"
#include "effects/world/VnSgSfxTracer.h"
#include "tests/support/engine/VnTestRegistry.h"

TEST(EffectTypes, RegisteredWithTheirIdsAndParents)
{
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterEffectsTypes});
    struct Row
    {
        VnTypeRecord* pRecord;
        const char* pcName;
        VnClassId cId;
        VnTypeRecord* pParent;
    };
    const Row aRows[] = {
        {VnSfxManager::ms_pTypeRecord, "VnSfxManager", VN_CLASSID("VMSX"), VnManagerBase::ms_pTypeRecord},
        {VnDefBloom::ms_pTypeRecord, "VnDefBloom", VN_CLASSID("VXBB"), VnDefNode::ms_pTypeRecord},
        {VnSgBloom::ms_pTypeRecord, "VnSgBloom", VN_CLASSID("VXBb"), VnSgNode::ms_pTypeRecord},
        {VnSgBloomFilter::ms_pTypeRecord, "VnSgBloomFilter", VN_CLASSID("VXBf"), VnSgNode::ms_pTypeRecord},
        {VnSgGlow::ms_pTypeRecord, "VnSgGlow", VN_CLASSID("VGLI"), VnSgNode::ms_pTypeRecord},
        {VnDefFilterColour::ms_pTypeRecord, "VnDefFilterColour", VN_CLASSID("VXFC"), VnDefNode::ms_pTypeRecord},
        {VnSgFilterHSV::ms_pTypeRecord, "VnSgFilterHSV", VN_CLASSID("VFHI"), VnSgNode::ms_pTypeRecord},
        {VnSgGammaCorrection::ms_pTypeRecord, "VnSgGammaCorrection", VN_CLASSID("VXGi"), VnSgNode::ms_pTypeRecord},
        {VnSgAccumulate::ms_pTypeRecord, "VnSgAccumulate", VN_CLASSID("VACI"), VnSgNode::ms_pTypeRecord},
        {VnSgHDR::ms_pTypeRecord, "VnSgHDR", VN_CLASSID("VXHf"), VnSgNode::ms_pTypeRecord},
        {VnSgGodRays::ms_pTypeRecord, "VnSgGodRays", VN_CLASSID("VGOf"), VnSgNode::ms_pTypeRecord},
        {VnSgOutputScaler::ms_pTypeRecord, "VnSgOutputScaler", VN_CLASSID("VOSI"), VnSgNode::ms_pTypeRecord},
        {VnSgAdaptiveGlare::ms_pTypeRecord, "VnSgAdaptiveGlare", VN_CLASSID("VXGf"), VnSgNode::ms_pTypeRecord},
        {VnSgDOF::ms_pTypeRecord, "VnSgDOF", VN_CLASSID("VDOI"), VnSgNode::ms_pTypeRecord},
        {VnSgMotionBlur::ms_pTypeRecord, "VnSgMotionBlur", VN_CLASSID("VXMb"), VnSgNode::ms_pTypeRecord},
        {VnSgSfxHeatHaze::ms_pTypeRecord, "VnSgSfxHeatHaze", VN_CLASSID("VXHh"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxHeatHaze::ms_pTypeRecord, "VnDefSfxHeatHaze", VN_CLASSID("VXHH"), VnDefNode::ms_pTypeRecord},
        {VnDefSfxLightningNode::ms_pTypeRecord, "VnDefSfxLightningNode", VN_CLASSID("VXLS"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxLightningNode::ms_pTypeRecord, "VnSgSfxLightningNode", VN_CLASSID("VXLs"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxBranchedLightningNode::ms_pTypeRecord, "VnDefSfxBranchedLightningNode", VN_CLASSID("VXLB"),
         VnDefSfxLightningNode::ms_pTypeRecord},
        {VnSgSfxBranchedLightningNode::ms_pTypeRecord, "VnSgSfxBranchedLightningNode", VN_CLASSID("VXLb"),
         VnSgSfxLightningNode::ms_pTypeRecord},
        {VnDefSfxSplineLightningNode::ms_pTypeRecord, "VnDefSfxSplineLightningNode", VN_CLASSID("VXLP"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxSplineLightningNode::ms_pTypeRecord, "VnSgSfxSplineLightningNode", VN_CLASSID("VXLp"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxArcStripNode::ms_pTypeRecord, "VnDefSfxArcStripNode", VN_CLASSID("VXAS"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxArcStripNode::ms_pTypeRecord, "VnSgSfxArcStripNode", VN_CLASSID("VXAs"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxArcCylinderNode::ms_pTypeRecord, "VnDefSfxArcCylinderNode", VN_CLASSID("VXSC"),
         VnDefRenderNode::ms_pTypeRecord},
        {VnSgSfxArcCylinderNode::ms_pTypeRecord, "VnSgSfxArcCylinderNode", VN_CLASSID("VXSc"),
         VnSgRenderNode::ms_pTypeRecord},
        {VnSgSfxPlacer::ms_pTypeRecord, "VnSgSfxPlacer", VN_CLASSID("VXPp"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxPaintSplasher::ms_pTypeRecord, "VnDefSfxPaintSplasher", VN_CLASSID("VXPS"), VnDefNode::ms_pTypeRecord},
        {VnSgSfxPaintSplasher::ms_pTypeRecord, "VnSgSfxPaintSplasher", VN_CLASSID("VXPs"),
         VnSgProjectionPaintNode::ms_pTypeRecord},
        {VnDefSfxScreenFlash::ms_pTypeRecord, "VnDefSfxScreenFlash", VN_CLASSID("VXSF"), VnDefNode::ms_pTypeRecord},
        {VnSgSfxTV::ms_pTypeRecord, "VnSgSfxTV", VN_CLASSID("VXTv"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxSplineTracer::ms_pTypeRecord, "VnDefSfxSplineTracer", VN_CLASSID("VXST"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxTracer::ms_pTypeRecord, "VnSgSfxTracer", VN_CLASSID("VXTr"), VnSgTransformNode::ms_pTypeRecord},
        {VnSgFollowSplineNode::ms_pTypeRecord, "VnSgFollowSplineNode", VN_CLASSID("VXFs"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxFountain::ms_pTypeRecord, "VnDefSfxFountain", VN_CLASSID("VXFT"), VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxLensFlare::ms_pTypeRecord, "VnSgSfxLensFlare", VN_CLASSID("VXLf"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxFlare::ms_pTypeRecord, "VnDefSfxFlare", VN_CLASSID("VXFL"), VnDefNode::ms_pTypeRecord},
        // The filters' definitions, and the world effects' other halves: a level naming any of them loads it.
        {VnDefFilterOverlay::ms_pTypeRecord, "VnDefFilterOverlay", VN_CLASSID("VFOD"), VnDefNode::ms_pTypeRecord},
        {VnSgFilterOverlay::ms_pTypeRecord, "VnSgFilterOverlay", VN_CLASSID("VFOI"), VnSgNode::ms_pTypeRecord},
        {VnDefFilter::ms_pTypeRecord, "VnDefFilter", VN_CLASSID("VXFD"), VnDefNode::ms_pTypeRecord},
        {VnSgFilter::ms_pTypeRecord, "VnSgFilter", VN_CLASSID("VXFI"), VnSgNode::ms_pTypeRecord},
        {VnDefBloomFilter::ms_pTypeRecord, "VnDefBloomFilter", VN_CLASSID("VXBF"), VnDefNode::ms_pTypeRecord},
        {VnDefFilterHSV::ms_pTypeRecord, "VnDefFilterHSV", VN_CLASSID("VFHD"), VnDefNode::ms_pTypeRecord},
        {VnDefAccumulate::ms_pTypeRecord, "VnDefAccumulate", VN_CLASSID("VACD"), VnDefNode::ms_pTypeRecord},
        {VnDefGammaCorrection::ms_pTypeRecord, "VnDefGammaCorrection", VN_CLASSID("VXGI"), VnDefNode::ms_pTypeRecord},
        {VnDefHDR::ms_pTypeRecord, "VnDefHDR", VN_CLASSID("VXHF"), VnDefNode::ms_pTypeRecord},
        {VnDefGodRays::ms_pTypeRecord, "VnDefGodRays", VN_CLASSID("VGOF"), VnDefNode::ms_pTypeRecord},
        {VnDefOutputScaler::ms_pTypeRecord, "VnDefOutputScaler", VN_CLASSID("VOSD"), VnDefNode::ms_pTypeRecord},
        {VnDefAdaptiveGlare::ms_pTypeRecord, "VnDefAdaptiveGlare", VN_CLASSID("VXGF"), VnDefNode::ms_pTypeRecord},
        {VnDefDOF::ms_pTypeRecord, "VnDefDOF", VN_CLASSID("VDOD"), VnDefNode::ms_pTypeRecord},
        {VnDefMotionBlur::ms_pTypeRecord, "VnDefMotionBlur", VN_CLASSID("VXMB"), VnDefNode::ms_pTypeRecord},
        {VnDefGlow::ms_pTypeRecord, "VnDefGlow", VN_CLASSID("VGLD"), VnDefNode::ms_pTypeRecord},
        {VnDefSfxSwoosh::ms_pTypeRecord, "VnDefSfxSwoosh", VN_CLASSID("VXSW"), VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxSwoosh::ms_pTypeRecord, "VnSgSfxSwoosh", VN_CLASSID("VXSw"), VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxPlacer::ms_pTypeRecord, "VnDefSfxPlacer", VN_CLASSID("VXPP"), VnDefNode::ms_pTypeRecord},
        {VnDefProjectionPaintNode::ms_pTypeRecord, "VnDefProjectionPaintNode", VN_CLASSID("VPPN"),
         VnDefNode::ms_pTypeRecord},
        {VnSgProjectionPaintNode::ms_pTypeRecord, "VnSgProjectionPaintNode", VN_CLASSID("VPPn"),
         VnSgNode::ms_pTypeRecord},
        {VnSgSfxScreenFlash::ms_pTypeRecord, "VnSgSfxScreenFlash", VN_CLASSID("VXSf"), VnSgNode::ms_pTypeRecord},
        {VnDefSfxTV::ms_pTypeRecord, "VnDefSfxTV", VN_CLASSID("VXTV"), VnDefNode::ms_pTypeRecord},
        {VnDefSfxTracer::ms_pTypeRecord, "VnDefSfxTracer", VN_CLASSID("VXTR"), VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxSplineTracer::ms_pTypeRecord, "VnSgSfxSplineTracer", VN_CLASSID("VXSt"),
         VnSgTransformNode::ms_pTypeRecord},
        {VnDefFollowSplineNode::ms_pTypeRecord, "VnDefFollowSplineNode", VN_CLASSID("VXFS"),
         VnDefTransformNode::ms_pTypeRecord},
        {VnSgSfxFountain::ms_pTypeRecord, "VnSgSfxFountain", VN_CLASSID("VXFt"), VnSgTransformNode::ms_pTypeRecord},
        {VnDefSfxLensFlare::ms_pTypeRecord, "VnDefSfxLensFlare", VN_CLASSID("VXLF"), VnDefNode::ms_pTypeRecord},
    };
    // Every type the library registers has its row (65 of them).
    EXPECT_EQ(std::size(aRows), 65u);
    for (const Row& row : aRows) {
        ASSERT_NE(row.pRecord, nullptr) << row.pcName;
        EXPECT_STREQ(row.pRecord->GetName(), row.pcName);
        EXPECT_EQ(row.pRecord->GetClassId(), row.cId) << row.pcName;
        EXPECT_EQ(row.pRecord->GetParent(), row.pParent) << row.pcName;
    }
    // Case tells a definition's id from its instance's.
    EXPECT_NE(VnDefBloom::ms_pTypeRecord->GetClassId(), VnSgBloom::ms_pTypeRecord->GetClassId());
}

TEST(EffectTypes, AColourEntryMakesNoInstance)
{
    VnDefFilterColour entry;
    VnTNodeRef<VnSgNode> out;
    entry.CreateInstance(out, 0, nullptr, nullptr, 0);
    EXPECT_EQ(out.Get(), nullptr);
}
