// VnAnimationManager: owns the animation node types (stream, animator and
// controller definitions and instances live in its node lists) and holds the
// global playback speed and pause flag that every stream's time advance reads.
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeRef.h"

inline constexpr int32_t VN_ANIMATION_MANAGER_PRIORITY = -973;

class VnAnimationManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnAnimationManager)

public:
    VnAnimationManager();
    ~VnAnimationManager() override;

    // slot 2: the editor category "Animation"; no attributes
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Icons and the type record's flags word 30; returns 1.
    int Open() override;

    // --- own operations, in order ---
    virtual uint32_t IsPaused() const { return m_uiPaused; }
    virtual float GetSpeed() const { return m_fSpeed; }
    virtual void SetSpeed(float fSpeed) { m_fSpeed = fSpeed; }
    // paused := (flag != 0); returns the new value.
    virtual uint32_t SetPaused(uint32_t uiFlag);
    // Pauses, then rewinds every stream instance of the instance list.
    virtual void PauseAndRewind();

    // The manager variable of the registry.
    inline static VnManagerBase* ms_pInstance = nullptr;
    // The singleton as this class, or null.
    static VnAnimationManager* GetInstance();

private:
    VnNodeRef m_node;
    float m_fSpeed = 1.0f;
    uint32_t m_uiPaused = 0;
};
