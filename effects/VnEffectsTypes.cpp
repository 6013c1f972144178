/*
 * Enters the effects manager and the effect node types in the type registry, each with its
 * registered parent, a four-character class id and the address of the manager's instance pointer.
 * Most effects come as a pair, a VnDef definition followed by its VnSg instance. The ids also tie
 * this list to the menu in VnSfxManager::DeclareAttributes, which builds its commands from the
 * same characters, so an id changed here has to change there as well.
 */
#include "effects/VnEffectsTypes.h"

#include "core/object/VnTypeRecord.h"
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

void VnRegisterEffectsTypes()
{
    // The guard lets a second call return before a row is added, so no type is registered twice.
    if (!VnTypeRecord::BeginLibraryRegistration("effects")) return;
    // The rows take the address of the static pointer and not its value, so registration can run
    // while no manager exists yet.
    VnManagerBase** ppSfx = &VnSfxManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnSfxManager, VnManagerBase, "VMSX", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefFilterOverlay, VnDefNode, "VFOD", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgFilterOverlay, VnSgNode, "VFOI", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefFilter, VnDefNode, "VXFD", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgFilter, VnSgNode, "VXFI", ppSfx, 0);
    // This definition and VnDefSfxFlare at the end are the only ones here without an instance type
    // of their own.
    VN_ADD_NODE_TYPE(VnDefFilterColour, VnDefNode, "VXFC", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefBloomFilter, VnDefNode, "VXBF", ppSfx, 0);
    // Many pairs, like VXBF and VXBf, differ only in the case of the last letter, so ids must be
    // kept and compared with their case.
    VN_ADD_NODE_TYPE(VnSgBloomFilter, VnSgNode, "VXBf", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefFilterHSV, VnDefNode, "VFHD", ppSfx, 0);
    // The HSV filter shares the overlay's user values; its registered parent is the plain instance node.
    VN_ADD_NODE_TYPE(VnSgFilterHSV, VnSgNode, "VFHI", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefAccumulate, VnDefNode, "VACD", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgAccumulate, VnSgNode, "VACI", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefBloom, VnDefNode, "VXBB", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgBloom, VnSgNode, "VXBb", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefGammaCorrection, VnDefNode, "VXGI", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgGammaCorrection, VnSgNode, "VXGi", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefHDR, VnDefNode, "VXHF", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgHDR, VnSgNode, "VXHf", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefGodRays, VnDefNode, "VGOF", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgGodRays, VnSgNode, "VGOf", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefOutputScaler, VnDefNode, "VOSD", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgOutputScaler, VnSgNode, "VOSI", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefAdaptiveGlare, VnDefNode, "VXGF", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgAdaptiveGlare, VnSgNode, "VXGf", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxHeatHaze, VnDefNode, "VXHH", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxHeatHaze, VnSgNode, "VXHh", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefDOF, VnDefNode, "VDOD", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgDOF, VnSgNode, "VDOI", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefMotionBlur, VnDefNode, "VXMB", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgMotionBlur, VnSgNode, "VXMb", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefGlow, VnDefNode, "VGLD", ppSfx, 0);
    // VnSfxManager::OnInit creates one node of this type through its type record, and goes without
    // a glow node when that record is null.
    VN_ADD_NODE_TYPE(VnSgGlow, VnSgNode, "VGLI", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxLightningNode, VnDefTransformNode, "VXLS", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxLightningNode, VnSgTransformNode, "VXLs", ppSfx, 0);
    // The branched pair is registered under the plain lightning pair, so its parent row has to
    // name those types. The spline pair below has the transform nodes as parents instead and is no
    // kind of VnSgSfxLightningNode in the registry.
    VN_ADD_NODE_TYPE(VnDefSfxBranchedLightningNode, VnDefSfxLightningNode, "VXLB", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxBranchedLightningNode, VnSgSfxLightningNode, "VXLb", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxSplineLightningNode, VnDefTransformNode, "VXLP", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxSplineLightningNode, VnSgTransformNode, "VXLp", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxArcStripNode, VnDefTransformNode, "VXAS", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxArcStripNode, VnSgTransformNode, "VXAs", ppSfx, 0);
    // The cylinder is the one pair registered under the render nodes; the strip, swoosh and tracer
    // pairs have the transform nodes as parents.
    VN_ADD_NODE_TYPE(VnDefSfxArcCylinderNode, VnDefRenderNode, "VXSC", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxArcCylinderNode, VnSgRenderNode, "VXSc", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxSwoosh, VnDefTransformNode, "VXSW", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxSwoosh, VnSgTransformNode, "VXSw", ppSfx, 0);
    // The placer, like the lens flare further down, has plain nodes as parents although the menu
    // lists both under World Fx, so neither is registered as a transform node.
    VN_ADD_NODE_TYPE(VnDefSfxPlacer, VnDefNode, "VXPP", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxPlacer, VnSgNode, "VXPp", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefProjectionPaintNode, VnDefNode, "VPPN", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgProjectionPaintNode, VnSgNode, "VPPn", ppSfx, 0);
    // The splasher is our own driver of projection paint: a paint node that splashes by itself.
    VN_ADD_NODE_TYPE(VnDefSfxPaintSplasher, VnDefNode, "VXPS", ppSfx, 0);
    // Only the instance is registered under projection paint. Its definition has VnDefNode as
    // parent, so the registry does not relate it to VnDefProjectionPaintNode.
    VN_ADD_NODE_TYPE(VnSgSfxPaintSplasher, VnSgProjectionPaintNode, "VXPs", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxScreenFlash, VnDefNode, "VXSF", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxScreenFlash, VnSgNode, "VXSf", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxTV, VnDefNode, "VXTV", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxTV, VnSgNode, "VXTv", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxTracer, VnDefTransformNode, "VXTR", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxTracer, VnSgTransformNode, "VXTr", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxSplineTracer, VnDefTransformNode, "VXST", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxSplineTracer, VnSgTransformNode, "VXSt", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefFollowSplineNode, VnDefTransformNode, "VXFS", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgFollowSplineNode, VnSgTransformNode, "VXFs", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxFountain, VnDefTransformNode, "VXFT", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxFountain, VnSgTransformNode, "VXFt", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnDefSfxLensFlare, VnDefNode, "VXLF", ppSfx, 0);
    VN_ADD_NODE_TYPE(VnSgSfxLensFlare, VnSgNode, "VXLf", ppSfx, 0);
    // VXFL and VXLF differ only in the order of their letters: VXFL is VnDefSfxFlare, VXLF the
    // lens flare above.
    VN_ADD_NODE_TYPE(VnDefSfxFlare, VnDefNode, "VXFL", ppSfx, 0);
}
