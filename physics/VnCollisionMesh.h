// Level geometry for physics: the collision mesh resource (vertices,
// triangles that refer to surface records, and a box tree over the
// triangles), the mesh shape that lets a body collide against it, and the
// meaning of a triangle's surface words.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/object/VnDefNode.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/object/VnStoredImage.h"
#include "physics/VnCollisionShapes.h"

class VnCollObject_Mesh;

// The two adjacent words of a surface record: the material word (surface
// number in bits 4-11) and the logic flags that query masks test.
struct VnSurfaceWords
{
    uint32_t m_uiMaterial = 0;
    uint32_t m_uiLogicFlags = 0;
};

// Surface flags: surface number s stands for 1 << (s mod 32).
enum VnSurfaceFlags : uint32_t
{
    e_SURFACE_COBBLES = 0x4,
    e_SURFACE_DIRT = 0x200,
    e_SURFACE_CEILING = 0x8000,
    e_SURFACE_ROAD = 0x10000,
    e_SURFACE_WALL = 0x40000,
    e_SURFACE_ICE_WALL = 0x100000,
    e_SURFACE_STAIRS = 0x200000,
    e_SURFACE_FAKE = 0x4000000,
};

// Logic flags the system tests itself.
inline constexpr uint32_t VN_LOGIC_WALKABLE_GROUND = 0xEE80;

inline uint32_t VnSurfaceNumber(uint32_t uiMaterialWord) { return (uiMaterialWord >> 4) & 0xFF; }
inline uint32_t VnSurfaceFlagOf(uint32_t uiMaterialWord) { return 1u << ((uiMaterialWord >> 4) & 31); }

struct VnCollisionTriangle
{
    VnVector4 faceNormal{0, 0, 0};
    VnCollObject_Mesh* owner = nullptr;
    uint32_t reserved0 = 0;
    int32_t meshIndex = 0;
    uint32_t vertices[3] = {0, 0, 0};
    VnNodeRef surface;                            // keeps the surface record alive
    const VnSurfaceWords* surfaceWords = nullptr; // its two words; null without a record
    uint32_t reserved1 = 0;

    // Logic flags of the surface record; a triangle without one has none, so
    // no query mask selects it.
    uint32_t GetLogicFlags() const { return surfaceWords ? surfaceWords->m_uiLogicFlags : 0; }
    uint32_t GetMaterialWord() const { return surfaceWords ? surfaceWords->m_uiMaterial : 0; }

    // Derived from the owner mesh's vertices, all mesh-local (w 0).
    VnVector4 GetVertex(int i) const;
    VnVector4 GetFirstEdge() const { return GetVertex(1) - GetVertex(0); }
    VnVector4 GetSecondEdge() const { return GetVertex(2) - GetVertex(0); }
    // The sum scaled by the float nearest one third (not divided by 3).
    VnVector4 GetCentroid() const { return (GetVertex(2) + (GetVertex(1) + GetVertex(0))) * 0.33333334f; }
    // The empty box grown by the three vertices (both copies).
    VnAabb GetBounds() const;
};

struct VnCollTreeNode
{
    VnVector4 centre{0, 0, 0};
    VnVector4 halfExtents{0, 0, 0};
    int32_t firstChild = -1;
    int32_t secondChild = -1;
    int32_t triangle = -1; // -1 for an inner node
};

// The box tree as the walks read it, made from the stored tree when the mesh
// takes its data: one entry per inner node reached from the root, in walk
// order, holding both children's boxes, two entries to a cache line. A child
// link is the child's entry (>= 0), none (-1) or a leaf's triangle t as
// -2 - t. Box sides are in steps of 1/65535 of the tree's extent on each axis
// from its lowest corner, rounded outwards (a box never misses what the
// stored centre and half size reach; the triangles are tested exactly).
struct alignas(32) VnCollWalkNode
{
    uint16_t lo[2][3];
    uint16_t hi[2][3];
    int32_t link[2];
};
static_assert(sizeof(VnCollWalkNode) == 32, "two walk nodes to a cache line");
// A step count held to 0..65535; NaN gives the axis's end the side faces (0 for a low side).
uint16_t VnCollWalkStep(float fStep, bool bUp);

// One operation: a triangle of a mesh that a walk reports.
class VnTriangleCallback
{
public:
    virtual ~VnTriangleCallback() = default;
    virtual void ProcessTriangle(const VnCollisionTriangle& triangle) = 0;
};

// The mesh data as a loader decodes it, before it is checked.
struct VnCollMeshData
{
    std::vector<VnVector4> vertices;
    struct Triangle
    {
        VnVector4 faceNormal;
        uint32_t reserved0 = 0;
        int32_t meshIndex = 0;
        uint32_t vertices[3] = {0, 0, 0};
        int32_t surfaceIndex = -1;
        uint32_t reserved1 = 0;
    };
    std::vector<Triangle> triangles;
    std::vector<VnCollTreeNode> treeNodes;
    std::vector<uint32_t> triangleMarks; // one value per triangle, or empty
};

// A terrain of iSide x iSide square cells of fCell metres from (x0, z0): each
// vertex at the height height(x, z) gives, two triangles a cell facing up
// (each with its own face normal), surface index 0, with its box tree.
VnCollMeshData VnBuildGridTerrain(int iSide, float fCell, float x0, float z0,
                                  const std::function<float(float, float)>& height);
// The mesh's box tree built again over all its triangles: a leaf per
// triangle, each node split at the median of its longer horizontal side.
void VnBuildTriangleTree(VnCollMeshData& d);

// Our stored image of a collision mesh (docs/formats.md, "Collision meshes").
inline constexpr uint32_t VN_COLL_MESH_STORED_SIZE = 160;
inline constexpr uint32_t VN_COLL_MESH_VERTEX_BYTES = 16;
inline constexpr uint32_t VN_COLL_MESH_TRIANGLE_BYTES = 56;
inline constexpr uint32_t VN_COLL_MESH_NODE_BYTES = 48;
inline constexpr uint32_t VN_RESOURCE_KIND_COLLISION_MESH = 5;

// What the navigation side decides for every collision mesh that is drawn:
// whether its "ShowPvs" switch is on (then only meshes named with "VN_PVS"
// are drawn, otherwise only the others) and a triangle's colour in its debug
// mode. Until it installs them, the switch is off and triangles keep the
// colour they are drawn with.
struct VnCollisionMeshDrawHooks
{
    inline static bool (*ms_pfnShowPvs)() = nullptr;
    inline static uint32_t (*ms_pfnTriangleColour)(const VnCollObject_Mesh& mesh, uint32_t uiTriangle,
                                                   uint32_t uiColour, bool bShaded) = nullptr;
};

class VnCollObject_Mesh : public VnNodeBase
{
    VN_DECLARE_TYPE(VnCollObject_Mesh)

public:
    // Resolves a triangle's stored surface index to its record: the node to
    // count and its two words; false when the index names no surface record.
    using SurfaceResolver = std::function<bool(int32_t, VnNodeRef&, const VnSurfaceWords*&)>;

    // Checks every index, count and number of the data and takes it; on a
    // refusal a message naming the mesh and the fault is logged, 0 is
    // returned and the mesh keeps what it had.
    int SetData(VnCollMeshData&& data);
    // Decodes the stored image's own fields (from offset 96) and takes them
    // through SetData; 0 with a logged message when the image is refused.
    int DecodeImage(const VnStoredImage& image);
    // Makes this mesh every triangle's owner and resolves the surfaces; an
    // index the resolver refuses leaves that triangle without a surface, with
    // a logged message.
    int InitSurfaces(const SurfaceResolver& resolver);
    void Cleanup() override;
    // Makes walkNodes from treeNodes (SetData does; a tree that is changed afterwards needs it again).
    void BuildWalkNodes();
    uint32_t GetResourceKind() const { return VN_RESOURCE_KIND_COLLISION_MESH; }

    // Draws every triangle's edges at the matrix through the debug lines.
    virtual void DrawTriangles(const VnMatrix44& m, uint32_t uiColour, bool bShaded) const;

    uint32_t GetTriangleCount() const { return static_cast<uint32_t>(triangles.size()); }
    const VnCollisionTriangle& GetTriangle(uint32_t i) const { return triangles[i]; }
    const VnVector4& GetVertex(uint32_t i) const { return vertices[i]; }
    const VnCollTreeNode* GetRoot() const { return treeNodes.empty() ? nullptr : &treeNodes[0]; }

    std::vector<VnCollTreeNode> treeNodes;
    std::vector<VnCollWalkNode> walkNodes; // made from treeNodes by SetData
    float walkOrigin[3] = {0, 0, 0};       // the walk boxes' lowest corner
    float walkLimit[3] = {0, 0, 0};        // and highest
    float walkScale[3] = {0, 0, 0};        // steps a metre
    std::vector<VnVector4> vertices;
    std::vector<VnCollisionTriangle> triangles;
    std::vector<uint32_t> triangleMarks;
    std::vector<int32_t> surfaceIndices; // as stored, until InitSurfaces resolves them
};

class VnCollMeshShape : public VnTriangleSetShape
{
public:
    explicit VnCollMeshShape(VnCollObject_Mesh* pMesh);

    void ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const override;
    void ComputeInertia(float, VnVector4& out) const override { out.Set(0.0f, 0.0f, 0.0f); }
    int GetShapeKind() const override { return VN_SHAPE_MESH; }
    void DebugDraw(const VnMatrix44& m, uint32_t uiColour) const override;
    void CollectTriangles(const VnAabb& box, VnTriangleCallback& callback, uint32_t uiSurfaceMask) const override;
    void CollectTrianglesLocal(const VnAabb& localBox, VnTriangleCallback& callback,
                               uint32_t uiSurfaceMask) const override;
    // Draws the box of every tree node at the depth (root 0) in red.
    virtual void DrawTreeLevel(int iDepth) const;

    VnVector4 rootCentre{0, 0, 0};
    VnVector4 rootHalfExtents{1e6f, 1e6f, 1e6f};
    VnCollObject_Mesh* mesh; // not counted: the definition keeps the mesh alive
};
