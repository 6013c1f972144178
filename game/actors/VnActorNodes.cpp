// The actor pair's properties, creation and life cycle: initialisation,
// binding to the scene, post-load, level reset, clean-up, detaching and destruction.
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorMaths.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "anim/VnAnimControllerNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNodeSearch.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorStates.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightManager.h"

#include "platform/application/VnApplication.h"
namespace actor_nodes
{
using namespace vn_actor;

const char* const kIcon = "Icons/VnActorNode.bmp";
// The name tables are positional: Declarer::Enum adds the entries in order, so an entry's index is
// the stored value, for example 2 for "Neutral". Reordering or inserting an entry changes what
// stored numbers mean. ApplyDefinition's limits of 3 and 2 also have to follow the lengths of this
// table and kActorTypes.
const char* const kRelationships[] = {"Friend", "Foe", "Neutral"};
const char* const kActorTypes[] = {"HumanControlled", "NPC"};
const char* const kDepthModes[] = {"LINEAR", "SPEEDMATCH", "UNIT"};
const char* const kResponseTypes[] = {"NONE", "HARD", "SOFT"};
const char* const kCutscenes[] = {"NONE", "ACTIVE", "PASSIVE"};
const char* const kControlMethods[] = {"Actor_Control_Adventure",
                                       "Actor_Control_GOW(Proto - Needs Anims and ctrl mapping)"};
const char* const kAlertLevels[] = {"1_Normal", "2_Investigate_Or_BeCarful_Evade", "3_Pursue_Or_Escape"};

// The declaration helpers of both classes: one line per property.
class Declarer
{
public:
    // Holds a bare pointer to the table, so a Declarer must not outlive it. Both DeclareAttributes
    // methods make one on the stack for the length of the call.
    explicit Declarer(VnAttribute* pTable) : m_pTable(pTable) {}
    void Group(const char* pcName)
    {
        // A group is a heading without a value, hence the null data pointer.
        m_pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP), nullptr));
    }
    void Float(const char* pcName, const float* pf, uint32_t uiFlags = 0)
    {
        m_pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT | uiFlags), pf));
    }
    void FloatRange(const char* pcName, const float* pf, float fMin, float fMax, float fStep = 0.1f)
    {
        VnAttribute* p = m_pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_FLOAT, fMin, fMax), pf));
        // The type's constructor takes only the two limits here, so the editing step is written
        // into the type of the attribute that AddChild has just returned.
        p->GetType().m_fStep = fStep;
    }
    void Switch(const char* pcName, const uint32_t* pu, uint32_t uiFlags = 0, int iBit = 0)
    {
        // iBit selects one bit of the word at pu, which lets several switches share one uint32_t.
        // The default, bit 0, serves the fields that hold a single 0 or 1.
        m_pTable->AddChild(VnAttributeDesc(
            pcName, VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | uiFlags, 0, 1), pu, 1, iBit));
    }
    void Unsigned(const char* pcName, const uint32_t* pu, uint32_t uiFlags = 0)
    {
        m_pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_UINT32 | uiFlags), pu));
    }
    // N is deduced from the name array, so the upper limit cannot drift from the number of names:
    // the three entries of kDepthModes give a range of 0 to 2. The data comes as a void pointer
    // and bSigned alone decides how it is read, so the caller must pass true for an int32_t field.
    template <size_t N>
    void Enum(const char* pcName, const void* p, const char* const (&apcNames)[N], uint32_t uiFlags = 0,
              bool bSigned = false)
    {
        const uint32_t uiKind = bSigned ? VN_ATTR_INT32 : VN_ATTR_UINT32;
        VnAttribute* pAttr = m_pTable->AddChild(VnAttributeDesc(
            pcName, VnAttributeType(uiKind | VN_ATTR_PRESENT_ENUM | uiFlags, 0, static_cast<int32_t>(N) - 1), p));
        for (const char* pc : apcNames) pAttr->GetValueNames().Add(VnString(pc));
    }
    void Vector3(const char* pcName, const VnVector4* pv)
    {
        m_pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_VECTOR3), pv));
    }
    void NodeRef(const char* pcName, const VnNodeRef* p, uint32_t uiFlags = 0)
    {
        m_pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(VN_ATTR_NODEREF | uiFlags), p));
    }

private:
    VnAttribute* m_pTable;
};

// What an actor is doing, stopped, both when it is reset and when it leaves the scene: its body out of the physics
// world, its mind and senses cleared, a scripted animation ended, both machines unwound.
void StopAll(VnSgActorNode& actor)
{
    // Releasing the body comes first, while the entity is still held; Cleanup lets the entity go
    // only after this function returns. Since the destructor releases the body once more,
    // ReleaseBody has to cope with a body that is already gone.
    actor.m_Physics.ReleaseBody();
    actor.AI().Reset();
    actor.Perception().ForgetSensed();
    actor.StopScriptedAnim();
    // The machines are unwound after the targets, the sensed actors and the scripted animation are
    // gone, so nothing that runs during unwinding may rely on them.
    actor.m_BehaviourMachine.UnwindAll();
    actor.m_ActionMachine.UnwindAll();
}

} // namespace actor_nodes

using namespace actor_nodes;
using namespace vn_actor;

// Accepts null, so the log calls can pass its result straight to a %s, which must not receive a
// null pointer.
const char* VnActorName(const VnNodeBase* pNode) { return pNode ? pNode->GetNameOrNoName() : "NoName"; }

// Works in place on x, y and z and leaves w alone: (3, 0, 4) has a squared length of 25 and
// becomes (0.6, 0, 0.8). A vector too short to have a direction stays as it was, so the caller
// cannot assume unit length afterwards.
void VnActorNormalise(VnVector4& v)
{
    const float fSq = v.LengthSq3();
    // kSmallSq is kEpsilon squared, so this turns away tiny vectors before the square root is
    // taken. The test on the length below then also excludes a length of exactly kEpsilon.
    if (fSq < kSmallSq) return;
    const float fLength = std::sqrt(fSq);
    if (fLength <= kEpsilon) return;
    v.x /= fLength;
    v.y /= fLength;
    v.z /= fLength;
}

// Takes a copy and clears w before normalising, so the result is a pure direction even when the
// input is too short to be scaled.
VnVector4 VnActorUnit(VnVector4 v)
{
    v.w = 0.0f;
    VnActorNormalise(v);
    return v;
}

// The height is dropped before normalising, not after, so the level part comes out at full length:
// (3, 7, 4) gives (0.6, 0, 0.8). A vertical input such as (0, 5, 0) has no level part and gives
// zero.
VnVector4 VnActorLevelUnit(VnVector4 v)
{
    v.y = 0.0f;
    return VnActorUnit(v);
}

// ---------------------------------------------------------------------------
// The definition

VnDefActorNode::VnDefActorNode()
{
    // Blocks 0 to 5: sight warning, sight danger, hearing warning, hearing danger, motion, attack.
    const VnActorSensorDef aDefaults[VN_ACTOR_SENSOR_COUNT] = {
        {20.0f, 60.0f, 20.0f, 2.0f, 4.0f, 0, 0}, {10.0f, 40.0f, 20.0f, 2.0f, 4.0f, 0, 0},
        {50.0f, 360.0f, 0.0f, 2.0f, 4.0f, 0, 0}, {0.0f, 360.0f, 0.0f, 2.0f, 4.0f, 0, 0},
        {25.0f, 360.0f, 0.0f, 2.0f, 4.0f, 0, 0}, {5.0f, 40.0f, 20.0f, 2.0f, 4.0f, 0, 0},
    };
    // The index is the sensor's identity throughout: DeclareAttributes binds blocks 0 to 3 by
    // number and OnInit hands the whole array to the perception. Blocks 4 and 5 get no property in
    // DeclareAttributes, so it offers no way to change their defaults.
    for (int i = 0; i < VN_ACTOR_SENSOR_COUNT; ++i) m_aSensors[i] = aDefaults[i];
    m_Physics.m_pOwner = this;
}

void VnDefActorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kIcon);
    // The icon is set before this test, whatever table is passed; the properties are added only to
    // a table that IsOwnTable accepts.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    Declarer d(pTable);
    d.Enum("m_uiRelationshipToHumanPlayer", &m_uiRelationshipToHumanPlayer, kRelationships);
    d.Enum("m_ActorType", &m_ActorType, kActorTypes);
    const char* const apcSensorGroups[] = {"Sensor_Sight_Warning", "Sensor_Sight_Danger"};
    const char* const apcSight[2][6] = {
        {"m_fAlertLevel2FovX", "m_fAlertLevel2FovY", "m_fAlertLevel2SightDistance",
         "m_fAlertLevel2Sight_uiAttenuateDetection", "m_fAlertLevel2Sight_WarmUp", "m_fAlertLevel2Sight_CoolDown"},
        {"m_fAlertLevel3FovX", "m_fAlertLevel3FovY", "m_fAlertLevel3SightDistance",
         "m_fAlertLevel3Sight_uiAttenuateDetection", "m_fAlertLevel3Sight_WarmUp", "m_fAlertLevel3Sight_CoolDown"}};
    // The columns of apcSight must keep the order of the six calls below, as only the position
    // ties a name to its field. Row 1, column 2, for example, binds "m_fAlertLevel3SightDistance"
    // to m_aSensors[1].m_fDistance. Block 0 carries the level 2 names and block 1 the level 3
    // names.
    for (int i = 0; i < 2; ++i) {
        VnActorSensorDef& s = m_aSensors[i];
        d.Group(apcSensorGroups[i]);
        d.Float(apcSight[i][0], &s.m_fFovX);
        d.Float(apcSight[i][1], &s.m_fFovY);
        d.Float(apcSight[i][2], &s.m_fDistance);
        d.Unsigned(apcSight[i][3], &s.m_uiAttenuateDetection);
        d.Float(apcSight[i][4], &s.m_fWarmUp);
        d.Float(apcSight[i][5], &s.m_fCoolDown);
    }
    // Hearing exposes only its distance and two times; the view angles and the attenuation of
    // blocks 2 and 3 get no property here.
    d.Group("Sensor_Hearing_Warning");
    d.Float("m_fAlertLevel2HearingDistance", &m_aSensors[2].m_fDistance);
    d.Float("m_fAlertLevel2Hearing_WarmUp", &m_aSensors[2].m_fWarmUp);
    d.Float("m_fAlertLevel2Hearing_CoolDown", &m_aSensors[2].m_fCoolDown);
    d.Group("Sensor_Hearing_Danger");
    d.Float("m_fAlertLevel3HearingDistance", &m_aSensors[3].m_fDistance);
    d.Float("m_fAlertLevel3Hearing_WarmUp", &m_aSensors[3].m_fWarmUp);
    d.Float("m_fAlertLevel3Hearing_CoolDown", &m_aSensors[3].m_fCoolDown);
    d.Group("Behaviour");
    // The last argument marks the field as signed, as for the behaviour properties of the
    // instance. ApplyDefinition checks the value again before it reaches the state machine.
    d.Enum("StartUp_Behaviour", &StartUp_Behaviour, g_apcActorBehaviourNames, 0, true);
    d.Group("Audio");
    d.FloatRange("m_fRunThresholdForAudioFootDowns", &m_fRunThresholdForAudioFootDowns, 0.0f, 1.0f);
    d.Float("FootDownDistance", &FootDownDistance);
    d.Group("Motion");
    d.Switch("StickToFloorEnabled", &StickToFloorEnabled);
    d.FloatRange("StickToGroundHeight", &StickToGroundHeight, 0.0f, 1.0f, 0.01f);
    d.FloatRange("StickToGroundLerp", &StickToGroundLerp, 0.0f, 1.0f, 0.01f);
    d.Float("StickToGroundOffset", &StickToGroundOffset);
    d.Switch("GravityEnabled", &GravityEnabled);
    d.Switch("StopAtLedge", &StopAtLedge);
    d.Switch("SlowForWalls", &SlowForWalls);
    d.Switch("AutoTraverseActionsEnabled", &AutoTraverseActionsEnabled);
    d.Switch("TurnOnSpotAnimsEnabled", &TurnOnSpotAnimsEnabled);
    d.Float("TurnOnSpotAnimsTheshold", &TurnOnSpotAnimsTheshold);
    d.Enum("AnimDepthMode", &AnimDepthMode, kDepthModes);
    d.Float("AccellerationStrength", &AccellerationStrength);
    d.Float("DecellerationStrength", &DecellerationStrength);
    d.FloatRange("TurnSpeed", &TurnSpeed, 0.0f, 100.0f);
    d.Float("MaxSpeedMps", &MaxSpeedMps);
    d.Unsigned("AnimMotionAllowSliding", &AnimMotionAllowSliding);
    d.Float("AnimDepthAccellerationMul", &AnimDepthAccellerationMul);
    d.Float("AnimDepthDeccellerationMul", &AnimDepthDeccellerationMul);
    d.Float("AnimDepthRestSpeed", &AnimDepthRestSpeed);
    d.Float("AnimDepthTimeToRest", &AnimDepthTimeToRest);
    d.Float("LinearAnimDepthSpeedMultiplier", &LinearAnimDepthSpeedMultiplier);
    d.Group("Physics");
    d.Switch("MasterPhysicsCollisionEnabled", &m_Physics.MasterPhysicsCollisionEnabled);
    d.Switch("GiveActorCollision", &m_Physics.GiveActorCollision);
    d.Switch("RecieveActorCollision", &m_Physics.RecieveActorCollision);
    d.Enum("ActorCollisionResponseType", &m_Physics.ActorCollisionResponseType, kResponseTypes);
    d.Group("CameraFade");
    d.Float("CameraFadeOutRadiusInner", &CameraFadeOutRadiusInner);
    d.Float("CameraFadeOutRadiusOutter", &CameraFadeOutRadiusOutter);
}

int VnDefActorNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                   int iCreateChildren)
{
    // The lambda captures nothing and so converts to the plain function pointer that
    // CreateActorInstance takes. Type name and factory must name the same class, since either one
    // may end up making the node.
    VnSgActorNode* (*pfnNew)() = []() { return new VnSgActorNode(); };
    return CreateActorInstance("VnSgActorNode", pfnNew, out, uiKey, pcName, pParent, iCreateChildren);
}

// Tries the manager that owns the named type first and falls back to pfnNew. Whichever way the
// node is made, it goes through InitInstance and then ApplyDefinition, and out is set only at the
// end, so the caller receives an actor that already has the definition's values.
int VnDefActorNode::CreateActorInstance(const char* pcTypeName, VnSgActorNode* (*pfnNew)(), VnTNodeRef<VnSgNode>& out,
                                        uint32_t uiKey, const char* pcName, VnSgNode* pParent, int iCreateChildren)
{
    // Cleared before anything else, so a reference left in out by the caller is not mistaken for
    // the new instance.
    out = nullptr;
    VnTNodeRef<VnSgActorNode> instance;
    VnApplication* pApp = VnApplication::GetInstance();
    // Each link may be missing: no application, no type of that name or no owning manager all
    // leave pManager null and lead to the fallback.
    VnTypeRecord* pType = pApp ? pApp->FindTypeByName(pcTypeName) : nullptr;
    if (VnManagerBase* pManager = pType ? pType->GetOwningManager() : nullptr) {
        // The node comes uncounted and already in its manager's list; this reference takes its first count.
        instance = VnNodeAs<VnSgActorNode>(pManager->CreateNodeOfClass(pType->GetClassId(), 0));
    }
    // Without the game manager open (a tool, a test) the node is made here.
    const int iRegister = instance ? 0 : 1;
    // Also reached when the manager returned nothing, or a node that is not an actor. iRegister
    // was fixed just before this line, so InitInstance receives 1 exactly for a node made here and
    // 0 for one its manager already lists.
    if (!instance) instance = pfnNew();
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, iRegister);
    instance->ApplyDefinition(*this);
    out = instance.Get();
    return 1;
}

// ---------------------------------------------------------------------------
// The instance

VnSgActorNode::VnSgActorNode() : m_Physics(this), m_AI(this)
{
    Movement().ResetDeltas();
    // OnPostLoad, Reset and Cleanup each test m_pInventory for null before using it; new code
    // should do the same.
    m_pInventory = VnActorInventoryScreen::GetInstance().CreateInventory();
    m_pObjectives = VnActorActRules::GetInstance().CreateObjectives();
}

VnSgActorNode::~VnSgActorNode()
{
    // The body is put back at the entity before the entity is let go.
    m_Physics.ReleaseBody();
    m_ScriptedAnim.Release();
    m_animCallback.Clear();
    Perception().SetFocus(nullptr, nullptr);
    m_ActorCamera.Release();
    m_dialogue.ReleaseAll();
    m_Entity.Release();
    m_AnimController.Release();
}

void VnSgActorNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    // As in the definition, the icon is set before the table test and the properties are added
    // after it.
    if (ms_pTypeRecord) ms_pTypeRecord->SetIcon(kIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // The letters are not the initials of their flags: R is TRANSIENT and C is READONLY, while S
    // is STATE and H is HIDDEN. Check them here before copying a combination from another line.
    const uint32_t R = VN_ATTR_TRANSIENT, S = VN_ATTR_STATE, H = VN_ATTR_HIDDEN, C = VN_ATTR_READONLY;
    Declarer d(pTable);
    d.Group("Debug Flags");
    const char* const apcDebug[] = {"DebugSightAlertWarning", "DebugSightAlertDanger", "DebugHearingAlertWarning",
                                    "DebugHearingAlertDanger"};
    // All the debug switches share m_uiDebugFlags. These four take bits 0 to 3 by their position
    // in the array.
    for (int i = 0; i < 4; ++i) d.Switch(apcDebug[i], &m_uiDebugFlags, R, i);
    const char* const apcDebug2[] = {"DebugPhysics", "DebugState",      "DebugRays",
                                     "DebugSpeed",   "DebugAnimMotion", "DebugIK"};
    // The offset of 6 leaves bits 4 and 5 without a switch. "DebugRays", at index 2, lands on bit
    // 8, which is the mask 256; adding a name in the middle would shift every later switch to
    // another bit.
    for (int i = 0; i < 6; ++i) d.Switch(apcDebug2[i], &m_uiDebugFlags, R, i + 6);
    d.Enum("InCutscene", &InCutscene, kCutscenes, R | C);
    d.Group("Events");
    d.Group("MainFlags");
    d.Switch("AnimMotion", &AnimMotion, R);
    d.Switch("Gravity", &Gravity, R | S);
    d.Switch("StickToFloor", &StickToFloor, R | S);
    d.Switch("AutoTraverseActionsEnabled", &AutoTraverseActionsEnabled, R);
    d.Switch("StopAtLedge", &StopAtLedge, R);
    d.Switch("SlowForWalls", &SlowForWalls, R);
    d.Group("Movement");
    // MaxSpeedMps and SlideTurnSpeed are the two properties of this group without the transient
    // flag. ApplyDefinition overwrites MaxSpeedMps when the definition's speed passes its check.
    d.Float("MaxSpeedMps", &m_movement.MaxSpeedMps);
    d.Float("CurrentSpeedMps", &m_movement.CurrentSpeedMps, R | C);
    d.Float("TargetSpeedMps", &m_movement.TargetSpeedMps, R);
    d.Float("CurrentMinSpeed", &m_AI.CurrentMinSpeed, R);
    d.Float("CurrentMaxSpeed", &m_AI.CurrentMaxSpeed, R);
    d.Float("AnimDepth", &m_movement.AnimDepth, R | C);
    d.Float("AnimDepthMinSpeedMpsThreshold", &m_movement.AnimDepthMinSpeedMpsThreshold, R);
    d.Float("SlideTurnSpeed", &m_movement.SlideTurnSpeed);
    d.Group("Rays");
    d.Group("Actor");
    d.Vector3("CamLookat", &CamLookat);
    d.Enum("m_uiControlMethod", &m_uiControlMethod, kControlMethods);
    d.Enum("m_uiRelationshipToHumanPlayer", &m_uiRelationshipToHumanPlayer, kRelationships);
    d.Enum("m_ActorType", &m_ActorType, kActorTypes);
    // m_ActorType is the configured role and Current_ActorType the one in force: ApplyDefinition
    // sets both, Reset copies the first over the second, and OnPostLoad looks at the current one
    // to decide who becomes the player's actor.
    d.Enum("Current_ActorType", &Current_ActorType, kActorTypes, R | C | S);
    d.Enum("m_uiAlertLevel", &m_AI.m_uiAlertLevel, kAlertLevels, R | C);
    d.Float("Invisibility", &m_visibility.Invisibility);
    d.Switch("ReturnToOriginOnLoad", &ReturnToOriginOnLoad);
    d.Group("Behaviour");
    d.Enum("Start_Behaviour", &Start_Behaviour, g_apcActorBehaviourNames, 0, true);
    // Reset sets this back to Start_Behaviour, so after a level reset it names the starting
    // behaviour again.
    d.Enum("SaveGame_Behaviour", &SaveGame_Behaviour, g_apcActorBehaviourNames, R | C | S, true);
    d.Enum("Current_Behaviour", &Current_Behaviour, g_apcActorBehaviourNames, R | C, true);
    d.Group("Behaviour_Follow");
    d.Float("StepAwayDistance", &m_AI.m_fStepAwayDistance);
    d.Float("FollowDistance", &m_AI.m_fFollowDistance);
    d.Float("StealthFollowDistance", &m_AI.m_fStealthFollowDistance);
    d.Float("DetectedFollowDistance", &m_AI.m_fDetectedFollowDistance);
    d.NodeRef("TargetNode", &m_AI.TargetNode);
    // The physics record's properties.
    d.Group("PHYSICS-MANAGER");
    d.Group("");
    d.Group("Events");
    d.Group("Motion");
    d.Switch("PhysicsCollision", &m_Physics.PhysicsCollision, R | S);
    d.Switch("PhysicsResponse", &m_Physics.PhysicsResponse, R | S);
    d.Group("Rays");
    d.Float("BlockTestRadius", &m_Physics.BlockTestRadius, R);
    d.Float("WallStartStopDistance", &m_Physics.WallStartStopDistance, R);
    d.Float("SlopeStartDistance", &m_Physics.SlopeStartDistance, R);
    d.NodeRef("CurrentSpline", &m_AI.CurrentSpline, R | H | C | S);
    d.Switch("Stealth", &m_AI.m_uiStealth, R | H | S);
    d.Switch("StealthArea", &m_AI.m_uiStealthArea, R | H | S);
    d.Float("FollowerStealth", &m_AI.m_fFollowerStealth, R | H | S);
    d.Float("SaveFollowDistance", &m_AI.SaveFollowDistance, R | H | S);
    d.NodeRef("SaveTargetNode", &m_AI.SaveTargetNode, R | H | S);
    d.Float("m_fInvisibility", &m_visibility.m_fInvisibility, R | H | S);
    d.Float("m_fInvisibilityTimer", &m_visibility.m_fInvisibilityTimer, R | H | S);
    d.Unsigned("m_bVisibilityFadeActive", &m_visibility.m_bVisibilityFadeActive, R | H | S);
    d.Unsigned("m_bVisibilityFadeStopping", &m_visibility.m_bVisibilityFadeStopping, R | H | S);
    d.Float("m_fVisibilityFadeVisibleTime", &m_visibility.m_fVisibilityFadeVisibleTime, R | H | S);
    d.Float("m_fVisibilityFadeOutTime", &m_visibility.m_fVisibilityFadeOutTime, R | H | S);
    d.Float("m_fVisibilityFadeInvisibleTime", &m_visibility.m_fVisibilityFadeInvisibleTime, R | H | S);
    d.Float("m_fVisibilityFadeInTime", &m_visibility.m_fVisibilityFadeInTime, R | H | S);
    d.Unsigned("m_bVisibilityFadeFadingOut", &m_visibility.m_bVisibilityFadeFadingOut, R | H | S);
    d.Unsigned("ActiveSensors", &m_AI.ActiveSensors, R | H | S);
    d.Group("TargetAttributes");
    d.Group("Targets");
    d.NodeRef("Focus Target", &m_AI.m_FocusTarget, R);
    d.NodeRef("Aim Target", &m_AI.m_AimTarget, R);
    d.Switch("HeadIK", &m_perception.HeadIK, R);
    // UpdateLookAt divides the frame's step by this time to get the change in weight: at 0.5
    // seconds, a step of 0.05 moves the weight by 0.1, so a full fade takes ten such frames. Zero,
    // a negative or a non-finite value switches the weight at once.
    d.Float("HeadIKReactTime", &m_perception.HeadIKReactTime, R);
    d.Float("HeadIKLookAtStrength", &m_perception.HeadIKLookAtStrength, R);
    // Scales the fade weight handed to the animator: with a multiplier of 0.5, a fully faded-in
    // look overrides the head channel at weight 0.5.
    d.Float("HeadIKBlendMultiplier", &m_perception.HeadIKBlendMultiplier, R | C);
}

// Null when there is no definition or it is of another type; OnInit refuses to go on in that case.
const VnDefActorNode* VnSgActorNode::GetActorDefinition() const { return VnNodeAs<VnDefActorNode>(GetDefinition()); }

// Formats the message, appends the actor's name and passes the line to the script host. The
// arguments are used unchecked, so they must match the format as for printf.
void VnSgActorNode::ReportError(const char* pcFormat, ...) const
{
    char acText[1024];
    va_list args;
    va_start(args, pcFormat);
    const int iLength = std::vsnprintf(acText, sizeof(acText), pcFormat, args);
    va_end(args);
    // A negative length means the formatting failed and the buffer's content cannot be relied on.
    // It is emptied so that the line still goes out with the actor's name.
    if (iLength < 0) acText[0] = '\0';
    char acLine[1200];
    // The text holds at most 1023 characters and the format adds four, so even the longest message
    // leaves room for 172 characters of name in these 1200 bytes.
    std::snprintf(acLine, sizeof(acLine), "%s (%s)\n", acText, VnActorName(this));
    VnActorScriptHost::GetInstance().ReportScriptError(acLine);
}

// A definition's values that index tables or drive motion are checked once as
// they reach the instance: a value out of range is refused with one message
// naming the actor, and the instance keeps what it had.
class VnActorDefinitionCheck
{
public:
    // Valid values run from 0 to uiCount - 1, so uiCount must be at least 1. With a count of 3, 2
    // is taken and 3 is refused.
    static bool Enum(VnSgActorNode& actor, const char* pcName, uint32_t uiValue, uint32_t uiCount)
    {
        if (uiValue < uiCount) return true;
        VnLog("Actor \"%s\": \"%s\" is %u, outside 0 to %u; the value is not taken", VnActorName(&actor), pcName,
              uiValue, uiCount - 1);
        return false;
    }
    static bool Speed(VnSgActorNode& actor, const char* pcName, float fValue)
    {
        // The finite test turns away NaN and the infinities; both ends of the range, 0 and 1000,
        // are accepted.
        if (std::isfinite(fValue) && fValue >= 0.0f && fValue <= 1000.0f) return true;
        VnLog("Actor \"%s\": \"%s\" is %g, outside 0 to 1000; the value is not taken", VnActorName(&actor), pcName,
              static_cast<double>(fValue));
        return false;
    }
};

// Copies the definition's settings into the instance one by one, so one refused value does not
// hold back the others. CreateActorInstance calls it after InitInstance.
void VnSgActorNode::ApplyDefinition(const VnDefActorNode& definition)
{
    using Check = VnActorDefinitionCheck;
    CamLookat = definition.m_vCamLookatOffset;
    CamLookat.w = 0.0f;
    if (Check::Enum(*this, "m_uiRelationshipToHumanPlayer", definition.m_uiRelationshipToHumanPlayer, 3))
        m_uiRelationshipToHumanPlayer = definition.m_uiRelationshipToHumanPlayer;
    if (Check::Enum(*this, "m_ActorType", definition.m_ActorType, 2)) {
        m_ActorType = definition.m_ActorType;
        Current_ActorType = definition.m_ActorType;
    }
    // The cast lets one comparison catch both ends: a behaviour of -1 becomes 4294967295 and fails
    // the test against BEHAVIOUR_COUNT. The result is kept because two steps depend on it, and
    // checking twice would log the refusal twice.
    const bool bBehaviourOk =
        Check::Enum(*this, "StartUp_Behaviour", static_cast<uint32_t>(definition.StartUp_Behaviour), BEHAVIOUR_COUNT);
    if (bBehaviourOk) Start_Behaviour = definition.StartUp_Behaviour;
    if (Check::Speed(*this, "MaxSpeedMps", definition.MaxSpeedMps)) Movement().SetMaxSpeed(definition.MaxSpeedMps);
    if (bBehaviourOk) m_BehaviourMachine.Switch(definition.StartUp_Behaviour, ACTOR_SWITCH_REPLACE);
    // From here on the switches are copied unchecked; the definition declares them as single-bit
    // values.
    StickToFloor = definition.StickToFloorEnabled;
    Gravity = definition.GravityEnabled;
    AutoTraverseActionsEnabled = definition.AutoTraverseActionsEnabled;
    StopAtLedge = definition.StopAtLedge;
    SlowForWalls = definition.SlowForWalls;
}

// Returns 0 before anything is set up when the definition is missing. Otherwise it prepares both
// state machines, the sensors and the movement, and ends with a first attempt to bind the scene.
int VnSgActorNode::OnInit()
{
    const VnDefActorNode* pDefinition = GetActorDefinition();
    if (!pDefinition) {
        // The first argument differs for each kind of refusal: 1 here, and 2, 4, 8 and 16 in
        // BindSceneNodes. A new message needs a bit of its own.
        m_refusals.Log(1, "Actor \"%s\" has no actor definition; it stays inert", VnActorName(this));
        return 0;
    }
    // Each machine is initialised, then given its states, and only then asked for its base state,
    // which is pushed only if it was registered. This must precede BindSceneNodes, which may
    // switch the action machine to ACTION_MOVING.
    m_ActionMachine.Init(this, ACTION_COUNT);
    VnRegisterActorActionStates(m_ActionMachine);
    if (m_ActionMachine.HasPrototype(ACTION_RESTING)) m_ActionMachine.Switch(ACTION_RESTING, ACTOR_SWITCH_PUSH);
    m_BehaviourMachine.Init(this, BEHAVIOUR_COUNT);
    VnRegisterActorBehaviourStates(m_BehaviourMachine);
    if (m_BehaviourMachine.HasPrototype(BEHAVIOUR_DEFAULT))
        m_BehaviourMachine.Switch(BEHAVIOUR_DEFAULT, ACTOR_SWITCH_PUSH);
    m_perception.BindSensors(pDefinition->m_aSensors);
    Movement().ForgetFall();
    AnimMotion = 1;
    Movement().ResetDeltas();
    // The result is ignored on purpose of the flow here: OnInit succeeds even if the parent or
    // controller is not there yet, and OnPostLoad binds again.
    BindSceneNodes();
    return 1;
}

// Row Z of the matrix is the forward axis. Only the movement's facing changes; the entity itself
// is not turned.
void VnSgActorNode::TakeFacingFrom(const VnMatrix44& world) { Movement().SetFacing(VnActorUnit(world.vRowZ)); }

// Narrower than GetEntityTransform: m_Entity can hold whatever node the actor hangs under, and
// this gives null unless that node is a VnSgEntityNode, while the transform may still be
// available.
VnSgEntityNode* VnSgActorNode::GetEntity() const { return VnNodeAs<VnSgEntityNode>(m_Entity.Get()); }

VnSgTransformNode* VnSgActorNode::GetEntityTransform() const { return TransformOf(m_Entity.Get()); }

VnSgAnimatorNode* VnSgActorNode::GetAnimator() const
{
    VnSgTransformNode* pEntity = GetEntityTransform();
    // A find caches the animator on the entity; the entity is ours to ask.
    return pEntity ? VnNodeAs<VnSgAnimatorNode>(pEntity->FindAnimator()) : nullptr;
}

VnSgAnimControllerNode* VnSgActorNode::GetAnimController() const
{
    return VnNodeAs<VnSgAnimControllerNode>(m_AnimController.Get());
}

VnMatrix44 VnSgActorNode::GetEntityWorldMatrix() const { return WorldOf(GetEntityTransform()); }

// Falls back to the identity for a missing animator, a channel out of range or absent matrices.
// The result alone does not show the failure, so UpdateLookAt tests the channel against -1 itself.
VnMatrix44 VnSgActorNode::GetChannelWorldMatrix(int32_t iChannel) const
{
    VnSgAnimatorNode* pAnimator = GetAnimator();
    uint32_t uiCount = 0, uiSecond = 0;
    // The order of the tests matters: GetChannelCounts fills uiCount before the last comparison
    // reads it, and negative channels are gone before the cast to unsigned. With 40 channels, 39
    // is the last one accepted.
    if (!pAnimator || iChannel < 0 || !pAnimator->GetChannelCounts(uiCount, uiSecond) ||
        static_cast<uint32_t>(iChannel) >= uiCount)
        return VnMatrix44::MakeIdentity();
    const VnMatrix44* pMatrices = pAnimator->GetChannelMatrices(VnApplicationBase::GetRenderIndex());
    if (!pMatrices) return VnMatrix44::MakeIdentity();
    // Works on a copy, so bringing the channel into world space leaves the animator's own array
    // unchanged. Both matrices are read for the same render index and therefore belong to the same
    // frame.
    VnMatrix44 m = pMatrices[iChannel];
    // Channel matrices are relative to the animator's parent.
    if (VnSgNode* pParent = pAnimator->GetParent())
        if (VnSgTransformNode* pTransform = pParent->AsTransformNode())
            m.Multiply(m, pTransform->GetWorldMatrix(VnApplicationBase::GetRenderIndex()));
    return m;
}

// Compares by type name, so this code needs no declaration of that class. UpdateLookAt returns at
// once for such an actor.
bool VnSgActorNode::IsKroval() const { return IsKindOfName("Corvane_SgKrovalActorNode"); }

// Runs from both OnInit and OnPostLoad. The entity, camera, channels and controller are filled
// only where still unset, so a second call completes what the first could not find. It returns 0
// without a parent or a controller; in the latter case steps 1 to 3 have already taken effect.
int VnSgActorNode::BindSceneNodes()
{
    VnSgNode* pParent = GetParent();
    if (!pParent) {
        // Before OnPostLoad sets m_bLoaded a missing node is passed over quietly, because it may
        // still arrive.
        if (m_bLoaded)
            m_refusals.Log(2, "Actor \"%s\" has no entity to move and show; it stays still", VnActorName(this));
        return 0;
    }
    // 1. The entity and the entities below it.
    if (!m_Entity) m_Entity = pParent;
    if (VnSgTransformNode* pEntity = GetEntityTransform()) TakeFacingFrom(WorldOf(pEntity));
    m_visibility.CollectEntities(GetEntity());
    // 2. The actor's own camera.
    if (!m_ActorCamera && m_Entity && VnDefCameraNode::ms_pTypeRecord) {
        // Made uncounted through its manager; the reference takes the first count.
        VnTNodeRef<VnDefCameraNode> cameraDef =
            VnNodeAs<VnDefCameraNode>(VnCreateNodeOfSameType(&VnDefCameraNode::ms_pTypeRecord->GetSignature(), 1));
        // Covers a type record whose creation yields no camera definition; the reference then
        // takes its first count on the node made here.
        if (!cameraDef) cameraDef = new VnDefCameraNode();
        cameraDef->SetHorizFov(60.0f);
        cameraDef->SetVertFov(60.0f);
        cameraDef->SetNearZ(1.0f);
        cameraDef->SetFarZ(2.5f);
        cameraDef->m_uiPerspective = 1;
        // With y as height and row Z as forward, this offset lies 0.857 up and one unit back.
        cameraDef->m_LocalToWorld.SetTranslation(0.0f, 0.857f, -1.0f);
        // The definition joins the actor's definition as the instance below joins the actor. Reset
        // has to unlink both for that reason.
        if (VnDefNode* pDefinition = GetDefinition()) pDefinition->AddChild(cameraDef);
        char acName[512];
        // snprintf cuts the name at 511 characters and still terminates it.
        std::snprintf(acName, sizeof(acName), "%s_ActorCameraNode", GetLeafName());
        VnTNodeRef<VnSgNode> camera;
        cameraDef->CreateInstance(camera, 0, acName, this, 0);
        m_ActorCamera = camera.Get();
    }
    // 3. The rig channels.
    if (VnSgAnimatorNode* pAnimator = GetAnimator()) {
        if (const VnDefAnimatorNode* pRig = pAnimator->GetAnimatorDefinition()) {
            auto find = [pRig](int32_t& riChannel, const char* pcFirst, const char* pcSecond) {
                // A channel found earlier is kept. Otherwise the plain name is tried first and the
                // prefixed one second, and -1 remains if the rig has neither; UpdateLookAt
                // overrides the head only when both the head and neck channels are known.
                if (riChannel != -1) return;
                riChannel = pRig->FindChannel(pcFirst);
                if (riChannel == -1) riChannel = pRig->FindChannel(pcSecond);
            };
            find(m_iHeadChannel, "Head", "VN_ENTITY_Head");
            find(m_iNeckChannel, "Neck", "VN_ENTITY_Neck");
            find(m_iTorsoChannel, "Torso", "VN_ENTITY_torso");
        }
    } else if (m_bLoaded) {
        m_refusals.Log(4, "Actor \"%s\": its entity has no animator; the head keeps still", VnActorName(this));
    }
    // 4. The animation controller and its "_Move" state.
    if (!m_AnimController) {
        // The static cast relies on the predicate, which accepts only nodes that VnNodeAs
        // recognises as controllers. A search without a match stays null.
        auto* pFound = static_cast<VnSgAnimControllerNode*>(VnFindDescendantDepthFirst(
            pParent, [](VnSgNode* p) { return VnNodeAs<VnSgAnimControllerNode>(p) != nullptr; }));
        if (!pFound) {
            if (m_bLoaded)
                m_refusals.Log(8, "Actor \"%s\" has no animation controller below its entity; it does not animate",
                               VnActorName(this));
            return 0;
        }
        m_AnimController = pFound;
        m_iMoveStateIndex = -1;
        int32_t iIndex = 0;
        // iIndex advances with each sibling, so it is the state's position among the definition's
        // children. For "Idle", "Walk_Move" and "Run_Move" the result is 1, as the first match
        // ends the loop. A controller without a definition skips the loop and leaves -1.
        for (VnDefNode* pState = pFound->GetDefinition() ? pFound->GetDefinition()->GetFirstChild() : nullptr; pState;
             pState = pState->GetNextSibling(), ++iIndex)
            if (VnStrContainsNoCase(pState->GetNameOrNoName(), "_Move")) {
                m_iMoveStateIndex = iIndex;
                break;
            }
        if (m_iMoveStateIndex < 0 && m_bLoaded)
            m_refusals.Log(16, "Actor \"%s\": its animation controller has no \"_Move\" state", VnActorName(this));
        // Lies inside the block for a newly found controller, so binding again with the same
        // controller does not disturb the current action.
        m_ActionMachine.SwitchUnlessTop(ACTION_MOVING, ACTOR_SWITCH_REPLACE);
    }
    return 1;
}

// Finishes what needs the whole level: it claims the player's role, binds the scene again,
// restarts the default behaviour and sets up the inventory.
void VnSgActorNode::OnPostLoad()
{
    VnSgNode::OnPostLoad();
    // From now on what the binding misses is worth saying: the level is complete.
    m_bLoaded = true;
    if (AI().Stealth()) AI().UpdateAwareness();
    VnActorPlayer& game = VnActorPlayer::GetInstance();
    if (Current_ActorType == ACTOR_HUMAN_CONTROLLED) {
        game.SetControlledActor(this);
        game.SetPlayerActor(this);
    }
    BindSceneNodes();
    m_BehaviourMachine.Switch(BEHAVIOUR_DEFAULT, ACTOR_SWITCH_REPLACE);
    m_visibility.FollowInvisibility();
    if (m_pInventory) {
        VnSgNode* pParent = GetParent();
        // The owner's tag comes from the parent and is refreshed at every load, before Setup,
        // which runs only for an inventory not yet set up.
        m_pInventory->SetOwnerTag(pParent ? pParent->GetTagOrNoTag() : "NoTag");
        if (!m_pInventory->IsSetUp()) m_pInventory->Setup();
    }
    if (ReturnToOriginOnLoad)
        if (VnSgTransformNode* pTransform = GetTransform()) pTransform->RebuildLocalMatrix();
    if (VnSgTransformNode* pEntity = GetEntityTransform()) TakeFacingFrom(WorldOf(pEntity));
}

// Returns the actor to its starting state while keeping its entity. The camera and the controller
// are let go, and the next BindSceneNodes finds or makes them again because their references are
// empty.
int VnSgActorNode::Reset()
{
    Movement().RestoreTurnSpeed();
    m_AnimController.Release();
    m_iMoveStateIndex = 0;
    m_ControlInput = VnActorControlInput();
    m_PrevControlInput = VnActorControlInput();
    if (auto* pCamera = VnNodeAs<VnSgNode>(m_ActorCamera.Get())) {
        // Unlinking may drop the last other count on the camera, yet its definition is still
        // needed on the next line. This hold keeps the node alive to the end of the block.
        VnNodeRef hold = pCamera;
        pCamera->Unlink(1, 1);
        if (VnDefNode* pCameraDef = pCamera->GetDefinition()) pCameraDef->Unlink(1, 1);
        m_ActorCamera.Release();
    }
    StopMotion();
    actor_nodes::StopAll(*this);
    SaveGame_Behaviour = Start_Behaviour;
    if (m_pInventory) m_pInventory->Clear();
    // Read after StopAll, because releasing the body puts it back at the entity; the facing then
    // matches where the entity ends up.
    if (VnSgTransformNode* pEntity = GetEntityTransform()) TakeFacingFrom(WorldOf(pEntity));
    m_Physics.m_current = VnActorProbeResults();
    m_Physics.m_previous = VnActorProbeResults();
    Movement().ForgetFall();
    AnimMotion = 1;
    Movement().SetPlacedPosition(VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    Movement().ResetDeltas();
    m_dialogue.ReleaseLine();
    m_animCallback.Clear();
    Current_ActorType = m_ActorType;
    // Needs the entity, which Reset keeps, and comes before the visibility's own state is cleared.
    m_visibility.ClearEntityHighlight(GetEntity());
    m_visibility.Reset();
    InCutscene = ACTOR_CUTSCENE_NONE;
    // The actor goes first among its siblings, so that it updates before them.
    if (VnSgNode* pParent = GetParent(); pParent && GetPrevSibling()) {
        // Unlink gives up the parent's count, which may be the only one. Without this hold the
        // actor could be destroyed inside its own method before AddChildFirst takes it back.
        VnNodeRef hold = this;
        Unlink(0, 0);
        pParent->AddChildFirst(this);
    }
    VnSgNode::Reset();
    return 1;
}

void VnSgActorNode::Cleanup()
{
    // Out of the scene, out of the physics world: the body is put back at the entity while it is still held.
    actor_nodes::StopAll(*this);
    if (m_pInventory) m_pInventory->Clear();
    m_dialogue.ReleaseLine();
    m_AnimController.Release();
    m_iMoveStateIndex = 0;
    // Leaving the scene, the actor no longer keeps its entity alive, nor names it to the light manager.
    if (VnLightManager* pLights = VnLightManager::GetInstance();
        pLights && m_Entity && pLights->GetDesignatedEntity() == m_Entity.Get())
        pLights->SetDesignatedEntity(nullptr, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    // The entities collected by the visibility and the light manager's designation are dropped
    // while m_Entity is still set; releasing it first would make the comparison above fail.
    m_visibility.ForgetEntities();
    m_Entity.Release();
    VnActorPlayer& game = VnActorPlayer::GetInstance();
    VnActorInventoryScreen& inventory = VnActorInventoryScreen::GetInstance();
    if (game.GetPlayerActor() == this) {
        game.SetPlayerActor(nullptr);
        game.SetControlledActor(nullptr);
    }
    inventory.OnActorLeaving(this);
    VnSgNode::Cleanup();
}

void VnSgActorNode::OnDetach()
{
    // Only this actor's own hold is let go: an actor of a level unloaded behind the next one leaves the next
    // level's player in place.
    VnActorPlayer& game = VnActorPlayer::GetInstance();
    if (game.GetPlayerActor() == this) game.SetPlayerActor(nullptr);
    if (game.GetControlledActor() == this) game.SetControlledActor(nullptr);
    // The listener is removed only if it is this actor, so one that has since taken its place on
    // the animator stays registered.
    if (VnSgAnimatorNode* pAnimator = GetAnimator())
        if (pAnimator->GetPostUpdateListener() == this) pAnimator->SetPostUpdateListener(nullptr);
    VnSgNode::OnDetach();
}

// StopAll calls this on both level reset and clean-up. TargetNode and the configured follow
// distances are left alone; only the live targets, the alert and stealth state and the saved
// values return to their starting point.
void VnActorAIManager::Reset()
{
    m_FocusTarget.Release();
    m_AimTarget.Release();
    m_uiAlertLevel = ACTOR_ALERT_GREEN;
    ActiveSensors = 0;
    m_uiStealth = 0;
    m_uiStealthArea = 0;
    m_uiLastEnemyAlert = ACTOR_ALERT_GREEN;
    m_bMoveWalls = 0;
    m_fMoveDuration = 0.0f;
    m_fStealthLevel = 1.0f;
    m_uiStealthMusic = 1;
    m_fStealthAreaTime = 60.0f;
    SaveTargetNode.Release();
    CurrentSpline.Release();
    // Taken from the configured distance, so an actor with its own FollowDistance gets that value
    // back instead of a fixed number.
    SaveFollowDistance = m_fFollowDistance;
    CurrentMinSpeed = 0.0f;
    CurrentMaxSpeed = 6.0f;
}
