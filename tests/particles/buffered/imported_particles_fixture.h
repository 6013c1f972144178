// What the imported particles' tests share: descriptions of the four headers, their bytes, and
// systems linked from them.
#pragma once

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

inline std::vector<uint8_t> BuildFile(const char* pcXml = kDescription)
{
    VnVpcWriter writer;
    std::string error;
    EXPECT_TRUE(writer.ReadDescription(pcXml, std::strlen(pcXml), "", error)) << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes, error)) << error;
    return bytes;
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The file offset of the header whose class id is this (the first one).
inline size_t HeaderAt(const std::vector<uint8_t>& b, const char* pcClass)
{
    for (size_t i = 288; i + 12 <= b.size(); i += 8)
        if (std::memcmp(b.data() + i + 8, pcClass, 4) == 0) return i;
    return 0;
}

inline void ExpectBytes(const std::vector<uint8_t>& file, size_t uiAt, const VnTestGoldenBytes& golden, size_t uiFrom,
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

// The emitter's world matrix (the one new particles are placed and aimed by).
inline void PlaceEmitter(VnSgTransformNode* pNode, const VnMatrix44& m)
{
    pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) = m;
}

// Turned a quarter about y (x to -z, z to x), stretched twice along its x, at (10, 0, 0).
const VnMatrix44 kTurned(VnVector4(0, 0, -2, 0), VnVector4(0, 1, 0, 0), VnVector4(1, 0, 0, 0), VnVector4(10, 0, 0, 1));

inline float Len(const VnVector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline float Dot(const VnVector4& a, const VnVector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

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

// A clock the test pauses and resumes.
struct PausedClock : VnTestClock
{
    bool IsPaused() const override { return m_bPaused; }
    bool m_bPaused = false;
};
