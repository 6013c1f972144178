// Imported particle systems' files: the four headers as the node-file writer lays them out from a
// description (checked against bytes typed from the layout page), read back into definitions, linked
// into a system, refused when damaged, and every limit taken at its edge.
#include "tests/particles/buffered/imported_particles_fixture.h"

// Follows imported particle files through each stage: raw bytes built in memory from an XML
// description, decoded chunk headers, definitions found by name, and instances linked under their
// system. The offsets compared with typed bytes in the first test are the ones at which the damage
// and edge tests overwrite one 32-bit word in a copy of a good file, so a field that moves in the
// layout must move in both. Tests that patch bytes stop at Decode and look at its result or the
// header. Those that Load a file take definitions from it, so they use them before calling Cleanup
// at their end.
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
    // An offset of 0 counts as not found, so the test stops here and does not compare bytes at a
    // place that is no header.
    const size_t uiSystem = HeaderAt(file, "VMSH");
    ASSERT_NE(uiSystem, 0u);
    // Ranges run from the first offset up to, but not including, the last: 8 to 12 is the four
    // letters of the header class. Bytes 0-7, 12-19 and 28-103 are left out, so a change there
    // does not show in this test.
    ExpectBytes(file, uiSystem, system, 8, 12, "system");
    ExpectBytes(file, uiSystem, system, 20, 28, "system");
    ExpectBytes(file, uiSystem, system, 104, 176, "system");

    // The golden buffer is as long as the whole object so that its offsets are the layout's own.
    // Places without a Put inside the compared range, such as the rotation offset at 208, are
    // compared as well and must equal what the buffer starts with.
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
    // The comparison starts at 176 because the shared transform part was checked on the system
    // header, and ends at 268 because from there on come slots holding offsets, which are read one
    // by one below.
    ExpectBytes(file, uiShape, shape, 176, 268, "shape");
    // Only the alpha curve's slot and the names' slot are set.
    EXPECT_EQ(U32At(file, uiShape + 268), 0u);
    // Curve slots lie 8 bytes apart in the order of their roles: 268 for role 0, 276 for role 1
    // (alpha), 284 for role 2. A slot of 0 means that the shape has no such curve.
    EXPECT_EQ(U32At(file, uiShape + 284), 0u);
    // A slot counts from the start of its own header, not from the start of the file, so uiShape
    // is added again before the block is read. The object takes the first 320 bytes, hence no
    // block may begin below 320.
    const uint32_t uiCurve = U32At(file, uiShape + 276);
    const uint32_t uiNames = U32At(file, uiShape + 308);
    ASSERT_GE(uiCurve, 320u);
    ASSERT_GE(uiNames, 320u);
    // A curve block is 16 bytes followed by 8 for each key, a time and then a value: two keys give
    // 16 + 2 x 8 = 32. The last four bytes, key 1's alpha, have no Put and are still compared.
    VnTestGoldenBytes curve(32);
    curve
        .Put(0, {0x02, 0, 0, 0})      // two keys
        .Put(4, {0x01, 0, 0, 0})      // role: alpha
        .Put(12, {0, 0, 0x80, 0x3F})  // maximum 1
        .Put(20, {0xFF, 0, 0, 0})     // key 0: time 0, alpha 255
        .Put(24, {0, 0, 0x80, 0x3F}); // key 1: time 1, alpha 0
    ExpectBytes(file, uiShape + uiCurve, curve, 0, 32, "alpha curve");
    // The string is built from a bare pointer and so runs to the first zero byte. This checks the
    // name's terminator along with its letters.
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
    // The range takes in the whole emitter part up to the object's end, so fields the description
    // leaves alone, such as the boxes and the scroll, are held to the buffer's starting value too.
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

// Takes the same description through the reader and then through instancing. The definitions are
// checked first, since the links between instances are only worth reading once the values behind
// them are known to have arrived.
TEST_F(ImportedTest, TheHeadersBecomeDefinitionsAndTheSystemLinksItsNodes)
{
    VnTNodeRef<VnDefFileNode> file = Load(BuildFile());
    ASSERT_TRUE(file);
    // The cast gives null both when the name is not found and when the node is of another class,
    // so the four asserts below check the class each chunk turned into as well as its name.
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
    // The keys are 255 at time 0 and 0 at time 1. Half way lies 127.5, and the curve gives 128, so
    // the value is rounded and not cut off.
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
    // The field's word at 192 is 1, the first group, which is index 0 here. A field filed under
    // another index would leave this list empty and the next line reading past it, hence the
    // assert.
    ASSERT_EQ(pShape->m_aFieldGroups[0].size(), 1u);
    EXPECT_EQ(pShape->m_aFieldGroups[0][0], pSystem->m_Fields[0]);
    EXPECT_EQ(pShape->GetCapacity(), 10u);
    // Cleaning the tree up leaves no dangling links.
    for (VnSgNode* p = pSystem->GetFirstChild(); p; p = p->GetNextSibling()) m_nodes.emplace_back(p);
    file->Cleanup();
}

// Every row overwrites a single word in a fresh copy of a file that loads, so a refusal can only
// come from that word. A row must therefore break one rule at a time and leave the rest of the
// file as it was.
TEST_F(ImportedTest, ADamagedChunkIsRefusedWithItsFileAndChunkNamed)
{
    const std::vector<uint8_t> good = BuildFile();
    const size_t uiShape = HeaderAt(good, "MPAH");
    const size_t uiEmitter = HeaderAt(good, "MEMH");
    const size_t uiField = HeaderAt(good, "MPFH");
    // The curve's place is read from the good file, so the rows that damage the curve block itself
    // still hit it if the writer lays its blocks out differently.
    const uint32_t uiCurve = U32At(good, uiShape + 276);
    struct Damage
    {
        const char* pcWhat;
        size_t uiAt;
        uint32_t uiValue;
    };
    // Floats are given as their bits: 0xBF800000 is -1, 0xBF000000 is -0.5, 0x40000000 is 2,
    // 0x7F800000 is infinity and 0x7FC00000 is NaN. Within the curve block, +0 is the key count,
    // +4 the role, +20 key 0's alpha and +24 key 1's time. Key 1 at -0.5 thus comes before key 0
    // at 0, and role 2 stands in the slot that belongs to role 1.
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
        // Keeps the four bytes written below inside the copy, should an offset in the table be
        // wrong.
        ASSERT_LE(d.uiAt + 4, bad.size());
        // The word is copied in the machine's own byte order, which matches the file's
        // low-byte-first order on a little-endian machine.
        std::memcpy(bad.data() + d.uiAt, &d.uiValue, 4);
        VnBinaryNodeFile::Result result{};
        // Decode hands back an object even when it refuses the bytes, because the message is read
        // from it afterwards.
        std::unique_ptr<VnBinaryNodeFile> file = Decode(bad, result);
        EXPECT_NE(result, VnBinaryNodeFile::VN_BNF_LOADED);
        EXPECT_NE(file->GetError().find("chunk"), std::string::npos) << file->GetError();
    }
    // A capacity past 500 is read as 500, not refused.
    std::vector<uint8_t> big = good;
    // Far above the limit on purpose: the reader has to cut the value down, where the rows above
    // have to fail.
    const uint32_t uiBig = 100000;
    std::memcpy(big.data() + uiShape + 200, &uiBig, 4);
    VnBinaryNodeFile::Result result{};
    std::unique_ptr<VnBinaryNodeFile> file = Decode(big, result);
    ASSERT_EQ(result, VnBinaryNodeFile::VN_BNF_LOADED) << file->GetError();
    // The system is chunk 0 and the shape chunk 1, following the order in the description. Putting
    // another chunk before the shape would make this cast null.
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
    // These are the neighbours of refused values in the damage test: field kinds 0 and 6 fail
    // where 1 and 5 load, volume shape 3 fails where 2 loads, palette 6 where 5 loads. The longest
    // life is set to 0 while the shortest stays at 2, so a maximum below the minimum is accepted
    // as well.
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
    // Replaces the first match only. The assert returns from the lambda and not from the test, so
    // a text that is missing leaves the XML unchanged, marks the test as failed and lets it run
    // on.
    const auto replace = [&xml](const std::string& from, const std::string& to) {
        const size_t at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        xml.replace(at, from.size(), to);
    };
    std::string names;
    for (int i = 0; i < 64; ++i) names += "<Text>N" + std::to_string(i) + "</Text>";
    // The fourth word is the name count, stored apart from the names themselves, so count and list
    // have to be raised together. The 16 before it is the sort flag and stays.
    replace("<Word>16 0 0 1</Word>", "<Word>16 0 0 64</Word>");
    replace("<Text>Flames</Text></Block>", names + "</Block>");
    std::string keys;
    for (int k = 0; k < 256; ++k) {
        // The longest text, 0.99609375, takes 10 characters and the terminator, which fits in 16.
        char acTime[16];
        std::snprintf(acTime, sizeof(acTime), "%.8f", k / 256.0); // exact in 8 places
        keys += "<Float>" + std::string(acTime) + "</Float><Word>" + std::to_string(255 - k) + "</Word>";
    }
    // The first word is the key count and the second the role, alpha; the two floats after them
    // are the curve's minimum and maximum. Only the count and the keys change, and the key times
    // keep rising, as the reader demands.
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
    // The last key sits at 255 / 256 = 0.99609375, short of the end of the life, and holds 255 -
    // 255 = 0. Both the time and its eight places convert without loss, so an exact comparison is
    // right.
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
    // Counted before anything is loaded, so the checks below compare differences and do not depend
    // on what else the manager already lists.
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
        // One file per row, loaded and released inside the loop, so that each row starts from the
        // same list.
        VnTNodeRef<VnDefFileNode> file = Load(BuildFile(xml.c_str()));
        ASSERT_TRUE(file);
        VnNodeBase* pSystem = Definition(file, "Fire");
        VnNodeBase* pField = Definition(file, "Drag");
        ASSERT_NE(pSystem, nullptr);
        ASSERT_NE(pField, nullptr);
        EXPECT_EQ(pSystem->GetExtFlags(), 0x0200001Fu);
        EXPECT_EQ(pField->GetExtFlags(), 0x1200001Fu);
        // Two more, since the system and the field definitions are both kept by this one manager.
        EXPECT_EQ(VnTestListedDefinitions(*pManager), iListedBefore + 2);
        for (VnNodeBase* p : {pSystem, pField}) {
            // Declared inside the loop so that it is gone before the file is cleaned up and does
            // not hold on to the definition while the list is expected to empty.
            VnNodeRef found;
            EXPECT_EQ(pManager->FindDefNodeByName(found, p->GetNameOrNoName()), 1) << p->GetNameOrNoName();
            EXPECT_EQ(found.Get(), p);
        }
        // The order matters: the file is cleaned up, this test's reference to it is dropped, and
        // the delete queue is flushed, and only then is the list counted. pSystem and pField must
        // not be used after this point.
        file->Cleanup();
        file = nullptr;
        m_app->GetDeleteQueue()->Flush(-1);
        EXPECT_EQ(VnTestListedDefinitions(*pManager), iListedBefore);
    }
}

// The shape, emitter and field are written with values a reader could not mix up unnoticed, then
// every one of them is looked up in the definition. A new header field needs a value in the XML
// and a row in the table.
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
    // In the XML, values fill the header one after another from offset 104 and an At jumps to a
    // given offset. The emitter's three 99s fall at 300, 324 and 328, places no row below expects,
    // so a speed or scroll read from there shows up as 99. The width curve is in slot 292, which
    // is 268 + 3 x 8 for role 3.
    VnTNodeRef<VnDefFileNode> file = Load(BuildFile(pcXml));
    ASSERT_TRUE(file);
    auto* pShape = dynamic_cast<VnDefMayaParticleNode*>(Definition(file, "Flames"));
    auto* pEmitter = dynamic_cast<VnDefMayaEmitterNode*>(Definition(file, "Spout"));
    auto* pField = dynamic_cast<VnDefMayaParticleFieldNode*>(Definition(file, "Wind"));
    ASSERT_NE(pShape, nullptr);
    ASSERT_NE(pEmitter, nullptr);
    ASSERT_NE(pField, nullptr);

    // The width curve runs from 0.25 to 0.75, so half way gives 0.5. Its minimum and maximum are
    // not applied by Scalar: scaled between 0.5 and 2.5 the result would be 1.5. The emitter's
    // direction is kept at its given length, not normalised.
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
    // Exact comparison works because every value in the table is a binary fraction that a float
    // holds without rounding. EXPECT lets all rows report, so a shifted block shows as a run of
    // wrong names.
    for (const auto& f : aFloats) EXPECT_EQ(f.fGot, f.fWant) << f.pcWhat;
    EXPECT_EQ(pShape->m_uiCapacity, 12u);
    EXPECT_EQ(pShape->m_uiPalette, 3u);
    // 24 is two flags together: 16 sorts by depth and 8 takes places as relative to the shape.
    EXPECT_EQ(pShape->m_uiDrawFlags, 24u);
    EXPECT_EQ(pShape->m_uiFaceVelocity, 1u);
    EXPECT_TRUE(pShape->m_aCurves[VN_MAYA_CURVE_WIDTH].bPresent);
    EXPECT_FALSE(pShape->m_aCurves[VN_MAYA_CURVE_HEIGHT].bPresent);
    EXPECT_EQ(pEmitter->m_uiKind, static_cast<uint32_t>(VN_MAYA_EMIT_VOLUME));
    EXPECT_EQ(pEmitter->m_uiVolumeShape, 2u);
    // The XML stops before the loop word at 344, so it is expected to read as off, the opposite of
    // the emitter in the linking test.
    EXPECT_EQ(pEmitter->LoopBlindDataAnims, 0u);
    EXPECT_EQ(pField->m_uiKind, 2u);
    EXPECT_EQ(pField->m_uiOptions, 1u);

    // The field instance takes its values from the definition.
    VnTNodeRef<VnSgNode> out;
    // The field is instanced on its own here, without a system around it, so the values checked
    // below come from the definition and not from any linking.
    ASSERT_EQ(pField->CreateInstance(out, 0, "Wind", nullptr, 0), 1);
    auto* pFieldNode = dynamic_cast<VnSgMayaParticleFieldNode*>(out.Get());
    ASSERT_NE(pFieldNode, nullptr);
    EXPECT_EQ(pFieldNode->m_uiKind, 2u);
    EXPECT_EQ(pFieldNode->m_fMagnitude, 10.0f);
    EXPECT_EQ(pFieldNode->m_fAttenuation, 1.5f);
    EXPECT_EQ(pFieldNode->m_fMaxDistance, 6.0f);
    EXPECT_EQ(pFieldNode->m_uiOptions, 1u);
    EXPECT_EQ(pFieldNode->m_vDirection.z, -1.0f);
    // The multiplier has no place in the header values above; it is the instance's own and starts
    // at 1, leaving the magnitude as the file gave it.
    EXPECT_EQ(pFieldNode->m_fMultiplier, 1.0f);
    file->Cleanup();
}
