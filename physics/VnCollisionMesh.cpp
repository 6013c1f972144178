/*
 * Holds a triangle mesh for collision and answers which of its triangles a box may touch. Data
 * comes from a stored image or a mesh built in code, and both go through one check that refuses
 * damaged input before anything is replaced. The accepted box tree is then packed into compact
 * walk entries with 16-bit bounds, which the queries use in place of the full nodes. Surfaces are
 * bound in a separate step that must follow the loading, because it also gives the triangles the
 * link back to their mesh. The shape class reads the mesh's arrays directly and keeps its own copy
 * of the root box.
 */
#include "physics/VnCollisionMesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "physics/VnCollisionObject.h"

namespace
{
// The w part is not tested; the code that copies normals and vertices out sets it to 0.
bool Finite(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Gives the log lines a printable name even when the node's name is null or empty.
const char* MeshName(const VnNodeBase& node)
{
    const char* pc = node.GetName();
    return pc && *pc ? pc : "NoName";
}
} // namespace

// Checks first and replaces afterwards: each refusal returns 0 before Cleanup, so the mesh keeps
// its former contents. After a success the triangles are new and have no owner until InitSurfaces
// runs.
int VnCollObject_Mesh::SetData(VnCollMeshData&& data)
{
    const char* pcName = MeshName(*this);
    const size_t uiVertices = data.vertices.size(), uiTriangles = data.triangles.size(),
                 uiNodes = data.treeNodes.size();
    for (size_t i = 0; i < uiVertices; ++i) {
        if (!Finite(data.vertices[i])) {
            VnLog("Collision mesh %s: vertex %zu is not a finite number; refused.", pcName, i);
            return 0;
        }
    }
    for (size_t i = 0; i < uiTriangles; ++i) {
        const VnCollMeshData::Triangle& t = data.triangles[i];
        for (uint32_t v : t.vertices) {
            if (v >= uiVertices) {
                VnLog("Collision mesh %s: triangle %zu uses vertex %u of %zu; refused.", pcName, i, v, uiVertices);
                return 0;
            }
        }
        if (!Finite(t.faceNormal)) {
            VnLog("Collision mesh %s: triangle %zu has no finite normal; refused.", pcName, i);
            return 0;
        }
    }
    // Queries find triangles only through the tree, so triangles without one could never be hit.
    if (uiTriangles && !uiNodes) {
        VnLog("Collision mesh %s: %zu triangles without a box tree; refused.", pcName, uiTriangles);
        return 0;
    }
    // Marks are optional, but if there are some there must be one for each triangle.
    if (!data.triangleMarks.empty() && data.triangleMarks.size() != uiTriangles) {
        VnLog("Collision mesh %s: %zu triangle marks for %zu triangles; refused.", pcName, data.triangleMarks.size(),
              uiTriangles);
        return 0;
    }
    // The tree must be a tree: every link in range and no node reached twice,
    // so that a walk ends and its stack never outgrows the node count.
    if (uiNodes) {
        // The root is marked as seen from the start, so a link back to it is refused like any
        // other second visit. Without this check a loop would keep the queries walking for ever.
        std::vector<uint8_t> seen(uiNodes, 0);
        std::vector<int32_t> stack{0};
        seen[0] = 1;
        while (!stack.empty()) {
            const VnCollTreeNode& n = data.treeNodes[static_cast<size_t>(stack.back())];
            const size_t uiIndex = static_cast<size_t>(stack.back());
            stack.pop_back();
            // A triangle of -1 marks an inner node; 0 and above marks a leaf and must be a valid
            // index.
            if (!Finite(n.centre) || !Finite(n.halfExtents) || n.triangle < -1 ||
                n.triangle >= static_cast<int64_t>(uiTriangles)) {
                VnLog("Collision mesh %s: tree node %zu is damaged; refused.", pcName, uiIndex);
                return 0;
            }
            for (int32_t iChild : {n.firstChild, n.secondChild}) {
                if (iChild == -1) continue;
                // The range is tested before the index is used on seen, so the order of these
                // conditions matters.
                if (iChild < -1 || iChild >= static_cast<int64_t>(uiNodes) || seen[static_cast<size_t>(iChild)]) {
                    VnLog("Collision mesh %s: tree node %zu links to node %d; refused.", pcName, uiIndex, iChild);
                    return 0;
                }
                seen[static_cast<size_t>(iChild)] = 1;
                stack.push_back(iChild);
            }
        }
    }

    // Runs while the old triangles still exist, so that they let go of their surfaces. From here
    // on nothing can fail.
    Cleanup();
    vertices = std::move(data.vertices);
    treeNodes = std::move(data.treeNodes);
    triangleMarks = std::move(data.triangleMarks);
    // Emptying before resizing makes every entry a fresh one; resizing alone would keep old owners
    // in the entries that remain.
    triangles.clear();
    triangles.resize(uiTriangles);
    surfaceIndices.resize(uiTriangles);
    for (size_t i = 0; i < uiTriangles; ++i) {
        const VnCollMeshData::Triangle& src = data.triangles[i];
        VnCollisionTriangle& t = triangles[i];
        t.faceNormal = src.faceNormal;
        t.faceNormal.w = 0.0f;
        t.reserved0 = src.reserved0;
        t.meshIndex = src.meshIndex;
        for (int k = 0; k < 3; ++k) t.vertices[k] = src.vertices[k];
        t.reserved1 = src.reserved1;
        // The index is only stored here; InitSurfaces turns it into a surface record later.
        surfaceIndices[i] = src.surfaceIndex;
    }
    if (!uiTriangles) treeNodes.clear();
    // Has to come after the new tree is in place, since the walk entries are derived from it.
    BuildWalkNodes();
    return 1;
}

uint16_t VnCollWalkStep(float fStep, bool bUp)
{
    if (std::isnan(fStep)) return bUp ? 65535 : 0; // unknown: the whole axis
    // The limits come before the cast because converting a float outside the range of the target
    // type is undefined. The cast drops fractions, so callers round to the side they need
    // beforehand.
    return static_cast<uint16_t>(fStep < 0.0f ? 0.0f : (fStep > 65535.0f ? 65535.0f : fStep));
}

VnVector4 VnCollisionTriangle::GetVertex(int i) const
{
    // Needs owner, which InitSurfaces sets; the result is a copy in the mesh's own space.
    VnVector4 v = owner->vertices[vertices[i]];
    v.w = 0.0f;
    return v;
}

VnAabb VnCollisionTriangle::GetBounds() const
{
    VnAabb box;
    box.SetEmpty();
    for (int i = 0; i < 3; ++i) box.AddPoint(GetVertex(i));
    return box;
}

// Turns each inner node into one entry holding the boxes of its two children, so that a query
// decides on both children from a single entry. Bounds become steps from 0 to 65535 across the
// extent of the tree on each axis.
void VnCollObject_Mesh::BuildWalkNodes()
{
    walkNodes.clear();
    // A tree whose root is itself a leaf gets no entries; CollectTrianglesLocal deals with that
    // root directly.
    if (treeNodes.empty() || treeNodes[0].triangle >= 0) return;
    for (int k = 0; k < 3; ++k) {
        // The range covers all the nodes and not just the root, so a child that sticks out of its
        // parent still fits the scale.
        float fLo = treeNodes[0].centre.v[k] - treeNodes[0].halfExtents.v[k], fHi = fLo;
        for (const VnCollTreeNode& n : treeNodes) {
            fLo = std::fmin(fLo, n.centre.v[k] - n.halfExtents.v[k]);
            fHi = std::fmax(fHi, n.centre.v[k] + n.halfExtents.v[k]);
        }
        walkOrigin[k] = fLo;
        walkLimit[k] = fHi;
        // An extent beyond the floats leaves the axis unsorted: every box spans it.
        walkScale[k] = fHi > fLo && std::isfinite(fHi - fLo) ? 65535.0f / (fHi - fLo) : 0.0f;
    }
    auto step = [this](int k, float f, bool bUp) {
        // One step further out covers the rounding of the product.
        const float q = (f - walkOrigin[k]) * walkScale[k];
        // An extent from 0 to 131.07 gives 500 steps a unit, so a box from 1 to 2 is stored as
        // about 499 to 1001. Stored boxes may only grow: one that shrank would make queries miss
        // triangles. On an axis with scale 0 the result is 0 to 1, which a query at step 0 meets.
        return VnCollWalkStep(bUp ? std::ceil(q) + 1.0f : std::floor(q) - 1.0f, bUp);
    };
    // Pre-order, the first child's entry right after its parent's, as the
    // walk goes: (stored node, parent entry, parent's child slot).
    struct Pending
    {
        int32_t iNode, iParent, iSlot;
    };
    std::vector<Pending> pending{{0, -1, 0}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        const int32_t iEntry = static_cast<int32_t>(walkNodes.size());
        walkNodes.emplace_back();
        // An entry's index is known only when it is taken off the stack, so the parent's link is
        // filled in at this point.
        if (p.iParent >= 0) walkNodes[static_cast<size_t>(p.iParent)].link[p.iSlot] = iEntry;
        const VnCollTreeNode& n = treeNodes[static_cast<size_t>(p.iNode)];
        const int32_t children[2] = {n.firstChild, n.secondChild};
        // The second child is pushed first so that the first is taken next and its entry lands
        // right behind the parent's.
        for (int c = 1; c >= 0; --c) {
            VnCollWalkNode& e = walkNodes[static_cast<size_t>(iEntry)];
            e.link[c] = -1;
            for (int k = 0; k < 3; ++k) e.lo[c][k] = e.hi[c][k] = 0;
            if (children[c] < 0) continue;
            const VnCollTreeNode& child = treeNodes[static_cast<size_t>(children[c])];
            for (int k = 0; k < 3; ++k) {
                e.lo[c][k] = step(k, child.centre.v[k] - child.halfExtents.v[k], false);
                e.hi[c][k] = step(k, child.centre.v[k] + child.halfExtents.v[k], true);
            }
            if (child.triangle >= 0) {
                // Leaves are folded into the link as negative numbers, leaving -1 for no child:
                // triangle 0 becomes -2 and triangle 5 becomes -7. The query undoes it with the
                // same formula, as -2 - (-7) is 5.
                e.link[c] = -2 - child.triangle;
            } else {
                pending.push_back({children[c], iEntry, c});
            }
        }
    }
}

// Reads the counts, proves that each array lies within the image, copies the arrays out and leaves
// the checks on their contents to SetData. The result shares no memory with the image.
int VnCollObject_Mesh::DecodeImage(const VnStoredImage& image)
{
    const char* pcName = MeshName(*this);
    if (!image.Has(0, VN_COLL_MESH_STORED_SIZE)) {
        VnLog("Collision mesh %s: image of %u bytes, %u needed; refused.", pcName, image.GetSize(),
              VN_COLL_MESH_STORED_SIZE);
        return 0;
    }
    const uint32_t uiV = image.U32(112), uiT = image.U32(116), uiN = image.U32(120), uiMarks = image.U32(124);
    uint32_t uiVertices = 0, uiTriangles = 0, uiNodes = 0, uiMarkData = 0;
    const uint32_t uiMin = VN_COLL_MESH_STORED_SIZE;
    auto arrayOk = [&](uint32_t uiSlot, uint32_t& uiAt, uint32_t uiCount, uint32_t uiBytes) {
        if (!image.Slot(uiSlot, uiAt, uiMin)) return false;
        if (uiCount == 0) return true;
        // The product is taken in 64 bits because a 32-bit one can wrap: 268435456 entries of 16
        // bytes would come out as 0 and pass. A zero offset is accepted only for an empty array.
        return uiAt != 0 && image.Has(uiAt, uint64_t{uiCount} * uiBytes);
    };
    // This comes before the arrays are sized, so a false count is refused before it can ask for a
    // huge allocation.
    if (!arrayOk(128, uiVertices, uiV, VN_COLL_MESH_VERTEX_BYTES) ||
        !arrayOk(136, uiTriangles, uiT, VN_COLL_MESH_TRIANGLE_BYTES) ||
        !arrayOk(144, uiNodes, uiN, VN_COLL_MESH_NODE_BYTES) || (uiMarks != 0 && uiMarks != uiT) ||
        !arrayOk(152, uiMarkData, uiMarks, 4)) {
        VnLog("Collision mesh %s: an array (%u vertices, %u triangles, %u tree nodes, %u marks) lies outside the "
              "image of %u bytes; refused.",
              pcName, uiV, uiT, uiN, uiMarks, image.GetSize());
        return 0;
    }
    auto vec = [&](uint32_t at) {
        return VnVector4(image.F32(at), image.F32(at + 4), image.F32(at + 8), image.F32(at + 12));
    };
    VnCollMeshData data;
    data.vertices.resize(uiV);
    for (uint32_t i = 0; i < uiV; ++i) data.vertices[i] = vec(uiVertices + i * VN_COLL_MESH_VERTEX_BYTES);
    data.triangles.resize(uiT);
    for (uint32_t i = 0; i < uiT; ++i) {
        const uint32_t at = uiTriangles + i * VN_COLL_MESH_TRIANGLE_BYTES;
        VnCollMeshData::Triangle& t = data.triangles[i];
        t.faceNormal = vec(at);
        // Bytes 16 to 23 of the record are passed over; the fields read here start at 24.
        t.reserved0 = image.U32(at + 24);
        t.meshIndex = image.I32(at + 28);
        for (uint32_t k = 0; k < 3; ++k) t.vertices[k] = image.U32(at + 32 + 4 * k);
        t.surfaceIndex = image.I32(at + 44);
        t.reserved1 = image.U32(at + 48);
    }
    data.treeNodes.resize(uiN);
    for (uint32_t i = 0; i < uiN; ++i) {
        const uint32_t at = uiNodes + i * VN_COLL_MESH_NODE_BYTES;
        VnCollTreeNode& n = data.treeNodes[i];
        n.centre = vec(at);
        n.halfExtents = vec(at + 16);
        n.firstChild = image.I32(at + 32);
        n.secondChild = image.I32(at + 36);
        n.triangle = image.I32(at + 40);
    }
    data.triangleMarks.resize(uiMarks);
    for (uint32_t i = 0; i < uiMarks; ++i) data.triangleMarks[i] = image.U32(uiMarkData + 4 * i);
    return SetData(std::move(data));
}

// Binds the triangles to this mesh and to their surface records. Run it after each successful
// SetData, which leaves both unset; it may be run again, as old bindings are dropped first.
int VnCollObject_Mesh::InitSurfaces(const SurfaceResolver& resolver)
{
    uint32_t uiRefused = 0;
    for (size_t i = 0; i < triangles.size(); ++i) {
        VnCollisionTriangle& t = triangles[i];
        // Set even for a triangle that ends up with no surface, because GetVertex and GetBounds
        // depend on it.
        t.owner = this;
        t.surface = nullptr;
        t.surfaceWords = nullptr;
        const int32_t iIndex = i < surfaceIndices.size() ? surfaceIndices[i] : -1;
        // A negative index means that no surface was asked for, so it is not counted as a refusal.
        if (iIndex < 0) continue;
        VnNodeRef node;
        const VnSurfaceWords* pWords = nullptr;
        if (resolver && resolver(iIndex, node, pWords) && pWords) {
            t.surface = node;
            t.surfaceWords = pWords;
        } else {
            ++uiRefused;
        }
    }
    // Missing records are reported once as a total, and the call still succeeds.
    if (uiRefused) {
        VnLog("Collision mesh %s: %u triangles name no surface record and are left without one", MeshName(*this),
              uiRefused);
    }
    return 1;
}

// Drops the surface references before the base class cleans up; vertices, triangles and tree stay
// in place.
void VnCollObject_Mesh::Cleanup()
{
    for (VnCollisionTriangle& t : triangles) {
        t.surface = nullptr;
        t.surfaceWords = nullptr;
    }
    VnNodeBase::Cleanup();
}

void VnCollObject_Mesh::DrawTriangles(const VnMatrix44& m, uint32_t uiColour, bool bShaded) const
{
    if (!VnSeams::HasDebugLines() || triangles.empty()) return;
    // The visibility-set display's meshes and the others take turns.
    const char* pcName = GetName();
    // Meshes with VN_PVS in their name are drawn only while the hook says that display is on, the
    // others only while it is off. With no hook set it counts as off.
    const bool bPvsMesh = VnStrContainsNoCase(pcName && *pcName ? pcName : "NoName", "VN_PVS") != 0;
    const bool bShowPvs = VnCollisionMeshDrawHooks::ms_pfnShowPvs && VnCollisionMeshDrawHooks::ms_pfnShowPvs();
    if (bPvsMesh != bShowPvs) return;
    // Batches of at most 1000 triangles, three edges each, one list per colour.
    constexpr size_t BATCH = 1000;
    std::unordered_map<uint32_t, std::vector<VnVector4>> byColour;
    for (size_t first = 0; first < triangles.size(); first += BATCH) {
        byColour.clear();
        size_t last = first + BATCH < triangles.size() ? first + BATCH : triangles.size();
        for (size_t i = first; i < last; ++i) {
            // The hook is asked only about triangles with a surface bound; the rest take the
            // colour passed in.
            const uint32_t uiTriangleColour =
                VnCollisionMeshDrawHooks::ms_pfnTriangleColour && triangles[i].surfaceWords
                    ? VnCollisionMeshDrawHooks::ms_pfnTriangleColour(*this, static_cast<uint32_t>(i), uiColour, bShaded)
                    : uiColour;
            std::vector<VnVector4>& points = byColour[uiTriangleColour];
            // First, third, second vertex, as the triangle lists take them.
            VnVector4 p[3];
            const uint32_t* v = triangles[i].vertices;
            VnTransformPoint(p[0], vertices[v[0]], m);
            VnTransformPoint(p[1], vertices[v[2]], m);
            VnTransformPoint(p[2], vertices[v[1]], m);
            // Each triangle adds three edges of two points, so a full batch holds at most 6000
            // points over all its colours.
            for (int k = 0; k < 3; ++k) {
                points.push_back(p[k]);
                points.push_back(p[(k + 1) % 3]);
            }
        }
        for (const auto& [uiC, points] : byColour)
            VnSeams::DebugLines().DrawLineListColour(uiC, points.data(), static_cast<uint32_t>(points.size()));
    }
}

// --- shape ---

VnCollMeshShape::VnCollMeshShape(VnCollObject_Mesh* pMesh) : mesh(pMesh)
{
    margin = 0.0f;
    // The root box is copied once, so the mesh must have its data before the shape is made;
    // loading it again later does not update this copy.
    if (pMesh && pMesh->GetRoot() && pMesh->GetTriangleCount()) {
        rootCentre = pMesh->GetRoot()->centre;
        rootHalfExtents = pMesh->GetRoot()->halfExtents;
        rootCentre.w = rootHalfExtents.w = 0.0f;
    }
}

void VnCollMeshShape::ComputeWorldBounds(const VnMatrix44& m, VnAabb& out) const
{
    VnVector4 c;
    VnTransformPoint(c, rootCentre, m);
    // The margin is added in the mesh's frame, before the half sizes are turned into the world.
    VnVector4 h = rootHalfExtents + VnVector4(margin, margin, margin);
    VnSetClampedBox(out, c, VnAbsRotate(h, m));
}

void VnCollMeshShape::DebugDraw(const VnMatrix44& m, uint32_t uiColour) const
{
    if (mesh) mesh->DrawTriangles(m, uiColour, true);
}

// With an owner the box is in world space and is brought into the mesh's frame; without one it is
// taken to be in that frame already. Either way the callback receives the stored triangles, whose
// vertices are in the mesh's frame.
void VnCollMeshShape::CollectTriangles(const VnAabb& box, VnTriangleCallback& callback, uint32_t uiSurfaceMask) const
{
    if (!owner) {
        CollectTrianglesLocal(box, callback, uiSurfaceMask);
        return;
    }
    VnMatrix44 inv;
    owner->worldTransform.InverseAffine(inv);
    CollectTrianglesLocal(VnBoxInFrame(box, inv), callback, uiSurfaceMask);
}

void VnCollMeshShape::CollectTrianglesLocal(const VnAabb& box, VnTriangleCallback& callback,
                                            uint32_t uiSurfaceMask) const
{
    // A mask of zero shares no bit with any triangle, so the walk is skipped.
    if (!mesh || !mesh->GetRoot() || !mesh->GetTriangleCount() || !uiSurfaceMask) return;
    const VnVector4 lo = box.m_vMin, hi = box.m_vMax;
    const VnVector4 qc = (hi + lo) * 0.5f;
    const VnVector4 qh = (hi - lo) * 0.5f;

    const std::vector<VnCollTreeNode>& nodes = mesh->treeNodes;
    const VnCollTreeNode& root = nodes[0];
    // The three axes tested without branches.
    if (!(int(std::fabs(root.centre.x - qc.x) <= root.halfExtents.x + qh.x) &
          int(std::fabs(root.centre.y - qc.y) <= root.halfExtents.y + qh.y) &
          int(std::fabs(root.centre.z - qc.z) <= root.halfExtents.z + qh.z)))
        return;
    // The tree is a single leaf, for which BuildWalkNodes makes no entries.
    if (root.triangle >= 0) {
        const VnCollisionTriangle& t = mesh->triangles[static_cast<size_t>(root.triangle)];
        // One shared bit is enough for a triangle to be reported. Only its box has been compared,
        // so the callback has to do the exact test itself.
        if (uiSurfaceMask & t.GetLogicFlags()) callback.ProcessTriangle(t);
        return;
    }
    const VnCollWalkNode* pWalk = mesh->walkNodes.data();
    if (!pWalk) return;
    // The query box in the walk's steps, rounded outwards; a box beyond the
    // tree's extent meets nothing in it.
    uint16_t qlo[3], qhi[3];
    for (int k = 0; k < 3; ++k) {
        // Written as negated comparisons so that a box with a bound that is not a number is turned
        // away as well.
        if (!(lo.v[k] <= mesh->walkLimit[k]) || !(hi.v[k] >= mesh->walkOrigin[k])) return;
        // The scaling is the same as for the stored boxes, and both are rounded outwards, so a
        // query may meet a box it narrowly misses but not the reverse. At 500 steps a unit, a
        // lower bound of 1.999 becomes 999.
        qlo[k] = VnCollWalkStep(std::floor((lo.v[k] - mesh->walkOrigin[k]) * mesh->walkScale[k]), false);
        qhi[k] = VnCollWalkStep(std::ceil((hi.v[k] - mesh->walkOrigin[k]) * mesh->walkScale[k]), true);
    }
    // Depth first, the first child before the second; a child is pushed only
    // when its box meets the query's. The tree was checked at load: the stack
    // never holds more than the nodes. It holds about one node per level: a
    // balanced tree's fit on the thread's stack, and only a deeper one takes
    // the heap (a ray, or a body resting on a terrain, walks the tree at every
    // query).
    constexpr size_t kLocal = 128;
    int32_t local[kLocal];
    std::vector<int32_t> heap;
    int32_t* pStack = local;
    size_t uiCapacity = kLocal, uiTop = 0;
    pStack[uiTop++] = 0;
    while (uiTop) {
        const int32_t iLink = pStack[--uiTop];
        // A negative link is a leaf; -1 does not turn up here because it is never pushed.
        if (iLink < 0) {
            const VnCollisionTriangle& t = mesh->triangles[static_cast<size_t>(-2 - iLink)];
            if (uiSurfaceMask & t.GetLogicFlags()) callback.ProcessTriangle(t);
            continue;
        }
        // Room for both children is made before either is pushed. The heap holds the node count
        // plus two, which is enough as no node is reached twice, and the entries so far are copied
        // over only when leaving the local array.
        if (uiTop + 2 > uiCapacity) {
            heap.resize(nodes.size() + 2);
            if (pStack == local) std::copy(local, local + uiTop, heap.begin());
            pStack = heap.data();
            uiCapacity = heap.size();
        }
        const VnCollWalkNode& n = pWalk[iLink];
        // Pushing the second child first makes the first come off next, which keeps the order in
        // which triangles are reported.
        for (int c = 1; c >= 0; --c) {
            const bool bMeets = (n.lo[c][0] <= qhi[0]) & (n.hi[c][0] >= qlo[0]) & (n.lo[c][1] <= qhi[1]) &
                                (n.hi[c][1] >= qlo[1]) & (n.lo[c][2] <= qhi[2]) & (n.hi[c][2] >= qlo[2]);
            if (bMeets && n.link[c] != -1) pStack[uiTop++] = n.link[c];
        }
    }
}

// Draws the boxes exactly iDepth levels below the root, where 0 is the root itself. A branch that
// ends sooner draws nothing, and the boxes are drawn in the mesh's own space.
void VnCollMeshShape::DrawTreeLevel(int iDepth) const
{
    if (!mesh || !mesh->GetRoot() || !mesh->GetTriangleCount()) return;
    std::vector<std::pair<int32_t, int>> stack{{0, 0}};
    while (!stack.empty()) {
        auto [iNode, iLevel] = stack.back();
        stack.pop_back();
        const VnCollTreeNode& n = mesh->treeNodes[static_cast<size_t>(iNode)];
        if (iLevel == iDepth) {
            VnCentreExtent ce{{n.centre.x, n.centre.y, n.centre.z},
                              {n.halfExtents.x, n.halfExtents.y, n.halfExtents.z}};
            VnAabb::DebugDrawBounds(ce, 0xffff0000u, 1.0f);
            continue;
        }
        if (n.secondChild >= 0) stack.push_back({n.secondChild, iLevel + 1});
        if (n.firstChild >= 0) stack.push_back({n.firstChild, iLevel + 1});
    }
}

// --- built meshes ---

namespace
{
// Builds the subtree for the entries b to e of order and returns its index; the range must not be
// empty. N triangles give 2N - 1 nodes.
int32_t BuildTreeNode(std::vector<VnCollTreeNode>& nodes, std::vector<uint32_t>& order, size_t b, size_t e,
                      const std::vector<VnAabb>& boxes)
{
    // The slot is taken before the recursion, which puts the root at 0 where the queries expect
    // it. The node is addressed by index throughout, because the recursive calls grow the vector
    // and would leave a reference dangling.
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.emplace_back();
    VnAabb box;
    box.SetEmpty();
    for (size_t i = b; i < e; ++i) {
        box.AddPoint(boxes[order[i]].m_vMin);
        box.AddPoint(boxes[order[i]].m_vMax);
    }
    nodes[static_cast<size_t>(index)].centre = (box.m_vMin + box.m_vMax) * 0.5f;
    nodes[static_cast<size_t>(index)].halfExtents = (box.m_vMax - box.m_vMin) * 0.5f;
    if (e - b == 1) {
        nodes[static_cast<size_t>(index)].triangle = static_cast<int32_t>(order[b]);
        return index;
    }
    // Splits along the wider of x and z and never along y; equal widths go to z.
    const int axis = (box.m_vMax.x - box.m_vMin.x) > (box.m_vMax.z - box.m_vMin.z) ? 0 : 2;
    const size_t mid = b + (e - b) / 2;
    // Halves the range by count, so five triangles split into two and three. Neither half can be
    // empty, even if all the centres coincide, so the recursion ends and the tree stays balanced.
    // The sums compared are twice the box centres, which sort the same way.
    std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(b), order.begin() + static_cast<std::ptrdiff_t>(mid),
                     order.begin() + static_cast<std::ptrdiff_t>(e), [&](uint32_t x, uint32_t y) {
                         return boxes[x].m_vMin.v[axis] + boxes[x].m_vMax.v[axis] <
                                boxes[y].m_vMin.v[axis] + boxes[y].m_vMax.v[axis];
                     });
    const int32_t first = BuildTreeNode(nodes, order, b, mid, boxes);
    const int32_t second = BuildTreeNode(nodes, order, mid, e, boxes);
    nodes[static_cast<size_t>(index)].firstChild = first;
    nodes[static_cast<size_t>(index)].secondChild = second;
    return index;
}
} // namespace

// Replaces any tree already in d. The vertex indices are used unchecked, so they must be valid
// before this is called; with no triangles the tree stays empty.
void VnBuildTriangleTree(VnCollMeshData& d)
{
    d.treeNodes.clear();
    std::vector<VnAabb> boxes;
    boxes.reserve(d.triangles.size());
    for (const VnCollMeshData::Triangle& t : d.triangles) {
        VnAabb box;
        box.SetEmpty();
        for (uint32_t k : t.vertices) box.AddPoint(d.vertices[k]);
        boxes.push_back(box);
    }
    std::vector<uint32_t> order(d.triangles.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!order.empty()) BuildTreeNode(d.treeNodes, order, 0, order.size(), boxes);
}

// Makes a square of iSide by iSide cells from the corner x0, z0, with height asked once for each
// vertex. A side of 2 gives 9 vertices and 8 triangles.
VnCollMeshData VnBuildGridTerrain(int iSide, float fCell, float x0, float z0,
                                  const std::function<float(float, float)>& height)
{
    VnCollMeshData d;
    // No cells or no height function gives empty data, which SetData accepts as an empty mesh.
    if (iSide <= 0 || !height) return d;
    const uint32_t n = static_cast<uint32_t>(iSide);
    d.vertices.reserve(static_cast<size_t>(n + 1) * (n + 1));
    for (uint32_t z = 0; z <= n; ++z)
        for (uint32_t x = 0; x <= n; ++x) {
            const float fx = x0 + fCell * static_cast<float>(x), fz = z0 + fCell * static_cast<float>(z);
            d.vertices.push_back(VnVector4(fx, height(fx, fz), fz));
        }
    d.triangles.reserve(static_cast<size_t>(2) * n * n);
    for (uint32_t z = 0; z < n; ++z)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t v0 = z * (n + 1) + x;
            // Both triangles share the diagonal from v0 + 1 to v0 + n + 1. With n = 2, the cell at
            // x = 1, z = 0 has v0 = 1 and yields 1,4,2 and 2,4,5; this winding makes the normals
            // of level ground point up.
            const uint32_t quad[2][3] = {{v0, v0 + n + 1, v0 + 1}, {v0 + 1, v0 + n + 1, v0 + n + 2}};
            for (const auto& q : quad) {
                VnCollMeshData::Triangle t;
                // The face's own normal: contacts push along it, so a slope given a level one lets bodies sink in.
                VnVector4 normal = (d.vertices[q[1]] - d.vertices[q[0]]).Cross3(d.vertices[q[2]] - d.vertices[q[0]]);
                normal.w = 0.0f;
                const float fLength = normal.Length3();
                // A face without area, as with a cell size of 0, gets the upward normal instead of
                // a division by zero.
                t.faceNormal = fLength > 0.0f ? normal * (1.0f / fLength) : VnVector4(0.0f, 1.0f, 0.0f, 0.0f);
                for (int k = 0; k < 3; ++k) t.vertices[k] = q[k];
                // All the triangles name surface 0, so the resolver given to InitSurfaces is asked
                // for that one index.
                t.surfaceIndex = 0;
                t.meshIndex = static_cast<int32_t>(d.triangles.size());
                d.triangles.push_back(t);
            }
        }
    // SetData refuses triangles that come without a tree, so the data is complete only after this
    // step.
    VnBuildTriangleTree(d);
    return d;
}
