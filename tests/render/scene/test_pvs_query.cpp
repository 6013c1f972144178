// The entity code's visibility-set query writes a volume's set in one pass
// from a packed copy of the cell data: over random volumes (sets shorter and
// longer than the volume's, kept in place and on the heap, damaged lookup
// entries, volumes out of service), queried again with other faces, the same
// eye, and after the set size or the cell data changed, it gives what
// clearing the set and gathering the faces give.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/scene/VnPvsVolume.h"
#include "test_scene_types_fixture.h"

TEST_F(SceneTypesTest, PvsQueryGivesWhatClearingAndGatheringGive)
{
    std::mt19937 random(2026);
    auto pick = [&](std::initializer_list<int> values) {
        return *(values.begin() + std::uniform_int_distribution<size_t>(0, values.size() - 1)(random));
    };
    std::uniform_real_distribution<float> coordinate(-0.5f, 4.5f);
    int iInCell = 0, iOutside = 0;
    for (int iCase = 0; iCase < 300; ++iCase) {
        VnTNodeRef<VnDefPvsVolumeNode> volume(new VnDefPvsVolumeNode());
        volume->m_Bounds.Set(VnVector4(0, 0, 0, 0), VnVector4(4, 2, 3, 0));
        VnTNodeRef<VnResPvsVolume> cells(new VnResPvsVolume());
        cells->m_Cells.resize(2);
        for (VnPvsCell& cell : cells->m_Cells)
            for (VnPvsBitSet& face : cell.m_aFaces) {
                face.Resize(static_cast<uint32_t>(pick({0, 32, 64, 128, 160, 200})));
                for (uint32_t& w : face.m_auiWords) w = static_cast<uint32_t>(random());
                // Words kept in place past a set's count are never read.
                for (size_t w = face.m_auiWords.size(); w < VnPvsWords::INLINE_WORDS; ++w)
                    face.m_auiWords.data()[w] = 0xFFFFFFFFu;
            }
        // Entries naming no cell (-1) and a cell that is not there (5).
        cells->m_CellLookup.resize(24);
        for (int16_t& entry : cells->m_CellLookup) entry = static_cast<int16_t>(pick({-1, 0, 1, 5}));
        volume->SetResource(cells.Get());
        volume->m_VisibleSections.Resize(static_cast<uint32_t>(pick({32, 64, 160, 200})));
        if (iCase % 10 == 0) volume->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
        // Several queries of one volume (its packed copy is made once and
        // kept), with the cell data or the set size changed between some.
        for (int iQuery = 0; iQuery < 6; ++iQuery) {
            if (iQuery == 3) {
                switch (iCase % 4) {
                case 0: // the set resized
                    volume->m_VisibleSections.Resize(static_cast<uint32_t>(pick({32, 64, 160, 200})));
                    break;
                case 1: { // a new lookup table
                    std::vector<int16_t> lookup(24);
                    for (int16_t& entry : lookup) entry = static_cast<int16_t>(pick({-1, 0, 1}));
                    cells->m_CellLookup = std::move(lookup);
                    break;
                }
                case 2: // words rewritten in place, then announced
                    for (VnPvsCell& cell : cells->m_Cells)
                        for (VnPvsBitSet& face : cell.m_aFaces)
                            for (uint32_t& w : face.m_auiWords) w = static_cast<uint32_t>(random());
                    volume->CellsChanged();
                    break;
                default: // other cell data attached
                    VnTNodeRef<VnResPvsVolume> other(new VnResPvsVolume());
                    other->m_Cells.resize(1);
                    for (VnPvsBitSet& face : other->m_Cells[0].m_aFaces) {
                        face.Resize(64);
                        for (uint32_t& w : face.m_auiWords) w = static_cast<uint32_t>(random());
                    }
                    other->m_CellLookup.assign(24, int16_t{0});
                    volume->SetResource(other.Get());
                    cells = other;
                    break;
                }
            }
            // The same eye twice in a row at times, so that a cell's kept words are reused.
            const VnVector4 vEye = iQuery == 1 ? VnVector4(2.5f, 1.5f, 1.5f, 0.0f)
                                               : VnVector4(coordinate(random), coordinate(random) * 0.5f,
                                                           coordinate(random) * 0.75f, 0.0f);
            const uint32_t uiFacing = static_cast<uint32_t>(random() % 64);

            for (uint32_t& w : volume->m_VisibleSections.m_auiWords) w = 0xDEADBEEFu;
            volume->m_VisibleSections.Clear();
            const int iGathered = volume->GatherFaces(vEye, uiFacing);
            const std::vector<uint32_t> expected(volume->m_VisibleSections.m_auiWords.begin(),
                                                 volume->m_VisibleSections.m_auiWords.end());
            for (int iTwice = 0; iTwice < 2; ++iTwice) {
                for (uint32_t& w : volume->m_VisibleSections.m_auiWords) w = 0xDEADBEEFu;
                ASSERT_EQ(volume->SetFaces(vEye, uiFacing), iGathered) << "case " << iCase << " query " << iQuery;
                const std::vector<uint32_t> words(volume->m_VisibleSections.m_auiWords.begin(),
                                                  volume->m_VisibleSections.m_auiWords.end());
                ASSERT_EQ(words, expected) << "case " << iCase << " query " << iQuery;
            }
            ++(iGathered ? iInCell : iOutside);
        }
    }
    // Both outcomes were compared, many times.
    EXPECT_GT(iInCell, 300);
    EXPECT_GT(iOutside, 300);
}
