// Transform nodes: inheritance, world matrices per buffer index, animator
// channels, camera facing, level of detail, visibility, reset and the
// definition's transform.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/VnCoreTypes.h"
#include "core/maths/VnAabb.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnDefTransformNode.h"
#include "core/scene/VnFolderManager.h"
#include "core/scene/VnSgManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestMaths.h"
#include "tests/support/engine/VnTestRegistry.h"

namespace
{
class TfApp : public VnApplicationBase
{};

// The camera argument is ignored: every camera gets the same angles and planes. With m_pCamera
// left null there is no current camera, a case several tests use on purpose.
class TfCameraServices : public VnCameraServices
{
public:
    VnSgTransformNode* GetCurrentCamera() override { return m_pCamera; }
    float GetHorizFov(const VnSgTransformNode*) override { return m_fHoriz; }
    float GetVertFov(const VnSgTransformNode*) override { return m_fVert; }
    // The returned pointer refers to the vector's own storage and stays valid only until m_planes
    // is changed.
    const VnVector4* GetFrustumPlanes(const VnSgTransformNode*, uint32_t& uiCount) override
    {
        uiCount = static_cast<uint32_t>(m_planes.size());
        return m_planes.data();
    }
    VnSgTransformNode* m_pCamera = nullptr;
    float m_fHoriz = 60.0f;
    float m_fVert = 60.0f;
    std::vector<VnVector4> m_planes;
};

// Keeps the last text drawn; a second call overwrites the first.
class TfOverlayText : public VnOverlayServices
{
public:
    void DrawText3D(uint32_t uiColour, const VnVector4& position, int, const char* pcText, int, int) override
    {
        m_uiColour = uiColour;
        m_position = position;
        m_text = pcText;
    }
    uint32_t m_uiColour = 0;
    VnVector4 m_position{0, 0, 0, 0};
    std::string m_text;
};

// An animator with two channels per buffer.
class TfAnimator : public VnSgNode, public VnAnimatorAccess
{
    VN_DECLARE_TYPE(TfAnimator)

public:
    // Identity everywhere, so a channel that a test leaves alone adds no motion.
    TfAnimator()
    {
        for (auto& buffer : m_aMatrices)
            for (auto& m : buffer) m.SetIdentity();
        for (auto& buffer : m_aFacing)
            for (auto& m : buffer) m.SetIdentity();
    }
    // Without a definition both counts are set to 0 as well, so a caller that looks only at the
    // counts finds no channel either.
    bool GetChannelCounts(uint32_t& uiCount, uint32_t& uiSecond) const override
    {
        uiCount = m_bHasDefinition ? m_uiCount : 0;
        uiSecond = m_bHasDefinition ? m_uiSecond : 0;
        return m_bHasDefinition;
    }
    const VnMatrix44* GetChannelMatrices(uint32_t uiBuffer) const override { return m_aMatrices[uiBuffer]; }
    const VnMatrix44* GetFacingMatrices(uint32_t uiBuffer) const override { return m_aFacing[uiBuffer]; }
    // The record is the same for both buffers. For a channel past the second it returns 0 and
    // leaves the two outputs untouched.
    int GetChannelRecordWords(uint32_t, uint32_t uiChannel, uint32_t& uiFlags, uint32_t& uiVisibility) const override
    {
        if (uiChannel >= 2) return 0;
        uiFlags = m_auiFlags[uiChannel];
        uiVisibility = m_auiVisibility[uiChannel];
        return 1;
    }
    bool m_bHasDefinition = true;
    // Must not exceed 2, the number of channels the arrays below have room for.
    uint32_t m_uiCount = 2;
    uint32_t m_uiSecond = 0;
    // Indexed by buffer first, then by channel.
    VnMatrix44 m_aMatrices[2][2];
    VnMatrix44 m_aFacing[2][2];
    uint32_t m_auiFlags[2] = {0, 0};
    uint32_t m_auiVisibility[2] = {0, 0};
};

// Counts Render calls, which shows whether a node goes on being rendered. It also serves as a
// class that declares no attributes of its own.
class CountingTransform : public VnSgTransformNode
{
    VN_DECLARE_TYPE(CountingTransform)

public:
    void Render() override
    {
        ++m_iRenders;
        VnSgTransformNode::Render();
    }
    int m_iRenders = 0;
};

class TransformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own classes are registered after the core types because each names a core
        // type record as its parent.
        VnTestStartTypes(m_pApp, {VnRegisterCoreTypes, [] {
                                      VnTypeRecord::AddNodeType(&TfAnimator::ms_pTypeRecord, "TfAnimator",
                                                                &VnSgNode::ms_pTypeRecord, VN_CLASSID("VAMS"), nullptr,
                                                                240, &TfAnimator::CreateObject);
                                      VnTypeRecord::AddNodeType(&CountingTransform::ms_pTypeRecord, "CountingTransform",
                                                                &VnSgTransformNode::ms_pTypeRecord, VN_CLASSID("VTCT"),
                                                                nullptr, 656, &CountingTransform::CreateObject);
                                  }});
        // An arbitrary but nonzero frame number; the level-of-detail test looks for it in the
        // flags of the selected child.
        m_frame.m_uiFrame = 7;
        VnSeams::SetFrame(&m_frame);
        VnSeams::SetCameras(&m_cameras);
        VnSeams::SetOverlay(&m_text);
    }

    void TearDown() override
    {
        // Roots are unlinked together with their subtrees before the seams are reset, so nodes are
        // taken down while the services and the registry are still there.
        for (auto& root : m_roots) root->Unlink(1, 1);
        m_roots.clear();
        VnSeams::ResetAll();
        VnTestRegistryEnd(m_pApp);
        delete m_pApp;
    }

    // Builds a named node under pParent, or as a root that TearDown unlinks. Without pLocal the
    // local matrix is not touched. The reset-pending bit is cleared so that a test which finds it
    // set later knows its own calls set it.
    template <typename T = VnSgTransformNode>
    VnTNodeRef<T> Make(const char* pcName, VnSgNode* pParent = nullptr, const VnMatrix44* pLocal = nullptr)
    {
        VnTNodeRef<T> node(new T());
        node->SetName(pcName);
        node->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        if (pLocal) *node->GetLocalMatrixForEdit() = *pLocal;
        if (pParent) {
            // A parented node is not listed in m_roots; it goes down with its parent's tree.
            pParent->AddChild(node);
        } else {
            m_roots.push_back(VnTNodeRef<VnSgNode>(node.Get()));
        }
        return node;
    }

    // The window manager's transform step for the queued nodes, then the frame flip.
    void RunTransformStep()
    {
        // Works through the queue in order. UpdateWorldMatrix reads the parent's world matrix, so
        // this depends on parents having been queued before their children.
        for (VnSgNode* pNode : m_frame.m_transforms) {
            pNode->UpdateWorldMatrix();
            pNode->OnTransformUpdated();
        }
        // Emptied so that the next walk's queue holds only what that walk added.
        m_frame.m_transforms.clear();
    }
    // The order matters: the walk fills the queue, the step writes the update buffer, and only
    // then may the indices flip. Two calls in a row therefore write both buffers.
    void Frame(VnSgNode* pRoot)
    {
        pRoot->UpdateTree(VN_UPDATE_MASK);
        RunTransformStep();
        VnApplicationBase::FlipBufferIndices();
    }

    TfApp* m_pApp = nullptr;
    // Queues transform updates as the window manager's list does.
    VnTestFrameServices m_frame;
    TfCameraServices m_cameras;
    TfOverlayText m_text;
    std::vector<VnTNodeRef<VnSgNode>> m_roots;
};
} // namespace

TEST_F(TransformTest, WorldMatrixIsLocalTimesInheritedParentWorld)
{
    const VnMatrix44 parentLocal = VnTestTranslation(10, 0, 0);
    const VnMatrix44 childLocal = VnTestTranslation(1, 2, 0);
    auto parent = Make("parent", nullptr, &parentLocal);
    auto child = Make("child", parent, &childLocal);
    EXPECT_TRUE(child->IsInheriting());

    // Parent first, because the child's result is built from the parent's stored world matrix: (1,
    // 2, 0) under (10, 0, 0) gives (11, 2, 0).
    parent->UpdateWorldMatrix();
    child->UpdateWorldMatrix();
    ExpectVecNear(child->GetUpdateWorldMatrix().vTran, {11, 2, 0, 1}, 1e-4f);
    EXPECT_EQ(3u, child->GetInheritRecord());

    // Under a scene a node keeps inheriting; under any other plain node it stops
    // and remembers the nearest transform above.
    auto scene = Make<VnSgSceneNode>("scene");
    auto underScene = Make("underScene", scene);
    EXPECT_TRUE(underScene->IsInheriting());

    // The plain group sits between two transforms. The node below it stops inheriting, so its
    // world matrix equals its local one, (1, 2, 0), and the parent's 10 is not added.
    auto group = Make<VnSgNode>("group", parent);
    auto underGroup = Make("underGroup", group, &childLocal);
    EXPECT_FALSE(underGroup->IsInheriting());
    EXPECT_EQ(parent.Get(), underGroup->GetCachedTransformAncestor());
    underGroup->UpdateWorldMatrix();
    ExpectVecNear(underGroup->GetUpdateWorldMatrix().vTran, {1, 2, 0, 1}, 1e-4f);
    // Switched on again it inherits from that ancestor.
    underGroup->SetInheritTransform(1);
    underGroup->UpdateWorldMatrix();
    ExpectVecNear(underGroup->GetUpdateWorldMatrix().vTran, {1, 2, 0, 1}, 1e-4f);
    ExpectVecNear(underGroup->GetLocalMatrix()->vTran, {-9, 2, 0, 1}, 1e-4f);
}

// The editor changes only the flag; OnChanged then has to rewrite the local transform so that the
// node stays where it was in the world.
TEST_F(TransformTest, EditingInheretTransformKeepsTheWorldPosition)
{
    VnMatrix44 parentLocal;
    // With the parent turned 90 degrees, subtracting translations is not enough to convert between
    // the frames; the parent's rotation has to be undone too.
    parentLocal.SetRotationEuler(0, 90, 0);
    parentLocal.vTran.Set(10, 0, 0, 1);
    auto parent = Make("parent", nullptr, &parentLocal);
    auto child = Make("child", parent);
    child->m_vTranslate.Set(1, 2, 3);
    // Values written to m_vTranslate reach the local matrix only through a rebuild.
    child->RebuildLocalMatrix();
    parent->UpdateWorldMatrix();
    child->UpdateWorldMatrix();
    // Copied by value, since the node's own matrix is rewritten by the steps that follow.
    const VnMatrix44 world = child->GetUpdateWorldMatrix();

    child->SetTransformFlags(child->GetTransformFlags() & ~VN_TF_INHERIT); // the editor clears the bit
    child->OnChanged(nullptr);
    ExpectVecNear(child->GetUpdateWorldMatrix().vTran, world.vTran, 1e-4f);
    // A node that does not inherit has a local transform equal to its world transform, so the
    // edited translation now shows world coordinates.
    ExpectVecNear(child->m_vTranslate, {world.vTran.x, world.vTran.y, world.vTran.z, 0}, 1e-4f);

    child->SetTransformFlags(child->GetTransformFlags() | VN_TF_INHERIT); // and sets it again
    child->OnChanged(nullptr);
    ExpectVecNear(child->GetUpdateWorldMatrix().vTran, world.vTran, 1e-4f);
    ExpectVecNear(child->GetLocalMatrix()->vTran, {1, 2, 3, 1}, 1e-4f);
    for (int r = 0; r < 3; ++r) ExpectVecNear(child->GetUpdateWorldMatrix().Row(r), world.Row(r), 1e-4f);

    // Without an edit of the bit, the forced forms still answer and the plain ones refuse.
    EXPECT_EQ(0, child->SetInheritTransform(0));
    // The node is inheriting at this point, so the first call has something to clear and returns
    // 1; the second finds it already off and returns 0.
    EXPECT_EQ(1, child->ClearInheritTransform(0));
    EXPECT_EQ(0, child->ClearInheritTransform(0));
}

TEST_F(TransformTest, RebuildRaisesTinyScalesAndPropagatesToInheritingChildren)
{
    auto parent = Make("parent");
    auto child = Make("child", parent, nullptr);
    const VnMatrix44 childLocal = VnTestTranslation(0, 1, 0);
    *child->GetLocalMatrixForEdit() = childLocal;

    // A scale of 0 would flatten the matrix and leave it without an inverse, so the rebuild raises
    // it to 1e-7 and writes the raised value back to m_vScale.
    parent->m_vScale.Set(0, 2, 1);
    parent->m_vTranslate.Set(5, 0, 0);
    parent->OnChanged(nullptr);
    // The tight tolerance is needed: at the usual 1e-4 a scale still at 0 would pass as well.
    ExpectVecNear(parent->m_vScale, {1e-7f, 2, 1, 0}, 1e-12f);
    EXPECT_NEAR(1e-7f, parent->GetLocalMatrix()->vRowX.x, 1e-12f);
    // The child was recomputed at once, in both buffers.
    ExpectVecNear(child->GetWorldMatrix(0).vTran, {5, 2, 0, 1}, 1e-4f);
    ExpectVecNear(child->GetWorldMatrix(1).vTran, {5, 2, 0, 1}, 1e-4f);
}

// A change has to reach two buffers but each frame writes only one. The bit therefore moves from
// "changed" to "changed in the previous frame", which causes one more recomputation, and then
// disappears.
TEST_F(TransformTest, ChangeBitsDriveBothBuffersThroughTheFrames)
{
    auto scene = Make<VnSgSceneNode>("scene");
    const VnMatrix44 local = VnTestTranslation(3, 0, 0);
    auto node = Make("node", scene, &local);

    Frame(scene); // frame 1: changed this frame, recomputed into buffer 0
    EXPECT_TRUE(node->HasExtFlags(VN_EF_TRANSFORM_CHANGED_PREV));
    EXPECT_FALSE(node->HasExtFlags(VN_EF_TRANSFORM_CHANGED));
    ExpectVecNear(node->GetWorldMatrix(0).vTran, {3, 0, 0, 1}, 1e-4f);
    Frame(scene); // frame 2: changed in the previous frame, recomputed into buffer 1
    ExpectVecNear(node->GetWorldMatrix(1).vTran, {3, 0, 0, 1}, 1e-4f);
    EXPECT_FALSE(node->HasExtFlags(VN_EF_TRANSFORM_CHANGED_PREV));

    // Unchanged: not queued; an explicit update copies from the render index.
    node->GetWorldMatrixForWrite(VnApplicationBase::GetRenderIndex()) = VnTestTranslation(8, 0, 0);
    scene->UpdateTree(VN_UPDATE_MASK);
    EXPECT_TRUE(m_frame.m_transforms.empty());
    node->UpdateWorldMatrix();
    ExpectVecNear(node->GetUpdateWorldMatrix().vTran, {8, 0, 0, 1}, 1e-4f);

    // An edit marks the node and the change passes to its subtree in the walk.
    auto child = Make("child", node);
    // Two frames let the bits of the newly added child run out, so the queue checked below holds
    // only what the edit caused.
    Frame(scene);
    Frame(scene);
    node->GetLocalMatrixForEdit()->vTran.Set(4, 0, 0, 1);
    scene->UpdateTree(VN_UPDATE_MASK);
    // The node and its child are queued, the scene above them is not. The child's local matrix was
    // left alone, so it ends up at the node's x = 4.
    ASSERT_EQ(2u, m_frame.m_transforms.size());
    EXPECT_EQ(node.Get(), m_frame.m_transforms[0]); // parents before children
    RunTransformStep();
    ExpectVecNear(child->GetUpdateWorldMatrix().vTran, {4, 0, 0, 1}, 1e-4f);
}

TEST_F(TransformTest, AnimatorChannelsComposeAndReportVisibility)
{
    // The animator is found as an ancestor (or as a direct child of the node).
    auto animator = Make<TfAnimator>("animator");
    const VnMatrix44 parentLocal = VnTestTranslation(100, 0, 0);
    auto parent = Make("parent", animator, &parentLocal);
    const VnMatrix44 local = VnTestTranslation(0, 0, 1);
    auto node = Make("node", parent, &local);
    // ComputeWorldMatrix uses the parent's stored world matrix, so that has to be up to date
    // first.
    parent->UpdateWorldMatrix();
    const uint32_t uiUpdate = VnApplicationBase::GetUpdateIndex();
    // Only the update buffer's channel is set; that is the one the computation reads.
    animator->m_aMatrices[uiUpdate][1] = VnTestTranslation(0, 5, 0);

    node->SetAnimatorChannel(1);
    VnNodeBase* pUsed = nullptr;
    VnMatrix44 world;
    ASSERT_NE(nullptr, node->FindAnimator()) << "find";
    ASSERT_EQ(1, node->ComputeWorldMatrix(world, &pUsed));
    EXPECT_EQ(animator.Get(), pUsed);
    // Parent (100, 0, 0), channel (0, 5, 0) and local (0, 0, 1) together give (100, 5, 1).
    ExpectVecNear(world.vTran, {100, 5, 1, 1}, 1e-4f);

    // The record's visibility drives m_ActiveRender when the record carries it.
    animator->m_auiFlags[1] = VN_ANIM_RECORD_HAS_VISIBILITY;
    animator->m_auiVisibility[1] = 0;
    node->UpdateWorldMatrix();
    EXPECT_FALSE(node->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    animator->m_auiVisibility[1] = 1;
    node->UpdateWorldMatrix();
    EXPECT_TRUE(node->HasBaseFlags(VN_BF_ACTIVE_RENDER));

    // Failures leave the world matrix as it was.
    struct Case
    {
        const char* pcName;
        bool bHasDefinition;
        bool bDisabled;
        int32_t iChannel;
    };
    // The last case is the boundary: with two channels the valid indices are 0 and 1, so 2 is the
    // first to be refused.
    const Case cases[] = {{"no definition", false, false, 1},
                          {"disabled animator", true, true, 1},
                          {"channel at the count", true, false, 2}};
    for (const Case& c : cases) {
        animator->m_bHasDefinition = c.bHasDefinition;
        // On the animator this bit means disabled, whatever its name suggests.
        if (c.bDisabled) animator->SetExtFlagBits(VN_EF_SERIALISE_EXT);
        node->SetAnimatorChannel(c.iChannel);
        EXPECT_EQ(0, node->ComputeWorldMatrix(world, nullptr)) << c.pcName;
        // Both switches are restored so that each case fails for its own reason alone.
        animator->m_bHasDefinition = true;
        animator->ClearExtFlagBits(VN_EF_SERIALISE_EXT);
    }
    // A channel beyond the animator's falls back to the definition's (none here).
    node->SetAnimatorChannel(5);
    // Asking for the matrix to edit marks the node as changed; otherwise the update would copy the
    // other buffer instead of computing.
    node->GetLocalMatrixForEdit();
    node->UpdateWorldMatrix();
    EXPECT_EQ(-1, node->GetAnimatorChannel());
    // With the channel back at -1 the animator's 5 in y is gone, leaving the parent's 100 and the
    // local 1.
    ExpectVecNear(node->GetUpdateWorldMatrix().vTran, {100, 0, 1, 1}, 1e-4f);

    // Parent and child on channels of the same animator: only the relative motion.
    parent->SetAnimatorChannel(0);
    animator->m_aMatrices[uiUpdate][0] = VnTestTranslation(0, 2, 0);
    node->SetAnimatorChannel(1);
    ASSERT_EQ(1, node->ComputeWorldMatrix(world, nullptr));
    // The parent's own channel motion is taken out of the child's, so y is 5 - 2 = 3. Adding the
    // full channel would count the shared motion twice.
    ExpectVecNear(world.vTran, {100, 3, 1, 1}, 1e-4f);
}

// A facing node takes the camera's x and z axes negated and its y axis as it is. The length of
// each row and the translation stay the node's own.
TEST_F(TransformTest, FaceCameraTakesTheCameraAxesAndKeepsScale)
{
    auto camera = Make("camera");
    VnMatrix44 cameraWorld;
    cameraWorld.SetRotationEuler(0, 30, 0);
    const uint32_t uiUpdate = VnApplicationBase::GetUpdateIndex();
    camera->GetWorldMatrixForWrite(uiUpdate) = cameraWorld;
    m_cameras.m_pCamera = camera;

    VnMatrix44 local = VnTestTranslation(1, 2, 3);
    // Only the x row is lengthened, which shows that scale is kept for each axis separately.
    local.vRowX *= 2.0f;
    auto facing = Make<CountingTransform>("facing", nullptr, &local);
    auto still = Make<CountingTransform>("still");
    // Puts the translation and scale into the world matrix before rendering turns it towards the
    // camera.
    facing->UpdateWorldMatrix();
    facing->SetFaceCameraOverride(1);

    for (int i = 0; i < 3; ++i) {
        facing->RenderTree(VN_RENDER_MASK);
        still->RenderTree(VN_RENDER_MASK);
    }
    EXPECT_EQ(3, facing->m_iRenders);
    EXPECT_EQ(1, still->m_iRenders); // FaceCameraOverride 0: Render switches itself off
    // Nothing updated the node after the render passes, so the facing rotation read here was
    // written by rendering itself.
    const VnMatrix44& world = facing->GetUpdateWorldMatrix();
    ExpectVecNear(world.vRowX, -cameraWorld.vRowX * 2.0f, 1e-4f);
    ExpectVecNear(world.vRowY, cameraWorld.vRowY, 1e-4f);
    ExpectVecNear(world.vRowZ, -cameraWorld.vRowZ, 1e-4f);
    ExpectVecNear(world.vTran, {1, 2, 3, 1}, 1e-4f);
}

// The factor is the tangent of one angle over tan(60). At 45 and 30 the 30 decides; at 45 and 90
// the 90 is out of range and the 45 is used; with neither in range the result is 1.
TEST_F(TransformTest, LodDistanceFactor)
{
    struct Case
    {
        float fHoriz, fVert, fExpected;
    };
    // tan(30)/tan(60) = (1/sqrt 3)/sqrt 3 = 1/3; tan(45)/tan(60) = 1/sqrt 3.
    const Case cases[] = {
        {60, 60, 1.0f},       {90, 90, 1.0f}, // 90 lies outside the range
        {45, 30, 0.3333333f}, {45, 90, 0.5773503f}, {0, 0, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.fExpected, VnSgTransformNode::ComputeLodDistanceFactor(c.fHoriz, c.fVert), 1e-5f)
            << c.fHoriz << " " << c.fVert;
    }
}

TEST_F(TransformTest, LodSelectionByLimitsAndListOrder)
{
    auto camera = Make("camera");
    m_cameras.m_pCamera = camera;
    auto owner = Make("owner");
    owner->GetLocalMatrixForEdit();
    owner->UpdateWorldMatrix();
    // The flag and limits are set before AddChild, because the owner files the child in its
    // ordered list when it is linked.
    auto makeLod = [&](const char* pcName, float fLower, float fUpper) {
        VnTNodeRef<VnSgTransformNode> lod(new VnSgTransformNode());
        lod->SetName(pcName);
        lod->SetTransformFlags(lod->GetTransformFlags() | VN_TF_LOD_CHILD);
        lod->SetLodLimits(fLower, fUpper);
        owner->AddChild(lod);
        return lod;
    };
    auto near = makeLod("near", 0, 100);
    auto far = makeLod("far", 100, 1000);
    // The views "HasLod" (bit 14) and "IsALod" (bit 15) alone make no level-of-detail child.
    VnTNodeRef<VnSgTransformNode> shown(new VnSgTransformNode());
    shown->SetTransformFlags(shown->GetTransformFlags() | (1u << 14) | (1u << 15));
    // An upper limit of 2000 would put this child at the head of the list if it were counted, so
    // the check on the first entry would notice it.
    shown->SetLodLimits(0, 2000);
    owner->AddChild(shown);
    // Ordered by descending upper limit.
    EXPECT_EQ(far.Get(), owner->GetLodNext());
    EXPECT_EQ(near.Get(), far->GetLodNext());
    EXPECT_EQ(nullptr, near->GetLodNext());

    // The limits are compared with the squared distance, hence the square root: 50 falls in near's
    // range of 0 to 100 and 400 in far's range of 100 to 1000.
    auto placeCamera = [&](float fSquaredDistance) {
        camera->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex()) =
            VnTestTranslation(std::sqrt(fSquaredDistance), 0, 0);
    };
    placeCamera(50);
    owner->SelectLod();
    EXPECT_EQ(near.Get(), owner->GetSelectedLod());
    EXPECT_TRUE(near->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    // The frame number 7 from the fixture is stored starting at bit 1 of the flags.
    EXPECT_EQ(7u << 1, near->GetSgFlags() & VN_SGF_LOD_FRAME_MASK);
    // The changed owner hands its world matrix to the selected child.
    ExpectVecNear(near->GetUpdateWorldMatrix().vTran, owner->GetUpdateWorldMatrix().vTran, 1e-4f);

    placeCamera(100); // neither limit range holds 100 strictly
    owner->SelectLod();
    // Finding no match also clears the earlier choice: near, selected a moment ago, loses its
    // active-render bit.
    EXPECT_EQ(nullptr, owner->GetSelectedLod());
    EXPECT_FALSE(near->HasBaseFlags(VN_BF_ACTIVE_RENDER));

    placeCamera(400);
    owner->SelectLod();
    EXPECT_EQ(far.Get(), owner->GetSelectedLod());

    // A child leaving keeps the rest of the list and is no longer selected.
    far->Unlink(0, 1);
    EXPECT_EQ(near.Get(), owner->GetLodNext());
    EXPECT_EQ(nullptr, owner->GetSelectedLod());
    placeCamera(50);
    owner->SelectLod();
    EXPECT_EQ(near.Get(), owner->GetSelectedLod());

    // The selection stays as it was instead of being cleared, unlike the case where a camera
    // exists but no range matches.
    m_cameras.m_pCamera = nullptr; // without camera nothing changes
    owner->SelectLod();
    EXPECT_EQ(near.Get(), owner->GetSelectedLod());
}

TEST_F(TransformTest, ALodOwnerThatMovesKeepsItsLodList)
{
    auto camera = Make("camera");
    m_cameras.m_pCamera = camera;
    auto home = Make("home");
    auto away = Make("away");
    auto owner = Make("owner", home);
    // Records home as the parent that Reset goes back to.
    owner->CommitTransform();
    VnTNodeRef<VnSgTransformNode> lod(new VnSgTransformNode());
    lod->SetTransformFlags(lod->GetTransformFlags() | VN_TF_LOD_CHILD);
    // Limits are strict, so a squared distance of 0 needs a lower limit below 0; with 0 the child
    // could not be selected.
    lod->SetLodLimits(-1, 100);
    owner->AddChild(lod);
    ASSERT_EQ(lod.Get(), owner->GetLodNext());

    // The owner leaves its parent without its children, and Reset brings it back.
    owner->Unlink(0, 1);
    away->AddChild(owner);
    owner->Reset();
    ASSERT_EQ(home.Get(), owner->GetParent());
    EXPECT_EQ(lod.Get(), owner->GetFirstChild());
    EXPECT_EQ(lod.Get(), owner->GetLodNext());
    owner->SelectLod();
    EXPECT_EQ(lod.Get(), owner->GetSelectedLod());
}

// At x = 5 the node is clear of the plane and gives 3, at 0.25 its extent crosses the plane and
// gives 2, and at -5 it is outside and gives 0.
TEST_F(TransformTest, VisibilityAgainstTheCameraPlanes)
{
    auto camera = Make("camera");
    m_cameras.m_pCamera = camera;
    m_cameras.m_planes = {VnVector4(1, 0, 0, 0)}; // keeps x >= 0
    struct Case
    {
        float fX;
        int iExpected;
    };
    const Case cases[] = {{5, 3}, {0.25f, 2}, {-5, 0}};
    for (const Case& c : cases) {
        const VnMatrix44 local = VnTestTranslation(c.fX, 0, 0);
        auto node = Make("node", nullptr, &local);
        node->UpdateWorldMatrix();
        EXPECT_EQ(c.iExpected, node->IsVisibleInCurrentCamera()) << c.fX;
    }
    m_cameras.m_pCamera = nullptr;
    // The last node made is the one at x = -5. It was outside with a camera, and without one it
    // reports 1.
    EXPECT_EQ(1, m_roots.back()->AsTransformNode()->IsVisibleInCurrentCamera());
}

// Everything that CommitTransform recorded is changed before Reset: parent, local matrix, channel
// and flags. Each check afterwards can pass only if Reset restored that item.
TEST_F(TransformTest, ResetReturnsToTheCommittedState)
{
    auto home = Make<VnSgNode>("home");
    auto away = Make<VnSgNode>("away");
    const VnMatrix44 local = VnTestTranslation(1, 0, 0);
    auto node = Make("node", home, &local);
    node->SetAnimatorChannel(3);
    node->CommitTransform();

    node->Unlink(0, 1);
    away->AddChild(node);
    node->GetLocalMatrixForEdit()->vTran.Set(9, 9, 9, 1);
    node->SetAnimatorChannel(-1);
    node->SetTransformFlags(VN_TF_INHERIT);
    // Cleared so that finding the bit set after Reset proves that Reset marked the node as
    // changed.
    node->ClearExtFlagBits(VN_EF_TRANSFORM_CHANGED);

    EXPECT_EQ(1, node->Reset());
    EXPECT_EQ(home.Get(), node->GetParent());
    EXPECT_EQ(node.Get(), home->GetFirstChild());
    // Together with the check on home this shows that the node was moved back and not linked in
    // both places.
    EXPECT_EQ(nullptr, away->GetFirstChild());
    ExpectVecNear(node->GetLocalMatrix()->vTran, {1, 0, 0, 1}, 1e-4f);
    EXPECT_EQ(3, node->GetAnimatorChannel());
    EXPECT_FALSE(node->IsInheriting()); // committed under a plain node
    EXPECT_TRUE(node->HasExtFlags(VN_EF_TRANSFORM_CHANGED));
    EXPECT_TRUE(node->HasBaseFlags(VN_BF_RESET_PENDING));
}

// A new instance takes over the definition's matrix in its local matrix and in both world buffers
// at once, so it is correctly placed before any frame has run.
TEST_F(TransformTest, DefinitionTransformReachesNewAndSyncedInstances)
{
    VnTNodeRef<VnDefFolderNode> def(new VnDefFolderNode());
    def->SetName("Folder");
    VnMatrix44 local;
    local.SetRotationEuler(0, 0, 90);
    // Scaling the x row after the rotation stretches only the node's own x axis, so splitting the
    // matrix again must give scale (2, 1, 1) and 90 degrees about z.
    local.vRowX *= 2.0f;
    local.vTran.Set(4, 5, 6, 1);
    def->m_LocalToWorld = local;
    def->m_uiVnDefTransformFlags = VN_DTF_FACE_CAMERA; // and not inheriting
    def->m_iAnimatorControlChannelIndex = 2;

    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(1, def->CreateInstance(instance, 0, nullptr, nullptr, 0));
    // The instance was not made by Make, so it is listed here for TearDown to unlink.
    m_roots.push_back(instance);
    VnSgTransformNode* pNode = instance->AsTransformNode();
    ASSERT_NE(nullptr, pNode);
    EXPECT_EQ(VnFolderManager::ms_pInstance, pNode->GetManager());
    EXPECT_TRUE(pNode->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    EXPECT_EQ(local, *pNode->GetLocalMatrix());
    EXPECT_EQ(local, pNode->GetWorldMatrix(0));
    EXPECT_EQ(local, pNode->GetWorldMatrix(1));
    EXPECT_EQ(2, pNode->GetAnimatorChannel());
    EXPECT_EQ(1, pNode->GetFaceCameraOverride());
    ExpectVecNear(pNode->m_vTranslate, {4, 5, 6, 0}, 1e-4f);
    ExpectVecNear(pNode->m_vScale, {2, 1, 1, 0}, 1e-4f);
    ExpectVecNear(pNode->m_vRotation, {0, 0, 90, 0}, 1e-3f);

    // Sync brings the edited instance back to the definition.
    pNode->GetLocalMatrixForEdit()->vTran.Set(0, 0, 0, 1);
    pNode->SetAnimatorChannel(-1);
    // Undoes the two instance edits above, the moved translation and the cleared channel.
    pNode->SyncDataFromDef();
    EXPECT_EQ(local, *pNode->GetLocalMatrix());
    EXPECT_EQ(2, pNode->GetAnimatorChannel());

    EXPECT_EQ(1, def->IsKindOfName("VnDefTransformNode"));
    def->m_uiVnDefTransformFlags |= VN_DTF_IS_A_LOD;
    // A definition marked as a level of detail loses active render on loading; for a child of that
    // kind, SelectLod is what turns rendering on.
    def->OnLoaded();
    EXPECT_FALSE(def->HasBaseFlags(VN_BF_ACTIVE_RENDER));
}

TEST_F(TransformTest, DebugRenderDrawsTheLeafNameAndWorldPosition)
{
    const VnMatrix44 local = VnTestTranslation(1, 2, 3);
    auto node = Make("A|B/Lamp", nullptr, &local);
    // The text shows the world position, so the world matrix has to be computed before drawing.
    node->UpdateWorldMatrix();
    node->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    node->DebugRender();
    // Of the name "A|B/Lamp" only the part after the last separator is shown, and the coordinates
    // have four decimals.
    EXPECT_EQ("(VnSgTransformNode:Lamp), \n1.0000, 2.0000, 3.0000", m_text.m_text);
    EXPECT_EQ(0x40C0C0FFu, m_text.m_uiColour);
    ExpectVecNear(m_text.m_position, {1, 2, 3, 1}, 1e-4f);
    EXPECT_TRUE(node->HasBaseFlags(VN_BF_ACTIVE_DEBUG_RENDER)); // keeps drawing while asked
}

// Parts follow the classes that declare attributes, not the inheritance chain. An inherited
// declaration must give neither a part called "CountingTransform" nor a second one for the
// transform node.
TEST_F(TransformTest, AClassWithoutDeclarationsOfItsOwnWritesNoPartOfItsOwn)
{
    // CountingTransform inherits the transform node's DeclareAttributes.
    auto node = Make<CountingTransform>("counted");
    VnAttribute root;
    ASSERT_EQ(1, node->WriteAttributes(&root, 0));
    std::vector<std::string> parts;
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) parts.push_back(root.GetChild(i)->GetName().GetCStr());
    EXPECT_EQ((std::vector<std::string>{"VnNodeBase", "VnSgNode", "VnSgTransformNode"}), parts);
}

TEST_F(TransformTest, AttributesWriteOnePartPerDeclaringClassAndReadBack)
{
    VnTNodeRef<VnSgFolderNode> folder(new VnSgFolderNode());
    folder->m_vTranslate.Set(1, 2, 3);
    folder->m_vScale.Set(2, 2, 2);
    folder->SetAnimatorChannel(4);
    VnAttribute root;
    ASSERT_EQ(1, folder->WriteAttributes(&root, 0));
    std::vector<std::string> parts;
    for (uint32_t i = 0; i < root.GetChildCount(); ++i) parts.push_back(root.GetChild(i)->GetName().GetCStr());
    // The folder class declares nothing of its own: no part for it, nothing twice.
    EXPECT_EQ((std::vector<std::string>{"VnNodeBase", "VnSgNode", "VnSgTransformNode"}), parts);
    const VnAttribute* pTransform = root.FindChild("VnSgTransformNode");
    ASSERT_NE(nullptr, pTransform);
    EXPECT_NE(nullptr, pTransform->FindChild("m_LocalToWorld"));
    EXPECT_NE(nullptr, pTransform->FindChild("Translate"));
    EXPECT_EQ(nullptr, pTransform->FindChild("xi")); // transient views stay out of files

    // A new node starts without these values, so the checks below can pass only if the attributes
    // carried them over.
    VnTNodeRef<VnSgFolderNode> copy(new VnSgFolderNode());
    ASSERT_EQ(1, copy->ReadAttributes(&root));
    ExpectVecNear(copy->m_vTranslate, {1, 2, 3, 0}, 1e-4f);
    ExpectVecNear(copy->m_vScale, {2, 2, 2, 0}, 1e-4f);
    EXPECT_EQ(4, copy->GetAnimatorChannel());
}
