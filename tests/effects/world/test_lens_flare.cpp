// The lens flare's sprites on the 1000 x 1000 canvas, worked by hand: the
// flare line from the source through the centre, the origin sprite on the
// light, the degenerate joins, and the fading and shrinking with the angle;
// and the flare hidden by the physics world.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "effects/VnEffectsTypes.h"
#include "effects/world/VnSgSfxLensFlare.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnCollisionShapes.h"
#include "physics/VnCollisionWorld.h"
#include "physics/VnPhysicsManager.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/lights/VnLightNode.h"
#include "tests/support/engine/VnTestCameraEye.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
struct Flares
{
    VnTNodeRef<VnDefSfxLensFlare> def{new VnDefSfxLensFlare()};
    std::vector<VnTNodeRef<VnDefSfxFlare>> held;
    std::vector<const VnDefSfxFlare*> flares;
    VnVector4 aPositions[64];
    uint32_t auiColours[64] = {};
    float afUvs[128] = {};
    VnDefSfxFlare* Add(float fScale, float fPosition)
    {
        held.emplace_back(new VnDefSfxFlare());
        held.back()->Scale = fScale;
        held.back()->Position = fPosition;
        flares.push_back(held.back().Get());
        return held.back().Get();
    }
    uint32_t Build(const VnLensFlareView& view)
    {
        return VnSgSfxLensFlare::BuildSprites(*def, flares, view, aPositions, auiColours, afUvs);
    }
    void Expect(uint32_t v, float x, float y, int iLine) const
    {
        EXPECT_NEAR(x, aPositions[v].x, 1e-4f) << "vertex " << v << " line " << iLine;
        EXPECT_NEAR(y, aPositions[v].y, 1e-4f) << "vertex " << v << " line " << iLine;
    }
};

VnLensFlareView View(float x, float y, float fFacing)
{
    VnLensFlareView view;
    view.S = VnVector4(x, y, 0.0f, 0.0f);
    view.fFacing = fFacing;
    view.lightColour = VnVector4(1.0f, 1.0f, 1.0f, 0.0f);
    return view;
}
} // namespace

TEST(LensFlare, OneSpriteSitsOnTheLight)
{
    Flares f;
    f.Add(10.0f, 0.5f);
    VnLensFlareView view = View(200.0f, 300.0f, 1.0f);
    view.fAspect = 2.0f;
    view.lightColour = VnVector4(1.0f, 0.5f, 0.0f, 0.0f);
    ASSERT_EQ(4u, f.Build(view));
    f.Expect(0, 210.0f, 320.0f, __LINE__);
    f.Expect(1, 190.0f, 320.0f, __LINE__);
    f.Expect(2, 210.0f, 280.0f, __LINE__);
    f.Expect(3, 190.0f, 280.0f, __LINE__);
    // Green 0.5 x 255 = 127.5 -> 0x7F.
    EXPECT_EQ(0xFFFF7F00u, f.auiColours[3]);
    EXPECT_EQ(1.0f, f.afUvs[0]);
    EXPECT_EQ(0.0f, f.afUvs[7]);
}

TEST(LensFlare, SpritesAlongTheLineJoinedByDegenerateVertices)
{
    Flares f;
    f.def->OriginFlare = 0;
    f.Add(10.0f, -1.0f);
    f.Add(5.0f, 1.0f)->ScreenJustify = 1;
    // Source at (200, 500): the line runs along +X for 300 units.
    ASSERT_EQ(10u, f.Build(View(200.0f, 500.0f, 1.0f)));
    const float af[10][2] = {{210, 490}, {210, 510}, {190, 490}, {190, 510}, {190, 510},
                             {805, 505}, {805, 505}, {795, 505}, {805, 495}, {795, 495}};
    for (uint32_t v = 0; v < 10; ++v) f.Expect(v, af[v][0], af[v][1], __LINE__);
    // At the centre the line has no direction: unturned sprites collapse there.
    ASSERT_EQ(10u, f.Build(View(500.0f, 500.0f, 1.0f)));
    f.Expect(0, 500.0f, 500.0f, __LINE__);
    f.Expect(3, 500.0f, 500.0f, __LINE__);
}

TEST(LensFlare, FadesAndShrinksAsTheCameraLooksAway)
{
    Flares f;
    f.def->OriginFlare = 0;
    VnDefSfxFlare* p = f.Add(10.0f, 0.0f);
    p->ScreenJustify = 1;
    p->AngleScale = 1;
    p->VerticalStretch = 1;
    p->VerticalScaleMult = 3.0f;
    // Facing 0.5: both angle factors 0.5; s = 5, h = 5 x 3 x 0.5 + 5 x 0.5 = 10.
    ASSERT_EQ(4u, f.Build(View(200.0f, 500.0f, 0.5f)));
    f.Expect(0, 505.0f, 510.0f, __LINE__);
    EXPECT_EQ(0x7Fu, f.auiColours[0] >> 24);
    // Facing 0.75: both factors 0.75; s = 7.5, h = 7.5 x 3 x 0.25 + 7.5 x 0.75 = 11.25.
    ASSERT_EQ(4u, f.Build(View(200.0f, 500.0f, 0.75f)));
    f.Expect(0, 507.5f, 511.25f, __LINE__);
    // An alpha factor of 0.005 (multiplier 1.99 at facing 0.5) still draws: only
    // below one step in 255 is a flare left out.
    f.def->AngleAlphaMultiplier = 1.99f;
    EXPECT_EQ(4u, f.Build(View(200.0f, 500.0f, 0.5f)));
    f.def->AngleAlphaMultiplier = 1.996f; // 0.002
    EXPECT_EQ(0u, f.Build(View(200.0f, 500.0f, 0.5f)));
    f.def->AngleAlphaMultiplier = 1.0f;
    // Facing 0: nothing with multiplier 1, half alpha with 0.5; behind the camera nothing at all.
    EXPECT_EQ(0u, f.Build(View(200.0f, 500.0f, 0.0f)));
    f.def->AngleAlphaMultiplier = 0.5f;
    ASSERT_EQ(4u, f.Build(View(200.0f, 500.0f, 0.0f)));
    EXPECT_EQ(0x7Fu, f.auiColours[0] >> 24);
    f.def->AngleAlphaMultiplier = 0.0f;
    EXPECT_EQ(0u, f.Build(View(200.0f, 500.0f, -0.01f)));
    // MinScale holds the shrunk size; no flares, nothing.
    p->MinScale = 8.0f;
    ASSERT_EQ(4u, f.Build(View(200.0f, 500.0f, 0.5f)));
    f.Expect(0, 508.0f, 500.0f + 8.0f * 3.0f * 0.5f + 8.0f * 0.5f, __LINE__);
    f.flares.clear();
    EXPECT_EQ(0u, f.Build(View(200.0f, 500.0f, 1.0f)));
}

namespace
{
std::unique_ptr<VnSgRigidBodyNode> BoxAt(float z)
{
    auto box = std::make_unique<VnSgRigidBodyNode>();
    box->SetShape(new VnBoxShape(VnVector4(0.5f, 0.5f, 0.5f)));
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran.Set(0.0f, 0.0f, z, 1.0f);
    box->SetWorldTransform(at);
    box->SetStatic(true);
    return box;
}
} // namespace

// The camera at the origin looks at a light 10 m along z: a body of the physics
// world between them hides the flare, behind the light it does not; with an
// occluder only that body can hide it; without the physics the last answer stays.
TEST(LensFlare, ABodyOfThePhysicsWorldBetweenTheCameraAndTheLightHidesTheFlare)
{
    VnPhysicsManager physics;
    VnManagerBase* pBefore = VnPhysicsManager::ms_pInstance;
    VnPhysicsManager::ms_pInstance = &physics;
    VnTestCameraPointer cameras;
    VnTNodeRef<VnSgTransformNode> camera(new VnSgTransformNode());
    cameras.m_pCamera = camera.Get();
    VnSeams::SetCameras(&cameras);
    VnTNodeRef<VnSgTransformNode> light(new VnSgTransformNode());
    for (uint32_t uiBuffer = 0; uiBuffer < 2; ++uiBuffer)
        light->GetWorldMatrixForWrite(uiBuffer).vTran.Set(0.0f, 0.0f, 10.0f, 1.0f);
    auto [def, flare] = VnTestDefinedNode<VnDefSfxLensFlare, VnSgSfxLensFlare>();
    light->AddChild(flare.Get());
    flare->bOcclude = 1;

    CollisionQuery& world = *physics.GetCollisionWorld();
    std::unique_ptr<VnSgRigidBodyNode> between = BoxAt(5.0f), behind = BoxAt(12.0f);
    world.AddObject(behind.get());
    flare->Update();
    EXPECT_EQ(flare->m_uiVisible, 1u);
    world.AddObject(between.get());
    flare->Update();
    EXPECT_EQ(flare->m_uiVisible, 0u);
    // The body behind the light as the occluder: the one between does not count.
    flare->SetOccluder(behind.get());
    flare->Update();
    EXPECT_EQ(flare->m_uiVisible, 1u);
    flare->SetOccluder(between.get());
    flare->Update();
    EXPECT_EQ(flare->m_uiVisible, 0u);
    VnPhysicsManager::ms_pInstance = nullptr;
    flare->SetOccluder(nullptr);
    world.RemoveObject(between.get());
    flare->Update();
    EXPECT_EQ(flare->m_uiVisible, 0u);

    VnPhysicsManager::ms_pInstance = pBefore;
    world.RemoveObject(behind.get());
    flare->Unlink(0, 0);
    VnSeams::ResetAll();
}

// The flare's source: its parent's place, or, for a directional light with DirLightInf on, 120 units along the
// light's axis (its third row): from (1, 2, 3) along (0.6, 0, 0.8) that is (73, 2, 99). A point light, or
// DirLightInf off, keeps the light's place.
TEST(LensFlare, ADirectionalLightsFlareLiesAHundredAndTwentyUnitsAlongItsAxis)
{
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterRenderCoreTypes, VnRegisterRenderMaterialsTypes,
                                 VnRegisterRenderSceneTypes, VnRegisterEffectsTypes});
    struct Eye : VnCameraServices
    {
        VnSgTransformNode* GetCurrentCamera() override { return m_camera.Get(); }
        VnTNodeRef<VnSgTransformNode> m_camera{new VnSgTransformNode()};
    } eye;
    VnSeams::SetCameras(&eye);
    auto [light, lamp] = VnTestDefinedNode<VnDefLightNode, VnSgTransformNode>();
    for (uint32_t b = 0; b < 2; ++b) {
        VnMatrix44& m = lamp->GetWorldMatrixForWrite(b);
        m = VnMatrix44::MakeIdentity();
        m.vRowX.Set(0.8f, 0.0f, -0.6f, 0.0f);
        m.vRowZ.Set(0.6f, 0.0f, 0.8f, 0.0f);
        m.vTran.Set(1.0f, 2.0f, 3.0f, 1.0f);
    }
    auto [def, flare] = VnTestDefinedNode<VnDefSfxLensFlare, VnSgSfxLensFlare>();
    flare->bOcclude = 0;
    lamp->AddChild(flare.Get());
    struct Row
    {
        const char* pcName;
        uint32_t uiType, uiInfinite;
        float x, y, z;
    };
    const Row rows[] = {{"directional", VN_LIGHT_DIRECTIONAL, 1, 73.0f, 2.0f, 99.0f},
                        {"point", VN_LIGHT_POINT, 1, 1.0f, 2.0f, 3.0f},
                        {"directional, DirLightInf off", VN_LIGHT_DIRECTIONAL, 0, 1.0f, 2.0f, 3.0f}};
    for (const Row& row : rows) {
        light->m_uiFlags = (light->m_uiFlags & ~VN_LF_TYPE_MASK) | row.uiType;
        def->DirLightInf = row.uiInfinite;
        flare->Update();
        EXPECT_NEAR(flare->m_vSource.x, row.x, 1e-4f) << row.pcName;
        EXPECT_NEAR(flare->m_vSource.y, row.y, 1e-4f) << row.pcName;
        EXPECT_NEAR(flare->m_vSource.z, row.z, 1e-4f) << row.pcName;
    }
    flare->Unlink(0, 0);
    VnSeams::ResetAll();
}

// A flare that does not test its view for bodies is always seen, whatever the last test said.
TEST(LensFlare, AFlareThatDoesNotOccludeIsAlwaysVisible)
{
    VnTNodeRef<VnSgSfxLensFlare> node(new VnSgSfxLensFlare());
    node->bOcclude = 0;
    node->m_uiVisible = 0;
    node->Update();
    EXPECT_EQ(node->m_uiVisible, 1u);
}
