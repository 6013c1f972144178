// The swoosh ribbon: a segment from the node's world position along its Z
// axis for Length units, whose swept trail the effect paints. Each frame, once
// the transforms are final, the segment is sampled; every Width / Quads it has
// swept stores a sample in a ring of the last 100, and the ribbon is drawn
// between consecutive samples, newest first, fading toward the oldest, with
// transparent soft edges at the breaks of the motion and the leading edge and
// an optional pulse line along it. Game code (the foes' sight beams) stretches
// and colours it each frame through the four setters, and enables and
// disables it through its m_Enabled flag. Nothing is allocated per frame.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

class VnSgSfxSwoosh;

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

class VnDefSfxSwoosh : public VnDefInstanceOf<VnSgSfxSwoosh, VnDefTransformNode>
{
    VN_DECLARE_TYPE(VnDefSfxSwoosh)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Quads is never below 2.
    void OnChanged(VnNodeBase* pSource) override;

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
    // The additive ribbon material (made on first use, shared by the instances).
    VnNodeBase* GetMaterial();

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
    VnNodeRef m_material;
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
    // Asks for the late update; moves the pulse.
    void Update() override;
    // Samples the segment (not while the clock is paused).
    void LateUpdate() override;
    void Render() override;

    struct Sample
    {
        VnVector4 P{0.0f, 0.0f, 0.0f, 0.0f};
        VnVector4 Q{0.0f, 0.0f, 0.0f, 0.0f};
        uint32_t uiBreak = 0;
    };
    void AddSample(const VnVector4& P, const VnVector4& Q);
    // The mean distance of the newest sample's points from the line through P and Q.
    float MeasureSweep(const VnVector4& P, const VnVector4& Q) const;
    // 0xAARRGGBB: the colour with its alpha faded by x (0 keeps it, 1 clears it).
    uint32_t FadeColour(float x, const VnVector4& colour) const;
    const Sample& GetSample(uint32_t uiAge) const { return m_aHistory[(m_usNewest + kHistory - uiAge) % kHistory]; }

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
    Sample m_head;
    float m_fSwept = 0.0f;
    Sample m_aHistory[kHistory];

private:
    void Push(const Sample& sample);
    // The row's drawn points (the start at the node with Override_Start).
    void GetSamplePoints(uint32_t i, uint32_t n, float fFrac, VnVector4& P, VnVector4& Q) const;
    void Build(uint32_t n, bool bPulse);
};
