// The refraction kind: Basic particles drawn as one strip a material on the
// refraction list, with screen coordinates of points between each corner and
// the centre. Without a camera the view-projection is the identity, so a
// point (x, y, z) lands at u = (x + 1) / 2 and v = 1 - (y + 1) / 2 (the V flip
// bit clear).
#include <gtest/gtest.h>

#include <vector>

#include "tests/particles/classic/test_particles_fixture.h"

namespace
{
struct StripVertex
{
    VnVector4 p;
    uint32_t colour;
    float afSet[2][2]; // sets 0 and 1 (u, v)
};
struct Strip
{
    const VnNodeBase* pMaterial;
    uint32_t uiList;
    uint32_t uiPrimitives;
    std::vector<StripVertex> vertices; // in index order
};
} // namespace

class RefractionTest : public ParticlesTest
{
protected:
    std::vector<Strip> Strips() const
    {
        std::vector<Strip> out;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext) {
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
                if (b->m_uiPrimitiveCount == 0) continue;
                Strip strip{b->m_Material.Get(), c->GetListId(), b->m_uiPrimitiveCount, {}};
                const VnPrimDataPosCol* h = c->m_pHolder;
                for (uint32_t i = 0; i < b->m_uiPrimitiveCount + 2; ++i) {
                    const uint16_t v = h->m_pIndices[b->m_uiFirstIndex + i];
                    StripVertex sv{h->m_pPositions[v], h->m_pColours[v], {}};
                    for (int s = 0; s < 2; ++s)
                        if (h->m_apUvs[s]) {
                            sv.afSet[s][0] = h->m_apUvs[s][2 * v];
                            sv.afSet[s][1] = h->m_apUvs[s][2 * v + 1];
                        }
                    strip.vertices.push_back(sv);
                }
                out.push_back(std::move(strip));
            }
        }
        return out;
    }
    // A material of that many layers, each of that kind.
    VnDefMaterialNode* Layers(uint32_t uiLayers, uint32_t uiKind)
    {
        VnDefMaterialNode* p = Def<VnDefMaterialNode>("Haze");
        for (uint32_t i = 0; i < uiLayers; ++i) {
            p->AddTextureLayer();
            p->GetLayer(i).SetKind(uiKind);
        }
        return p;
    }
    // n refraction particles at (0.2, 0.4, 3), half size 0.5, pulled k towards the centre.
    VnSgParticleSystemNode* Haze(uint32_t n, float k, VnDefMaterialNode* pMaterial)
    {
        auto* pEmitterDef = Def<VnDefParticleEmitterNode>("E");
        pEmitterDef->m_vPosMin = pEmitterDef->m_vPosMax = VnVector4{0.2f, 0.4f, 3.0f, 0.0f};
        m_pDef = LongLived<VnDefRefractionParticleNode>("Haze");
        m_pDef->m_vSclMin = m_pDef->m_vSclMax = VnVector4{0.5f, 0.5f, k, 0.0f};
        m_pDef->m_Material = pMaterial;
        m_pDef->m_uiRenderListOverride = 2; // has no say for this kind
        VnSgParticleSystemNode* pSystem = MakeSystem(pEmitterDef, {m_pDef});
        m_frames.m_fDelta = 0.0f;
        m_pEmitter->EmitParticles(n);
        return pSystem;
    }
    VnDefRefractionParticleNode* m_pDef = nullptr;
};

TEST_F(RefractionTest, ThreeParticlesMakeOneStripOfSixteenOnTheRefractionList)
{
    VnDefMaterialNode* pMaterial = Layers(1, 1);
    VnSgParticleSystemNode* pSystem = Haze(3, 0.0f, pMaterial);
    pSystem->Render();
    const auto strips = Strips();
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].uiList, 6u);
    EXPECT_EQ(strips[0].pMaterial, pMaterial);
    EXPECT_EQ(strips[0].uiPrimitives, 14u);
    ASSERT_EQ(strips[0].vertices.size(), 16u); // 4 + 1, 1 + 4 + 1, 1 + 4
    const auto& v = strips[0].vertices;
    // Corners c0 = C + R + U ... c3 = C - R - U with R = (0.5, 0, 0), U = (0, 0.5, 0).
    const float afCorner[4][2] = {{0.7f, 0.9f}, {-0.3f, 0.9f}, {0.7f, -0.1f}, {-0.3f, -0.1f}};
    const int aiCorner[16] = {0, 1, 2, 3, 3, 0, 0, 1, 2, 3, 3, 0, 0, 1, 2, 3};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(v[i].p.x, afCorner[aiCorner[i]][0]) << i;
        EXPECT_FLOAT_EQ(v[i].p.y, afCorner[aiCorner[i]][1]) << i;
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
    }
    // One layer: the tiles alone, in set 0, V running the other way from the Basic kind.
    EXPECT_EQ(v[0].afSet[0][0], 0.0f);
    EXPECT_EQ(v[0].afSet[0][1], 0.0f);
    EXPECT_EQ(v[3].afSet[0][0], 1.0f);
    EXPECT_EQ(v[3].afSet[0][1], 1.0f);
}

TEST_F(RefractionTest, ScreenPointsGoFromTheCornersToTheCentreWithTheZScale)
{
    // Two layers, neither showing the screen copy: screen points in set 0, tiles in set 1.
    struct Case
    {
        float k;
        float afU[4], afV[4];
    } Cases[] = {
        {0.0f, {0.85f, 0.35f, 0.85f, 0.35f}, {0.05f, 0.05f, 0.55f, 0.55f}},
        {1.0f, {0.6f, 0.6f, 0.6f, 0.6f}, {0.3f, 0.3f, 0.3f, 0.3f}},
        {0.5f, {0.725f, 0.475f, 0.725f, 0.475f}, {0.175f, 0.175f, 0.425f, 0.425f}},
    };
    for (const Case& rCase : Cases) {
        m_pPrims->BeginFrame();
        VnSgParticleSystemNode* pSystem = Haze(1, rCase.k, Layers(2, 1));
        pSystem->Render();
        const auto strips = Strips();
        ASSERT_EQ(strips.size(), 1u) << rCase.k;
        ASSERT_EQ(strips[0].vertices.size(), 4u);
        EXPECT_EQ(strips[0].uiPrimitives, 2u);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(strips[0].vertices[j].afSet[0][0], rCase.afU[j], 1e-6f) << rCase.k << " " << j;
            EXPECT_NEAR(strips[0].vertices[j].afSet[0][1], rCase.afV[j], 1e-6f) << rCase.k << " " << j;
        }
        EXPECT_EQ(strips[0].vertices[3].afSet[1][0], 1.0f);
        EXPECT_EQ(strips[0].vertices[3].afSet[1][1], 1.0f);
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
    }
}

TEST_F(RefractionTest, OnlyTheFirstFiveHundredAreDrawnAndSharedMaterialsStayAsTheyWere)
{
    // Kind 3 layers draw as kind 8 from a copy; the material itself keeps kind 3.
    VnDefMaterialNode* pMaterial = Layers(1, 3);
    VnSgParticleSystemNode* pSystem = Haze(501, 0.0f, pMaterial);
    pSystem->Render();
    const auto strips = Strips();
    // 500 quads: a holder's reservation takes 499 of them, the next strip the last.
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].uiPrimitives, 2990u); // 6 x 499 - 2 indices, two fewer triangles
    EXPECT_EQ(strips[1].uiPrimitives, 2u);
    EXPECT_EQ(pMaterial->GetLayer(0).GetKind(), 3u);
    ASSERT_NE(strips[0].pMaterial, pMaterial);
    const auto* pDrawn = dynamic_cast<const VnDefMaterialNode*>(strips[0].pMaterial);
    ASSERT_NE(pDrawn, nullptr);
    EXPECT_EQ(pDrawn->GetLayer(0).GetKind(), 8u);
    // Three layers: no reservation offers three sets, so nothing is drawn.
    m_pPrims->BeginFrame();
    for (auto& root : m_roots) root->Unlink(1, 1);
    m_roots.clear();
    Haze(2, 0.0f, Layers(3, 1))->Render();
    EXPECT_TRUE(Strips().empty());
}

TEST_F(RefractionTest, DeadRecordsKeepTheirCornersInTransparentBlack)
{
    VnSgParticleSystemNode* pSystem = Haze(2, 0.0f, Layers(1, 1));
    ParticleKindRenderer* pKind = pSystem->GetRenderer(VnSgRefractionParticleNode::kKind);
    ASSERT_NE(pKind, nullptr);
    ASSERT_EQ(pKind->GetParticleCount(), 2u);
    pKind->GetParticle(0)->SetState(VN_PARTICLE_DEAD);
    pSystem->Render();
    const auto strips = Strips();
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0].vertices.size(), 10u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(strips[0].vertices[i].colour, 0u) << i;
    for (int i = 5; i < 10; ++i) EXPECT_EQ(strips[0].vertices[i].colour, 0xFFFFFFFFu) << i;
    EXPECT_FLOAT_EQ(strips[0].vertices[0].p.x, 0.7f);
}
