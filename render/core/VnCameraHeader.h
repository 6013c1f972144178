// The chunk headers of cameras in binary node files: VnDefCameraHeader (class
// id VCEH) creates a camera definition from the values it carries;
// VnSgCameraHeader (VCIH) brings a camera instance of that name up to date,
// creating it when the camera manager has none.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnChunkHeaderBase.h"

inline constexpr uint32_t VN_DEF_CAMERA_HEADER_IMAGE_SIZE = 224;
inline constexpr uint32_t VN_SG_CAMERA_HEADER_IMAGE_SIZE = 192;

class VnDefCameraHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefCameraHeader)

public:
    // slot 2: the editor icon of the header type
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slot 13: a camera definition with the header's identity, flags and values,
    // linked last into the camera manager's definitions; 1, or 0 when none was made
    int CreateDefNode() override;

    float m_fVertFov = 60.0f;
    float m_fHorizFov = 60.0f;
    float m_fNearZ = 0.01f;
    float m_fFarZ = 1000.0f;
    float m_fAspect = 0.0f; // above 0: the definition's aspect multiplier becomes 1 / aspect
    uint32_t m_uiTransformFlags = 0;
    VnMatrix44 m_LocalToWorld = VnMatrix44::MakeIdentity();
    int32_t m_iAnimatorChannel = -1;
    uint32_t m_uiPerspective = 1;
    float m_fOrthoScaleX = 1.0f;
    float m_fOrthoScaleY = 1.0f;
};

class VnSgCameraHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnSgCameraHeader)

public:
    // slot 13: updates (or makes) the camera instance of the header's name; 1,
    // or 0 without a camera manager
    int CreateDefNode() override;

    VnMatrix44 m_LocalToWorld = VnMatrix44::MakeIdentity();
    float m_fFov = 60.0f; // degrees, both angles
    float m_fNearZ = 0.01f;
    float m_fFarZ = 1000.0f;
};

// Registers the stored-image decoders of the two camera headers (with the
// renderer's types).
void VnRegisterCameraHeaderDecoders();
