/*
 * Registers the classic particle family with the type system: its manager, its node classes and
 * the renderers that draw each particle kind, and it serves the emitter's menu of particle
 * definitions. Nearly all of it is one start-up call, which asks the type registry for leave,
 * records the classes with bases ahead of derived ones, then refills the renderer list and checks
 * it for gaps. The menu is a constant table that depends on none of that having run. What joins
 * the two halves is the four-letter class id: a menu row names a definition class by the same id
 * under which the class is registered.
 */
#include "particles/classic/VnParticlesClassicTypes.h"

#include <memory>

#include "core/log/VnLog.h"
#include "core/object/VnTypeRecord.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleEmitterNode.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleKindRenderer.h"
#include "particles/classic/VnParticleManager.h"
#include "particles/classic/VnParticleNodes.h"
#include "particles/classic/VnParticleSystemNode.h"
#include "particles/classic/VnParticleVolumes.h"
#include "particles/classic/VnParticleWeather.h"

namespace
{
// Each id must equal, case included, the id of a definition node registered below: "VPPT" here is
// the "VPPT" of VnDefTracerParticleNode, while "VPPt" is its instance node. Nothing ties the two
// at compile time, so a changed id has to be changed in both places. The order is the menu's own
// and differs from the registration order; the base id "VPPD" has no row.
constexpr VnParticleDefMenuRow kDefMenu[] = {
    {"Add Static Particle Def", "VPPS"},
    {"Add Basic Particle Def", "VPPB"},
    {"Add Lit Particle Def", "VPPL"},
    {"Add Tracer Particle Def", "VPPT"},
    {"Add Orientated Particle Def", "VPPO"},
    {"Add Refraction Particle Def", "VPPR"},
    {"Add 2D Basic Particle Def", "VPPW"},
    {"Add 2D Tracer Particle Def", "VPPA"},
    {"Add Basic Single Material Particle Def", "VPPM"},
    {"Add Death Trigger Particle Def", "VPPG"},
};
} // namespace

// The span views the constant table and owns nothing; the table has static storage, so a caller
// may keep the span for as long as the program runs.
std::span<const VnParticleDefMenuRow> VnParticleDefMenu() { return kDefMenu; }

// The order is guard, manager, node types, renderers, gap check. Within the node types a class
// follows its base whenever that base belongs to this family, so a new line goes below the line of
// the class it derives from.
void VnRegisterParticlesClassicTypes()
{
    // When the registry answers false nothing below runs, so the renderer list is not cleared and
    // refilled either.
    if (!VnTypeRecord::BeginLibraryRegistration("particles_classic")) return;
    // The registrations receive the address of the manager's static pointer, not its present
    // value, so they do not depend on what it holds at this moment.
    VnManagerBase** pp = &VnParticleManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnParticleManager, VnManagerBase, "VPAM", pp, 0);
    // Classes come in pairs, a Def node and an Sg node, each deriving from the class of its own
    // side. The ids pair up too: the bases end in D and I, as VPSD and VPSI, and the concrete
    // classes use one letter in upper and lower case, as VPER and VPEr. Ids that differ only by
    // case are therefore different types.
    VN_ADD_NODE_TYPE(VnDefParticleSystemNode, VnDefTransformNode, "VPSD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleSystemNode, VnSgTransformNode, "VPSI", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleEmitterNode, VnDefTransformNode, "VPED", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleEmitterNode, VnSgTransformNode, "VPEI", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleEmitterRingNode, VnDefParticleEmitterNode, "VPER", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleEmitterRingNode, VnSgParticleEmitterNode, "VPEr", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleEmitterExtendedNode, VnDefParticleEmitterNode, "VPEX", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleEmitterExtendedNode, VnSgParticleEmitterNode, "VPEx", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleEmitterSphereNode, VnDefParticleEmitterNode, "VPES", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleEmitterSphereNode, VnSgParticleEmitterNode, "VPEs", pp, 0);
    // The particle nodes hang below the render nodes, whereas the systems, emitters, affectors,
    // volumes and weather nodes have transform nodes at their root.
    VN_ADD_NODE_TYPE(VnDefParticleNodeBase, VnDefRenderNode, "VPPD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleNodeBase, VnSgRenderNode, "VPPI", pp, 0);
    // The particle kinds form a chain and not a flat list: static derives from the particle base,
    // basic from static, and the later kinds from basic or from one of its children. A change to
    // the basic nodes thus reaches all the kinds registered after them.
    VN_ADD_NODE_TYPE(VnDefStaticParticleNode, VnDefParticleNodeBase, "VPPS", pp, 0);
    VN_ADD_NODE_TYPE(VnSgStaticParticleNode, VnSgParticleNodeBase, "VPPs", pp, 0);
    VN_ADD_NODE_TYPE(VnDefBasicParticleNode, VnDefStaticParticleNode, "VPPB", pp, 0);
    VN_ADD_NODE_TYPE(VnSgBasicParticleNode, VnSgStaticParticleNode, "VPPb", pp, 0);
    VN_ADD_NODE_TYPE(VnDefOrientatedParticleNode, VnDefBasicParticleNode, "VPPO", pp, 0);
    VN_ADD_NODE_TYPE(VnSgOrientatedParticleNode, VnSgBasicParticleNode, "VPPo", pp, 0);
    VN_ADD_NODE_TYPE(VnDefLitParticleNode, VnDefBasicParticleNode, "VPPL", pp, 0);
    VN_ADD_NODE_TYPE(VnSgLitParticleNode, VnSgBasicParticleNode, "VPPl", pp, 0);
    VN_ADD_NODE_TYPE(VnDefTracerParticleNode, VnDefBasicParticleNode, "VPPT", pp, 0);
    VN_ADD_NODE_TYPE(VnSgTracerParticleNode, VnSgBasicParticleNode, "VPPt", pp, 0);
    VN_ADD_NODE_TYPE(VnDef2DParticleNode, VnDefBasicParticleNode, "VPPW", pp, 0);
    VN_ADD_NODE_TYPE(VnSg2DParticleNode, VnSgBasicParticleNode, "VPPw", pp, 0);
    // The 2D tracer derives from the tracer and not from the 2D particle, so its base line is the
    // tracer's, further up.
    VN_ADD_NODE_TYPE(VnDef2DTracerParticleNode, VnDefTracerParticleNode, "VPPA", pp, 0);
    VN_ADD_NODE_TYPE(VnSg2DTracerParticleNode, VnSgTracerParticleNode, "VPPa", pp, 0);
    VN_ADD_NODE_TYPE(VnDefBasicSingleMatParticleNode, VnDefBasicParticleNode, "VPPM", pp, 0);
    VN_ADD_NODE_TYPE(VnSgBasicSingleMatParticleNode, VnSgBasicParticleNode, "VPPm", pp, 0);
    VN_ADD_NODE_TYPE(VnDefDeathTriggerParticleNode, VnDefBasicParticleNode, "VPPG", pp, 0);
    VN_ADD_NODE_TYPE(VnSgDeathTriggerParticleNode, VnSgBasicParticleNode, "VPPg", pp, 0);
    VN_ADD_NODE_TYPE(VnDefRefractionParticleNode, VnDefBasicParticleNode, "VPPR", pp, 0);
    VN_ADD_NODE_TYPE(VnSgRefractionParticleNode, VnSgBasicParticleNode, "VPPr", pp, 0);
    // The affector bases; their shapes and forces register after them.
    VN_ADD_NODE_TYPE(VnDefParticleCollBase, VnDefTransformNode, "VPCD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleCollBase, VnSgTransformNode, "VPCI", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleCollSphereNode, VnDefParticleCollBase, "VPCS", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleCollSphereNode, VnSgParticleCollBase, "VPCs", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleCollPlaneNode, VnDefParticleCollBase, "VPCP", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleCollPlaneNode, VnSgParticleCollBase, "VPCp", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleCollPlaneQuadNode, VnDefParticleCollBase, "VPCQ", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleCollPlaneQuadNode, VnSgParticleCollBase, "VPCq", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleCollCylinderNode, VnDefParticleCollBase, "VPCC", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleCollCylinderNode, VnSgParticleCollBase, "VPCc", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleCollDiskNode, VnDefParticleCollBase, "VPCK", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleCollDiskNode, VnSgParticleCollBase, "VPCk", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleCollWorldPhysicsObjectsNode, VnDefParticleCollBase, "VPCW", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleCollWorldPhysicsObjectsNode, VnSgParticleCollBase, "VPCw", pp, 0);
    // Forces repeat the pattern of the collision shapes: a pair of bases first, then one pair for
    // each force, all directly below those bases.
    VN_ADD_NODE_TYPE(VnDefParticleForceBase, VnDefTransformNode, "VPFD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleForceBase, VnSgTransformNode, "VPFI", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleForcePointNode, VnDefParticleForceBase, "VPFP", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleForcePointNode, VnSgParticleForceBase, "VPFp", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleForceDirectionalNode, VnDefParticleForceBase, "VPFL", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleForceDirectionalNode, VnSgParticleForceBase, "VPFl", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleForceTwistNode, VnDefParticleForceBase, "VPFT", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleForceTwistNode, VnSgParticleForceBase, "VPFt", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleForceConeNode, VnDefParticleForceBase, "VPFC", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleForceConeNode, VnSgParticleForceBase, "VPFc", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleForceBidirectionalNode, VnDefParticleForceBase, "VPFB", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleForceBidirectionalNode, VnSgParticleForceBase, "VPFb", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleForceFunnelNode, VnDefParticleForceBase, "VPFF", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleForceFunnelNode, VnSgParticleForceBase, "VPFf", pp, 0);
    // Attribute volumes and the anti-collision shapes after them have bases of their own and are
    // not derived from the collision or force bases.
    VN_ADD_NODE_TYPE(VnDefParticleAttributeVolumeBase, VnDefTransformNode, "VPAD", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleAttributeVolumeBase, VnSgTransformNode, "VPAI", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleAttributeVolumeSphere, VnDefParticleAttributeVolumeBase, "VPAS", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleAttributeVolumeSphere, VnSgParticleAttributeVolumeBase, "VPAs", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleAttributeVolumeBox, VnDefParticleAttributeVolumeBase, "VPAB", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleAttributeVolumeBox, VnSgParticleAttributeVolumeBase, "VPAb", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleAntiCollisionBase, VnDefTransformNode, "VPND", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleAntiCollisionBase, VnSgTransformNode, "VPNI", pp, 0);
    VN_ADD_NODE_TYPE(VnDefParticleAntiCollisionSphere, VnDefParticleAntiCollisionBase, "VPNS", pp, 0);
    VN_ADD_NODE_TYPE(VnSgParticleAntiCollisionSphere, VnSgParticleAntiCollisionBase, "VPNs", pp, 0);
    VN_ADD_NODE_TYPE(VnDefRain, VnDefTransformNode, "VPRR", pp, 0);
    VN_ADD_NODE_TYPE(VnSgRain, VnSgTransformNode, "VPRr", pp, 0);
    VN_ADD_NODE_TYPE(VnDefRipples, VnDefTransformNode, "VPRP", pp, 0);
    VN_ADD_NODE_TYPE(VnSgRipples, VnSgTransformNode, "VPRp", pp, 0);

    // The kind renderers' prototypes, each at the kind index its class names.
    VnParticleKindRendererList::Clear();
    // The list has just been emptied, so what it holds afterwards comes from these lines alone.
    // There are ten of them for the ten concrete particle kinds, the same number as the menu has
    // rows; the abstract particle base has no renderer.
    VnParticleKindRendererList::Register<VnStaticParticleRenderer>();
    VnParticleKindRendererList::Register<VnBasicParticleRenderer>();
    VnParticleKindRendererList::Register<VnLitParticleRenderer>();
    VnParticleKindRendererList::Register<VnSingleMatParticleRenderer>();
    VnParticleKindRendererList::Register<VnDeathTriggerParticleRenderer>();
    VnParticleKindRendererList::Register<VnTracerParticleRenderer>();
    VnParticleKindRendererList::Register<VnParticle2DRenderer>();
    VnParticleKindRendererList::Register<VnTracer2DParticleRenderer>();
    VnParticleKindRendererList::Register<VnOrientatedParticleRenderer>();
    VnParticleKindRendererList::Register<VnRefractionParticleRenderer>();
    // A gap is reported and does not undo anything: the types stay registered, and since the
    // function returns nothing the log line is the only sign the caller gets.
    if (!VnParticleKindRendererList::IsWhole())
        VnLog("particles: a kind below %u has no renderer; systems take the kinds before it only",
              VnParticleKindRendererList::GetCount());
}
