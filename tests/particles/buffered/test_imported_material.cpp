// An imported particle shape's quads carry one set of texture coordinates: a material whose layers read from
// more than one set is replaced, at the first draw, by a copy whose layers all read the first set, named after
// the material's leaf name with "_dup_single_UVStream". A material that reads one set is drawn as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buffered_fixture.h"
#include "imported_fixture.h"
#include "render/materials/VnDefMaterialNode.h"

namespace
{
class ImportedMaterialTest : public BufferedTest
{
protected:
    // A material of that name with texture layers of those state words (bits 0-6 the kind, 12-15 the coordinate
    // set), kept for the test.
    VnDefMaterialNode* Layered(const char* pcName, const std::vector<uint32_t>& states)
    {
        VnDefMaterialNode* pMaterial = Material(pcName);
        for (uint32_t uiState : states)
            pMaterial->GetLayer(static_cast<uint32_t>(pMaterial->AddTextureLayer())).m_uiState = uiState;
        return pMaterial;
    }
    // A shape with live particles and an initialised emitter, drawing with the material.
    static void Ready(HandSystem& s, VnDefMaterialNode* pMaterial)
    {
        s.emitter->m_bInitialised = 1;
        s.shapeDef->m_Material = pMaterial;
        s.shape->Step(1.0f);
        ASSERT_GT(s.shape->GetLiveCount(), 0u);
    }
    static std::vector<uint32_t> States(const VnDefMaterialNode* p)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < p->GetLayerCount(); ++i) out.push_back(p->GetLayer(i).m_uiState);
        return out;
    }
};
} // namespace

TEST_F(ImportedMaterialTest, AMaterialReadingTwoCoordinateSetsIsDrawnFromACopyReadingTheFirst)
{
    HandSystem s(30.0f, 10);
    // A plain layer (kind 1) on set 0 and one on set 1 with coordinate mode 2.
    VnDefMaterialNode* pOriginal = Layered("Fx|Embers/Hot", {0x0001u, 0x1201u});
    Ready(s, pOriginal);
    s.shape->Render();
    auto* pCopy = dynamic_cast<VnDefMaterialNode*>(s.shapeDef->m_Material.Get());
    ASSERT_NE(pCopy, nullptr);
    ASSERT_NE(pCopy, pOriginal);
    EXPECT_STREQ(pCopy->GetNameOrNoName(), "Hot_dup_single_UVStream");
    EXPECT_EQ(States(pCopy), (std::vector<uint32_t>{0x0001u, 0x0201u}));
    EXPECT_EQ(States(pOriginal), (std::vector<uint32_t>{0x0001u, 0x1201u}));
    // The copy reads one set: the next draw keeps it.
    s.shape->Render();
    EXPECT_EQ(s.shapeDef->m_Material.Get(), pCopy);
}

TEST_F(ImportedMaterialTest, AMaterialReadingOneCoordinateSetIsDrawnAsItIs)
{
    const struct
    {
        const char* pcName;
        std::vector<uint32_t> states;
    } cases[] = {
        {"two layers on set 0", {0x0001u, 0x0201u}},
        {"two layers on set 2", {0x2001u, 0x2001u}},
        {"an empty layer (kind 0) on another set", {0x0001u, 0x3000u}},
        {"no layers", {}},
    };
    for (const auto& c : cases) {
        HandSystem s(30.0f, 10);
        VnDefMaterialNode* pMaterial = Layered("Sparks", c.states);
        Ready(s, pMaterial);
        s.shape->Render();
        EXPECT_EQ(s.shapeDef->m_Material.Get(), pMaterial) << c.pcName;
        EXPECT_EQ(States(pMaterial), c.states) << c.pcName;
    }
}
