/*
 * Lets the level author offer an object for interaction, decides whether the hero can use it from
 * where he stands, and sends the authored messages when he does. The definition holds the kind and
 * the message descriptions, and each instance holds the recipients, texts and placement, so a send
 * needs both. After loading, the instance finds its entity and builds a focus frame in the
 * entity's space; the field-of-view, reach and ahead tests multiply that frame by the entity's
 * current world matrix. The scale-down is armed by one call, advanced by the update, and ends by
 * hiding the entity and firing the script callback.
 */
#include "game/rules/VnInteractableNodes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/maths/VnAabb.h"
#include "core/maths/VnMathUtil.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnCameraWindowServices.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "game/rules/VnGameScriptServices.h"
#include "logic/VnLogicCommon.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnCameraChannelAccess.h"
#include "render/core/VnCameraNode.h"
#include "render/scene/entities/VnSgEntityNode.h"

// The three tables are indexed by the VnInteractType value, so their order must follow the enum.
// The arrays have a fixed size, so a kind added to the enum without a text here would leave a null
// pointer in its slot.
const char* const g_apcInteractTypeNames[VN_INTERACT_TYPE_COUNT] = {"NONE", "EXAMINE", "CLIMB", "PUSH", "PICK UP",
                                                                    "JUMP", "TALK",    "USE",   "FACT", "COLLECT"};
const char* const g_apcInteractTypeTexts[VN_INTERACT_TYPE_COUNT] = {"",     "examine", "climb", "push", "pickup",
                                                                    "jump", "talk",    "use",   "fact", "collect"};
// The entry for NONE is the four-letter text "NULL", not a null pointer.
const char* const g_apcInteractHudKeys[VN_INTERACT_TYPE_COUNT] = {"NULL", "EXAMINE", "CLIMB", "PUSH", "PICK_UP",
                                                                  "JUMP", "TALK",    "USE",   "FACT", "COLLECT"};

const char* VnInteractTypeText(uint32_t uiType)
{
    // The type is unsigned, so one comparison covers every bad value: 9 gives "collect", 10 gives
    // "".
    return uiType < VN_INTERACT_TYPE_COUNT ? g_apcInteractTypeTexts[uiType] : "";
}

namespace
{
const char* const kInteractableIcon = "Icons/VnAi.bmp";
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The four attributes of one authored message of the definition.
void AddMessageMembers(VnAttribute* pTable, const char* pcPrefix, VnEventMessageDesc& desc)
{
    // The prefix makes the attribute names, for example "Use" gives "UseMessage" and
    // "UseMessageParam". RefreshAttributes looks up the same names, so the two places must change
    // together.
    const std::string prefix(pcPrefix);
    VnEventMessageDesc::AddDestinationNames(VnLogic::AddMember(
        pTable, (prefix + "MessageDestination").c_str(), VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &desc.m_uiDestination));
    // The two chosen indices are transient; the choice is kept by the hidden name strings below.
    // WriteAttributes renews the names from the indices, and ReadAttributes resolves them back.
    VnLogic::AddMember(pTable, (prefix + "Message").c_str(), VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                       &desc.m_uiHandlerIndex);
    VnLogic::AddMember(pTable, (prefix + "MessageParam").c_str(),
                       VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT, &desc.m_uiMessageIndex);
    VnLogic::AddMember(pTable, (prefix + "Recipient").c_str(), VN_ATTR_NODEREF, &desc.m_recipient);
    VnLogic::AddMember(pTable, (prefix + "MessageId").c_str(), VN_ATTR_STRING | VN_ATTR_HIDDEN, &desc.m_handlerName);
    VnLogic::AddMember(pTable, (prefix + "MessageParams").c_str(), VN_ATTR_STRING | VN_ATTR_HIDDEN,
                       &desc.m_messageName);
}

// The default message: the script host's "FUNCTION" call on each child.
void SetDefaultMessage(VnEventMessageDesc& desc)
{
    desc.m_uiDestination = VN_EVENT_DEST_CHILDREN;
    desc.m_handlerName = "LUA";
    desc.m_messageName = "FUNCTION";
}

// x and z only, normalised when longer than 1e-7.
VnVector4 Horizontal(const VnVector4& v)
{
    // Dropping the height makes the angle tests work on the ground plane: (3, 5, 4) becomes (0.6,
    // 0, 0.8). A vector too short to have a direction is returned unscaled, which avoids a
    // division by zero.
    VnVector4 h(v.x, 0.0f, v.z, 0.0f);
    const float fLength = std::sqrt(h.x * h.x + h.z * h.z);
    if (fLength > 1e-7f) h = h * (1.0f / fLength);
    return h;
}

// The rows are the axes, so a positive angle turns the forward row from +Z towards +X: 90 degrees
// gives a Z row of (1, 0, 0).
VnMatrix44 RotationY(float fRadians)
{
    const float c = std::cos(fRadians), s = std::sin(fRadians);
    return VnMatrix44({c, 0.0f, -s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
}
} // namespace

// --- the definition ---

VnDefInteractableNode::VnDefInteractableNode()
{
    // Both messages start with a real destination, so a new definition counts as having an
    // interact message until the author sets the destination to none.
    SetDefaultMessage(m_interactMessage);
    SetDefaultMessage(m_useMessage);
}

void VnDefInteractableNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kInteractableIcon);
    // The members are added only to this type's own table; with another table the call ends after
    // setting the icons.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Interact HUD");
    VnLogic::AddChoices(
        VnLogic::AddMember(pTable, "Interact_Type", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &m_uiInteractType),
        g_apcInteractTypeNames, VN_INTERACT_TYPE_COUNT);
    VnLogic::AddGroup(pTable, "Interact Message");
    AddMessageMembers(pTable, "Interact", m_interactMessage);
    VnLogic::AddGroup(pTable, "Use Message");
    AddMessageMembers(pTable, "Use", m_useMessage);
    VnLogic::AddGroup(pTable, "Game_Highlight");
    VnLogic::AddMember(pTable, "HighlightColour", VN_ATTR_VECTOR4, &m_vHighlightColour);
    VnLogic::AddGroup(pTable, "SFX");
    VnLogic::AddMember(pTable, "OnlyGlowTopEntity", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiOnlyGlowTopEntity, 0);
}

int VnDefInteractableNode::WriteAttributes(VnAttribute* pElement, int iMode)
{
    // The names must be renewed before the base write, or the document would get those of an
    // earlier choice.
    m_interactMessage.UpdateNames();
    m_useMessage.UpdateNames();
    return VnDefNode::WriteAttributes(pElement, iMode);
}

int VnDefInteractableNode::ReadAttributes(VnAttribute* pElement)
{
    // The base read comes first because it fills in the names that the two calls below resolve.
    const int iResult = VnDefNode::ReadAttributes(pElement);
    m_interactMessage.ResolveFromNames(true, GetNameOrNoName());
    m_useMessage.ResolveFromNames(true, GetNameOrNoName());
    // The HUD indexes its prompt keys by the kind.
    if (m_uiInteractType >= VN_INTERACT_TYPE_COUNT) {
        VnLogic::LogSkipped(this, "\"Interact_Type\" names no kind of interaction; it offers none");
        // A stored kind of 10 or more would index past the end of the kind tables, so it is
        // replaced here, before anything uses it.
        m_uiInteractType = VN_INTERACT_NONE;
    }
    return iResult;
}

void VnDefInteractableNode::RefreshAttributes()
{
    // Without a type record there is no attribute table whose choices could be filled.
    if (!ms_pTypeRecord) return;
    m_interactMessage.FillChoices(ms_pTypeRecord->GetAttributes(), "InteractMessage", "InteractMessageParam");
    m_useMessage.FillChoices(ms_pTypeRecord->GetAttributes(), "UseMessage", "UseMessageParam");
}

int VnDefInteractableNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                          VnSgNode* pParent, int iCreateChildren)
{
    VnTNodeRef<VnSgInteractableNode> instance(new VnSgInteractableNode());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    // The instance gets its own copy of what may differ from one placement to the next. The kind
    // and the highlight colour are not copied; the instance asks its definition for them on each
    // call.
    instance->m_interactTarget.CopyFrom(m_interactMessage);
    instance->m_useTarget.CopyFrom(m_useMessage);
    instance->m_uiOnlyGlowTopEntity = m_uiOnlyGlowTopEntity;
    out = instance.Get();
    return 1;
}

// --- the instance ---

VnSgInteractableNode::VnSgInteractableNode()
{
    m_interactTarget.m_text = "Interact";
    m_useTarget.m_text = "Use";
    // The two editor buttons are declared with these members, so they carry their command from
    // construction on. OnMessage recognises them by this kind and id.
    m_testUse.SetWord(1, VN_MSG_NODE_COMMAND, COMMAND_USE);
    m_testInteract.SetWord(1, VN_MSG_NODE_COMMAND, COMMAND_INTERACT);
}

void VnSgInteractableNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kInteractableIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Interact Field Of View");
    VnLogic::AddMember(pTable, "FOV", VN_ATTR_FLOAT, &m_fFOV);
    VnLogic::AddMember(pTable, "FOV_angle", VN_ATTR_FLOAT, &m_fFOVAngle);
    VnLogic::AddGroup(pTable, "Interact distance");
    VnLogic::AddMember(pTable, "Distance", VN_ATTR_FLOAT, &m_fDistance);
    VnLogic::AddMember(pTable, "Height", VN_ATTR_FLOAT, &m_fHeight);
    VnLogic::AddGroup(pTable, "Focus Offset");
    VnLogic::AddMember(pTable, "Translation", VN_ATTR_VECTOR3, &m_vTranslation);
    VnLogic::AddGroup(pTable, "Interact Message");
    VnLogic::AddMember(pTable, "InteractMessageNumber", VN_ATTR_INT32, &m_interactTarget.m_iValue);
    VnLogic::AddMember(pTable, "InteractMessageText", VN_ATTR_STRING, &m_interactTarget.m_text);
    VnLogic::AddMember(pTable, "InteractRecipient", VN_ATTR_NODEREF, &m_interactTarget.m_recipient);
    VnLogic::AddGroup(pTable, "Use Message");
    VnLogic::AddMember(pTable, "UseMessageNumber", VN_ATTR_INT32, &m_useTarget.m_iValue);
    VnLogic::AddMember(pTable, "UseMessageText", VN_ATTR_STRING, &m_useTarget.m_text);
    VnLogic::AddMember(pTable, "UseRecipient", VN_ATTR_NODEREF, &m_useTarget.m_recipient);
    pTable->AddChild(VnAttributeDesc("Test use", VnAttributeType(VN_ATTR_NONE | VN_ATTR_TRANSIENT), nullptr, 1, -1, ~0u,
                                     &m_testUse));
    pTable->AddChild(VnAttributeDesc("Test interact", VnAttributeType(VN_ATTR_NONE | VN_ATTR_TRANSIENT), nullptr, 1, -1,
                                     ~0u, &m_testInteract));
    VnLogic::AddGroup(pTable, "SFX");
    VnLogic::AddMember(pTable, "OnlyGlowTopEntity", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT, &m_uiOnlyGlowTopEntity, 0);
    VnLogic::AddMember(pTable, "GlowShapeOverride", VN_ATTR_NODEREF, &m_glowShapeOverride);
    VnLogic::AddMember(pTable, "LookAtOffset", VN_ATTR_VECTOR3, &m_vLookAtOffset);
}

int VnSgInteractableNode::ReadAttributes(VnAttribute* pElement)
{
    // The stored distance must be in place before it is compared. A 5.0 then becomes -1.0, which
    // IsActorInReach takes as 2.5, so an author who really wants about 5 has to store a slightly
    // different value, such as 4.99.
    const int iResult = VnSgNode::ReadAttributes(pElement);
    // The editor once stored 5.0 for "unset": it stands for the default reach.
    if (m_fDistance == 5.0f) m_fDistance = -1.0f;
    return iResult;
}

const VnDefInteractableNode* VnSgInteractableNode::GetInteractableDefinition() const
{
    // The result is null when the definition is not of this type, so each caller tests it before
    // use.
    return VnNodeAs<VnDefInteractableNode>(GetDefinition());
}

bool VnSgInteractableNode::HasInteractMessage() const
{
    const VnDefInteractableNode* pDef = GetInteractableDefinition();
    return pDef && pDef->m_interactMessage.m_uiDestination != VN_EVENT_DEST_NONE;
}

VnVector4 VnSgInteractableNode::GetFocusPoint() const
{
    VnVector4 point = GetWorldPosition();
    // A point carries 1 in w; callers get 0 there, so only x, y and z hold a value.
    point.w = 0.0f;
    return point;
}

bool VnSgInteractableNode::GetHighlightColour(VnVector4& out) const
{
    const VnDefInteractableNode* pDef = GetInteractableDefinition();
    // Without a definition the caller's colour is left as it was.
    if (!pDef) return false;
    out = pDef->m_vHighlightColour;
    return true;
}

int VnSgInteractableNode::GetPromptInteractType() const
{
    const VnDefInteractableNode* pDef = GetInteractableDefinition();
    // -1 means there is no message to prompt for, which differs from kind 0 (NONE). A PUSH
    // definition whose destination is none gives -1 here, while GetInteractType still gives 3.
    if (!pDef || pDef->m_interactMessage.m_uiDestination == VN_EVENT_DEST_NONE) return -1;
    return static_cast<int>(pDef->m_uiInteractType);
}

VnVector4 VnSgInteractableNode::GetLookAtOffset() const
{
    return VnVector4(m_vLookAtOffset.x, m_vLookAtOffset.y, m_vLookAtOffset.z, 0.0f);
}

uint32_t VnSgInteractableNode::GetInteractType() const
{
    const VnDefInteractableNode* pDef = GetInteractableDefinition();
    return pDef ? pDef->m_uiInteractType : VN_INTERACT_NONE;
}

VnSgEntityNode* VnSgInteractableNode::GetEntity() const { return VnNodeAs<VnSgEntityNode>(m_entity.Get()); }

void VnSgInteractableNode::FindEntity() { m_entity = FindAncestorOfType(VnSgEntityNode::ms_pTypeRecord); }

void VnSgInteractableNode::OnPostLoad()
{
    // The entity must be found first: UpdateFocusFrame does nothing without one, and the focus
    // frame would stay the identity.
    FindEntity();
    UpdateFocusFrame();
}

void VnSgInteractableNode::UpdateFocusFrame()
{
    // The middle of the entity's world box is taken back into the entity's space, because
    // GetWorldFrame applies the world matrix again. For an unrotated entity at (10, 0, 0) with its
    // box centre at (10, 1, 0), the local point is (0, 1, 0); a Translation of (0, 0.5, 0) makes
    // it (0, 1.5, 0), and the world frame then lies at (10, 1.5, 0).
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity) return;
    const VnMatrix44& world = pEntity->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    VnAabb box;
    box.SetEmpty();
    pEntity->GetBounds(box);
    // An entity without a mesh has an empty box (its minimum above its maximum), whose middle is the world's
    // origin: its focus is its own place instead.
    const bool bEmpty = box.m_vMin.x > box.m_vMax.x || box.m_vMin.y > box.m_vMax.y || box.m_vMin.z > box.m_vMax.z;
    VnVector4 centre = bEmpty ? world.vTran : (box.m_vMin + box.m_vMax) * 0.5f;
    centre.w = 1.0f;
    VnMatrix44 inverse;
    world.InverseAffine(inverse);
    VnVector4 local;
    VnTransformPoint(local, centre, inverse);
    m_focusFrame = RotationY(m_fFOVAngle * kDegreesToRadians);
    // This has to follow the rotation, whose assignment replaces the whole matrix. The offset is
    // added along the entity's axes and is not turned by "FOV_angle".
    m_focusFrame.vTran =
        VnVector4(m_vTranslation.x + local.x, m_vTranslation.y + local.y, m_vTranslation.z + local.z, 1.0f);
}

VnMatrix44 VnSgInteractableNode::GetWorldFrame() const
{
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity) return m_focusFrame;
    // The local frame stands on the left because vectors are rows here. An entity that moves
    // between two updates is followed at once, as its matrix is read on each call.
    return m_focusFrame * pEntity->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
}

bool VnSgInteractableNode::IsActorInFieldOfView(const VnMatrix44& actor) const
{
    const VnMatrix44 frame = GetWorldFrame();
    // The angle is measured between the directions from the focus point to the actor and along the
    // frame's forward axis. With an FOV of 90 the limit is 45 degrees, so an actor 30 degrees off
    // passes. The default 360 gives a limit of 180, the widest angle there can be. An actor
    // exactly above the point has no direction and counts as 90 degrees off.
    const VnVector4 toActor = Horizontal(actor.vTran - frame.vTran);
    const VnVector4 forward = Horizontal(frame.vRowZ);
    // Rounding can take the dot product just past 1, where acos gives NaN and the comparison would
    // fail for an actor standing straight ahead.
    const float fDot = std::clamp(toActor.x * forward.x + toActor.z * forward.z, -1.0f, 1.0f);
    return std::acos(fDot) * kRadiansToDegrees <= m_fFOV * 0.5f;
}

bool VnSgInteractableNode::IsActorInReach(const VnMatrix44& actor) const
{
    const VnVector4 d = actor.vTran - GetWorldFrame().vTran;
    // The reach is an upright cylinder, with height and ground distance tested apart and squared
    // to save the roots. With the defaults, an actor 1.5 and 2 away on the ground gives 2.25 + 4 =
    // 6.25 and is just in reach, provided he is no more than 2 above or below.
    const float fReach = m_fDistance > 0.0f ? m_fDistance : DEFAULT_REACH;
    return d.y * d.y <= m_fHeight * m_fHeight && d.x * d.x + d.z * d.z <= fReach * fReach;
}

bool VnSgInteractableNode::IsAheadOfActor(const VnMatrix44& actor) const
{
    const uint32_t uiType = GetInteractType();
    // Only climbing and jumping need the actor to face the object; the other kinds pass at once.
    if (uiType != VN_INTERACT_CLIMB && uiType != VN_INTERACT_JUMP) return true;
    // The vector runs from the object to the actor, so a negative product means the object lies
    // ahead. An actor at the origin facing +Z with the object at z = 3 gives -3 and passes;
    // exactly sideways gives 0 and fails.
    return actor.vRowZ.Dot3(actor.vTran - GetWorldFrame().vTran) < 0.0f;
}

bool VnSgInteractableNode::IsUnderCursor(const VnSgCameraNode* pCamera, float fCursorX, float fCursorY) const
{
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity || !pCamera) return false;
    uint32_t uiWidth = 0, uiHeight = 0;
    VnGetCameraWindowServices()->GetRenderTargetSize(uiWidth, uiHeight);
    // A window without an area would cause a division by zero in the scaling below.
    if (uiWidth == 0 || uiHeight == 0) return false;
    VnAabb box;
    box.SetEmpty();
    pEntity->GetBounds(box);
    // From the widest start, so that a box anywhere on a screen of any size gets its own rectangle.
    float fMinX = std::numeric_limits<float>::max(), fMinY = fMinX;
    float fMaxX = -fMinX, fMaxY = -fMinX;
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the maximum on one axis, so i = 5 is the corner with maximum x,
        // minimum y and maximum z.
        const VnVector4 corner((i & 1) ? box.m_vMax.x : box.m_vMin.x, (i & 2) ? box.m_vMax.y : box.m_vMin.y,
                               (i & 4) ? box.m_vMax.z : box.m_vMin.z, 1.0f);
        VnVector4 screen;
        pCamera->WorldToScreen(screen, corner);
        // A corner behind the camera has no place on the screen.
        if (screen.z <= 0.0f) return false;
        // The cursor's units: 0 to 1000 across the window.
        const float fX = screen.x * 1000.0f / static_cast<float>(uiWidth);
        // Each axis is scaled by its own size, so pixel 640 of 1280 across gives 500 and pixel 180
        // of 720 down gives 250.
        const float fY = screen.y * 1000.0f / static_cast<float>(uiHeight);
        fMinX = std::min(fMinX, fX);
        fMaxX = std::max(fMaxX, fX);
        fMinY = std::min(fMinY, fY);
        fMaxY = std::max(fMaxY, fY);
    }
    // The rectangle encloses all the projected corners, so the cursor can also hit beside the
    // object's visible outline.
    return fCursorX > fMinX && fCursorX < fMaxX && fCursorY > fMinY && fCursorY < fMaxY;
}

void VnSgInteractableNode::Update()
{
    VnSgNode::Update();
    // The box can change relative to the entity, so the focus point is worked out again on every
    // update.
    if (m_entity) UpdateFocusFrame();
    if (m_fScaleSecondsLeft != 0.0f) {
        VnClockManager* pClock = VnClockManager::GetInstance();
        // Without a clock the step is 0 seconds, so the scale-down waits instead of ending.
        StepScaleDown(pClock ? pClock->GetFrameDelta() : 0.0f);
    }
}

void VnSgInteractableNode::OnChanged(VnNodeBase* pSource)
{
    // The wrap below takes 450 to 90 and -90 to 270, but leaves both 0 and 360 alone: 360 must
    // stay, as it means all round and not nothing.
    VnSgNode::OnChanged(pSource);
    while (m_fFOV > 360.0f) m_fFOV -= 360.0f;
    while (m_fFOV < 0.0f) m_fFOV += 360.0f;
    // An edited "FOV_angle" or "Translation" takes effect through this rebuild.
    UpdateFocusFrame();
}

void VnSgInteractableNode::OnMessage(VnMessage& message)
{
    if (message.GetKind() == VN_MSG_NODE_COMMAND && message.GetFlag() && message.GetParameter() == 0 &&
        (message.GetId() == COMMAND_USE || message.GetId() == COMMAND_INTERACT)) {
        VnClockManager* pClock = VnClockManager::GetInstance();
        // While the clock is paused the command is dropped: it is neither kept for later nor
        // passed to the base class.
        if (pClock && pClock->IsPaused()) return;
        if (message.GetId() == COMMAND_USE)
            SendUseMessage();
        else
            SendInteractMessage();
        return;
    }
    VnSgNode::OnMessage(message);
}

void VnSgInteractableNode::SendInteractMessage()
{
    // What to send comes from the definition; the recipient, text and number come from this
    // instance. Nothing is sent without a definition or with a destination of none.
    const VnDefInteractableNode* pDef = GetInteractableDefinition();
    if (pDef && pDef->m_interactMessage.m_uiDestination != VN_EVENT_DEST_NONE)
        m_interactTarget.DispatchEventMessage(pDef->m_interactMessage, this, nullptr);
}

void VnSgInteractableNode::SendUseMessage()
{
    const VnDefInteractableNode* pDef = GetInteractableDefinition();
    if (pDef && pDef->m_useMessage.m_uiDestination != VN_EVENT_DEST_NONE)
        m_useTarget.DispatchEventMessage(pDef->m_useMessage, this, nullptr);
}

void VnSgInteractableNode::ScaleDownOff(VnSgTransformNode* pTarget)
{
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity) return;
    // A copy is needed because WorldToLocal rewrites the matrix it is given. A null target makes
    // the entity's own place the end point.
    VnMatrix44 target = pTarget ? pTarget->GetWorldMatrix(VnApplicationBase::GetRenderIndex())
                                : pEntity->GetWorldMatrix(VnApplicationBase::GetRenderIndex());
    pEntity->WorldToLocal(target);
    m_vScaleTarget = target.vTran;
    // A value other than 0 is what makes Update step the scale-down.
    m_fScaleSecondsLeft = SCALE_DOWN_SECONDS;
    // This matrix is the start of every step and is also what the last step puts back.
    if (const VnMatrix44* pLocal = pEntity->GetLocalMatrix()) m_savedLocal = *pLocal;
}

void VnSgInteractableNode::StepScaleDown(float fFrameSeconds)
{
    VnSgEntityNode* pEntity = GetEntity();
    if (m_fScaleSecondsLeft == 0.0f) return;
    m_fScaleSecondsLeft -= fFrameSeconds;
    VnMatrix44* pLocal = pEntity ? pEntity->GetLocalMatrixForEdit() : nullptr;
    if (m_fScaleSecondsLeft <= 0.0f) {
        // The time is set to exactly 0 before the callback fires, so a script that starts a new
        // scale-down from the callback does not have it cancelled here. The callback fires even
        // when the entity is gone.
        m_fScaleSecondsLeft = 0.0f;
        // The full size is put back as the object is hidden, so that it is not still shrunken when
        // shown again.
        if (pLocal) *pLocal = m_savedLocal;
        if (pEntity) pEntity->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
        FireCallback();
        return;
    }
    if (!pLocal) return;
    // The factor 2 is one over SCALE_DOWN_SECONDS and must change with it, so that a runs from 1
    // down to 0.
    const float a = 2.0f * m_fScaleSecondsLeft;
    // s runs from 0 to -1 along a quarter sine, fast at first and slow at the end. With 0.25
    // seconds left, a is 0.5 and s about -0.707: the object has covered 71% of the way and has 29%
    // of its size.
    const float s = std::sin((1.0f - a) * -1.5707964f);
    // Each step starts from the saved matrix and not from the current one; otherwise the shrinking
    // would multiply up from frame to frame.
    VnMatrix44 m = m_savedLocal;
    const VnVector4 move = (m_vScaleTarget - m_savedLocal.vTran) * -s;
    m.vTran = VnVector4(m.vTran.x + move.x, m.vTran.y + move.y, m.vTran.z + move.z, m.vTran.w);
    m.vRowX *= s + 1.0f;
    m.vRowY *= s + 1.0f;
    m.vRowZ *= s + 1.0f;
    *pLocal = m;
}

void VnSgInteractableNode::SetCallback(VnNodeBase* pScriptNode, const char* pcFunction)
{
    m_callback.Set(pScriptNode, pcFunction);
}

void VnSgInteractableNode::FireCallback()
{
    // The callback is held in a local value during the call, so a script that sets a new one does
    // not disturb the node and name in use.
    if (const VnScriptCallback callback = m_callback.Take())
        VnGameScriptServices::GetInstance().CallScriptFunction(callback.GetNode(), callback.GetFunction());
}

int VnSgInteractableNode::Reset()
{
    // This stops a running scale-down without firing its callback. Were the time left standing, a
    // later update would go on shrinking the object and then hide it.
    m_fScaleSecondsLeft = 0.0f;
    m_callback.Clear();
    return VnSgNode::Reset();
}

void VnSgInteractableNode::Cleanup()
{
    m_callback.Clear();
    // Once this reference is gone, Update no longer rebuilds the focus frame.
    m_entity.Release();
    m_interactTarget.m_recipient.Release();
    m_useTarget.m_recipient.Release();
    m_glowShapeOverride.Release();
    VnSgNode::Cleanup();
}

void VnSgInteractableNode::DebugRender()
{
    VnSgNode::DebugRender();
    VnSgEntityNode* pEntity = GetEntity();
    if (!pEntity) return;
    VnDebugLineDrawer& lines = VnDebugLineDrawer::GetInstance();
    const VnMatrix44 frame = GetWorldFrame();
    const VnVector4 centre = frame.vTran;
    const float fRadius = m_fDistance < 0.0f ? DEFAULT_REACH : m_fDistance;
    const auto around = [&](float fRadians) {
        const float c = std::cos(fRadians), s = std::sin(fRadians);
        // Turned from the forward axis about the vertical.
        return centre + (frame.vRowZ * c + frame.vRowX * s) * fRadius;
    };
    // The field of view: a fan about the forward axis, one segment per 10 degrees.
    const int iSegments = std::max(1, static_cast<int>(m_fFOV / 10.0f));
    // An FOV of 90 gives nine segments from -45 to +45 degrees. Below 10 degrees there is still
    // one segment, which keeps the division in the lambda below from being by zero.
    const float fHalf = m_fFOV * 0.5f * kDegreesToRadians;
    const auto at = [&](int i) {
        return around(-fHalf + 2.0f * fHalf * static_cast<float>(i) / static_cast<float>(iSegments));
    };
    // The points are read in pairs, one line each: the first two lines are the straight sides of
    // the fan, and the loop adds its arc.
    std::vector<VnVector4> fan = {centre, at(0), centre, at(iSegments)};
    for (int i = 0; i < iSegments; ++i) {
        fan.push_back(at(i));
        fan.push_back(at(i + 1));
    }
    lines.DrawLineListColour(0xFFFFFFFFu, fan.data(), static_cast<uint32_t>(fan.size()));
    // The reach circle.
    std::vector<VnVector4> circle;
    for (int i = 0; i < 32; ++i) {
        circle.push_back(around(VN_TWO_PI * static_cast<float>(i) / 32.0f));
        // The last segment ends at 32/32 of a turn, which closes the circle.
        circle.push_back(around(VN_TWO_PI * static_cast<float>(i + 1) / 32.0f));
    }
    lines.DrawLineListColour(0x80FFFFFFu, circle.data(), static_cast<uint32_t>(circle.size()));
    // The height band: a vertical line from Height below to Height above the focus point.
    const VnVector4 up(0.0f, m_fHeight, 0.0f, 0.0f);
    // The line spans the same height above and below the focus point that IsActorInReach accepts.
    const VnVector4 band[2] = {centre - up, centre + up};
    lines.DrawLineListColour(0xFFFFFF00u, band, 2);
    // The entity's box: its twelve edges.
    VnAabb box;
    box.SetEmpty();
    pEntity->GetBounds(box);
    const auto corner = [&box](int i) {
        return VnVector4((i & 1) ? box.m_vMax.x : box.m_vMin.x, (i & 2) ? box.m_vMax.y : box.m_vMin.y,
                         (i & 4) ? box.m_vMax.z : box.m_vMin.z, 1.0f);
    };
    std::vector<VnVector4> edges;
    // Two corners share an edge when their numbers differ in one bit. Taking only the bits that
    // are clear in i draws each edge once: corner 1 leads to 3 and 5, and the whole box gives 12
    // edges, or 24 points.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) {
                edges.push_back(corner(i));
                edges.push_back(corner(i | bit));
            }
    lines.DrawLineListColour(0xFF00FFFFu, edges.data(), static_cast<uint32_t>(edges.size()));
}
