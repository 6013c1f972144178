// Timeline events: nodes under a timeline that are active while the
// timeline's time lies in their window (Start, Start + Duration]. The bases
// find the timeline, start and end the event; the message event sends a
// message at its start and another at its end; the flow-control event makes a
// region of its timeline repeat; the attribute event is a bare window.
//
// Every event definition keeps only the times (and the message event its two
// messages); the attributes of each kind belong to its instance class.
#pragma once

#include <cstdint>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"
#include "logic/VnEventMessage.h"

class VnSgTimeLineEventNode;
class VnSgTimeLineEvent_Attribute;
class VnSgTimelineNode;

class VnDefTimeLineEventNodeBase : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefTimeLineEventNodeBase)

public:
    // Group "Event Time": "Start", "Duration".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    float GetStart() const { return m_fStart; }
    float GetDuration() const { return m_fDuration; }
    void SetStart(float f) { m_fStart = f; }
    void SetDuration(float f) { m_fDuration = f; }

protected:
    // The common body of every kind's CreateInstance: set-up with
    // registration, then the instance's times from this definition.
    template <class TInstance>
    int CreateEventInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                            int iCreateChildren);

    float m_fStart = 0.0f;    // "Start"
    float m_fDuration = 1.0f; // "Duration"
};

class VnSgTimeLineEventNodeBase : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgTimeLineEventNodeBase)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    void OnDetach() override;
    // Inactive, the timeline forgotten, then the instance reset.
    int Reset() override;
    // Starts and ends the event by its timeline's time.
    void Update() override;

    // --- operations the kinds override ---
    // Start and duration from the definition.
    virtual void LoadTimesFromDef();
    virtual void OnStart() {}
    virtual void OnEnd() {}
    virtual VnSgNode* GetTargetNode() { return nullptr; }
    virtual VnSgNode* GetLocationNode() { return nullptr; }

    float GetStart() const { return m_fStart; }
    float GetDuration() const { return m_fDuration; }
    void SetStart(float f) { m_fStart = f; }
    // Duration and the shown end.
    void SetDuration(float fSeconds)
    {
        m_fDuration = fSeconds;
        m_fEnd = m_fStart + fSeconds;
    }
    bool IsActive() const { return (m_uiActive & 1u) != 0; }
    // The timeline found by the last Update (null until found).
    VnSgTimelineNode* GetTimeline() const;

protected:
    // The kinds' common reset: end what the event does, then the base reset.
    int ResetEndingEvent();

    uint32_t m_uiActive = 0; // "m_uiIsActive", bit 0
    VnNodeRef m_timeline;    // the nearest timeline ancestor
    float m_fStart = 0.0f;
    float m_fDuration = 1.0f;
    float m_fEnd = 0.0f; // shown only
};

// An event definition whose instances are TInstance: the definitions of the
// kinds differ from their base only in the instance they make.
template <class TInstance, class TBase = VnDefTimeLineEventNodeBase>
class VnDefTimeLineEventOf : public TBase
{
public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override
    {
        return this->template CreateEventInstance<TInstance>(out, uiKey, pcName, pParent, iCreateChildren);
    }
};

// The event that sends messages at its start and its end.
class VnDefTimeLineEventNode : public VnDefTimeLineEventOf<VnSgTimeLineEventNode>
{
    VN_DECLARE_TYPE(VnDefTimeLineEventNode)

public:
    // Both messages default to "FUNCTION" of the "LUA" channel, to the instance's recipient.
    VnDefTimeLineEventNode();
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int WriteAttributes(VnAttribute* pElement, int iMode) override;
    int ReadAttributes(VnAttribute* pElement) override;
    void RefreshAttributes() override;
    int OnInit() override { return 1; }

    VnEventMessageDesc m_startMessage;
    VnEventMessageDesc m_endMessage;
};

class VnSgTimeLineEventNode : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEventNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    int Reset() override;
    // Also takes both messages' texts and recipients from the definition.
    void LoadTimesFromDef() override;
    void OnStart() override;
    void OnEnd() override;

    VnEventMessageTarget m_startTarget;
    VnEventMessageTarget m_endTarget;
};

// Flow-control flags.
inline constexpr uint32_t VN_FLOW_AUTO_LOOP_COUNT_RESET = 1u << 1;

// A loop region: the span (Start, Start + Duration] of the parent's time plays
// 1 + "LoopCount" times.
class VnDefTimeLineFlowControlEventNode : public VnDefTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnDefTimeLineFlowControlEventNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;

    uint32_t m_uiFlags = VN_FLOW_AUTO_LOOP_COUNT_RESET; // "m_uiFlags"
    int32_t m_iLoopCount = 0;                           // "LoopCount"
};

class VnSgTimeLineFlowControlEventNode : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineFlowControlEventNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    // Counts and rewinds the parent's time; no timeline look-up, no OnStart or OnEnd.
    void Update() override;

    uint32_t GetCurrentCount() const { return m_uiCurrentCount; }

    uint32_t m_uiFlags = VN_FLOW_AUTO_LOOP_COUNT_RESET; // "m_uiFlags"
    int32_t m_iLoopCount = 0;                           // "LoopCount"

private:
    uint32_t m_uiCurrentCount = 0; // "CurrentCount"
};

// The attribute event: an active window and nothing more.
class VnDefTimeLineEvent_Attribute : public VnDefTimeLineEventOf<VnSgTimeLineEvent_Attribute>
{
    VN_DECLARE_TYPE(VnDefTimeLineEvent_Attribute)
};

class VnSgTimeLineEvent_Attribute : public VnSgTimeLineEventNodeBase
{
    VN_DECLARE_TYPE(VnSgTimeLineEvent_Attribute)

public:
    int Reset() override { return ResetEndingEvent(); }
};

template <class TInstance>
int VnDefTimeLineEventNodeBase::CreateEventInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                                    VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<TInstance> instance(new TInstance());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    instance->LoadTimesFromDef();
    out = instance.Get();
    return 1;
}
