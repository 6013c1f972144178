// Timelines: a clock placed in the scene graph whose time runs from 0 to its
// duration, with timeline events as children. The timeline manager owns the
// node lists of the timelines, every timeline event type and the event nodes.
#pragma once

#include <cstdint>

#include "core/object/VnManagerBase.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnSgTransformNode.h"

class VnTimelineManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnTimelineManager)

public:
    inline static VnManagerBase* ms_pInstance = nullptr;

    // Editor menu ("Add TimeLine", "Event ( No Duration )"), icons, "Cinema".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Render() override {}
};

class VnDefTimelineNode : public VnDefTransformNode
{
    VN_DECLARE_TYPE(VnDefTimelineNode)

public:
    // The "Add Event" sub-menu; no attributes of its own.
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A timeline instance; under an animation stream it follows the stream's time.
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
};

class VnSgTimelineNode : public VnSgTransformNode
{
    VN_DECLARE_TYPE(VnSgTimelineNode)

public:
    // "SaveOnEnd", "TimeLineEndBehavior", "DisableAtEnd".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // Duration and pause time 0, then the transform node's reset.
    int Reset() override;
    // The transform node's, then the duration from the events.
    void OnPostLoad() override;
    // The end test, else the clock step.
    void Update() override;

    // Holds the time at the pause time once the clock reaches it (0: none).
    void PauseAt(float fTime) { m_fPauseTime = fTime; }
    void ClearPause() { m_fPauseTime = 0.0f; }
    // The longest event end among the children and grandchildren.
    void ComputeDuration();

    float GetDuration() const { return m_fDuration; }
    void SetDuration(float f) { m_fDuration = f; }
    float GetPauseTime() const { return m_fPauseTime; }
    bool GetSaveOnEnd() const { return (m_uiSaveOnEnd & 1u) != 0; }
    void SetSaveOnEnd(bool b) { m_uiSaveOnEnd = b ? 1u : 0u; }
    bool GetDisableAtEnd() const { return (m_uiDisableAtEnd & 1u) != 0; }
    void SetDisableAtEnd(bool b) { m_uiDisableAtEnd = b ? 1u : 0u; }

private:
    uint32_t m_uiSaveOnEnd = 0; // "SaveOnEnd", bit 0
    float m_fDuration = 0.0f;
    float m_fPauseTime = 0.0f;
    uint32_t m_uiDisableAtEnd = 1; // "DisableAtEnd", bit 0
    // A timeline whose time stays past its end (one following the clock or its
    // parent) asks for its checkpoint once, not on every frame.
    bool m_bCheckpointAsked = false;
};
