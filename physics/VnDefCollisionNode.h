// Collision definitions: the authored physics object or level collision that
// refers to a collision mesh and, when instanced under a parent, makes a
// rigid body with a matching shape carried by a body instance node. A
// definition's two header words also serve as a surface record for the
// triangles of meshes in the same file.
#pragma once

#include <cstdint>
#include <vector>

#include "core/object/VnChunkHeaderBase.h"
#include "core/object/VnDefNode.h"
#include "physics/VnCollisionMesh.h"

class VnSgBodyNode;

inline constexpr uint32_t VN_DEF_COLLISION_HEADER_SIZE = 112;

class VnDefCollisionNode : public VnDefNode
{
    VN_DECLARE_TYPE(VnDefCollisionNode)

public:
    int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                       int iCreateChildren) override;
    void DebugRender() override;
    // Resolves the triangle surfaces of its mesh against the file's
    // definitions: index i is the file's i-th definition, which must be a
    // collision definition.
    void OnFileLinked(const std::vector<VnNodeRef>& rChunkDefinitions, const char* pcFileName) override;

    // Gives a new body its shape and physical values from the definition.
    virtual void BuildBody(VnSgBodyNode* pBody);
    virtual void SetShapeKind(uint32_t uiKind) { shapeKind = uiKind; }

    // The collision flag word and the reserved word: a surface record's
    // material word and logic flags.
    VnSurfaceWords words{0x000F0000u, 0};
    uint32_t shapeKind = 4;
    float restitution = 0.1f;
    float friction = 0.5f;
    float secondFriction = 0.5f;
    uint32_t dynamic = 0;
    float mass = 10.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    uint32_t categoryBits = 0;
};

class VnDefCollisionHeader : public VnChunkHeaderBase
{
    VN_DECLARE_TYPE(VnDefCollisionHeader)

public:
    // The two words after the header base (offsets 104 and 108).
    int DecodeImage(const VnStoredImage& image);
    int CreateDefNode() override;

    uint32_t m_uiCollisionFlags = 0x000F0000u;
    uint32_t m_uiReserved = 0;
};
