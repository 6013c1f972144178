/*
 * Renders cascaded shadows into one shared map, a quarter per cascade, and answers shadow queries
 * through a seam. OnInit builds the map and a camera and window per cascade; PrepareCascades then
 * zeroes the submitted count, fits each valid cascade's camera around its slice of the view and
 * attaches the windows to the player's window. That count, kept per update buffer, tells the
 * matrix and data getters whether there is anything to hand out. Shadow projectors work apart from
 * this: each node derives its projection from its own world matrix, and the manager keeps one
 * render texture per projector index.
 */
#include "render/scene/lights/VnShadowManager.h"

#include <cmath>
#include <cstdio>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnMaterialServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnLightNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnOffscreenView.h"

namespace
{
constexpr float kShadowMinLength = 1.1920929e-7f;
// The square of kShadowMinLength, so that squared lengths can be tested without taking a root.
constexpr float kShadowMinSquared = 1.4210855e-14f;
constexpr float kShadowFloatMax = 3.4028235e38f;
constexpr float kShadowDegreesToRadians = 0.017453292f;
// Half the texels across one cascade (a quarter of the map is half its edge
// wide and covers 2R, so one texel is R / (edge / 4)).
constexpr float kHalfCascadeTexels = static_cast<float>(VN_SHADOW_MAP_SIZE / 4);
// "R32F, render target" and the depth-target bits of the shadow map.
constexpr uint32_t kShadowMapFlags = 0x50002009u;
constexpr uint32_t kShadowWindowFlagBit4 = 1u << 4;
// "ARGB8888, render target" and bit 0x20000 of the projected-shadow textures.
constexpr uint32_t kProjectedShadowFlags = 0x22001u;
// Sampling words: point filtering in all three, clamp (0) or border (3) in U and V.
constexpr uint32_t kShadowPointFilters = 1u | (1u << 2) | (1u << 4);
constexpr uint32_t kShadowBorderAddress = (3u << 6) | (3u << 8);

// Gives a unit direction with w = 0. A vector too short to divide by comes back unchanged, its w
// included, so callers that need w = 0 must set it themselves.
VnVector4 ShadowNormalised(const VnVector4& v)
{
    const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Negated so that a NaN length takes this branch too.
    if (!(fLength > kShadowMinLength)) return v;
    return VnVector4(v.x / fLength, v.y / fLength, v.z / fLength, 0.0f);
}
float ShadowDot3(const VnVector4& a, const VnVector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VnVector4 ShadowCross3(const VnVector4& a, const VnVector4& b)
{
    return VnVector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// Row vector times matrix, with p.w taken as 1 whatever it holds. The resulting w is kept, because
// FitCascade divides by it after undoing a projection.
VnVector4 ShadowTransformPoint(const VnVector4& p, const VnMatrix44& m)
{
    VnVector4 out;
    for (int c = 0; c < 4; ++c) out.v[c] = p.x * m.At(0, c) + p.y * m.At(1, c) + p.z * m.At(2, c) + m.At(3, c);
    return out;
}
} // namespace

// Each cascade draws into its own quarter of the map. The corners (0, 0), (500, 0) and (0, 500)
// pair with the texture centres (0.25, 0.25), (0.75, 0.25) and (0.25, 0.75) in
// GetCascadeTextureBias, so the two tables must change together.
const float VnShadowCascadeViewports[4][4] = {{0.0f, 0.0f, 500.0f, 500.0f},
                                              {500.0f, 0.0f, 500.0f, 500.0f},
                                              {0.0f, 500.0f, 500.0f, 500.0f},
                                              {500.0f, 500.0f, 500.0f, 500.0f}};

// Builds a world matrix, not a view: the rows are right, up, forward and the eye position. When
// eye and target coincide it returns false and leaves out untouched, so a caller that ignores the
// result must fill out beforehand, as FitCascade does with its light matrix.
bool VnLookAtTransform(VnMatrix44& out, const VnVector4& eye, const VnVector4& target, const VnVector4& up,
                       const VnVector4& fallback)
{
    VnVector4 forward(target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f);
    if (ShadowDot3(forward, forward) < kShadowMinSquared) return false;
    forward = ShadowNormalised(forward);
    VnVector4 x = ShadowCross3(up, forward);
    // An up vector parallel to forward gives no right axis. Looking straight down, forward (0, -1,
    // 0) with up (0, 1, 0) crosses to zero; the fallback (0, 0, 1) then gives right (1, 0, 0) and
    // up (0, 0, 1). The fallback must therefore not be parallel to up.
    if (ShadowDot3(x, x) < kShadowMinSquared) x = ShadowCross3(fallback, forward);
    x = ShadowNormalised(x);
    const VnVector4 y = ShadowCross3(forward, x);
    out.vRowX = x;
    out.vRowY = y;
    out.vRowZ = forward;
    out.vTran = VnVector4(eye.x, eye.y, eye.z, 1.0f);
    return true;
}

// --- manager ---

VnShadowManager::VnShadowManager()
{
    SetPriority(VN_SHADOW_MANAGER_PRIORITY);
    for (VnMatrix44& rMatrix : m_aCascadeMatrices) rMatrix.SetIdentity();
}

VnShadowManager::~VnShadowManager()
{
    // Close hands the seam back as well; doing it here covers a manager destroyed without being
    // closed, before its lists are freed.
    m_seam.HandBack(this);
    m_casters.Free();
    m_shadowProjectors.Free();
}

VnShadowManager* VnShadowManager::GetInstance() { return VnNodeAs<VnShadowManager>(ms_pInstance); }

namespace
{
// An unsigned setting with its own range: the type's constructor gives every
// unsigned attribute the whole 32-bit range, so the limits are set after it.
VnAttributeType RangedUint(uint32_t uiMin, uint32_t uiMax)
{
    VnAttributeType type(VN_ATTR_UINT32 | VN_ATTR_STATE);
    type.m_uiMin = uiMin;
    type.m_uiMax = uiMax;
    return type;
}
} // namespace

void VnShadowManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Gfx");
    // The settings go into this type's own table only. For another table just the base class's
    // entries and the category call take effect.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    // Every setting is saved with the manager's state.
    const VnAttributeType uintType(VN_ATTR_UINT32 | VN_ATTR_STATE);
    const VnAttributeType floatType(VN_ATTR_FLOAT | VN_ATTR_STATE);
    pTable->AddChild(VnAttributeDesc("m_uiShadowMapSmoothingPasses", uintType, &m_uiShadowMapSmoothingPasses));
    // The upper limit of 3 matches the three cascade slots that GetCascadeMatrices and
    // GetCascadeTextureBias work with.
    pTable->AddChild(VnAttributeDesc("m_uiShadowMapCasterCount", RangedUint(0, 3), &m_uiShadowMapCasterCount));
    pTable->AddChild(VnAttributeDesc("m_uiEnableShadowMapping", RangedUint(0, 1), &m_uiEnableShadowMapping));
    pTable->AddChild(VnAttributeDesc("m_uiShadowSmoothingPasses", uintType, &m_uiShadowSmoothingPasses));
    pTable->AddChild(VnAttributeDesc("m_uiMaxShadowCasters", uintType, &m_uiMaxShadowCasters));
    pTable->AddChild(VnAttributeDesc("m_uiShadowResolution", uintType, &m_uiShadowResolution));
    pTable->AddChild(VnAttributeDesc("m_fLbf", floatType, &m_fLbf));
    pTable->AddChild(VnAttributeDesc("m_fMinVar", floatType, &m_fMinVar));
    // Four distances bound three cascades: cascade i covers the range from distance i to distance
    // i + 1. They must rise from above 0, or IsCascadeValid rejects the cascade concerned.
    pTable->AddChild(VnAttributeDesc("m_fSplitDistances0", floatType, &m_afSplitDistances[0]));
    pTable->AddChild(VnAttributeDesc("m_fSplitDistances1", floatType, &m_afSplitDistances[1]));
    pTable->AddChild(VnAttributeDesc("m_fSplitDistances2", floatType, &m_afSplitDistances[2]));
    pTable->AddChild(VnAttributeDesc("m_fSplitDistances3", floatType, &m_afSplitDistances[3]));
    pTable->AddChild(VnAttributeDesc("m_fShadowStrength", floatType, &m_fShadowStrength));
    pTable->AddChild(VnAttributeDesc("m_fShadowBias", floatType, &m_fShadowBias));
    // A heading only: it has no storage behind it and is marked transient.
    pTable->AddChild(VnAttributeDesc("Shadow Designer Modifiers",
                                     VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT),
                                     nullptr));
    pTable->AddChild(VnAttributeDesc("ShadowClipPlaneHeight", floatType, &m_fShadowClipPlaneHeight));
    // While this is 0, FitCascade overwrites the direction given to SetLightDirection with the
    // default direction below.
    pTable->AddChild(VnAttributeDesc("UsePlsForShadowMapDirection",
                                     VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_STATE, 0, 1),
                                     &m_uiUsePlsForShadowMapDirection, 1, 0));
    pTable->AddChild(VnAttributeDesc("DefaultShadowMapDirection", VnAttributeType(VN_ATTR_VECTOR3 | VN_ATTR_STATE),
                                     &m_vDefaultShadowMapDirection));
}

int VnShadowManager::OnInit()
{
    for (VnMatrix44& rMatrix : m_aCascadeMatrices) rMatrix.SetIdentity();
    // The count also limits the loop that fills the fixed camera and window arrays, so it is
    // clamped before that loop whatever the setting held.
    if (m_uiShadowMapCasterCount > VN_SHADOW_MAX_CASCADES) m_uiShadowMapCasterCount = VN_SHADOW_MAX_CASCADES;
    for (uint32_t i = 0; i < m_uiShadowMapCasterCount; ++i) {
        VnTNodeRef<VnSgCameraNode> camera = VnNewOffscreenCamera();
        VnNodeRef window;
        VnSgWindowNode* pWindow = VnNewOffscreenWindow(window);
        // A failure ends the set-up but keeps the cascades already made. The remaining slots stay
        // empty, and the per-frame code tests each slot for null.
        if (!camera || !pWindow) break;
        pWindow->OnInit();
        pWindow->SetFlags(VN_WF_NORMAL_RENDER | VN_WF_SHADOW_MAP | VN_WF_CLEAR_COLOUR | VN_WF_CLEAR_DEPTH |
                              VN_WF_CLEAR_STENCIL,
                          kShadowWindowFlagBit4 | VN_WF_REFLECTOR_RENDER | VN_WF_RENDER_TARGET_RENDER |
                              VN_WF_CUBE_ENV_RENDER | VN_WF_NORMAL_RENDER | VN_WF_SHADOW_MAP | VN_WF_CLEAR_COLOUR |
                              VN_WF_CLEAR_DEPTH | VN_WF_CLEAR_STENCIL | VN_WF_PLAYER_VIEW);
        pWindow->SetClearColour(0.0f, 0.0f, 0.0f, 0.0f);
        // The cascade camera's square ortho box is set by the fit: the
        // window's update must not rescale its aspect to the target.
        pWindow->SetAspectMode(0);
        pWindow->SetClearDepth(1.0f);
        // Committed, so that resetting the managers' nodes (a workspace load)
        // keeps the mark the shadow pass is known by.
        pWindow->SetBaseFlagBits(VN_SHADOW_PASS_BASE_FLAG);
        pWindow->CommitBaseFlags();
        camera->SetAspect(1.0f);
        // The near and far distances here, like the 800 unit box below, are only starting values:
        // FitCascade replaces them whenever it fits the cascade.
        camera->SetNearZ(m_fViewNear);
        camera->SetFarZ(m_fViewFar);
        pWindow->SetActiveCamera(camera.Get());
        camera->SetPerspective(0);
        camera->SetOrthoScaleX(800.0f);
        camera->SetOrthoScaleY(800.0f);
        camera->SetBaseFlagBits(VN_SHADOW_PASS_BASE_FLAG);
        camera->CommitBaseFlags();
        char acName[64];
        std::snprintf(acName, sizeof(acName), "Shadow Camera Cascade[%u]", i);
        camera->SetName(acName);
        std::snprintf(acName, sizeof(acName), "Shadow Window Cascade[%u]", i);
        pWindow->SetName(acName);
        pWindow->CommitFullState();
        // Stored last, so a slot is filled only once its camera and window are fully set up and
        // named.
        m_aCascadeCameras[i] = camera.Get();
        m_aCascadeWindows[i] = pWindow;
    }
    // All cascades share this one texture; their viewports keep them apart.
    if (VnTextureManager* pTextures = VnTextureManager::GetInstance()) {
        VnTNodeRef<VnDefTextureNode> map;
        pTextures->CreateRenderTexture(map, "ShadowMap_Cascaded_0", VN_SHADOW_MAP_SIZE, VN_SHADOW_MAP_SIZE,
                                       kShadowMapFlags, 1, nullptr, nullptr);
        m_shadowMap = map.Get();
    }
    // Without a map the switch goes off, which makes PrepareCascades return early and the two data
    // getters report false.
    if (!m_shadowMap) m_uiEnableShadowMapping = 0;
    if (auto* pMap = VnNodeAs<VnDefTextureNode>(m_shadowMap.Get())) {
        const VnResTexture* pResource = pMap->GetTextureResource();
        if (pResource && pResource->GetDeviceTexture(0))
            pMap->m_uiSamplingState =
                (pMap->m_uiSamplingState & ~(VnSampling::FilterBits | VnSampling::AddressBits)) | kShadowPointFilters;
    }
    // These nodes have no mesh or definition of their own at this point. They start 10 units above
    // the origin, and the list holds them until the destructor frees it.
    for (uint32_t k = 0; k < VN_SHADOW_PROJECTORS; ++k) {
        VnTNodeRef<VnSgShadowProjectorNode> projector(new VnSgShadowProjectorNode());
        m_shadowProjectors.Add(projector.Get());
        projector->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        VnMatrix44& rWorld = projector->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        rWorld.SetTranslation(0.0f, 10.0f, 0.0f);
    }
    return 1;
}

int VnShadowManager::Open()
{
    // Registered so that LateUpdate runs and empties the caster list.
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddLateUpdateManager(this);
    // The settings apply the quality while the window manager opens, before
    // this manager exists behind the seam: a quality without shadow maps
    // would otherwise be lost. (It only switches off: a manager whose map
    // could not be made stays off whatever the quality.)
    if (VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance())
        if (!pWindows->GetGraphicsSettings().GetShadowSwitch()) m_uiEnableShadowMapping = 0;
    m_seam.Take(this);
    return 1;
}

int VnShadowManager::Close()
{
    // The seam goes back before the base class closes, so that queries stop arriving at a manager
    // that is shutting down.
    m_seam.HandBack(this);
    return VnManagerBase::Close();
}

bool VnShadowManager::GetShadowFocusHeight(float& rfHeight)
{
    // Casters are cut above the player's height: the place its actor handed
    // the light manager this frame, not the focus matrix of entities marked
    // as shadow focus. Without a player nothing is cut.
    if (const VnLightManager* pLights = VnLightManager::GetInstance(); pLights && pLights->GetDesignatedEntity()) {
        rfHeight = pLights->GetDesignatedPoint().y;
        return true;
    }
    return m_seam.Next().GetShadowFocusHeight(rfHeight);
}

bool VnShadowManager::IsShadowFocus(const VnNodeBase* pNode)
{
    // The player's entity, as its actor handed it to the light manager this frame.
    if (const VnLightManager* pLights = VnLightManager::GetInstance(); pLights && pLights->GetDesignatedEntity())
        return pNode && pNode == pLights->GetDesignatedEntity();
    return m_seam.Next().IsShadowFocus(pNode);
}

// The direction stored here matters only when m_uiUsePlsForShadowMapDirection is set, and even
// then FitCascade prefers a sun matrix or the light manager's sun light where there is one.
void VnShadowManager::SetLightDirection(const VnVector4& rDirection)
{
    m_vShadowDirection = ShadowNormalised(rDirection);
    // ShadowNormalised returns a very short vector with its own w, so w is cleared for that case.
    m_vShadowDirection.w = 0.0f;
}

void VnShadowManager::SetShadowFocusMatrix(const VnMatrix44& rMatrix)
{
    m_FocusMatrix = rMatrix;
    m_bHasFocus = true;
}

// Returns false and leaves aOut untouched when no cascade was submitted for the current update
// buffer. On success all three matrices are copied; a cascade that was not fitted this time still
// has its last fitted matrix, or the identity if it never had one.
bool VnShadowManager::GetCascadeMatrices(VnMatrix44 (&aOut)[3])
{
    if (!m_uiEnableShadowMapping || !m_auiSubmitted[VnApplicationBase::GetUpdateIndex() & 1]) return false;
    for (int i = 0; i < 3; ++i) aOut[i] = m_aCascadeMatrices[i];
    return true;
}

bool VnShadowManager::GetShadowData(float (&afOut)[4])
{
    if (!m_uiEnableShadowMapping || !m_auiSubmitted[VnApplicationBase::GetUpdateIndex() & 1]) return false;
    // The far ends of the three cascades. The first split distance, where cascade 0 starts, is not
    // passed on. PrepareCascades writes the same four values into the shadow materials, so the two
    // layouts must agree.
    afOut[0] = m_afSplitDistances[1];
    afOut[1] = m_afSplitDistances[2];
    afOut[2] = m_afSplitDistances[3];
    afOut[3] = m_fShadowStrength;
    return true;
}

void VnShadowManager::AddReceiver(VnRenderCommand& rCommand)
{
    // The projector manager keeps no seam slot of its own: receivers reach it here.
    if (VnProjectorManager* pProjectors = VnProjectorManager::GetInstance())
        pProjectors->ApplyProjectors(rCommand);
    else
        m_seam.Next().AddReceiver(rCommand);
}
// This call and those below it down to DrawText2D are not answered by this manager. They pass
// straight to the next implementation behind the seam, so taking the seam for shadows does not cut
// them off.
bool VnShadowManager::IsPvsEnabled() { return m_seam.Next().IsPvsEnabled(); }
bool VnShadowManager::IsPvsDebugRender() { return m_seam.Next().IsPvsDebugRender(); }
uint32_t VnShadowManager::TestVolumes(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera)
{
    return m_seam.Next().TestVolumes(ppVolumes, uiCount, pCamera);
}
bool VnShadowManager::IsSectionVisible(VnNodeBase* const* ppVolumes, uint32_t uiCount, uint32_t uiSection)
{
    return m_seam.Next().IsSectionVisible(ppVolumes, uiCount, uiSection);
}
uint32_t VnShadowManager::FindCameraCells(VnNodeBase* const* ppVolumes, uint32_t uiCount, const VnNodeBase* pCamera,
                                          CameraCell* pOut, uint32_t uiCapacity)
{
    return m_seam.Next().FindCameraCells(ppVolumes, uiCount, pCamera, pOut, uiCapacity);
}
int32_t VnShadowManager::GetDebugSectionIndex() { return m_seam.Next().GetDebugSectionIndex(); }
int32_t VnShadowManager::GetDistanceClassFilter() { return m_seam.Next().GetDistanceClassFilter(); }
void VnShadowManager::DrawBox(const VnVector4& rMin, const VnVector4& rMax, uint32_t uiColour)
{
    m_seam.Next().DrawBox(rMin, rMax, uiColour);
}
void VnShadowManager::DrawText2D(float fX, float fY, uint32_t uiColour, const char* pcText)
{
    m_seam.Next().DrawText2D(fX, fY, uiColour, pcText);
}

void VnShadowManager::Cleanup()
{
    for (uint32_t i = 0; i < VN_SHADOW_MAX_CASCADES; ++i) {
        m_aCascadeCameras[i].Release();
        m_aCascadeWindows[i].Release();
        // The active entry has to go along with its camera, since DebugRender and
        // SubmitCascadeWindows use a null entry as the sign that there is no camera.
        m_apActiveCameras[i] = nullptr;
    }
    // The shadow projectors stay in their list until the manager is destroyed.
    ReleaseShadowResources();
    VnManagerBase::Cleanup();
}

// The caster list lasts for one frame and has to be filled again in the next.
void VnShadowManager::LateUpdate() { m_casters.RemoveAll(); }

void VnShadowManager::DebugRender()
{
    for (uint32_t i = 0; i < m_uiShadowMapCasterCount && i < VN_SHADOW_MAX_CASCADES; ++i)
        if (m_apActiveCameras[i]) m_apActiveCameras[i]->DebugRender();
}

// The projected textures are made again on demand by BeginProjectedShadowTexture, but the cascaded
// map is made in OnInit, so it does not come back by itself.
void VnShadowManager::ReleaseShadowResources()
{
    m_casters.RemoveAll();
    for (uint32_t i = 0; i < VN_SHADOW_PROJECTORS; ++i) m_aProjectedTextures[i].Release();
    m_shadowMap.Release();
}

// Makes the texture on first use, then starts rendering into it and clears it to white. A texture
// that exists is reused at the size it was made with, so a new m_uiShadowResolution takes effect
// only after ReleaseShadowResources. An index out of range or a failed creation leaves nothing
// begun.
void VnShadowManager::BeginProjectedShadowTexture(uint32_t uiIndex)
{
    if (uiIndex >= VN_SHADOW_PROJECTORS) return;
    if (!m_aProjectedTextures[uiIndex]) {
        VnTextureManager* pTextures = VnTextureManager::GetInstance();
        if (!pTextures) return;
        VnTNodeRef<VnDefTextureNode> texture;
        pTextures->CreateRenderTexture(texture, "StartProjectedShadows", m_uiShadowResolution, m_uiShadowResolution,
                                       kProjectedShadowFlags, 1, nullptr, nullptr);
        if (!texture) return;
        const VnResTexture* pResource = texture->GetTextureResource();
        if (pResource && pResource->GetDeviceTexture(0))
            texture->m_uiSamplingState = (texture->m_uiSamplingState & ~VnSampling::AddressBits) | kShadowBorderAddress;
        // The border is the same white as the clear below, so a sample outside the texture reads
        // like a texel that no caster touched.
        texture->m_uiBorderColour = 0xFFFFFFFFu;
        texture->SetName("VnProjectedShadowTexture");
        m_aProjectedTextures[uiIndex] = texture.Get();
    }
    if (auto* pTexture = VnNodeAs<VnDefRenderTextureNode>(m_aProjectedTextures[uiIndex].Get())) {
        pTexture->BeginRender(0);
        pTexture->Clear(1, 0xFFFFFFFFu);
    }
}

void VnShadowManager::EndProjectedShadowTexture(uint32_t uiIndex)
{
    if (uiIndex >= VN_SHADOW_PROJECTORS) return;
    // The same test as in the begin call, so when no rendering was started for this index there is
    // nothing to end.
    if (auto* pTexture = VnNodeAs<VnDefRenderTextureNode>(m_aProjectedTextures[uiIndex].Get())) pTexture->EndRender();
}

// Writes the limit back into the setting, so later readers see the clamped value too. The bound is
// the number of projector textures the manager has slots for.
uint32_t VnShadowManager::ClampMaxShadowCasters()
{
    if (m_uiMaxShadowCasters > VN_SHADOW_PROJECTORS) m_uiMaxShadowCasters = VN_SHADOW_PROJECTORS;
    return m_uiMaxShadowCasters;
}

VnSgCameraNode* VnShadowManager::GetCascadeCamera(uint32_t i) const
{
    return i < VN_SHADOW_MAX_CASCADES ? VnNodeAs<VnSgCameraNode>(m_aCascadeCameras[i].Get()) : nullptr;
}

VnSgWindowNode* VnShadowManager::GetCascadeWindow(uint32_t i) const
{
    return i < VN_SHADOW_MAX_CASCADES ? VnNodeAs<VnSgWindowNode>(m_aCascadeWindows[i].Get()) : nullptr;
}

// Split distances of 1, 10, 40 and 40 make cascades 0 and 1 valid, while cascade 2 fails because
// 40 is not below 40. A first distance of 0 rules out cascade 0. The index is tested first, which
// keeps the read at i + 1 within the distances.
bool VnShadowManager::IsCascadeValid(uint32_t i) const
{
    return i < VN_SHADOW_MAX_CASCADES && m_afSplitDistances[i] > 0.0f &&
           m_afSplitDistances[i] < m_afSplitDistances[i + 1];
}

// Maps clip space to the cascade's quarter of the map, flipping y because texture v runs
// downwards. For cascade 1, x from -1 to 1 becomes u from 0.5 to 1, and y from 1 to -1 becomes v
// from 0 to 0.5. The shadow bias is added to depth. An index of 3 or more leaves out as it was.
void VnShadowManager::GetCascadeTextureBias(uint32_t uiCascade, VnMatrix44& out) const
{
    static const float s_afOffsets[3][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}};
    if (uiCascade >= 3) return;
    out = VnMatrix44({0.25f, 0.0f, 0.0f, 0.0f}, {0.0f, -0.25f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                     {s_afOffsets[uiCascade][0], s_afOffsets[uiCascade][1], m_fShadowBias, 1.0f});
}

void VnShadowManager::PrepareCascades(VnSgCameraNode* pViewCamera, VnSgWindowNode* pPlayerWindow)
{
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    // Zeroed before any early return, so a frame that draws no cascades makes the getters report
    // false instead of handing out an older frame's data.
    m_auiSubmitted[uiBuffer & 1] = 0;
    // A window carrying the shadow pass flag is itself a cascade window; letting it through would
    // prepare shadows for the shadow pass.
    if (!m_uiEnableShadowMapping || !pViewCamera || !pPlayerWindow ||
        pPlayerWindow->HasBaseFlags(VN_SHADOW_PASS_BASE_FLAG))
        return;
    // A frame that draws no mesh reads no shadow map: its cascades are not drawn. Their clears of the map's
    // quarters alone took most of such a frame's time under a software rasteriser (three 512 x 512 clears of
    // colour, depth and stencil), beside three more walks of the scene.
    const int32_t iFilter = VnGetRenderSettings().m_iListFilter;
    if (iFilter < -1 || iFilter >= VN_RENDER_LIST_COUNT) return;
    m_fViewNear = pViewCamera->GetNearZ();
    m_fViewFar = pViewCamera->GetFarZ();
    // The split distances and strength, as the shadow shaders read them.
    const VnVector4 data(m_afSplitDistances[1], m_afSplitDistances[2], m_afSplitDistances[3], m_fShadowStrength);
    for (const char* pcName : {"Vn_Material_ToShadowMap", "Vn_Material_ParticleToShadowMap"}) {
        VnNodeRef material;
        VnSeams::Materials().FindMaterial(material, pcName);
        auto* pMaterial = VnNodeAs<VnDefMaterialNode>(material.Get());
        if (!pMaterial) continue;
        // The values go into the first pixel constant, or into the first vertex constant when the
        // material has no pixel constants. Only the current update buffer's copy is written.
        Vn_TArray<VnMaterialShaderConstant>& rConstants = pMaterial->GetPixelConstants().GetCount()
                                                              ? pMaterial->GetPixelConstants()
                                                              : pMaterial->GetVertexConstants();
        if (rConstants.GetCount()) rConstants[0].m_avValue[uiBuffer & 1] = data;
    }
    for (uint32_t i = 0; i < m_uiShadowMapCasterCount && i < VN_SHADOW_MAX_CASCADES; ++i) {
        VnSgCameraNode* pCamera = GetCascadeCamera(i);
        if (!pCamera) continue;
        pCamera->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
        pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
        if (IsCascadeValid(i)) {
            // Set before the fit, because FitCascade takes its camera from this entry and returns
            // at once if it is null.
            m_apActiveCameras[i] = pCamera;
            FitCascade(i, pViewCamera->GetView(), pViewCamera->GetProjection());
        } else if (!m_uiWarnedSplits) {
            VnLog("shadows: split distances %g and %g do not rise from above 0; cascade %u is not drawn",
                  m_afSplitDistances[i], m_afSplitDistances[i + 1], i);
            // One flag serves all cascades, so only the first bad pair of distances is logged.
            m_uiWarnedSplits = 1;
        }
        pCamera->SetBaseFlagBits(VN_SHADOW_PASS_BASE_FLAG);
    }
    // Must follow the loop: submission reads the active cameras that the loop sets.
    SubmitCascadeWindows(pPlayerWindow);
}

// Encloses the cascade's slice of the view frustum in a box, takes a radius from it, and places an
// orthographic camera on the light's axes around the box centre. The projection must be the player
// camera's own, since the frustum corners come from inverting it.
void VnShadowManager::FitCascade(uint32_t i, const VnMatrix44& rView, const VnMatrix44& rProjection)
{
    if (i >= VN_SHADOW_MAX_CASCADES || !m_apActiveCameras[i]) return;
    VnSgCameraNode* pCamera = m_apActiveCameras[i];
    const float fNear = m_afSplitDistances[i], fFar = m_afSplitDistances[i + 1];

    VnMatrix44 inverseProjection, inverseView;
    rProjection.InverseAffine(inverseProjection);
    rView.InverseAffine(inverseView);

    VnVector4 aCorners[8];
    // Bits 0, 1 and 2 of k choose the sign of x, y and z, so corners k and k + 4 differ only in
    // depth and together mark one long edge of the frustum.
    for (int k = 0; k < 8; ++k) {
        const VnVector4 unit((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f, 1.0f);
        VnVector4 p = ShadowTransformPoint(unit, inverseProjection);
        if (p.w != 0.0f) p = VnVector4(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f);
        aCorners[k] = p;
    }
    VnVector4 vMin(kShadowFloatMax, kShadowFloatMax, kShadowFloatMax, 0.0f),
        vMax(-kShadowFloatMax, -kShadowFloatMax, -kShadowFloatMax, 0.0f);
    for (int k = 0; k < 4; ++k) {
        VnVector4 d(aCorners[k + 4].x - aCorners[k].x, aCorners[k + 4].y - aCorners[k].y,
                    aCorners[k + 4].z - aCorners[k].z, 0.0f);
        d = ShadowNormalised(d);
        // The split distances are measured along each frustum edge from its first corner, not
        // along the view axis. Two points on each of four edges give the eight corners of the
        // slice.
        for (const float fDistance : {fNear, fFar}) {
            const VnVector4 p(aCorners[k].x + d.x * fDistance, aCorners[k].y + d.y * fDistance,
                              aCorners[k].z + d.z * fDistance, 1.0f);
            for (int c = 0; c < 3; ++c) {
                vMin.v[c] = std::fmin(vMin.v[c], p.v[c]);
                vMax.v[c] = std::fmax(vMax.v[c], p.v[c]);
            }
        }
    }
    const VnVector4 centre((vMin.x + vMax.x) * 0.5f, (vMin.y + vMax.y) * 0.5f, (vMin.z + vMax.z) * 0.5f, 1.0f);
    const VnVector4 half(vMax.x - centre.x, vMax.y - centre.y, vMax.z - centre.z, 0.0f);
    const float fSquared = ShadowDot3(half, half);
    // Half the diagonal of the view-space box: half extents of 3, 4 and 12 give 13, and so an fR
    // of 39. As the box is measured in view space, turning or moving the player's camera leaves
    // the radius alone, which keeps the texel size steady.
    const float fRadius = fSquared >= kShadowMinSquared ? std::sqrt(fSquared) : 0.0f;
    const float fR = 3.0f * fRadius;
    // A slice too thin to measure (or a broken projection) leaves the camera where it was.
    if (!(fR > 0.0f) || !std::isfinite(fR)) return;
    const VnVector4 worldCentre = ShadowTransformPoint(centre, inverseView);

    if (!m_uiUsePlsForShadowMapDirection) {
        m_vShadowDirection = m_vDefaultShadowMapDirection;
        m_vShadowDirection.w = 0.0f;
    }
    const VnVector4& L = m_vShadowDirection;
    VnMatrix44 light = VnMatrix44::MakeIdentity();
    // Filled in first because VnLookAtTransform writes nothing when the direction is too short;
    // the matrix then still has valid axes.
    light.SetTranslation(-L.x, -L.y, -L.z);
    VnLookAtTransform(light, VnVector4(-L.x, -L.y, -L.z, 1.0f), VnVector4(0.0f, 0.0f, 0.0f, 1.0f),
                      VnVector4(0.0f, 1.0f, 0.0f, 0.0f), VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    // An explicit sun matrix wins over the light manager's sun light, and either one replaces the
    // matrix built from the direction.
    if (m_pSunMatrix) {
        light = *m_pSunMatrix;
    } else if (VnLightManager* pLights = VnLightManager::GetInstance(); pLights && pLights->GetSunLight()) {
        light = pLights->GetSunLight()->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    }
    // The cascade camera looks along the negative Z row of the light matrix. X and Y are
    // normalised as well, so that scale in the matrix cannot distort the snapping below.
    const VnVector4 Z = ShadowNormalised(VnVector4(-light.vRowZ.x, -light.vRowZ.y, -light.vRowZ.z, 0.0f));
    const VnVector4 X = ShadowNormalised(VnVector4(light.vRowX.x, light.vRowX.y, light.vRowX.z, 0.0f));
    const VnVector4 Y = ShadowNormalised(VnVector4(light.vRowY.x, light.vRowY.y, light.vRowY.z, 0.0f));

    // Moves the centre in whole texels along the light's X and Y axes, so that shadow edges do not
    // crawl as the player's camera moves. With a texel of 0.5, a coordinate of 10.3 becomes
    // ceil(20.6) = 21 texels, or 10.5.
    const float fTexel = fR / kHalfCascadeTexels;
    const float fSnapY = std::ceil(ShadowDot3(Y, worldCentre) * kHalfCascadeTexels / fR) * fTexel;
    const float fSnapX = std::ceil(ShadowDot3(X, worldCentre) * kHalfCascadeTexels / fR) * fTexel;
    // Depth is not snapped: moving along the view direction of an orthographic camera does not
    // shift what falls on each texel.
    const float fDepth = ShadowDot3(Z, worldCentre);
    // Turns the three light-space coordinates back into a world position, which holds only while
    // X, Y and Z are perpendicular unit axes.
    const VnVector4 target(X.x * fSnapX + Y.x * fSnapY + Z.x * fDepth, X.y * fSnapX + Y.y * fSnapY + Z.y * fDepth,
                           X.z * fSnapX + Y.z * fSnapY + Z.z * fDepth, 1.0f);
    // Standing back by half the depth puts the slice centre in the middle of the camera's range,
    // leaving room for casters between the light and the slice.
    const float fHalfDepth = VN_SHADOW_LIGHT_DEPTH * 0.5f;
    const VnVector4 eye(target.x - Z.x * fHalfDepth, target.y - Z.y * fHalfDepth, target.z - Z.z * fHalfDepth, 1.0f);

    // Y is passed as the up vector to keep the camera's axes lined up with those used for
    // snapping.
    VnLookAtTransform(*pCamera->GetLocalMatrixForEdit(), eye, target, Y, VnVector4(0.0f, 0.0f, 1.0f, 0.0f));
    pCamera->UpdateWorldMatrix();
    // The box is 2R wide and fills half the map's edge, the same ratio that fTexel was derived
    // from.
    pCamera->SetOrthoScaleX(2.0f * fR);
    pCamera->SetOrthoScaleY(2.0f * fR);
    pCamera->SetNearZ(1.0f / VN_SHADOW_LIGHT_DEPTH);
    pCamera->SetFarZ(VN_SHADOW_LIGHT_DEPTH);
    pCamera->BuildFrustum();

    VnMatrix44 bias;
    GetCascadeTextureBias(i, bias);
    // Read from the camera last, once its position, box, depth range and frustum are in place. The
    // result takes a world position straight to the cascade's quarter of the map.
    m_aCascadeMatrices[i] = pCamera->GetViewProjection() * bias;
}

// Points each cascade window at the player's scenes, the shared map and its own quarter, with one
// material overriding those of the scene. The guards repeat those in PrepareCascades, so a direct
// call is held to the same conditions.
void VnShadowManager::SubmitCascadeWindows(VnSgWindowNode* pPlayerWindow)
{
    if (!m_uiEnableShadowMapping || !pPlayerWindow || pPlayerWindow->HasBaseFlags(VN_SHADOW_PASS_BASE_FLAG)) return;
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    VnNodeRef toShadowMap;
    VnSeams::Materials().FindMaterial(toShadowMap, "Vn_Material_ToShadowMap");
    VnNodeBase* pToShadowMap = toShadowMap.Get();
    for (uint32_t i = 0; i < m_uiShadowMapCasterCount && i < VN_SHADOW_MAX_CASCADES; ++i) {
        VnSgWindowNode* pWindow = GetCascadeWindow(i);
        if (!pWindow) break;
        pWindow->SetOverrideMaterial(pToShadowMap);
        if (!m_apActiveCameras[i]) break;
        // This passes the address of the player window's own scene list, so that window has to
        // stay alive while the cascade windows use it.
        pWindow->SetSceneListOverride(&pPlayerWindow->GetScenes());
        pWindow->SetRenderTarget(m_shadowMap.Get());
        const float* pfPort = VnShadowCascadeViewports[i];
        pWindow->SetViewport(pfPort[0], pfPort[1], pfPort[2], pfPort[3]);
        // An active camera may be left from an earlier frame, so the distances are tested again
        // here. The count goes up only for attached windows, and a count above zero is what lets
        // the getters succeed.
        if (IsCascadeValid(i)) {
            pPlayerWindow->AddDependentWindow(pWindow);
            ++m_auiSubmitted[uiBuffer & 1];
        }
    }
}

// --- shadow projector definitions ---

int VnDefShadowHeader::CreateDefNode()
{
    VnTNodeRef<VnDefShadowProjectorNode> definition(new VnDefShadowProjectorNode());
    // The definition belongs to the shadow manager, not the entity manager.
    FillDefNode(*definition, VnShadowManager::GetInstance());
    // Copies just the projector view part of this header into the node. It has to happen before
    // OnLoaded, so that loading sees the final values.
    static_cast<VnProjectorView&>(*definition) = *this;
    return definition->OnLoaded();
}

// --- shadow projector instances ---

VnSgShadowProjectorNode::VnSgShadowProjectorNode() { m_camera = new VnSgCameraNode(); }

VnSgShadowProjectorNode::~VnSgShadowProjectorNode()
{
    m_material.Release();
    m_texture.Release();
    m_camera.Release();
}

VnSgCameraNode* VnSgShadowProjectorNode::GetCamera() const { return VnNodeAs<VnSgCameraNode>(m_camera.Get()); }

int VnSgShadowProjectorNode::OnInit()
{
    // A quad of two triangles: its six colours turn white. Without a mesh
    // (the shadow manager's own nodes) there is nothing to set up.
    VnResEntity* pMesh = GetMesh();
    const bool bQuad = pMesh && pMesh->GetColourStreamCount() > 0 && pMesh->GetVertexCount() >= 6;
    VnTakeQuadMaterial(*this, bQuad, 6, m_material, m_texture);
    return 1;
}

void VnSgShadowProjectorNode::Cleanup()
{
    // After this Render finds no camera and returns without touching the stored matrices.
    m_camera.Release();
    VnSgEntityNode::Cleanup();
}

// Works out the projector's matrices for the current update buffer and mirrors them into its
// camera. Values from the definition replace the defaults of 22 or 90 degrees and the near
// distance of 0.01; the far distance is fixed.
void VnSgShadowProjectorNode::Render()
{
    VnSgCameraNode* pCamera = GetCamera();
    if (!pCamera) return;
    const float fDefault = m_uiNarrow == 1 ? 22.0f : 90.0f;
    float fHorizontal = fDefault, fVertical = fDefault, fNear = 0.01f;
    if (auto* pDefinition = VnNodeAs<VnDefShadowProjectorNode>(GetDefinition())) {
        fHorizontal = pDefinition->m_fHorizFov;
        fVertical = pDefinition->m_fVertFov;
        fNear = pDefinition->m_fNearZ;
    }
    constexpr float kFar = 500.0f;
    // Checked before anything is written, so bad values leave the last matrices and camera
    // settings whole. The warning appears once per projector.
    if (!VnProjectorViewIsValid(fHorizontal, fVertical, fNear, kFar)) {
        if (!m_uiWarned)
            VnLog("shadow projector \"%s\": fields of view %g x %g degrees and near %g make no projection; it keeps "
                  "its last one",
                  GetNameOrNoName(), fHorizontal, fVertical, fNear);
        m_uiWarned = 1;
        return;
    }
    pCamera->SetHorizFov(fHorizontal);
    pCamera->SetVertFov(fVertical);
    pCamera->SetNearZ(fNear);
    VnMatrix44 projection = VnMatrix44::MakeIdentity();
    // The fields of view are kept in degrees and converted here: 90 degrees becomes about 1.5708
    // radians.
    projection.SetPerspectiveFov(fHorizontal * kShadowDegreesToRadians, fVertical * kShadowDegreesToRadians, 1.0f,
                                 fNear, kFar);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    VnMatrix44 view = VnMatrix44::MakeIdentity();
    VnProjectorLookAt(view, GetWorldMatrix(uiBuffer));

    m_Projection = projection;
    m_ProjectionCopy = projection;
    m_View = view;
    // Row-vector order: the view applies first, then the projection, and the bias last to reach
    // texture coordinates.
    m_ViewProjection = view * projection;
    m_TextureMatrix = m_ViewProjection * VnProjectiveTextureBias;
    pCamera->SetViewAndProjection(view, projection);

    // A camera's world matrix is the inverse of its view, so the view is copied in and inverted in
    // place. The frustum is built from it afterwards.
    VnMatrix44& rCameraWorld = pCamera->GetWorldMatrixForWrite(uiBuffer);
    rCameraWorld = view;
    rCameraWorld.InvertAffine();
    pCamera->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    pCamera->BuildFrustumFromMatrix(rCameraWorld);
    // Comes after all the setters above, since the matching projection has already been handed to
    // the camera directly.
    pCamera->ClearProjectionChanged();
}
