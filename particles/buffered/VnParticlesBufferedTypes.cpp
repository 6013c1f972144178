// The buffered particle family's type registration: one line per type. Every
// type names the buffered particle manager as its owner; the imported particle
// systems are owned by their own manager.
#include "particles/buffered/VnParticlesBufferedTypes.h"

#include "core/object/VnTypeRecord.h"
#include "particles/buffered/VnVParticleEmitterNode.h"
#include "particles/buffered/VnVParticleForces.h"
#include "particles/buffered/VnVParticleManager.h"
#include "particles/buffered/VnVParticleStyles.h"
#include "particles/buffered/VnVParticleSystemNode.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"

// Works in three steps: asks whether this library still has to be registered, adds the manager and
// its node types, then hands on to the Maya types. Where a type's base is itself in this list, the
// base stands above it; keep that order when adding a subclass.
void VnRegisterParticlesBufferedTypes()
{
    // A false answer skips everything below, the Maya registration at the end included.
    if (!VnTypeRecord::BeginLibraryRegistration("particles_buffered")) return;

    // The address of the static pointer is passed, not its present value, so whoever keeps it can
    // read a manager that is set after this call.
    VnManagerBase** ppBuffered = &VnVParticleManager::ms_pInstance;
    VN_ADD_MANAGER_TYPE(VnVParticleManager, VnManagerBase, "VPVM", ppBuffered, 0);
    // Each VnDef type is followed by its VnSg partner, whose code differs only in the case of the
    // last letter (VVPS and VVPs). Codes must therefore be compared with case.
    VN_ADD_NODE_TYPE(VnDefVParticleSystemNode, VnDefTransformNode, "VVPS", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleSystemNode, VnSgTransformNode, "VVPs", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleStyleBase, VnDefNode, "VVPB", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleStyleBase, VnSgNode, "VVPb", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleStyleStandard, VnDefVParticleStyleBase, "VVPD", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleStyleStandard, VnSgVParticleStyleBase, "VVPd", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleStyle3D, VnDefVParticleStyleStandard, "VVPT", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleStyle3D, VnSgVParticleStyleStandard, "VVPt", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleStyleFixedBuffer, VnDefVParticleStyleStandard, "VVPF", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleStyleFixedBuffer, VnSgVParticleStyleStandard, "VVPf", ppBuffered, 0);
    // Registered directly under the standard style, as a sibling of the 3D and the fixed buffer
    // styles and not as a subclass of either.
    VN_ADD_NODE_TYPE(VnDefVParticleStyleFixedBuffer3D, VnDefVParticleStyleStandard, "VVPQ", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleStyleFixedBuffer3D, VnSgVParticleStyleStandard, "VVPq", ppBuffered, 0);
    // Force codes start with VPV, style codes with VVP. VPVD and VVPD are both in use, as are VPVF
    // and VVPF, so two swapped letters name another type.
    VN_ADD_NODE_TYPE(VnDefVParticleForceBase, VnDefTransformNode, "VPVF", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleForceBase, VnSgTransformNode, "VPVf", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleForcePointNode, VnDefVParticleForceBase, "VPVP", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleForcePointNode, VnSgVParticleForceBase, "VPVp", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleForceDirNode, VnDefVParticleForceBase, "VPVD", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleForceDirNode, VnSgVParticleForceBase, "VPVd", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleForceFunnelNode, VnDefVParticleForceBase, "VPVC", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleForceFunnelNode, VnSgVParticleForceBase, "VPVc", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleEmitterNode, VnDefTransformNode, "VVPE", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleEmitterNode, VnSgTransformNode, "VVPe", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnDefVParticleRadialEmitterNode, VnDefVParticleEmitterNode, "VVER", ppBuffered, 0);
    VN_ADD_NODE_TYPE(VnSgVParticleRadialEmitterNode, VnSgVParticleEmitterNode, "VVEr", ppBuffered, 0);

    VnRegisterMayaParticleTypes();
}
