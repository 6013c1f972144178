// Rain and ripples: where drops respawn, the point counts from the
// attributes, and ripples respawning with a wait.
#include <algorithm>
#include <limits>

#include "particles/classic/VnParticleWeather.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "tests/particles/classic/test_particles_fixture.h"
#include "tests/support/engine/VnTestSpread.h"
#include "tests/support/engine/VnTestWindowManager.h"

class WeatherTest : public ParticlesTest
{
protected:
    void TearDown() override
    {
        if (m_camera) VnCameraManager::GetInstance()->SetActiveCamera(nullptr);
        m_camera.Release();
        ParticlesTest::TearDown();
    }
    // The active camera at a place, its right axis along world X.
    void Camera(float x, float y, float z)
    {
        if (!m_camera) m_camera = new VnSgCameraNode();
        VnMatrix44& m = m_camera->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        m = VnMatrix44::MakeIdentity();
        m.vTran = VnVector4{x, y, z, 1.0f};
        VnCameraManager::GetInstance()->SetActiveCamera(m_camera.Get());
    }
    // The committed strips: kind, list, triangles and the vertices in their index order.
    struct Strip
    {
        uint32_t uiKind, uiList, uiTriangles;
        std::vector<VnVector4> positions;
        std::vector<uint32_t> colours;
        std::vector<float> uvs;
        bool bConsecutive = true;
    };
    std::vector<Strip> Strips() const
    {
        std::vector<Strip> out;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext) {
                if (b->m_uiPrimitiveCount == 0) continue;
                Strip strip{b->m_uiKind, c->GetListId(), b->m_uiPrimitiveCount, {}, {}, {}};
                const VnPrimDataPosCol* h = c->m_pHolder;
                for (uint32_t n = 0; n < b->m_uiPrimitiveCount + 2; ++n) {
                    const uint16_t v = h->m_pIndices[b->m_uiFirstIndex + n];
                    strip.bConsecutive = strip.bConsecutive && v == b->m_uiFirstVertex + n;
                    strip.positions.push_back(h->m_pPositions[v]);
                    strip.colours.push_back(h->m_pColours[v]);
                    strip.uvs.push_back(h->m_apUvs[0][2 * v]);
                    strip.uvs.push_back(h->m_apUvs[0][2 * v + 1]);
                }
                out.push_back(std::move(strip));
            }
        return out;
    }
    VnTNodeRef<VnSgCameraNode> m_camera;

    VnSgRain* Rain(float fGround, float fHeight, uint32_t uiCount = 100)
    {
        auto* pDef = Def<VnDefRain>("Rain");
        pDef->m_uiNumParticles = uiCount;
        auto* pRain = Instance<VnSgRain>(pDef, "Rain:0", nullptr);
        pRain->m_fGroundHeight = fGround;
        pRain->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4{0.0f, fHeight, 0.0f, 1.0f};
        pRain->Reset();
        // Three updates re-seed every drop in the box.
        m_frames.m_fDelta = 0.0f;
        for (int i = 0; i < 3; ++i) pRain->Update();
        EXPECT_EQ(pRain->m_uiReseedFrames, 0u);
        return pRain;
    }

    // Ripples of a definition "Ripples" that set fills in, made, reset and seeded by an update of no time (the
    // definition into *ppDef when asked).
    VnSgRipples* SeededRipples(const std::function<void(VnDefRipples&)>& set, VnDefRipples** ppDef = nullptr)
    {
        auto* pDef = Def<VnDefRipples>("Ripples");
        set(*pDef);
        auto* pRipples = Instance<VnSgRipples>(pDef, "Ripples:0", nullptr);
        pRipples->Reset();
        m_frames.m_fDelta = 0.0f;
        pRipples->Update();
        if (ppDef) *ppDef = pDef;
        return pRipples;
    }
};

TEST_F(WeatherTest, DropsFillTheBoxAndRespawnAtItsTop)
{
    struct Case
    {
        float fGround;
        float fTop; // respawned drops start in [top, top + 1)
    };
    // The box's top is the node's height whatever the ground height.
    for (const Case c : {Case{0.0f, 20.0f}, Case{5.0f, 20.0f}}) {
        VnSgRain* pRain = Rain(c.fGround, 20.0f);
        ASSERT_EQ(pRain->m_Drops.size(), 100u);
        for (const VnVector4& d : pRain->m_Drops) {
            EXPECT_GE(d.y, c.fGround);
            EXPECT_LE(d.y, 20.0f);
            EXPECT_LE(std::fabs(d.x), 5.0f);
            EXPECT_LE(std::fabs(d.z), 5.0f);
        }
        // Speed 1, a step of 0.05: the first drop lands exactly on the ground
        // (and stays), the second goes below and respawns.
        pRain->m_Drops[0].y = c.fGround + 0.05f;
        pRain->m_Drops[1].y = c.fGround + 0.04f;
        m_frames.m_fDelta = 0.05f;
        pRain->Update();
        EXPECT_FLOAT_EQ(pRain->m_Drops[0].y, c.fGround) << c.fGround;
        EXPECT_GE(pRain->m_Drops[1].y, c.fTop) << c.fGround;
        EXPECT_LT(pRain->m_Drops[1].y, c.fTop + 1.0f) << c.fGround;
    }
}

// Respawned drops spread over the whole box about the node, 10 m across in x
// and z (the node at x 4, z -2: x from -1 to 9, z from -7 to 3), on both
// sides of the node.
TEST_F(WeatherTest, RespawnedDropsSpreadOverTheBoxOnBothSidesOfTheNode)
{
    VnSgRain* pRain = Rain(0.0f, 20.0f);
    pRain->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran = VnVector4{4.0f, 20.0f, -2.0f, 1.0f};
    for (VnVector4& d : pRain->m_Drops) d.y = 0.01f;
    m_frames.m_fDelta = 0.05f;
    pRain->Update();
    uint32_t auiSide[4] = {0, 0, 0, 0}; // x below and above 4, z below and above -2
    for (const VnVector4& d : pRain->m_Drops) {
        EXPECT_GE(d.y, 20.0f);
        EXPECT_GE(d.x, -1.0f);
        EXPECT_LT(d.x, 9.0f);
        EXPECT_GE(d.z, -7.0f);
        EXPECT_LT(d.z, 3.0f);
        ++auiSide[d.x < 4.0f ? 0 : 1];
        ++auiSide[d.z < -2.0f ? 2 : 3];
    }
    for (uint32_t k = 0; k < 4; ++k) EXPECT_GE(auiSide[k], 20u) << k; // about 50 of 100 each
}

TEST_F(WeatherTest, PointCountsAreTruncatedAndBounded)
{
    struct Case
    {
        float fMultiplier;
        uint32_t uiCount;
        size_t uiExpected;
        bool bSaid;
    };
    const Case cases[] = {{0.5f, 3, 1, false},
                          {-2.0f, 100, 0, true},
                          {std::numeric_limits<float>::quiet_NaN(), 100, 0, true},
                          {1000.0f, 1000000, VN_WEATHER_MAX_POINTS, true}};
    for (const Case& c : cases) {
        auto* pDef = Def<VnDefRain>("Rain");
        pDef->m_uiNumParticles = c.uiCount;
        auto* pRain = Instance<VnSgRain>(pDef, "Rain:0", nullptr);
        pRain->m_fNumPointsMultiplier = c.fMultiplier;
        pRain->Reset();
        EXPECT_EQ(pRain->m_Drops.size(), c.uiExpected) << c.fMultiplier;
        EXPECT_EQ(pRain->m_BadData.WasSaid(1) || pRain->m_BadData.WasSaid(2), c.bSaid) << c.fMultiplier;
    }
}

// Made, ripples start at sizes spread below their full size (a draw of it
// each), so that they do not all grow and wait in step.
TEST_F(WeatherTest, RipplesStartAtSpreadSizes)
{
    auto* pDef = Def<VnDefRipples>("Ripples");
    pDef->m_uiNumParticles = 20;
    pDef->m_fScaleX = 2.0f;
    auto* pRipples = Instance<VnSgRipples>(pDef, "Ripples:0", nullptr);
    pRipples->OnInit();
    ASSERT_EQ(pRipples->m_Sizes.size(), 20u);
    VnTestSpread sizes;
    for (const float f : pRipples->m_Sizes) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 2.0f);
        sizes.Add(f);
    }
    EXPECT_GT(sizes.m_fHighest - sizes.m_fLowest, 0.5f);
    // Their places spread over the 10 x 10 square about the node (at the origin), flat on it.
    VnTestSpread xs, zs;
    for (const VnVector4& q : pRipples->m_Positions) {
        EXPECT_EQ(q.y, 0.0f);
        xs.Add(q.x);
        zs.Add(q.z);
    }
    EXPECT_GE(xs.m_fLowest, -5.0f);
    EXPECT_LE(xs.m_fHighest, 5.0f);
    EXPECT_GT(xs.m_fHighest - xs.m_fLowest, 2.5f);
    EXPECT_GE(zs.m_fLowest, -5.0f);
    EXPECT_LE(zs.m_fHighest, 5.0f);
    EXPECT_GT(zs.m_fHighest - zs.m_fLowest, 2.5f);
}

TEST_F(WeatherTest, RipplesGrowThenWaitBeforeShowingAgain)
{
    VnSgRipples* pRipples = SeededRipples([](VnDefRipples& d) {
        d.m_uiNumParticles = 10;
        d.m_fScaleX = 1.0f;
        d.m_fSpeed = 1.0f;
    });
    EXPECT_EQ(pRipples->m_uiNeedsSeed, 0u);
    ASSERT_EQ(pRipples->m_Sizes.size(), 10u);
    pRipples->m_Sizes[0] = 0.95f;
    m_frames.m_fDelta = 0.1f;
    pRipples->Update();
    // Past "ScaleX": a new place and a wait (a size at or below 0).
    EXPECT_LE(pRipples->m_Sizes[0], 0.0f);
    EXPECT_GT(pRipples->m_Sizes[0], -1.0f);
    for (const VnVector4& p : pRipples->m_Positions) {
        EXPECT_LE(std::fabs(p.x), 5.0f);
        EXPECT_EQ(p.y, 0.0f);
    }
}

// 1200 visible drops go out as three triangle strips of 500, 500 and 200
// quads: 2998, 2998 and 1198 vertices and indices (consecutive), 2996, 2996
// and 1196 triangles, in render list 3. Each quad is Q + A + B, Q - A + B,
// Q + A - B, Q - A - B with A the camera's right axis times "ScaleX" and B
// (0, "ScaleY", 0); a quad after the first starts by repeating its first
// corner and one before the last ends by repeating its last.
TEST_F(WeatherTest, RainDrawsItsDropsAsStripsOfAtMost500QuadsJoinedByDegenerateTriangles)
{
    VnSgRain* pRain = Rain(0.0f, 20.0f, 1200);
    auto* pDef = const_cast<VnDefRain*>(pRain->GetWeatherDefinition());
    pDef->m_fFalloffDistance = 1000.0f;
    pDef->m_fScaleX = 0.5f;
    pDef->m_fScaleY = 2.0f;
    pDef->m_vColourRGB = VnVector4{1.0f, 0.5f, 0.0f, 1.0f};
    Camera(0.0f, 10.0f, -30.0f);
    pRain->Render();
    const std::vector<Strip> strips = Strips();
    ASSERT_EQ(strips.size(), 3u);
    const uint32_t auiVertices[3] = {2998, 2998, 1198};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(strips[i].uiKind, static_cast<uint32_t>(VN_PRIM_TRIANGLESTRIP));
        EXPECT_EQ(strips[i].uiList, 3u);
        EXPECT_EQ(strips[i].uiTriangles, auiVertices[i] - 2);
        EXPECT_EQ(strips[i].positions.size(), auiVertices[i]);
        EXPECT_TRUE(strips[i].bConsecutive);
        EXPECT_EQ(strips[i].colours[0], 0xFFFF7F00u);
    }
    // The first strip: quad 0 is vertices 0-3 and its last repeated (4); quad 1 starts with its first repeated (5).
    const Strip& s = strips[0];
    const VnVector4& q0 = pRain->m_Drops[0];
    const float afCorner[4][2] = {{0.5f, 2.0f}, {-0.5f, 2.0f}, {0.5f, -2.0f}, {-0.5f, -2.0f}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(s.positions[c].x, q0.x + afCorner[c][0]) << c;
        EXPECT_FLOAT_EQ(s.positions[c].y, q0.y + afCorner[c][1]) << c;
        EXPECT_FLOAT_EQ(s.positions[c].z, q0.z) << c;
    }
    const float afUv[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.uvs[k], afUv[k]) << k;
    EXPECT_EQ(s.positions[4].x, s.positions[3].x);
    EXPECT_EQ(s.positions[4].y, s.positions[3].y);
    EXPECT_EQ(s.positions[5].x, s.positions[6].x);
    EXPECT_EQ(s.positions[5].y, s.positions[6].y);
    EXPECT_FLOAT_EQ(s.positions[6].x, pRain->m_Drops[1].x + 0.5f);
    // The strip's last quad ends without a repeat: its last vertex is that quad's fourth corner.
    EXPECT_FLOAT_EQ(s.positions[2997].x, pRain->m_Drops[499].x - 0.5f);
    EXPECT_FLOAT_EQ(s.positions[2997].y, pRain->m_Drops[499].y - 2.0f);
    EXPECT_FLOAT_EQ(strips[1].positions[0].x, pRain->m_Drops[500].x + 0.5f);
}

// A drop exactly at "FalloffDistance" from the camera is drawn, one farther
// is not; while the rain re-seeds (three updates after a reset) nothing is
// drawn.
TEST_F(WeatherTest, RainDrawsTheDropsWithinTheFalloffDistanceOnceSeeded)
{
    VnSgRain* pRain = Rain(0.0f, 20.0f, 3);
    auto* pDef = const_cast<VnDefRain*>(pRain->GetWeatherDefinition());
    pDef->m_fFalloffDistance = 5.0f;
    Camera(0.0f, 0.0f, 0.0f);
    pRain->m_Drops[0] = VnVector4{3.0f, 4.0f, 0.0f, 0.0f}; // 5 away
    pRain->m_Drops[1] = VnVector4{3.0f, 4.0f, 0.01f, 0.0f};
    pRain->m_Drops[2] = VnVector4{0.0f, 0.0f, 5.0f, 0.0f}; // 5 away
    pRain->Render();
    std::vector<Strip> strips = Strips();
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].positions.size(), 10u); // two quads: 6 x 2 - 2
    EXPECT_FLOAT_EQ(strips[0].positions[0].z, 0.0f);
    EXPECT_FLOAT_EQ(strips[0].positions[9].z, 5.0f);
    m_pPrims->BeginFrame();
    pDef->m_fFalloffDistance = 1000.0f; // every drop within reach
    pRain->Reset();
    pRain->Render();
    EXPECT_TRUE(Strips().empty());
}

// Weather draws for the active camera in a plain window only: nothing without
// a camera, into a shadow map or into a window without post effects.
TEST_F(WeatherTest, WeatherDrawsOnlyForACameraInAPlainWindow)
{
    VnSgRain* pRain = Rain(0.0f, 20.0f, 1);
    const_cast<VnDefRain*>(pRain->GetWeatherDefinition())->m_fFalloffDistance = 1000.0f;
    VnTestStandInWindows windows;
    VnTestWindow* pWindow = windows.CurrentWindow();
    struct Case
    {
        const char* pcName;
        bool bCamera;
        uint32_t uiWindowFlags;
        uint32_t uiBaseFlags;
        size_t uiStrips;
    };
    const Case cases[] = {{"plain", true, 0u, 0u, 1u},
                          {"no camera", false, 0u, 0u, 0u},
                          {"shadow map", true, VN_WF_SHADOW_MAP, 0u, 0u},
                          {"no post effects", true, 0u, VN_BF_NO_POST_EFFECTS, 0u}};
    for (const Case& c : cases) {
        m_pPrims->BeginFrame();
        if (c.bCamera)
            Camera(0.0f, 10.0f, -30.0f);
        else
            VnCameraManager::GetInstance()->SetActiveCamera(nullptr);
        pWindow->SetCase(c.uiWindowFlags, c.uiBaseFlags);
        pRain->Render();
        EXPECT_EQ(Strips().size(), c.uiStrips) << c.pcName;
    }
}

// A ripple is a flat square of its size in the world XZ plane whose alpha
// falls as it grows: at half "ScaleX" with "ColourA" 0.8 the alpha byte is
// trunc(0.5 x 0.8 x 255) = 102; a waiting ripple (size below 0) is not
// drawn; with "ScaleX" 0 nothing is.
TEST_F(WeatherTest, RipplesDrawFlatSquaresFadingAsTheyGrow)
{
    VnDefRipples* pDef = nullptr;
    VnSgRipples* pRipples = SeededRipples(
        [](VnDefRipples& d) {
            d.m_uiNumParticles = 2;
            d.m_fScaleX = 1.0f;
            d.m_fFalloffDistance = 100.0f;
            d.m_vColourRGB = VnVector4{0.0f, 0.0f, 1.0f, 0.8f};
        },
        &pDef);
    pRipples->m_Positions[0] = VnVector4{1.0f, 0.0f, 2.0f, 0.0f};
    pRipples->m_Sizes[0] = 0.5f;
    pRipples->m_Sizes[1] = -0.3f;
    Camera(0.0f, 5.0f, 0.0f);
    pRipples->Render();
    std::vector<Strip> strips = Strips();
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0].positions.size(), 4u);
    EXPECT_EQ(strips[0].colours[0], 0x660000FFu);
    const float afCorner[4][2] = {{1.5f, 2.5f}, {0.5f, 2.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(strips[0].positions[c].x, afCorner[c][0]) << c;
        EXPECT_FLOAT_EQ(strips[0].positions[c].y, 0.0f) << c;
        EXPECT_FLOAT_EQ(strips[0].positions[c].z, afCorner[c][1]) << c;
    }
    m_pPrims->BeginFrame();
    pDef->m_fScaleX = 0.0f;
    pRipples->Render();
    EXPECT_TRUE(Strips().empty());
    // After a reset the ripples wait for new seeds: nothing is drawn until the next update has drawn them.
    m_pPrims->BeginFrame();
    pDef->m_fScaleX = 1.0f;
    pRipples->Reset();
    EXPECT_EQ(pRipples->m_uiNeedsSeed, 1u);
    pRipples->Render();
    EXPECT_TRUE(Strips().empty());
    pRipples->Update();
    EXPECT_EQ(pRipples->m_uiNeedsSeed, 0u);
}

// Weather nodes draw themselves: making one puts nothing in the particle manager's lists.
TEST_F(WeatherTest, MakingAWeatherNodeRegistersNothingWithTheParticleManager)
{
    VnSgRain* pRain = Rain(0.0f, 20.0f, 3);
    auto* pDef = Def<VnDefRipples>("Ripples");
    auto* pRipples = Instance<VnSgRipples>(pDef, "Ripples:0", nullptr);
    for (VnNodeBase* p = m_pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
        EXPECT_NE(p, pRain);
        EXPECT_NE(p, pRipples);
    }
}

// Materials named by the definitions: found among the material manager's
// definitions by name, the default material when the name finds none; the
// ripples take a material node given to them and its name, and look the
// name up again at a reset; rain falls back to the default too.
TEST_F(WeatherTest, DefinitionsFindTheirMaterialsByName)
{
    VnTNodeRef<VnDefMaterialNode> steam(new VnDefMaterialNode());
    steam->SetName("Steam");
    ASSERT_EQ(m_pMaterials->AddDefNode(steam.Get()), 1);
    VnNodeBase* pDefault = m_pMaterials->GetDefaultMaterial();
    ASSERT_NE(pDefault, nullptr);

    auto* pNamed = LongLived<VnDefStaticParticleNode>("Named");
    pNamed->m_MaterialUIDName = "Steam";
    EXPECT_EQ(pNamed->GetMaterial(), steam.Get());
    auto* pMissing = LongLived<VnDefStaticParticleNode>("Missing");
    pMissing->m_MaterialUIDName = "NoSuchMaterial";
    EXPECT_EQ(pMissing->GetMaterial(), pDefault);

    auto* pRain = Def<VnDefRain>("Rain");
    pRain->m_MaterialUIDName = "Steam";
    EXPECT_EQ(pRain->GetMaterial(), steam.Get());
    auto* pDryRain = Def<VnDefRain>("DryRain");
    EXPECT_EQ(pDryRain->GetMaterial(), pDefault);

    auto* pRipples = Def<VnDefRipples>("Ripples");
    VnTNodeRef<VnDefMaterialNode> pond(new VnDefMaterialNode());
    pond->SetName("Pond");
    pRipples->AssignNode(pond.Get());
    EXPECT_EQ(pRipples->GetMaterial(), pond.Get());
    EXPECT_STREQ(pRipples->m_MaterialDefUid.GetCStr(), "Pond");
    pRipples->AssignNode(pRain); // not a material: ignored
    EXPECT_EQ(pRipples->GetMaterial(), pond.Get());
    pRipples->m_MaterialDefUid = "Steam";
    pRipples->Reset();
    EXPECT_EQ(pRipples->GetMaterial(), steam.Get());
    m_pMaterials->RemoveDefNode(steam.Get());
}

// Ripples grow by their speed times the frame's time: 2 a second over a
// quarter second is half a unit.
TEST_F(WeatherTest, RipplesGrowByTheirSpeedOverTheFrame)
{
    VnSgRipples* pRipples = SeededRipples([](VnDefRipples& d) {
        d.m_uiNumParticles = 4;
        d.m_fScaleX = 10.0f;
        d.m_fSpeed = 2.0f;
    });
    ASSERT_EQ(pRipples->m_Sizes.size(), 4u);
    for (float& f : pRipples->m_Sizes) f = 1.0f;
    m_frames.m_fDelta = 0.25f;
    pRipples->Update();
    for (const float f : pRipples->m_Sizes) EXPECT_FLOAT_EQ(f, 1.5f);
}

// A ripple is drawn only once its size is past 0: one just at 0 is not.
TEST_F(WeatherTest, ARippleAtSizeZeroIsNotDrawn)
{
    VnSgRipples* pRipples = SeededRipples([](VnDefRipples& d) {
        d.m_uiNumParticles = 2;
        d.m_fScaleX = 1.0f;
        d.m_fFalloffDistance = 100.0f;
    });
    pRipples->m_Sizes[0] = 0.0f;
    pRipples->m_Sizes[1] = 0.25f;
    Camera(0.0f, 5.0f, 0.0f);
    pRipples->Render();
    const std::vector<Strip> strips = Strips();
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].positions.size(), 4u); // the one of size 0.25 alone
}
