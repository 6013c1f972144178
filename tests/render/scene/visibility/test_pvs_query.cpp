// The entity code's visibility-set query writes a volume's set in one pass
// from a packed copy of the cell data: over random volumes (sets shorter and
// longer than the volume's, kept in place and on the heap, damaged lookup
// entries, volumes out of service), queried again with other faces, the same
// eye, and after the set size or the cell data changed, it gives what
// clearing the set and gathering the faces give. So does the answer a volume
// keeps for the eyes of one cell, as the eye walks across the grid's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/scene/visibility/VnPvsVolume.h"
#include "tests/render/scene/test_scene_types_fixture.h"

namespace
{
// The volume's kept answer for the eye and facing (SetFaces) is what clearing and gathering afresh give, iTimes in a
// row, each over words marked first so that a word it forgot to write shows; riGathered says whether the eye was in
// a cell. Call with ASSERT_NO_FATAL_FAILURE.
void ExpectKeptAnswerAsGathered(VnDefPvsVolumeNode& volume, const VnVector4& vEye, uint32_t uiFacing, int iTimes,
                                const std::string& where, int& riGathered)
{
    volume.m_VisibleSections.Clear();
    riGathered = volume.GatherFaces(vEye, uiFacing);
    const std::vector<uint32_t> expected(volume.m_VisibleSections.m_auiWords.begin(),
                                         volume.m_VisibleSections.m_auiWords.end());
    for (int i = 0; i < iTimes; ++i) {
        for (uint32_t& w : volume.m_VisibleSections.m_auiWords) w = 0xDEADBEEFu;
        ASSERT_EQ(volume.SetFaces(vEye, uiFacing), riGathered) << where;
        const std::vector<uint32_t> words(volume.m_VisibleSections.m_auiWords.begin(),
                                          volume.m_VisibleSections.m_auiWords.end());
        ASSERT_EQ(words, expected) << where;
    }
}
} // namespace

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
        volume->SetBounds(VnAabb().Set(VnVector4(0, 0, 0, 0), VnVector4(4, 2, 3, 0)));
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
        VnVector4 vEye(0.0f, 0.0f, 0.0f, 0.0f);
        uint32_t uiFacing = 0;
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
            // The same eye twice in a row at times, so that a cell's kept words
            // are reused; just after the change the eye and faces of the query
            // before, so that only the change can alter the answer.
            if (iQuery != 3) {
                vEye = iQuery == 1
                           ? VnVector4(2.5f, 1.5f, 1.5f, 0.0f)
                           : VnVector4(coordinate(random), coordinate(random) * 0.5f, coordinate(random) * 0.75f, 0.0f);
                uiFacing = static_cast<uint32_t>(random() % 64);
            }

            int iGathered = 0;
            ASSERT_NO_FATAL_FAILURE(ExpectKeptAnswerAsGathered(
                *volume, vEye, uiFacing, 2, "case " + std::to_string(iCase) + " query " + std::to_string(iQuery),
                iGathered));
            ++(iGathered ? iInCell : iOutside);
        }
    }
    // Both outcomes were compared, many times.
    EXPECT_GT(iInCell, 300);
    EXPECT_GT(iOutside, 300);
}

// The volume keeps its last answer for the eyes of the same cell: eyes that
// walk onto and across the grid's lines and the box's faces, a unit of
// rounding at a time, over odd origins and cell sizes (the box moved and the
// cells resized under the eye), and eyes out of the box or not numbers, still
// get what clearing and gathering give (neighbouring cells hold different
// sets, so an answer kept one step too far shows).
TEST_F(SceneTypesTest, PvsQueryKeepsItsAnswerOnlyWithinTheEyesCell)
{
    std::mt19937 random(56);
    std::uniform_real_distribution<float> origin(-5.0f, 5.0f), size(0.05f, 3.0f);
    const uint32_t auiCount[3] = {3, 2, 3};
    int iInCell = 0, iNoCell = 0;
    for (int iCase = 0; iCase < 150; ++iCase) {
        VnTNodeRef<VnDefPvsVolumeNode> volume(new VnDefPvsVolumeNode());
        float afOrigin[3], afSize[3];
        for (int k = 0; k < 3; ++k) {
            afOrigin[k] = origin(random);
            afSize[k] = size(random);
        }
        auto placeBox = [&] {
            volume->SetBounds(VnAabb().Set(VnVector4(afOrigin[0], afOrigin[1], afOrigin[2], 0.0f),
                                           VnVector4(afOrigin[0] + 3.0f * afSize[0], afOrigin[1] + 2.0f * afSize[1],
                                                     afOrigin[2] + 3.0f * afSize[2], 0.0f)));
        };
        placeBox();
        volume->SetCellSize(afSize[0], afSize[1], afSize[2]);
        VnTNodeRef<VnResPvsVolume> cells(new VnResPvsVolume());
        cells->m_Cells.resize(18);
        for (VnPvsCell& cell : cells->m_Cells)
            for (VnPvsBitSet& face : cell.m_aFaces) {
                face.Resize(64);
                for (uint32_t& w : face.m_auiWords) w = static_cast<uint32_t>(random());
            }
        // Each grid place its own cell, but for a few with none.
        cells->m_CellLookup.resize(18);
        for (size_t i = 0; i < 18; ++i) cells->m_CellLookup[i] = static_cast<int16_t>(random() % 6 == 0 ? -1 : i);
        volume->SetResource(cells.Get());
        volume->m_VisibleSections.Resize(static_cast<uint32_t>(iCase % 3 == 0 ? 200 : 64));

        // From the middle of a cell, each step puts one coordinate on a grid
        // line or a face (0 to the count), up to two units of rounding off it.
        VnVector4 vEye(afOrigin[0] + 1.5f * afSize[0], afOrigin[1] + 0.5f * afSize[1], afOrigin[2] + 2.5f * afSize[2],
                       1.0f);
        uint32_t uiFacing = 0x15;
        for (int iStep = 0; iStep < 60; ++iStep) {
            // On the way the box moves by a third of a cell, and later its
            // cells grow by a tenth (the box staying), with the eye where it is.
            if (iStep == 20) {
                for (int j = 0; j < 3; ++j) afOrigin[j] += afSize[j] / 3.0f;
                placeBox();
            } else if (iStep == 40) {
                volume->SetCellSize(afSize[0] * 1.1f, afSize[1] * 1.1f, afSize[2] * 1.1f);
            }
            const int k = static_cast<int>(random() % 3);
            const uint32_t uiPick = static_cast<uint32_t>(random() % 16);
            if (uiPick == 0) {
                vEye.v[k] = std::numeric_limits<float>::quiet_NaN();
            } else if (uiPick == 1) {
                vEye.v[k] = afOrigin[k] + (random() % 2 ? -1.0f : 4.0f) * afSize[k];
            } else if (uiPick == 2) {
                uiFacing ^= 0x3F;
            } else {
                float fAt = afOrigin[k] + static_cast<float>(random() % (auiCount[k] + 1)) * afSize[k];
                for (int iUnits = static_cast<int>(random() % 5) - 2; iUnits != 0; iUnits += iUnits < 0 ? 1 : -1)
                    fAt = std::nextafter(fAt, iUnits < 0 ? -1e30f : 1e30f);
                vEye.v[k] = fAt;
            }
            // Out of the box on one axis at most, so that walks come back in.
            for (int j = 0; j < 3; ++j)
                if (j != k && !(afOrigin[j] < vEye.v[j] && vEye.v[j] < afOrigin[j] + auiCount[j] * afSize[j]))
                    vEye.v[j] = afOrigin[j] + 0.5f * afSize[j];

            int iGathered = 0;
            ASSERT_NO_FATAL_FAILURE(ExpectKeptAnswerAsGathered(
                *volume, vEye, uiFacing, 1, "case " + std::to_string(iCase) + " step " + std::to_string(iStep),
                iGathered));
            ++(iGathered ? iInCell : iNoCell);
        }
    }
    EXPECT_GT(iInCell, 1000);
    EXPECT_GT(iNoCell, 1000);
}
