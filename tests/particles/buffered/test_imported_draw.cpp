// Imported particle systems drawn, and their emitters: ring order or sorted nearest first, the
// quad's turn, scroll, colour and place, nothing drawn without an initialised emitter or a material,
// and the emitters' aim, volume, reset and trigger.
#include "tests/particles/buffered/imported_particles_fixture.h"

TEST_F(ImportedTest, AStoppedEmitterSwitchesItselfOffOnceItsParticlesHaveDied)
{
    HandSystem s(600.0f, 10, 0.05f);
    s.emitter->SetParent(nullptr);
    s.emitter->AddChild(s.shape.Get());
    s.emitter->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    s.shape->Step(1.0f / 60.0f);
    ASSERT_EQ(s.shape->GetLiveCount(), 10u);
    s.emitter->StopTrigger();
    s.emitter->Step(1.0f / 60.0f);
    EXPECT_TRUE(s.emitter->HasBaseFlags(VN_BF_ENABLED)); // particles still alive
    for (int f = 0; f < 4; ++f) s.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(s.shape->GetLiveCount(), 0u); // none spawned while stopping
    s.emitter->Step(1.0f / 60.0f);
    EXPECT_FALSE(s.emitter->HasBaseFlags(VN_BF_ENABLED));
    s.shape->Unlink(0, 0);
}

TEST_F(ImportedTest, TheLaterOfTwoEmittersNamingAShapeFeedsIt)
{
    // A second emitter, "Jet", naming the shape too and a name that is no definition.
    std::string xml = kDescription;
    const std::string jet =
        R"(<Chunk><Header>MEMH</Header><Class>MEMD</Class><Name>Jet</Name><Parent>0</Parent>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>
      <Float>0 1 0</Float><At>272</At><Word>0 0</Word><Float>5 1 1</Float></Fields>
    <Track><Name>ParticleNodeCount</Name><Kind>5</Kind><Value>2</Value></Track>
    <Track><Name>ParticleNodeNames</Name><Kind>11</Kind><Text>Nowhere;Flames</Text></Track></Chunk>
  )";
    xml.insert(xml.find("<Chunk><Header>MPFH"), jet);
    VnTNodeRef<VnDefFileNode> file = Load(BuildFile(xml.c_str()));
    ASSERT_TRUE(file);
    auto* pSystemDef = dynamic_cast<VnDefMayaParticleSystemNode*>(Definition(file, "Fire"));
    ASSERT_NE(pSystemDef, nullptr);
    VnSgMayaParticleSystemNode* pSystem = Instantiate(pSystemDef);
    ASSERT_NE(pSystem, nullptr);
    ASSERT_EQ(pSystem->m_Emitters.size(), 2u);
    ASSERT_EQ(pSystem->m_ParticleNodes.size(), 1u);
    VnSgMayaEmitterNode* pJet = pSystem->m_Emitters[1];
    ASSERT_STREQ(pJet->GetDefinition()->GetNameOrNoName(), "Jet");
    EXPECT_EQ(pSystem->m_ParticleNodes[0]->m_pEmitter, pJet);
    EXPECT_EQ(pJet->m_fRate, 5.0f);
    EXPECT_EQ(pSystem->m_bLinksDirty, 0u);

    // The system's trigger starts every node; its stop trigger stops the
    // emitters' spawning and switches the system off.
    pJet->m_fRate = 99.0f;
    pSystem->SetBaseFlagBits(VN_BF_PAUSED);
    pSystem->Trigger();
    EXPECT_TRUE(pSystem->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    EXPECT_FALSE(pSystem->HasBaseFlags(VN_BF_PAUSED));
    for (VnSgMayaEmitterNode* p : pSystem->m_Emitters) {
        EXPECT_TRUE(p->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
        EXPECT_EQ(p->m_bStopping, 0u);
    }
    EXPECT_EQ(pJet->m_fRate, 5.0f); // the trigger's reset takes the definition's rate again
    pSystem->StopTrigger();
    EXPECT_FALSE(pSystem->HasBaseFlags(VN_BF_ENABLED));
    EXPECT_FALSE(pSystem->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    EXPECT_FALSE(pSystem->HasBaseFlags(VN_BF_ACTIVE_UPDATE));
    for (VnSgMayaEmitterNode* p : pSystem->m_Emitters) {
        EXPECT_EQ(p->m_bStopping, 1u);
        EXPECT_EQ(p->m_bWaitForEmpty, 1u);
    }
    for (VnSgNode* p = pSystem->GetFirstChild(); p; p = p->GetNextSibling()) m_nodes.emplace_back(p);
    file->Cleanup();
}

TEST_F(ImportedTest, DirectionalAndOmniEmittersAimFromTheShapesPlaceThroughTheEmitter)
{
    // Directional, no spread: along the normalised direction at the speed,
    // from the shape's own place; the emitter's matrix moves the place (with
    // its stretch) but only turns the velocity.
    {
        HandSystem s(1.0f, 10);
        s.emitterDef->m_uiKind = VN_MAYA_EMIT_DIRECTIONAL;
        s.emitterDef->m_vDirection = VnVector4(0, 0, 2, 0);
        s.emitterDef->m_fSpeedMin = s.emitterDef->m_fSpeedMax = 3.0f;
        s.shape->GetLocalMatrixForEdit()->vTran = VnVector4(1, 2, 0, 1);
        PlaceEmitter(s.emitter.Get(), kTurned);
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        const VnMayaParticle& p = s.shape->GetParticle(0);
        EXPECT_NEAR(p.position.x, 10.0f, 1e-5f);
        EXPECT_NEAR(p.position.y, 2.0f, 1e-5f);
        EXPECT_NEAR(p.position.z, -2.0f, 1e-5f);
        EXPECT_NEAR(p.velocity.x, 3.0f, 1e-5f);
        EXPECT_NEAR(p.velocity.y, 0.0f, 1e-5f);
        EXPECT_NEAR(p.velocity.z, 0.0f, 1e-5f);
        EXPECT_EQ(p.position.w, 0.0f);
        EXPECT_EQ(p.velocity.w, 0.0f);
    }
    // Directional with a spread of 1 about y: every direction within 45
    // degrees of y along both side axes, to both sides of each.
    {
        HandSystem s(200.0f, 200);
        s.emitterDef->m_uiKind = VN_MAYA_EMIT_DIRECTIONAL;
        s.emitterDef->m_vDirection = VnVector4(0, 1, 0, 0);
        s.emitterDef->m_fSpread = 1.0f;
        s.emitterDef->m_fSpeedMin = s.emitterDef->m_fSpeedMax = 1.0f;
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 200u);
        float afLo[2] = {0, 0};
        float afHi[2] = {0, 0};
        for (uint32_t i = 0; i < 200; ++i) {
            const VnVector4& v = s.shape->GetParticle(i).velocity;
            ASSERT_NEAR(Len(v), 1.0f, 1e-5f);
            ASSERT_GT(v.y, 0.0f);
            ASSERT_LE(std::fabs(v.x), v.y + 1e-5f);
            ASSERT_LE(std::fabs(v.z), v.y + 1e-5f);
            afLo[0] = std::min(afLo[0], v.x / v.y);
            afHi[0] = std::max(afHi[0], v.x / v.y);
            afLo[1] = std::min(afLo[1], v.z / v.y);
            afHi[1] = std::max(afHi[1], v.z / v.y);
        }
        for (int a = 0; a < 2; ++a) {
            EXPECT_LT(afLo[a], -0.5f) << "axis " << a;
            EXPECT_GT(afHi[a], 0.5f) << "axis " << a;
        }
    }
    // Omni: every way at a speed between the limits, from the shape's place.
    {
        HandSystem s(200.0f, 200);
        s.emitterDef->m_fSpeedMin = 1.0f;
        s.emitterDef->m_fSpeedMax = 3.0f;
        s.shape->GetLocalMatrixForEdit()->vTran = VnVector4(0, 0, 4, 1);
        PlaceEmitter(s.emitter.Get(), kTurned);
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 200u);
        VnVector4 lo(0, 0, 0, 0);
        VnVector4 hi(0, 0, 0, 0);
        float fSlow = 3.0f;
        float fFast = 1.0f;
        for (uint32_t i = 0; i < 200; ++i) {
            const VnMayaParticle& p = s.shape->GetParticle(i);
            ASSERT_NEAR(p.position.x, 14.0f, 1e-5f);
            ASSERT_NEAR(p.position.z, 0.0f, 1e-5f);
            const float fSpeed = Len(p.velocity);
            ASSERT_GE(fSpeed, 1.0f - 1e-5f);
            ASSERT_LE(fSpeed, 3.0f + 1e-5f);
            fSlow = std::min(fSlow, fSpeed);
            fFast = std::max(fFast, fSpeed);
            lo = VnVector4(std::min(lo.x, p.velocity.x), std::min(lo.y, p.velocity.y), std::min(lo.z, p.velocity.z), 0);
            hi = VnVector4(std::max(hi.x, p.velocity.x), std::max(hi.y, p.velocity.y), std::max(hi.z, p.velocity.z), 0);
        }
        EXPECT_LT(fSlow, 1.5f);
        EXPECT_GT(fFast, 2.5f);
        EXPECT_TRUE(lo.x < -0.5f && lo.y < -0.5f && lo.z < -0.5f);
        EXPECT_TRUE(hi.x > 0.5f && hi.y > 0.5f && hi.z > 0.5f);
    }
}

namespace
{
// The volume emitter's speed terms, one at a time in the test below.
enum VolumeTerm
{
    AWAY,
    ALONG,
    DIRECTIONAL,
    AROUND,
    RANDOM,
    AWAY_FROM_AXIS
};
} // namespace

// The term's speed given to the emitter: 2 (1.5 along the axis), the direction (0, 0, 3) as given.
static void SetTheSpeedTerm(VnDefMayaEmitterNode& e, VolumeTerm term)
{
    switch (term) {
    case AWAY:
        e.m_fAwayFromCentre = 2.0f;
        break;
    case ALONG:
        e.m_fAlongAxis = 1.5f;
        break;
    case DIRECTIONAL:
        e.m_fDirectionalSpeed = 2.0f;
        break;
    case AROUND:
        e.m_fAroundAxis = 2.0f;
        break;
    case RANDOM:
        e.m_fRandomDirection = 2.0f;
        break;
    case AWAY_FROM_AXIS:
        e.m_fAwayFromAxis = 2.0f;
        break;
    }
}

// A particle's speed v at offset o from the emitter (fOffset long) as the term gives it; a random way notes how
// little of it lies along the offset.
static void CheckTheSpeed(VolumeTerm term, const VnVector4& o, const VnVector4& v, float fOffset, float& fLeastAlong)
{
    switch (term) {
    case AWAY: // outwards along the offset, at the speed
        ASSERT_NEAR(Len(v), 2.0f, 1e-4f);
        if (fOffset > 1e-4f) {
            ASSERT_NEAR(Dot(o, v) / fOffset, 2.0f, 1e-3f);
        }
        break;
    case AWAY_FROM_AXIS: { // level, outwards from the y axis
        const float fFlat = std::sqrt(o.x * o.x + o.z * o.z);
        ASSERT_NEAR(v.y, 0.0f, 1e-5f);
        ASSERT_NEAR(Len(v), 2.0f, 1e-4f);
        if (fFlat > 1e-4f) {
            ASSERT_NEAR((o.x * v.x + o.z * v.z) / fFlat, 2.0f, 1e-3f);
        }
        ASSERT_LE(fFlat, 0.01f + 1e-6f);
        break;
    }
    case ALONG:
        ASSERT_NEAR(v.x, 0.0f, 1e-6f);
        ASSERT_NEAR(v.y, 1.5f, 1e-6f);
        ASSERT_NEAR(v.z, 0.0f, 1e-6f);
        break;
    case DIRECTIONAL: // the direction as given, not normalised
        ASSERT_NEAR(v.x, 0.0f, 1e-6f);
        ASSERT_NEAR(v.y, 0.0f, 1e-6f);
        ASSERT_NEAR(v.z, 6.0f, 1e-5f);
        break;
    case AROUND: { // level and square to the offset, up x the offset's way
        ASSERT_NEAR(v.y, 0.0f, 1e-5f);
        ASSERT_NEAR(Dot(o, v), 0.0f, 1e-5f);
        if (fOffset > 1e-4f) {
            // (0, 1, 0) x n = (n.z, 0, -n.x)
            ASSERT_NEAR(v.x, 2.0f * o.z / fOffset, 1e-3f);
            ASSERT_NEAR(v.z, -2.0f * o.x / fOffset, 1e-3f);
        }
        break;
    }
    case RANDOM:
        ASSERT_NEAR(Len(v), 2.0f, 1e-4f);
        if (fOffset > 1e-4f) fLeastAlong = std::min(fLeastAlong, Dot(o, v) / (2.0f * fOffset));
        break;
    }
}

TEST_F(ImportedTest, VolumeEmittersPlaceWithinTheirShapeAndMixTheirSpeeds)
{
    // One speed term at a time; the emitter at (5, 0, 0), not turned.
    const struct
    {
        const char* pcWhat;
        uint32_t uiShape;
        VolumeTerm term;
    } aRows[] = {
        {"cube, away from the centre", 0, AWAY},
        {"sphere, away from the centre", 1, AWAY},
        {"cylinder, away from its axis", 2, AWAY_FROM_AXIS},
        {"cube, along the axis", 0, ALONG},
        {"cube, along the direction", 0, DIRECTIONAL},
        {"cube, around the axis", 0, AROUND},
        {"cube, a random way", 0, RANDOM},
    };
    for (const auto& row : aRows) {
        SCOPED_TRACE(row.pcWhat);
        HandSystem s(100.0f, 100);
        VnDefMayaEmitterNode& e = *s.emitterDef;
        e.m_uiKind = VN_MAYA_EMIT_VOLUME;
        e.m_uiVolumeShape = row.uiShape;
        e.m_vDirection = VnVector4(0, 0, 3, 0);
        SetTheSpeedTerm(e, row.term);
        VnMatrix44 at = VnMatrix44::MakeIdentity();
        at.vTran = VnVector4(5, 0, 0, 1);
        PlaceEmitter(s.emitter.Get(), at);
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 100u);
        float fFarthest = 0.0f;
        float fHighest = 0.0f;
        float fLowest = 0.0f;
        float fLeastAlong = 1.0f;
        for (uint32_t i = 0; i < 100; ++i) {
            const VnMayaParticle& p = s.shape->GetParticle(i);
            const VnVector4 o(p.position.x - 5.0f, p.position.y, p.position.z, 0.0f); // the offset from the emitter
            const VnVector4& v = p.velocity;
            const float fOffset = Len(o);
            fFarthest = std::max(fFarthest, fOffset);
            fHighest = std::max(fHighest, o.y);
            fLowest = std::min(fLowest, o.y);
            ASSERT_NO_FATAL_FAILURE(CheckTheSpeed(row.term, o, v, fOffset, fLeastAlong));
        }
        // The shapes: a cube of half size 0.01 reaches past the sphere's 0.01
        // in its corners; a sphere never; a cylinder reaches up and down.
        if (row.uiShape == 0) {
            EXPECT_GT(fFarthest, 0.0105f);
            EXPECT_LE(fFarthest, 0.01f * std::sqrt(3.0f) + 1e-6f);
        } else {
            EXPECT_GT(fFarthest, 0.005f);
        }
        if (row.uiShape == 1) {
            EXPECT_LE(fFarthest, 0.01f + 1e-6f);
        }
        if (row.uiShape == 2) { // up and down the axis, 0.01 each way
            EXPECT_GT(fHighest, 0.005f);
            EXPECT_LT(fLowest, -0.005f);
            EXPECT_LE(fHighest, 0.01f + 1e-6f);
            EXPECT_GE(fLowest, -0.01f - 1e-6f);
        }
        if (row.term == RANDOM) {
            EXPECT_LT(fLeastAlong, 0.5f); // not along the offset
        }
    }
}

TEST_F(ImportedTest, TheScrollWrapsAndTheEmittersBoxHoldsTheSurvivorsWithAMargin)
{
    HandSystem s(1.0f, 4);
    s.emitterDef->m_uiKind = VN_MAYA_EMIT_DIRECTIONAL;
    s.emitterDef->m_vDirection = VnVector4(0, 0, 1, 0);
    s.emitterDef->m_fSpeedMin = s.emitterDef->m_fSpeedMax = 3.0f;
    s.emitterDef->m_fScrollU = 0.75f;
    s.emitterDef->m_fScrollV = -0.25f;
    s.shapeDef->m_fSizeMin = 0.5f;
    s.shapeDef->m_fSizeMax = 2.0f;
    s.shapeDef->m_fWidthScale = 1.5f;
    s.shapeDef->m_fHeightScale = 0.5f; // margin 2 x 2 x 1.5 = 6
    VnMatrix44 at = VnMatrix44::MakeIdentity();
    at.vTran = VnVector4(4, 5, 6, 1);
    PlaceEmitter(s.emitter.Get(), at);
    const VnVector4 boxOnInit = s.emitter->m_aBoxes[0];

    s.shape->Step(1.0f); // one born at (4, 5, 6); no survivor before it: the box stays
    EXPECT_FLOAT_EQ(s.shape->m_fScrollU, 0.75f);
    EXPECT_FLOAT_EQ(s.shape->m_fScrollV, 0.75f);
    EXPECT_EQ(s.emitter->m_aBoxes[0], boxOnInit);
    s.shape->Step(1.0f); // it moves to z 9; a second is born at 6
    EXPECT_FLOAT_EQ(s.shape->m_fScrollU, 0.5f);
    EXPECT_FLOAT_EQ(s.shape->m_fScrollV, 0.5f);
    s.shape->Step(1.0f); // at 12 and 9
    ASSERT_EQ(s.shape->GetLiveCount(), 3u);
    EXPECT_EQ(s.emitter->m_aBoxes[0], VnVector4(-2, -1, 3, 0));
    EXPECT_EQ(s.emitter->m_aBoxes[1], VnVector4(10, 11, 18, 0));
    // The emitter keeps the frame's box as the previous one at its update.
    s.emitter->Step(1.0f);
    EXPECT_EQ(s.emitter->m_aBoxes[2], VnVector4(-2, -1, 3, 0));
    EXPECT_EQ(s.emitter->m_aBoxes[3], VnVector4(10, 11, 18, 0));
    // Places relative to the shape: the box moves by the shape's world place.
    s.shapeDef->m_uiDrawFlags = 8;
    PlaceEmitter(s.shape.Get(), at);
    s.emitter->m_bStopping = 1;
    s.shape->Step(1.0f); // at 15, 12 and 9
    EXPECT_EQ(s.emitter->m_aBoxes[0], VnVector4(2, 4, 9, 0));
    EXPECT_EQ(s.emitter->m_aBoxes[1], VnVector4(14, 16, 27, 0));
}

TEST_F(ImportedTest, AnEmittersResetAndTriggerStartItsRateAndTrackOver)
{
    const float afTimes[2] = {0.0f, 2.0f};
    const float afValues[2] = {10.0f, 30.0f};
    std::unique_ptr<VnAttributeTrack, void (*)(VnAttributeTrack*)> track(
        VnAttributeTrack::CreateKeyed("rate", 7, 2.0f, 2, afTimes, afValues, false),
        [](VnAttributeTrack* p) { VnAttributeTrack::FreeList(p); });
    ASSERT_NE(track, nullptr);
    HandSystem s(4.0f, 10);
    s.emitterDef->m_aBoxes[0] = VnVector4(-1, -2, -3, 0);
    s.emitterDef->m_aBoxes[1] = VnVector4(1, 2, 3, 0);
    s.emitter->OnInit();
    EXPECT_EQ(s.emitter->m_bInitialised, 1u);
    EXPECT_EQ(s.emitter->m_fRate, 4.0f);
    EXPECT_EQ(s.emitter->m_aBoxes[0], VnVector4(-1, -2, -3, 0));
    EXPECT_EQ(s.emitter->m_aBoxes[1], VnVector4(1, 2, 3, 0));
    // The track drives the rate while it plays; the definition's loop switch is read each step.
    s.emitter->m_RateTrack.pTrack = track.get();
    s.emitter->Step(1.0f);
    EXPECT_FLOAT_EQ(s.emitter->m_fRate, 20.0f);
    EXPECT_FLOAT_EQ(s.emitter->m_fTime, 1.0f);
    s.emitterDef->LoopBlindDataAnims = 1;
    s.emitter->Step(1.5f); // 2.5 s: loops to 0.5 s
    EXPECT_TRUE(s.emitter->m_RateTrack.bLoop);
    EXPECT_FLOAT_EQ(s.emitter->m_fRate, 15.0f);
    // A stopped emitter triggered again: spawning, the definition's rate and the track from its start.
    s.emitter->StopTrigger();
    s.emitter->SetBaseFlagBits(VN_BF_PAUSED);
    s.emitter->ClearBaseFlagBits(VN_BF_ENABLED);
    s.emitter->Trigger();
    EXPECT_EQ(s.emitter->m_bStopping, 0u);
    EXPECT_EQ(s.emitter->m_bWaitForEmpty, 0u);
    EXPECT_EQ(s.emitter->m_fRate, 4.0f);
    EXPECT_EQ(s.emitter->m_fTime, 0.0f);
    EXPECT_EQ(s.emitter->m_RateTrack.fTime, 0.0f);
    EXPECT_TRUE(s.emitter->m_RateTrack.bPlaying);
    EXPECT_TRUE(s.emitter->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    EXPECT_FALSE(s.emitter->HasBaseFlags(VN_BF_PAUSED));
    s.emitter->Step(0.25f);
    EXPECT_FLOAT_EQ(s.emitter->m_fRate, 12.5f);
}

TEST_F(ImportedDrawTest, ShapesDrawInRingOrderOrSortedNearestFirstWithoutThoseBehind)
{
    const struct
    {
        const char* pcWhat;
        uint32_t uiFlags;
        float fCamera;
        std::vector<float> depths; // the z of each quad drawn, in order
    } aRows[] = {
        {"ring order, all drawn", 0, 0.5f, {2, 1, 0}},
        {"sorted, all in front", 16, -0.5f, {0, 1, 2}},
        {"sorted, the one behind left out", 16, 0.5f, {1, 2}},
        {"sorted, the one at the camera kept", 16, 1.0f, {1, 2}},
    };
    for (const auto& row : aRows) {
        SCOPED_TRACE(row.pcWhat);
        m_pPrims->BeginFrame();
        HandSystem s(1.0f, 4);
        ThreeInARow(s);
        s.shapeDef->m_uiDrawFlags = row.uiFlags;
        Camera(row.fCamera);
        s.shape->Render();
        const std::vector<Quad> quads = Quads();
        ASSERT_EQ(quads.size(), row.depths.size());
        for (size_t i = 0; i < quads.size(); ++i)
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(quads[i].corners[k].z, row.depths[i]) << i;
    }
}

TEST_F(ImportedDrawTest, AQuadTurnsScrollsAndTakesItsListColourAndPlace)
{
    HandSystem s(1.0f, 4);
    s.emitterDef->m_fScrollU = 0.25f;
    s.emitterDef->m_fScrollV = 0.5f;
    ThreeInARow(s); // three seconds of scrolling: (0.75, 0.5)
    Camera(-10.0f);
    s.shapeDef->RenderList = 5;
    s.shape->Render();
    std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 3u);
    // Unturned: half axes (1, 0) and (0, 0.5) about (0, 0, 2).
    const float afFlat[4][2] = {{-1, 0.5f}, {1, 0.5f}, {-1, -0.5f}, {1, -0.5f}};
    const float afUv[8] = {0.75f, 0.5f, 1.75f, 0.5f, 0.75f, 1.5f, 1.75f, 1.5f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(quads[0].corners[k].x, afFlat[k][0]) << k;
        EXPECT_FLOAT_EQ(quads[0].corners[k].y, afFlat[k][1]) << k;
        EXPECT_FLOAT_EQ(quads[0].corners[k].z, 2.0f) << k;
    }
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(quads[0].uv[i], afUv[i]) << i;
    EXPECT_EQ(quads[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(quads[0].uiList, 5u);

    // Turned a quarter: the half axes become (0, -1) and (0.5, 0); the
    // alpha curve's colour; places relative to a shape at (0, 10, 0) drawn
    // twice as large.
    m_pPrims->BeginFrame();
    s.shapeDef->m_uiFaceVelocity = 1;
    for (uint32_t i = 0; i < 3; ++i) const_cast<VnMayaParticle&>(s.shape->GetParticle(i)).angle = 1.5707964f;
    const_cast<VnMayaParticle&>(s.shape->GetParticle(0)).colour = 0x80FF0000u;
    s.shapeDef->m_uiDrawFlags = 8;
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vRowX = VnVector4(2, 0, 0, 0);
    m.vRowY = VnVector4(0, 2, 0, 0);
    m.vTran = VnVector4(0, 10, 0, 1);
    PlaceEmitter(s.shape.Get(), m);
    s.shape->Render();
    quads = Quads();
    ASSERT_EQ(quads.size(), 3u);
    const float afTurned[4][2] = {{1, 12}, {1, 8}, {-1, 12}, {-1, 8}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(quads[0].corners[k].x, afTurned[k][0], 1e-5f) << k;
        EXPECT_NEAR(quads[0].corners[k].y, afTurned[k][1], 1e-5f) << k;
        EXPECT_FLOAT_EQ(quads[0].corners[k].z, 2.0f) << k;
    }
    EXPECT_EQ(quads[0].colour, 0x80FF0000u);
}

TEST_F(ImportedDrawTest, NothingIsDrawnWithoutAnInitialisedEmitterOrAMaterial)
{
    Camera(-10.0f);
    HandSystem s(1.0f, 4);
    ThreeInARow(s, nullptr);
    s.shape->Render();
    EXPECT_TRUE(Quads().empty()) << "no material";
    s.shapeDef->m_Material = Material("Sparks");
    s.emitter->m_bInitialised = 0;
    s.shape->Render();
    EXPECT_TRUE(Quads().empty()) << "emitter not initialised";
    s.emitter->m_bInitialised = 1;
    s.shape->Render();
    EXPECT_EQ(Quads().size(), 3u);

    // 500 particles go out in two reservations of 499 and 1.
    m_pPrims->BeginFrame();
    HandSystem big(500.0f, 500);
    big.shapeDef->m_Material = Material("Sparks");
    big.shape->Step(1.0f);
    ASSERT_EQ(big.shape->GetLiveCount(), 500u);
    big.shape->Render();
    EXPECT_EQ(Quads().size(), 500u);
}
