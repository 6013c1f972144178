/*
 * Turns a stored collision record into a definition node, and that definition into bodies placed
 * in the scene. DecodeImage reads two words from the record, and CreateDefNode, which has to run
 * after it, copies them into a new definition. OnFileLinked lets a collision mesh look up its
 * surface indices in the file's definitions and hands it pointers to those same words.
 * CreateInstance has BuildBody derive the shape, mass and damping from the mesh resource, then
 * wraps the body in an instance node.
 */
#include "physics/VnDefCollisionNode.h"

#include <cmath>
#include <cstring>

#include "core/log/VnLog.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnStoredImage.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnSgBodyInstanceNode.h"
#include "platform/threads/VnThreadManager.h"

namespace
{
// NaN fails both comparisons, so it reaches the last test and becomes 0.
float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : (std::isnan(f) ? 0.0f : f)); }

VnMatrix44 Translation(const VnVector4& c)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vTran.Set(c.x, c.y, c.z, 1.0f);
    return m;
}
} // namespace

// Without a mesh resource only the static flag is set; shape, mass, damping and category stay as
// the body had them.
void VnDefCollisionNode::BuildBody(VnSgBodyNode* pBody)
{
    if (!pBody) return;
    // The language decides: the navigation mesh derives from this class but is registered beside it.
    auto* pMesh = dynamic_cast<VnCollObject_Mesh*>(GetResource());
    if (pMesh) {
        // A mesh without a root node leaves these at zero, so a primitive gets no extent and sits
        // at the origin.
        VnVector4 c(0, 0, 0), h(0, 0, 0);
        if (const VnCollTreeNode* pRoot = pMesh->GetRoot()) {
            c = pRoot->centre;
            h = pRoot->halfExtents;
        }
        VnCollisionShape* pPrimitive = nullptr;
        if (shapeKind == VN_SHAPE_BOX) {
            pPrimitive = new VnBoxShape(h);
        } else if (shapeKind == VN_SHAPE_SPHERE) {
            // The radius is the half diagonal, so the sphere encloses the whole box: half extents
            // (1, 2, 2) give 3.
            const float fLenSq = h.LengthSq3();
            pPrimitive = new VnSphereShape(fLenSq < VN_EPSILON_SQ ? 0.0f : std::sqrt(fLenSq));
        } else if (shapeKind == VN_SHAPE_CYLINDER) {
            // The wider of x and z is used: half extents (1, 3, 2) give 2 and 3.
            pPrimitive = new VnCylinderShape(h.x > h.z ? h.x : h.z, h.y);
        }
        VnCollisionShape* pShape = nullptr;
        if (pPrimitive) {
            // The primitive is built from the half extents alone, so the compound's child
            // transform carries the offset of the box centre.
            auto* pCompound = new VnCompoundShape();
            pCompound->AddChild(Translation(c), pPrimitive);
            pShape = pCompound;
        } else {
            // Any other shape kind collides with the mesh itself.
            pShape = new VnCollMeshShape(pMesh);
        }
        pShape->SetMaterial(restitution, friction, secondFriction);
        pBody->name = GetNameOrNoName();
        pBody->SetShape(pShape);
        pBody->SetMass(mass);
        pBody->linearDamping = Clamp01(linearDamping);
        pBody->angularDamping = Clamp01(angularDamping);
        pBody->categoryBits = categoryBits;
    }
    pBody->SetStatic(dynamic == 0);
}

// Without a parent the instance is still created, but holds no body.
int VnDefCollisionNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                       int iCreateChildren)
{
    VnSgRigidBodyNode* pBody = nullptr;
    if (pParent) {
        pBody = new VnSgRigidBodyNode();
        BuildBody(pBody);
        if (VnPhysicsManager* pManager = VnPhysicsManager::GetInstance()) pManager->AddBody(pBody);
        pBody->SetAttachedNode(pParent);
    }
    VnTNodeRef<VnSgBodyInstanceNode> instance(new VnSgBodyInstanceNode());
    instance->SetTag(GetTag() && *GetTag() ? GetTag() : "NoTag");
    if (pBody) instance->AddBody(pBody);
    InitInstance(instance.Get(), uiKey, pcName, pParent, iCreateChildren, 1);
    instance->SetExtFlagBits(VN_EF_TRANSFORM_NOTIFY);
    // An authored animator channel travels as an attribute track of the definition.
    for (const VnAttributeTrack* pTrack = GetAttributeTracks(); pTrack; pTrack = pTrack->GetNext()) {
        // The first track of this name ends the search, even when its kind or missing value makes
        // it unusable.
        if (std::strcmp(pTrack->GetName(), "m_iAnimatorControlChannelIndex") != 0) continue;
        const uint32_t uiKind = pTrack->GetKind();
        if ((uiKind != VN_ATTR_UINT32 && uiKind != VN_ATTR_INT32) || !pTrack->GetCurrentValue()) break;
        int32_t iChannel = -1;
        // The bits are copied unchanged, so an unsigned 0xFFFFFFFF arrives as -1.
        std::memcpy(&iChannel, pTrack->GetCurrentValue(), sizeof(iChannel));
        instance->SetAnimatorChannel(iChannel);
        instance->CommitTransform();
        break;
    }
    out = instance.Get();
    return 1;
}

void VnDefCollisionNode::DebugRender()
{
    if (VnNodeBase* pResource = GetResource()) pResource->DebugRender();
}

void VnDefCollisionNode::OnFileLinked(const std::vector<VnNodeRef>& rDefinitions, const char* pcFileName)
{
    // The language decides: the navigation mesh derives from this class but is registered beside it.
    auto* pMesh = dynamic_cast<VnCollObject_Mesh*>(GetResource());
    if (!pMesh) return;
    uint32_t uiWrongKind = 0;
    pMesh->InitSurfaces([&](int32_t iIndex, VnNodeRef& node, const VnSurfaceWords*& pWords) {
        // An index out of range is refused without being counted; only entries that fail the cast
        // below, empty ones included, reach the log.
        if (iIndex < 0 || static_cast<size_t>(iIndex) >= rDefinitions.size()) return false;
        // The language decides: the navigation mesh definition derives from this class but is registered beside it.
        auto* pRecord = dynamic_cast<VnDefCollisionNode*>(rDefinitions[static_cast<size_t>(iIndex)].Get());
        if (!pRecord) {
            ++uiWrongKind;
            return false;
        }
        node = pRecord;
        // This points into the definition itself, so it is valid only while that definition lives.
        pWords = &pRecord->words;
        return true;
    });
    if (uiWrongKind)
        VnLog("Collision mesh of \"%s\" in \"%s\": %u surface indices name a definition that is not a collision "
              "definition.",
              GetNameOrNoName(), pcFileName ? pcFileName : "", uiWrongKind);
}

int VnDefCollisionHeader::DecodeImage(const VnStoredImage& image)
{
    // The size is checked before any read, and on failure both fields keep their values.
    if (!image.CheckSize(VN_DEF_COLLISION_HEADER_SIZE, "Collision header", m_name.GetCStr())) return 0;
    m_uiCollisionFlags = image.U32(104);
    m_uiReserved = image.U32(108);
    return 1;
}

int VnDefCollisionHeader::CreateDefNode()
{
    VnTNodeRef<VnDefCollisionNode> definition(new VnDefCollisionNode());
    definition->words.m_uiMaterial = m_uiCollisionFlags;
    // Despite its name, the reserved word is carried on as the logic flags.
    definition->words.m_uiLogicFlags = m_uiReserved;
    StartDefinition(*definition, definition->GetManager());
    // Tracks the header carried are the definition's now; they advance every frame.
    if (m_pTracks) {
        if (VnThreadManager* pThreads = VnThreadManager::GetInstance())
            pThreads->AddAttributeTrackNode(definition.Get());
    }
    return 1;
}
