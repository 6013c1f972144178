// Editor gadgets: the grid exists disabled after start-up with its 308 lines,
// a box has its corners and unit normals, and labels compose, expand and
// colour their text, the controller keeps its parent in the area it stands
// in, and the gadgets' editor properties read back.
#include "tests/render/debugdraw/test_debugdraw_fixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "render/debugdraw/VnGadgets.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/visibility/VnArea.h"
#include "tests/support/engine/VnTestAttributeRecords.h"

// The grid is looked up by name after the manager's OnInit, and its single mesh batch is then
// sampled at chosen vertices. Because the lines are separate pairs, line k owns vertices 2k and 2k
// + 1, which is how the colour and position indices below are picked.
TEST_F(DebugDrawTest, TheGridExistsDisabledWithItsLinesAndAxes)
{
    VnGadgetManager* pGadgets = VnGadgetManager::GetInstance();
    ASSERT_NE(pGadgets, nullptr);
    ASSERT_EQ(pGadgets->OnInit(), 1);
    VnNodeRef found;
    pGadgets->FindDefNodeByName(found, "GadTools_Grid");
    // dynamic_cast turns a null pointer into null, so the assertion after it covers both a missing
    // node and one of another type.
    auto* pGrid = dynamic_cast<VnDefGridNode*>(found.Get());
    ASSERT_NE(pGrid, nullptr);
    EXPECT_EQ(pGrid->GetBaseFlags() & VN_BF_ENABLED, 0u);
    EXPECT_NE(pGrid->GetExtFlags() & VN_EF_GRID_GADGET, 0u);
    VnResEntity* pMesh = pGrid->GetMesh();
    ASSERT_NE(pMesh, nullptr);
    ASSERT_EQ(pMesh->m_Sections.size(), 1u);
    const VnMeshBatch& rBatch = pMesh->m_Sections[0].m_Batches[0];
    // 308 lines of two vertices each need 616 vertices, so the highest index is 615.
    EXPECT_EQ(rBatch.m_uiMaxIndex, 615u);
    EXPECT_EQ(rBatch.m_uiPrimitiveCount, 308u);
    EXPECT_EQ(rBatch.m_uiPrimitiveKind, VN_PRIM_LINES);
    const auto* pColours = reinterpret_cast<const uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    const auto* pPositions = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    EXPECT_EQ(pColours[0], 0xFF0000FFu);   // the first blue z half-axis line
    EXPECT_EQ(pColours[160], 0xFFFF0000u); // the first red x half-axis line
    EXPECT_EQ(pColours[320], 0x80808080u); // the first grey line at x = -30
    EXPECT_EQ(pColours[615], 0x80C0C0C0u);
    // Odd vertices end a line: vertex 1 is the far end of the first z line, and vertex 615 is the
    // end of the last line, on the outer edge at 60.
    EXPECT_FLOAT_EQ(pPositions[1].z, 30.0f);
    EXPECT_FLOAT_EQ(pPositions[320].x, -30.0f);
    EXPECT_FLOAT_EQ(pPositions[615].z, 60.0f);
    EXPECT_FLOAT_EQ(pMesh->m_vLocalMin.x, -60.0f);
    EXPECT_FLOAT_EQ(pMesh->m_vLocalMax.y, 0.001f);

    // An instance is a gadget node with the grid's flag and its bounds.
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(pGrid->CreateInstance(instance, 0, "Grid_0", nullptr, 0), 1);
    auto* pInstance = dynamic_cast<VnSgGadNode*>(instance.Get());
    ASSERT_NE(pInstance, nullptr);
    EXPECT_NE(pInstance->GetExtFlags() & VN_EF_GRID_GADGET, 0u);
    ASSERT_FALSE(pInstance->GetBoundsArray().empty());
    instance->Unlink(1, 1);
}

// The box is built straight from its definition, without the gadget manager: Dimensions must be
// set before OnInit, which makes the mesh from them.
TEST_F(DebugDrawTest, ABoxHasItsCornersAndUnitNormalsAndAZeroBoxHasNoMesh)
{
    VnTNodeRef<VnDefCube> cube(new VnDefCube());
    // These are full edge lengths around a centred box, so the corners lie at half of each: 1, 2
    // and 3 from the origin.
    cube->Dimensions[0] = 2, cube->Dimensions[1] = 4, cube->Dimensions[2] = 6;
    ASSERT_EQ(cube->OnInit(), 1);
    VnResEntity* pMesh = cube->GetMesh();
    ASSERT_NE(pMesh, nullptr);
    const auto* pPositions = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    const auto* pNormals = reinterpret_cast<const VnVector4*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 0));
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(std::fabs(pPositions[i].x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(pPositions[i].y), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(pPositions[i].z), 3.0f);
        // The squared length is compared with 1, which needs no square root and holds exactly when
        // the normal has unit length.
        const VnVector4& n = pNormals[i];
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(pPositions[0].x, 1.0f); // corner 0 is (+, -, +)
    EXPECT_FLOAT_EQ(pPositions[0].y, -2.0f);
    // Six faces of two triangles each give 12 primitives.
    EXPECT_EQ(pMesh->m_Sections[0].m_Batches[0].m_uiPrimitiveCount, 12u);

    VnTNodeRef<VnDefCube> flat(new VnDefCube());
    flat->Dimensions[0] = flat->Dimensions[1] = flat->Dimensions[2] = 0.0f;
    // A box with no extent makes OnInit return 0 and leaves the mesh null, so code that uses
    // GetMesh has to allow for null.
    EXPECT_EQ(flat->OnInit(), 0);
    EXPECT_EQ(flat->GetMesh(), nullptr);
}

TEST_F(DebugDrawTest, LabelsComposeExpandAndColourTheirText)
{
    struct Case
    {
        const char* m_pcIn;
        std::string m_Expect;
    };
    // The inputs hold a literal backslash followed by n, not a newline. After 0x two characters
    // are consumed even when they are not both hex digits: 0x4G gives the single character 4, with
    // the G swallowed. The zero character needs the count constructor, since a plain literal would
    // end at it and compare as an empty string.
    const Case aCases[] = {
        {"x\\n\\ny", "x\n\ny"},           {"0x41", "A"}, {"a0x4", "a0x4"}, // fewer than two characters after 0x stay
        {"0xZZ", std::string(1, '\0')},                                    // no hex digits give 0
        {"0x4G", std::string(1, '\x04')}, {"\\", "\\"},
    };
    for (const Case& c : aCases) EXPECT_EQ(VnExpandLabelEscapes(c.m_pcIn), c.m_Expect) << c.m_pcIn;

    VnTNodeRef<VnDefLabel> definition(new VnDefLabel());
    definition->Label = "B";
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(definition->CreateInstance(instance, 0, "Label_0", nullptr, 0), 1);
    auto* pLabel = dynamic_cast<VnSgLabel*>(instance.Get());
    ASSERT_NE(pLabel, nullptr);
    // Without an Override the middle part comes from the definition's Label, so the text is A + B
    // + C.
    pLabel->Prefix = "A";
    pLabel->Postfix = "C";
    pLabel->Update();
    EXPECT_EQ(pLabel->GetText(), "ABC");
    // Update keeps text it has already composed, so changing a part has no visible effect until
    // Reset is called. After that, Override replaces the definition's B and leaves the prefix and
    // postfix in place.
    pLabel->Override = "Z";
    pLabel->Update();
    EXPECT_EQ(pLabel->GetText(), "ABC"); // composed once until a reset
    pLabel->Reset();
    pLabel->Update();
    EXPECT_EQ(pLabel->GetText(), "AZC");

    // 0.2 of 255 is 51, or 0x33, in each colour channel, and the alpha of 1 gives 0xFF.
    pLabel->ColourMul = VnVector4(0.2f, 0.2f, 0.2f, 1.0f);
    EXPECT_EQ(pLabel->GetDrawColour(), 0xFF333333u);
    // The addition comes on top of the multiplied colour and is clamped: red becomes 0.2 + 2.0 =
    // 2.2 and ends at 0xFF, while green, blue and alpha keep their bytes.
    pLabel->ColourAdd = VnVector4(2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(pLabel->GetDrawColour(), 0xFFFF3333u);
    instance->Unlink(1, 1);
}

TEST_F(DebugDrawTest, TheControllerMovesAlongTheGroundRelativeToTheCamera)
{
    VnGadgetManager* pGadgets = VnGadgetManager::GetInstance();
    ASSERT_EQ(pGadgets->OnInit(), 1);
    VnNodeRef found;
    pGadgets->FindDefNodeByName(found, "GadTools_Controller");
    EXPECT_NE(dynamic_cast<VnDefControllerNode*>(found.Get()), nullptr);

    // A camera looking down and along +z: forward keeps only its ground part.
    const VnVector4 aAxes[3] = {{1, 0, 0, 0}, {0, 0.6f, 0.8f, 0}, {0, -0.8f, 0.6f, 0}};
    // m_uiHeld is a bit mask of held directions: 1 forward, 2 back, 4 right, 8 left, 16 down and
    // 32 up. The other fields are the expected move for a step length of 2.
    struct Case
    {
        uint32_t m_uiHeld;
        float m_fX, m_fY, m_fZ;
    };
    const Case aCases[] = {
        {1, 0, 0, 2},       // forward
        {2, 0, 0, -2},      // back
        {1 | 2, 0, 0, 2},   // forward wins over back
        {4, 2, 0, 0},       // right
        {8 | 32, -2, 2, 0}, // left and up
        {16, 0, -2, 0},     // down
    };
    for (const Case& c : aCases) {
        // The camera's forward axis (0, -0.8, 0.6) loses its y part and is stretched back to full
        // length, so forward moves 2 along z and not 0.6 * 2 = 1.2. Up and down follow the world's
        // y, not the tilted second axis. Directions add without being normalised together, so left
        // and up gives 2 on both axes.
        const VnVector4 move = VnSgControllerNode::Move(c.m_uiHeld, aAxes, 2.0f);
        ExpectPoint(move, c.m_fX, c.m_fY, c.m_fZ, std::to_string(c.m_uiHeld).c_str());
    }
}

namespace
{
// An enabled area instance under the scene whose world box is [vMin, vMax].
VnSgAreaNode* MakeArea(VnAreaManager* pAreas, VnSgNode* pScene, const char* pcName, const VnVector4& vMin,
                       const VnVector4& vMax)
{
    // The definition is registered with the area manager before the instance is made from it. Both
    // references here are local, so the returned pointer is a borrowed one that relies on the
    // scene keeping the area as its child.
    VnTNodeRef<VnDefAreaNode> definition(new VnDefAreaNode());
    definition->SetName(pcName);
    EXPECT_EQ(pAreas->AddDefNode(definition.Get()), 1);
    VnTNodeRef<VnSgNode> instance;
    EXPECT_EQ(definition->CreateInstance(instance, 0, pcName, pScene, 0), 1);
    auto* pArea = dynamic_cast<VnSgAreaNode*>(instance.Get());
    EXPECT_NE(pArea, nullptr);
    // A fatal gtest assertion can't be used in a function that returns a value, so a failed cast
    // is recorded above and null is returned for the caller to assert on.
    if (!pArea) return nullptr;
    pArea->SetBaseFlagBits(VN_BF_ENABLED);
    // The assignment replaces whatever bounds the instance had with one entry, whose two min/max
    // pairs hold the same box.
    pArea->GetBoundsArray().assign(1, VnEntityBounds{vMin, vMax, vMin, vMax});
    return pArea;
}

// The node placed at the point in both world buffers (its parents sit at the origin).
void Place(VnSgRenderNode* pNode, float x, float y, float z)
{
    // The order matters: the local matrix is changed first, the world matrix is computed from it,
    // and only then are the world buffers brought level. Syncing earlier would spread the old
    // position.
    pNode->GetLocalMatrixForEdit()->vTran.Set(x, y, z, 1.0f);
    pNode->UpdateWorldMatrix();
    pNode->SyncWorldMatrixBuffers();
}
} // namespace

// A controller hangs under a mover node, and its Update acts on that parent: it finds the enabled
// area around the mover and relinks the mover there, or under the scene when there is none. The
// steps run in sequence on the same nodes, so each one starts from the parent the previous one
// left.
TEST_F(DebugDrawTest, TheControllerKeepsItsParentInTheAreaItStandsIn)
{
    VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
    VnAreaManager* pAreas = VnAreaManager::GetInstance();
    ASSERT_NE(pGraph, nullptr);
    ASSERT_NE(pAreas, nullptr);
    if (!pGraph->GetDefaultScene()) pGraph->OnInit();
    VnSgNode* pScene = pGraph->GetDefaultScene();
    ASSERT_NE(pScene, nullptr);
    VnGadgetManager* pGadgets = VnGadgetManager::GetInstance();
    ASSERT_EQ(pGadgets->OnInit(), 1);

    // Two rooms side by side along x, a gap between them.
    VnSgAreaNode* pWest = MakeArea(pAreas, pScene, "West", VnVector4(0, 0, 0, 0), VnVector4(4, 4, 4, 0));
    VnSgAreaNode* pEast = MakeArea(pAreas, pScene, "East", VnVector4(10, 0, 0, 0), VnVector4(14, 4, 4, 0));
    ASSERT_NE(pWest, nullptr);
    ASSERT_NE(pEast, nullptr);

    // This reference keeps the mover alive on its own, which the last part needs when the mover
    // has no parent.
    VnTNodeRef<VnSgRenderNode> mover(new VnSgRenderNode());
    mover->SetName("Mover");
    pWest->AddChild(mover.Get());
    VnTNodeRef<VnSgNode> controller;
    ASSERT_EQ(pGadgets->GetController()->CreateInstance(controller, 0, "Controller_0", mover.Get(), 0), 1);
    ASSERT_EQ(controller->GetParent(), mover.Get());

    struct Step
    {
        float m_fX;
        VnSgNode* m_pParent;
        float m_fGreen; // the colour multiplier's green: 1 white, 0 red
    };
    // Only x varies, as y and z stay at 2, inside both rooms' 0 to 4 range. The rooms cover x from
    // 0 to 4 and from 10 to 14 with their faces included, so 4 and 14 are inside while 14.01 is
    // already out.
    const Step aSteps[] = {
        {2, pWest, 1},  // stays where it is
        {12, pEast, 1}, // walks into the other room
        {7, pScene, 0}, // in the gap: under the scene, red
        {7, pScene, 0}, // stays there
        {4, pWest, 1},  // on the west room's face: inside again, white
        {14, pEast, 1}, // on the east room's far face
        {14.01f, pScene, 0},
    };
    for (const Step& step : aSteps) {
        SCOPED_TRACE(step.m_fX);
        // Half grey is neither the white nor the red that a move sets, so a colour the controller
        // left alone can be told from one it wrote.
        mover->m_Colours.ColourMul = VnVector4(0.5f, 0.5f, 0.5f, 0.5f);
        // This has to be read before Update, which may change the parent. In the second step the
        // mover is still in the west room and the east one is expected, so a move is due.
        const bool bMoves = mover->GetParent() != step.m_pParent;
        Place(mover.Get(), step.m_fX, 2, 2);
        controller->Update();
        EXPECT_EQ(mover->GetParent(), step.m_pParent);
        // The parent pointer alone would not show that the child list was updated too. The scene
        // already has both rooms as children, so being first there means the mover was linked in
        // at the front.
        EXPECT_EQ(step.m_pParent->GetFirstChild(), mover.Get());
        EXPECT_EQ(controller->GetParent(), mover.Get());
        if (bMoves)
            ExpectPoint(mover->m_Colours.ColourMul, 1, step.m_fGreen, step.m_fGreen, "colour");
        else
            ExpectPoint(mover->m_Colours.ColourMul, 0.5f, 0.5f, 0.5f, "colour untouched when it stays");
        // ExpectPoint compares three components only, so alpha is checked here: a move sets it to
        // 1.
        EXPECT_FLOAT_EQ(mover->m_Colours.ColourMul.w, bMoves ? 1.0f : 0.5f);
    }

    // A disabled room holds nothing; a node without a parent is left alone.
    pEast->ClearBaseFlagBits(VN_BF_ENABLED);
    // The last step left the mover under the scene, and x = 12 lies within the east box, so
    // staying there shows that the enabled flag decides and not the box alone.
    Place(mover.Get(), 12, 2, 2);
    controller->Update();
    EXPECT_EQ(mover->GetParent(), pScene);
    mover->Unlink(0, 0);
    // This point is inside the west room, which is still enabled, so only the missing parent keeps
    // the controller from linking the mover there.
    Place(mover.Get(), 2, 2, 2);
    controller->Update();
    EXPECT_EQ(mover->GetParent(), nullptr);

    controller->Unlink(1, 1);
    for (VnSgAreaNode* pArea : {pWest, pEast}) pArea->Unlink(1, 1);
}

namespace
{
std::vector<std::string> OwnNames(VnTypeRecord* pType) { return VnTestOwnAttributeNames(pType); }

// The node's properties written to a document and read back from its text.
std::unique_ptr<VnXmlDocument> SavedAndLoaded(VnNodeBase* pNode) { return VnTestSavedAttributes(pNode, "gadget.xml"); }
} // namespace

// Names are compared as whole lists, so adding, removing or reordering a property fails here. The
// values then make a round trip: a node is filled and saved, and a fresh node of the same type
// reads the document, so the values it shows come from the text and not from the first node.
TEST_F(DebugDrawTest, GadgetPropertiesAreDeclaredInOrderAndReadBack)
{
    EXPECT_EQ(OwnNames(VnDefCube::ms_pTypeRecord), std::vector<std::string>{"Dimensions"});
    EXPECT_STREQ(VnDefCube::ms_pTypeRecord->GetIcon(), "Icons/VnEntityNode.bmp");
    EXPECT_STREQ(VnSgGadNode::ms_pTypeRecord->GetIcon(), "Icons/VnInstance.bmp");
    EXPECT_TRUE(OwnNames(VnSgGadNode::ms_pTypeRecord).empty());
    EXPECT_EQ(OwnNames(VnDefLabel::ms_pTypeRecord),
              (std::vector<std::string>{"Label", "Colour", "ColourRGB", "ColourA", "Alignment", "fScale"}));
    EXPECT_EQ(OwnNames(VnSgLabel::ms_pTypeRecord),
              (std::vector<std::string>{"Prefix", "Override", "Postfix", "ColourMul", "ColourAdd", "fScaleMul"}));
    VnAttribute* pAlignment = VnDefLabel::ms_pTypeRecord->GetAttributes()->FindChild("Alignment");
    ASSERT_NE(pAlignment, nullptr);
    // The count is asserted before the names are indexed up to 8. The names checked at 0, 4 and 8
    // are the two opposite corners and the centre.
    ASSERT_EQ(pAlignment->GetValueNames().GetSize(), 9);
    EXPECT_STREQ(pAlignment->GetValueNames()[0].GetCStr(), "TopLeft");
    EXPECT_STREQ(pAlignment->GetValueNames()[4].GetCStr(), "Centre");
    EXPECT_STREQ(pAlignment->GetValueNames()[8].GetCStr(), "BottomRight");

    VnTNodeRef<VnDefCube> cube(new VnDefCube());
    cube->Dimensions[0] = 2.0f;
    cube->Dimensions[1] = 4.0f;
    cube->Dimensions[2] = 6.0f;
    VnTNodeRef<VnDefCube> cubeRead(new VnDefCube());
    // The temporary document lives until the end of this full expression, long enough for
    // ReadAttributes to use its root. A root pointer kept beyond the statement would dangle.
    cubeRead->ReadAttributes(&SavedAndLoaded(cube)->GetRoot());
    EXPECT_EQ(cubeRead->Dimensions[0], 2.0f);
    EXPECT_EQ(cubeRead->Dimensions[1], 4.0f);
    EXPECT_EQ(cubeRead->Dimensions[2], 6.0f);

    VnTNodeRef<VnDefLabel> label(new VnDefLabel());
    label->Label = "Door";
    label->Colour = VnVector4(0.5f, 0.25f, 1.0f, 0.75f);
    // The alignment is stored as an index into the nine value names, so 7 is the last but one.
    label->Alignment = 7;
    label->fScale = 2.5f;
    VnTNodeRef<VnDefLabel> labelRead(new VnDefLabel());
    labelRead->ReadAttributes(&SavedAndLoaded(label)->GetRoot());
    EXPECT_STREQ(labelRead->Label.GetCStr(), "Door");
    EXPECT_EQ(labelRead->Colour, VnVector4(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(labelRead->Alignment, 7u);
    EXPECT_EQ(labelRead->fScale, 2.5f);

    // The label is created without a definition or an Update, as only its stored properties matter
    // here and no text is composed.
    VnTNodeRef<VnSgLabel> shown(new VnSgLabel());
    shown->Prefix = "A";
    shown->Override = "B";
    shown->Postfix = "C";
    shown->ColourMul = VnVector4(0.2f, 0.2f, 0.2f, 1.0f);
    shown->ColourAdd = VnVector4(2.0f, 0.0f, 0.0f, 0.0f);
    shown->fScaleMul = 0.5f;
    VnTNodeRef<VnSgLabel> shownRead(new VnSgLabel());
    shownRead->ReadAttributes(&SavedAndLoaded(shown)->GetRoot());
    EXPECT_STREQ(shownRead->Prefix.GetCStr(), "A");
    EXPECT_STREQ(shownRead->Override.GetCStr(), "B");
    EXPECT_STREQ(shownRead->Postfix.GetCStr(), "C");
    EXPECT_EQ(shownRead->ColourMul, VnVector4(0.2f, 0.2f, 0.2f, 1.0f));
    // The 2.0 comes back as it was set: the clamp to the displayable range belongs to
    // GetDrawColour and does not touch the stored property.
    EXPECT_EQ(shownRead->ColourAdd, VnVector4(2.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(shownRead->fScaleMul, 0.5f);
}
