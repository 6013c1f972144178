// A control of a screen: a UI-tool element with a position, a pick priority
// and a hit area. Buttons (UI_Button) add the key frames of their press animation.
#pragma once

#include <cstdint>

#include "game/ui/screens/VnAdventureGame_TolvarBound.h"

class VnAdventureGame_TolvarControl
{
public:
    explicit VnAdventureGame_TolvarControl(uint32_t uiElement) : m_uiElement(uiElement) {}
    virtual ~VnAdventureGame_TolvarControl() { delete m_pHitArea; }
    VnAdventureGame_TolvarControl(const VnAdventureGame_TolvarControl&) = delete;
    VnAdventureGame_TolvarControl& operator=(const VnAdventureGame_TolvarControl&) = delete;

    virtual void PlayPress() {}
    virtual void PlayPressIn() {}
    virtual void HoldPressed() {}
    virtual void PlayPressOut() {}
    virtual void Spare() {}

    // 0 without a hit area; else the area's test relative to the control's position.
    int HitTest(float fX, float fY) const { return m_pHitArea ? m_pHitArea->HitTest(fX - m_fX, fY - m_fY) : 0; }
    // Replaces the hit area (owned).
    void SetHitArea(VnAdventureGame_TolvarBound* p)
    {
        if (p == m_pHitArea) return;
        delete m_pHitArea;
        m_pHitArea = p;
    }
    void SetHitPolygon(const VnBoundPoint* pPoints) { SetHitArea(new VnAdventureGame_TolvarBoundPoly(pPoints)); }
    VnAdventureGame_TolvarBound* GetHitArea() const { return m_pHitArea; }

    uint32_t m_uiElement;
    int m_iPickPriority = 0;
    int m_iScreenWord = 0;
    int m_iEnabled = 1;
    float m_fX = 0.0f;
    float m_fY = 0.0f;

private:
    VnAdventureGame_TolvarBound* m_pHitArea = nullptr;
};
