// Timeline events that change the whole picture or the pace of the game: a
// full-screen fade (in, hold, out; multiplied, added or subtracted over the
// picture) and a time slide that eases the clock's or one node's time scale
// to a target and back.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "logic/VnTimelineEvents.h"

class VnSgTimeLineEvent_FullScreenFade;
class VnSgTimeLineEvent_TimeSlide;

// "IntepMethod" and "BlendMode" of the fade.
enum VnFadeInterpolation : uint32_t
{
    VN_FADE_SIN = 0,
    VN_FADE_LIN = 1,
    VN_FADE_COS = 2,
};
enum VnFadeBlend : uint32_t
{
    VN_FADE_MUL = 0,
    VN_FADE_ADD = 1,
    VN_FADE_SUB = 2,
};

// The render list the fade's quad goes into.
inline constexpr uint32_t VN_FADE_RENDER_LIST = 10;

class VnDefTimeLineEvent_FullScreenFade : public VnDefTimeLineEventOf<VnSgTimeLineEvent_FullScreenFade>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_FullScreenFade)

public:
    VnDefTimeLineEvent_FullScreenFade() { m_fDuration = 2.0f; }
};

class VnDefTimeLineEvent_TimeSlide : public VnDefTimeLineEventOf<VnSgTimeLineEvent_TimeSlide>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_TimeSlide)

public:
    VnDefTimeLineEvent_TimeSlide() { m_fDuration = 2.0f; }
};

class VnSgTimeLineEvent_FullScreenFade : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_FullScreenFade)

public:
    VnSgTimeLineEvent_FullScreenFade() { m_fDuration = 2.0f; }
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // Makes the event's own blending material.
    int OnInit() override;
    int Reset() override { return ResetEndingEvent(); }
    void Update() override;
    // The colour over the whole window while active.
    void Render() override;

    // The colour drawn this frame as a 32-bit ARGB word.
    uint32_t GetColourWord() const;

    float m_fFadeInTime = 1.0f;                         // "FadeInTime"
    float m_fFadeOutTime = 1.0f;                        // "FadeOutTime"
    uint32_t m_uiInterpolation = VN_FADE_LIN;           // "IntepMethod"
    uint32_t m_uiBlendMode = VN_FADE_MUL;               // "BlendMode"
    VnVector4 m_vColour{0.0f, 0.0f, 0.0f, 0.0f};        // "FadeColour"
    VnVector4 m_vCurrentColour{0.0f, 0.0f, 0.0f, 1.0f}; // drawn this frame
    VnNodeRef m_material;                               // the event's own
    VnNodeRef m_overrideMaterial;                       // "OverrideMaterial"
};

class VnSgTimeLineEvent_TimeSlide : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_TimeSlide)

public:
    VnSgTimeLineEvent_TimeSlide() { m_fDuration = 2.0f; }
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override;
    void Update() override;
    // The clock back at normal speed.
    void OnEnd() override;

    float m_fTargetTimeScale = 1.0f; // "TargetTimeScale"
    float m_fLeadInTime = 0.0f;      // "LeadInTime"
    float m_fLeadOutTime = 0.0f;     // "LeadOutTime"
    VnNodeRef m_node;                // "NodeToSetTimeMulOn"
};
