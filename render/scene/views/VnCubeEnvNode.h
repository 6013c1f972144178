// Cube-environment nodes: six offscreen cameras and windows, one per cube
// face, looking out from the node (plus an offset) and rendering the scene
// into the cube texture that the node's material uses for reflections.
#pragma once

#include <cstdint>

#include "core/containers/Vn_TArray.h"
#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/views/VnOffscreenView.h"

class VnSgCameraNode;
class VnSgWindowNode;

// Forward, up and right of each cube face (Direct3D face order).
struct VnCubeFaceAxes
{
    float afForward[3];
    float afUp[3];
    float afRight[3];
};
extern const VnCubeFaceAxes VN_CUBE_FACES[6];

// Render-flag bit of a cube environment's definition: its faces are cleared to
// the viewer's background before they are drawn (without it, what no geometry
// covers keeps the face's earlier contents; a cube under an open sky wants it).
inline constexpr uint32_t VN_CEF_CLEAR_COLOUR = 1u << 11;

class VnDefCubeEnvNode : public VnDefEntityNode, public VnOffscreenViewFields
{
    VN_DECLARE_TYPE(VnDefCubeEnvNode)

public:
    VnDefCubeEnvNode() = default;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // The face cameras always see 90 degrees, whatever the header says.
    // m_uiRenderFlags: bits 0-2 update mode, 3-10 renders per second, 11 the
    // faces clear their colour (VN_CEF_CLEAR_COLOUR).
};

class VnDefCubeEnvHeader : public VnDefEntityHeader, public VnOffscreenViewFields
{
    VN_DECLARE_TYPE(VnDefCubeEnvHeader)

public:
    VnDefCubeEnvHeader() = default;
    int CreateDefNode() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgCubeEnvNode : public VnSgEntityNode
{
    VN_DECLARE_TYPE(VnSgCubeEnvNode)

public:
    VnSgCubeEnvNode();
    ~VnSgCubeEnvNode() override;

    void Cleanup() override;
    // Makes the six face windows and cameras, then takes the material's cube
    // texture; 0 without a definition or mesh.
    int OnInit() override;
    int Reset() override;
    // Queues the six face windows behind the window being rendered.
    void Render() override;
    void Update() override;
    // The node's leaf name and where its cameras stand, as text at that place.
    void DebugRender() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A scene root of the node's own, made on first use and added to the faces' scene list.
    virtual VnNodeRef& GetSceneRoot();

    VnSgWindowNode* GetFaceWindow(uint32_t i) const;
    VnSgCameraNode* GetFaceCamera(uint32_t i) const;
    VnDefCubeEnvNode* GetCubeDefinition() const;

    VnNodeRef m_pSceneRoot;
    Vn_TArray<VnSgNode*> m_SceneList;
    VnNodeRef m_pFaceWindows[6];
    VnNodeRef m_pFaceCameras[6];
    VnVector4 m_vOffset;
    VnNodeRef m_pTexture;
    float m_fTimer = 0.0f;
    uint32_t m_uiMode = 0;
    uint32_t m_uiNextMode = 0;
    uint32_t m_bRender = 1;
    uint32_t m_bClearColour = 0;
    VnLogOnce m_Warned;
};
