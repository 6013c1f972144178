// The light manager's entity side: the mood lights folded into spherical
// harmonics, the pre-lit volumes sampled under the manager's lock, and the
// gathered lights turned into constant blocks on the entity's frame record,
// at the registers the generated shaders read them from: the ambient, the
// light records, the harmonics and the spot block in the pixel stage (3, 4,
// 12, 20), the light records again in the vertex stage (10).
#include <algorithm>
#include <cmath>

#include "core/maths/VnAabb.h"
#include "core/seams/VnSeams.h"
#include "render/scene/entities/VnEntityFrame.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace
{
constexpr float kLcDegrees = 0.017453292f;
constexpr float kLcEpsilon = 1.1920929e-07f;
// Render flag 13: no runtime lighting.
constexpr uint32_t kLcRenderNoRuntime = 1u << 13;

float LcClamp01(float f) { return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f); }
} // namespace

void VnLightManager::RegisterPreLitVolume(VnPlsSampler* pVolume)
{
    if (!pVolume) return;
    VnSpinLockGuard guard(m_uiVolumeLock);
    m_aPreLitVolumes.Add(pVolume);
}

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
    in.fWindowScalar = 0.0f;
    in.uiBuffer = uiBuffer;
    in.bHasPreLit = pEntity->m_Lighting.IsValid();
    in.pEntity = pEntity;

    const VnVector4 vCentre((box.m_vMin.x + box.m_vMax.x) * 0.5f, (box.m_vMin.y + box.m_vMax.y) * 0.5f,
                            (box.m_vMin.z + box.m_vMax.z) * 0.5f, 0.0f);
    const VnVector4 vToMax = box.m_vMax - vCentre;
    const float fReachSq = vToMax.LengthSq3();
    // No extent (or NaN bounds): nothing is written for this entity this frame.
    if (!(fReachSq > 0.0f)) return;
    const float fEntityReach = std::sqrt(fReachSq);

    // Spherical harmonics from the mood lights.
    VnSHLighting sh;
    const bool bShOpen = !in.bNoRuntimeLighting && m_uiEnableSphericalHarmonics != 0;
    if (bShOpen) {
        const VnVector4& vEntityPos = pEntity->GetWorldMatrix(uiBuffer).vTran;
        const uint32_t uiEnd = m_Stacks.GetActiveLightEnd(1);
        for (uint32_t i = m_uiMoodStart; i < uiEnd; ++i) {
            auto* pLight = dynamic_cast<VnSgLightNode*>(m_Stacks.GetActiveLight(1, i));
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
                vDirection = world.vTran - vEntityPos;
                const float fLength = vDirection.Length3();
                if (fLength >= kLcEpsilon) vDirection = vDirection * (1.0f / fLength);
                if (uiType == VN_LIGHT_POINT) {
                    const float fD2 = (world.vTran - vCentre).LengthSq3();
                    const float fReach = pDefinition->m_fRadius + fEntityReach;
                    // A zero or negative radius can leave no reach: the light is skipped.
                    if (!(fReach > 0.0f) || fD2 > fReach * fReach) continue;
                    fWeight = fD2 > 0.0f ? LcClamp01(1.0f / std::sqrt(fD2) - 1.0f / fReach) : 1.0f;
                } else {
                    float fA = std::min(pDefinition->m_fInnerConeAngle, pDefinition->m_fOuterConeAngle);
                    const float fB = std::max(pDefinition->m_fInnerConeAngle, pDefinition->m_fOuterConeAngle);
                    if (fA == fB) fA = std::max(fA - 0.001f, 0.0f);
                    const float fCosA = std::cos(fA * 0.5f * kLcDegrees);
                    const float fCosB = std::cos(fB * 0.5f * kLcDegrees);
                    const float fDot = world.vRowZ.Dot3(vDirection);
                    const float fSpan = fCosA - fCosB;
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
        m_uiEnableSphericalHarmonics = 1;
    }
    uint32_t uiShBit = 0;
    if (m_uiEnableSphericalHarmonics && sh.IsValid()) {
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
    float* pfAmbient = VnAllocFrameConstants(1);
    float* pfPixelRecords = VnAllocFrameConstants(uiRegisters);
    float* pfVertexRecords = VnAllocFrameConstants(uiRegisters);
    if (pfAmbient) {
        std::copy(out.afAmbient, out.afAmbient + 4, pfAmbient);
        rRecord.m_Pixel.Link(VnEntityRegisters::PsAmbient, 1, pfAmbient);
    }
    if (uiRegisters > 0) {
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
    if (out.bHasSpots) rRecord.m_Pixel.Append(VnEntityRegisters::PsSpotBlock, 3, &out.aSpotBlock[0].x);
    pEntity->m_uiLightWord = out.uiLightKey | uiShBit;
}
