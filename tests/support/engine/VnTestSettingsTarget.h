// The graphics side as the game settings see it, without a device: a quality
// applies its own level of detail and texture size (quality 1: 3 and 2),
// clamped to what the hardware allows (shader model 3 for quality 2 and up).
// The aspect class and shader model are set by the test.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/rules/VnGameSettings.h"

class VnTestSettingsTarget : public VnSettingsTarget
{
public:
    // Each quality's own level of detail and texture size.
    static constexpr int32_t kaiLod[4] = {2, 3, 4, -1};
    static constexpr int32_t kaiTexture[4] = {1, 2, 3, 3};

    int GetAspectClass() override { return m_iAspect; }
    uint32_t GetShaderModel() override { return m_uiShaderModel; }
    void SetQuality(uint32_t ui) override
    {
        const uint32_t q = std::min(ui, m_uiShaderModel >= 3 ? 3u : 1u);
        m_uiApplied = m_uiSelected = q;
        m_iLod = kaiLod[q];
        m_iTexture = kaiTexture[q];
    }
    void SelectQuality(uint32_t ui) override { m_uiSelected = ui; }
    uint32_t GetSelectedQuality() override { return m_uiSelected; }
    uint32_t GetAppliedQuality() override { return m_uiApplied; }
    int32_t GetLevelOfDetail() override { return m_iLod; }
    void SetLevelOfDetail(int32_t i) override { m_iLod = i; }
    int32_t GetTextureSize() override { return m_iTexture; }
    void SetTextureSize(int32_t i) override { m_iTexture = i; }

    int m_iAspect = 1;
    uint32_t m_uiShaderModel = 3;
    uint32_t m_uiApplied = 3, m_uiSelected = 3;
    int32_t m_iLod = -1, m_iTexture = 3;
};
