/*
 * Picks the lights that reach one drawn entity and turns them into shader constants and a light
 * key. GatherEntityLights is the per-entity entry: it folds the mood list and the entity's own
 * pre-lit lighting into harmonics, calls GatherLights for the runtime list, then puts the results
 * on the frame record. Both walk the lists in m_Stacks, which Open publishes to the scene and
 * Close withdraws, and which ResetWindowLights empties together with the start indices. OnInit has
 * to run first for the default light to exist. The candidate array is a member reused by every
 * gathering, so two gatherings on one manager must not overlap. Only the pre-lit volume list has a
 * lock.
 */
#include "render/scene/lights/VnLightManager.h"

#include <algorithm>
#include <cmath>

#include "core/maths/VnAabb.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnLightNode.h"

VnManagerBase* VnLightManager::ms_pInstance = nullptr;

namespace
{
// w of a light record whose radius is effectively unbounded.
constexpr float kUnboundedW = -1000000.0f;
// Big enough to reach across ordinary scenes, while its square, 1e12, is still far inside float
// range for the reach test.
constexpr float kDefaultLightRadius = 1000000.0f;

// Leaves w out, so a position with a different w does not add to the distance. From (1, 2, 2) to
// the origin it gives 1 + 4 + 4 = 9.
float DistanceSquared(const VnVector4& a, const VnVector4& b)
{
    const float fX = a.x - b.x, fY = a.y - b.y, fZ = a.z - b.z;
    return fX * fX + fY * fY + fZ * fZ;
}
} // namespace

VnLightManager::VnLightManager() { SetPriority(VN_LIGHT_MANAGER_PRIORITY); }

// Clears the instance pointer only when it is this manager's, as OnInit keeps the first one
// registered. The seam is also withdrawn here because it holds the address of a member, which must
// not stay published after destruction.
VnLightManager::~VnLightManager()
{
    if (ms_pInstance == this) ms_pInstance = nullptr;
    VnSeams::RemoveLights(&m_Stacks);
}

// Gives the first manager whose OnInit ran, not the latest one constructed.
VnLightManager* VnLightManager::GetInstance() { return VnNodeAs<VnLightManager>(ms_pInstance); }

void VnLightManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) {
        ms_pTypeRecord->SetCategory("Gfx");
        ms_pTypeRecord->SetIcon("Icons/VnLightNode.bmp");
    }
    // The category and icon above belong to the type record; the four settings below are added
    // only when the table passes this check.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    const VnAttributeType uintType(VN_ATTR_UINT32);
    pTable->AddChild(
        VnAttributeDesc("m_uiMaxDynamicVertexLightsPerEntity", uintType, &m_uiMaxDynamicVertexLightsPerEntity));
    pTable->AddChild(
        VnAttributeDesc("m_uiMaxDynamicPixelLightsPerEntity", uintType, &m_uiMaxDynamicPixelLightsPerEntity));
    pTable->AddChild(VnAttributeDesc("m_uiAllowRayCasting", uintType, &m_uiAllowRayCasting));
    pTable->AddChild(VnAttributeDesc("m_uiEnableSphericalHarmonics", uintType, &m_uiEnableSphericalHarmonics));
}

// Virtual, so a derived manager can supply its own definition, and OnInit's default light then
// uses it too.
VnTNodeRef<VnDefLightNode> VnLightManager::CreateLightDefinition()
{
    VnTNodeRef<VnDefLightNode> definition(new VnDefLightNode());
    AddDefNode(definition);
    return definition;
}

// Builds the default light in every mode but enables it only in the viewer. The definition is
// filled in before its instance is created from it.
int VnLightManager::OnInit()
{
    if (!ms_pInstance) ms_pInstance = this;
    VnTNodeRef<VnDefLightNode> definition = CreateLightDefinition();
    // The light's type and its permissions share one word, which GatherLights splits with
    // VN_LF_TYPE_MASK. Both allow bits are set because an area tests one and any other entity
    // tests the other.
    definition->m_uiFlags = VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_AREA | VN_LF_ALLOW_RUNTIME_ENTITY |
                            VN_LF_DEFAULT_BIT13 | VN_LF_DEFAULT_LIGHT;
    definition->m_fRadius = kDefaultLightRadius;
    for (float& f : definition->m_afColour) f = 1.0f;
    definition->SetName("VnDefaultPointLight");
    VnTNodeRef<VnSgNode> instance;
    definition->CreateInstance(instance, 0, "VnDefaultPointLight", nullptr, 0);
    // The local references end with this method; these members keep hold of both nodes until
    // Cleanup.
    m_DefaultDefinition = definition.Get();
    m_DefaultInstance = instance.Get();
    // The disabled flag starts at 1, so outside the viewer the light exists but GatherLights does
    // not append it.
    if (VnApplication* pApplication = VnGetPlatformApplication()) {
        if (pApplication->IsViewer()) m_uiDefaultLightDisabled = 0;
    }
    return 1;
}

int VnLightManager::Open()
{
    VnSeams::SetLights(&m_Stacks);
    return 1;
}

int VnLightManager::Close()
{
    VnSeams::RemoveLights(&m_Stacks);
    return VnManagerBase::Close();
}

// The start indices must go back to 0 with the lists: a leftover start of 3 would hide the first
// three lights pushed next. Zero record counts are enough, since the top-record getters return
// null at 0 and never look at the old pointers.
void VnLightManager::ResetWindowLights()
{
    m_Stacks.ResetAll();
    m_uiRuntimeStart = 0;
    m_uiMoodStart = 0;
    m_uiLightRecords = 0;
    m_uiBoundsRecords = 0;
}

// Lets go of the nodes before the base class cleans up. The instance pointer stays set until the
// destructor.
void VnLightManager::Cleanup()
{
    m_DefaultInstance = nullptr;
    m_DefaultDefinition = nullptr;
    m_pSunLight = nullptr;
    m_pDesignatedEntity = nullptr;
    VnManagerBase::Cleanup();
}

VnSgLightNode* VnLightManager::GetDefaultLight() const { return VnNodeAs<VnSgLightNode>(m_DefaultInstance.Get()); }

VnDefLightNode* VnLightManager::GetDefaultLightDefinition() const
{
    return VnNodeAs<VnDefLightNode>(m_DefaultDefinition.Get());
}

// The flags come from the shared definition, the brightness from the light node itself. When it
// returns 0, neither output has been written, so callers must check the result first.
int VnLightManager::LightData::GetLightData(VnNodeBase* pNode, uint32_t& uiDefFlags, float& fBrightness)
{
    VnSgLightNode* pLight = VnNodeAs<VnSgLightNode>(pNode);
    VnDefLightNode* pDefinition = pLight ? pLight->GetLightDefinition() : nullptr;
    if (!pDefinition) return 0;
    uiDefFlags = pDefinition->m_uiFlags;
    fBrightness = pLight->m_fLightIntensity;
    return 1;
}

// One entity: ambient lights add up; point, spot and other runtime lights
// within reach become candidates, sorted by key (type first, then intensity
// times squared distance; equal keys keep their gathering order); the first
// two are sent as records, with the spot block when a spot is among them.
void VnLightManager::GatherLights(const VnLightGatherInput& in, VnLightGatherOutput& out)
{
    // Resetting both here means the early return below leaves a zero key, no lights and bWritten
    // false, not values from the previous entity.
    out = VnLightGatherOutput();
    m_uiCandidateCount = 0;
    float afAccumulator[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // The entity is treated as a sphere around its box. A box from (0, 0, 0) to (2, 4, 4) has its
    // centre at (1, 2, 2), a squared reach of 9 and a reach of 3.
    const VnVector4 vCentre((in.vWorldMin.x + in.vWorldMax.x) * 0.5f, (in.vWorldMin.y + in.vWorldMax.y) * 0.5f,
                            (in.vWorldMin.z + in.vWorldMax.z) * 0.5f, 0.0f);
    const float fReachSquared = DistanceSquared(in.vWorldMax, vCentre);
    // Also refuses NaN bounds: nothing is written for such an entity.
    if (!(fReachSquared > 0.0f)) return;
    const float fEntityReach = std::sqrt(fReachSquared);
    out.bWritten = true;

    // Default light: viewer mode with nothing else in the runtime list.
    const uint32_t uiEnd = m_Stacks.GetActiveLightEnd(0);
    // Looks at the whole list, including entries of outer scopes. Once appended, the light makes
    // the list non-empty, so later entities find it there and do not append it again.
    if (!m_uiDefaultLightDisabled && uiEnd == 0 && !in.bHasPreLit) {
        VnSgLightNode* pDefault = GetDefaultLight();
        VnSgTransformNode* pCamera = VnSeams::Cameras().GetCurrentCamera();
        if (pDefault && pCamera) {
            m_Stacks.AppendActiveLight(0, pDefault, pDefault->m_fLightIntensity);
            pDefault->SetExtFlagBits(1u << 28);
            // The light takes the camera's place. Both matrix buffers are written, so the reads
            // below get the same position whichever buffer is asked for.
            for (uint32_t i = 0; i < 2; ++i) pDefault->GetWorldMatrixForWrite(i) = pCamera->GetWorldMatrix(in.uiBuffer);
            pDefault->RefreshFromDefinition();
        }
    }

    // Ambient lights are in this list too, so an entity without runtime lighting also gets zero
    // ambient colour; only the window scalar is still written.
    if (!in.bNoRuntimeLighting) {
        uint32_t uiSpotsLookedAt = 0;
        // The end is read again because the default light may just have been appended.
        const uint32_t uiListEnd = m_Stacks.GetActiveLightEnd(0);
        for (uint32_t i = m_uiRuntimeStart; i < uiListEnd; ++i) {
            VnSgLightNode* pLight = VnNodeAs<VnSgLightNode>(m_Stacks.GetActiveLight(0, i));
            VnDefLightNode* pDefinition = pLight ? pLight->GetLightDefinition() : nullptr;
            if (!pDefinition) continue;
            const uint32_t uiFlags = pDefinition->m_uiFlags;
            if (uiFlags & VN_LF_NO_RUNTIME) continue;
            if (!(uiFlags & (in.bIsArea ? VN_LF_ALLOW_RUNTIME_AREA : VN_LF_ALLOW_RUNTIME_ENTITY))) continue;
            const uint32_t uiType = uiFlags & VN_LF_TYPE_MASK;
            if (uiType == VN_LIGHT_AMBIENT) {
                for (int c = 0; c < 4; ++c) afAccumulator[c] += pLight->m_afColour[c];
                afAccumulator[3] = 1.0f;
                continue;
            }
            // Spots are counted before the reach test, so two distant spots use up the allowance
            // and a third is passed over even if it is close.
            if (uiType == VN_LIGHT_SPOT && uiSpotsLookedAt++ >= VN_LIGHT_MAX_SPOTS_LOOKED_AT) continue;
            // Continues and does not break, so that ambient lights further down the list are still
            // added once the candidate array is full.
            if (m_uiCandidateCount >= VN_LIGHT_MAX_CANDIDATES) continue;
            float fDistanceSquared = 1.0f, fReach2 = 1.0f;
            // Other types have no distance to test and keep 1 for both values. With a radius of 10
            // and an entity reach of 2 the limit is 144: a squared distance of 150 is rejected,
            // and 36 passes with a normalised distance of 0.25.
            if (uiType == VN_LIGHT_POINT || uiType == VN_LIGHT_SPOT) {
                fDistanceSquared = DistanceSquared(pLight->GetWorldMatrix(in.uiBuffer).vTran, vCentre);
                const float fReach = pLight->m_fRadius + fEntityReach;
                fReach2 = fReach * fReach;
                if (fReach2 < fDistanceSquared) continue;
                // A zero or negative radius can leave no reach at all: no light, no division by zero.
                if (!(fReach2 > 0.0f)) continue;
            }
            pLight->m_pLastLitEntity = in.pEntity;
            VnLightCandidate& candidate = m_aCandidates[m_uiCandidateCount++];
            candidate.pLight = pLight;
            candidate.fNormalisedDistance = fDistanceSquared / fReach2;
            // Lower keys are sent first. Among lights of one type the smaller product wins:
            // intensity 2 at squared distance 9 adds 18 and goes ahead of intensity 1 at 25.
            // Directional lights ignore distance and so all share one key.
            candidate.fKey = static_cast<float>(static_cast<int32_t>(uiType) - 1) * 10000.0f +
                             (uiType != VN_LIGHT_DIRECTIONAL ? pLight->m_fLightIntensity * fDistanceSquared : 0.0f);
        }
    }

    // Two ambient lights with red 0.2 and 0.3 and a scale of 0.5 give 0.25. The fourth component
    // is then replaced by the window scalar, whatever the lights added.
    for (int c = 0; c < 4; ++c) out.afAmbient[c] = afAccumulator[c] * in.afAmbientScale[c];
    out.afAmbient[3] = in.fWindowScalar;

    // Stability matters because directional lights tie: an unstable sort could change which two
    // are sent.
    std::stable_sort(m_aCandidates, m_aCandidates + m_uiCandidateCount,
                     [](const VnLightCandidate& a, const VnLightCandidate& b) { return a.fKey < b.fKey; });
    // Five candidates with the default setting of 10 still give 2, the size of the output arrays.
    // A setting of 0 sends none.
    const uint32_t uiSent = std::min({m_uiCandidateCount, m_uiMaxDynamicVertexLightsPerEntity, VN_LIGHT_MAX_SENT});

    uint32_t uiDirectional = 0, uiPoint = 0, uiSpot = 0;
    for (uint32_t i = 0; i < uiSent; ++i) {
        VnSgLightNode* pLight = m_aCandidates[i].pLight;
        const VnDefLightNode* pDefinition = pLight->GetLightDefinition();
        const uint32_t uiType = pDefinition->GetType();
        const VnMatrix44& world = pLight->GetWorldMatrix(in.uiBuffer);
        out.apSent[i] = pLight;
        out.aRecords[2 * i] = VnVector4(pLight->m_afColour[0], pLight->m_afColour[1], pLight->m_afColour[2], 0.0f);
        VnVector4 vPosition = (uiType == VN_LIGHT_DIRECTIONAL)
                                  ? world.vRowZ
                                  : VnVector4(world.vTran.x, world.vTran.y, world.vTran.z, pLight->m_fInvRadius);
        // Written as a negated test so that NaN also gets the unbounded value. It applies to
        // directional lights as well, whose w comes from the matrix row.
        if (!(vPosition.w > 1e-6f)) vPosition.w = kUnboundedW;
        out.aRecords[2 * i + 1] = vPosition;
        if (uiType == VN_LIGHT_DIRECTIONAL)
            ++uiDirectional;
        else if (uiType == VN_LIGHT_POINT)
            ++uiPoint;
        else if (uiType == VN_LIGHT_SPOT) {
            const float fA = std::min(pDefinition->m_fInnerConeAngle, pDefinition->m_fOuterConeAngle);
            const float fB = std::max(pDefinition->m_fInnerConeAngle, pDefinition->m_fOuterConeAngle);
            const float fDegrees = 0.017453292f;
            // At most two lights are sent, so uiSpot is 0 or 1 here and the third vector stays
            // free for the cosines: x and y for the first spot, z and w for the second.
            out.aSpotBlock[uiSpot] = world.vRowZ;
            // Cone angles are full angles in degrees, hence the half: 60 becomes cos 30, about
            // 0.866. The smaller angle comes first, so the first cosine is never the lower one.
            const float fCosA = std::cos(fA * 0.5f * fDegrees);
            const float fCosB = std::cos(fB * 0.5f * fDegrees);
            if (uiSpot == 0) {
                out.aSpotBlock[2].x = fCosA;
                out.aSpotBlock[2].y = fCosB;
            } else {
                out.aSpotBlock[2].z = fCosA;
                out.aSpotBlock[2].w = fCosB;
            }
            out.bHasSpots = true;
            ++uiSpot;
        }
    }
    out.uiLightCount = uiSent;
    // One directional and one point light give 1 + (1 << 5) + (2 << 20) = 2097185. With two lights
    // at most, no field can spill into the next.
    out.uiLightKey = (uiDirectional << VN_LK_DIRECTIONAL_SHIFT) | (uiPoint << VN_LK_POINT_SHIFT) |
                     (uiSpot << VN_LK_SPOT_SHIFT) | (uiSent << VN_LK_TOTAL_SHIFT);
}

// The light manager's entity side: the mood lights folded into spherical
// harmonics, the pre-lit volumes sampled under the manager's lock, and the
// gathered lights turned into constant blocks on the entity's frame record,
// at the registers the generated shaders read them from: the ambient, the
// light records, the harmonics and the spot block in the pixel stage (3, 4,
// 12, 20), the light records again in the vertex stage (10).
namespace
{
constexpr float kLcDegrees = 0.017453292f;
constexpr float kLcEpsilon = 1.1920929e-07f;
// Render flag 13: no runtime lighting.
constexpr uint32_t kLcRenderNoRuntime = 1u << 13;

// NaN fails both comparisons and comes out as 0.
float LcClamp01(float f) { return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f); }
} // namespace

// Only the pointer is stored, so the volume must be removed before it is destroyed. Registering it
// twice stores it twice.
void VnLightManager::RegisterPreLitVolume(VnPlsSampler* pVolume)
{
    if (!pVolume) return;
    VnSpinLockGuard guard(m_uiVolumeLock);
    m_aPreLitVolumes.Add(pVolume);
}

// Takes out the first match only, so each registration needs its own removal. An unknown pointer
// changes nothing.
void VnLightManager::RemovePreLitVolume(VnPlsSampler* pVolume)
{
    VnSpinLockGuard guard(m_uiVolumeLock);
    for (uint32_t i = 0; i < m_aPreLitVolumes.GetCount(); ++i) {
        if (m_aPreLitVolumes[i] == pVolume) {
            m_aPreLitVolumes.RemoveAt(i);
            return;
        }
    }
}

// The lock is held while each volume is sampled, so one cannot be removed halfway through; other
// threads wait that long.
int VnLightManager::SamplePLSVolumes(const VnVector4& vPoint, VnSHLighting& out)
{
    VnSpinLockGuard guard(m_uiVolumeLock);
    for (uint32_t i = 0; i < m_aPreLitVolumes.GetCount(); ++i)
        if (m_aPreLitVolumes[i] && m_aPreLitVolumes[i]->SamplePoint(vPoint, out) == 1) return 1;
    return 0;
}

void VnLightManager::GatherEntityLights(VnSgEntityNode* pEntity, VnEntityFrameRecord& rRecord, uint32_t uiBuffer)
{
    if (!pEntity) return;
    // Cleared before any early return, so an entity without extent does not keep last frame's key.
    pEntity->m_uiLightWord = 0;

    VnLightGatherInput in;
    VnAabb box;
    box.SetEmpty();
    pEntity->GetBounds(box);
    in.vWorldMin = box.m_vMin;
    in.vWorldMax = box.m_vMax;
    in.bNoRuntimeLighting = (pEntity->m_uiRenderFlags & kLcRenderNoRuntime) != 0;
    in.bIsArea = (pEntity->GetBaseFlags() & VN_BF_ENTITY_AREA) != 0;
    for (int c = 0; c < 4; ++c) in.afAmbientScale[c] = pEntity->m_afAmbientScale[c];
    // Without a window manager or a current window the scalar is 1. GatherLights passes it on as
    // the ambient's fourth component.
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    const VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    in.fWindowScalar = pWindow ? pWindow->GetAmbientScalar() : 1.0f;
    in.uiBuffer = uiBuffer;
    in.bHasPreLit = pEntity->m_Lighting.IsValid();
    in.pEntity = pEntity;

    // Repeats the extent test of GatherLights because the harmonics are appended before that call;
    // refusing here leaves the frame record untouched.
    const VnVector4 vCentre((box.m_vMin.x + box.m_vMax.x) * 0.5f, (box.m_vMin.y + box.m_vMax.y) * 0.5f,
                            (box.m_vMin.z + box.m_vMax.z) * 0.5f, 0.0f);
    const VnVector4 vToMax = box.m_vMax - vCentre;
    const float fReachSq = vToMax.LengthSq3();
    // No extent (or NaN bounds): nothing is written for this entity this frame.
    if (!(fReachSq > 0.0f)) return;
    const float fEntityReach = std::sqrt(fReachSq);

    // Spherical harmonics from the mood lights.
    VnSHLighting sh;
    // Closes off the mood lights only. The entity's own pre-lit lighting is added further down
    // even when runtime lighting is off.
    const bool bShOpen = !in.bNoRuntimeLighting && m_uiEnableSphericalHarmonics != 0;
    if (bShOpen) {
        const VnVector4& vEntityPos = pEntity->GetWorldMatrix(uiBuffer).vTran;
        const uint32_t uiEnd = m_Stacks.GetActiveLightEnd(1);
        for (uint32_t i = m_uiMoodStart; i < uiEnd; ++i) {
            auto* pLight = VnNodeAs<VnSgLightNode>(m_Stacks.GetActiveLight(1, i));
            VnDefLightNode* pDefinition = pLight ? pLight->GetLightDefinition() : nullptr;
            if (!pDefinition) continue;
            const VnMatrix44& world = pLight->GetWorldMatrix(uiBuffer);
            VnVector4 vDirection;
            float fWeight = 0.0f;
            const uint32_t uiType = pDefinition->GetType();
            if (uiType == VN_LIGHT_DIRECTIONAL) {
                vDirection = world.vRowZ;
                fWeight = 1.0f;
            } else if (uiType == VN_LIGHT_POINT || uiType == VN_LIGHT_SPOT) {
                // The direction is taken from the entity's position, while the point-light falloff
                // below measures from the centre of its bounds.
                vDirection = world.vTran - vEntityPos;
                const float fLength = vDirection.Length3();
                // Avoids dividing by zero when the light sits on the entity's position; the
                // near-zero vector is then left as it is.
                if (fLength >= kLcEpsilon) vDirection = vDirection * (1.0f / fLength);
                if (uiType == VN_LIGHT_POINT) {
                    const float fD2 = (world.vTran - vCentre).LengthSq3();
                    const float fReach = pDefinition->m_fRadius + fEntityReach;
                    // A zero or negative radius can leave no reach: the light is skipped.
                    if (!(fReach > 0.0f) || fD2 > fReach * fReach) continue;
                    // Falls to 0 at the edge of the reach. With a reach of 4, distance 2 gives 0.5
                    // - 0.25 = 0.25, and distance 0.5 gives 1.75, clamped to 1.
                    fWeight = fD2 > 0.0f ? LcClamp01(1.0f / std::sqrt(fD2) - 1.0f / fReach) : 1.0f;
                } else {
                    float fA = std::min(pDefinition->m_fInnerConeAngle, pDefinition->m_fOuterConeAngle);
                    const float fB = std::max(pDefinition->m_fInnerConeAngle, pDefinition->m_fOuterConeAngle);
                    // Equal angles would leave no span to blend over, so the inner one is narrowed
                    // slightly. If both are 0 it stays 0, and the hard-edge case below decides.
                    if (fA == fB) fA = std::max(fA - 0.001f, 0.0f);
                    const float fCosA = std::cos(fA * 0.5f * kLcDegrees);
                    const float fCosB = std::cos(fB * 0.5f * kLcDegrees);
                    const float fDot = world.vRowZ.Dot3(vDirection);
                    const float fSpan = fCosA - fCosB;
                    // Blends between the two cones: with cosines 0.9 and 0.8, a dot product of
                    // 0.85 gives a weight of 0.5.
                    fWeight = fSpan > 0.0f ? LcClamp01((fDot - fCosB) / fSpan) : (fDot >= fCosB ? 1.0f : 0.0f);
                }
            } else {
                continue;
            }
            float afColour[4];
            for (int c = 0; c < 4; ++c) afColour[c] = pLight->m_afColour[c] * fWeight * m_fSHScale;
            sh.AddDirectionalLight(vDirection, afColour);
        }
    }
    if (pEntity->m_Lighting.IsValid()) {
        sh.AddWeighted(pEntity->m_Lighting, 1.0f);
        // Without this the test below would drop the pre-lit lighting while harmonics are switched
        // off. The switch belongs to the manager, so it stays on for entities gathered afterwards.
        m_uiEnableSphericalHarmonics = 1;
    }
    uint32_t uiShBit = 0;
    if (m_uiEnableSphericalHarmonics && sh.IsValid()) {
        // Set only together with the block, so the key announces harmonics just when their
        // registers, 12 to 18, are supplied.
        uiShBit = VN_LK_SPHERICAL_HARMONICS;
        VnVector4 aPacked[7];
        sh.PackForShader(aPacked);
        rRecord.m_Pixel.Append(VnEntityRegisters::PsSphericalHarmonics, 7, &aPacked[0].x);
    }

    // Runtime lights, the default light and the ambient.
    VnLightGatherOutput out;
    GatherLights(in, out);
    for (int c = 0; c < 4; ++c) pEntity->m_afAmbient[c] = out.afAmbient[c];
    // The ambient and the pixel copy of the records are taken one after the
    // other, so that they merge into one block from 3.
    const uint32_t uiRegisters = 2 * out.uiLightCount;
    // Two lights need four registers, so the ambient at 3 is followed by records at 4 to 7. A
    // failed allocation skips only its own block.
    float* pfAmbient = VnAllocFrameConstants(1);
    float* pfPixelRecords = VnAllocFrameConstants(uiRegisters);
    float* pfVertexRecords = VnAllocFrameConstants(uiRegisters);
    if (pfAmbient) {
        std::copy(out.afAmbient, out.afAmbient + 4, pfAmbient);
        rRecord.m_Pixel.Link(VnEntityRegisters::PsAmbient, 1, pfAmbient);
    }
    if (uiRegisters > 0) {
        // Reads the vectors as one flat run of floats, so VnVector4 must stay four packed floats;
        // two lights copy 16.
        const float* pfRecords = &out.aRecords[0].x;
        if (pfPixelRecords) {
            std::copy(pfRecords, pfRecords + 4 * uiRegisters, pfPixelRecords);
            rRecord.m_Pixel.Link(VnEntityRegisters::PsLightRecords, uiRegisters, pfPixelRecords);
        }
        if (pfVertexRecords) {
            std::copy(pfRecords, pfRecords + 4 * uiRegisters, pfVertexRecords);
            rRecord.m_Vertex.Link(VnEntityRegisters::LightRecords, uiRegisters, pfVertexRecords);
        }
    }
    // Takes registers 20 to 22, clear of the harmonics that end at 18.
    if (out.bHasSpots) rRecord.m_Pixel.Append(VnEntityRegisters::PsSpotBlock, 3, &out.aSpotBlock[0].x);
    // The harmonics bit is bit 28, well above the light counts, so the two parts combine without
    // touching.
    pEntity->m_uiLightWord = out.uiLightKey | uiShBit;
}
