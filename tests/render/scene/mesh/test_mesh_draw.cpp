// Drawing a mesh's render command, checked by the device call log: what is
// bound when, which constants are sent, the bone palette, morph streams,
// scissor, empty batches, per-instance materials and the override passes.
#include <set>
#include <string>

#include "core/VnCoreTypes.h"
#include "core/object/VnApplicationBase.h"
#include "core/seams/VnMeshMaterialServices.h"
#include "core/seams/VnSeams.h"

#include "render/core/VnShaderProgram.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnRenderMaterialsTypes.h"
#include "render/materials/VnShaderCache.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "tests/render/scene/mesh/test_mesh_fixture.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/host/VnTestDeclarations.h"
#include "tests/support/host/VnTestShaderTexts.h"

namespace
{
using Args = std::vector<int64_t>;

// Entity with fixed answers, chosen so that a test can tell from the device log or the binder's
// log where a value came from. The fixture puts it in both frame entries.
class FakeEntity final : public VnMeshDrawEntity
{
public:
    void GetGlowColours(float afMul[4], float afAdd[4]) const override
    {
        // Powers of two, so the glow products and sums the override test expects as text are
        // exact: 2 x 0.5 gives 1 and 0.25 + 0.125 gives 0.375.
        for (int i = 0; i < 4; ++i) {
            afMul[i] = 2.0f;
            afAdd[i] = 0.125f;
        }
    }
    VnMaterialInstance* GetMaterialInstance(uint32_t uiSlot) override
    {
        return uiSlot == m_uiInstanceSlot ? m_pInstance : nullptr;
    }
    bool GetBoneMatrix(uint32_t uiBone, VnMatrix44& out) override
    {
        // Each element tells its bone and its place: bone 4 gives 400 to 415 row by row, and bone
        // 2 has 201 at row 0, column 1. A swapped bone or a transposed matrix therefore shows up
        // in the constants sent.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) out.At(r, c) = static_cast<float>(uiBone * 100 + r * 4 + c);
        return true;
    }
    // Until a test sets both fields no slot has an instance: even a batch whose slot is 0xFFFF
    // gets the null m_pInstance.
    uint32_t m_uiInstanceSlot = 0xFFFF;
    VnMaterialInstance* m_pInstance = nullptr;
};

// Records what drawing asks of materials; materials named in m_Refused refuse.
class FakeBinder final : public VnMeshMaterialBinder
{
public:
    int Apply(VnNodeBase* pMaterial, VnMeshDrawCommand&) override
    {
        m_Log += "apply " + Name(pMaterial) + ";";
        // The call is logged before the refusal, so a refused material still leaves its "apply"
        // entry. The 0 is what makes a draw with a refused override return 0.
        return m_Refused.count(pMaterial) ? 0 : 1;
    }
    int ApplyInstance(VnMaterialInstance*, VnMeshDrawCommand&) override
    {
        m_Log += "instance;";
        return 1;
    }
    OverrideKind GetOverrideKind(VnNodeBase* pMaterial) override
    {
        // Kinds go by node address here, not by name or type as with the real binder. A test has
        // to set the three pointers before it draws, or its material counts as plain.
        return pMaterial == m_pGlowAdd   ? Override_GlowAdd
               : pMaterial == m_pGlowSub ? Override_GlowSub
               : pMaterial == m_pShadow  ? Override_ToShadowMap
                                         : Override_Plain;
    }
    void GetGlowColours(VnNodeBase* pMaterial, float afMul[4], float afAdd[4]) override
    {
        // The glow add material gives back what SetGlowColours stored last; other materials answer
        // 0.5 and 0.25. Drawing can thus combine an entity's glow with a batch's own, and the two
        // sources stay distinguishable.
        const bool bOverride = pMaterial == m_pGlowAdd;
        for (int i = 0; i < 4; ++i) {
            afMul[i] = bOverride ? m_afGlowMul[i] : 0.5f;
            afAdd[i] = bOverride ? m_afGlowAdd[i] : 0.25f;
        }
    }
    void SetGlowColours(VnNodeBase*, const float afMul[4], const float afAdd[4]) override
    {
        for (int i = 0; i < 4; ++i) {
            m_afGlowMul[i] = afMul[i];
            m_afGlowAdd[i] = afAdd[i];
        }
        // The values are left out of the log; they become visible through the colours computed
        // from them later.
        m_Log += "glow;";
    }
    void SetColours(VnNodeBase*, const float afMul[4], const float afAdd[4]) override
    {
        // Just the first component of each colour is logged, which is enough because the colours
        // fed in have four equal components. std::to_string writes six decimals, hence "0.375000"
        // in the expected logs.
        m_Log += "colours " + std::to_string(afMul[0]) + " " + std::to_string(afAdd[0]) + ";";
    }
    void TakeAlphaTest(VnNodeBase*, VnNodeBase* pBatch) override { m_Log += "alpha " + Name(pBatch) + ";"; }
    void BindAlphaTexture(VnNodeBase* pBatch) override { m_Log += "texture " + Name(pBatch) + ";"; }

    static std::string Name(VnNodeBase* p) { return p ? p->GetNameOrNoName() : "null"; }
    std::string m_Log;
    // Compared by address; a material stays refused until it is taken out or the fixture, which
    // owns the binder, is destroyed.
    std::set<VnNodeBase*> m_Refused;
    VnNodeBase* m_pGlowAdd = nullptr;
    VnNodeBase* m_pGlowSub = nullptr;
    VnNodeBase* m_pShadow = nullptr;
    float m_afGlowMul[4] = {1, 1, 1, 1};
    float m_afGlowAdd[4] = {0, 0, 0, 0};
};

// Fixture that routes material calls to FakeBinder and gives drawing a material state whose frame
// entries lead to FakeEntity. Tests build a mesh, clear the device log, draw, and compare the
// calls logged since.
class VnMeshDrawTest : public VnMeshTest
{
protected:
    void SetUp() override
    {
        VnMeshTest::SetUp();
        VnGetMeshDeviceCache().Reset();
        VnSeams::SetMeshMaterials(&m_Binder);
        // Drawing picks one of the two entries by the lowest bit of the render index, so both need
        // the entity; with one filled in, the result would depend on the frame number.
        m_Entries[0].m_pEntity = &m_Entity;
        m_Entries[1].m_pEntity = &m_Entity;
        m_State.m_pEntries = m_Entries;
    }
    void TearDown() override
    {
        // The seam holds a plain pointer to a member of this fixture, so it has to be withdrawn
        // before the fixture is destroyed.
        VnSeams::RemoveMeshMaterials(&m_Binder);
        VnGetMeshDeviceCache().Reset();
        m_Materials.clear();
        VnMeshTest::TearDown();
    }
    VnNodeBase* Material(const char* pcName)
    {
        VnNodeRef material(new VnNodeBase());
        material->SetName(pcName);
        // This reference keeps the node alive after the local one ends. The plain pointer returned
        // is good until TearDown clears the list.
        m_Materials.push_back(material);
        return material.Get();
    }
    // A three-vertex triangle mesh whose one batch uses material "M".
    VnResEntity* Triangle(uint32_t uiBufferFlags = 0)
    {
        // One position, normal, texture and index stream. Interleaved, a vertex takes 16 + 16 + 8
        // = 40 bytes, the stride the binding test expects; with VN_MESH_BUFFERS_NO_INTERLEAVE the
        // three get buffers of their own.
        VnResEntity* pMesh = MakeMesh({{1, 1, 0, 1, 1, 0, 0}, 3, 3}, 0, uiBufferFlags);
        pMesh->m_Sections[0].m_Batches[0].m_Material = Material("M");
        EXPECT_EQ(pMesh->OnInit(), 1);
        return pMesh;
    }
    // A mesh of the shape, each stream in a buffer of its own, with one morph target; its one batch uses material
    // "M". Made and initialised; call with ASSERT_NO_FATAL_FAILURE.
    void OneMorphMesh(const VnTestMeshShape& rShape, VnResEntity*& rpMesh)
    {
        // The mesh comes back through a reference because ASSERT_EQ can only be used in a function
        // returning void. A failure here ends this function alone, so the caller needs its own
        // check to stop as well.
        rpMesh = MakeMesh(rShape, 0, VN_MESH_BUFFERS_NO_INTERLEAVE);
        rpMesh->m_uiMorphTargetCount = 1;
        rpMesh->m_Sections[0].m_Batches[0].m_Material = Material("M");
        ASSERT_EQ(rpMesh->OnInit(), 1);
    }
    VnMeshDrawCommand Command(VnResEntity* pMesh)
    {
        VnMeshDrawCommand command;
        command.m_pMesh = pMesh;
        // The command points at the fixture's state and does not copy it, so changes a test makes
        // to m_Entries after this call still reach the draw.
        command.m_pMaterialState = &m_State;
        return command;
    }
    std::vector<VnGpuCall> Calls(const char* pcName) const
    {
        // Copies the matching calls in the order they were made, so a result stays usable after
        // ClearCalls.
        std::vector<VnGpuCall> out;
        for (const VnGpuCall& rCall : m_pDevice->GetCalls())
            if (rCall.m_sName == pcName) out.push_back(rCall);
        return out;
    }

    FakeBinder m_Binder;
    FakeEntity m_Entity;
    VnMeshFrameEntry m_Entries[2];
    VnMeshMaterialState m_State;
    std::vector<VnNodeRef> m_Materials;
    // The recording device refuses draws without a declaration; only the call log matters here.
    VnTestLogCapture m_Quiet;
};

TEST_F(VnMeshDrawTest, TheSameMeshIsBoundOnce)
{
    VnResEntity* pMesh = Triangle();
    VnResEntity* pOther = Triangle();
    // Drops what creating the two meshes logged, so the counts below belong to the draw alone.
    m_pDevice->ClearCalls();
    VnMeshDrawCommand command = Command(pMesh);
    EXPECT_EQ(pMesh->Draw(command), 1);
    const VnGpuBuffer* pVertices = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0)->m_pBuffer;
    const VnGpuBuffer* pIndices = pMesh->GetBufferRecord(VN_STREAM_INDEX, 0)->m_pBuffer;
    ASSERT_EQ(Calls("SetStreamSource").size(), 1u);
    EXPECT_EQ(Calls("SetStreamSource")[0].m_Args, (Args{0, VnGpuRecordingDevice::Arg(pVertices), 0, 40}));
    ASSERT_EQ(Calls("SetIndices").size(), 1u);
    EXPECT_EQ(Calls("SetIndices")[0].m_Args, (Args{VnGpuRecordingDevice::Arg(pIndices)}));
    ASSERT_EQ(Calls("DrawIndexedPrimitive").size(), 1u);
    // Arguments in Direct3D 9 order: primitive type, base vertex, lowest index, vertex count,
    // first index, primitive count. One triangle has 3 vertices and 1 primitive.
    EXPECT_EQ(Calls("DrawIndexedPrimitive")[0].m_Args, (Args{VnGpuPrim_TriangleList, 0, 0, 3, 0, 1}));

    m_pDevice->ClearCalls();
    EXPECT_EQ(pMesh->Draw(command), 1);
    // The buffers are still bound from the first draw, so only the draw call itself is repeated.
    EXPECT_EQ(m_pDevice->CountCalls("SetStreamSource"), 0u);
    EXPECT_EQ(m_pDevice->CountCalls("SetIndices"), 0u);
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 1u);

    VnMeshDrawCommand other = Command(pOther);
    m_pDevice->ClearCalls();
    pOther->Draw(other);
    // The other mesh has the same shape but its own buffers, so what counts is which buffers are
    // bound, not whether the layouts agree.
    EXPECT_EQ(m_pDevice->CountCalls("SetStreamSource"), 1u);
    EXPECT_EQ(m_pDevice->CountCalls("SetIndices"), 1u);
}

TEST_F(VnMeshDrawTest, ConstantsAreSentOnlyWhenChangedAndInMergedRanges)
{
    VnResEntity* pMesh = Triangle();
    float afA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float afB[8] = {9, 10, 11, 12, 13, 14, 15, 16};
    float afWide[16] = {};
    // A record is first register, register count, values and next record. They are declared last
    // to first because each one stores the address of its successor. Registers 10-11 and 12-13
    // touch, so the two should leave as one call for 10 to 13.
    VnMeshConstantRecord second{12, 2, afB, nullptr};
    VnMeshConstantRecord first{10, 2, afA, &second};
    // Past the end of the register files: cut to what the kind has.
    afWide[0] = 42.0f;
    // Registers 254 to 257 are asked for, but the vertex file ends at 255, so two are sent.
    VnMeshConstantRecord edgeVertex{254, 4, afWide, nullptr};
    VnMeshConstantRecord outside{300, 1, afWide, nullptr};
    // Of 127 and 128 just 127 exists, so one register is sent. The record after it starts at 300,
    // wholly outside, and must produce no call.
    VnMeshConstantRecord edgePixel{127, 2, afWide, &outside};
    VnMeshConstantRecord colourPixel{31, 2, afA, &edgePixel};
    // The entry of the current frame carries vertex constants of its own besides those of the
    // command. Another entry would not be read in this draw.
    m_Entries[VnApplicationBase::GetRenderIndex() & 1].m_pVertex = &edgeVertex;
    VnMeshDrawCommand command = Command(pMesh);
    command.m_pVertexConstants = &first;
    command.m_pPixelConstants = &colourPixel;
    m_pDevice->ClearCalls();
    pMesh->Draw(command);
    std::vector<VnGpuCall> vertex = Calls("SetVertexShaderConstantF");
    ASSERT_EQ(vertex.size(), 2u);
    // The frame entry's range comes out ahead of the command's although its register number is
    // higher: ranges are not sorted by register.
    EXPECT_EQ(vertex[0].m_Args, (Args{254, 2}));
    EXPECT_EQ(vertex[0].m_Floats[0], 42.0f);
    EXPECT_EQ(vertex[1].m_Args, (Args{10, 4}));
    EXPECT_EQ(vertex[1].m_Floats, std::vector<float>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Pixel registers beyond the cache's file go to the device as they come,
    // before the cached ranges are flushed.
    std::vector<VnGpuCall> pixel = Calls("SetPixelShaderConstantF");
    ASSERT_EQ(pixel.size(), 2u);
    EXPECT_EQ(pixel[0].m_Args, (Args{127, 1}));
    EXPECT_EQ(pixel[1].m_Args, (Args{31, 2}));

    // The same values again: nothing cached is sent.
    m_pDevice->ClearCalls();
    pMesh->Draw(command);
    EXPECT_EQ(m_pDevice->CountCalls("SetVertexShaderConstantF"), 0u);
    pixel = Calls("SetPixelShaderConstantF");
    // Register 127 lies beyond the cached pixel registers, so there is no earlier value to compare
    // with and it is sent again on every draw; 31 and 32 are cached and stay quiet.
    ASSERT_EQ(pixel.size(), 1u);
    EXPECT_EQ(pixel[0].m_Args, (Args{127, 1}));
    // One register changes: only its record's range goes.
    afB[5] = 99.0f;
    m_pDevice->ClearCalls();
    pMesh->Draw(command);
    vertex = Calls("SetVertexShaderConstantF");
    ASSERT_EQ(vertex.size(), 1u);
    // afB[5] belongs to register 13, the second of the record at 12. The whole record goes, 12 and
    // 13, while the neighbouring record at 10 is no longer merged in because its values did not
    // change.
    EXPECT_EQ(vertex[0].m_Args, (Args{12, 2}));
}

TEST_F(VnMeshDrawTest, SeparateStreamsTakeTheirSlotsInKindOrder)
{
    // Two position streams (the second a morph target), then colour, uv, normal, blend index, blend weight.
    VnResEntity* pMesh = nullptr;
    ASSERT_NO_FATAL_FAILURE(OneMorphMesh({{2, 1, 1, 1, 1, 1, 1}, 3, 3}, pMesh));
    VnMeshDrawCommand command = Command(pMesh);
    // Two morph streams are requested. The remaining flag bits are set to check that drawing
    // leaves them alone when it writes the morph count back.
    command.m_uiFlags = 0x7000u | (2u << VN_DRAW_MORPH_SHIFT);
    command.m_auiMorphNumbers[0] = 0;
    command.m_auiMorphNumbers[1] = 1; // no such morph target: skipped
    m_pDevice->ClearCalls();
    pMesh->Draw(command);
    const std::vector<VnGpuCall> streams = Calls("SetStreamSource");
    const struct
    {
        // The position in this table is the device slot; the kind and the stream within that kind
        // name the buffer expected there. The base streams fill slots 0 to 5, and the morph
        // target, position stream 1, follows in slot 6.
        uint32_t m_uiKind, m_uiStream, m_uiStride;
    } aExpected[] = {{VN_STREAM_POSITION, 0, 16}, {VN_STREAM_COLOUR, 0, 4},      {VN_STREAM_UV, 0, 8},
                     {VN_STREAM_NORMAL, 0, 16},   {VN_STREAM_BLEND_INDEX, 0, 4}, {VN_STREAM_BLEND_WEIGHT, 0, 16},
                     {VN_STREAM_POSITION, 1, 16}};
    ASSERT_EQ(streams.size(), 7u);
    for (int64_t i = 0; i < 7; ++i) {
        const auto& e = aExpected[i];
        EXPECT_EQ(streams[i].m_Args,
                  (Args{i, VnGpuRecordingDevice::Arg(pMesh->GetBufferRecord(e.m_uiKind, e.m_uiStream)->m_pBuffer), 0,
                        e.m_uiStride}))
            << "slot " << i;
    }
    // Drawing changes the caller's command: the count drops from 2 to 1, the number of morph
    // streams really bound. A command that is reused carries the lowered count.
    EXPECT_EQ(command.m_uiFlags, 0x7000u | (1u << VN_DRAW_MORPH_SHIFT));
}

TEST_F(VnMeshDrawTest, MorphStreamsStopAtTheLastSlot)
{
    // One base position stream and one morph target, 14 texture-coordinate streams: 15 slots used.
    VnResEntity* pMesh = nullptr;
    ASSERT_NO_FATAL_FAILURE(OneMorphMesh({{2, 0, 0, 14, 1, 0, 0}, 3, 3}, pMesh));
    VnMeshDrawCommand command = Command(pMesh);
    // Three morph streams are requested, but with slots 0 to 14 taken by the base position and the
    // 14 texture streams, only slot 15 is left.
    command.m_uiFlags = 3u << VN_DRAW_MORPH_SHIFT;
    m_pDevice->ClearCalls();
    pMesh->Draw(command);
    const std::vector<VnGpuCall> streams = Calls("SetStreamSource");
    ASSERT_EQ(streams.size(), 16u);
    EXPECT_EQ(streams[15].m_Args[0], 15);
    EXPECT_EQ(streams[15].m_Args[1],
              VnGpuRecordingDevice::Arg(pMesh->GetBufferRecord(VN_STREAM_POSITION, 1)->m_pBuffer));
    // The count written back is what was bound, 1, not the 3 asked for.
    EXPECT_EQ(command.m_uiFlags, 1u << VN_DRAW_MORPH_SHIFT);
}

TEST_F(VnMeshDrawTest, BonePaletteSkipsEmptySlotsButKeepsTheirRegisters)
{
    VnResEntity* pMesh = Triangle();
    pMesh->m_uiBoneCount = 3;
    // Each slot of the map names a bone of the skeleton, and 0xFF marks an empty slot. A slot
    // takes four registers from 103 on: slot 0 has 103-106, slot 1 has 107-110 and slot 2 has
    // 111-114.
    pMesh->m_BoneMap = {4, 0xFF, 2};
    VnMeshDrawCommand command = Command(pMesh);
    m_pDevice->ClearCalls();
    pMesh->Draw(command);
    const std::vector<VnGpuCall> vertex = Calls("SetVertexShaderConstantF");
    // The gap at 107-110 splits the palette into two calls. Closing it up would move bone 2 to
    // registers that slot 2 does not use.
    ASSERT_EQ(vertex.size(), 2u);
    EXPECT_EQ(vertex[0].m_Args, (Args{103, 4}));
    EXPECT_EQ(vertex[0].m_Floats[0], 400.0f);
    EXPECT_EQ(vertex[0].m_Floats[15], 415.0f);
    EXPECT_EQ(vertex[1].m_Args, (Args{111, 4}));
    EXPECT_EQ(vertex[1].m_Floats[1], 201.0f);

    // The palette never passes register 255: slot 37 is the last (251-254).
    pMesh->m_uiBoneCount = 200;
    pMesh->m_BoneMap.assign(200, 1);
    // Both caches are emptied so that the range sent does not depend on what the first draw left
    // in the registers.
    VnGetMeshDeviceCache().Reset();
    VnDeviceStateCache::GetInstance().Clear();
    m_pDevice->ClearCalls();
    pMesh->Draw(command);
    const std::vector<VnGpuCall> palette = Calls("SetVertexShaderConstantF");
    ASSERT_EQ(palette.size(), 1u);
    // From 103 to 255 there are 153 registers, room for 38 whole matrices: 38 x 4 = 152. Register
    // 255 stays unused because a matrix is not sent in part, and the other 162 bones are dropped.
    EXPECT_EQ(palette[0].m_Args, (Args{103, 152}));
}

TEST_F(VnMeshDrawTest, ASkinnedMeshWhoseEntityHasNoAnimatorDrawsInItsBindPose)
{
    // Two skinned meshes in a row; the second's entity has no animator, so its
    // skeleton stands in the bind pose: identity matrices replace the bones the
    // first draw left in registers 103 to 110.
    VnResEntity* pFirst = Triangle();
    VnResEntity* pSecond = Triangle();
    // Both meshes use the same two palette slots, so bones left by the first draw would deform the
    // second mesh if nothing were sent for it.
    for (VnResEntity* pMesh : {pFirst, pSecond}) {
        pMesh->m_uiBoneCount = 2;
        pMesh->m_BoneMap = {0, 1};
    }
    VnMeshDrawCommand first = Command(pFirst);
    pFirst->Draw(first);
    // Makes sure the first draw really filled the palette; otherwise the second could pass without
    // having anything to replace.
    ASSERT_EQ(Calls("SetVertexShaderConstantF").size(), 1u);

    VnTNodeRef<VnSgEntityNode> still(new VnSgEntityNode());
    // The real entity type is used here, since FakeEntity answers for every bone. Both entries are
    // switched because the frame decides which one is read.
    m_Entries[0].m_pEntity = still.Get();
    m_Entries[1].m_pEntity = still.Get();
    m_pDevice->ClearCalls();
    VnMeshDrawCommand second = Command(pSecond);
    pSecond->Draw(second);
    const std::vector<VnGpuCall> vertex = Calls("SetVertexShaderConstantF");
    ASSERT_EQ(vertex.size(), 1u);
    // Two bones of four registers each, 103 to 110, in a single call.
    EXPECT_EQ(vertex[0].m_Args, (Args{103, 8}));
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> expected = identity;
    expected.insert(expected.end(), identity.begin(), identity.end());
    EXPECT_EQ(vertex[0].m_Floats, expected);
}

TEST_F(VnMeshDrawTest, BatchesDrawWithInstancesScissorAndNothingWhenEmpty)
{
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 3, 3});
    VnMeshSection& rSection = pMesh->m_Sections[0];
    // Copied before the scissor is set below, so the batches made from this copy have none. Being
    // a copy, it also stays usable when push_back moves the batches in memory.
    VnMeshBatch batch = rSection.m_Batches[0];
    rSection.m_Batches[0].m_Material = Material("A");
    rSection.m_Batches[0].m_bScissor = true;
    const int32_t aiScissor[4] = {1, 2, 3, 4};
    std::memcpy(rSection.m_Batches[0].m_aiScissor, aiScissor, sizeof(aiScissor));
    batch.m_Material = nullptr; // no material and no instance: skipped
    rSection.m_Batches.push_back(batch);
    batch.m_uiMaterialSlot = 5; // the entity's own material for slot 5
    rSection.m_Batches.push_back(batch);
    batch.m_Material = Material("Empty");
    batch.m_uiMaterialSlot = 0;
    batch.m_uiPrimitiveCount = 0;
    rSection.m_Batches.push_back(batch);
    ASSERT_EQ(pMesh->OnInit(), 1);
    // The address only has to be non-null for the batch to count as having an instance; FakeBinder
    // ignores the pointer it is handed.
    VnMaterialInstance* pInstance = reinterpret_cast<VnMaterialInstance*>(&m_Entity);
    m_Entity.m_uiInstanceSlot = 5;
    m_Entity.m_pInstance = pInstance;

    VnMeshDrawCommand command = Command(pMesh);
    m_pDevice->ClearCalls();
    EXPECT_EQ(pMesh->Draw(command), 1);
    // The second batch leaves no trace. The one without primitives still has its material applied,
    // though it adds no draw call.
    EXPECT_EQ(m_Binder.m_Log, "apply A;instance;apply Empty;");
    std::vector<std::string> names;
    for (const VnGpuCall& rCall : m_pDevice->GetCalls()) {
        // The three kinds of call are put in one list because their order matters: the scissor has
        // to be on before the first draw and off before the next.
        if (rCall.m_sName == "SetRenderState" || rCall.m_sName == "SetScissorRect" ||
            rCall.m_sName == "DrawIndexedPrimitive") {
            std::string s = rCall.m_sName;
            for (int64_t i : rCall.m_Args) s += " " + std::to_string(i);
            names.push_back(s);
        }
    }
    // The batch's scissor is position and size, while the device takes edges: 1, 2, 3, 4 becomes
    // left 1, top 2, right 1 + 3 = 4, bottom 2 + 4 = 6. State 174 goes back to 0 for the batch
    // with no scissor.
    EXPECT_EQ(names, (std::vector<std::string>{"SetRenderState 174 1", "SetScissorRect 1 2 4 6",
                                               "DrawIndexedPrimitive 4 0 0 3 0 1", "SetRenderState 174 0",
                                               "DrawIndexedPrimitive 4 0 0 3 0 1"}));
}

TEST_F(VnMeshDrawTest, OverrideMaterialsFollowTheirPasses)
{
    VnResEntity* pMesh = MakeMesh({{1, 0, 0, 0, 1, 0, 0}, 3, 3});
    VnMeshBatch batch = pMesh->m_Sections[0].m_Batches[0];
    pMesh->m_Sections[0].m_Batches[0].m_Material = Material("A");
    batch.m_Material = Material("B");
    pMesh->m_Sections[0].m_Batches.push_back(batch);
    // A third batch, with material B but nothing to draw. This is why the logs below show three
    // rounds of batch work against two draw calls.
    batch.m_uiPrimitiveCount = 0;
    pMesh->m_Sections[0].m_Batches.push_back(batch);
    ASSERT_EQ(pMesh->OnInit(), 1);
    m_Binder.m_pGlowAdd = Material("GlowAdd");
    m_Binder.m_pGlowSub = Material("GlowSub");
    m_Binder.m_pShadow = Material("Shadow");
    VnNodeBase* pPlain = Material("Plain");
    struct Case
    {
        // An override reaches drawing either through the device cache's window override or through
        // the command; m_bWindow picks the way, and the log and draw count are checked alike for
        // both.
        VnNodeBase* m_pOverride;
        bool m_bWindow;
        const char* m_pcLog;
        uint32_t m_uiDraws;
    };
    // Glow add: entity glow (2, 0.125) stored, then per batch 2 x 0.5 and 0.25 + 0.125.
    const Case aCases[] = {
        {m_Binder.m_pGlowAdd, false,
         "glow;apply GlowAdd;colours 1.000000 0.375000;colours 1.000000 0.375000;colours 1.000000 0.375000;", 2},
        {m_Binder.m_pGlowSub, true,
         "colours 0.000000 1.000000;apply GlowSub;colours 0.000000 1.000000;colours 0.000000 1.000000;colours "
         "0.000000 1.000000;",
         2},
        {m_Binder.m_pShadow, false,
         "apply Shadow;alpha A;apply Shadow;texture A;alpha B;apply Shadow;texture B;alpha B;apply Shadow;texture B;",
         2},
        {pPlain, true, "apply Plain;", 2},
    };
    // The glow passes set colours for each batch. The shadow pass takes each batch's alpha test
    // into the one override material and so applies it again every time, while a plain override is
    // applied once for the whole mesh.
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(FakeBinder::Name(rCase.m_pOverride));
        m_Binder.m_Log.clear();
        VnMeshDrawCommand command = Command(pMesh);
        if (rCase.m_bWindow)
            VnGetMeshDeviceCache().m_pWindowOverride = rCase.m_pOverride;
        else
            command.m_pOverrideMaterial = rCase.m_pOverride;
        m_pDevice->ClearCalls();
        EXPECT_EQ(pMesh->Draw(command), 1);
        // The window override sits in the device-wide cache, so it would carry over into the next
        // case if it were not cleared.
        VnGetMeshDeviceCache().m_pWindowOverride = nullptr;
        EXPECT_EQ(m_Binder.m_Log, rCase.m_pcLog);
        EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), rCase.m_uiDraws);
    }

    // A refused override draws nothing; a refused shadow pass skips only its batch.
    VnMeshDrawCommand command = Command(pMesh);
    command.m_pOverrideMaterial = pPlain;
    m_Binder.m_Refused.insert(pPlain);
    m_pDevice->ClearCalls();
    // The override is applied once for the mesh, so its refusal fails the whole draw: the result
    // is 0 and no batch is drawn.
    EXPECT_EQ(pMesh->Draw(command), 0);
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 0u);
}
} // namespace

namespace
{
// Checks the real binder, without a device or mesh: how it recognises override materials, stores
// their colours and merges a batch's alpha test. The type registration is declared first, so it is
// destroyed after the nodes made under it.
TEST(MeshMaterials, OverridePassesAdjustTheOverrideMaterial)
{
    // The binder knows a material by its type record.
    VnTestRegisteredTypes types({VnRegisterCoreTypes, VnRegisterRenderMaterialsTypes});
    VnMeshMaterialServices& rBinder = VnGetMeshMaterialBinder();
    VnTNodeRef<VnDefMaterialNode> glowAdd(new VnDefMaterialNode());
    glowAdd->SetName("Vn_Material_Glow_Add");
    VnTNodeRef<VnDefMaterialNode> glowSub(new VnDefMaterialNode());
    glowSub->SetName("Vn_Material_Glow_Sub");
    VnTNodeRef<VnDefMaterialNode> shadow(new VnDefMaterialNode());
    shadow->SetName("Vn_Material_ToShadowMap");
    VnNodeRef impostor(new VnNodeBase());
    impostor->SetName("Vn_Material_Glow_Add");
    EXPECT_EQ(rBinder.GetOverrideKind(glowAdd), VnMeshMaterialServices::Override_GlowAdd);
    EXPECT_EQ(rBinder.GetOverrideKind(glowSub), VnMeshMaterialServices::Override_GlowSub);
    EXPECT_EQ(rBinder.GetOverrideKind(shadow), VnMeshMaterialServices::Override_ToShadowMap);
    // The name alone does not decide: a plain node called like the glow add material is treated as
    // an ordinary override.
    EXPECT_EQ(rBinder.GetOverrideKind(impostor), VnMeshMaterialServices::Override_Plain); // not a material

    const float afMul[4] = {0.5f, 0.25f, 2.0f, 1.0f};
    const float afAdd[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    rBinder.SetGlowColours(glowAdd, afMul, afAdd);
    // The two arrays are passed the other way round from the call above, so multiply and add
    // colours that got exchanged would show in the checks below.
    rBinder.SetColours(glowSub, afAdd, afMul);
    float afGotMul[4], afGotAdd[4];
    rBinder.GetGlowColours(glowAdd, afGotMul, afGotAdd);
    // A multiplier of 2 has to come back as it went in, not clamped to 1.
    EXPECT_EQ(afGotMul[2], 2.0f);
    EXPECT_EQ(afGotAdd[3], 0.4f);
    EXPECT_EQ(glowSub->m_vColourMul, VnVector4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(glowSub->m_vColourAdd, VnVector4(0.5f, 0.25f, 2.0f, 1.0f));

    // The shadow pass takes the batch's alpha test: switch, function (bits 8-10) and reference (bits 6-13).
    VnTNodeRef<VnDefMaterialNode> batch(new VnDefMaterialNode());
    batch->m_uiState0 = VN_MS0_ALPHA_TEST | (5u << 8) | 0x3u;
    batch->m_uiState1 = (0x80u << 6) | 0x3u;
    shadow->m_uiState0 = 0x00840063u; // alpha test off, function 0
    shadow->m_uiState1 = 0x1Cu;
    rBinder.TakeAlphaTest(shadow, batch);
    EXPECT_EQ(shadow->m_uiState0, 0x00840063u | VN_MS0_ALPHA_TEST | (5u << 8));
    // Only the reference moves over, 0x80 << 6 = 0x2000. The shadow material keeps its own 0x1C,
    // and the batch's low bits 0x3 must stay behind, or the result would end in 0x1F.
    EXPECT_EQ(shadow->m_uiState1, 0x1Cu | (0x80u << 6));
}
} // namespace

namespace
{
// Material binding as far as programs go: the material's one program (one key
// for every mesh) is compiled at its first use, and each apply binds the
// declaration the program gives for the mesh being drawn.
class ProgramBinder final : public VnMeshMaterialBinder
{
public:
    ProgramBinder()
    {
        // Position, normal frame and texture set: the triangle meshes' layout.
        const uint32_t auiKey[8] = {0x0A, 0, 0, 0, 0, 0, 0, 0x1011};
        m_Program.SetKey(auiKey);
    }
    int Apply(VnNodeBase*, VnMeshDrawCommand&) override
    {
        // Compiled at the first apply and kept as the program's state, so later meshes share it.
        // The declaration is asked for outside this condition, since it depends on the mesh being
        // drawn.
        if (!m_Program.GetState()) m_Program.SetState(m_Program.Compile(nullptr, nullptr, VnShaderTest::kBlitBody));
        VnGpuVertexDeclaration* pDecl = m_Program.GetVertexDeclaration();
        VnDeviceStateCache::GetInstance().SetVertexDeclaration(pDecl);
        m_Bound.push_back(pDecl);
        return 1;
    }
    int ApplyInstance(VnMaterialInstance*, VnMeshDrawCommand&) override { return 1; }

    VnShaderProgram m_Program;
    // The declarations in the order of the applies, one entry per batch drawn. They are compared
    // by address to see whether a layout gets the same one again.
    std::vector<VnGpuVertexDeclaration*> m_Bound;
};

} // namespace

// One program serves meshes with different vertex layouts. A declaration kept from the first mesh
// would make the second read its separate buffers as if they were interleaved, so the declaration
// has to follow the mesh at every apply.
TEST_F(VnMeshDrawTest, MeshesOfOneMaterialReadTheirVerticesWithTheDeclarationOfTheirOwnLayout)
{
    VnShaderCache& rCache = VnShaderCache::GetInstance();
    rCache.Open();
    // Lets the shader cache find out whether the mesh being drawn is interleaved; the declaration
    // depends on that answer.
    rCache.SetInterleavedQuery(&VnIsDrawnMeshInterleaved);
    {
        // The inner scope destroys this binder, and the program in it, before the shader cache is
        // closed below.
        ProgramBinder binder;
        VnSeams::SetMeshMaterials(&binder);
        VnResEntity* pStatic = Triangle();
        VnResEntity* pSeparate = Triangle(VN_MESH_BUFFERS_NO_INTERLEAVE);
        ASSERT_TRUE(pStatic->IsInterleaved());
        ASSERT_FALSE(pSeparate->IsInterleaved());
        // The layouts alternate, so each change of mesh has to change the declaration, and the
        // second round shows whether the first round's declarations are found again.
        for (VnResEntity* pMesh : {pStatic, pSeparate, pStatic, pSeparate}) {
            VnMeshDrawCommand command = Command(pMesh);
            EXPECT_EQ(pMesh->Draw(command), 1);
        }
        ASSERT_EQ(binder.m_Bound.size(), 4u);
        // Interleaved: everything in stream 0 at offsets 0, 16 and 32 (stride 40).
        const std::vector<std::vector<int>> interleaved = {{0, 0, 2, 0, 0}, {0, 16, 3, 3, 0}, {0, 32, 1, 5, 0}};
        // Separate: the streams as drawing binds them: position 0, texture set 1, normal 2.
        const std::vector<std::vector<int>> separate = {{0, 0, 2, 0, 0}, {1, 0, 1, 5, 0}, {2, 0, 3, 3, 0}};
        EXPECT_EQ(VnTestDeclElements(binder.m_Bound[0]), interleaved);
        // The stream numbers have to agree with the slots drawing gives out: without a colour
        // stream the texture set moves up to slot 1 and the normal to slot 2, each starting at
        // offset 0 of its own buffer.
        EXPECT_EQ(VnTestDeclElements(binder.m_Bound[1]), separate);
        EXPECT_EQ(binder.m_Bound[2], binder.m_Bound[0]);
        EXPECT_EQ(binder.m_Bound[3], binder.m_Bound[1]);
        // The fixture's binder goes back in while the local one still exists, so the seam does not
        // point at a destroyed object. The bound declaration is let go for the same reason.
        VnSeams::SetMeshMaterials(&m_Binder);
        VnDeviceStateCache::GetInstance().SetVertexDeclaration(nullptr);
    }
    // The shader cache is a single shared instance, so the query and the open state are undone
    // here for whichever test runs next.
    rCache.SetInterleavedQuery(nullptr);
    rCache.Close();
}
