/*
 * Turns stored light records into light definitions, spawns scene instances from them, and puts
 * each usable instance on an owner's light list as it updates. Data runs from the stored image
 * through the decoder into the header, from there into the definition, and then into the instance,
 * which works out its own colour from the definition again on every refresh. An update refreshes
 * the colour first, then picks an owner, then appends itself under a lock shared by the lights
 * here. The manager's sun pointer is the other shared state: an update sets it, while cleanup and
 * destruction clear it.
 */
#include "render/scene/lights/VnLightNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/maths/VnMathUtil.h"
#include "core/memory/VnSpinLock.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/scene/lights/VnLightManager.h"

namespace
{
// Serialises the appends to the owners' light lists.
VnSpinLockWord g_uiLightRegisterLock{0};

// Shared by the three classes that show the light icon; a null record is skipped, so callers need
// not test theirs.
void SetLightIcons(VnTypeRecord* pRecord)
{
    if (!pRecord) return;
    pRecord->SetIcon("Icons/VnLightNode.bmp");
    pRecord->SetIcon2("Icons/VnLightNode.bmp");
}
} // namespace

// Averages red, green and blue and drops the sign, so a colour with negative channels still gives
// a positive strength. For example (1, 0.5, 0) gives about 0.5, and so does (-1, -0.5, 0). The
// fourth value, ShadowMul, plays no part.
float VnLightBrightness(const float afColour[4])
{
    return std::fabs((afColour[0] + afColour[1] + afColour[2]) * 0.333333f);
}

// ---------------------------------------------------------------------------
// Definition

void VnDefLightNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    // The base class adds its rows in either case; a table that is not this class's own gets
    // neither the light rows nor the icons.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    SetLightIcons(ms_pTypeRecord);

    // Many of the rows below are views of single bits in m_uiFlags. The last number of such a row
    // is the bit position and has to agree with VnLightFlag: 3 is VN_LF_ALLOW_PRELIGHT_AREA, 27 is
    // VN_LF_IS_SUN.
    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT;
    const VnAttributeType floatType(VN_ATTR_FLOAT);
    pTable->AddChild(VnAttributeDesc("Flags", VnAttributeType(VN_ATTR_UINT32), &m_uiFlags));
    VnAttribute* pType = pTable->AddChild(VnAttributeDesc(
        "Type", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM), &m_uiFlags, 1, 0, VN_LF_TYPE_MASK));
    // The position of a name is the type value it stands for, so the order must follow the
    // VN_LIGHT_ constants: Ambient is 0, Point is 2, Area is 5.
    if (pType)
        for (const char* pcName : {"LightType_Ambient", "LightType_Directional", "LightType_Point", "LightType_Spot",
                                   "LightType_Radial", "LightType_Area"})
            pType->GetValueNames().Add(VnString(pcName));
    pTable->AddChild(VnAttributeDesc("AllowPreLightArea", VnAttributeType(uiBit), &m_uiFlags, 1, 3));
    pTable->AddChild(VnAttributeDesc("AllowPreLightEntity", VnAttributeType(uiBit), &m_uiFlags, 1, 4));
    pTable->AddChild(VnAttributeDesc("AllowRuntimeLightArea", VnAttributeType(uiBit), &m_uiFlags, 1, 5));
    pTable->AddChild(VnAttributeDesc("AllowRuntimeLightEntity", VnAttributeType(uiBit), &m_uiFlags, 1, 6));
    pTable->AddChild(VnAttributeDesc("AllowShadowCast", VnAttributeType(uiBit), &m_uiFlags, 1, 7));
    pTable->AddChild(VnAttributeDesc("AllowShadowMapCast", VnAttributeType(uiBit), &m_uiFlags, 1, 16));
    pTable->AddChild(VnAttributeDesc("Scope_Local", VnAttributeType(uiBit), &m_uiFlags, 1, 8));
    pTable->AddChild(VnAttributeDesc("Scope_ParentArea", VnAttributeType(uiBit), &m_uiFlags, 1, 25));
    // The mask is passed in place, already moved up by 9 (0xE00), as GetFalloffPower also uses it.
    // A flags word with 0x400 set in that field means power 2.
    pTable->AddChild(
        VnAttributeDesc("FalloffPower", VnAttributeType(VN_ATTR_UINT32), &m_uiFlags, 1, 9, VN_LF_FALLOFF_MASK));
    // Colour and the four rows after it share the same storage, so an edit through one shows in
    // the other; ShadowMul is the fourth component of the vector.
    pTable->AddChild(VnAttributeDesc("Colour", VnAttributeType(VN_ATTR_VECTOR4), m_afColour));
    pTable->AddChild(VnAttributeDesc("ColourR", floatType, &m_afColour[0]));
    pTable->AddChild(VnAttributeDesc("ColourG", floatType, &m_afColour[1]));
    pTable->AddChild(VnAttributeDesc("ColourB", floatType, &m_afColour[2]));
    pTable->AddChild(VnAttributeDesc("ShadowMul", floatType, &m_afColour[3]));
    pTable->AddChild(VnAttributeDesc("Radius", floatType, &m_fRadius));
    pTable->AddChild(VnAttributeDesc("InnerConeAngle", floatType, &m_fInnerConeAngle));
    pTable->AddChild(VnAttributeDesc("OuterConeAngle", floatType, &m_fOuterConeAngle));
    pTable->AddChild(VnAttributeDesc("IsSunLight", VnAttributeType(uiBit), &m_uiFlags, 1, 27));
}

// Builds the instance through VnMakeInstance, then copies over what drawing needs, so the new
// light has a radius, colour and strength before its first refresh. Later changes to the
// definition's colour arrive through RefreshFromDefinition, but the radius is copied only here.
int VnDefLightNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                   int iCreateChildren)
{
    VnSgLightNode* pInstance = VnMakeInstance<VnSgLightNode>(*this, out, uiKey, pcName, pParent, iCreateChildren);
    pInstance->SetExtFlagBits(1u << 7);
    pInstance->m_fRadius = m_fRadius;
    for (int i = 0; i < 4; ++i) pInstance->m_afColour[i] = m_afColour[i] * pInstance->m_fIntensityMultiplier;
    pInstance->m_fLightIntensity = VnLightBrightness(m_afColour);
    // A zero radius would divide by zero, so the inverse then keeps the value it already had.
    if (m_fRadius != 0.0f) pInstance->m_fInvRadius = 1.0f / m_fRadius;
    pInstance->ClearExtFlagBits(1u << 31);
    return 1;
}

// ---------------------------------------------------------------------------
// Instance

void VnSgLightNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    SetLightIcons(ms_pTypeRecord);
    const VnAttributeType floatType(VN_ATTR_FLOAT);
    // The colour rows are results that RefreshFromDefinition overwrites, so they are shown as
    // read-only and transient instead of being offered for editing.
    const VnAttributeType effective(VN_ATTR_FLOAT | VN_ATTR_TRANSIENT | VN_ATTR_READONLY);
    // Multiplier and radius belong to the instance: a refresh reads both and replaces neither, so
    // values edited here stay in force.
    pTable->AddChild(VnAttributeDesc("IntensityMultiplier", floatType, &m_fIntensityMultiplier));
    pTable->AddChild(VnAttributeDesc("Radius", floatType, &m_fRadius));
    pTable->AddChild(VnAttributeDesc("ColourR", effective, &m_afColour[0]));
    pTable->AddChild(VnAttributeDesc("ColourG", effective, &m_afColour[1]));
    pTable->AddChild(VnAttributeDesc("ColourB", effective, &m_afColour[2]));
    pTable->AddChild(VnAttributeDesc("ShadowMul", effective, &m_afColour[3]));
}

// The result can be null when the node has no definition or one of another type; the callers here
// test for that before using it.
VnDefLightNode* VnSgLightNode::GetLightDefinition() const { return VnNodeAs<VnDefLightNode>(GetDefinition()); }

// Rebuilds the effective colour in a fixed order: authored colour, animated channels, animated
// scale, instance multiplier. Strength and inverse radius are derived last because they depend on
// the finished values. Without a definition the old values stay.
void VnSgLightNode::RefreshFromDefinition()
{
    VnDefLightNode* pDefinition = GetLightDefinition();
    if (!pDefinition) return;
    // Starting again from the authored values keeps the multiplications below from piling up: with
    // a multiplier of 2, red 0.5 is 1.0 after every refresh, not 1.0, then 2.0, then 4.0.
    for (int i = 0; i < 4; ++i) m_afColour[i] = pDefinition->m_afColour[i];
    // An index of -1 means that no animator channel drives this light.
    if (m_iAnimatorControlChannelIndex != -1) {
        VnNodeBase* pAnimator = FindAnimator();
        VnAnimatorAccess* pAccess = pAnimator ? VnAnimatorAccess::FromNode(pAnimator) : nullptr;
        if (!pAccess) {
            // The channel cannot be resolved: keep the authored colour from now on.
            m_iAnimatorControlChannelIndex = -1;
        } else {
            // A channel the animator does not have reads as an empty record.
            float afSlots[20] = {};
            pAccess->GetChannelRecordSlots(VnApplicationBase::GetUpdateIndex(),
                                           static_cast<uint32_t>(m_iAnimatorControlChannelIndex), afSlots);
            // Slot 7 carries a bit mask in the storage of a float. Copying the bytes keeps the
            // bits exactly, where a numeric conversion would change them. In an empty record the
            // mask is 0 and the authored colour survives.
            uint32_t uiMask = 0;
            std::memcpy(&uiMask, &afSlots[7], sizeof(uiMask));
            // Bit 12 + c says that slot 12 + c holds a value for channel c. A mask of 0x5000 (bits
            // 12 and 14) replaces red and blue and leaves green as authored.
            for (uint32_t c = 0; c < 3; ++c)
                if (uiMask & (1u << (12 + c))) m_afColour[c] = afSlots[12 + c];
            if (uiMask & (1u << 15)) {
                // The animated scale is divided by 100 once for each falloff power: a slot value
                // of 50 gives 0.5 at power 1 and 0.005 at power 2. At power 0 it applies
                // unchanged. ShadowMul is scaled along with the colour.
                const float fScale = afSlots[15] / std::pow(100.0f, static_cast<float>(pDefinition->GetFalloffPower()));
                for (float& f : m_afColour) f *= fScale;
            }
        }
    }
    for (float& f : m_afColour) f *= m_fIntensityMultiplier;
    m_fLightIntensity = VnLightBrightness(m_afColour);
    // The radius may have been edited on the instance since the last refresh, so its inverse is
    // derived again here.
    if (m_fRadius != 0.0f) m_fInvRadius = 1.0f / m_fRadius;
}

// Tests the scope bits from parent area to parent to local and falls back to the current scene. A
// light with several scope bits therefore follows the first one tested. Null means that the light
// is not to be registered, and Update relies on that.
VnSgNode* VnSgLightNode::ChooseOwner() const
{
    VnDefLightNode* pDefinition = GetLightDefinition();
    if (!pDefinition || (pDefinition->m_uiFlags & VN_LF_NO_REGISTER)) return nullptr;
    const uint32_t uiFlags = pDefinition->m_uiFlags;
    VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
    // The later scope wins; a scope with nobody to register with leaves the
    // light out this frame rather than lighting a wider scope than authored.
    if (uiFlags & VN_LF_SCOPE_PARENT_AREA) return pGraph ? pGraph->GetCurrentArea() : nullptr;
    if (uiFlags & VN_LF_SCOPE_PARENT) return GetParent();
    if (uiFlags & VN_LF_SCOPE_LOCAL) return VnGetUpdateContextNode();
    return pGraph ? reinterpret_cast<VnSgNode*>(pGraph->GetCurrentScene()) : nullptr;
}

void VnSgLightNode::DebugRender()
{
    VnSgTransformNode::DebugRender();
    const VnDefLightNode* pDefinition = GetLightDefinition();
    // A light without a definition is drawn as a point light, so its reach stays visible.
    const uint32_t uiType = pDefinition ? (pDefinition->m_uiFlags & VN_LF_TYPE_MASK) : VN_LIGHT_POINT;
    if (uiType == VN_LIGHT_AMBIENT || uiType == VN_LIGHT_DIRECTIONAL) return; // no reach
    const float fRadius = m_fRadius;
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // radii; infinity needs the second test.
    if (!(fRadius > 0.0f) || !std::isfinite(fRadius)) return;
    // Maps a colour value to a byte with rounding: 0.5 becomes 128. Values of 1 and above stop at
    // 255, and negative values or NaN give 0, so the conversion to an integer stays in range.
    auto channel = [](float f) -> uint32_t {
        if (!(f > 0.0f)) return 0;
        return f >= 1.0f ? 255u : static_cast<uint32_t>(f * 255.0f + 0.5f);
    };
    // Packs opaque alpha, red, green and blue from the top byte down: (1, 0.5, 0) becomes
    // 0xFFFF8000.
    const uint32_t uiColour =
        0xFF000000u | (channel(m_afColour[0]) << 16) | (channel(m_afColour[1]) << 8) | channel(m_afColour[2]);
    constexpr uint32_t kSegments = 16;
    const VnVector4 centre = GetUpdateWorldMatrix().vTran;
    // Room for three circles of 16 segments with two end points each, 96 points; the loops below
    // fill it exactly.
    VnVector4 aPoints[3 * kSegments * 2];
    uint32_t n = 0;
    for (uint32_t uiPlane = 0; uiPlane < 3; ++uiPlane) {
        // The circle in the xy, xz and yz planes: a and b are the two axes it spans.
        const uint32_t a = uiPlane == 2 ? 1 : 0;
        const uint32_t b = uiPlane == 0 ? 1 : 2;
        for (uint32_t i = 0; i < kSegments; ++i) {
            // Each pass writes both ends of segment i, because a line list shares no points
            // between neighbouring lines.
            for (uint32_t k = i; k <= i + 1; ++k) {
                // The remainder brings the end of the last segment back to angle 0 (k = 16 becomes
                // 0), so the circle closes on exactly its first point.
                const float fAngle = VN_TWO_PI * static_cast<float>(k % kSegments) / kSegments;
                float af[3] = {0.0f, 0.0f, 0.0f};
                af[a] = fRadius * std::cos(fAngle);
                af[b] = fRadius * std::sin(fAngle);
                aPoints[n++] = VnVector4(centre.x + af[0], centre.y + af[1], centre.z + af[2], 0.0f);
            }
        }
    }
    VnSeams::DebugLines().DrawLineListColour(uiColour, aPoints, n);
}

// The manager must not keep pointing at a destroyed light. The comparison with this leaves the
// role alone when another light holds it.
VnSgLightNode::~VnSgLightNode()
{
    VnLightManager* pManager = VnLightManager::GetInstance();
    if (pManager && pManager->GetSunLight() == this) pManager->SetSunLight(nullptr);
}

// Gives up the sun role before the base class takes the node down, so the manager no longer names
// this light by then.
void VnSgLightNode::Cleanup()
{
    VnLightManager* pManager = VnLightManager::GetInstance();
    if (pManager && pManager->GetSunLight() == this) pManager->SetSunLight(nullptr);
    VnSgTransformNode::Cleanup();
}

// Passes a chain of tests, and a light that fails one is not added to a list in this call. It must
// be allowed at run time or be a mood light, and must carry neither of the two no-runtime bits.
void VnSgLightNode::Update()
{
    // Cleared before the tests, so that an early return reads as not registered instead of leaving
    // the previous owner in place.
    m_pRegisteredOwner = nullptr;
    VnLightManager* pManager = VnLightManager::GetInstance();
    if (!pManager || !(pManager->GetBaseFlags() & VN_BF_ENABLED)) return;
    VnDefLightNode* pDefinition = GetLightDefinition();
    if (!pDefinition) return;
    const uint32_t uiFlags = pDefinition->m_uiFlags;
    if (!(uiFlags & (VN_LF_ALLOW_RUNTIME_AREA | VN_LF_ALLOW_RUNTIME_ENTITY | VN_LF_MOOD))) return;
    if (uiFlags & VN_LF_NO_RUNTIME) return;
    // The colour has to be finished before the light goes on a list, where other code can find it.
    RefreshFromDefinition();
    m_pRegisteredOwner = ChooseOwner();
    if (!m_pRegisteredOwner) return;
    {
        // Areas update as parallel jobs, and lights of global scope in
        // different areas share their scene's list.
        VnSpinLockGuard lock(g_uiLightRegisterLock);
        m_pRegisteredOwner->GetListA().Add(this);
    }
    // Only a light that found an owner gets this far. When several carry the sun bit, the latest
    // one to update takes the role.
    if (uiFlags & VN_LF_IS_SUN) pManager->SetSunLight(this);
}

// Runs after the base class and derives the fourth value from the shadow-map bit alone; a missing
// definition counts as not allowed and gives 0.
void VnSgLightNode::OnTransformUpdated()
{
    VnSgTransformNode::OnTransformUpdated();
    VnDefLightNode* pDefinition = GetLightDefinition();
    m_afColour[3] = (pDefinition && (pDefinition->m_uiFlags & VN_LF_ALLOW_SHADOW_MAP_CAST)) ? 1.0f : 0.0f;
}

// Reports the authored values of the definition, not the effective ones of the instance, so
// animation and the multiplier do not show here.
void VnSgLightNode::GetDisplayText(VnString& out)
{
    out = "VnSgLightNode:\n";
    VnDefLightNode* pDefinition = GetLightDefinition();
    if (!pDefinition) {
        out += "Missing Def!:";
        return;
    }
    const uint32_t uiFlags = pDefinition->m_uiFlags;
    const float* afColour = pDefinition->m_afColour;
    out += "\nLight Radius(m):";
    out += pDefinition->m_fRadius;
    out += "\nIntensity:";
    // The same average as VnLightBrightness but with its sign kept, so a negative light can be
    // told apart in the text.
    out += (afColour[0] + afColour[1] + afColour[2]) * 0.333333f;
    out += "\n";
    if (!(uiFlags & VN_LF_NO_RAY_CAST)) out += "AllowRayCast";
    if (uiFlags & VN_LF_ALLOW_RUNTIME_ENTITY) out += ",RunTimeLightEntity";
    if (uiFlags & VN_LF_ALLOW_RUNTIME_AREA) out += ",RuntimeLightArea";
    if (uiFlags & VN_LF_MOOD_ENTITY) out += ",MoodLightEntity";
    if (uiFlags & VN_LF_MOOD_AREA) out += ",MoodLightArea";
    if (uiFlags & VN_LF_ALLOW_SHADOW_CAST) out += ",ShadowCast";
    if (uiFlags & VN_LF_SCOPE_LOCAL) out += ",Scope:ParentRenderable";
    if (uiFlags & VN_LF_SCOPE_PARENT_AREA) out += ",Scope:ParentArea";
    if (!(uiFlags & (VN_LF_SCOPE_LOCAL | VN_LF_SCOPE_PARENT_AREA))) out += ",Scope:Global";
    out += "\nLight Colour:";
    out += "\nR:";
    out += afColour[0];
    out += "\nG:";
    out += afColour[1];
    out += "\nB:";
    out += afColour[2];
    // The shadow values are listed only for a light that casts shadows.
    if (uiFlags & VN_LF_ALLOW_SHADOW_CAST) {
        out += "\nShadow Intensity:";
        out += pDefinition->m_fShadowIntensity;
        out += "\nShadow Ambient Colour Blend:";
        out += pDefinition->m_fShadowAmbientBlend;
        out += "\nShadow Radius(m):";
        out += pDefinition->m_fShadowRadius;
    }
}

// ---------------------------------------------------------------------------
// Chunk header

void VnDefLightHeader::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnChunkHeaderBase::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetLightIcons(ms_pTypeRecord);
}

// Builds a definition from the decoded header. The local reference holds the new node while it is
// filled in, and OnLoaded comes last so that it finds the fields set.
int VnDefLightHeader::CreateDefNode()
{
    VnTNodeRef<VnDefLightNode> definition(new VnDefLightNode());
    StartDefinition(*definition, VnLightManager::GetInstance());
    definition->m_uiVnDefTransformFlags = m_uiTransformFlags;
    definition->m_LocalToWorld = m_LocalMatrix;
    definition->m_iAnimatorControlChannelIndex = m_iAnimatorChannel;
    // Type, falloff power, scope and permissions all travel in this one word, so it is copied
    // whole.
    definition->m_uiFlags = m_uiLightFlags;
    for (int i = 0; i < 4; ++i) definition->m_afColour[i] = m_afColour[i];
    // NaN compares false: a damaged radius becomes the clamp rather than poisoning the constants.
    definition->m_fRadius = (m_fRadius <= VN_LIGHT_MAX_RADIUS) ? m_fRadius : VN_LIGHT_MAX_RADIUS;
    definition->m_fInnerConeAngle = m_fInnerConeAngle;
    definition->m_fOuterConeAngle = m_fOuterConeAngle;
    // The header has no shadow strength of its own, so the inner cone field supplies it: the
    // default 45 stands for 0.4, while a stored 0.7 is taken as 0.7.
    definition->m_fShadowIntensity = (m_fInnerConeAngle == 45.0f) ? 0.4f : m_fInnerConeAngle;
    // The outer cone field supplies the blend in the same way, with its default of 90 standing for
    // 0.
    definition->m_fShadowAmbientBlend = (m_fOuterConeAngle == 90.0f) ? 0.0f : m_fOuterConeAngle;
    // The shadow radius is not part of the header either; a value that is not above 0, NaN
    // included, becomes 4.
    if (!(definition->m_fShadowRadius > 0.0f)) definition->m_fShadowRadius = 4.0f;
    return definition->OnLoaded();
}

// ---------------------------------------------------------------------------
// Stored header

namespace
{
// VnDefLightHeader (208 bytes): transform flags at 104, light flags at 108,
// local matrix at 112 (16 floats, row by row), ColourR, ColourG, ColourB,
// ShadowMul at 176, animator channel at 192, Radius at 196, InnerConeAngle at
// 200, OuterConeAngle at 204.
int DecodeLightHeaderImage(VnObjectBase* pObject, const VnStoredImage& image)
{
    auto* pHeader = VnObjectAs<VnDefLightHeader>(pObject);
    if (!pHeader) return 0;
    // The size is confirmed before the first read, since the fixed offsets below assume a full
    // record.
    if (!image.CheckSize(VN_DEF_LIGHT_HEADER_IMAGE_SIZE, "Light header")) return 0;
    // Every float of the record reaches the shader constants; one that is not
    // a number would spread through the lighting of every entity it touches.
    for (uint32_t uiAt = 112; uiAt < VN_DEF_LIGHT_HEADER_IMAGE_SIZE; uiAt += 4) {
        // A channel of -1 is stored as 0xFFFFFFFF, which read as a float is NaN, so without this
        // exception a light with no animator would be refused.
        if (uiAt == 192) continue; // the animator channel is a whole number
        if (!std::isfinite(image.F32(uiAt))) {
            VnLog("Light header \"%s\": the value at offset %u is not a finite number; refused.",
                  pHeader->m_name.GetCStr(), uiAt);
            return 0;
        }
    }
    // Writing starts only after the whole record has passed, so a refused one leaves the header as
    // it was.
    pHeader->m_uiTransformFlags = image.U32(104);
    pHeader->m_uiLightFlags = image.U32(108);
    VnVector4* apRows[4] = {&pHeader->m_LocalMatrix.vRowX, &pHeader->m_LocalMatrix.vRowY, &pHeader->m_LocalMatrix.vRowZ,
                            &pHeader->m_LocalMatrix.vTran};
    // Rows are 16 bytes apart: row 0 starts at 112 and row 3, the translation, at 160, which ends
    // just before the colour at 176.
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t uiRow = 112 + 16 * r;
        apRows[r]->Set(image.F32(uiRow), image.F32(uiRow + 4), image.F32(uiRow + 8), image.F32(uiRow + 12));
    }
    for (uint32_t i = 0; i < 4; ++i) pHeader->m_afColour[i] = image.F32(176 + 4 * i);
    pHeader->m_iAnimatorChannel = image.I32(192);
    pHeader->m_fRadius = image.F32(196);
    pHeader->m_fInnerConeAngle = image.F32(200);
    pHeader->m_fOuterConeAngle = image.F32(204);
    return 1;
}
} // namespace

// Makes the decoder known under its class id. The decoder itself is local to this file, so this
// function is the way to reach it from outside.
void VnRegisterLightHeaderDecoder() { VnRegisterImageDecoder(VN_CLASSID("VLDH"), &DecodeLightHeaderImage); }
