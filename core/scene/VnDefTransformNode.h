// VnDefTransformNode: a definition with a local matrix and transform flags.
// Every transform definition's CreateInstance calls InitInstanceTransform
// after the common instance initialisation, which gives the new instance the
// definition's matrix, channel and flags.
#pragma once

#include <cstdint>

#include "core/maths/VnMatrix44.h"
#include "core/object/VnDefNode.h"

class VnSgNode;

// Definition transform flags (m_uiVnDefTransformFlags).
enum VnDefTransformFlag : uint32_t
{
    VN_DTF_FACE_CAMERA = 1u << 0, // "FaceCamera"
    VN_DTF_INHERIT = 1u << 1,     // "InheretTransform"
    VN_DTF_HAS_LOD = 1u << 2,     // "HasLod" (read-only)
    VN_DTF_IS_A_LOD = 1u << 3,    // "IsALod" (read-only)
};

// Stored image size of a transform definition.
constexpr uint32_t VN_DEF_TRANSFORM_NODE_IMAGE_SIZE = 304;

class VnDefTransformNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefTransformNode)

public:
    VnDefTransformNode();

    // --- operations overridden ---
    // The matrix, its rows, the channel, the flags and "Active"
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    // A level-of-detail definition starts hidden (m_ActiveRender cleared)
    int OnLoaded() override;
    VnDefTransformNode* AsTransformNode() override { return this; }
    const VnMatrix44* GetLocalMatrix() override { return &m_LocalToWorld; }

    // --- transform definition operations ---
    // Gives a new transform instance the definition's local matrix,
    // the channel, the face-camera and inherit flags, the editable components,
    // then commits the instance's transform and syncs its world matrices.
    // Nothing happens for an instance that is not a transform node.
    virtual void InitInstanceTransform(VnSgNode* pInstance, int32_t iChannel);

    // --- fields ---
    uint32_t m_uiVnDefTransformFlags = VN_DTF_INHERIT;
    VnMatrix44 m_LocalToWorld = VnMatrix44::MakeIdentity();
    int32_t m_iAnimatorControlChannelIndex = -1;
    // The animator attribute-binding channel whose bindings apply to this node
    // (0 or more and below the animator's binding-channel count), or -1.
    int32_t m_iBindingChannel = -1;
    uint32_t m_uiActive = 0; // "Active"
};
