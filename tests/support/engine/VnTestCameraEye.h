// Camera services whose current camera is a camera node the test owns and places (m_camera's world matrices), and
// camera services whose current camera is whatever node the test points them at (none at first).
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

class VnTestCameraPointer : public VnCameraServices
{
public:
    VnSgTransformNode* GetCurrentCamera() override { return m_pCamera; }
    VnSgTransformNode* m_pCamera = nullptr;
};
