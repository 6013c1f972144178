// Entity section culling and submission: the section tree of a straddling
// entity, damaged trees, distance classes, shadow-map windows, visibility
// sets, render lists with their extra copies, forced alpha, sort keys, morph
// weights, refraction and projector receivers.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "tests/render/scene/test_entity_frame_fixture.h"

namespace
{
using namespace vnentityframetest;

// A box's corners as six numbers, the least first.
std::array<float, 6> Corners(const VnVector4& vMin, const VnVector4& vMax)
{
    return {vMin.x, vMin.y, vMin.z, vMax.x, vMax.y, vMax.z};
}

class EntityCull : public EntityFrameTest
{
protected:
    // The index of each section drawn in the list, in queue order.
    std::vector<int> Drawn(VnSgEntityNode* pEntity, int32_t iList)
    {
        std::vector<int> out;
        const VnMeshSection* pFirst = pEntity->GetMesh()->m_Sections.data();
        for (VnRenderCommand* p : ListCommands(iList))
            out.push_back(static_cast<int>(static_cast<const VnMeshSection*>(p->m_pBatch) - pFirst));
        return out;
    }
    // Commands per list, only the lists that have some.
    std::map<int32_t, uint32_t> ListCounts()
    {
        std::map<int32_t, uint32_t> out;
        for (int32_t i = 0; i < VN_RENDER_LIST_COUNT; ++i)
            if (uint32_t n = ListLength(i)) out[i] = n;
        return out;
    }
    static SectionSpec Box(float x0, float x1, int32_t iChild = -1, int32_t iSibling = -1, uint32_t uiBatches = 1)
    {
        SectionSpec s{{x0, -1, -1}, {x1, 1, 1}};
        s.iFirstChild = iChild;
        s.iNextSibling = iSibling;
        s.uiBatches = uiBatches;
        return s;
    }
    static uint32_t ListWord(uint32_t uiList) { return uiList << 5; }
    // An entity 10 ahead with one visibility volume, the camera in a cell of it.
    VnSgEntityNode* EntityWithAVolume(VnTNodeRef<VnResEntity> mesh)
    {
        VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
        VnNodeRef volume(new VnNodeBase());
        m_Nodes.push_back(volume);
        pEntity->GetEntityDefinition()->m_aPvsVolumes.Add(volume.Get());
        m_fake.m_bPvs = true;
        m_fake.m_uiCameraInCell = 1;
        return pEntity;
    }
    // The walk with distance setting 0 in force, every class reaching fReach.
    void WalkAtSettingZero(VnSgEntityNode* pEntity, float fReach)
    {
        VnGraphicsSettings& rSettings = m_pManager->GetGraphicsSettings();
        for (int i = 0; i < 4; ++i) rSettings.m_aafLodDistances[0][i] = fReach;
        rSettings.m_iLevelOfDetail = 0;
        Walk(pEntity);
        rSettings.m_iLevelOfDetail = -1;
    }
};

// ---------------------------------------------------------------------------
// The section tree

TEST_F(EntityCull, AStraddlingEntityWalksItsTreeSkippingHiddenSubtreesAndTestingNoneBelowAnInsideSection)
{
    // 0 the root without batches over everything; 1 left of the view (its
    // child 5 is never reached); 2 in the middle with its child 3; 4
    // straddling the right plane.
    VnSgEntityNode* pEntity = Entity(Mesh({Box(-20, 20, 1, -1, 0), Box(-20, -12, 5, 2), Box(-1, 1, 3, 4),
                                           Box(-0.5f, 0.5f), Box(8, 12), Box(-20, -12)}),
                                     0, 0, 10);
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_uiRenderFlags & 3u, 3u);
    EXPECT_EQ(Drawn(pEntity, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{2, 3, 4}));
    const std::vector<VnMeshSection>& s = pEntity->GetMesh()->m_Sections;
    EXPECT_NE(s[3].m_uiCullWord & (1u << 16), 0u); // below a section wholly inside
    EXPECT_EQ(s[4].m_uiCullWord & (1u << 16), 0u);
    EXPECT_EQ(s[2].m_uiCullWord & (1u << 16), 0u);
}

TEST_F(EntityCull, ADamagedTreeNeitherLoopsNorReadsPastItsSections)
{
    // 0 -> child 1; 1 is its own child and names 0 as its sibling; 2 names a
    // child that does not exist. Then a chain 40 deep.
    std::vector<SectionSpec> looped = {Box(-20, 20, 1), Box(-1, 1, 1, 2), Box(-1, 1, 99, 0)};
    VnSgEntityNode* pLooped = Entity(Mesh(looped), 0, 0, 10);
    Walk(pLooped);
    EXPECT_EQ(Drawn(pLooped, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{0, 1, 2}));

    NextFrame();
    std::vector<SectionSpec> deep;
    for (int i = 0; i < 40; ++i)
        deep.push_back(Box(i == 0 ? -20.0f : -1.0f, i == 0 ? 20.0f : 1.0f, i + 1 < 40 ? i + 1 : -1));
    VnSgEntityNode* pDeep = Entity(Mesh(deep), 0, 0, 10);
    Walk(pDeep);
    // Depths 0 to 31.
    EXPECT_EQ(ListLength(VN_RL_DEFAULT_OPAQUE), 32u);
}

TEST_F(EntityCull, DistanceClassesUseTheirSettingsFloatClassFourFirst)
{
    // Sections of classes 1 to 4 around the entity's origin, 10 from the
    // camera: d2 = 100. Setting 0 holds (class 4, 3, 2, 1) = (99, 300, 100, 99.5).
    std::vector<SectionSpec> specs;
    for (int i = 0; i < 4; ++i) specs.push_back(Box(-1, 1));
    VnTNodeRef<VnResEntity> mesh = Mesh(specs);
    for (uint32_t k = 1; k <= 4; ++k) mesh->m_Sections[k - 1].m_uiVisibilityWord = k << 24;
    VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
    VnGraphicsSettings& rSettings = m_pManager->GetGraphicsSettings();
    const float afSetting[4] = {99.0f, 300.0f, 100.0f, 99.5f};
    for (int i = 0; i < 4; ++i) rSettings.m_aafLodDistances[0][i] = afSetting[i];
    // Setting 1 holds (class 4, 3, 2, 1) = (100, 300, 99.5, 99): classes 3 and 4 stay, class 4 at exactly its
    // distance; read class 1 first it would keep classes 1 and 2 instead.
    const float afSettingOne[4] = {100.0f, 300.0f, 99.5f, 99.0f};
    for (int i = 0; i < 4; ++i) rSettings.m_aafLodDistances[1][i] = afSettingOne[i];
    struct Case
    {
        int32_t iSetting;
        bool bStraddle;
        std::vector<int> drawn;
    };
    // Class 2 at exactly its distance is drawn; setting -1 draws every class.
    const Case aCases[] = {{0, false, {1, 2}}, {-1, false, {0, 1, 2, 3}}, {1, false, {2, 3}}, {0, true, {1, 2}}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.iSetting);
        NextFrame();
        rSettings.m_iLevelOfDetail = rCase.iSetting;
        // Straddling: the sections become leaves of a root box that crosses the left plane.
        if (rCase.bStraddle) {
            mesh->m_Sections[0].m_vMin.x = -30.0f;
            pEntity->AddBounds(mesh->m_vLocalMin, mesh->m_vLocalMax);
            pEntity->m_Bounds[0].m_vLocalMin.x = -30.0f;
            for (int i = 0; i < 3; ++i) mesh->m_Sections[i].m_iNextSibling = i + 1;
        }
        Walk(pEntity);
        std::vector<int> drawn = Drawn(pEntity, VN_RL_DEFAULT_OPAQUE);
        if (rCase.bStraddle) {
            EXPECT_EQ(pEntity->m_uiRenderFlags & 3u, 3u);
            // Section 0's box now lies 14.5 off the axis: its class 1 cuts it first.
            EXPECT_EQ(drawn, rCase.drawn);
        } else {
            EXPECT_EQ(drawn, rCase.drawn);
        }
    }
    rSettings.m_iLevelOfDetail = -1;
}

TEST_F(EntityCull, TheDistanceCutSparesASectionWithChildrenSoTheyAreStillWalked)
{
    // A straddling root of class 1 without batches, 10 from the camera (d2 = 100), over a near child of no
    // class. Class 1 reaches 99.5 only: the root would be cut as a leaf, but it is a parent.
    VnTNodeRef<VnResEntity> mesh = Mesh({Box(-20, 20, 1, -1, 0), Box(-1, 1)});
    mesh->m_Sections[0].m_uiVisibilityWord = 1u << 24;
    VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
    WalkAtSettingZero(pEntity, 99.5f);
    EXPECT_EQ(pEntity->m_uiRenderFlags & 3u, 3u);
    EXPECT_EQ(Drawn(pEntity, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{1}));
}

TEST_F(EntityCull, TheViewTestCountsABoxTouchingAPlaneAsOnThatPlanesSide)
{
    // The unit box from the origin; a plane keeps the points where n.p + w >= 0.
    const VnVector4 vMin(0.0f, 0.0f, 0.0f, 0.0f), vMax(1.0f, 1.0f, 1.0f, 0.0f);
    struct Case
    {
        VnVector4 vPlane;
        int iState;
    };
    const Case aCases[] = {
        {VnVector4(1.0f, 0.0f, 0.0f, 0.0f), 2},   // x >= 0: touches from inside
        {VnVector4(0.0f, 0.0f, -1.0f, 1.0f), 2},  // z <= 1: touches from inside
        {VnVector4(1.0f, 0.0f, 0.0f, 1.0f), 2},   // x >= -1: wholly inside
        {VnVector4(-1.0f, 0.0f, 0.0f, 0.0f), 3},  // x <= 0: touches from outside, the face on the plane
        {VnVector4(0.0f, 1.0f, 0.0f, -0.5f), 3},  // y >= 0.5: cuts it
        {VnVector4(-1.0f, 0.0f, 0.0f, -0.5f), 0}, // x <= -0.5: wholly outside
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.iState);
        EXPECT_EQ(VnEntityViewTest(vMin, vMax, &rCase.vPlane, 1), rCase.iState);
    }
    const VnVector4 aBoth[2] = {aCases[0].vPlane, aCases[3].vPlane};
    EXPECT_EQ(VnEntityViewTest(vMin, vMax, aBoth, 2), 3);
    EXPECT_EQ(VnEntityViewTest(vMin, vMax, nullptr, 0), 2);
}

TEST_F(EntityCull, WorldBoxesFollowTheEntitysTurnAndScale)
{
    // Local x goes to world -z, local y to world 2x, local z to world y; the origin to (10, 20, 30). The box
    // (1, 2, 3)-(4, 6, 8) becomes x 2*2+10..2*6+10, y 3+20..8+20, z 30-4..30-1.
    VnSgEntityNode* pEntity = Entity(Mesh({SectionSpec{{1, 2, 3}, {4, 6, 8}}}), 0, 0, 0);
    pEntity->AddBounds(VnVector4(1.0f, 2.0f, 3.0f, 0.0f), VnVector4(4.0f, 6.0f, 8.0f, 0.0f));
    VnMatrix44* pLocal = pEntity->GetLocalMatrixForEdit();
    pLocal->vRowX.Set(0.0f, 0.0f, -1.0f, 0.0f);
    pLocal->vRowY.Set(2.0f, 0.0f, 0.0f, 0.0f);
    pLocal->vRowZ.Set(0.0f, 1.0f, 0.0f, 0.0f);
    pLocal->vTran.Set(10.0f, 20.0f, 30.0f, 1.0f);
    pEntity->UpdateWorldMatrix();
    pEntity->SyncWorldMatrixBuffers();
    pEntity->UpdateBounds();
    const uint32_t uiSection = pEntity->GetMesh()->m_Sections[0].m_uiBoundsIndex;
    ASSERT_LT(uiSection, pEntity->m_Bounds.size());
    for (uint32_t uiIndex : {0u, uiSection}) {
        SCOPED_TRACE(uiIndex);
        const VnEntityBounds& rBox = pEntity->m_Bounds[uiIndex];
        EXPECT_EQ(Corners(rBox.m_vWorldMin, rBox.m_vWorldMax), (std::array<float, 6>{14, 23, 26, 22, 28, 29}));
    }
    // Without any box the entity reports half a unit about its position.
    pEntity->m_Bounds.clear();
    VnAabb box;
    box.SetEmpty();
    EXPECT_EQ(pEntity->GetBounds(box), 1);
    EXPECT_EQ(Corners(box.m_vMin, box.m_vMax), (std::array<float, 6>{9.5f, 19.5f, 29.5f, 10.5f, 20.5f, 30.5f}));
}

TEST_F(EntityCull, ShadowMapWindowsTakeOnlyShadowSectionsAndTheClassFilterOnlyItsClass)
{
    VnTNodeRef<VnResEntity> mesh = Mesh({Box(-1, 1), Box(-1, 1), Box(-1, 1)});
    mesh->m_Sections[1].m_uiShadowWord = 1;
    mesh->m_Sections[2].m_uiShadowWord = 1;
    mesh->m_Sections[2].m_uiVisibilityWord = 2u << 24;
    VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
    pEntity->m_uiRenderFlags |= VN_RF_SHADOW_MAP;
    m_Window->SetFlags(VN_WF_SHADOW_MAP, VN_WF_SHADOW_MAP);
    Walk(pEntity);
    EXPECT_EQ(Drawn(pEntity, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{1, 2}));
    NextFrame();
    m_fake.m_iClassFilter = 2;
    Walk(pEntity);
    EXPECT_EQ(Drawn(pEntity, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{2}));
}

// ---------------------------------------------------------------------------
// Visibility sets

TEST_F(EntityCull, VisibilitySetsDrawOnlyVisibleSectionsAndTheDebugDisplayTellsTheCell)
{
    // Section 0 in set 0 (visible), 1 in set 1 (hidden), 2 in no set.
    VnTNodeRef<VnResEntity> mesh = Mesh({Box(-1, 1), Box(-1, 1), Box(-1, 1)});
    mesh->m_Sections[0].m_uiVisibilityWord = 1u << 8;
    mesh->m_Sections[1].m_uiVisibilityWord = 2u << 8;
    VnSgEntityNode* pEntity = EntityWithAVolume(mesh);
    m_fake.m_bPvsDebug = true;
    m_fake.m_uiVisibleIds = 1u;
    Walk(pEntity);
    EXPECT_EQ(Drawn(pEntity, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{0, 2}));
    EXPECT_EQ(m_fake.m_Texts, (std::vector<std::string>{"700,500,FFFFFFFF,Volume[0] Cell[4], Visible Sections[2]"}));

    // A camera in no cell: view-volume culling only, and the error line.
    NextFrame();
    m_fake.m_Texts.clear();
    m_fake.m_uiCameraInCell = 0;
    Walk(pEntity);
    EXPECT_EQ(Drawn(pEntity, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_fake.m_Texts, (std::vector<std::string>{"700,10,FFFF0000,Pvs Error:Not In A Cell"}));
}

TEST_F(EntityCull, UnderAVisibilitySetTheDistanceCutStillSparesSectionsWithChildren)
{
    // Each section is tried on its own: the parent 0 and its leaf 1, both of class 1 and 10 from the camera
    // (d2 = 100), class 1 reaching 99.5. The leaf is cut; the parent is drawn.
    VnTNodeRef<VnResEntity> mesh = Mesh({Box(-1, 1, 1), Box(-1, 1)});
    mesh->m_Sections[0].m_uiVisibilityWord = 1u << 24;
    mesh->m_Sections[1].m_uiVisibilityWord = 1u << 24;
    VnSgEntityNode* pEntity = EntityWithAVolume(mesh);
    WalkAtSettingZero(pEntity, 99.5f);
    EXPECT_EQ(Drawn(pEntity, VN_RL_DEFAULT_OPAQUE), (std::vector<int>{0}));
}

// ---------------------------------------------------------------------------
// Render lists and copies

TEST_F(EntityCull, TheListComesFromTheSectionOrTheOverrideAndCopiesGoToTheEffectLists)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiListWord;
        uint32_t uiOverride;
        uint32_t uiBloom;
        bool bGlow;
        bool bAccumulate;
        std::map<int32_t, uint32_t> expected;
    };
    const Case aCases[] = {
        {"plain", 0, 0, 0, false, false, {{0, 1}}},
        {"override to the post-alpha list", 0, 35, 0, false, false, {{34, 1}}},
        {"override naming no list", 0, 36, 0, false, false, {{0, 1}}},
        {"override on a bloom section", ListWord(VN_RL_BLOOM), 24, 0, false, false, {{1, 1}}},
        {"override on an accumulate section", ListWord(VN_RL_ACCUMULATE), 24, 0, false, false, {{24, 1}}},
        {"glow override", 0, 34, 0, false, false, {{33, 2}}},
        {"bloom list with bloom on", ListWord(VN_RL_BLOOM), 0, 1, false, false, {{0, 1}, {1, 1}}},
        {"bloom bit with bloom on", 1u << 1, 0, 1, false, false, {{0, 1}, {1, 1}}},
        {"bloom bit with bloom off", 1u << 1, 0, 0, false, false, {{0, 1}}},
        {"accumulate bit", 1u << 3, 0, 0, false, false, {{0, 1}, {24, 1}}},
        {"EnableAccumulate", 0, 0, 0, false, true, {{0, 1}, {24, 1}}},
        {"glow bit", 1u << 4, 0, 0, false, false, {{0, 1}, {33, 1}}},
        {"EnableGlow", 0, 0, 0, true, false, {{0, 1}, {33, 1}}},
        {"section list past the last", ListWord(40), 0, 0, false, false, {}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        NextFrame();
        m_effects.m_uiBloom = rCase.uiBloom;
        VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f, rCase.uiListWord);
        pEntity->m_uiRenderListOverride = rCase.uiOverride;
        pEntity->m_Colours.EnableGlow = rCase.bGlow;
        pEntity->m_Colours.EnableAccumulate = rCase.bAccumulate;
        Walk(pEntity);
        EXPECT_EQ(ListCounts(), rCase.expected);
    }
}

TEST_F(EntityCull, AnOverridePastTheLastListIsIgnoredAndSaidOncePerEntityAndValue)
{
    // Two sections, two frames: one message for 36, one more for the largest
    // value; 35, the last list, is no fault.
    VnTestLogCapture log;
    VnSgEntityNode* pEntity = Entity(Mesh({Box(-1, -0.5f), Box(0.5f, 1)}), 0, 0, 10);
    pEntity->SetName("Crate");
    struct Step
    {
        uint32_t uiOverride;
        std::map<int32_t, uint32_t> expected;
        size_t uiMessages;
    };
    const Step aSteps[] = {
        {36, {{0, 2}}, 1}, {36, {{0, 2}}, 1}, {0xFFFFFFFFu, {{0, 2}}, 2}, {35, {{34, 2}}, 2}, {36, {{0, 2}}, 3},
    };
    for (const Step& rStep : aSteps) {
        SCOPED_TRACE(rStep.uiOverride);
        NextFrame();
        pEntity->m_uiRenderListOverride = rStep.uiOverride;
        Walk(pEntity);
        EXPECT_EQ(ListCounts(), rStep.expected);
        EXPECT_EQ(log.GetCount(), rStep.uiMessages);
        // The value stays as it was read, so that it is saved back unchanged.
        EXPECT_EQ(pEntity->m_uiRenderListOverride, rStep.uiOverride);
    }
    ASSERT_EQ(log.GetCount(), 3u);
    EXPECT_EQ(log.GetLines()[0],
              "Entity \"Crate\": RenderListOverride 36 names no render list (1 to 35); the sections keep their own "
              "lists");
    EXPECT_TRUE(log.Contains("RenderListOverride 4294967295 names no render list"));
}

TEST_F(EntityCull, ColourMulAlphaBelowOneForcesTheAlphaListWithAnAlphaCopyAndKeysFollowTheDistance)
{
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    material->m_uiState0 = 0x00849C67u;
    material->m_uiState1 = 0x3Fu;
    m_Material = material.Get();
    struct Case
    {
        float fAlpha;
        std::map<int32_t, uint32_t> expected;
    };
    // 0.999 is forced, 1.0 exactly is not.
    const Case aCases[] = {{0.999f, {{3, 2}}}, {1.0f, {{0, 1}}}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.fAlpha);
        NextFrame();
        VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f);
        pEntity->m_Colours.ColourMul.w = rCase.fAlpha;
        pEntity->m_fSortBias = 0.5f;
        Walk(pEntity);
        EXPECT_EQ(ListCounts(), rCase.expected);
        // d2 = 100 to the entity box's centre: (0.5 + 100) x 8 - 0.
        std::vector<VnRenderCommand*> commands = ListCommands(rCase.fAlpha < 1.0f ? 3 : 0);
        ASSERT_FALSE(commands.empty());
        // The section's own command comes last (the alpha copy is queued first).
        VnRenderCommand* pMain = commands.back();
        EXPECT_EQ(pMain->m_fKey, 804.0f);
        EXPECT_EQ(VnEntityCommandView{*pMain}.MaterialOverride(), nullptr);
        if (rCase.fAlpha < 1.0f) {
            ASSERT_EQ(commands.size(), 2u);
            EXPECT_EQ(commands[0]->m_fKey, 811.0f);
            auto* pCopy = dynamic_cast<VnDefMaterialNode*>(VnEntityCommandView{*commands[0]}.MaterialOverride());
            ASSERT_NE(pCopy, nullptr);
            EXPECT_NE(pCopy, material.Get());
            EXPECT_EQ(pCopy->m_uiState0, 0x00849C64u | 0x20u);
            EXPECT_EQ(pCopy->m_uiState1, 0x3u);
            EXPECT_EQ(material->m_uiState0, 0x00849C67u); // the shared material is untouched
        }
    }
}

TEST_F(EntityCull, AForcedSectionOfTheLayerListKeepsItsLayerInBothKeys)
{
    // The layer list adds one layer: fLayer 1. The eye 2 behind the origin, the box 10 ahead: d2 = 144.
    // The section: (0.5 + 144) x 8 - 1 = 1155; its alpha copy 1155 + 7 - 1 = 1161, queued first.
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    m_Material = material.Get();
    PlaceCamera(0.0f, 0.0f, -2.0f);
    VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f, ListWord(VN_RL_DEFAULT_LAYER));
    pEntity->m_Colours.ColourMul.w = 0.5f;
    pEntity->m_fSortBias = 0.5f;
    Walk(pEntity);
    EXPECT_EQ(ListCounts(), (std::map<int32_t, uint32_t>{{VN_RL_DEFAULT_ALPHA, 2}}));
    std::vector<VnRenderCommand*> commands = ListCommands(VN_RL_DEFAULT_ALPHA);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]->m_fKey, 1161.0f);
    EXPECT_EQ(commands[1]->m_fKey, 1155.0f);
}

TEST_F(EntityCull, LayeredSectionsSortByTheirLayer)
{
    // Definition layer 2 (bits 9-12), section layer 1 (bits 13-15) and its
    // extra-layer bit: layer 4, key 4 + bias 0.5 on the opaque list; on the
    // layer list one more.
    struct Case
    {
        uint32_t uiList;
        float fKey;
    };
    const Case aCases[] = {{VN_RL_DEFAULT_OPAQUE, 4.5f}, {VN_RL_DEFAULT_LAYER, 5.5f}};
    for (const Case& rCase : aCases) {
        NextFrame();
        SectionSpec spec = Box(-1, 1);
        spec.uiListWord = ListWord(rCase.uiList) | (1u << 13) | (1u << 2);
        VnSgEntityNode* pEntity = Entity(Mesh({spec}), 0, 0, 10, 2u << 9);
        pEntity->m_fSortBias = 0.5f;
        Walk(pEntity);
        std::vector<VnRenderCommand*> commands = ListCommands(static_cast<int32_t>(rCase.uiList));
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0]->m_fKey, rCase.fKey);
    }
}

TEST_F(EntityCull, ActiveMorphTargetsGoByDescendingWeightIntoOneOrTwoRegisters)
{
    struct Case
    {
        const char* pcName;
        std::vector<float> weights; // from the animator's first target
        uint32_t uiCount;
        std::vector<uint8_t> indices;
        std::vector<float> registers;
    };
    const Case aCases[] = {
        {"seven of eight, 0.0001 exactly is not active",
         {0.5f, -0.9f, 0.0001f, 0.2f, 0.3f, 0.0002f, -0.6f, 0.7f},
         7,
         {1, 7, 6, 0, 4, 3, 5},
         {-0.9f, 0.7f, -0.6f, 0.5f, 0.3f, 0.2f, 0.0002f, 0.0f}},
        {"four", {0.0f, 0.25f, 0.0f, 0.5f, 0.0f, 0.125f, 0.0f, 1.0f}, 4, {7, 3, 1, 5}, {1.0f, 0.5f, 0.25f, 0.125f}},
        {"ten active, eight bound",
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
         8,
         {9, 8, 7, 6, 5, 4, 3, 2},
         {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        NextFrame();
        VnTNodeRef<VnResEntity> mesh = Mesh({Box(-1, 1)});
        mesh->m_uiMorphTargetCount = static_cast<uint16_t>(rCase.weights.size());
        mesh->m_uiFirstMorphTarget = 2;
        VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
        VnTNodeRef<MorphAnimator> animator(new MorphAnimator());
        animator->m_Weights = {9.0f, 9.0f};
        animator->m_Weights.insert(animator->m_Weights.end(), rCase.weights.begin(), rCase.weights.end());
        pEntity->AddChild(animator.Get());
        m_Nodes.push_back(animator.Get());
        Walk(pEntity);
        std::vector<VnRenderCommand*> commands = ListCommands(VN_RL_DEFAULT_OPAQUE);
        ASSERT_EQ(commands.size(), 1u);
        const VnEntityCommandView view{*commands[0]};
        EXPECT_EQ(view.MorphCount(), rCase.uiCount);
        for (uint32_t i = 0; i < rCase.uiCount; ++i) EXPECT_EQ(view.MorphIndex(i), rCase.indices[i]) << i;
        const VnShaderConstantBlock* p = view.VertexHead();
        while (p && p->m_uiFirst != 50) p = p->m_pNext;
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->m_uiCount, rCase.uiCount > 4 ? 2u : 1u);
        ASSERT_EQ(rCase.registers.size(), 4u * p->m_uiCount);
        for (uint32_t i = 0; i < 4 * p->m_uiCount; ++i) EXPECT_EQ(p->m_pfData[i], rCase.registers[i]) << i;
    }
}

TEST_F(EntityCull, RefractionGoesToThePrePostProcessListOnACopyOfItsMaterial)
{
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    material->m_auiShaderWords[0] = 1u | (11u << 1);
    m_Material = material.Get();
    const uint32_t uiLayers = material->GetLayerCount();
    VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f);
    Walk(pEntity);
    EXPECT_EQ(ListCounts(), (std::map<int32_t, uint32_t>{{VN_RL_PRE_POST_PROC, 1}}));
    auto* pCopy =
        dynamic_cast<VnDefMaterialNode*>(VnEntityCommandView{*ListCommands(VN_RL_PRE_POST_PROC)[0]}.MaterialOverride());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_GE(pCopy->GetLayerCount(), 2u);
    EXPECT_EQ(material->GetLayerCount(), uiLayers);
}

TEST_F(EntityCull, ProjectorReceiversHandEachDrawnSectionToTheProjectors)
{
    VnSgEntityNode* pEntity = Entity(Mesh({Box(-1, 1), Box(-1, 1)}), 0, 0, 10, 1u << 7);
    Walk(pEntity);
    EXPECT_EQ(m_fake.m_iReceivers, 2);
}
// ---------------------------------------------------------------------------
// The overlay's display

TEST_F(EntityCull, TheOverlayShowsTheEntityBoxOrOneSectionByDepthOrEveryVisitedSectionOfAClass)
{
    // 0 the root with children 1 and 2; 3 follows the root.
    VnTNodeRef<VnResEntity> mesh = Mesh({Box(-2, 2, 1, 3), Box(-1, 0, -1, 2), Box(0, 1), Box(3, 4)});
    mesh->m_Sections[1].m_uiVisibilityWord = 1u << 24;
    mesh->m_Sections[3].m_uiVisibilityWord = 1u << 24;
    VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
    struct Case
    {
        int32_t iSection;
        int32_t iClass;
        std::vector<std::string> boxes;
    };
    const Case aCases[] = {
        {-1, -1, {"-2,-1,9..4,1,11:FF00FF00"}},
        {2, -1, {"0,-1,9..1,1,11:FF000080"}}, // depth 1
        {0, -1, {"-2,-1,9..2,1,11:FF808080"}},
        {-2, -1, {}},
        // Class 1 among the sections up to 2: only section 1 (3 is numbered above).
        {2, 1, {"-1,-1,9..0,1,11:FF008000"}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.iSection);
        NextFrame();
        m_fake.m_Boxes.clear();
        m_fake.m_iDebugSection = rCase.iSection;
        m_fake.m_iClassFilter = rCase.iClass;
        Walk(pEntity);
        EXPECT_EQ(m_fake.m_Boxes, rCase.boxes);
    }
    m_fake.m_iClassFilter = -1;
}
} // namespace
