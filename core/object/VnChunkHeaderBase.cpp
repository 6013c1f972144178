#include "core/object/VnChunkHeaderBase.h"

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnNodeCast.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnSeams.h"

VnChunkHeaderBase::~VnChunkHeaderBase()
{
    if (m_definition && m_definition->GetHeader() == this) m_definition->SetHeader(nullptr);
}

void VnChunkHeaderBase::DeclareAttributes(VnAttribute*, VnEditorMenu*) {}

int VnChunkHeaderBase::CreateDefNode()
{
    VnApplicationBase* pApp = VnGetApplication();
    VnManagerBase* pManager = pApp ? pApp->FindManagerByClassId(m_cDefClassId) : nullptr;
    if (!pManager) return 0;
    // Initialised and linked into the manager's list under the header's name
    // (even when it is empty), unless the header's base flags mark the
    // definition as from a file (its name can then no longer be set): only
    // then is a generated name made, searched for and kept.
    const bool bNamedLater = (m_uiBaseFlags & VN_BF_FROM_FILE) == 0;
    VnNodeRef node(
        pManager->CreateNodeOfClass(m_cDefClassId, 1, bNamedLater, bNamedLater ? m_name.GetCStr() : nullptr));
    // A damaged file may name the class of a node that is not a definition:
    // treated as one, it would be written through the wrong layout. Such a
    // chunk creates nothing, as a class without a manager does.
    VnDefNode* pDefinition = node ? VnNodeAs<VnDefNode>(node.Get()) : nullptr;
    if (!pDefinition) {
        if (node) {
            const VnClassId c = m_cDefClassId;
            VnLog("Chunk header \"%s\": class %c%c%c%c is not a definition; nothing created.",
                  m_name.IsEmpty() ? "NoName" : m_name.GetCStr(), static_cast<char>(c), static_cast<char>(c >> 8),
                  static_cast<char>(c >> 16), static_cast<char>(c >> 24));
        }
        return 0;
    }

    pDefinition->SetBaseFlags(m_uiBaseFlags);
    GiveExtFlags(*pDefinition);
    pDefinition->SetTag(m_tag.GetCStr());
    AttachNode(pDefinition);
    return pDefinition->OnLoaded();
}

void VnChunkHeaderBase::StartDefinition(VnDefNode& rDefinition, VnManagerBase* pOwner)
{
    // The flags go first, as they always have: a definition they mark as from
    // a file refuses a new name and tag.
    rDefinition.SetBaseFlags(m_uiBaseFlags);
    GiveExtFlags(rDefinition);
    if (!m_name.IsEmpty()) rDefinition.SetName(m_name.GetCStr());
    if (!m_tag.IsEmpty()) rDefinition.SetTag(m_tag.GetCStr());
    if (pOwner) pOwner->AddDefNodeLast(&rDefinition);
    AttachNode(&rDefinition);
}

void VnChunkHeaderBase::GiveExtFlags(VnDefNode& rDefinition) const
{
    // The engine-owned bits stay the definition's: stored in a damaged file,
    // they kept it out of its manager's list and its finds, or alive for ever.
    rDefinition.SetExtFlags((m_uiExtFlags & ~VN_EF_ENGINE_OWNED) | (rDefinition.GetExtFlags() & VN_EF_ENGINE_OWNED));
}

void VnChunkHeaderBase::AttachNode(VnDefNode* pDefinition)
{
    m_definition = pDefinition;
    if (!pDefinition) return;
    pDefinition->SetHeader(this);
    if (!m_pTracks) return;
    pDefinition->SetAttributeTracks(m_pTracks);
    VnSeams::AttributeTracks().BindTracks(m_pTracks, pDefinition);
}
