// The swoosh ribbon: a segment from the node's world position along its Z
// axis for Length units, whose swept trail the effect paints. This holds the
// authored definition with every property, and the instance with its four
// run-time properties and their setters, through which game code (the foes'
// sight beams) stretches and colours it each frame. The instance is enabled
// and disabled through its m_Enabled flag like any node.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

// The bits of the definition's "Flags" word.
enum VnSwooshFlag : uint32_t
{
    VN_SWOOSH_HARD_EDGE = 1u << 0,
    VN_SWOOSH_PULSE = 1u << 1,
    VN_SWOOSH_PULSE_LOOP = 1u << 2,
    VN_SWOOSH_LINEAR_FADE_OFF = 1u << 3,
    VN_SWOOSH_OVERRIDE_START = 1u << 4,
    VN_SWOOSH_LINEAR_PULSE_MOVEMENT = 1u << 5,
    VN_SWOOSH_FIXED_WIDTH = 1u << 6,
};

class VnDefSfxSwoosh : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefSfxSwoosh)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Quads is never below 2.
    void OnChanged(VnNodeBase* pSource) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    bool HasFlag(uint32_t uiFlag) const { return (m_uiFlags & uiFlag) != 0; }
    float GetPulsePosition() const { return m_fPulsePosition; }
    float GetPulseSpeed() const { return m_fPulseSpeed < 0.0f ? -m_fPulseSpeed : m_fPulseSpeed; }
    bool IsPulseBackwards() const { return m_fPulseSpeed < 0.0f; }
    uint32_t GetQuads() const { return m_uiQuads; }
    float GetWidth() const { return m_fWidth; }
    float GetLength() const { return m_fLength; }
    float GetSoftEdgeWidth() const { return m_fSoftEdgeWidth; }
    const VnVector4& GetStartColour() const { return m_vStartColour; }
    const VnVector4& GetEndColour() const { return m_vEndColour; }
    const VnVector4& GetPulseColour() const { return m_vPulseColour; }

    uint32_t m_uiFlags = 0;
    float m_fPulsePosition = 0.0f;
    float m_fPulseSpeed = 1.0f;
    uint32_t m_uiQuads = 64;
    float m_fWidth = 10.0f;
    float m_fLength = 10.0f;
    float m_fSoftEdgeWidth = 0.1f;
    VnVector4 m_vStartColour{1.0f, 1.0f, 1.0f, 0.5f};
    VnVector4 m_vEndColour{1.0f, 1.0f, 1.0f, 0.5f};
    VnVector4 m_vPulseColour{1.0f, 1.0f, 1.0f, 1.0f};
};

class VnSgSfxSwoosh : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgSfxSwoosh)

public:
    static constexpr uint32_t kHistory = 100;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The history emptied; the pulse keeps its state.
    int Reset() override;
    // The definition's width, length, colours and pulse start taken over.
    void OnPostLoad() override;

    // Plain stores: the length counts from the next sample, the colours from the next render.
    void SetLength(float fLength) { Length = fLength; }
    void SetStartColour(const VnVector4& c) { Start_Colour = c; }
    void SetEndColour(const VnVector4& c) { End_Colour = c; }
    void SetPulseStartColour(const VnVector4& c) { Pulse_Start_Colour = c; }

    const VnDefSfxSwoosh* GetSwooshDefinition() const;

    float Length = 10.0f;
    VnVector4 Start_Colour{1.0f, 1.0f, 1.0f, 0.5f};
    VnVector4 End_Colour{1.0f, 1.0f, 1.0f, 0.5f};
    VnVector4 Pulse_Start_Colour{1.0f, 1.0f, 1.0f, 1.0f};

    float m_fTrailWidth = 10.0f;
    float m_fPulsePosition = 0.0f;
    uint32_t m_uiPulseForward = 1;
    uint16_t m_usNewest = 0;
    uint16_t m_usCount = 0;
};
