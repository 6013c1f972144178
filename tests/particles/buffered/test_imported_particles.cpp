// Imported particle systems: the four headers as the node-file writer lays
// them out from a description (checked against bytes typed from the layout
// page), read back into definitions, linked into a system, refused when
// damaged; and the particle shapes' simulation: spawning, the ring's limit,
// palettes, fields in their groups and the rate track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "buffered_fixture.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttributeTrack.h"
#include "imported_fixture.h"
#include "particles/buffered/imported/VnMayaParticleNodes.h"
#include "platform/binary/VnBinaryNodeFile.h"
#include "platform/files/VnDefFileNode.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/debugdraw/VnPrimManager.h"
#include "tests/support/engine/VnTestClock.h"
#include "tests/support/engine/VnTestLinkFile.h"
#include "tests/support/engine/VnTestOpenPrims.h"
#include "tests/support/engine/VnTestStoredEngineBits.h"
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
        return VnTestLinkFile(std::move(file), "fire");
    }
    VnNodeBase* Definition(VnDefFileNode* pFile, const char* pcName)
    {
        for (const VnNodeRef& ref : pFile->GetDefinitions())
            if (ref && std::strcmp(ref->GetNameOrNoName(), pcName) == 0) return ref.Get();
        return nullptr;
    }
    // An instance "Fire" of the system definition, its nodes linked, kept for the test: null (with a failure)
    // when none is made.
    VnSgMayaParticleSystemNode* Instantiate(VnDefMayaParticleSystemNode* pSystemDef)
    {
        VnTNodeRef<VnSgNode> root;
        EXPECT_EQ(pSystemDef->CreateInstance(root, 0, "Fire", nullptr, 1), 1);
        if (!root) return nullptr;
        m_nodes.emplace_back(root.Get());
        auto* pSystem = dynamic_cast<VnSgMayaParticleSystemNode*>(root.Get());
        EXPECT_NE(pSystem, nullptr);
        return pSystem;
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
    VnSgMayaParticleSystemNode* pSystem = Instantiate(pSystemDef);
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
    for (VnSgNode* p = pSystem->GetFirstChild(); p; p = p->GetNextSibling()) m_nodes.emplace_back(p);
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
        {"infinite last matrix value", uiShape + 172, 0x7F800000u},
        {"negative longest life", uiShape + 196, 0xBF800000u},
        {"NaN largest size", uiShape + 256, 0x7FC00000u},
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

// Each header limit is taken at its very edge: an emitter rate of 0 (a rate track may raise it), volume shape 2,
// field kind 5, lives of 0, palette 5, 64 names and a curve of 256 keys all load, and reach the header.
TEST_F(ImportedTest, EveryHeaderLimitIsTakenAtItsEdge)
{
    const std::vector<uint8_t> good = BuildFile();
    const size_t uiShape = HeaderAt(good, "MPAH");
    const size_t uiEmitter = HeaderAt(good, "MEMH");
    const size_t uiField = HeaderAt(good, "MPFH");
    struct Edge
    {
        const char* pcWhat;
        size_t uiAt;
        uint32_t uiValue;
    };
    const Edge aEdges[] = {
        {"rate 0", uiEmitter + 280, 0},        {"volume shape 2", uiEmitter + 276, 2},
        {"field kind 5", uiField + 176, 5},    {"field kind 1", uiField + 176, 1},
        {"shortest life 0", uiShape + 192, 0}, {"longest life 0", uiShape + 196, 0},
        {"palette 5", uiShape + 204, 5},
    };
    for (const Edge& e : aEdges) {
        SCOPED_TRACE(e.pcWhat);
        std::vector<uint8_t> edge = good;
        std::memcpy(edge.data() + e.uiAt, &e.uiValue, 4);
        VnBinaryNodeFile::Result result{};
        std::unique_ptr<VnBinaryNodeFile> file = Decode(edge, result);
        EXPECT_EQ(result, VnBinaryNodeFile::VN_BNF_LOADED) << file->GetError();
    }

    // 64 names "N0" .. "N63", and an alpha curve of 256 keys at k / 256 of the life falling from 255 to 0.
    std::string xml = kDescription;
    const auto replace = [&xml](const std::string& from, const std::string& to) {
        const size_t at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        xml.replace(at, from.size(), to);
    };
    std::string names;
    for (int i = 0; i < 64; ++i) names += "<Text>N" + std::to_string(i) + "</Text>";
    replace("<Word>16 0 0 1</Word>", "<Word>16 0 0 64</Word>");
    replace("<Text>Flames</Text></Block>", names + "</Block>");
    std::string keys;
    for (int k = 0; k < 256; ++k) {
        char acTime[16];
        std::snprintf(acTime, sizeof(acTime), "%.8f", k / 256.0); // exact in 8 places
        keys += "<Float>" + std::string(acTime) + "</Float><Word>" + std::to_string(255 - k) + "</Word>";
    }
    replace("<Word>2 1</Word><Float>0 1</Float><Float>0</Float><Word>255</Word><Float>1</Float><Word>0</Word>",
            "<Word>256 1</Word><Float>0 1</Float>" + keys);
    VnBinaryNodeFile::Result result{};
    std::unique_ptr<VnBinaryNodeFile> file = Decode(BuildFile(xml.c_str()), result);
    ASSERT_EQ(result, VnBinaryNodeFile::VN_BNF_LOADED) << file->GetError();
    auto* pHeader = dynamic_cast<VnDefMayaParticleHeader*>(file->GetChunks()[1].m_pHeader.get());
    ASSERT_NE(pHeader, nullptr);
    ASSERT_EQ(pHeader->m_Names.size(), 64u);
    EXPECT_EQ(pHeader->m_Names[63], "N63");
    const VnMayaCurve& alpha = pHeader->m_aCurves[VN_MAYA_CURVE_ALPHA];
    ASSERT_EQ(alpha.times.size(), 256u);
    EXPECT_EQ(alpha.times[255], 0.99609375f);
    EXPECT_EQ(alpha.values[255], 0u);
}

// A damaged file whose system and field headers name extended bits the engine keeps for itself (in a list, queued
// or being deleted, singleton, never deleted): the definitions take the stored bits 0-4 only, the field besides the
// "transform changed" mark its header adds (bit 28), and bit 25 of the manager's list: 0x0200001F and 0x1200001F. The
// manager finds both by name, and both leave its list with the file. (Stored as they came, bits 11 and 25 hid them
// from the finds, bits 11 and 30 left them in the list after their file.)
TEST_F(ImportedTest, EngineBitsStoredInTheHeadersAreIgnored)
{
    VnManagerBase* pManager = VnMayaParticleManager::ms_pInstance;
    ASSERT_NE(pManager, nullptr);
    const int iListedBefore = VnTestListedDefinitions(*pManager);
    for (const VnTestStoredEngineBits& c : kVnTestStoredEngineBits) {
        SCOPED_TRACE(c.pcWhat);
        const std::string flags = "<ExtFlags>" + std::to_string(c.uiStored) + "</ExtFlags>";
        const std::string xml =
            "<VnNodeFile><Chunk><Header>VMSH</Header><Class>VMSD</Class><Name>Fire</Name>" + flags +
            "<Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix></Fields></Chunk>"
            "<Chunk><Header>MPFH</Header><Class>MPFD</Class><Name>Drag</Name><Parent>0</Parent>" +
            flags +
            "<Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>"
            "<Word>3</Word><Float>10 0 0</Float><Word>1</Word></Fields></Chunk></VnNodeFile>";
        VnTNodeRef<VnDefFileNode> file = Load(BuildFile(xml.c_str()));
        ASSERT_TRUE(file);
        VnNodeBase* pSystem = Definition(file, "Fire");
        VnNodeBase* pField = Definition(file, "Drag");
        ASSERT_NE(pSystem, nullptr);
        ASSERT_NE(pField, nullptr);
        EXPECT_EQ(pSystem->GetExtFlags(), 0x0200001Fu);
        EXPECT_EQ(pField->GetExtFlags(), 0x1200001Fu);
        EXPECT_EQ(VnTestListedDefinitions(*pManager), iListedBefore + 2);
        for (VnNodeBase* p : {pSystem, pField}) {
            VnNodeRef found;
            EXPECT_EQ(pManager->FindDefNodeByName(found, p->GetNameOrNoName()), 1) << p->GetNameOrNoName();
            EXPECT_EQ(found.Get(), p);
        }
        file->Cleanup();
        file = nullptr;
        m_app->GetDeleteQueue()->Flush(-1);
        EXPECT_EQ(VnTestListedDefinitions(*pManager), iListedBefore);
    }
}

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

// A frame of rate 0 drops the fraction carried: 30 a second at 60 frames a second carries 0.5 from the first frame;
// after a frame at rate 0 the next frame has 0.5 again (none), the one after 1 (the first particle).
TEST_F(ImportedTest, AFrameOfNoRateDropsTheFractionCarried)
{
    HandSystem s(30.0f, 10);
    const float afRate[4] = {30.0f, 0.0f, 30.0f, 30.0f};
    const uint32_t auiLive[4] = {0, 0, 0, 1};
    for (uint32_t f = 0; f < 4; ++f) {
        s.emitter->m_fRate = afRate[f];
        s.shape->Step(1.0f / 60.0f);
        EXPECT_EQ(s.shape->GetLiveCount(), auiLive[f]) << "frame " << f;
    }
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

// Palettes 2 to 5 give only their own colours and, over 100 particles, each
// of them; a number past the last (kept out by the header check) draws white.
TEST_F(ImportedTest, EachPaletteGivesOnlyItsOwnColours)
{
    const struct
    {
        uint32_t uiPalette;
        std::vector<uint32_t> colours;
    } rows[] = {
        {2, {0xFFFFE600u, 0xFFFF8500u, 0xFFFF2600u}},
        {3, {0xFFFF00FFu, 0xFFBD00FFu, 0xFF4B87FFu}},
        {4, {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u}},
        {5, {0xFFFF0000u, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FF00u, 0xFF6600CCu, 0xFFFF6600u, 0xFF007AF5u}},
        {6, {0xFFFFFFFFu}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.uiPalette);
        HandSystem s(6000.0f, 100);
        s.shapeDef->m_uiPalette = r.uiPalette;
        s.shape->Step(1.0f / 60.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 100u);
        std::vector<bool> seen(r.colours.size(), false);
        for (uint32_t i = 0; i < 100; ++i) {
            const uint32_t c = s.shape->GetParticle(i).colour;
            const auto it = std::find(r.colours.begin(), r.colours.end(), c);
            ASSERT_NE(it, r.colours.end()) << std::hex << c;
            seen[static_cast<size_t>(it - r.colours.begin())] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(r.colours.size()));
    }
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
    // Exactly at the end (2 s) the last key's value, still playing, looped or not; a loop wraps only past it.
    for (const bool bLoop : {false, true}) {
        VnMayaTrackPlayer exact;
        exact.pTrack = track.get();
        exact.bLoop = bLoop;
        exact.Advance(2.0f);
        EXPECT_TRUE(exact.bPlaying) << bLoop;
        EXPECT_EQ(exact.fValue, 30.0f) << bLoop;
    }
    // No track: no value.
    VnMayaTrackPlayer none;
    EXPECT_FALSE(none.Advance(1.0f));
    // Three keys (0 s: 0, 1 s: 10, 3 s: 50), looped over 3 s: the player steps to the key pair around the time,
    // forwards and, after the wrap, back again.
    const float afTimes3[3] = {0.0f, 1.0f, 3.0f};
    const float afValues3[3] = {0.0f, 10.0f, 50.0f};
    std::unique_ptr<VnAttributeTrack, void (*)(VnAttributeTrack*)> track3(
        VnAttributeTrack::CreateKeyed("rate", 7, 3.0f, 3, afTimes3, afValues3, false),
        [](VnAttributeTrack* p) { VnAttributeTrack::FreeList(p); });
    ASSERT_NE(track3, nullptr);
    VnMayaTrackPlayer three;
    three.pTrack = track3.get();
    three.bLoop = true;
    const struct
    {
        float fDt;
        float fValue;
    } steps[] = {
        {0.5f, 5.0f},  // 0.5 s: halfway from 0 to 10
        {1.0f, 20.0f}, // 1.5 s: a quarter of the way from 10 to 50
        {1.0f, 40.0f}, // 2.5 s
        {1.0f, 5.0f},  // 3.5 s wraps to 0.5 s
    };
    for (const auto& st : steps) {
        ASSERT_TRUE(three.Advance(st.fDt));
        EXPECT_FLOAT_EQ(three.fValue, st.fValue) << three.fTime;
    }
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

TEST_F(ImportedTest, EveryHeaderValueReachesItsDefinition)
{
    // Each value distinct, so that a value read from its neighbour's place shows.
    const char* const pcXml = R"(<VnNodeFile>
  <Chunk><Header>VMSH</Header><Class>VMSD</Class><Name>Fire</Name>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix></Fields></Chunk>
  <Chunk><Header>MPAH</Header><Class>MPAD</Class><Name>Flames</Name><Parent>0</Parent>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>
      <Float>0.125 0.25 0.375 0.5</Float><Float>1.5 2.5</Float><Word>12 3</Word><Float>15 1.25 0.75</Float>
      <Word>24 1 0 0</Word><Float>5 6 7 8</Float><Float>0.625 0.875</Float><Int>-1</Int></Fields>
    <Block><Slot>292</Slot><Word>2 3</Word><Float>0.5 2.5</Float><Float>0 0.25 1 0.75</Float></Block></Chunk>
  <Chunk><Header>MEMH</Header><Class>MEMD</Class><Name>Spout</Name><Parent>0</Parent>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>
      <Float>0.5 0 2</Float><At>208</At><Float>-1 -2 -3 0  1 2 3 0</Float><At>272</At><Word>4 2</Word>
      <Float>30 1.5 2.5 0.25 3.5 99 4.5 5.5 6.5 7.5 8.5 99 99 0.125 0.375</Float></Fields></Chunk>
  <Chunk><Header>MPFH</Header><Class>MPFD</Class><Name>Wind</Name><Parent>0</Parent>
    <Fields><Word>2</Word><Int>-1</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</Matrix>
      <Word>2</Word><Float>10 1.5 6</Float><Word>1</Word><At>208</At><Float>0 0 -1</Float></Fields></Chunk>
</VnNodeFile>)";
    VnTNodeRef<VnDefFileNode> file = Load(BuildFile(pcXml));
    ASSERT_TRUE(file);
    auto* pShape = dynamic_cast<VnDefMayaParticleNode*>(Definition(file, "Flames"));
    auto* pEmitter = dynamic_cast<VnDefMayaEmitterNode*>(Definition(file, "Spout"));
    auto* pField = dynamic_cast<VnDefMayaParticleFieldNode*>(Definition(file, "Wind"));
    ASSERT_NE(pShape, nullptr);
    ASSERT_NE(pEmitter, nullptr);
    ASSERT_NE(pField, nullptr);

    const struct
    {
        const char* pcWhat;
        float fGot, fWant;
    } aFloats[] = {
        {"shape colour red", pShape->m_vColour.x, 0.125f},
        {"shape colour alpha", pShape->m_vColour.w, 0.5f},
        {"life minimum", pShape->m_fLifeMin, 1.5f},
        {"life maximum", pShape->m_fLifeMax, 2.5f},
        {"rotation offset", pShape->m_fRotationOffset, 15.0f},
        {"width scale", pShape->m_fWidthScale, 1.25f},
        {"height scale", pShape->m_fHeightScale, 0.75f},
        {"start angle minimum", pShape->m_fStartAngleMin, 5.0f},
        {"start angle maximum", pShape->m_fStartAngleMax, 6.0f},
        {"rotation speed minimum", pShape->m_fRotationSpeedMin, 7.0f},
        {"rotation speed maximum", pShape->m_fRotationSpeedMax, 8.0f},
        {"size minimum", pShape->m_fSizeMin, 0.625f},
        {"size maximum", pShape->m_fSizeMax, 0.875f},
        {"width curve minimum", pShape->m_aCurves[VN_MAYA_CURVE_WIDTH].fMin, 0.5f},
        {"width curve maximum", pShape->m_aCurves[VN_MAYA_CURVE_WIDTH].fMax, 2.5f},
        {"width curve half way", pShape->m_aCurves[VN_MAYA_CURVE_WIDTH].Scalar(0.5f), 0.5f},
        {"emitter direction x", pEmitter->m_vDirection.x, 0.5f},
        {"emitter direction z", pEmitter->m_vDirection.z, 2.0f},
        {"first box minimum y", pEmitter->m_aBoxes[0].y, -2.0f},
        {"first box maximum z", pEmitter->m_aBoxes[1].z, 3.0f},
        {"rate", pEmitter->rate, 30.0f},
        {"speed minimum", pEmitter->m_fSpeedMin, 1.5f},
        {"speed maximum", pEmitter->m_fSpeedMax, 2.5f},
        {"spread", pEmitter->m_fSpread, 0.25f},
        {"around-axis speed", pEmitter->m_fAroundAxis, 3.5f},
        {"away-from-centre speed", pEmitter->m_fAwayFromCentre, 4.5f},
        {"along-axis speed", pEmitter->m_fAlongAxis, 5.5f},
        {"away-from-axis speed", pEmitter->m_fAwayFromAxis, 6.5f},
        {"random-direction speed", pEmitter->m_fRandomDirection, 7.5f},
        {"directional speed", pEmitter->m_fDirectionalSpeed, 8.5f},
        {"U scroll", pEmitter->m_fScrollU, 0.125f},
        {"V scroll", pEmitter->m_fScrollV, 0.375f},
        {"field magnitude", pField->m_fMagnitude, 10.0f},
        {"field attenuation", pField->m_fAttenuation, 1.5f},
        {"field maximum distance", pField->m_fMaxDistance, 6.0f},
        {"field direction z", pField->m_vDirection.z, -1.0f},
    };
    for (const auto& f : aFloats) EXPECT_EQ(f.fGot, f.fWant) << f.pcWhat;
    EXPECT_EQ(pShape->m_uiCapacity, 12u);
    EXPECT_EQ(pShape->m_uiPalette, 3u);
    EXPECT_EQ(pShape->m_uiDrawFlags, 24u);
    EXPECT_EQ(pShape->m_uiFaceVelocity, 1u);
    EXPECT_TRUE(pShape->m_aCurves[VN_MAYA_CURVE_WIDTH].bPresent);
    EXPECT_FALSE(pShape->m_aCurves[VN_MAYA_CURVE_HEIGHT].bPresent);
    EXPECT_EQ(pEmitter->m_uiKind, static_cast<uint32_t>(VN_MAYA_EMIT_VOLUME));
    EXPECT_EQ(pEmitter->m_uiVolumeShape, 2u);
    EXPECT_EQ(pEmitter->LoopBlindDataAnims, 0u);
    EXPECT_EQ(pField->m_uiKind, 2u);
    EXPECT_EQ(pField->m_uiOptions, 1u);

    // The field instance takes its values from the definition.
    VnTNodeRef<VnSgNode> out;
    ASSERT_EQ(pField->CreateInstance(out, 0, "Wind", nullptr, 0), 1);
    auto* pFieldNode = dynamic_cast<VnSgMayaParticleFieldNode*>(out.Get());
    ASSERT_NE(pFieldNode, nullptr);
    EXPECT_EQ(pFieldNode->m_uiKind, 2u);
    EXPECT_EQ(pFieldNode->m_fMagnitude, 10.0f);
    EXPECT_EQ(pFieldNode->m_fAttenuation, 1.5f);
    EXPECT_EQ(pFieldNode->m_fMaxDistance, 6.0f);
    EXPECT_EQ(pFieldNode->m_uiOptions, 1u);
    EXPECT_EQ(pFieldNode->m_vDirection.z, -1.0f);
    EXPECT_EQ(pFieldNode->m_fMultiplier, 1.0f);
    file->Cleanup();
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

namespace
{
// The emitter's world matrix (the one new particles are placed and aimed by).
void PlaceEmitter(VnSgTransformNode* pNode, const VnMatrix44& m)
{
    pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = m;
}

// Turned a quarter about y (x to -z, z to x), stretched twice along its x, at (10, 0, 0).
const VnMatrix44 kTurned(VnVector4(0, 0, -2, 0), VnVector4(0, 1, 0, 0), VnVector4(1, 0, 0, 0), VnVector4(10, 0, 0, 1));

float Len(const VnVector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const VnVector4& a, const VnVector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
} // namespace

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

TEST_F(ImportedTest, VolumeEmittersPlaceWithinTheirShapeAndMixTheirSpeeds)
{
    // One speed term at a time; the emitter at (5, 0, 0), not turned.
    enum Term
    {
        AWAY,
        ALONG,
        DIRECTIONAL,
        AROUND,
        RANDOM,
        AWAY_FROM_AXIS
    };
    const struct
    {
        const char* pcWhat;
        uint32_t uiShape;
        Term term;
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
        switch (row.term) {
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
            switch (row.term) {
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

TEST_F(ImportedTest, NewParticlesTakeTheirSizeTurnAndLifeFromTheShape)
{
    // Fixed values: size 2 (width 6, height 1), start angle 10 + offset 20
    // degrees, turning 90 degrees a second, four seconds of life.
    {
        HandSystem s(1.0f, 10, 4.0f);
        VnDefMayaParticleNode& d = *s.shapeDef;
        d.m_fSizeMin = d.m_fSizeMax = 2.0f;
        d.m_fWidthScale = 3.0f;
        d.m_fHeightScale = 0.5f;
        d.m_fStartAngleMin = d.m_fStartAngleMax = 10.0f;
        d.m_fRotationOffset = 20.0f;
        d.m_fRotationSpeedMin = d.m_fRotationSpeedMax = 90.0f;
        s.shape->Step(0.5f); // the accumulator reaches 0.5: nothing yet
        ASSERT_EQ(s.shape->GetLiveCount(), 0u);
        s.shape->Step(0.5f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        const VnMayaParticle& p = s.shape->GetParticle(0);
        EXPECT_FLOAT_EQ(p.baseSize, 2.0f);
        EXPECT_FLOAT_EQ(p.width, 6.0f);
        EXPECT_FLOAT_EQ(p.height, 1.0f);
        EXPECT_FLOAT_EQ(p.rotationSpeed, 1.5707963f);
        EXPECT_FLOAT_EQ(p.ageRate, 0.25f);
        EXPECT_EQ(p.age, 0.0f);
        // Spawned in this frame and turned in it: 30 + 45 degrees.
        EXPECT_NEAR(p.angle, 1.3089969f, 1e-5f);
        s.emitter->m_bStopping = 1;
        s.shape->Step(1.0f); // 75 + 90 degrees, a quarter of the life
        EXPECT_NEAR(s.shape->GetParticle(0).angle, 2.8797933f, 1e-5f);
        EXPECT_FLOAT_EQ(s.shape->GetParticle(0).age, 0.25f);
        // Facing the velocity: the angle stays at the start angle.
        d.m_uiFaceVelocity = 1;
        s.shape->Step(1.0f);
        EXPECT_NEAR(s.shape->GetParticle(0).angle, 2.8797933f, 1e-5f);
    }
    // A lifetime of 0 lives one second.
    {
        HandSystem s(1.0f, 10, 0.0f);
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        EXPECT_EQ(s.shape->GetParticle(0).ageRate, 1.0f);
    }
    // Ranges: sizes 1 to 3, lives 2 to 6 s, start angles 0 to 90 degrees,
    // turning -90 to 90 a second: drawn over the whole range, both halves.
    {
        HandSystem s(200.0f, 200);
        VnDefMayaParticleNode& d = *s.shapeDef;
        d.m_fSizeMin = 1.0f;
        d.m_fSizeMax = 3.0f;
        d.m_fLifeMin = 2.0f;
        d.m_fLifeMax = 6.0f;
        d.m_fStartAngleMax = 90.0f;
        d.m_fRotationSpeedMin = -90.0f;
        d.m_fRotationSpeedMax = 90.0f;
        d.m_uiFaceVelocity = 1; // angles as drawn
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 200u);
        const struct
        {
            const char* pcWhat;
            float VnMayaParticle::*pField;
            float fLo, fMid, fHi;
        } aRanges[] = {
            {"size", &VnMayaParticle::baseSize, 1.0f, 2.0f, 3.0f},
            {"age rate", &VnMayaParticle::ageRate, 1.0f / 6.0f, 0.25f, 0.5f},
            {"start angle", &VnMayaParticle::angle, 0.0f, 0.7853982f, 1.5707964f},
            {"turning", &VnMayaParticle::rotationSpeed, -1.5707964f, 0.0f, 1.5707964f},
        };
        for (const auto& r : aRanges) {
            int iBelow = 0;
            int iAbove = 0;
            for (uint32_t i = 0; i < 200; ++i) {
                const float f = s.shape->GetParticle(i).*r.pField;
                ASSERT_GE(f, r.fLo - 1e-5f) << r.pcWhat;
                ASSERT_LE(f, r.fHi + 1e-5f) << r.pcWhat;
                (f < r.fMid ? iBelow : iAbove)++;
            }
            EXPECT_GT(iBelow, 20) << r.pcWhat;
            EXPECT_GT(iAbove, 20) << r.pcWhat;
        }
    }
}

TEST_F(ImportedTest, ParticlesMoveAgeAndDieOnlyPastTheirWholeLife)
{
    HandSystem s(1.0f, 4, 1.0f);
    s.emitterDef->m_fSpeedMin = s.emitterDef->m_fSpeedMax = 2.0f;
    s.shape->Step(1.0f);
    ASSERT_EQ(s.shape->GetLiveCount(), 1u);
    const VnVector4 p0 = s.shape->GetParticle(0).position;
    const VnVector4 v = s.shape->GetParticle(0).velocity;
    s.emitter->m_bStopping = 1;
    s.shape->Step(0.5f);
    ASSERT_EQ(s.shape->GetLiveCount(), 1u);
    const VnMayaParticle& p = s.shape->GetParticle(0);
    EXPECT_FLOAT_EQ(p.age, 0.5f);
    EXPECT_FLOAT_EQ(p.position.x, p0.x + 0.5f * v.x);
    EXPECT_FLOAT_EQ(p.position.y, p0.y + 0.5f * v.y);
    EXPECT_FLOAT_EQ(p.position.z, p0.z + 0.5f * v.z);
    s.shape->Step(0.5f); // age exactly 1: still alive
    ASSERT_EQ(s.shape->GetLiveCount(), 1u);
    EXPECT_FLOAT_EQ(s.shape->GetParticle(0).age, 1.0f);
    s.shape->Step(0.25f);
    EXPECT_EQ(s.shape->GetLiveCount(), 0u);

    // Of three born a frame apart, the oldest dies first and the others keep their order.
    HandSystem t(1.0f, 4, 2.5f);
    t.shape->Step(1.0f);
    t.shape->Step(1.0f);
    t.shape->Step(1.0f);
    ASSERT_EQ(t.shape->GetLiveCount(), 3u);
    t.emitter->m_bStopping = 1;
    t.shape->Step(0.5f); // ages 1.0, 0.6, 0.2 (lives of 2.5 s)
    ASSERT_EQ(t.shape->GetLiveCount(), 3u);
    t.shape->Step(0.5f);
    ASSERT_EQ(t.shape->GetLiveCount(), 2u);
    EXPECT_FLOAT_EQ(t.shape->GetParticle(0).age, 0.8f);
    EXPECT_FLOAT_EQ(t.shape->GetParticle(1).age, 0.4f);
}

TEST_F(ImportedTest, CurvesColourSizeAndTurnParticlesOverTheirLife)
{
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    HandSystem s(1.0f, 4, 2.0f);
    VnDefMayaParticleNode& d = *s.shapeDef;
    d.m_fSizeMin = d.m_fSizeMax = 2.0f;
    d.m_fRotationSpeedMin = d.m_fRotationSpeedMax = 90.0f; // an angle curve stops the turning
    // Width and height: 2 times a value from the curve's range, width 1 .. 3, height 0 .. 4.
    d.m_aCurves[VN_MAYA_CURVE_COLOUR] = {
        .bPresent = true, .times = {0.0f, 0.25f, 1.0f}, .values = {0x000000u, 0x0000FEu, 0xFE0000u}};
    d.m_aCurves[VN_MAYA_CURVE_ALPHA] = {.bPresent = true, .times = {0.0f, 1.0f}, .values = {255u, 55u}};
    d.m_aCurves[VN_MAYA_CURVE_WIDTH] = {
        .bPresent = true, .fMin = 1.0f, .fMax = 3.0f, .times = {0.0f, 1.0f}, .values = {bits(0.0f), bits(1.0f)}};
    d.m_aCurves[VN_MAYA_CURVE_HEIGHT] = {
        .bPresent = true, .fMin = 0.0f, .fMax = 4.0f, .times = {0.0f, 1.0f}, .values = {bits(1.0f), bits(0.0f)}};
    d.m_aCurves[VN_MAYA_CURVE_ANGLE] = {.bPresent = true, .times = {0.0f, 1.0f}, .values = {bits(0.5f), bits(2.5f)}};

    const struct
    {
        const char* pcWhen;
        uint32_t uiColour; // alpha, red, green, blue
        float fWidth, fHeight, fAngle;
    } aMoments[] = {
        // 2 x (1 + 0 x 2) and 2 x (0 + 1 x 4).
        {"born at age 0", 0xFF000000u, 2.0f, 8.0f, 0.5f},
        // The colour a third of the way from its second key: red 0 + 254 / 3 = 85 (0x55), blue 254 - 254 / 3 = 169
        // (0xA9), alpha 155 (0x9B); 2 x (1 + 0.5 x 2) and 2 x (0 + 0.5 x 4).
        {"half its life", 0x9B5500A9u, 4.0f, 4.0f, 1.5f},
        {"the end of its life: the last keys", 0x37FE0000u, 6.0f, 0.0f, 2.5f},
    };
    for (const auto& m : aMoments) {
        SCOPED_TRACE(m.pcWhen);
        s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 1u);
        const VnMayaParticle& p = s.shape->GetParticle(0);
        EXPECT_EQ(p.colour, m.uiColour) << std::hex << p.colour;
        EXPECT_FLOAT_EQ(p.width, m.fWidth);
        EXPECT_FLOAT_EQ(p.height, m.fHeight);
        EXPECT_FLOAT_EQ(p.angle, m.fAngle);
        s.emitter->m_bStopping = 1; // no particle after the first
    }
}

TEST_F(ImportedTest, TheAlphaMultiplierScalesTheCurvesAlphaAndHoldsItTo255)
{
    const struct
    {
        float fMul;
        uint32_t uiAlpha;
    } aRows[] = {{1.0f, 200u}, {0.5f, 100u}, {2.0f, 255u}, {0.0f, 0u}};
    for (const auto& row : aRows) {
        SCOPED_TRACE(row.fMul);
        HandSystem s(1.0f, 4);
        VnMayaCurve& alpha = s.shapeDef->m_aCurves[VN_MAYA_CURVE_ALPHA];
        alpha.bPresent = true;
        alpha.times = {0.0f, 1.0f};
        alpha.values = {200u, 200u};
        s.shape->AlphaMul = row.fMul;
        s.shape->Step(1.0f);
        s.shape->Step(1.0f); // the curve gives 200 again each frame
        ASSERT_EQ(s.shape->GetLiveCount(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(s.shape->GetParticle(i).colour >> 24, row.uiAlpha);
            EXPECT_EQ(s.shape->GetParticle(i).colour & 0xFFFFFFu, 0xFFFFFFu);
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

TEST_F(ImportedTest, FieldsPushByTheirKind)
{
    // The field at (1, 0, 0), turned a quarter about y (its z along world x).
    const VnMatrix44 kField(VnVector4(0, 0, -1, 0), VnVector4(0, 1, 0, 0), VnVector4(1, 0, 0, 0),
                            VnVector4(1, 0, 0, 1));
    const struct
    {
        const char* pcWhat;
        uint32_t uiKind;
        float fMagnitude, fMultiplier, fAttenuation, fMaxDistance, fDt;
        VnVector4 direction, position, velocity, want;
    } aRows[] = {
        // Kind 1: dt x M x the direction, as given.
        {"acceleration", 1, 3, 0.5f, 0, 0, 0.5f, {0, 2, 0, 0}, {9, 9, 9, 0}, {1, 0, 0, 0}, {1, 1.5f, 0, 0}},
        // Kind 2: the direction turned by the field and made unit, x M x dt.
        {"directional", 2, 2, 1, 0, 0, 0.5f, {0, 0, 5, 0}, {9, 9, 9, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}},
        {"directional, 2 of 4 away, power 2",
         2,
         2,
         1,
         2,
         4,
         0.5f,
         {0, 0, 5, 0},
         {3, 0, 0, 0},
         {0, 0, 0, 0},
         {0.25f, 0, 0, 0}},
        {"directional, 1 of 4 away, power 1",
         2,
         2,
         1,
         1,
         4,
         0.5f,
         {0, 0, 5, 0},
         {1, 0, 1, 0},
         {0, 0, 0, 0},
         {0.75f, 0, 0, 0}},
        {"directional, past its reach", 2, 2, 1, 2, 4, 0.5f, {0, 0, 5, 0}, {6, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"directional, at the field", 2, 2, 1, 2, 4, 0.5f, {0, 0, 5, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        // Kind 3: drag, a share M x dt of the velocity.
        {"drag", 3, 1, 1, 0, 0, 0.25f, {0, 0, 0, 0}, {9, 9, 9, 0}, {4, -8, 2, 0}, {3, -6, 1.5f, 0}},
        {"drag with a multiplier", 3, 1, 2, 0, 0, 0.25f, {0, 0, 0, 0}, {9, 9, 9, 0}, {4, -8, 2, 0}, {2, -4, 1, 0}},
        // Kinds 4 and 5: outwards by M x attenuation x dt x r.r along r / |r|.
        {"radial", 4, 1, 1, 2, 0, 0.5f, {0, 0, 0, 0}, {4, 4, 0, 0}, {0, 0, 0, 0}, {15, 20, 0, 0}},
        {"radial, kind 5", 5, 1, 1, 2, 0, 0.5f, {0, 0, 0, 0}, {1, -2, 0, 0}, {1, 0, 0, 0}, {1, -4, 0, 0}},
        {"radial, inwards", 4, -1, 1, 1, 0, 1.0f, {0, 0, 0, 0}, {1, 0, 3, 0}, {0, 0, 0, 0}, {0, 0, -9, 0}},
        {"radial, at the field", 4, 1, 1, 2, 0, 0.5f, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}},
    };
    for (const auto& row : aRows) {
        SCOPED_TRACE(row.pcWhat);
        VnTNodeRef<VnSgMayaParticleFieldNode> field(new VnSgMayaParticleFieldNode());
        field->m_uiKind = row.uiKind;
        field->m_fMagnitude = row.fMagnitude;
        field->m_fMultiplier = row.fMultiplier;
        field->m_fAttenuation = row.fAttenuation;
        field->m_fMaxDistance = row.fMaxDistance;
        field->m_vDirection = row.direction;
        PlaceEmitter(field.Get(), kField);
        VnMayaParticle p[2];
        for (VnMayaParticle& q : p) {
            q.position = row.position;
            q.velocity = row.velocity;
        }
        field->Apply(p, 2, row.fDt);
        for (const VnMayaParticle& q : p) {
            EXPECT_NEAR(q.velocity.x, row.want.x, 1e-5f);
            EXPECT_NEAR(q.velocity.y, row.want.y, 1e-5f);
            EXPECT_NEAR(q.velocity.z, row.want.z, 1e-5f);
            EXPECT_EQ(q.position, row.position); // fields never move a particle
        }
    }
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

namespace
{
// Imported shapes drawn through the primitive manager, seen by a camera
// at a place along z, looking along +z (right x, up y).
class ImportedDrawTest : public ImportedTest
{
protected:
    void SetUp() override
    {
        ImportedTest::SetUp();
        m_pPrims = VnTestOpenPrims();
        ASSERT_NE(m_pPrims, nullptr);
        m_pPrims->BeginFrame();
    }
    void TearDown() override
    {
        VnCameraManager::GetInstance()->SetActiveCamera(nullptr);
        m_camera.Release();
        // The primitive manager opened here is on the application's lists: off them before the managers go.
        m_app->GetUpdateList().Free();
        m_app->GetFrameFlipList().Free();
        m_app->GetRenderList().Free();
        ImportedTest::TearDown();
    }
    void Camera(float z)
    {
        if (!m_camera) m_camera = new VnSgCameraNode();
        for (uint32_t b = 0; b < 2; ++b) {
            VnMatrix44& m = m_camera->GetWorldMatrixForWrite(b);
            m = VnMatrix44::MakeIdentity();
            m.vTran = VnVector4(0, 0, z, 1);
        }
        VnCameraManager::GetInstance()->SetActiveCamera(m_camera.Get());
    }
    struct Quad
    {
        VnVector4 corners[4];
        float uv[8];
        uint32_t colour;
        uint32_t uiList;
    };
    // The quads committed so far, in draw order (each checked for its six indices).
    std::vector<Quad> Quads() const
    {
        std::vector<Quad> out;
        for (const VnPrimCommand* c = m_pPrims->GetFirstCommand(); c; c = c->m_pNext)
            for (const VnPrimBatch* b = c->m_pFirstBatch; b; b = b->m_pNext)
                for (uint32_t q = 0; q < b->m_uiPrimitiveCount / 2; ++q) {
                    const VnPrimDataPosCol* h = c->m_pHolder;
                    const uint16_t* pi = h->m_pIndices + b->m_uiFirstIndex + 6 * q;
                    const uint16_t v = pi[0];
                    EXPECT_TRUE(pi[1] == v + 3 && pi[2] == v + 1 && pi[3] == v && pi[4] == v + 2 && pi[5] == v + 3);
                    Quad quad{};
                    for (int k = 0; k < 4; ++k) {
                        quad.corners[k] = h->m_pPositions[v + k];
                        quad.uv[2 * k] = h->m_apUvs[0][2 * (v + k)];
                        quad.uv[2 * k + 1] = h->m_apUvs[0][2 * (v + k) + 1];
                    }
                    quad.colour = h->m_pColours[v];
                    quad.uiList = c->GetListId();
                    out.push_back(quad);
                }
        return out;
    }
    // Three particles born a second apart at the origin, moving 1 a second
    // along z: at z 2, 1 and 0 (in ring order), 2 wide and 1 high.
    void ThreeInARow(HandSystem& s, const char* pcMaterial = "Sparks")
    {
        s.emitterDef->m_uiKind = VN_MAYA_EMIT_DIRECTIONAL;
        s.emitterDef->m_vDirection = VnVector4(0, 0, 1, 0);
        s.emitterDef->m_fSpeedMin = s.emitterDef->m_fSpeedMax = 1.0f;
        s.shapeDef->m_fWidthScale = 2.0f;
        if (pcMaterial) s.shapeDef->m_Material = Material(pcMaterial);
        for (int f = 0; f < 3; ++f) s.shape->Step(1.0f);
        ASSERT_EQ(s.shape->GetLiveCount(), 3u);
    }

    VnPrimManager* m_pPrims = nullptr;
    VnTNodeRef<VnSgCameraNode> m_camera;
};
} // namespace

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

namespace
{
// A clock the test pauses and resumes.
struct PausedClock : VnTestClock
{
    bool IsPaused() const override { return m_bPaused; }
    bool m_bPaused = false;
};
} // namespace

// The frame's updates step by the frame's time and hold everything while the
// clock is paused: no spawning, ageing, scrolling or rate track.
TEST_F(ImportedTest, UpdatesStepByTheFrameAndHoldWhileTheClockIsPaused)
{
    PausedClock clock;
    VnSeams::SetTime(&clock);
    m_frame.m_fDelta = 0.5f;
    HandSystem s(4.0f, 10, 4.0f);
    s.emitterDef->m_fScrollU = 0.25f;
    s.shape->Update(); // 2 born
    s.emitter->Update();
    ASSERT_EQ(s.shape->GetLiveCount(), 2u);
    EXPECT_FLOAT_EQ(s.shape->m_fScrollU, 0.125f);
    EXPECT_FLOAT_EQ(s.emitter->m_fTime, 0.5f);
    clock.m_bPaused = true;
    for (int f = 0; f < 3; ++f) {
        s.shape->Update();
        s.emitter->Update();
    }
    EXPECT_EQ(s.shape->GetLiveCount(), 2u);
    EXPECT_EQ(s.shape->GetParticle(0).age, 0.0f);
    EXPECT_FLOAT_EQ(s.shape->m_fScrollU, 0.125f);
    EXPECT_FLOAT_EQ(s.emitter->m_fTime, 0.5f);
    clock.m_bPaused = false;
    s.shape->Update(); // 2 more; the first two a eighth of their life on
    ASSERT_EQ(s.shape->GetLiveCount(), 4u);
    EXPECT_FLOAT_EQ(s.shape->GetParticle(0).age, 0.125f);
}
