// The display a settings benchmark applies its settings to, without a window.
#pragma once

#include <cstdint>

#include "game/rules/VnGameSettings.h"

// Keeps the quality it is given (applied and selected alike) and answers
// fixed values for the rest: a 16:9 display, shader model 3, and iDetail for
// both the level of detail and the texture size, which it does not keep.
class VnBenchSettingsTarget : public VnSettingsTarget
{
public:
    explicit VnBenchSettingsTarget(int32_t iDetail) : m_iDetail(iDetail) {}
    int GetAspectClass() override { return 1; }
    uint32_t GetShaderModel() override { return 3; }
    void SetQuality(uint32_t ui) override { m_uiQuality = ui; }
    void SelectQuality(uint32_t ui) override { m_uiQuality = ui; }
    uint32_t GetSelectedQuality() override { return m_uiQuality; }
    uint32_t GetAppliedQuality() override { return m_uiQuality; }
    int32_t GetLevelOfDetail() override { return m_iDetail; }
    void SetLevelOfDetail(int32_t) override {}
    int32_t GetTextureSize() override { return m_iDetail; }
    void SetTextureSize(int32_t) override {}

private:
    int32_t m_iDetail;
    uint32_t m_uiQuality = 1;
};
