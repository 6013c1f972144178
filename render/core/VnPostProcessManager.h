// The post-process managers own the pool of screen-sized render textures that
// the full-screen effects share: a caller asks for a target by kind and
// width, and every later caller with the same kind and power-of-two width
// class gets the same texture (whatever width or height it asks for: callers
// read the texture's real size). The targets are device resources: the pool
// is emptied before a device reset and refilled on demand afterwards.
//
// VnPostProcessManagerBase (VPTB) has no factory of its own; the registered
// manager is VnPostProcessManager (VPTM).
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"
#include "render/core/VnDeviceStartup.h"

inline constexpr uint32_t VN_POST_TARGET_KINDS = 13;
inline constexpr uint32_t VN_POST_TARGET_CLASSES = 20;
// The pooled kind whose textures materials refresh after a reset.
inline constexpr uint32_t VN_POST_TARGET_KIND_SCENE_COPY = 7;
// Flags every pooled target is made with (0x2000: render target).
inline constexpr uint32_t VN_POST_TARGET_FLAGS = 0x40002000u;
constexpr uint32_t VN_POST_PROCESS_MANAGER_OBJECT_SIZE = 1232;

// The width class: the integer part of log2(width); -1 for 0.
int32_t VnPostTargetClass(uint32_t uiWidth);

class VnPostProcessManagerBase : public VnManagerBase
{
    VN_DECLARE_TYPE(VnPostProcessManagerBase)

public:
    VnPostProcessManagerBase();
    ~VnPostProcessManagerBase() override;

    // slot 2: editor category "Sfx"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // slot 6: the pool, then the manager base
    void Cleanup() override;
    // slot 75: the pool
    int Close() override;
    // slot 107: every pooled reference is released and cleared; 1
    virtual int ReleaseTargets();

    // The pooled target of the kind (0 to 12) and width class, made on first
    // request (height 0: square; flags 0: the default format). Not counted for
    // the caller; null when it cannot be made or the request is refused (width
    // 0, a kind above 12, a width beyond the device's limit or the pool's 2^20).
    VnNodeBase* GetScreenMultipleRenderTarget(uint32_t uiKind, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags);
    // The pooled texture of the kind and width class if there is one (nothing is made).
    VnNodeBase* PeekTarget(uint32_t uiKind, uint32_t uiWidth) const;

protected:
    // A new target into out (left null when it cannot be made).
    void MakeTarget(VnNodeRef& out, uint32_t uiKind, uint32_t uiWidth, uint32_t uiHeight, uint32_t uiFlags);

    VnNodeRef m_aPool[VN_POST_TARGET_KINDS * VN_POST_TARGET_CLASSES];
};

class VnPostProcessManager : public VnPostProcessManagerBase
{
    VN_DECLARE_TYPE(VnPostProcessManager)

public:
    static VnManagerBase* ms_pInstance;
    // The registered singleton, else the one most recently constructed.
    static VnPostProcessManager* GetInstance();
    VnPostProcessManager();
    ~VnPostProcessManager() override;
};
