// The particle manager: its global affector lists, the affectors' own
// joining and leaving, the duplicate-name check, the type records, and the
// bounds of systems.
#include <algorithm>
#include <string>
#include <vector>

#include "core/object/VnEditorMenu.h"
#include "core/object/VnMessage.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneServices.h"
#include "particles/classic/VnParticleAffectors.h"
#include "particles/classic/VnParticleAttributes.h"
#include "particles/classic/VnParticleCollisionNodes.h"
#include "particles/classic/VnParticleForces.h"
#include "particles/classic/VnParticleVolumes.h"
#include "particles/classic/VnParticleWeather.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "tests/particles/classic/test_particles_fixture.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
// A force of the class Base that pushes down by 1 unit per second per frame, counting its calls.
template <class Base>
class CountingPush : public Base
{
public:
    int ApplyToParticle(VnBasicParticle& p, float) override
    {
        p.m_vVelocity.y -= 1.0f;
        ++m_iCalls;
        return 0;
    }
    int m_iCalls = 0;
};
using TestForce = CountingPush<VnSgParticleForceBase>;

// Kinds derived from the built-in ones that answer for themselves: a system's
// pass calls them rather than its own inline form of their base.
using CountingPointForce = CountingPush<VnSgParticleForcePointNode>;
class CountingPlane : public VnSgParticleCollPlaneNode
{
public:
    int ApplyToParticle(VnBasicParticle&, float) override
    {
        ++m_iCalls;
        return 0;
    }
    int m_iCalls = 0;
};

class TestOverlay : public VnOverlayServices
{
public:
    void DrawScreenText(uint32_t uiColour, const VnVector4& position, int, const char* pcText, int) override
    {
        m_texts.push_back(std::string(pcText) + "@" + std::to_string(static_cast<int>(position.y)));
        m_uiColour = uiColour;
    }
    std::vector<std::string> m_texts;
    uint32_t m_uiColour = 0;
};
} // namespace

TEST_F(ParticlesTest, AffectorsJoinTheirSystemOrTheGlobalListsAndLeaveOnCleanup)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("Drops")});
    VnTNodeRef<TestForce> local(new TestForce());
    VnTNodeRef<TestForce> global(new TestForce());
    local->SetName("Local");
    global->SetName("Global");
    pSystem->AddChild(local.Get());
    local->JoinAffectorList();
    global->JoinAffectorList();
    EXPECT_EQ(local->m_pOwnerSystem, pSystem);
    EXPECT_EQ(pSystem->m_SystemForces.GetCount(), 1u);
    ASSERT_EQ(m_pManager->m_GlobalForces.GetCount(), 1u);
    EXPECT_EQ(m_pManager->m_GlobalForces[0], global.Get());
    // The manager's reset rebuilds the global list from its instances: the local force stays out.
    local->RegisterWithManager();
    global->RegisterWithManager();
    m_pManager->Reset();
    ASSERT_EQ(m_pManager->m_GlobalForces.GetCount(), 1u);
    EXPECT_EQ(m_pManager->m_GlobalForces[0], global.Get());
    // Both apply to a Basic particle of group 0.
    m_pEmitter->EmitParticles(1);
    Frame(pSystem);
    EXPECT_EQ(local->m_iCalls, 1);
    EXPECT_EQ(global->m_iCalls, 1);
    local->Cleanup();
    global->Cleanup();
    EXPECT_EQ(pSystem->m_SystemForces.GetCount(), 0u);
    EXPECT_EQ(m_pManager->m_GlobalForces.GetCount(), 0u);
    Frame(pSystem);
    EXPECT_EQ(local->m_iCalls, 1);
    EXPECT_EQ(global->m_iCalls, 1);
    local->Unlink(1, 1);
}

TEST_F(ParticlesTest, DerivedKindsThatAnswerForThemselvesAreCalledByThePass)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefBasicParticleNode>("Drops")});
    VnTNodeRef<CountingPointForce> force(new CountingPointForce());
    VnTNodeRef<CountingPlane> plane(new CountingPlane());
    pSystem->AddChild(force.Get());
    pSystem->AddChild(plane.Get());
    force->JoinAffectorList();
    plane->JoinAffectorList();
    ASSERT_EQ(pSystem->m_SystemForces.GetCount(), 1u);
    ASSERT_EQ(pSystem->m_SystemCollisions.GetCount(), 1u);
    m_pEmitter->EmitParticles(2);
    pSystem->Update();
    EXPECT_EQ(force->m_iCalls, 2);
    EXPECT_EQ(plane->m_iCalls, 2);
    force->Cleanup();
    plane->Cleanup();
    force->Unlink(1, 1);
    plane->Unlink(1, 1);
}

TEST_F(ParticlesTest, GlobalForcesActOnlyOnTheirGroup)
{
    struct Case
    {
        uint32_t uiForceGroup;
        uint32_t uiOverride;
        int iCalls;
        uint32_t uiDefinitionGroup = 0;
    };
    // The node's override (2, or 0) replaces the definition's group (0, or 3); -1 keeps the definition's.
    for (const Case c : {Case{2, 2u, 1}, Case{0, 2u, 0}, Case{0, 0xFFFFFFFFu, 1}, Case{2, 0xFFFFFFFFu, 0},
                         Case{0, 0u, 1, 3}, Case{3, 0u, 0, 3}, Case{3, 0xFFFFFFFFu, 1, 3}}) {
        auto* pDrops = LongLived<VnDefBasicParticleNode>("Drops");
        pDrops->m_uiGlobalAffectorGroupId = c.uiDefinitionGroup;
        VnSgParticleSystemNode* pSystem = MakeSystem(Def<VnDefParticleEmitterNode>("E"), {pDrops});
        static_cast<VnSgBasicParticleNode*>(m_nodes[0])->m_uiGlobalAffectorGroupIdOverride = c.uiOverride;
        VnTNodeRef<TestForce> force(new TestForce());
        force->m_uiGlobalAffectorGroupIdOverride = c.uiForceGroup;
        force->JoinAffectorList();
        m_pEmitter->EmitParticles(1);
        pSystem->Update();
        EXPECT_EQ(force->m_iCalls, c.iCalls) << c.uiForceGroup << " " << c.uiOverride << " " << c.uiDefinitionGroup;
        force->Cleanup();
    }
}

TEST_F(ParticlesTest, DuplicateNamesAreListedOncePerNamesake)
{
    TestOverlay overlay;
    VnSeams::SetOverlay(&overlay);
    auto* pDef = Def<VnDefParticleSystemNode>("System");
    Instance<VnSgParticleSystemNode>(pDef, "Twin", nullptr);
    Instance<VnSgParticleSystemNode>(pDef, "Twin", nullptr);
    Instance<VnSgParticleSystemNode>(pDef, "Single", nullptr);
    m_pManager->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    m_pManager->DebugRender();
    EXPECT_EQ(overlay.m_texts, (std::vector<std::string>{"Twin@0", "Twin@16"}));
    EXPECT_EQ(overlay.m_uiColour, 0xFFFF0000u);
    EXPECT_FALSE(m_pManager->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER);
    VnSeams::RemoveOverlay(&overlay);
}

TEST_F(ParticlesTest, TypeRecordsCarryTheirIdsAndParents)
{
    const VnTestKindRow cases[] = {
        {VnParticleManager::ms_pTypeRecord, "VPAM", VnManagerBase::ms_pTypeRecord},
        {VnSgParticleSystemNode::ms_pTypeRecord, "VPSI", VnSgTransformNode::ms_pTypeRecord},
        {VnSgParticleEmitterRingNode::ms_pTypeRecord, "VPEr", VnSgParticleEmitterNode::ms_pTypeRecord},
        {VnDefParticleEmitterSphereNode::ms_pTypeRecord, "VPES", VnDefParticleEmitterNode::ms_pTypeRecord},
        {VnSgParticleNodeBase::ms_pTypeRecord, "VPPI", VnSgRenderNode::ms_pTypeRecord},
        {VnSgBasicParticleNode::ms_pTypeRecord, "VPPb", VnSgStaticParticleNode::ms_pTypeRecord},
        {VnDefBasicParticleNode::ms_pTypeRecord, "VPPB", VnDefStaticParticleNode::ms_pTypeRecord},
        {VnSgParticleForceBase::ms_pTypeRecord, "VPFI", VnSgTransformNode::ms_pTypeRecord},
        {VnSgParticleCollPlaneQuadNode::ms_pTypeRecord, "VPCq", VnSgParticleCollBase::ms_pTypeRecord},
        {VnDefParticleAttributeVolumeBase::ms_pTypeRecord, "VPAD", VnDefTransformNode::ms_pTypeRecord},
        {VnDefParticleAttributeVolumeSphere::ms_pTypeRecord, "VPAS", VnDefParticleAttributeVolumeBase::ms_pTypeRecord},
    };
    ASSERT_NO_FATAL_FAILURE(VnTestExpectKinds(cases));
    // The tracer's, the collisions' and the Basic kind's affector fields under the names their files give them, each a
    // switch, a choice, a word or a float.
    const struct
    {
        VnTypeRecord* pRecord;
        const char* pcName;
        uint32_t uiCode;
    } fields[] = {{VnDefTracerParticleNode::ms_pTypeRecord, "TracerTaper", VnParticleAttr::kSwitch},
                  {VnDefTracerParticleNode::ms_pTypeRecord, "ReverseTracerUvs", VnParticleAttr::kSwitch},
                  {VnDefTracerParticleNode::ms_pTypeRecord, "TracerUvMode", VN_ATTR_UINT32},
                  {VnDefTracerParticleNode::ms_pTypeRecord, "HistStepLength", VN_ATTR_FLOAT},
                  {VnDefParticleCollBase::ms_pTypeRecord, "Type", VnParticleAttr::kChoice},
                  {VnDefParticleCollBase::ms_pTypeRecord, "BounceMult", VN_ATTR_FLOAT},
                  {VnDefParticleCollBase::ms_pTypeRecord, "BounceMultRandom", VN_ATTR_FLOAT},
                  {VnDefParticleCollBase::ms_pTypeRecord, "BounceReflectionRandomSpread", VN_ATTR_FLOAT},
                  {VnDefParticleCollBase::ms_pTypeRecord, "ReflectionVelocityThreshold", VN_ATTR_FLOAT},
                  {VnDefParticleCollBase::ms_pTypeRecord, "ReflectionDistanceThreshold", VN_ATTR_FLOAT},
                  {VnDefBasicParticleNode::ms_pTypeRecord, "UseGlobalParticleColls", VnParticleAttr::kSwitch},
                  {VnDefBasicParticleNode::ms_pTypeRecord, "UseGlobalParticleAffectors", VnParticleAttr::kSwitch},
                  {VnDefBasicParticleNode::ms_pTypeRecord, "GlobalAffectorGroupId", VN_ATTR_UINT32},
                  {VnDefBasicParticleNode::ms_pTypeRecord, "UseLocalParticleColls", VnParticleAttr::kSwitch},
                  {VnDefBasicParticleNode::ms_pTypeRecord, "UseLocalParticleAffectors", VnParticleAttr::kSwitch}};
    for (const auto& f : fields) {
        VnAttribute* pTable = f.pRecord->GetAttributes();
        ASSERT_NE(pTable, nullptr) << f.pcName;
        const VnAttribute* a = pTable->FindChild(f.pcName);
        ASSERT_NE(a, nullptr) << f.pcName;
        EXPECT_EQ(a->GetType().GetCode(), f.uiCode) << f.pcName;
    }
    // The rain's colour under its file name.
    const VnAttribute* pRainColour = VnDefRain::ms_pTypeRecord->GetAttributes()->FindChild("ColourRGB");
    ASSERT_NE(pRainColour, nullptr);
    EXPECT_EQ(pRainColour->GetType().GetCode(), VnParticleAttr::kColour4);
    // The manager updates at priority -920.
    EXPECT_EQ(m_pManager->GetPriority(), -920);
    // The switches of the manager are never written to files.
    VnAttribute* pTable = VnParticleManager::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    int iSeen = 0;
    for (uint32_t i = 0; i < pTable->GetChildCount(); ++i) {
        const VnAttribute* a = pTable->GetChild(i);
        if (a->GetName() == "GlobalSpawnRateMultiplier" || a->GetName() == "m_uiDisableParticles") {
            ++iSeen;
            EXPECT_TRUE(a->GetType().GetCode() & VN_ATTR_TRANSIENT);
        }
    }
    EXPECT_EQ(iSeen, 2);
}

TEST_F(ParticlesTest, BoundsOfAnEmptySystemAndAroundTheOrigin)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefStaticParticleNode>("Dots")});
    pSystem->ComputeParticleBounds();
    ASSERT_TRUE(pSystem->m_pParticleBounds);
    EXPECT_EQ(pSystem->m_pParticleBounds->m_vMin.x, 3.4028235e37f);
    EXPECT_EQ(pSystem->m_pParticleBounds->m_vMax.x, -3.4028235e37f);
    VnAabb box;
    box.SetEmpty();
    pSystem->GetBounds(box);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box.m_vMin[k], -1.0f);
        EXPECT_EQ(box.m_vMax[k], 1.0f);
        EXPECT_EQ(box.m_vMin2[k], -1.0f);
        EXPECT_EQ(box.m_vMax2[k], 1.0f);
    }
    // One particle of half-size 1 at (2, 0, 0).
    m_pEmitter->EmitParticles(1);
    auto* p = pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0);
    p->m_vPosition = VnVector4{2.0f, 0.0f, 0.0f, 0.0f};
    pSystem->ComputeParticleBounds();
    EXPECT_EQ(pSystem->m_pParticleBounds->m_vMin.x, 1.0f);
    EXPECT_EQ(pSystem->m_pParticleBounds->m_vMax.x, 3.0f);
    // The particle's node moved to (0, 5, 0) carries it along: y 4 .. 6.
    m_nodes[0]->GetLocalMatrixForEdit()->vTran = VnVector4{0.0f, 5.0f, 0.0f, 1.0f};
    pSystem->ComputeParticleBounds();
    EXPECT_EQ(pSystem->m_pParticleBounds->m_vMin.y, 4.0f);
    EXPECT_EQ(pSystem->m_pParticleBounds->m_vMax.y, 6.0f);
}

// Culling tests the box corner farthest along each plane's normal: one
// particle of half-size 1 at (2, 0, 0) gives the box x 1 .. 3. A plane keeps
// what lies on its positive side; the system is out of view when even the
// farthest corner is behind one plane, and its emitters are then not drawn.
TEST_F(ParticlesTest, CullingTakesTheCornerFarthestAlongEachPlane)
{
    VnSgParticleSystemNode* pSystem =
        MakeSystem(Def<VnDefParticleEmitterNode>("E"), {LongLived<VnDefStaticParticleNode>("Dots")});
    m_pEmitter->EmitParticles(1);
    pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0)->m_vPosition =
        VnVector4{2.0f, 0.0f, 0.0f, 0.0f};
    pSystem->ComputeParticleBounds();
    pSystem->m_uiCullRender = 1;
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    ASSERT_NE(pCameras, nullptr);
    VnTNodeRef<VnSgCameraNode> camera(new VnSgCameraNode());
    pCameras->SetActiveCamera(camera.Get());
    struct Case
    {
        VnVector4 plane;
        bool bInView;
    };
    const Case cases[] = {
        {VnVector4{1.0f, 0.0f, 0.0f, -2.5f}, true},   // x >= 2.5: the far corner 3 is in
        {VnVector4{1.0f, 0.0f, 0.0f, -3.5f}, false},  // x >= 3.5: 3 is out
        {VnVector4{-1.0f, 0.0f, 0.0f, 1.5f}, true},   // x <= 1.5: the far corner 1 is in
        {VnVector4{-1.0f, 0.0f, 0.0f, 0.5f}, false},  // x <= 0.5: 1 is out
        {VnVector4{0.0f, 1.0f, 0.0f, 0.5f}, true},    // y >= -0.5: the corner at y 1 is in
        {VnVector4{0.0f, 0.0f, -1.0f, -1.5f}, false}, // z <= -1.5: the corner at z -1 is out
        {VnVector4{0.0f, 0.0f, -1.0f, 0.5f}, true},   // z <= 0.5: the far corner -1 is in
        {VnVector4{0.0f, 0.0f, 1.0f, -0.5f}, true},   // z >= 0.5: the far corner 1 is in
        {VnVector4{0.0f, 0.0f, 1.0f, -1.5f}, false},  // z >= 1.5: 1 is out
    };
    // Whether the emitter is drawn with the camera's view bounded by the one plane.
    const auto drawnWithin = [&](const VnVector4& plane) {
        VnFrustum frustum;
        frustum.m_aPlanes[0] = plane;
        frustum.m_uiPlaneCount = 1;
        camera->SetFrustum(frustum);
        m_pEmitter->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
        pSystem->Render();
        return (m_pEmitter->GetBaseFlags() & VN_BF_ACTIVE_RENDER) != 0;
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawnWithin(c.plane), c.bInView)
            << c.plane.x << " " << c.plane.y << " " << c.plane.z << " " << c.plane.w;
    // Moved up to (2, 2, 0) the box spans y 1 .. 3: y >= 2.5 keeps its far corner 3, y >= 3.5 does not.
    pSystem->GetRenderer(VnSgStaticParticleNode::kKind)->GetParticle(0)->m_vPosition =
        VnVector4{2.0f, 2.0f, 0.0f, 0.0f};
    pSystem->ComputeParticleBounds();
    for (const Case& c :
         {Case{VnVector4{0.0f, 1.0f, 0.0f, -2.5f}, true}, Case{VnVector4{0.0f, 1.0f, 0.0f, -3.5f}, false},
          Case{VnVector4{0.0f, -1.0f, 0.0f, 0.5f}, false}})
        EXPECT_EQ(drawnWithin(c.plane), c.bInView) << c.plane.y << " " << c.plane.w;
    // Without the switch nothing is culled.
    pSystem->m_uiCullRender = 0;
    m_pEmitter->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    pSystem->Render();
    EXPECT_NE(m_pEmitter->GetBaseFlags() & VN_BF_ACTIVE_RENDER, 0u);
    pCameras->SetActiveCamera(nullptr);
}

// The editor's create menus: every item that makes a node is an editor-menu command (flag 1, kind 1, id 1) whose
// parameter names a registered definition of the kind its sub-menu promises, each kind once. The manager's menu:
// a system, six forces, five collisions and the world-physics one, the anti-collision sphere, rain and ripples; the
// system definition's: four emitters, the six forces and five collisions; the emitter definition's: ten particle kinds.
TEST_F(ParticlesTest, TheEditorsCreateMenusNameEachRegisteredKindOnce)
{
    const auto recordOf = [](uint32_t uiClassId) -> VnTypeRecord* {
        for (VnTypeRecord* r = VnTypeRecord::GetFirst(); r; r = r->GetNext())
            if (r->GetClassId() == uiClassId) return r;
        return nullptr;
    };
    struct Menu
    {
        VnTypeRecord* pOwner;
        const char* pcSubMenu; // null: the menu's top level
        VnTypeRecord* pKind;   // what every create item of it makes
        uint32_t uiItems;
    };
    const Menu cases[] = {
        {VnParticleManager::ms_pTypeRecord, nullptr, VnDefTransformNode::ms_pTypeRecord, 2},
        {VnParticleManager::ms_pTypeRecord, "Add Force", VnDefParticleForceBase::ms_pTypeRecord, 6},
        {VnParticleManager::ms_pTypeRecord, "Add Collision", VnDefParticleCollBase::ms_pTypeRecord, 6},
        {VnParticleManager::ms_pTypeRecord, "Misc", VnDefTransformNode::ms_pTypeRecord, 2},
        {VnDefParticleSystemNode::ms_pTypeRecord, "Add Emitter", VnDefParticleEmitterNode::ms_pTypeRecord, 4},
        {VnDefParticleSystemNode::ms_pTypeRecord, "Add Force", VnDefParticleForceBase::ms_pTypeRecord, 6},
        {VnDefParticleSystemNode::ms_pTypeRecord, "Add Collision", VnDefParticleCollBase::ms_pTypeRecord, 5},
        {VnDefParticleEmitterNode::ms_pTypeRecord, nullptr, VnDefParticleNodeBase::ms_pTypeRecord, 10},
    };
    for (const Menu& c : cases) {
        const std::string where = std::string(c.pOwner->GetName()) + " " + (c.pcSubMenu ? c.pcSubMenu : "top");
        VnEditorMenu* pMenu = c.pOwner->GetEditorMenu();
        ASSERT_NE(pMenu, nullptr) << where;
        const VnMenuItem* pParent = &pMenu->GetRoot();
        if (c.pcSubMenu) {
            pParent = nullptr;
            for (uint32_t i = 0; i < pMenu->GetRoot().GetChildCount(); ++i)
                if (pMenu->GetRoot().GetChild(i)->GetLabel() == c.pcSubMenu) pParent = pMenu->GetRoot().GetChild(i);
            ASSERT_NE(pParent, nullptr) << where;
        }
        std::vector<VnTypeRecord*> made;
        for (uint32_t i = 0; i < pParent->GetChildCount(); ++i) {
            const VnMessage* pMessage = pParent->GetChild(i)->GetMessage();
            if (!pMessage) continue; // a sub-menu heading
            EXPECT_EQ(pMessage->GetWord(), 0x10003u) << where << " " << pParent->GetChild(i)->GetLabel().GetCStr();
            VnTypeRecord* pMade = recordOf(pMessage->GetParameter());
            ASSERT_NE(pMade, nullptr) << where << " " << pParent->GetChild(i)->GetLabel().GetCStr();
            EXPECT_TRUE(pMade->IsKindOf(c.pKind)) << where << " " << pMade->GetName();
            EXPECT_EQ(std::count(made.begin(), made.end(), pMade), 0) << where << " " << pMade->GetName();
            made.push_back(pMade);
        }
        EXPECT_EQ(made.size(), c.uiItems) << where;
    }
}
