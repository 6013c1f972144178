// Pre-lit sample volumes: the trilinear blend of a cell's corners, the grid
// with fractional row lengths, the points that give no sample, cell data that
// does not agree with its grid, the first registered volume answering, and the
// stored header and cell data read field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/object/VnStoredImage.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnPlsVolume.h"
#include "tests/render/scene/test_scene_types_fixture.h"
#include "tests/support/engine/VnTestBytes.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// A sample whose values are all v (weight, every coefficient, both vectors).
VnSHLighting Uniform(float v)
{
    VnSHLighting s;
    s.m_uiFlags = VnSHLighting::VALID;
    s.m_fWeight = v;
    for (VnVector4& c : s.m_avCoefficients) c = VnVector4(v, v, v, v);
    s.m_vDominantDirection = VnVector4(v, v, v, v);
    s.m_vExtra = VnVector4(v, v, v, v);
    return s;
}

class PlsTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        m_pLights = VnLightManager::GetInstance();
        ASSERT_NE(m_pLights, nullptr);
    }
    // A registered volume over the box (extent and bounds alike), unit cells.
    VnDefPlsVolumeNode* Volume(const char* pcName, const VnVector4& vMin, const VnVector4& vMax)
    {
        VnDefPlsVolumeHeader header;
        header.m_name = pcName;
        header.m_vExtentMin = header.m_vBoundsMin = vMin;
        header.m_vExtentMax = header.m_vBoundsMax = vMax;
        EXPECT_EQ(header.CreateDefNode(), 1);
        auto* pVolume = dynamic_cast<VnDefPlsVolumeNode*>(header.GetDefinition());
        EXPECT_NE(pVolume, nullptr);
        m_Nodes.push_back(pVolume);
        return pVolume;
    }
    // Cell data: eight samples whose values are 0..7 (scaled), one cell naming
    // them in order at grid index uiAt of a map of uiMap entries.
    VnResPlsVolume* Cells(VnDefPlsVolumeNode* pVolume, uint32_t uiMap, uint32_t uiAt, float fScale = 1.0f)
    {
        VnTNodeRef<VnResPlsVolume> cells(new VnResPlsVolume());
        for (int i = 0; i < 8; ++i) cells->m_Samples.push_back(Uniform(fScale * static_cast<float>(i)));
        cells->m_CellMap.assign(uiMap, VN_PLS_EMPTY_CELL);
        cells->m_CellMap[uiAt] = 0;
        cells->m_Cells.push_back({{0, 1, 2, 3, 4, 5, 6, 7}});
        pVolume->SetResource(cells.Get());
        m_Nodes.push_back(cells.Get());
        return cells.Get();
    }

    VnLightManager* m_pLights = nullptr;
};
} // namespace

TEST(PlsBlend, TheCornersOfTheUnitCubeAndAMixedPoint)
{
    std::vector<VnSHLighting> samples;
    for (int i = 0; i < 8; ++i) samples.push_back(Uniform(static_cast<float>(i)));
    const VnSHLighting* apCorners[8];
    for (int i = 0; i < 8; ++i) apCorners[i] = &samples[i];
    struct Case
    {
        VnVector4 vFraction;
        float fExpected;
    };
    // Corner order: lower z face (0,0) (0,1) (1,1) (1,0), then the upper face.
    // The mixed point: lower face 0.75 (0 + 1) / 2 + 0.25 (3 + 2) / 2 = 1, upper
    // face 0.75 (4 + 5) / 2 + 0.25 (7 + 6) / 2 = 5, then 0.25 x 1 + 0.75 x 5 = 4.
    const Case aCases[] = {
        {VnVector4(0, 0, 0, 0), 0.0f}, {VnVector4(1, 0, 0, 0), 3.0f}, {VnVector4(0, 1, 0, 0), 1.0f},
        {VnVector4(0, 0, 1, 0), 4.0f}, {VnVector4(1, 1, 1, 0), 6.0f}, {VnVector4(0.25f, 0.5f, 0.75f, 0), 4.0f},
    };
    for (const Case& c : aCases) {
        VnSHLighting out;
        VnSHLighting::Trilerp(out, c.vFraction, apCorners);
        EXPECT_TRUE(out.IsValid());
        EXPECT_FLOAT_EQ(out.m_fWeight, c.fExpected);
        EXPECT_FLOAT_EQ(out.m_avCoefficients[8].z, c.fExpected);
        EXPECT_FLOAT_EQ(out.m_vDominantDirection.w, c.fExpected);
        EXPECT_FLOAT_EQ(out.m_vExtra.x, c.fExpected);
    }
}

TEST_F(PlsTest, APointInsideBlendsItsCellAndPointsOutsideGiveNothing)
{
    // 3 x 3 x 3 unit cells; the cell at column 1, row 1, layer 1 is grid index
    // 1 + 3 + 9 = 13 with its origin at (1, 1, 1).
    VnDefPlsVolumeNode* pVolume = Volume("Hall", VnVector4(0, 0, 0, 0), VnVector4(3, 3, 3, 0));
    Cells(pVolume, 27, 13);
    VnSHLighting out;
    ASSERT_EQ(pVolume->Sample(VnVector4(1.25f, 1.5f, 1.75f, 0), out), 1);
    EXPECT_FLOAT_EQ(out.m_avCoefficients[0].x, 4.0f); // fraction (0.25, 0.5, 0.75)
    VnVector4 vMin, vMax;
    pVolume->GetCellBounds(13, vMin, vMax);
    EXPECT_EQ(vMin.x, 1.0f);
    EXPECT_EQ(vMin.y, 1.0f);
    EXPECT_EQ(vMax.z, 2.0f);

    const VnVector4 aNone[] = {
        VnVector4(0.0f, 1.5f, 1.5f, 0), // on the minimum face
        VnVector4(3.0f, 1.5f, 1.5f, 0), // on the maximum face
        VnVector4(0.5f, 1.5f, 1.5f, 0), // index 12: empty cell beside an occupied one
        VnVector4(1.5f, 1.5f, 3.5f, 0), // outside
    };
    for (const VnVector4& p : aNone) {
        VnSHLighting untouched = Uniform(9.0f);
        EXPECT_EQ(pVolume->Sample(p, untouched), 0);
        EXPECT_EQ(untouched.m_avCoefficients[0].x, 9.0f);
    }
    // Still loading: no answer.
    pVolume->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    EXPECT_EQ(pVolume->Sample(VnVector4(1.25f, 1.5f, 1.75f, 0), out), 0);
}

TEST_F(PlsTest, FractionalRowLengthsEnterTheIndexUnchanged)
{
    // Extent x 2.5 and z 2: nx = 2.5, nz = 2. Column 1, row 1, layer 0 gives
    // 1 + 2.5 = 3.5, truncated to 3; the map is shorter than that: no cell.
    VnDefPlsVolumeNode* pVolume = Volume("Odd", VnVector4(0, 0, 0, 0), VnVector4(2.5f, 1, 2, 0));
    EXPECT_EQ(pVolume->GetCellIndex(VnVector4(1.5f, 0.5f, 1.5f, 0)), 3u);
    Cells(pVolume, 3, 2);
    uint32_t uiIndex = 0;
    EXPECT_EQ(pVolume->FindCell(VnVector4(1.5f, 0.5f, 1.5f, 0), uiIndex), nullptr);
    // Column 0 of row 1: 2.5, truncated to 2, the occupied entry.
    EXPECT_NE(pVolume->FindCell(VnVector4(0.5f, 0.5f, 1.5f, 0), uiIndex), nullptr);
    EXPECT_EQ(uiIndex, 2u);
}

TEST_F(PlsTest, CellDataThatDoesNotAgreeIsNeverSampled)
{
    struct Case
    {
        const char* pcWhy;
        void (*pfnDamage)(VnDefPlsVolumeNode&, VnResPlsVolume&);
    };
    const Case aCases[] = {
        {"a cell size is not above 0", [](VnDefPlsVolumeNode& v, VnResPlsVolume&) { v.m_afCellSize[1] = 0.0f; }},
        {"a cell-map entry names cell 1 of 1", [](VnDefPlsVolumeNode&, VnResPlsVolume& r) { r.m_CellMap[13] = 1; }},
        {"a cell names sample 8 of 8",
         [](VnDefPlsVolumeNode&, VnResPlsVolume& r) { r.m_Cells[0].m_auiCorners[7] = 8; }},
    };
    for (const Case& c : aCases) {
        VnDefPlsVolumeNode* pVolume = Volume("Bad", VnVector4(0, 0, 0, 0), VnVector4(3, 3, 3, 0));
        VnTNodeRef<VnResPlsVolume> cells(new VnResPlsVolume());
        for (int i = 0; i < 8; ++i) cells->m_Samples.push_back(Uniform(1.0f));
        cells->m_CellMap.assign(27, VN_PLS_EMPTY_CELL);
        cells->m_CellMap[13] = 0;
        cells->m_Cells.push_back({{0, 1, 2, 3, 4, 5, 6, 7}});
        c.pfnDamage(*pVolume, *cells);
        VnTestLogCapture log;
        pVolume->SetResource(cells.Get());
        EXPECT_TRUE(log.Contains(c.pcWhy)) << c.pcWhy << "\n" << log.GetText();
        EXPECT_EQ(pVolume->GetCells(), nullptr);
        VnSHLighting out;
        EXPECT_EQ(pVolume->Sample(VnVector4(1.5f, 1.5f, 1.5f, 0), out), 0) << c.pcWhy;
        m_Nodes.push_back(cells.Get());
    }
}

TEST_F(PlsTest, TheFirstRegisteredVolumeAnswersUntilItIsCleanedUp)
{
    VnDefPlsVolumeNode* pFirst = Volume("First", VnVector4(0, 0, 0, 0), VnVector4(3, 3, 3, 0));
    Cells(pFirst, 27, 13, 1.0f);
    VnDefPlsVolumeNode* pSecond = Volume("Second", VnVector4(0, 0, 0, 0), VnVector4(3, 3, 3, 0));
    Cells(pSecond, 27, 13, 10.0f);
    VnSHLighting out;
    ASSERT_EQ(m_pLights->SamplePLSVolumes(VnVector4(1.25f, 1.5f, 1.75f, 0), out), 1);
    EXPECT_FLOAT_EQ(out.m_avCoefficients[0].x, 4.0f);
    pFirst->Cleanup();
    ASSERT_EQ(m_pLights->SamplePLSVolumes(VnVector4(1.25f, 1.5f, 1.75f, 0), out), 1);
    EXPECT_FLOAT_EQ(out.m_avCoefficients[0].x, 40.0f);
    EXPECT_EQ(m_pLights->SamplePLSVolumes(VnVector4(5, 5, 5, 0), out), 0);
}

TEST_F(PlsTest, StoredHeaderAndCellDataReadFieldByField)
{
    // Header, 184 bytes: extent min 104, max 120, bounds min 136, max 152, cell size 168.
    std::vector<uint8_t> header(184, 0);
    const float afBoxes[4][3] = {{-1, -2, -3}, {5, 6, 7}, {0, 0, 0}, {4, 4, 4}};
    for (uint32_t b = 0; b < 4; ++b)
        for (uint32_t i = 0; i < 3; ++i) VnTestPutF(header, 104 + 16 * b + 4 * i, afBoxes[b][i]);
    VnTestPutF(header, 168, 0.5f);
    VnTestPutF(header, 172, 2.0f);
    VnTestPutF(header, 176, 4.0f);
    VnDefPlsVolumeHeader stored;
    VnImageDecodeFunction pfnHeader = VnFindImageDecoder(VN_CLASSID("VLPH"));
    ASSERT_NE(pfnHeader, nullptr);
    ASSERT_EQ(pfnHeader(&stored, VnStoredImage(header.data(), 184)), 1);
    EXPECT_EQ(stored.m_vExtentMin.z, -3.0f);
    EXPECT_EQ(stored.m_vExtentMax.x, 5.0f);
    EXPECT_EQ(stored.m_vBoundsMax.y, 4.0f);
    EXPECT_EQ(stored.m_afCellSize[0], 0.5f);
    EXPECT_EQ(stored.m_afCellSize[2], 4.0f);
    EXPECT_EQ(pfnHeader(&stored, VnStoredImage(header.data(), 183)), 0); // one byte short

    // Cell data: 2 samples at 152 (192 bytes each: 536 ends them), a map of 3
    // entries at 536, 1 cell at 544; 560 bytes.
    std::vector<uint8_t> data(560, 0);
    VnTestPut32(data, 112, 2);
    VnTestPut32(data, 116, 3);
    VnTestPut32(data, 120, 1);
    VnTestPut32(data, 128, 152);
    VnTestPut32(data, 136, 536);
    VnTestPut32(data, 144, 544);
    VnTestPut32(data, 152 + 192, 1);         // sample 1: flags
    VnTestPutF(data, 152 + 192 + 4, 0.25f);  // weight
    VnTestPutF(data, 152 + 192 + 16, 3.0f);  // coefficient 0, red
    VnTestPutF(data, 152 + 192 + 176, 7.0f); // the carried value, x
    VnTestPut16(data, 536, 0xFFFF);
    VnTestPut16(data, 538, 0);
    VnTestPut16(data, 540, 0xFFFF);
    for (uint16_t c = 0; c < 8; ++c) VnTestPut16(data, 544 + 2 * c, c & 1);
    VnTNodeRef<VnResPlsVolume> cells(new VnResPlsVolume());
    VnImageDecodeFunction pfnData = VnFindImageDecoder(VN_CLASSID("VLPR"));
    ASSERT_NE(pfnData, nullptr);
    ASSERT_EQ(pfnData(cells.Get(), VnStoredImage(data.data(), 560)), 1);
    ASSERT_EQ(cells->m_Samples.size(), 2u);
    EXPECT_TRUE(cells->m_Samples[1].IsValid());
    EXPECT_EQ(cells->m_Samples[1].m_fWeight, 0.25f);
    EXPECT_EQ(cells->m_Samples[1].m_avCoefficients[0].x, 3.0f);
    EXPECT_EQ(cells->m_Samples[1].m_vExtra.x, 7.0f);
    ASSERT_EQ(cells->m_CellMap.size(), 3u);
    EXPECT_EQ(cells->m_CellMap[1], 0u);
    EXPECT_EQ(cells->m_CellMap[2], 0xFFFFu);
    ASSERT_EQ(cells->m_Cells.size(), 1u);
    EXPECT_EQ(cells->m_Cells[0].m_auiCorners[7], 1u);
    // The cell array one byte past the end is refused.
    EXPECT_EQ(pfnData(cells.Get(), VnStoredImage(data.data(), 559)), 0);
}
