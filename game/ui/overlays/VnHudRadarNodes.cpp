/*
 * Draws the stealth radar's markers whenever an instance is rendered. Render finds the camera and
 * the player, builds a matrix into radar space from their positions, collects foes and props as
 * targets in that space and draws them one by one. Tuning and material belong to the definition,
 * which builds the material when a draw first asks for it and drops it on Reset.
 */
#include "game/ui/overlays/VnHudRadarNodes.h"

#include <cmath>
#include <vector>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/ui/overlays/VnHudRadarTargets.h"
#include "logic/VnLogicCommon.h"
#include "render/core/VnRenderList.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnDebugManager.h"
#include "render/debugdraw/VnPrimManager.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/entities/VnSgEntityNode.h"

namespace
{
const char* const kRadarIcon = "Icons/VnActorNode.bmp";
// Below these a direction is too short to normalise.
constexpr float kRadarTinySq = 1.4210855e-14f;
constexpr float kRadarTiny = 1.1920929e-7f;
// "BlendFunc" 3: the markers are added to the picture, weighted by their alpha.
constexpr uint32_t kRadarBlendAdd = 3;
// The markers' picture: the effects manager's soft round dot.
const char* const kRadarTexture = "Vn_SfxDefaultTexture_Dot";

// Gives a unit vector with w zero. A vector too short to divide by comes back unchanged, so
// callers have to cope with a zero result; the negated test also catches a NaN length.
VnVector4 RadarNormalised(const VnVector4& v)
{
    const float fSq = v.x * v.x + v.y * v.y + v.z * v.z;
    const float fLength = std::sqrt(fSq);
    if (fSq < kRadarTinySq || !(fLength > kRadarTiny)) return v;
    return VnVector4(v.x / fLength, v.y / fLength, v.z / fLength, 0.0f);
}
// The order of the arguments sets the sign: up (0, 1, 0) with forward (0, 0, 1) gives (1, 0, 0),
// and swapped it gives (-1, 0, 0).
VnVector4 RadarCross(const VnVector4& a, const VnVector4& b)
{
    return VnVector4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// Null counts as not live, so CollectTargets can pass an actor's entity without testing it first.
bool RadarLive(const VnNodeBase* p) { return p && p->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE); }
} // namespace

VN_LIBRARY_SERVICE_DEFINE(VnHudRadarTargetServices);

// --- the definition ---

VnDefHudRadar::~VnDefHudRadar() { m_material.Release(); }

void VnDefHudRadar::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kRadarIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnHudRadarTuning& t = m_tuning;
    VnLogic::AddMember(pTable, "RangeInner", VN_ATTR_FLOAT, &t.m_fRangeInner);
    VnLogic::AddMember(pTable, "RangeOutter", VN_ATTR_FLOAT, &t.m_fRangeOutter);
    VnLogic::AddMember(pTable, "ScaleWithDist", VN_ATTR_INT32, &t.m_bScaleWithDist);
    VnLogic::AddMember(pTable, "DotSizeMin", VN_ATTR_FLOAT, &t.m_fDotSizeMin);
    VnLogic::AddMember(pTable, "DotSizeMax", VN_ATTR_FLOAT, &t.m_fDotSizeMax);
    VnLogic::AddMember(pTable, "FadeWithDist", VN_ATTR_INT32, &t.m_bFadeWithDist);
    VnLogic::AddMember(pTable, "AlphaMul", VN_ATTR_FLOAT, &t.m_fAlphaMul);
    VnLogic::AddMember(pTable, "AlphaMin", VN_ATTR_FLOAT, &t.m_fAlphaMin);
    VnLogic::AddMember(pTable, "AlphaMax", VN_ATTR_FLOAT, &t.m_fAlphaMax);
    VnLogic::AddMember(pTable, "AlertScaleBoost", VN_ATTR_FLOAT, &t.m_fAlertScaleBoost);
    VnLogic::AddMember(pTable, "DotDrawTopHeight", VN_ATTR_FLOAT, &t.m_fDotDrawTopHeight);
    VnLogic::AddMember(pTable, "DotDrawCentreHeight", VN_ATTR_FLOAT, &t.m_fDotDrawCentreHeight);
    VnLogic::AddMember(pTable, "DotDrawBtmHeight", VN_ATTR_FLOAT, &t.m_fDotDrawBtmHeight);
}

int VnDefHudRadar::Reset()
{
    m_material.Release();
    SetBaseFlagBits(VN_BF_RESET_PENDING);
    return 1;
}

// The early returns on failure leave m_material empty, so a draw that comes before the managers or
// the picture are ready gets null and the next one tries again. The pointer returned is held by
// m_material until Reset or the destructor releases it.
VnDefMaterialNode* VnDefHudRadar::GetMaterial()
{
    if (auto* p = VnNodeAs<VnDefMaterialNode>(m_material.Get())) return p;
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    VnTextureManager* pTextures = VnTextureManager::GetInstance();
    if (!pMaterials || !pTextures) return nullptr;
    // Without its own picture a marker would be drawn with whatever texture was bound last.
    VnNodeRef texture;
    if (!pTextures->FindDefNodeByName(texture, kRadarTexture) || !texture) return nullptr;
    VnTNodeRef<VnDefMaterialNode> material;
    pMaterials->CreateMaterial(material);
    if (!material) return nullptr;
    // When the named material is not found, the new one keeps the settings it was created with.
    // The state and layer changes follow the copy so that they have the last word.
    if (VnTNodeRef<VnDefMaterialNode> source = pMaterials->FindMaterial("Vn_Material_VnROS_Tex2D"))
        source->CopyInto(material.Get());
    uint32_t& uiState = material->m_uiState0;
    uiState = (uiState | VN_MS0_ALPHA_BLEND) & ~VN_MS0_ALPHA_TEST;
    // The old function is cleared before the new one goes in; or-ing alone would mix them, so that
    // 4 and 3 would give 7.
    uiState = (uiState & ~VN_MS0_BLEND_FUNC_MASK) | (kRadarBlendAdd << VN_MS0_BLEND_FUNC_SHIFT);
    // Layer 0 has to exist before it can take the texture. A failed add returns at once, as the
    // loop could otherwise spin on a count of zero.
    while (material->GetLayerCount() == 0)
        if (material->AddTextureLayer() < 0) return nullptr;
    material->SetLayerTexture(0, VnNodeAs<VnDefNode>(texture.Get()));
    m_material = material.Get();
    return material.Get();
}

// --- the instance ---

void VnSgHudRadar::DeclareAttributes(VnAttribute*, VnEditorMenu*) { VnLogic::SetIcons(ms_pTypeRecord, kRadarIcon); }

VnDefHudRadar* VnSgHudRadar::GetRadarDefinition() const { return VnNodeAs<VnDefHudRadar>(GetDefinition()); }

void VnSgHudRadar::Render()
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnSgAdventureGame_CameraController* pController = pGame ? pGame->Camera().GetController() : nullptr;
    auto* pCamera = pController ? VnNodeAs<VnSgTransformNode>(pController->m_camera.Get()) : nullptr;
    VnSgActorNode* pPlayer = pGame ? pGame->GetPlayerActor() : nullptr;
    if (!pCamera || !pPlayer || !pPlayer->AI().Stealth()) return;
    const uint32_t uiBuffer = VnApplicationBase::GetRenderIndex();
    VnMatrix44 toRadar;
    if (!MakeRadarSpace(pPlayer->GetEntityWorldMatrix().vTran, pCamera->GetWorldMatrix(uiBuffer).vTran, toRadar))
        return;
    std::vector<VnHudRadarTarget> targets;
    CollectTargets(*pGame, toRadar, targets);
    for (const VnHudRadarTarget& t : targets) DrawDot(t.m_position, t.m_uiLevel);
}

// For a player at (0, 0, 10) and a camera at (0, 3, 0), x comes out as (1, 0, 0) and z as (0, 0,
// 1), the camera's height dropping out through the cross product with up. A foe at (0, 0, 15) then
// lies at (0, 0, 5). With the camera straight above the player both axes are zero and the frame
// has no inverse, so test the result before using toRadar.
bool VnSgHudRadar::MakeRadarSpace(const VnVector4& player, const VnVector4& camera, VnMatrix44& toRadar)
{
    const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
    const VnVector4 forward =
        RadarNormalised(VnVector4(player.x - camera.x, player.y - camera.y, player.z - camera.z, 0.0f));
    const VnVector4 xAxis = RadarNormalised(RadarCross(up, forward));
    const VnVector4 zAxis = RadarCross(xAxis, up);
    const VnMatrix44 frame(xAxis, up, zAxis, VnVector4(player.x, player.y, player.z, 1.0f));
    return frame.InverseAffine(toRadar);
}

void VnSgHudRadar::CollectTargets(VnManagerBase& manager, const VnMatrix44& toRadar, std::vector<VnHudRadarTarget>& out)
{
    out.clear();
    // The nodes are held under the list's lock and looked at after it.
    std::vector<VnNodeRef> nodes;
    {
        // Threads waiting for a spin lock keep looping, so the walk just takes references; the
        // casts and the provider's calls run after the release.
        VnSpinLockGuard lock(manager.GetListLock());
        // Adopt takes over the reference TryAddRef has just added, and the vector drops it at the
        // end. A node that refuses a reference is passed over.
        for (VnNodeBase* p = manager.GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
            if (p->TryAddRef()) nodes.push_back(VnNodeRef::Adopt(p));
    }
    VnHudRadarTargetServices& props = VnHudRadarTargetServices::GetInstance();
    for (VnNodeRef& node : nodes) {
        VnHudRadarTarget target;
        VnVector4 world;
        // Actors are judged here alone: one that is not a foe is skipped without asking the
        // provider, which gets the other nodes.
        if (auto* pActor = VnNodeAs<VnSgActorNode>(node.Get())) {
            if (pActor->m_uiRelationshipToHumanPlayer != ACTOR_FOE) continue;
            VnSgNode* pEntity = pActor->GetEntity();
            if (!RadarLive(pActor) || !RadarLive(pEntity) || !pActor->GetTransform()) continue;
            world = pActor->GetEntityWorldMatrix().vTran;
            target.m_uiLevel = pActor->AI().AlertLevel();
        } else if (!props.GetRadarTarget(node.Get(), world, target.m_uiLevel)) {
            continue;
        }
        VnTransformPoint(target.m_position, world, toRadar);
        out.push_back(target);
    }
}

bool VnSgHudRadar::DrawDot(const VnVector4& p, uint32_t uiLevel)
{
    VnDefHudRadar* pDefinition = GetRadarDefinition();
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnDebugManager* pDebug = VnDebugManager::GetInstance();
    VnDefMaterialNode* pMaterial = pDefinition ? pDefinition->GetMaterial() : nullptr;
    if (!pMaterial || !pWindows || !pDebug) return false;
    uint32_t uiWidth = 0, uiHeight = 0;
    pWindows->GetBackBufferSize(uiWidth, uiHeight);
    if (uiHeight == 0) return false;
    VnHudRadarDot dot;
    if (!VnComputeHudRadarDot(pDefinition->m_tuning, p.x, p.y, p.z, uiLevel,
                              static_cast<float>(uiWidth) / static_cast<float>(uiHeight), dot))
        return false;
    VnVector4 aPositions[6];
    float afUvs[12];
    for (int i = 0; i < 6; ++i) {
        aPositions[i] = VnVector4(dot.m_afPositions[i][0], dot.m_afPositions[i][1], 0.0f, 0.0f);
        // Texture coordinates go in as a flat run of pairs: vertex 4 fills entries 8 and 9.
        afUvs[2 * i] = dot.m_afUvs[i][0];
        afUvs[2 * i + 1] = dot.m_afUvs[i][1];
    }
    pDebug->DrawPrimitivesUv(pMaterial, VN_PRIM_TRIANGLESTRIP, aPositions, dot.m_auiColours, afUvs, 6, 6, 4,
                             VN_RL_VNROS_RENDER);
    return true;
}
