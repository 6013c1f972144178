// What the buffered systems' tests share: small builders of systems, styles and emitters, and
// readers of the quads written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "buffered_fixture.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnClassId.h"
#include "core/object/VnTypeRecord.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "host/gpu/VnGpuResource.h"
#include "particles/buffered/VnVParticleAttributes.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"
#include "particles/classic/VnParticleManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestWindowManager.h"
#include "tests/support/host/VnTestRecordingDevice.h"

// Runs body with the kernels as written (SSE2) and, where the processor has
// it, in the AVX encoding; the choice in force before is put back.
template <class Body>
inline void InEachEncoding(Body body)
{
    const bool bWideBefore = VnVParticleWideKernels();
    for (const bool bWide : {false, true}) {
        if (!VnVParticleSetWideKernels(bWide)) continue;
        SCOPED_TRACE(bWide ? "AVX" : "SSE2");
        body();
    }
    VnVParticleSetWideKernels(bWideBefore);
}

// How many of particles [0, count) have a quad (batch i / 500, quad i % 500)
// without the tile tileOf(i) in its first coordinate set, bit for bit (-0 is
// not 0): (u1, v0), (u0, v0), (u1, v1), (u0, v1). The first is reported.
template <class TileOf>
inline uint32_t QuadsWithoutTheirTile(VnVParticleBufferedEntityBatch& rBatches, uint32_t uiCount, TileOf tileOf)
{
    uint32_t uiWrong = 0;
    for (uint32_t i = 0; i < uiCount; ++i) {
        VnResEntity* pMesh = rBatches.GetDefinition(i / 500)->GetMesh();
        const auto* pUvs = reinterpret_cast<const float*>(pMesh->GetStreamData(VN_STREAM_UV, 0)) + 8 * (i % 500);
        const VnVector4 t = tileOf(i);
        const float afWant[8] = {t.z, t.y, t.x, t.y, t.z, t.w, t.x, t.w};
        if (std::memcmp(pUvs, afWant, sizeof afWant) != 0 && uiWrong++ == 0)
            ADD_FAILURE() << "particle " << i << " has (" << pUvs[0] << ", " << pUvs[1] << ") ... (" << pUvs[6] << ", "
                          << pUvs[7] << ")";
    }
    return uiWrong;
}
