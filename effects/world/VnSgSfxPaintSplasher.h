// The paint splasher: a projection-paint node that splashes paint on an entity
// of the scene by itself. It paints layer 0 of the entity's first material
// through one stage, and the entity then draws with the display material that
// shows the stage's target. The target is first washed to ClearColour; then,
// at the first frame that takes time and every Interval seconds after it, the
// brush texture is projected from the stage's
// projector, which stands Distance in front of the entity's origin (against its
// +Z axis) looking along that axis, moved at random by up to Scatter of the
// projector's half view, turned at random, in a colour between ColourA and
// ColourB. After ClearAfter splashes (0: never) the next turn washes the target
// instead of splashing.
//
// Bad settings are refused, one message each (once per node), and the node
// then paints nothing: Width or Height above 2048, BrushScale, Interval or
// Distance not above 0, Scatter below 0 (or any of them not a number). A
// target or brush that is not found yet is looked for again every frame.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnDefInstanceOf.h"
#include "effects/VnSfxIcon.h"
#include "effects/world/VnSgProjectionPaintNode.h"

class VnSgSfxPaintSplasher;

class VnDefSfxPaintSplasher
    : public VnSfxIconOnlyOf<VnDefSfxPaintSplasher, VnDefInstanceOf<VnSgSfxPaintSplasher, VnDefNode>>
{
    VN_DECLARE_TYPE(VnDefSfxPaintSplasher)
};

// What a turn of the splasher's clock does.
enum class VnSplashTurn : uint32_t
{
    None,
    Splash,
    Wash,
};

inline constexpr uint32_t VN_SPLASH_MAX_SIZE = 2048;

class VnSgSfxPaintSplasher : public VnSgProjectionPaintNode
{
    VN_DECLARE_TYPE(VnSgSfxPaintSplasher)

public:
    ~VnSgSfxPaintSplasher() override;
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    void Cleanup() override;
    // Starts again: the target washed, the first turn at the next frame that takes time.
    int Reset() override;
    void Update() override;

    // The first bad setting's message (the refusal key in *puiKey), or null when every setting is good.
    const char* Refusal(uint32_t* puiKey = nullptr) const;
    // Finds the target and the brush and makes the stage; true once it is made (and stays so).
    bool SetUp();
    // The clock moved on by the time: what this turn does. The first turn comes at once, the next ones every
    // Interval. At most one splash or wash a frame: a long frame does not queue a burst (what it ran past
    // beyond one more interval is dropped).
    VnSplashTurn Step(float fDeltaTime);
    // Moves the clock on and splashes or washes the stage (nothing before it is made).
    void Advance(float fDeltaTime);

    uint32_t GetSplashCount() const { return m_uiSplashes; }
    uint32_t GetWashCount() const { return m_uiWashes; }

    VnString Target;
    VnString Brush;
    uint32_t Width = 256;
    uint32_t Height = 256;
    float Interval = 0.35f;
    float Scatter = 0.5f;
    float BrushScale = 3.0f;
    float Distance = 6.0f;
    VnVector4 ColourA{1.0f, 0.2f, 0.1f, 1.0f};
    VnVector4 ColourB{0.1f, 0.3f, 1.0f, 1.0f};
    uint32_t ClearAfter = 16;
    VnVector4 ClearColour{0.8f, 0.78f, 0.72f, 1.0f};

private:
    void Splash();
    void Wash();
    // The projector before the target's origin, looking along its +Z.
    void PlaceProjector();
    void ReleaseTarget();

    VnNodeRef m_target;
    VnTNodeRef<VnDefMaterialNode> m_display;
    float m_fTimer = 0.0f;
    bool m_bStarted = false;
    // Splashes since the last wash.
    uint32_t m_uiSinceWash = 0;
    uint32_t m_uiSplashes = 0;
    uint32_t m_uiWashes = 0;
    VnLogOnce m_refused;
};
