// Reflector nodes: an entity whose flat quad is a planar mirror (or, in
// refraction mode, a window into a bent view). When the quad's render texture
// was on screen lately, the scene is drawn into it from a reflection camera
// standing on the mirror's normal line with an off-axis projection, so that
// the texture shows what a viewer would see in the mirror.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/views/VnOffscreenView.h"

class VnSgCameraNode;
class VnSgWindowNode;

// Bits of a reflector definition's render flags.
inline constexpr uint32_t VN_RFF_REFRACTION = 1u << 0;
inline constexpr uint32_t VN_RFF_MODE_SHIFT = 2;
inline constexpr uint32_t VN_RFF_RATE_SHIFT = 5;

class VnDefReflectorNode : public VnDefEntityNode, public VnOffscreenViewFields
{
    VN_DECLARE_TYPE(VnDefReflectorNode)

public:
    VnDefReflectorNode() = default;
    // The editor icon; no attributes of its own.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    // m_uiRenderFlags: bit 0 refraction, bits 2-4 update mode, bits 5-12 renders per second.
};

class VnDefReflectorHeader : public VnDefEntityHeader, public VnOffscreenViewFields
{
    VN_DECLARE_TYPE(VnDefReflectorHeader)

public:
    VnDefReflectorHeader() = default;
    int CreateDefNode() override;
};

class VnSgReflectorNode : public VnSgEntityNode
{
    VN_DECLARE_TYPE(VnSgReflectorNode)

public:
    VnSgReflectorNode() = default;
    ~VnSgReflectorNode() override;

    // The editor icon; no attributes of its own.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    void Cleanup() override;
    int Unlink(int iRecursive, int iFlag) override;
    // Measures the mesh, takes its material's texture, and makes the cameras
    // and window on first use; nothing without a mesh.
    int OnInit() override;
    int Reset() override;
    void Render() override;
    void Update() override;
    // Places the reflection camera for the viewer of the window being rendered.
    virtual void UpdateReflectionCamera();
    // The same for a viewer at vEye whose far plane is fFar (tests and tools).
    void UpdateReflectionCameraFrom(const VnVector4& vEye, float fFar);

    VnSgCameraNode* GetCamera() const;
    VnSgWindowNode* GetWindow() const;
    VnDefReflectorNode* GetReflectorDefinition() const;

    VnNodeRef m_pWindow;
    VnNodeRef m_pCamera;
    VnNodeRef m_pSecondCamera;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fHalfWidth = 0.0f;
    float m_fHalfHeight = 0.0f;
    float m_fRefractionIndex = 1.0f;
    float m_afRefractionScale[3] = {1.0f, 1.0f, 1.0f};
    VnNodeRef m_pNodeCamera;
    VnVector4 m_vNormal;
    VnNodeRef m_pTexture;
    float m_fTimer = 0.0f;
    uint32_t m_uiMode = 0;
    uint32_t m_bRender = 1;
    VnLogOnce m_Warned;
};
