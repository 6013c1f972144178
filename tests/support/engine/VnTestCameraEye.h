// Camera services whose current camera is a camera node the test owns and places (m_camera's world matrices).
#pragma once

#include "core/object/VnNodeRef.h"
#include "core/seams/VnSceneServices.h"
#include "render/core/VnCameraNode.h"

class VnTestCameraEye : public VnCameraServices
{
public:
    VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
    VnTNodeRef<VnSgCameraNode> m_camera{new VnSgCameraNode()};
};
