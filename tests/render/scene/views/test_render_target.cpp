// Render-target nodes: the update-mode clock they share with reflectors and
// cube environments, the instance's words from the definition, the quad and
// texture found at initialisation, the offscreen camera and window they make,
// and when the window is queued behind the window being rendered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/views/VnRenderTargetNode.h"
#include "tests/render/scene/mesh/test_mesh_parts.h"
#include "tests/render/scene/views/test_view_fixture.h"

namespace
{
// One run of the update-mode clock: the mode, rate and frame length to feed it, then how many
// renders it must ask for and which mode it must end in.
struct ModeCase
{
    uint32_t uiMode;
    // Renders a second. The keep-camera bit may ride along in the same word, as one row does, and
    // must not change the count.
    uint32_t uiRate;
    int iFrames;
    float fFrameTime;
    int iExpectedRenders;
    // The step function takes the mode by reference and may change it: ONCE ends as DONE, while an
    // unknown mode such as 7 stays as it was.
    uint32_t uiModeAfter;
};

// Steps the clock from a timer of 0 and counts the frames that ask for a render. The frames of a
// rate row add up to a known time: 64 frames of 1/64 s make one second, so a rate of 16 gives 16
// renders, and 120 frames of 1/120 s at a rate of 30 give 30.
TEST(RenderUpdateMode, CountsRendersPerMode)
{
    // 1/64 s frames and 16 renders a second are exact in binary: one render every 4 frames.
    const ModeCase aCases[] = {
        {VN_RENDER_UPDATE_NEVER, 0, 10, 1.0f / 64.0f, 0, VN_RENDER_UPDATE_NEVER},
        {VN_RENDER_UPDATE_ONCE, 0, 10, 1.0f / 64.0f, 1, VN_RENDER_UPDATE_DONE},
        {VN_RENDER_UPDATE_ALWAYS, 0, 10, 1.0f / 64.0f, 10, VN_RENDER_UPDATE_ALWAYS},
        {VN_RENDER_UPDATE_RATE, 16, 64, 1.0f / 64.0f, 16, VN_RENDER_UPDATE_RATE},
        {VN_RENDER_UPDATE_RATE, 16 | VN_RTR_KEEP_CAMERA, 64, 1.0f / 64.0f, 16, VN_RENDER_UPDATE_RATE},
        {VN_RENDER_UPDATE_RATE, 30, 120, 1.0f / 120.0f, 30, VN_RENDER_UPDATE_RATE},
        // Frames as long as the rate's period: the timer runs down to exactly 0 each frame, and each renders.
        {VN_RENDER_UPDATE_RATE, 4, 8, 0.25f, 8, VN_RENDER_UPDATE_RATE},
        // A rate of 0 renders once and never again.
        {VN_RENDER_UPDATE_RATE, 0, 1000, 1.0f / 64.0f, 1, VN_RENDER_UPDATE_RATE},
        {VN_RENDER_UPDATE_DONE, 0, 10, 1.0f / 64.0f, 0, VN_RENDER_UPDATE_DONE},
        {7, 0, 10, 1.0f / 64.0f, 0, 7},
    };
    for (const ModeCase& c : aCases) {
        uint32_t uiMode = c.uiMode, uiRender = 0;
        float fTimer = 0.0f;
        int iRenders = 0;
        for (int i = 0; i < c.iFrames; ++i) {
            VnStepRenderUpdateMode(uiMode, uiRender, fTimer, c.uiRate, c.fFrameTime);
            if (uiRender) ++iRenders;
            // Without this, the ONCE row would count 10 renders instead of 1, because DONE leaves
            // a set flag as it finds it.
            uiRender = 0; // the render pass clears it
        }
        // The two bounds meet, and so demand the exact count, except at rate 30. Neither 1/30 nor
        // 1/120 is exact in binary, so the last render may fall just past the final frame, and 29
        // is accepted as well as 30.
        EXPECT_LE(iRenders, c.iExpectedRenders) << "mode " << c.uiMode << " rate " << c.uiRate;
        EXPECT_GE(iRenders, c.iExpectedRenders - (c.uiRate == 30 ? 1 : 0)) << "mode " << c.uiMode;
        EXPECT_EQ(uiMode, c.uiModeAfter);
    }
}

// NEVER and DONE both ask for no new render but differ on one already pending: NEVER drops it,
// DONE leaves it. The flag therefore starts at 1 in both halves.
TEST(RenderUpdateMode, NeverClearsAPendingRender)
{
    uint32_t uiMode = VN_RENDER_UPDATE_NEVER, uiRender = 1;
    float fTimer = 0.0f;
    VnStepRenderUpdateMode(uiMode, uiRender, fTimer, 0, 0.1f);
    EXPECT_EQ(uiRender, 0u);
    // Done keeps whatever the flag holds.
    uiMode = VN_RENDER_UPDATE_DONE;
    // Raised again because the NEVER step has just cleared it.
    uiRender = 1;
    VnStepRenderUpdateMode(uiMode, uiRender, fTimer, 0, 0.1f);
    EXPECT_EQ(uiRender, 1u);
}

// Builds the chain a render target needs, from the inside out: a texture, a material with it on
// layer 0, a mesh section drawing that material, a definition holding the mesh, and an instance of
// the definition. Helpers that return plain pointers also put the node in m_Nodes, since their
// local reference ends with the call.
class RenderTargetTest : public SceneViewTest
{
protected:
    // A mesh of uiVertices with positions (0,0,0), (2,0,0), (0,3,0), ...,
    // one colour stream of 0x11223344 and one section drawing pMaterial.
    VnTNodeRef<VnResEntity> Quad(uint32_t uiVertices, VnNodeBase* pMaterial)
    {
        VnTNodeRef<VnResEntity> mesh(new VnResEntity());
        mesh->SetVertexCount(uiVertices);
        mesh->SetIndexCount(3);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_POSITION, 1), 1);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_NORMAL, 1), 1);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_COLOUR, 1), 1);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_INDEX, 1), 1);
        auto* pPositions = reinterpret_cast<float*>(mesh->GetStreamData(VN_STREAM_POSITION, 0));
        // A position is four floats, 16 bytes, so element 4 is the x of vertex 1 and element 9 the
        // y of vertex 2. The mesh therefore needs at least three vertices for these writes to stay
        // inside the stream.
        std::memset(pPositions, 0, 16u * uiVertices);
        pPositions[4] = 2.0f;
        pPositions[9] = 3.0f;
        auto* pNormals = reinterpret_cast<float*>(mesh->GetStreamData(VN_STREAM_NORMAL, 0));
        std::memset(pNormals, 0, 16u * uiVertices);
        pNormals[2] = -1.0f;
        auto* pColours = reinterpret_cast<uint32_t*>(mesh->GetStreamData(VN_STREAM_COLOUR, 0));
        // Any value but white would do: it lets a test tell colours that initialisation has
        // overwritten from those it left alone.
        for (uint32_t i = 0; i < uiVertices; ++i) pColours[i] = 0x11223344u;
        VnTestOneTriangle(*mesh);
        VnTestAddSection(*mesh, 1, 2, pMaterial);
        // The mesh is not put in m_Nodes. A caller that passes Quad(...).Get() straight to
        // Instance still has a live mesh during OnInit, because the temporary reference lasts to
        // the end of the full expression.
        return mesh;
    }
    VnDefTextureNode* Texture(uint16_t uiWidth = 64, uint16_t uiHeight = 64)
    {
        VnTNodeRef<VnDefTextureNode> texture(new VnDefTextureNode());
        texture->SetResource(SizedTextureResource(uiWidth, uiHeight));
        m_Nodes.push_back(texture.Get());
        return texture.Get();
    }
    // A null texture leaves layer 0 empty, which gives a quad with a material but nothing to
    // render into.
    VnDefMaterialNode* Material(VnDefNode* pTexture)
    {
        VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
        if (pTexture) {
            EXPECT_EQ(material->SetLayerTexture(0, pTexture), 1);
        }
        m_Nodes.push_back(material.Get());
        return material.Get();
    }
    // Returns a node that has already been through OnInit, so a test calling OnInit itself is
    // testing a second initialisation. A null mesh gives a node with no quad and no texture,
    // enough for tests of the flags or the camera.
    VnSgRenderTargetNode* Instance(uint32_t uiFlags, VnResEntity* pMesh, const char* pcName = "Screen")
    {
        VnTNodeRef<VnDefRenderTargetNode> definition(new VnDefRenderTargetNode());
        // The low three bits hold the mode, the rate starts at bit 3 and bit 11 keeps the camera.
        definition->m_uiRenderFlags = uiFlags;
        definition->m_fHorizFov = 70.0f;
        definition->m_fVertFov = 50.0f;
        definition->m_fNearZ = 0.5f;
        definition->m_fFarZ = 200.0f;
        if (pMesh) definition->SetResource(pMesh);
        m_Nodes.push_back(definition.Get());
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, pcName, nullptr, 0), 1);
        m_Nodes.push_back(instance.Get());
        auto* pNode = dynamic_cast<VnSgRenderTargetNode*>(instance.Get());
        EXPECT_NE(pNode, nullptr);
        if (pNode) pNode->OnInit();
        return pNode;
    }
};

TEST_F(RenderTargetTest, InstanceTakesModeRateAndKeepCameraFromTheDefinition)
{
    // Mode 3, 30 renders a second, keep the camera: 3 | 30 << 3 | 1 << 11 = 0x8F3.
    VnSgRenderTargetNode* pNode = Instance(0x8F3u, nullptr);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->m_uiMode, 3u);
    // The same value as 0x8F3 >> 3: the keep-camera bit travels with the rate, moving from bit 11
    // to bit 8.
    EXPECT_EQ(pNode->m_uiRate, 0x11Eu); // 30 | 0x100
    // A new instance has a render pending before its first Update.
    EXPECT_EQ(pNode->m_bRender, 1u);
    // It reports itself as an entity instance.
    EXPECT_EQ(pNode->GetClassRecord(), VnSgEntityNode::ms_pTypeRecord);
}

TEST_F(RenderTargetTest, InitialisationMakesAnOffscreenCameraAndWindow)
{
    VnDefTextureNode* pTexture = Texture();
    VnSgRenderTargetNode* pNode = Instance(2, Quad(4, Material(pTexture)).Get(), "Monitor");
    ASSERT_NE(pNode, nullptr);
    VnSgCameraNode* pCamera = pNode->GetCamera();
    VnSgWindowNode* pWindow = pNode->GetWindow();
    ASSERT_NE(pCamera, nullptr);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_STREQ(pCamera->GetName(), "CameraForRenderTarget_Monitor");
    EXPECT_FLOAT_EQ(pCamera->GetHorizFov(), 70.0f);
    EXPECT_FLOAT_EQ(pCamera->GetVertFov(), 50.0f);
    EXPECT_FLOAT_EQ(pCamera->GetNearZ(), 0.5f);
    // The bit that marks a node as offscreen. A window carrying it does not get render targets
    // queued behind it, so losing it in a reset would change what is rendered.
    EXPECT_TRUE(pCamera->HasBaseFlags(0x20000u));
    EXPECT_STREQ(pWindow->GetName(), "VnSgRenderTargetNode");
    EXPECT_TRUE(pWindow->HasBaseFlags(0x20000u));
    // Default 0x41F: bit 4 and NormalRender cleared, RenderTargetRender set -> 0x10F.
    EXPECT_EQ(pWindow->GetFlags(), 0x10Fu);
    EXPECT_EQ(pWindow->GetAspectMode(), 0u);
    EXPECT_EQ(pWindow->GetActiveCamera(), pCamera);
    // The window draws into the very texture the quad shows, found through the mesh section's
    // material.
    EXPECT_EQ(pWindow->GetRenderTarget(), pTexture);
    EXPECT_EQ(pNode->GetTexture(), pTexture);
    // Still marked after a reset of the nodes (a workspace load resets every node).
    pWindow->Reset();
    pCamera->Reset();
    EXPECT_TRUE(pWindow->HasBaseFlags(0x20000u));
    EXPECT_TRUE(pCamera->HasBaseFlags(0x20000u));
    // A second initialisation keeps the same camera and window.
    pNode->OnInit();
    EXPECT_EQ(pNode->GetCamera(), pCamera);
    EXPECT_EQ(pNode->GetWindow(), pWindow);
}

// Both meshes share the same first three positions, so the vertex count alone decides whether the
// quad is measured. Vertex 0 lies at the origin, which makes the width the 2 of vertex 1 and the
// height the 3 of vertex 2.
TEST_F(RenderTargetTest, QuadIsMeasuredAndWhitenedOnlyWithFourVertices)
{
    VnDefTextureNode* pTexture = Texture();
    VnTNodeRef<VnResEntity> quad = Quad(4, Material(pTexture));
    VnSgRenderTargetNode* pNode = Instance(0, quad.Get());
    ASSERT_NE(pNode, nullptr);
    EXPECT_FLOAT_EQ(pNode->m_fWidth, 2.0f);
    EXPECT_FLOAT_EQ(pNode->m_fHeight, 3.0f);
    EXPECT_FLOAT_EQ(pNode->m_vNormal.z, -1.0f);
    // Read back from the mesh resource itself: initialisation writes the white into the shared
    // mesh, not into a copy owned by the instance.
    const auto* pColours = reinterpret_cast<const uint32_t*>(quad->GetStreamData(VN_STREAM_COLOUR, 0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pColours[i], 0xFFFFFFFFu);

    VnTNodeRef<VnResEntity> strip = Quad(5, Material(pTexture));
    VnSgRenderTargetNode* pOther = Instance(0, strip.Get());
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pOther->m_fWidth, 0.0f);
    EXPECT_EQ(pOther->m_fHeight, 0.0f);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(strip->GetStreamData(VN_STREAM_COLOUR, 0))[4], 0x11223344u);
    // Finding the texture does not depend on the vertex count.
    EXPECT_EQ(pOther->GetTexture(), pTexture);
}

// The steps build on each other. The flag is 1 from creation and must survive each refused Render,
// so that the first call meeting every condition still finds it set, queues the window once and
// clears it.
TEST_F(RenderTargetTest, RendersOnlyFromOnScreenWindowsWithARecentlyDrawnTexture)
{
    VnDefTextureNode* pTexture = Texture();
    VnSgRenderTargetNode* pNode = Instance(1, Quad(4, Material(pTexture)).Get());
    ASSERT_NE(pNode, nullptr);
    VnSgWindowNode* pWindow = pNode->GetWindow();
    ASSERT_NE(pWindow, nullptr);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();

    // The quad has not been drawn: nothing is queued and the flag stays.
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 0u);
    EXPECT_EQ(pNode->m_bRender, 1u);

    // Stepping the texture with the current frame counter is what makes it count as recently
    // drawn.
    pTexture->StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), 0.0f);
    ASSERT_TRUE(pTexture->WasBoundRecently());

    // Seen from another offscreen window: no render.
    VnTNodeRef<VnSgWindowNode> mirror(new VnSgWindowNode());
    mirror->SetBaseFlagBits(0x20000u);
    m_pWindows->SetCurrentWindow(mirror);
    pNode->Render();
    EXPECT_EQ(mirror->GetDependentWindowCount(uiBuffer), 0u);
    EXPECT_EQ(pNode->m_bRender, 1u);

    m_pWindows->SetCurrentWindow(m_screen);
    // Set after OnInit, so these values can reach the window only through the Render call below.
    pNode->m_Fog.FogFar = 40.0f;
    pNode->m_Scatter.MieHeight = 1200.0f;
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(uiBuffer), 1u);
    // The node's fog and scattering go with the window it renders.
    EXPECT_EQ(pWindow->GetFog().FogFar, 40.0f);
    EXPECT_EQ(pWindow->GetScatter().MieHeight, 1200.0f);
    EXPECT_EQ(pNode->m_bRender, 0u);
    EXPECT_EQ(pWindow->GetPackedClearColour(), 0xFFFFFFFFu);
    EXPECT_EQ(pWindow->GetFlags() & 3u, 3u);
    // Mode 1: one render after creation, none after, one again after reset.
    pNode->Update();
    // One Update does both: it raises the flag and moves the mode from ONCE to DONE.
    EXPECT_EQ(pNode->m_bRender, 1u);
    EXPECT_EQ(pNode->m_uiMode, static_cast<uint32_t>(VN_RENDER_UPDATE_DONE));
    // Uses up the pending render. Without this call the flag would still be 1 after the next
    // Update, as DONE does not clear it.
    pNode->Render();
    pNode->Update();
    EXPECT_EQ(pNode->m_bRender, 0u);
    pNode->Reset();
    EXPECT_EQ(pNode->m_bRender, 1u);
    EXPECT_EQ(pNode->m_uiMode, 1u);
    m_pWindows->SetCurrentWindow(nullptr);
}

TEST_F(RenderTargetTest, WithoutAMaterialTextureItNeverRenders)
{
    // Mode 2 raises the flag at each Update, so an idle clock cannot be the reason nothing is
    // queued.
    VnSgRenderTargetNode* pNode = Instance(2, Quad(4, Material(nullptr)).Get());
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->GetTexture(), nullptr);
    pNode->Update();
    pNode->Render();
    EXPECT_EQ(m_screen->GetDependentWindowCount(VnApplicationBase::GetUpdateIndex()), 0u);
}

TEST_F(RenderTargetTest, ZeroSizeTexturesAreNeverRenderedInto)
{
    const uint16_t aauiSizes[2][2] = {{0, 64}, {64, 0}};
    for (const auto& auiSize : aauiSizes) {
        VnDefTextureNode* pTexture = Texture(auiSize[0], auiSize[1]);
        VnSgRenderTargetNode* pNode = Instance(2, Quad(4, Material(pTexture)).Get());
        ASSERT_NE(pNode, nullptr);
        // Marked as drawn so that Render gets as far as the size check instead of stopping at the
        // texture's last use.
        pTexture->StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), 0.0f);
        pNode->Update();
        pNode->Render();
        pNode->Render();
        EXPECT_EQ(m_screen->GetDependentWindowCount(VnApplicationBase::GetUpdateIndex()), 0u);
        EXPECT_TRUE(pNode->m_Warned.WasSaid(1));
    }
}

TEST_F(RenderTargetTest, AViewNoProjectionTakesIsNeverRendered)
{
    struct Case
    {
        float m_fHoriz, m_fVert, m_fNear, m_fFar;
    };
    // A zero field of view either way, near equal to far, near beyond far.
    const Case aCases[] = {{0.0f, 50.0f, 0.5f, 200.0f},
                           {70.0f, 0.0f, 0.5f, 200.0f},
                           {70.0f, 50.0f, 5.0f, 5.0f},
                           {70.0f, 50.0f, 9.0f, 5.0f}};
    // Each case gets a fresh node, because the record of warnings belongs to the node and an
    // earlier case would already have set key 2.
    for (const Case& c : aCases) {
        VnDefTextureNode* pTexture = Texture();
        VnSgRenderTargetNode* pNode = Instance(2, Quad(4, Material(pTexture)).Get());
        ASSERT_NE(pNode, nullptr);
        VnSgCameraNode* pCamera = pNode->GetCamera();
        // Changed on the camera after initialisation, so the refusal has to come from the camera's
        // present values and not from the definition's, which are valid.
        pCamera->SetHorizFov(c.m_fHoriz);
        pCamera->SetVertFov(c.m_fVert);
        pCamera->SetNearZ(c.m_fNear);
        pCamera->SetFarZ(c.m_fFar);
        pTexture->StepTextureMatrix(VnSeams::Frame().GetFrameCounter(), 0.0f);
        pNode->Render();
        EXPECT_EQ(m_screen->GetDependentWindowCount(VnApplicationBase::GetUpdateIndex()), 0u) << c.m_fHoriz;
        EXPECT_TRUE(pNode->m_Warned.WasSaid(2)) << c.m_fHoriz;
        // A refused view does not use up the request: the render stays pending.
        EXPECT_EQ(pNode->m_bRender, 1u);
    }
}

// Update copies the node's world matrix to the camera it made, unless bit 11 is set. The kept
// camera stays at x = 0 although its node has moved to x = 4.
TEST_F(RenderTargetTest, CameraFollowsTheNodeUnlessKept)
{
    VnSgRenderTargetNode* pNode = Instance(2, nullptr);
    ASSERT_NE(pNode, nullptr);
    const uint32_t uiBuffer = VnApplicationBase::GetUpdateIndex();
    pNode->GetWorldMatrixForWrite(uiBuffer).vTran.Set(4.0f, 5.0f, 6.0f, 1.0f);
    pNode->Update();
    EXPECT_FLOAT_EQ(pNode->GetCamera()->GetWorldMatrix(uiBuffer).vTran.x, 4.0f);
    EXPECT_FLOAT_EQ(pNode->GetCamera()->GetWorldMatrix(uiBuffer).vTran.z, 6.0f);

    VnSgRenderTargetNode* pKept = Instance(2 | (1u << 11), nullptr);
    ASSERT_NE(pKept, nullptr);
    pKept->GetWorldMatrixForWrite(uiBuffer).vTran.Set(4.0f, 5.0f, 6.0f, 1.0f);
    pKept->Update();
    EXPECT_FLOAT_EQ(pKept->GetCamera()->GetWorldMatrix(uiBuffer).vTran.x, 0.0f);

    VnTNodeRef<VnSgCameraNode> other(new VnSgCameraNode());
    // Replacing the camera must also switch the window's active camera, or the window would go on
    // rendering from the old one.
    pKept->SetCamera(other);
    EXPECT_EQ(pKept->GetWindow()->GetActiveCamera(), other.Get());
}
} // namespace
