// Render-target nodes: an entity (normally one quad) that shows what a camera
// of its own sees. The node owns an offscreen camera and window; the window
// renders the scene into the texture that the quad's material already uses, so
// the node chooses no resolution. Reflectors and cube environments share the
// update-mode rules declared here.
#pragma once

#include <cstdint>

#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/views/VnOffscreenView.h"

class VnDefTextureNode;
class VnSgCameraNode;
class VnSgWindowNode;

// How often a render-target, reflector or cube-environment window refreshes.
enum VnRenderUpdateMode : uint32_t
{
    VN_RENDER_UPDATE_NEVER = 0,
    VN_RENDER_UPDATE_ONCE = 1,
    VN_RENDER_UPDATE_ALWAYS = 2,
    VN_RENDER_UPDATE_RATE = 3,
    VN_RENDER_UPDATE_DONE = 5,
};

// Bits of a definition's render flags.
inline constexpr uint32_t VN_RTF_MODE_MASK = 7u;
inline constexpr uint32_t VN_RTF_RATE_SHIFT = 3;
// In the instance's rate word (the definition's flags shifted down by 3).
inline constexpr uint32_t VN_RTR_RATE_MASK = 0xFFu;
inline constexpr uint32_t VN_RTR_KEEP_CAMERA = 1u << 8;
// Squared lengths below this count as zero when measuring quads and mirrors.
inline constexpr float VN_RT_MIN_SQUARED_LENGTH = 1.4210855e-14f;

// One step of the update-mode clock: sets or clears rbRender, moves a
// render-once mode to done and runs the rate timer (seconds). Shared with
// the reflector and cube-environment nodes.
void VnStepRenderUpdateMode(uint32_t& ruiMode, uint32_t& ruiRender, float& rfTimer, uint32_t uiRate, float fFrameTime);

// True when the texture can be rendered into: it has a resource of non-zero
// width and height. A zero-size target is refused with one message per node
// (rWarned remembers it) and never rendered.
bool VnRenderTextureReady(VnDefTextureNode* pTexture, VnLogOnce& rWarned, const char* pcNode);

class VnDefRenderTargetNode : public VnDefEntityNode, public VnOffscreenViewFields
{
    VN_DECLARE_TYPE(VnDefRenderTargetNode)

public:
    VnDefRenderTargetNode() = default;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    // m_uiRenderFlags: bits 0-2 update mode, 3-10 renders per second, 11 keep the camera.
};

class VnDefRenderTargetHeader : public VnDefEntityHeader, public VnOffscreenViewFields
{
    VN_DECLARE_TYPE(VnDefRenderTargetHeader)

public:
    VnDefRenderTargetHeader() = default;
    int CreateDefNode() override;
};

// The instance has no type record of its own: it reports itself as an entity.
class VnSgRenderTargetNode : public VnSgEntityNode
{
public:
    VnSgRenderTargetNode() = default;
    ~VnSgRenderTargetNode() override;

    // Measures the quad, takes its material's texture, and makes the camera
    // and window on first use.
    int OnInit() override;
    int Reset() override;
    // Queues the window as a sub-window of the window being rendered.
    void Render() override;
    // Steps the update mode and moves the camera to the node.
    void Update() override;
    virtual void SetCamera(VnSgCameraNode* pCamera);

    VnSgCameraNode* GetCamera() const;
    VnSgWindowNode* GetWindow() const;
    VnNodeBase* GetTexture() const { return m_pTexture.Get(); }

    uint32_t m_uiRate = 30;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    VnVector4 m_vNormal;
    VnNodeRef m_pTexture;
    float m_fTimer = 0.0f;
    uint32_t m_uiMode = VN_RENDER_UPDATE_NEVER;
    uint32_t m_bRender = 1;
    VnNodeRef m_pCamera;
    VnNodeRef m_pWindow;
    VnLogOnce m_Warned;

private:
    void MeasureQuad();
    void CreateCameraAndWindow();
};
