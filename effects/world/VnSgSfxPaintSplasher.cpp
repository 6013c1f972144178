/*
 * Splashes paint onto a named entity at a steady interval and now and then washes it clean. Each
 * Update first tries to set up: it checks the settings, finds the entity, its material and the
 * brush, then makes a paint stage whose display material overrides the entity's own. Only once a
 * stage exists does the clock run, and Step then decides whether the frame splashes, washes or
 * does nothing. The override must be taken off again before the references to the entity and the
 * display material are dropped, which ReleaseTarget does.
 */
#include "effects/world/VnSgSfxPaintSplasher.h"

#include <cmath>

#include "core/containers/Vn_TArray.h"
#include "core/maths/VnColour.h"
#include "core/maths/VnMathUtil.h"
#include "core/maths/VnMatrix44.h"
#include "core/maths/VnRandom.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/VnSfxIcon.h"
#include "effects/postprocess/VnPostFx.h"
#include "platform/application/VnApplication.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace splasher
{
// One key per refusal, so that each is said once.
enum : uint32_t
{
    // The first six keys belong to bad settings found by Refusal. The last four are for things
    // SetUp could not find or make, some of which may turn up in a later frame.
    kBadWidth = 1u << 0,
    kBadHeight = 1u << 1,
    kBadBrushScale = 1u << 2,
    kBadInterval = 1u << 3,
    kBadScatter = 1u << 4,
    kBadDistance = 1u << 5,
    kNoTarget = 1u << 6,
    kNoMaterial = 1u << 7,
    kNoBrush = 1u << 8,
    kNoStage = 1u << 9,
};

// NaN fails every comparison, so "not above 0" is written as !(f > 0).
bool Above0(float f) { return f > 0.0f && std::isfinite(f); }
} // namespace splasher

// Covers an instance destroyed without Cleanup. After a Cleanup both references are already empty
// and nothing is left to undo.
VnSgSfxPaintSplasher::~VnSgSfxPaintSplasher() { ReleaseTarget(); }

void VnSgSfxPaintSplasher::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgProjectionPaintNode::DeclareAttributes(pTable, pMenu);
    if (!VnSfxOwnTable(ms_pTypeRecord, pTable)) return;
    pTable->AddChild(VnAttributeDesc("Target", VnAttributeType(VN_ATTR_STRING), &Target));
    pTable->AddChild(VnAttributeDesc("Brush", VnAttributeType(VN_ATTR_STRING), &Brush));
    pTable->AddChild(VnAttributeDesc("Width", VnAttributeType(VN_ATTR_UINT32), &Width));
    pTable->AddChild(VnAttributeDesc("Height", VnAttributeType(VN_ATTR_UINT32), &Height));
    pTable->AddChild(VnAttributeDesc("Interval", VnAttributeType(VN_ATTR_FLOAT), &Interval));
    pTable->AddChild(VnAttributeDesc("Scatter", VnAttributeType(VN_ATTR_FLOAT), &Scatter));
    pTable->AddChild(VnAttributeDesc("BrushScale", VnAttributeType(VN_ATTR_FLOAT), &BrushScale));
    pTable->AddChild(VnAttributeDesc("Distance", VnAttributeType(VN_ATTR_FLOAT), &Distance));
    pTable->AddChild(VnAttributeDesc("ColourA", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &ColourA));
    pTable->AddChild(VnAttributeDesc("ColourB", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &ColourB));
    pTable->AddChild(VnAttributeDesc("ClearAfter", VnAttributeType(VN_ATTR_UINT32), &ClearAfter));
    pTable->AddChild(VnAttributeDesc("ClearColour", VnAttributeType(VN_ATTR_VECTOR4_DIRECT), &ClearColour));
}

// Undoes what SetUp did to the entity. The override is removed only if it is still our display
// material, so one that other code has put there since is left alone. The comparison needs both
// references, so they are released last.
void VnSgSfxPaintSplasher::ReleaseTarget()
{
    // The target shows our display material only while we paint it.
    if (auto* pRender = VnNodeAs<VnSgRenderNode>(m_target.Get()))
        if (m_display && pRender->m_MaterialOverride.Get() == m_display.Get()) pRender->m_MaterialOverride.Release();
    m_target.Release();
    m_display.Release();
}

void VnSgSfxPaintSplasher::Cleanup()
{
    // The entity stops showing the display material before the base class cleans up the painting
    // behind it.
    ReleaseTarget();
    VnSgProjectionPaintNode::Cleanup();
}

int VnSgSfxPaintSplasher::Reset()
{
    // With the timer at zero and m_bStarted false, the next frame that takes time splashes at
    // once, as on a first run. The stage, the target and the override are kept.
    m_fTimer = 0.0f;
    m_bStarted = false;
    m_uiSinceWash = 0;
    // A stage already made starts again from a washed target.
    if (GetStageCount() > 0) RequestClear(0);
    VnSgProjectionPaintNode::Reset();
    return 1;
}

// Tests the settings in a fixed order and reports the first that fails, so a second bad value
// shows up only when the first is put right. Returns null, with key 0, when all pass. The text is
// a literal, so the caller may keep the pointer.
const char* VnSgSfxPaintSplasher::Refusal(uint32_t* puiKey) const
{
    uint32_t uiKey = 0;
    const char* pc = nullptr;
    if (Width > VN_SPLASH_MAX_SIZE) {
        uiKey = splasher::kBadWidth;
        pc = "Width is above 2048: the splasher paints nothing";
    } else if (Height > VN_SPLASH_MAX_SIZE) {
        uiKey = splasher::kBadHeight;
        pc = "Height is above 2048: the splasher paints nothing";
    } else if (!splasher::Above0(BrushScale)) {
        uiKey = splasher::kBadBrushScale;
        pc = "BrushScale is not above 0: the splasher paints nothing";
    } else if (!splasher::Above0(Interval)) {
        uiKey = splasher::kBadInterval;
        pc = "Interval is not above 0: the splasher paints nothing";
    } else if (!(Scatter >= 0.0f) || !std::isfinite(Scatter)) {
        // The negated comparison catches NaN as well as negative numbers, and the second test
        // catches infinity. Zero is allowed and puts each splash at the centre.
        uiKey = splasher::kBadScatter;
        pc = "Scatter is below 0: the splasher paints nothing";
    } else if (!splasher::Above0(Distance)) {
        uiKey = splasher::kBadDistance;
        pc = "Distance is not above 0: the splasher paints nothing";
    }
    if (puiKey) *puiKey = uiKey;
    return pc;
}

// Safe to call every frame: it returns at once when a stage exists, and otherwise starts again
// from the top. An entity or brush that loads late is therefore picked up when it appears, while
// m_refused keeps the waiting from filling the log.
bool VnSgSfxPaintSplasher::SetUp()
{
    if (GetStageCount() > 0) return true;
    uint32_t uiKey = 0;
    if (const char* pc = Refusal(&uiKey)) {
        m_refused.Log(uiKey, "%s: %s", GetNameOrNoName(), pc);
        return false;
    }
    // 1. The entity painted, and the definition and material it draws with.
    VnApplication* pApp = VnGetPlatformApplication();
    VnNodeBase* pFound = nullptr;
    if (!Target.IsEmpty() && pApp) pApp->FindManagerOfSgNode(Target.GetCStr(), &pFound);
    auto* pEntity = VnNodeAs<VnSgEntityNode>(pFound);
    auto* pDefinition = pEntity ? VnNodeAs<VnDefEntityNode>(pEntity->GetDefinition()) : nullptr;
    if (!pDefinition) {
        m_refused.Log(splasher::kNoTarget, "%s: no entity \"%s\" to paint yet", GetNameOrNoName(), Target.GetCStr());
        return false;
    }
    Vn_TArray<VnNodeBase*> materials{1};
    pDefinition->CollectMaterials(materials, 0);
    // Only the first material collected is painted, and it must have at least one layer.
    VnDefMaterialNode* pMaterial = materials.GetCount() > 0 ? VnNodeAs<VnDefMaterialNode>(materials[0]) : nullptr;
    if (!pMaterial || pMaterial->GetLayerCount() == 0) {
        m_refused.Log(splasher::kNoMaterial, "%s: the entity \"%s\" has no material with a layer to paint",
                      GetNameOrNoName(), Target.GetCStr());
        return false;
    }
    // 2. The brush.
    VnNodeRef brush;
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance(); pTextures && !Brush.IsEmpty())
        pTextures->FindDefNodeByName(brush, Brush.GetCStr());
    auto* pBrush = VnNodeAs<VnDefTextureNode>(brush.Get());
    if (!pBrush) {
        m_refused.Log(splasher::kNoBrush, "%s: no brush texture \"%s\" yet", GetNameOrNoName(), Brush.GetCStr());
        return false;
    }
    // 3. The stage, whose target the entity shows from now on, washed before the first splash.
    VnTNodeRef<VnDefMaterialNode> display = SetupEntityPaint(pDefinition, pMaterial, 1u, Width, Height, 0);
    VnProjectionPaintStage* pStage = GetStage(0);
    if (!display || !pStage || !pStage->m_target) {
        m_refused.Log(splasher::kNoStage, "%s: the paint target for \"%s\" could not be made", GetNameOrNoName(),
                      Target.GetCStr());
        return GetStageCount() > 0;
    }
    pStage->m_brush = pBrush;
    // The stage stores its clear colour in packed form, so ClearColour is converted here, before
    // the wash requested below.
    pStage->m_uiClearColour = VnColour::FromUnit(ClearColour);
    m_display = display;
    m_target = pEntity;
    // From here on the entity draws with the display material. m_target and m_display are set
    // alongside it because ReleaseTarget needs both to take the override off.
    pEntity->m_MaterialOverride = display.Get();
    RequestClear(0);
    return true;
}

// Decides what this frame does and moves the clock, but paints nothing itself. The settings are
// checked again each time, so a value that turns bad later stops the painting and freezes the
// timer. A delta of zero, below zero or NaN is no turn either.
VnSplashTurn VnSgSfxPaintSplasher::Step(float fDeltaTime)
{
    if (Refusal() || !(fDeltaTime > 0.0f)) return VnSplashTurn::None;
    // The first turn comes with the first frame that takes time; the clock runs from there.
    if (m_bStarted) {
        m_fTimer += fDeltaTime;
        if (m_fTimer < Interval) return VnSplashTurn::None;
        // The remainder is carried over to keep the average rate: with Interval 0.5, a timer at
        // 0.6 splashes and goes on from 0.1. After a long frame that leaves a whole interval or
        // more, the rest is dropped, so 1.2 gives one splash and not a burst.
        m_fTimer -= Interval;
        if (m_fTimer >= Interval) m_fTimer = 0.0f;
    }
    m_bStarted = true;
    // A wash takes a turn of its own. With ClearAfter 3 the turns run splash, splash, splash, wash
    // and then repeat; with 0 there is no washing.
    if (ClearAfter > 0 && m_uiSinceWash >= ClearAfter) {
        m_uiSinceWash = 0;
        return VnSplashTurn::Wash;
    }
    ++m_uiSinceWash;
    return VnSplashTurn::Splash;
}

// Puts the stage's camera behind the target along the target's own Z axis, with the same
// orientation. If the stage, its camera or the target's transform is missing, the projector stays
// where it was.
void VnSgSfxPaintSplasher::PlaceProjector()
{
    VnProjectionPaintStage* pStage = GetStage(0);
    VnSgNode* pTarget = VnNodeAs<VnSgNode>(m_target.Get());
    VnSgTransformNode* pPlaced = pTarget ? pTarget->AsTransformNode() : nullptr;
    if (!pStage || !pStage->m_camera || !pPlaced) return;
    const VnMatrix44& at = pPlaced->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    VnMatrix44* pLocal = pStage->m_camera->GetLocalMatrixForEdit();
    if (!pLocal) return;
    *pLocal = at;
    // With Distance 2, a target at (0, 0, 5) and a Z axis of (0, 0, 1), the camera stands at (0,
    // 0, 3). The far plane is then set to 8, so the target lies a quarter of the way into the
    // range.
    pLocal->vTran = VnVector4(at.vTran.x - at.vRowZ.x * Distance, at.vTran.y - at.vRowZ.y * Distance,
                              at.vTran.z - at.vRowZ.z * Distance, 1.0f);
    // The target stands well inside the projector's depth range: the paint fades out near its far end.
    pStage->m_camera->SetFarZ(4.0f * Distance);
    // The world matrix has to follow the new local one now, because Splash paints straight after
    // this returns.
    pStage->m_camera->UpdateWorldMatrix();
}

// Sets the stage up for one stroke and then paints it, so every setting must be in place before
// Paint. m_uiSplashes counts only strokes that Paint accepted, while m_uiSinceWash in Step counts
// turns.
void VnSgSfxPaintSplasher::Splash()
{
    VnProjectionPaintStage* pStage = GetStage(0);
    if (!pStage) return;
    PlaceProjector();
    const float fMix = VnRandomFloat(1.0f);
    // One mix factor serves all the channels, so the colour lies on the straight line from ColourA
    // to ColourB: a mix of 0.25 is three parts A to one part B.
    pStage->m_vBrushColour = ColourA + (ColourB - ColourA) * fMix;
    // The offsets are drawn one after the other (the last first, as the splashes
    // have always drawn them): within one call the order would be the compiler's.
    const float fOffsetV = VnRandomFloatRange(-Scatter, Scatter);
    const float fOffsetU = VnRandomFloatRange(-Scatter, Scatter);
    pStage->m_vScaleOffset = VnVector4(BrushScale, BrushScale, fOffsetU, fOffsetV);
    pStage->m_fRotation = VnRandomFloat(VN_TWO_PI);
    // The stroke keeps these settings in its own pool material until it is drawn.
    if (Paint(0, VnTNodeRef<VnSgCameraNode>())) ++m_uiSplashes;
}

void VnSgSfxPaintSplasher::Wash()
{
    if (GetStageCount() == 0) return;
    // The colour is read again at each wash, so a change to ClearColour shows from the next one.
    // The washes requested by SetUp and Reset are not counted in m_uiWashes.
    GetStage(0)->m_uiClearColour = VnColour::FromUnit(ClearColour);
    RequestClear(0);
    ++m_uiWashes;
}

void VnSgSfxPaintSplasher::Advance(float fDeltaTime)
{
    // Tested before Step, so the clock does not run and no turns are used up until there is
    // something to paint on.
    if (GetStageCount() == 0) return;
    switch (Step(fDeltaTime)) {
    case VnSplashTurn::Splash:
        Splash();
        break;
    case VnSplashTurn::Wash:
        Wash();
        break;
    case VnSplashTurn::None:
        break;
    }
}

void VnSgSfxPaintSplasher::Update()
{
    // The base updates first, and this frame's splash or wash is requested after it.
    VnSgProjectionPaintNode::Update();
    if (!SetUp()) return;
    Advance(GetDeltaTime());
}
