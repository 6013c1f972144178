// Imported particle systems: the four headers as the node-file writer lays
// them out from a description (checked against bytes typed from the layout
// page), read back into definitions, linked into a system, refused when
// damaged; and the particle shapes' simulation: spawning, the ring's limit,
// palettes, fields in their groups and the rate track.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buffered_fixture.h"
#include "core/object/VnAttributeTrack.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "platform/files/VnFileManager.h"
#include "tests/support/host/VnTestGoldenBytes.h"
#include "tools/VnVpcWriter.h"

namespace
{
// A system "Fire" with a particle shape "Flames" (capacity 10, palette 1, an
// alpha curve from 255 to 0, one name), an emitter "Spout" (omni, 30 a second)
// and a drag field "Drag", both naming the shape.
const char* const kDescription = R"(<VnNodeFile>
  <Chunk><Header>VMSH</Header><Class>VMSD</Class><Name>Fire</Name>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix></Fields></Chunk>
  <Chunk><Header>MPAH</Header><Class>MPAD</Class><Name>Flames</Name><Parent>0</Parent>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>
      <Float>1 0.5 0.25 1</Float><Float>2 4</Float><Word>10 1</Word><Float>0 1 1</Float>
      <Word>16 0 0 1</Word><Float>0 0 0 0</Float><Float>0.5 0.5</Float><Int>-1</Int></Fields>
    <Block><Slot>276</Slot><Word>2 1</Word><Float>0 1</Float><Float>0</Float><Word>255</Word><Float>1</Float><Word>0</Word></Block>
    <Block><Slot>308</Slot><Text>Flames</Text></Block></Chunk>
  <Chunk><Header>MEMH</Header><Class>MEMD</Class><Name>Spout</Name><Parent>0</Parent>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>
      <Float>0 1 0</Float><At>272</At><Word>1 0</Word><Float>30 1 2</Float><At>344</At><Word>1</Word></Fields>
    <Track><Name>ParticleNodeCount</Name><Kind>5</Kind><Value>1</Value></Track>
    <Track><Name>ParticleNodeNames</Name><Kind>11</Kind><Text>Flames</Text></Track></Chunk>
  <Chunk><Header>MPFH</Header><Class>MPFD</Class><Name>Drag</Name><Parent>0</Parent>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>
      <Word>3</Word><Float>10 0 0</Float><Word>1</Word></Fields>
    <Track><Name>ParticleNodeCount</Name><Kind>5</Kind><Value>1</Value></Track>
    <Track><Name>ParticleNodeNames</Name><Kind>11</Kind><Text>Flames</Text></Track></Chunk>
</VnNodeFile>)";

std::vector<uint8_t> BuildFile(const char* pcXml = kDescription)
{
    VnVpcWriter writer;
    std::string error;
    EXPECT_TRUE(writer.ReadDescription(pcXml, std::strlen(pcXml), "", error)) << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes, error)) << error;
    return bytes;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The file offset of the header whose class id is this (the first one).
size_t HeaderAt(const std::vector<uint8_t>& b, const char* pcClass)
{
    for (size_t i = 288; i + 12 <= b.size(); i += 8)
        if (std::memcmp(b.data() + i + 8, pcClass, 4) == 0) return i;
    return 0;
}

void ExpectBytes(const std::vector<uint8_t>& file, size_t uiAt, const VnTestGoldenBytes& golden, size_t uiFrom,
                 size_t uiTo, const char* pcWhat)
{
    ASSERT_LE(uiAt + uiTo, file.size());
    for (size_t i = uiFrom; i < uiTo; ++i) EXPECT_EQ(file[uiAt + i], golden.b[i]) << pcWhat << " byte " << i;
}

class ImportedTest : public BufferedTest
{
protected:
    std::unique_ptr<VnBinaryNodeFile> Decode(const std::vector<uint8_t>& bytes, VnBinaryNodeFile::Result& result)
    {
        auto file = std::make_unique<VnBinaryNodeFile>();
        result = file->Decode(bytes.data(), bytes.size(), "fire.vpc", 288);
        return file;
    }
    // The file's definitions, linked.
    VnTNodeRef<VnDefFileNode> Load(const std::vector<uint8_t>& bytes)
    {
        VnBinaryNodeFile::Result result{};
        std::unique_ptr<VnBinaryNodeFile> file = Decode(bytes, result);
        EXPECT_EQ(result, VnBinaryNodeFile::VN_BNF_LOADED) << file->GetError();
        VnFileManager* pFiles = VnFileManager::GetInstance();
        EXPECT_NE(pFiles, nullptr);
        if (!pFiles) return {};
        return VnDefFileNode::Link(*pFiles, "fire", std::move(file), 0, nullptr, nullptr, nullptr);
    }
    VnNodeBase* Definition(VnDefFileNode* pFile, const char* pcName)
    {
        for (const VnNodeRef& ref : pFile->GetDefinitions())
            if (ref && std::strcmp(ref->GetNameOrNoName(), pcName) == 0) return ref.Get();
        return nullptr;
    }
};
} // namespace

TEST_F(ImportedTest, TheWriterLaysOutTheFourHeadersAsTheLayoutPageSays)
{
    const std::vector<uint8_t> file = BuildFile();
    // The transform part every header shares (the system header is only that).
    VnTestGoldenBytes system(176);
    system
        .Put(8, {'V', 'M', 'S', 'H'})       // header class
        .Put(20, {0xB0, 0, 0, 0})           // object size 176
        .Put(24, {'V', 'M', 'S', 'D'})      // definition class
        .Put(104, {0x02, 0, 0, 0})          // transform flags
        .Put(108, {0xFF, 0xFF, 0xFF, 0xFF}) // animator channel -1
        .Put(112, {0, 0, 0x80, 0x3F})       // matrix row x: 1 0 0 0
        .Put(132, {0, 0, 0x80, 0x3F})       // row y
        .Put(152, {0, 0, 0x80, 0x3F})       // row z
        .Put(172, {0, 0, 0x80, 0x3F});      // translation w 1
    const size_t uiSystem = HeaderAt(file, "VMSH");
    ASSERT_NE(uiSystem, 0u);
    ExpectBytes(file, uiSystem, system, 8, 12, "system");
    ExpectBytes(file, uiSystem, system, 20, 28, "system");
    ExpectBytes(file, uiSystem, system, 104, 176, "system");

    VnTestGoldenBytes shape(320);
    shape
        .Put(176, {0, 0, 0x80, 0x3F})        // colour red 1
        .Put(180, {0, 0, 0, 0x3F})           // green 0.5
        .Put(184, {0, 0, 0x80, 0x3E})        // blue 0.25
        .Put(188, {0, 0, 0x80, 0x3F})        // alpha 1
        .Put(192, {0, 0, 0, 0x40})           // life minimum 2
        .Put(196, {0, 0, 0x80, 0x40})        // life maximum 4
        .Put(200, {0x0A, 0, 0, 0})           // capacity 10
        .Put(204, {0x01, 0, 0, 0})           // palette 1
        .Put(212, {0, 0, 0x80, 0x3F})        // width scale 1
        .Put(216, {0, 0, 0x80, 0x3F})        // height scale 1
        .Put(220, {0x10, 0, 0, 0})           // draw flags: sort by depth
        .Put(232, {0x01, 0, 0, 0})           // one name
        .Put(252, {0, 0, 0, 0x3F})           // size minimum 0.5
        .Put(256, {0, 0, 0, 0x3F})           // size maximum 0.5
        .Put(260, {0xFF, 0xFF, 0xFF, 0xFF}); // no material
    const size_t uiShape = HeaderAt(file, "MPAH");
    ASSERT_NE(uiShape, 0u);
    EXPECT_EQ(U32At(file, uiShape + 20), 320u);
    ExpectBytes(file, uiShape, shape, 176, 268, "shape");
    // Only the alpha curve's slot and the names' slot are set.
    EXPECT_EQ(U32At(file, uiShape + 268), 0u);
    EXPECT_EQ(U32At(file, uiShape + 284), 0u);
    const uint32_t uiCurve = U32At(file, uiShape + 276);
    const uint32_t uiNames = U32At(file, uiShape + 308);
    ASSERT_GE(uiCurve, 320u);
    ASSERT_GE(uiNames, 320u);
    VnTestGoldenBytes curve(32);
    curve
        .Put(0, {0x02, 0, 0, 0})      // two keys
        .Put(4, {0x01, 0, 0, 0})      // role: alpha
        .Put(12, {0, 0, 0x80, 0x3F})  // maximum 1
        .Put(20, {0xFF, 0, 0, 0})     // key 0: time 0, alpha 255
        .Put(24, {0, 0, 0x80, 0x3F}); // key 1: time 1, alpha 0
    ExpectBytes(file, uiShape + uiCurve, curve, 0, 32, "alpha curve");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + uiShape + uiNames)), "Flames");

    VnTestGoldenBytes emitter(352);
    emitter
        .Put(180, {0, 0, 0x80, 0x3F}) // direction (0, 1, 0)
        .Put(272, {0x01, 0, 0, 0})    // omni
        .Put(280, {0, 0, 0xF0, 0x41}) // rate 30
        .Put(284, {0, 0, 0x80, 0x3F}) // speed minimum 1
        .Put(288, {0, 0, 0, 0x40})    // speed maximum 2
        .Put(344, {0x01, 0, 0, 0});   // loop the rate track
    const size_t uiEmitter = HeaderAt(file, "MEMH");
    ASSERT_NE(uiEmitter, 0u);
    EXPECT_EQ(U32At(file, uiEmitter + 20), 352u);
    ExpectBytes(file, uiEmitter, emitter, 176, 352, "emitter");

    VnTestGoldenBytes field(288);
    field
        .Put(176, {0x03, 0, 0, 0})    // drag
        .Put(180, {0, 0, 0x20, 0x41}) // magnitude 10
        .Put(192, {0x01, 0, 0, 0});   // the first group
    const size_t uiField = HeaderAt(file, "MPFH");
    ASSERT_NE(uiField, 0u);
    EXPECT_EQ(U32At(file, uiField + 20), 288u);
    ExpectBytes(file, uiField, field, 176, 288, "field");
}

TEST_F(ImportedTest, TheHeadersBecomeDefinitionsAndTheSystemLinksItsNodes)
{
    VnTNodeRef<VnDefFileNode> file = Load(BuildFile());
    ASSERT_TRUE(file);
    auto* pShapeDef = dynamic_cast<VnDefMayaParticleNode*>(Definition(file, "Flames"));
    auto* pEmitterDef = dynamic_cast<VnDefMayaEmitterNode*>(Definition(file, "Spout"));
    auto* pFieldDef = dynamic_cast<VnDefMayaParticleFieldNode*>(Definition(file, "Drag"));
    auto* pSystemDef = dynamic_cast<VnDefMayaParticleSystemNode*>(Definition(file, "Fire"));
    ASSERT_NE(pShapeDef, nullptr);
    ASSERT_NE(pEmitterDef, nullptr);
    ASSERT_NE(pFieldDef, nullptr);
    ASSERT_NE(pSystemDef, nullptr);
    EXPECT_EQ(pShapeDef->m_uiCapacity, 10u);
    EXPECT_EQ(pShapeDef->m_uiPalette, 1u);
    EXPECT_EQ(pShapeDef->m_fLifeMax, 4.0f);
    EXPECT_EQ(pShapeDef->m_uiDrawFlags, 16u);
    ASSERT_TRUE(pShapeDef->m_aCurves[VN_MAYA_CURVE_ALPHA].bPresent);
    EXPECT_FALSE(pShapeDef->m_aCurves[VN_MAYA_CURVE_COLOUR].bPresent);
    EXPECT_EQ(pShapeDef->m_aCurves[VN_MAYA_CURVE_ALPHA].Alpha(0.5f), 128u);
    ASSERT_EQ(pShapeDef->m_Names.size(), 1u);
    EXPECT_EQ(pShapeDef->m_Names[0], "Flames");
    EXPECT_EQ(pShapeDef->RenderList, 31);
    EXPECT_EQ(pEmitterDef->m_uiKind, static_cast<uint32_t>(VN_MAYA_EMIT_OMNI));
    EXPECT_EQ(pEmitterDef->rate, 30.0f);
    EXPECT_EQ(pEmitterDef->m_fSpeedMax, 2.0f);
    EXPECT_EQ(pEmitterDef->LoopBlindDataAnims, 1u);
    EXPECT_EQ(pFieldDef->m_uiKind, 3u);
    EXPECT_EQ(pFieldDef->m_fMagnitude, 10.0f);

    // Instances: each node registers with the system, which links them.
    VnTNodeRef<VnSgNode> root;
    ASSERT_EQ(pSystemDef->CreateInstance(root, 0, "Fire", nullptr, 1), 1);
    m_nodes.emplace_back(root.Get());
    auto* pSystem = dynamic_cast<VnSgMayaParticleSystemNode*>(root.Get());
    ASSERT_NE(pSystem, nullptr);
    ASSERT_EQ(pSystem->m_ParticleNodes.size(), 1u);
    ASSERT_EQ(pSystem->m_Emitters.size(), 1u);
    ASSERT_EQ(pSystem->m_Fields.size(), 1u);
    VnSgMayaParticleNode* pShape = pSystem->m_ParticleNodes[0];
    EXPECT_EQ(pShape->m_pEmitter, pSystem->m_Emitters[0]);
    ASSERT_EQ(pShape->m_aFieldGroups[0].size(), 1u);
    EXPECT_EQ(pShape->m_aFieldGroups[0][0], pSystem->m_Fields[0]);
    EXPECT_EQ(pShape->GetCapacity(), 10u);
    // Cleaning the tree up leaves no dangling links.
    for (VnSgNode* p = root->GetFirstChild(); p; p = p->GetNextSibling()) m_nodes.emplace_back(p);
    file->Cleanup();
}

TEST_F(ImportedTest, ADamagedChunkIsRefusedWithItsFileAndChunkNamed)
{
    const std::vector<uint8_t> good = BuildFile();
    const size_t uiShape = HeaderAt(good, "MPAH");
    const size_t uiEmitter = HeaderAt(good, "MEMH");
    const size_t uiField = HeaderAt(good, "MPFH");
    const uint32_t uiCurve = U32At(good, uiShape + 276);
    struct Damage
    {
        const char* pcWhat;
        size_t uiAt;
        uint32_t uiValue;
    };
    const Damage aDamages[] = {
        {"emitter kind 2", uiEmitter + 272, 2},
        {"volume shape 3", uiEmitter + 276, 3},
        {"negative rate", uiEmitter + 280, 0xBF800000u},
        {"field kind 6", uiField + 176, 6},
        {"field kind 0", uiField + 176, 0},
        {"palette 6", uiShape + 204, 6},
        {"NaN life", uiShape + 196, 0x7FC00000u},
        {"65 names", uiShape + 232, 65},
        {"names but no list", uiShape + 308, 0},
        {"curve slot past the header", uiShape + 276, 0x00100000u},
        {"curve slot inside the object", uiShape + 276, 200},
        {"curve of no keys", uiShape + uiCurve, 0},
        {"curve of 257 keys", uiShape + uiCurve, 257},
        {"curve of another role", uiShape + uiCurve + 4, 2},
        {"curve keys out of order", uiShape + uiCurve + 24, 0xBF000000u},
        {"curve key past 1", uiShape + uiCurve + 24, 0x40000000u},
        {"alpha past 255", uiShape + uiCurve + 20, 256},
        {"infinite matrix", uiShape + 112, 0x7F800000u},
    };
    for (const Damage& d : aDamages) {
        SCOPED_TRACE(d.pcWhat);
        std::vector<uint8_t> bad = good;
        ASSERT_LE(d.uiAt + 4, bad.size());
        std::memcpy(bad.data() + d.uiAt, &d.uiValue, 4);
        VnBinaryNodeFile::Result result{};
        std::unique_ptr<VnBinaryNodeFile> file = Decode(bad, result);
        EXPECT_NE(result, VnBinaryNodeFile::VN_BNF_LOADED);
        EXPECT_NE(file->GetError().find("chunk"), std::string::npos) << file->GetError();
    }
    // A capacity past 500 is read as 500, not refused.
    std::vector<uint8_t> big = good;
    const uint32_t uiBig = 100000;
    std::memcpy(big.data() + uiShape + 200, &uiBig, 4);
    VnBinaryNodeFile::Result result{};
    std::unique_ptr<VnBinaryNodeFile> file = Decode(big, result);
    ASSERT_EQ(result, VnBinaryNodeFile::VN_BNF_LOADED) << file->GetError();
    auto* pHeader = dynamic_cast<VnDefMayaParticleHeader*>(file->GetChunks()[1].m_pHeader.get());
    ASSERT_NE(pHeader, nullptr);
    EXPECT_EQ(pHeader->m_uiCapacity, 500u);
}

namespace
{
// A shape fed by an emitter, both made by hand, with the given rate and capacity.
struct HandSystem
{
    VnTNodeRef<VnDefMayaEmitterNode> emitterDef{new VnDefMayaEmitterNode()};
    VnTNodeRef<VnDefMayaParticleNode> shapeDef{new VnDefMayaParticleNode()};
    VnTNodeRef<VnSgMayaEmitterNode> emitter;
    VnTNodeRef<VnSgMayaParticleNode> shape;

    HandSystem(float fRate, uint32_t uiCapacity, float fLife = 100.0f)
    {
        emitterDef->rate = fRate;
        emitterDef->m_uiKind = VN_MAYA_EMIT_OMNI;
        shapeDef->m_uiCapacity = uiCapacity;
        shapeDef->m_fLifeMin = shapeDef->m_fLifeMax = fLife;
        VnTNodeRef<VnSgNode> out;
        emitterDef->CreateInstance(out, 0, "E", nullptr, 0);
        emitter = dynamic_cast<VnSgMayaEmitterNode*>(out.Get());
        emitter->OnInit();
        shapeDef->CreateInstance(out, 0, "S", nullptr, 0);
        shape = dynamic_cast<VnSgMayaParticleNode*>(out.Get());
        shape->OnInit();
        shape->m_pEmitter = emitter.Get();
    }
};
} // namespace

TEST_F(ImportedTest, ShapesSpawnByTheAccumulatedRateAndDropWhatDoesNotFit)
{
    // 30 a second at 60 frames a second: one every second frame.
    HandSystem a(30.0f, 10);
    const uint32_t auiLive[6] = {0, 1, 1, 2, 2, 3};
    for (uint32_t f = 0; f < 6; ++f) {
        a.shape->Step(1.0f / 60.0f);
        EXPECT_EQ(a.shape->GetLiveCount(), auiLive[f]) << "frame " << f;
    }
    // Capacity 10: ten a frame fill it at once; the next frame's ten are dropped, not kept.
    HandSystem b(600.0f, 10);
    b.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(b.shape->GetLiveCount(), 10u);
    b.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(b.shape->GetLiveCount(), 10u);
    EXPECT_LT(b.shape->m_fSpawnAccumulator, 1.0f);
    // Lives of a quarter second: after 0.3 s the first ten are gone and ten new ones live.
    HandSystem c(600.0f, 10, 0.25f);
    c.shape->Step(1.0f / 60.0f);
    for (int f = 0; f < 18; ++f) c.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(c.shape->GetLiveCount(), 10u);
    for (uint32_t i = 0; i < c.shape->GetLiveCount(); ++i) EXPECT_LE(c.shape->GetParticle(i).age, 1.0f);
}

TEST_F(ImportedTest, PaletteOneGivesOnlyPureRedGreenOrBlue)
{
    HandSystem s(6000.0f, 100);
    s.shapeDef->m_uiPalette = 1;
    s.shape->Step(1.0f / 60.0f);
    ASSERT_EQ(s.shape->GetLiveCount(), 100u);
    bool abSeen[3] = {false, false, false};
    for (uint32_t i = 0; i < 100; ++i) {
        const uint32_t c = s.shape->GetParticle(i).colour;
        ASSERT_TRUE(c == 0xFFFF0000u || c == 0xFF00FF00u || c == 0xFF0000FFu) << std::hex << c;
        abSeen[c == 0xFFFF0000u ? 0 : c == 0xFF00FF00u ? 1 : 2] = true;
    }
    EXPECT_TRUE(abSeen[0] && abSeen[1] && abSeen[2]);
    // Palette 0: white.
    HandSystem w(600.0f, 10);
    w.shape->Step(1.0f / 60.0f);
    EXPECT_EQ(w.shape->GetParticle(0).colour, 0xFFFFFFFFu);
}

TEST_F(ImportedTest, TheFirstFieldGroupActsBeforeTheSecond)
{
    // A push of 1 unit a second along x (kind 1) and a drag with M x dt = 1 (kind 3).
    for (int iDragFirst = 0; iDragFirst < 2; ++iDragFirst) {
        SCOPED_TRACE(iDragFirst);
        HandSystem s(60.0f, 10);
        VnTNodeRef<VnSgMayaParticleFieldNode> push(new VnSgMayaParticleFieldNode());
        push->m_uiKind = 1;
        push->m_fMagnitude = 60.0f;
        push->m_vDirection = VnVector4(1, 0, 0, 0);
        VnTNodeRef<VnSgMayaParticleFieldNode> drag(new VnSgMayaParticleFieldNode());
        drag->m_uiKind = 3;
        drag->m_fMagnitude = 60.0f;
        drag->m_uiOptions = 1; // the first group
        if (iDragFirst) {
            s.shape->AddField(drag);
            s.shape->AddField(push);
        } else {
            s.shape->AddField(push);
            s.shape->AddField(drag);
        }
        s.shape->Step(1.0f / 60.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        // The drag stops the particle dead, then the push gives it 1 along x.
        const VnVector4& v = s.shape->GetParticle(0).velocity;
        EXPECT_FLOAT_EQ(v.x, 1.0f);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        EXPECT_FLOAT_EQ(v.z, 0.0f);
    }
}

TEST_F(ImportedTest, TheRateTrackHoldsItsLastValueUnlessItLoops)
{
    const float afTimes[3] = {2.0f, 0.0f, 2.0f};    // duration, then the key times
    const float afValues[3] = {0.0f, 10.0f, 30.0f}; // current, then the key values
    std::unique_ptr<VnAttributeTrack, void (*)(VnAttributeTrack*)> track(
        VnAttributeTrack::CreateKeyed("rate", 7, 2.0f, 2, afTimes + 1, afValues + 1, false),
        [](VnAttributeTrack* p) { VnAttributeTrack::FreeList(p); });
    ASSERT_NE(track, nullptr);
    VnMayaTrackPlayer once;
    once.pTrack = track.get();
    ASSERT_TRUE(once.Advance(1.0f));
    EXPECT_FLOAT_EQ(once.fValue, 20.0f);
    once.Advance(1.5f); // 2.5 s: past the end, playback stops with the value it had
    EXPECT_FALSE(once.bPlaying);
    EXPECT_FLOAT_EQ(once.fValue, 20.0f);
    once.Advance(1.0f);
    EXPECT_FLOAT_EQ(once.fValue, 20.0f);
    VnMayaTrackPlayer looped;
    looped.pTrack = track.get();
    looped.bLoop = true;
    looped.Advance(2.5f); // wraps to 0.5 s
    EXPECT_TRUE(looped.bPlaying);
    EXPECT_FLOAT_EQ(looped.fValue, 15.0f);
    // No track: no value.
    VnMayaTrackPlayer none;
    EXPECT_FALSE(none.Advance(1.0f));
}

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
