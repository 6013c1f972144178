// Cube-environment nodes: six face cameras and offscreen windows, the faces'
// axes and position when a refresh is queued, render-once before the texture
// is drawn, and a scene list of the node's own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/VnTypeRecord.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnCubeEnvNode.h"
#include "render/scene/views/VnReflectorNode.h"
#include "render/scene/views/VnRenderTargetNode.h"
#include "tests/render/scene/views/test_view_fixture.h"
#include "tests/support/engine/VnTestInstanceAs.h"

namespace
{
// The 3D texts of one frame with their colour, place and alignment.
class CubeEnvOverlay : public VnOverlayServices
{
public:
    // The member order matters: DrawText3D fills this struct by position, in the order of its own
    // parameters, so a field moved here must be moved there too.
    struct Text
    {
        uint32_t uiColour;
        VnVector4 at;
        int iAlign;
        std::string text;
        int iLength;
        int iScale;
    };
    void DrawText3D(uint32_t uiColour, const VnVector4& at, int iAlign, const char* pcText, int iLength,
                    int iScale) override
    {
        // The text is copied into a std::string, so it outlives the caller's buffer. The copy runs
        // to the terminating zero whatever iLength says; the length is only recorded beside it.
        m_Texts.push_back({uiColour, at, iAlign, pcText, iLength, iScale});
    }
    std::vector<Text> m_Texts;
};

class CubeEnvTest : public SceneViewTest
{
protected:
    void SetUp() override
    {
        SceneViewTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a half-built scene.
        if (HasFatalFailure()) return;
        // Four different channel values, so a face that takes over the wrong channel shows up; the
        // render-once test looks for the 0.6 on each face window.
        m_screen->SetClearColour(0.2f, 0.4f, 0.6f, 1.0f);
        MakeMaterial();
    }
    // Makes a cube definition with the given flags and an initialised instance of it. The local
    // references end on return, so m_Nodes holds the definition and the instance, and the plain
    // pointer handed back stays usable during the test.
    VnSgCubeEnvNode* Cube(uint32_t uiFlags, bool bMesh = true)
    {
        VnTNodeRef<VnDefCubeEnvNode> definition(new VnDefCubeEnvNode());
        definition->m_uiRenderFlags = uiFlags;
        if (bMesh) {
            VnTNodeRef<VnResEntity> mesh(new VnResEntity());
            // The first section has no batches and so no material. The texture search has to pass
            // over it to reach the second section, whose single batch carries the fixture's
            // material.
            VnMeshSection empty;
            mesh->m_Sections.push_back(empty);
            VnMeshSection section;
            VnMeshBatch batch;
            batch.m_Material = m_material.Get();
            section.m_Batches.push_back(batch);
            mesh->m_Sections.push_back(section);
            definition->SetResource(mesh.Get());
        }
        m_Nodes.push_back(definition.Get());
        VnTNodeRef<VnSgNode> instance;
        auto* pNode = VnTestInstanceAs<VnSgCubeEnvNode>(*definition, instance, "Probe");
        m_Nodes.push_back(instance.Get());
        if (pNode) {
            // Without a mesh OnInit gives 0, yet the node is still returned, because the six faces
            // exist even then. The check is an EXPECT since gtest's ASSERT macros cannot be used
            // in a function that returns a value.
            EXPECT_EQ(pNode->OnInit(), bMesh ? 1 : 0);
        }
        return pNode;
    }
};

TEST_F(CubeEnvTest, InitialisationMakesSixOffscreenFaces)
{
    VnSgCubeEnvNode* pNode = Cube(2);
    ASSERT_NE(pNode, nullptr);
    // The first section with a material gives the texture.
    EXPECT_EQ(pNode->m_pTexture.Get(), m_texture.Get());
    for (uint32_t i = 0; i < 6; ++i) {
        VnSgWindowNode* pWindow = pNode->GetFaceWindow(i);
        VnSgCameraNode* pCamera = pNode->GetFaceCamera(i);
        ASSERT_NE(pWindow, nullptr);
        ASSERT_NE(pCamera, nullptr);
        EXPECT_EQ(pWindow->GetRenderTargetFace(), i);
        EXPECT_EQ(pWindow->GetActiveCamera(), pCamera);
        EXPECT_TRUE(pWindow->HasBaseFlags(0x20000u));
        // 0x41F: bits 0 and 4 cleared, NormalRender cleared, 0x280 set -> 0x28E.
        EXPECT_EQ(pWindow->GetFlags(), 0x28Eu);
        EXPECT_FLOAT_EQ(pCamera->GetHorizFov(), 90.0f);
        EXPECT_FLOAT_EQ(pCamera->GetVertFov(), 90.0f);
        // Still marked after a reset of the nodes (a workspace load resets every node).
        pWindow->Reset();
        pCamera->Reset();
        EXPECT_TRUE(pWindow->HasBaseFlags(0x20000u));
        EXPECT_TRUE(pCamera->HasBaseFlags(0x20000u));
    }
    // Without a mesh the faces exist but no texture is taken.
    VnSgCubeEnvNode* pBare = Cube(2, false);
    ASSERT_NE(pBare, nullptr);
    EXPECT_NE(pBare->GetFaceWindow(5), nullptr);
    EXPECT_EQ(pBare->m_pTexture.Get(), nullptr);
}

TEST_F(CubeEnvTest, FlagBitElevenClearsEveryFacesColour)
{
    // Mode 2 with bit 11: 0x28E and "ClearColourRGBA" -> 0x28F on every face.
    VnSgCubeEnvNode* pNode = Cube(VN_CEF_CLEAR_COLOUR | 2);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->m_bClearColour, 1u);
    // The mode is read apart from the colour bit: flags of 0x802 (bit 11 and 2) still give mode 2.
    EXPECT_EQ(pNode->m_uiMode, 2u);
    for (uint32_t i = 0; i < 6; ++i) {
        ASSERT_NE(pNode->GetFaceWindow(i), nullptr);
        EXPECT_EQ(pNode->GetFaceWindow(i)->GetFlags(), 0x28Fu) << i;
    }
    // The counter-case: the same mode without bit 11 leaves the colour clear off.
    EXPECT_EQ(Cube(2)->m_bClearColour, 0u);
}

TEST_F(CubeEnvTest, AZeroSizeCubeIsNeverRenderedInto)
{
    // Render-once would draw even before the texture was shown, but not into nothing.
    m_texture->SetResource(SizedTextureResource(0, 0));
    VnSgCubeEnvNode* pNode = Cube(1);
    ASSERT_NE(pNode, nullptr);
    pNode->Update();
    pNode->Render();
    // The same Update and Render in mode 1 queue six windows when the texture has a size; here the
    // 0 by 0 resource keeps the count at zero.
    EXPECT_EQ(m_screen->GetDependentWindowCount(VnApplicationBase::GetUpdateIndex()), 0u);
    EXPECT_TRUE(pNode->m_Warned.WasSaid(1));
    // The render flag stays 1, so the refusal shows in the window count and the warning, not in
    // this flag.
    EXPECT_EQ(pNode->m_bRender, 1u);
}

TEST_F(CubeEnvTest, RenderOnceQueuesSixFacesBeforeTheTextureIsDrawn)
{
    VnSgCubeEnvNode* pNode = Cube(1);
    ASSERT_NE(pNode, nullptr);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    // The place goes into the world matrix of the update buffer, the same buffer whose dependent
    // windows are counted below.
    pNode->GetWorldMatrixForWrite(uiBuffer).vTran.Set(1.0f, 2.0f, 3.0f, 1.0f);
    pNode->m_vOffset.Set(0.0f, 0.5f, 0.0f, 0.0f);
    pNode->Update();
    // Update only prepares the change: the current mode is still 1 and the done state waits in
    // m_uiNextMode. Render then queues the faces and makes the done state current.
    EXPECT_EQ(pNode->m_uiMode, 1u);
    EXPECT_EQ(pNode->m_uiNextMode, static_cast<uint32_t>(VN_RENDER_UPDATE_DONE));
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 6u);
    EXPECT_EQ(pNode->m_uiMode, static_cast<uint32_t>(VN_RENDER_UPDATE_DONE));
    for (uint32_t i = 0; i < 6; ++i) {
        const VnMatrix44& rLocal = *pNode->GetFaceCamera(i)->GetLocalMatrix();
        // World height 2.0 plus the offset's 0.5 gives 2.5, the same for all six cameras.
        EXPECT_FLOAT_EQ(rLocal.vTran.y, 2.5f);
        EXPECT_FLOAT_EQ(pNode->GetFaceWindow(i)->GetClearColour()[2], 0.6f);
        EXPECT_EQ(pNode->GetFaceWindow(i)->GetRenderTarget(), m_texture.Get());
    }
    // Face 2 (y+ve) looks up with -z as its up; face 5 (z-ve) has -x as its right.
    EXPECT_FLOAT_EQ(pNode->GetFaceCamera(2)->GetLocalMatrix()->vRowZ.y, 1.0f);
    EXPECT_FLOAT_EQ(pNode->GetFaceCamera(2)->GetLocalMatrix()->vRowY.z, -1.0f);
    EXPECT_FLOAT_EQ(pNode->GetFaceCamera(5)->GetLocalMatrix()->vRowX.x, -1.0f);
    // Done: no second refresh.
    pNode->Update();
    pNode->Render();
    // The buffer is not flipped in this test, so the count adds up: a second refresh would have
    // made it 12.
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 6u);
}

TEST_F(CubeEnvTest, AlwaysWaitsForTheTextureAndUsesItsOwnSceneList)
{
    VnSgCubeEnvNode* pNode = Cube(2);
    ASSERT_NE(pNode, nullptr);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    pNode->Update();
    pNode->Render();
    // In mode 2 nothing is queued while the texture has not been used, unlike mode 1, which draws
    // ahead of it.
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 0u);
    // Stepping the texture matrix with the current frame counter marks the texture as in use this
    // frame. The later Render then queues the six faces without another Update.
    m_texture->StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), 0.0f);
    VnNodeRef& rRoot = pNode->GetSceneRoot();
    ASSERT_TRUE(rRoot);
    // A second call must give the very same reference, and the list still holds one entry
    // afterwards, so asking for the root repeatedly adds nothing.
    EXPECT_EQ(&pNode->GetSceneRoot(), &rRoot);
    EXPECT_EQ(pNode->m_SceneList.GetCount(), 1u);
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 6u);
}
// The debug text names the node by its leaf and gives where its cameras stand (its place plus the offset).
TEST_F(CubeEnvTest, DebugTextGivesTheLeafNameAndTheCamerasPlace)
{
    VnSgCubeEnvNode* pNode = Cube(2);
    ASSERT_NE(pNode, nullptr);
    pNode->SetName("World/Probes|Hall");
    pNode->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()).vTran.Set(1.0f, 2.0f, -3.0f, 1.0f);
    pNode->m_vOffset.Set(0.0f, 0.5f, 0.0f, 0.0f);
    CubeEnvOverlay overlay;
    VnSeams::SetOverlay(&overlay);
    pNode->DebugRender();
    // The overlay is a local object, so it is taken out before the first assertion; an ASSERT that
    // fails returns at once and would leave the seam pointing at a dead object.
    VnSeams::RemoveOverlay(&overlay);
    ASSERT_EQ(overlay.m_Texts.size(), 1u);
    const CubeEnvOverlay::Text& t = overlay.m_Texts[0];
    // Only the part after the last separator of "World/Probes|Hall" is kept, and the height is 2.0
    // + 0.5 = 2.50.
    EXPECT_EQ(t.text, "(Hall), 1.00, 2.50, -3.00");
    EXPECT_EQ(t.uiColour, 0x80FFC0C0u);
    EXPECT_EQ(t.iAlign, 4);
    EXPECT_EQ(t.iLength, -1);
    EXPECT_EQ(t.iScale, 1);
    EXPECT_FLOAT_EQ(t.at.y, 2.5f);
}

TEST_F(CubeEnvTest, CubeAndReflectorTypesShowTheirIcons)
{
    // The table is built inside the test body, after SetUp, so it reads the type record pointers
    // as they stand once the types are registered.
    const struct
    {
        VnTypeRecord* pRecord;
        const char* pcIcon;
    } rows[] = {
        {VnDefCubeEnvHeader::ms_pTypeRecord, "Icons/VnCubeEnvNode.bmp"},
        {VnDefCubeEnvNode::ms_pTypeRecord, "Icons/VnCubeEnvNode.bmp"},
        {VnSgCubeEnvNode::ms_pTypeRecord, "Icons/VnCubeEnvNode.bmp"},
        {VnDefReflectorNode::ms_pTypeRecord, "Icons/VnReflectorNode.bmp"},
        {VnSgReflectorNode::ms_pTypeRecord, "Icons/VnReflectorNode.bmp"},
    };
    for (const auto& r : rows) {
        ASSERT_NE(r.pRecord, nullptr);
        // A record may already be instantiated by the fixture, so only those still waiting are
        // instantiated before their icon is read.
        if (!r.pRecord->IsInstantiated()) r.pRecord->Instantiate(nullptr);
        EXPECT_STREQ(r.pRecord->GetIcon(), r.pcIcon) << r.pRecord->GetName();
    }
}
} // namespace
