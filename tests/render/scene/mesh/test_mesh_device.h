// The device a scene test draws meshes on: the mesh buffers and the device
// state cache pointed at it (nullptr lets go), both caches emptied so that
// nothing one device answered is taken for the next one's.
#pragma once

#include "host/gpu/VnGpuDevice.h"
#include "render/core/VnDeviceStateCache.h"
#include "render/scene/mesh/VnMeshBuffer.h"
#include "render/scene/mesh/VnMeshDraw.h"

inline void VnTestUseMeshDevice(VnGpuDevice* pDevice)
{
    VnMeshBuffers::SetDevice(pDevice);
    VnDeviceStateCache::GetInstance().SetDevice(pDevice);
    VnDeviceStateCache::GetInstance().Clear();
    VnGetMeshDeviceCache().Reset();
}
