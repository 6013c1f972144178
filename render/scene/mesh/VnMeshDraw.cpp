// What every mesh draw shares: the device cache (what is bound, so that a
// mesh's streams and constants are sent only when they change). The draw
// itself is VnResEntity::Draw.
#include "render/scene/mesh/VnMeshDraw.h"

#include "render/scene/mesh/VnResEntity.h"

VnMeshDeviceCache& VnGetMeshDeviceCache()
{
    static VnMeshDeviceCache s_Cache;
    return s_Cache;
}

int VnIsDrawnMeshInterleaved(VnNodeBase*)
{
    const VnResEntity* pMesh = VnGetMeshDeviceCache().m_pLastMesh;
    return pMesh && pMesh->IsInterleaved() ? 1 : 0;
}
