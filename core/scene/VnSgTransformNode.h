// VnSgTransformNode: an instance with a local matrix, editable components
// (translation, rotation in degrees, scale, shear) and a world matrix kept
// twice, one copy per buffer index: the update writes the copy of the update
// index, the renderer reads that of the render index. A child's world matrix
// is its local matrix times its parent's world matrix (row vectors on the
// left). A node may inherit its parent's transform or not, follow a channel of
// an animator, face the current camera, select one of its children as level
// of detail, and test its bounds against a camera.
//
// Change tracking: extended bit 28 marks a transform changed this frame and
// bit 27 one changed in the previous frame. The update walk queues changed
// nodes, the window manager recomputes their world matrices and moves bit 28
// to bit 27, so that after the flip the other copy is recomputed too; an
// unchanged node copies its world matrix from that of the render index.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/maths/VnVector4.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgNode.h"

class VnAabb;
class VnAnimatorAccess;
class VnDefTransformNode;

// Instance transform flags (m_uiTransformFlags).
enum VnTransformFlag : uint32_t
{
    VN_TF_INHERIT = 1u << 12, // "InheretTransform"
    // The level-of-detail bits an instance takes from its definition's "HasLod"
    // and "IsALod": the node has level-of-detail children, and the node is itself
    // a level-of-detail child of its parent. The views show the first two; the
    // third is the one the code reads (linking such a node puts it in the parent's
    // list, and it selects no level of its own).
    VN_TF_HAS_LOD = 1u << 14,   // "HasLod" (read-only view)
    VN_TF_IS_A_LOD = 1u << 15,  // "IsALod" (read-only view)
    VN_TF_LOD_CHILD = 1u << 16, // a level-of-detail child
};

// Scene-graph flag bits that transform nodes keep when they are constructed,
// initialised and reset: bit 0 (linked) and bits 29 to 31.
constexpr uint32_t VN_TRANSFORM_SG_FLAGS_KEPT = 0xE0000001u;
// Bits 1 to 28 of a level-of-detail child's scene-graph flags: the frame in which it was last selected.
constexpr uint32_t VN_SGF_LOD_FRAME_MASK = 0x1FFFFFFEu;
// Scale components are never below this, so the local matrix stays invertible.
constexpr float VN_TRANSFORM_MIN_SCALE = 1e-7f;
// Colour of the debug text (alpha, red, green, blue).
constexpr uint32_t VN_TRANSFORM_DEBUG_TEXT_COLOUR = 0x40C0C0FFu;

// Stored object size of a transform instance.
constexpr uint32_t VN_SG_TRANSFORM_NODE_OBJECT_SIZE = 656;

class VnSgTransformNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgTransformNode)

public:
    VnSgTransformNode();
    ~VnSgTransformNode() override;

    // --- node operations overridden ---
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // The instance Cleanup
    void Cleanup() override;
    // Leaves its parent's level-of-detail list, then the instance Unlink
    int Unlink(int iRecursive, int iFlag) override;
    // Inheritance on; only bits 0 and 29-31 of the scene-graph flags stay
    int OnInit() override;
    // The instance sync, then the definition's transform when it is a transform definition
    void SyncDataFromDef() override;
    // Back to the committed parent, flags, channel and local matrix
    int Reset() override;
    // Finds the animator when a channel is set, then recomputes the world matrices
    void OnPostLoad() override;
    // The current parent, flags, channel and local matrix become the reset copies
    int CommitTransform() override;
    // The type and leaf name and the world position as 3D overlay text
    void DebugRender() override;
    // Camera facing; without FaceCameraOverride it disables itself
    void Render() override;
    void UpdateWorldMatrix() override;
    // The world matrix of the update index is copied to the render index
    void SyncWorldMatrixBuffers() override;
    // Nothing visible
    void RefreshAttributes() override {}
    // Converts the local matrix when "InheretTransform" was edited, then rebuilds and propagates
    void OnChanged(VnNodeBase* pSource) override;

    // --- instance operations overridden ---
    void SetParent(VnSgNode* pParent) override;
    // Level-of-detail list insertion, then the instance AddChildFirst
    void AddChildFirst(VnSgNode* pChild) override;
    // Level-of-detail list insertion, then the instance AddChild
    void AddChild(VnSgNode* pChild) override;
    // Forgets the cached animator
    void OnDetach() override;
    VnSgTransformNode* AsTransformNode() override { return this; }
    // Marks the transform changed and returns the local matrix for writing
    VnMatrix44* GetLocalMatrixForEdit() override;
    const VnMatrix44* GetLocalMatrix() override { return &m_LocalToWorld; }

    // --- transform operations ---
    // Stops inheriting, keeping the world position; 0 when already off and not forced
    virtual int ClearInheritTransform(int iForce);
    // Starts inheriting, keeping the world matrix; 0 when already on and not forced
    virtual int SetInheritTransform(int iForce);
    // A box of half-size 0.5 around the world position; returns 1
    virtual int GetBounds(VnAabb& box);
    // The box of the node's model in its own frame; false for a node without a model
    virtual bool GetModelBox(VnAabb&) const { return false; }
    // IsVisibleInCamera with the camera manager's current camera
    virtual int IsVisibleInCurrentCamera();
    // 0 when the bounds lie wholly outside the camera's view volume,
    // else non-zero (1 without bounds or camera, else 2 or 3 as the box test answers)
    virtual int IsVisibleInCamera(VnSgTransformNode* pCamera);
    // Selects the level-of-detail child for the current camera's distance
    virtual void SelectLod();
    // Operation 103 of the derived classes: called after a world-matrix
    // recomputation of a node with extended bit 5.
    virtual void OnWorldMatrixRecomputed() {}

    // --- non-virtual operations ---
    // The local matrix from "Rotation" (degrees), "Scale" and "Translate".
    void ComposeLocalMatrix(VnMatrix44& out) const;
    // Translate, Rotation and Scale from the local matrix, so that ComposeLocalMatrix gives it back.
    void TakeComponentsFromLocalMatrix();
    // Raises the scale to VN_TRANSFORM_MIN_SCALE, recomposes the local matrix and recomputes the world matrices.
    void RebuildLocalMatrix();
    // The world matrix this node would have for the update index. 0 (out not
    // written) when its animator is missing, disabled or without definition, or
    // its channel is out of range. pAnimatorOut receives the animator used, or null.
    int ComputeWorldMatrix(VnMatrix44& out, VnNodeBase** ppAnimatorOut);
    // The world matrix of the nearest inherited transform ancestor (update
    // index), or the identity when the node does not inherit.
    void GetParentWorldMatrix(VnMatrix44& out);
    // Turns a world matrix into one relative to what the node inherits.
    void WorldToLocal(VnMatrix44& matrix);
    // The cached animator, found among the children, then the ancestors, when not yet cached.
    VnNodeBase* FindAnimator();
    // The animator found before, or null; never searches.
    VnNodeBase* GetCachedAnimator() const { return m_animator.Get(); }
    // Recomputes every inheriting transform child and its subtree.
    void PropagateToChildren();
    // Takes the definition's transform: matrix, given channel, flags, components;
    // then CommitTransform and SyncWorldMatrixBuffers.
    void ApplyDefinitionTransform(const VnDefTransformNode& definition, int32_t iChannel);
    // The level-of-detail distance factor for a camera's angles in degrees.
    static float ComputeLodDistanceFactor(float fHorizFov, float fVertFov);

    // --- fields ---
    const VnMatrix44& GetWorldMatrix(uint32_t uiBuffer) const { return m_aWorld[uiBuffer & 1]; }
    VnMatrix44& GetWorldMatrixForWrite(uint32_t uiBuffer) { return m_aWorld[uiBuffer & 1]; }
    // The copy the update writes.
    const VnMatrix44& GetUpdateWorldMatrix() const;
    uint32_t GetTransformFlags() const { return m_uiTransformFlags; }
    void SetTransformFlags(uint32_t ui) { m_uiTransformFlags = ui; }
    bool IsInheriting() const { return (m_uiTransformFlags & VN_TF_INHERIT) != 0; }
    int32_t GetAnimatorChannel() const { return m_iAnimatorControlChannelIndex; }
    int32_t GetResetChannel() const { return m_iResetChannel; }
    void SetAnimatorChannel(int32_t i) { m_iAnimatorControlChannelIndex = i; }
    int32_t GetBindingChannel() const { return m_iBindingChannel; }
    void SetBindingChannel(int32_t i) { m_iBindingChannel = i; }
    int32_t GetFaceCameraOverride() const { return m_iFaceCameraOverride; }
    void SetFaceCameraOverride(int32_t i) { m_iFaceCameraOverride = i; }
    uint32_t GetInheritRecord() const { return m_uiInheritRecord; }
    VnSgTransformNode* GetCachedTransformAncestor() const { return m_transformAncestor.Get(); }

    VnVector4 m_vRotation{0.0f, 0.0f, 0.0f, 0.0f};  // "Rotation", degrees
    VnVector4 m_vScale{1.0f, 1.0f, 1.0f, 0.0f};     // "Scale"
    VnVector4 m_vTranslate{0.0f, 0.0f, 0.0f, 0.0f}; // "Translate"
    VnVector4 m_vShear{0.0f, 0.0f, 0.0f, 0.0f};     // "Shear" (not used by the matrix)

    // Level of detail: this node's limits as a child, its place in its
    // parent's list, and the child selected by SelectLod.
    void SetLodLimits(float fLower, float fUpper)
    {
        m_lod.m_afLimits[1] = fLower;
        m_lod.m_afLimits[2] = fUpper;
    }
    float GetLodLower() const { return m_lod.m_afLimits[1]; }
    float GetLodUpper() const { return m_lod.m_afLimits[2]; }
    // The next node of the level-of-detail list that runs through this node's
    // record: as a parent, the head of its own list; as a child, its successor.
    VnSgTransformNode* GetLodNext() const { return m_lod.m_next.Get(); }
    VnSgTransformNode* GetSelectedLod() const { return m_selectedLod.Get(); }

protected:
    // Sets Translate from the matrix's translation row and Rotation from its Euler angles.
    void SetTranslateRotationFrom(const VnMatrix44& matrix);
    // Links the child into this node's level-of-detail list by descending upper limit.
    void InsertLod(VnSgTransformNode* pChild);
    // Takes the child out of this node's level-of-detail list; 1 when it was there.
    int RemoveLod(VnSgTransformNode* pChild);
    // The animator interface and channel counts; false when there is no usable
    // animator with a definition.
    bool GetAnimatorCounts(VnAnimatorAccess*& pAccess, uint32_t& uiCount, uint32_t& uiSecond);
    // The animator's channel matrix of the update index, or the identity.
    static void GetChannelMatrix(const VnAnimatorAccess* pAccess, uint32_t uiCount, int32_t iChannel, VnMatrix44& out);
    void ForgetAnimator();

    // Level-of-detail record: the second and third floats are the limits;
    // the next node of the parent's list is counted.
    struct LodRecord
    {
        int32_t m_iWord = -1;
        float m_afLimits[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        uint32_t m_uiWord = 0;
        VnTNodeRef<VnSgTransformNode> m_next;
    };

    VnMatrix44 m_LocalToWorld = VnMatrix44::MakeIdentity(); // "m_LocalToWorld"
    VnMatrix44 m_aWorld[2] = {VnMatrix44::MakeIdentity(), VnMatrix44::MakeIdentity()};
    uint32_t m_uiWord3 = 0;
    // The animator that drives this node's channel (counted while cached, so it
    // cannot go away under the node) and its interface.
    VnNodeRef m_animator;
    VnAnimatorAccess* m_pAnimatorAccess = nullptr;
    LodRecord m_lod;
    uint32_t m_uiWord6a = 0;
    VnTNodeRef<VnSgTransformNode> m_selectedLod; // counted, so a deselection never touches a destroyed node
    uint32_t m_uiWord6b = 0;
    // Reset copies (the reset parent is counted: Reset links the node back under it).
    VnTNodeRef<VnSgNode> m_resetParent;
    int32_t m_iResetChannel = -1;
    uint32_t m_uiResetTransformFlags = 0;
    uint32_t m_uiResetWord = 0;
    VnMatrix44 m_ResetLocal = VnMatrix44::MakeIdentity();
    uint32_t m_uiWord9 = 0;
    uint32_t m_uiTransformFlags = VN_TF_INHERIT; // "m_uiTransformFlags"
    int32_t m_iFaceCameraOverride = 0;           // "FaceCameraOverride"
    int32_t m_iAnimatorControlChannelIndex = -1; // "m_iAnimatorControlChannelIndex"
    int32_t m_iBindingChannel = -1;
    uint32_t m_uiActive = 0; // "Active"
    // Bit 0: a world matrix has been computed; bit 1: InheretTransform at that time.
    uint32_t m_uiInheritRecord = 0;
    // The nearest transform ancestor, cached when the parent is not a transform node.
    VnTNodeRef<VnSgTransformNode> m_transformAncestor;
};
