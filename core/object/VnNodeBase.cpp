/*
 * Gives nodes their common behaviour: attributes, owned texts, flags, messages, reference
 * counting, deletion and creation by class signature. Names are built by MakeNameText and stored
 * through ReplaceNameText, which keeps the manager's name index in step with the node. When the
 * last reference goes, ReleaseRef leads to ReleaseIfUnreferenced, which leaves the node to the
 * manager listing it, to the application's delete queue, or to Destroy. Destroy runs Cleanup, then
 * passes a file node to the file-node service when there is one, or deletes the node. Flags and
 * the reference count steer these paths, so their order of change matters.
 */
#include "core/object/VnNodeBase.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnNameArena.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnAttributeTrackServices.h"
#include "core/seams/VnFileNodeServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"

// ---------------------------------------------------------------------------
// VnObjectBase

void VnObjectBase::DeleteAndClear(VnObjectBase** ppHolder)
{
    // The holder may lie inside this object: clear it before the delete.
    if (ppHolder) *ppHolder = nullptr;
    delete this;
}

void VnObjectBase::DeclareAttributes(VnAttribute*, VnEditorMenu*) {}

VnTypeRecord* VnObjectBase::GetTypeRecord() const { return GetClassRecord(); }

VnClassSignature VnObjectBase::GetSignature() const
{
    // The record's signature is used only if its class id is also the object's own; otherwise the
    // answer carries the object's id and leaves the other fields as constructed.
    const VnTypeRecord* pRecord = GetClassRecord();
    if (pRecord && pRecord->GetClassId() == m_cClassId) return pRecord->GetSignature();
    VnClassSignature signature;
    signature.m_cClassId = m_cClassId;
    return signature;
}

VnManagerBase* VnObjectBase::GetManager() const
{
    const VnTypeRecord* pRecord = GetTypeRecord();
    return pRecord ? pRecord->GetOwningManager() : nullptr;
}

uint32_t VnObjectBase::GetTypeFieldA() const
{
    const VnTypeRecord* pRecord = GetTypeRecord();
    // Without a type record the answer is 1, not 0; GetTypeFieldB does the same for option 2.
    return pRecord ? pRecord->GetOption(1) : 1;
}

uint32_t VnObjectBase::GetTypeFieldB() const
{
    const VnTypeRecord* pRecord = GetTypeRecord();
    return pRecord ? pRecord->GetOption(2) : 1;
}

// ---------------------------------------------------------------------------
// VnNodeBase

namespace
{

char* VnDuplicateText(const char* pcText)
{
    const size_t uiLen = std::strlen(pcText);
    char* pc = new char[uiLen + 1];
    std::memcpy(pc, pcText, uiLen + 1);
    return pc;
}
} // namespace

// The count starts at zero, so TryAddRef refuses a new node until a first reference has been taken
// in another way.
VnNodeBase::VnNodeBase()
    : m_uiBaseFlags(VN_BASE_FLAGS_DEFAULT), m_uiKey(VN_CLASSID_UNKNOWN), m_uiExtFlags(VN_EXT_FLAGS_DEFAULT),
      m_uiRefCount(0)
{}

VnNodeBase::~VnNodeBase()
{
    // A node deleted without Destroy still takes its tracks with it.
    FreeAttributeTracks();
    // Our loaders copy every text into the node, so the node always owns its texts.
    FreeNameText(m_pcName);
    // The tag is a plain array and is deleted as such. The name has an extra byte in front of it
    // and must go through FreeNameText instead.
    delete[] m_pcTag;
    m_pcName = nullptr;
    m_pcTag = nullptr;
    delete m_pCold;
    m_pCold = nullptr;
}

void VnNodeBase::DropColdIfClear()
{
    if (!m_pCold || !m_pCold->IsClear()) return;
    delete m_pCold;
    m_pCold = nullptr;
}

void VnNodeBase::SetFixupTable(uint32_t uiCount, uint32_t uiOffset)
{
    // A table of zero entries at offset zero is what a node without the block stands for, so no
    // block is made for it.
    if (!m_pCold) {
        if (!uiCount && !uiOffset) return;
        m_pCold = new ColdFields();
    }
    m_pCold->m_uiFixupCount = uiCount;
    m_pCold->m_uiFixupOffset = uiOffset;
    // Setting both values back to zero may leave nothing worth keeping in the block, which is then
    // freed.
    DropColdIfClear();
}

void VnNodeBase::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    if (!ms_pTypeRecord) return;
    ms_pTypeRecord->SetColour(255, 232, 232);
    // Each class declares into its own record's table; a class that declares
    // nothing of its own must not repeat the node base's attributes.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;

    const uint32_t uiBit = VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT;
    const uint32_t uiBitRo = uiBit | VN_ATTR_READONLY;
    const void* pBase = &m_uiBaseFlags;
    const void* pExt = &m_uiExtFlags;

    pTable->AddChild(VnAttributeDesc(
        "m_cClassId", VnAttributeType(VN_ATTR_CLASSID | VN_ATTR_READONLY | VN_ATTR_TRANSIENT), &m_cClassId));
    pTable->AddChild(VnAttributeDesc("m_uiBaseFlags", VnAttributeType(VN_ATTR_UINT32), pBase));
    pTable->AddChild(VnAttributeDesc("m_uiExtFlags", VnAttributeType(VN_ATTR_UINT32), pExt));
    pTable->AddChild(VnAttributeDesc("m_pcName", VnAttributeType(VN_ATTR_CSTRING | VN_ATTR_TRANSIENT), &m_pcName));
    pTable->AddChild(VnAttributeDesc("m_pcTag", VnAttributeType(VN_ATTR_TAG), &m_pcTag));
    pTable->AddChild(VnAttributeDesc(
        "m_uiRefCount", VnAttributeType(VN_ATTR_UINT32 | VN_ATTR_READONLY | VN_ATTR_TRANSIENT), &m_uiRefCount));

    struct BitView
    {
        const char* pcName;
        bool bExt;
        int iBit;
        bool bReadOnly;
    };
    // Each row exposes one bit of a flag word, and bExt picks the word. The same number can appear
    // for both: bit 23 is "Seralise" in the base flags and "SeraliseExt" in the extended flags.
    static const BitView s_aBits[] = {
        {"m_Enabled", false, 0, false},
        {"m_ActiveRender", false, 7, false},
        {"m_ActiveUpdate", false, 8, false},
        {"m_ActiveDebugRender", false, 6, false},
        {"m_Paused", false, 28, false},
        {"m_DisableRender", true, 21, false},
        {"m_DisableUpdate", true, 20, false},
        {"FromFile", false, 1, true},
        {"CreationFromFile", false, 31, true},
        {"AutoInstance", false, 24, true},
        {"Seralise", false, 23, true},
        {"SeraliseExt", true, 23, true},
        {"Bnf_AsyncOutOfService", true, 10, false},
    };
    for (const BitView& bit : s_aBits) {
        pTable->AddChild(VnAttributeDesc(bit.pcName, VnAttributeType(bit.bReadOnly ? uiBitRo : uiBit),
                                         bit.bExt ? pExt : pBase, 1, bit.iBit));
    }

    const VnMessage preview(1, VN_MSG_NODE_COMMAND, VN_CMD_PREVIEW);
    const VnMessage stop(1, VN_MSG_NODE_COMMAND, VN_CMD_STOP);
    const VnMessage trigger(1, VN_MSG_NODE_COMMAND, VN_CMD_TRIGGER);
    const VnMessage stopTrigger(1, VN_MSG_NODE_COMMAND, VN_CMD_STOP_TRIGGER);
    const VnMessage reset(1, VN_MSG_NODE_COMMAND, VN_CMD_RESET);
    // The command entries point at no field; each carries a message instead. OnMessage below has
    // cases for trigger, stop-trigger and reset, while preview and stop reach its default case.
    const VnAttributeType button(VN_ATTR_NONE | VN_ATTR_TRANSIENT);
    pTable->AddChild(VnAttributeDesc("Preview", button, nullptr, 1, -1, 0xFFFFFFFFu, &preview));
    pTable->AddChild(VnAttributeDesc("Stop", button, nullptr, 1, -1, 0xFFFFFFFFu, &stop));
    pTable->AddChild(VnAttributeDesc("Forced Test Trigger Messages",
                                     VnAttributeType(VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT),
                                     nullptr));
    pTable->AddChild(VnAttributeDesc("Trigger", button, nullptr, 1, -1, 0xFFFFFFFFu, &trigger));
    pTable->AddChild(VnAttributeDesc("StopTrigger", button, nullptr, 1, -1, 0xFFFFFFFFu, &stopTrigger));
    pTable->AddChild(VnAttributeDesc("Reset", button, nullptr, 1, -1, 0xFFFFFFFFu, &reset));
}

namespace
{
// The stored form of a name or tag: a copy without its leading characters
// whose signed value is below 33 (blanks, control characters and every byte
// from 0x80 up); null when nothing is left.
const char* TrimmedStart(const char* pcText)
{
    // The result points into the caller's text and copies nothing, so it lasts only as long as
    // that text. "  Lamp 1" gives "Lamp 1": blanks inside or at the end stay.
    if (!pcText) return nullptr;
    while (*pcText && static_cast<signed char>(*pcText) < 33) ++pcText;
    return *pcText ? pcText : nullptr;
}

std::unique_ptr<char[]> TrimmedCopy(const char* pcText)
{
    pcText = TrimmedStart(pcText);
    return std::unique_ptr<char[]>(pcText ? VnDuplicateText(pcText) : nullptr);
}

// A node's name is kept one byte into its memory; that byte says where the
// memory came from: a block of its own, or a block of names shared with the
// other nodes of a large load (VnNameArena).
constexpr char kOwnBlock = 0;
constexpr char kSharedBlock = 1;

struct NameDeleter
{
    // The deleter reads the byte before the name, so a name dropped by an exception goes back to
    // the shared block or the heap, wherever it came from.
    void operator()(char* pcName) const { VnNodeBase::FreeNameText(pcName); }
};
using NameText = std::unique_ptr<char, NameDeleter>;

NameText MakeNameText(const char* pcText)
{
    // Null stays null, but an empty text gets room of its own and yields a name that is empty, not
    // null.
    if (!pcText) return nullptr;
    const size_t uiLength = std::strlen(pcText);
    // The two extra bytes are the origin byte in front and the terminator. "Lamp" takes 6 bytes,
    // and the name pointer is the second of them.
    char* pcRoom = VnNameArena::Take(uiLength + 2);
    if (pcRoom) {
        pcRoom[0] = kSharedBlock;
    } else {
        pcRoom = new char[uiLength + 2];
        pcRoom[0] = kOwnBlock;
    }
    std::memcpy(pcRoom + 1, pcText, uiLength + 1);
    return NameText(pcRoom + 1);
}
} // namespace

// Takes only pointers made by MakeNameText, or null: the byte before the name decides how it is
// freed, and the block starts at that byte. An ordinary string passed here would have a foreign
// byte read and a wrong address freed.
void VnNodeBase::FreeNameText(char* pcName)
{
    if (!pcName) return;
    if (pcName[-1] == kSharedBlock) {
        VnNameArena::Release(pcName - 1);
    } else {
        delete[](pcName - 1);
    }
}

void VnNodeBase::StoreTrimmedText(char*& pcField, const char* pcText)
{
    // The copy is made first: a text that cannot be stored leaves the old one.
    std::unique_ptr<char[]> copy = TrimmedCopy(pcText);
    // The copy already exists here, so pcText may point into the old text that is now deleted.
    delete[] pcField;
    pcField = copy.release();
}

void VnNodeBase::ReplaceNameText(char* pcNewName)
{
    // Ownership of the new name is taken at once, so it is freed if making room in the index
    // throws.
    NameText name(pcNewName);
    // The manager's name index follows the node's name. Its room is made
    // before anything changes: a node whose naming runs out of memory keeps
    // its old name, indexed.
    VnManagerBase* pOwner = (GetExtFlags() & VN_EF_IN_MANAGER_LIST) ? GetListOwner() : nullptr;
    if (pOwner) pOwner->IndexMakeRoom(this);
    // The index reads names from the nodes, so the entry must be taken out while the old text
    // still exists, and added only after the new one is in place.
    if (pOwner) pOwner->IndexForgetName(this);
    FreeNameText(m_pcName);
    m_pcName = name.release();
    if (pOwner) pOwner->IndexAddName(this);
}

int VnNodeBase::SetName(const char* pcName)
{
    // A node from a file refuses the change and answers 0. AssignNameText does not make this test.
    if (IsFromFile()) return 0;
    // The new text is complete before the old one is freed, so a node may be given part of its own
    // name.
    ReplaceNameText(MakeNameText(TrimmedStart(pcName)).release());
    return 1;
}

int VnNodeBase::SetTag(const char* pcTag)
{
    if (IsFromFile()) return 0;
    StoreTrimmedText(m_pcTag, pcTag);
    return 1;
}

// Unlike SetName, this stores the text untrimmed and also works on nodes from a file. Null removes
// the name.
void VnNodeBase::AssignNameText(const char* pcName) { ReplaceNameText(MakeNameText(pcName).release()); }

void VnNodeBase::AssignTagText(const char* pcTag)
{
    // As with the name, the copy comes before the delete, so a failed allocation leaves the old
    // tag. Leading blanks are kept, unlike in SetTag.
    char* pcCopy = pcTag ? VnDuplicateText(pcTag) : nullptr;
    delete[] m_pcTag;
    m_pcTag = pcCopy;
}

const char* VnNodeBase::GetLeafName() const
{
    if (!m_pcName) return "NoName";
    // For an empty name, m_pcName + 1 would lie past the terminator, so it is returned before the
    // search below.
    if (!m_pcName[0]) return m_pcName;
    // The first character is never taken as a separator.
    const char* pcLeaf = VnGetPathLeaf(m_pcName + 1);
    return pcLeaf == m_pcName + 1 ? m_pcName : pcLeaf;
}

void VnNodeBase::Cleanup()
{
    if (VnNodeOwnedObject* p = GetOwnedObjectA()) {
        // The node lets go of the pointer before handing the object back, so code reached from
        // HandBack no longer finds it on the node.
        SetOwnedObjectA(nullptr);
        p->HandBack();
    }
    if (VnNodeOwnedObject* p = GetOwnedObject()) {
        SetOwnedObjectB(nullptr);
        p->HandBack();
    }
    FreeAttributeTracks();
    // A node from a file keeps its name. If another is still in a manager's list, clearing the
    // name re-indexes it, and the index treats null as "NoName".
    if (!IsFromFile()) SetName(nullptr);
}

void VnNodeBase::Precache(void*) {}
int VnNodeBase::BoolQuery15(void*) { return 1; }
int VnNodeBase::BoolQuery16(void*) { return 0; }
int VnNodeBase::BoolQuery17(void*) { return 0; }

int VnNodeBase::FixupPointers(uint8_t* pImage, uint32_t uiImageSize)
{
    const uint32_t uiFixupCount = GetFixupCount();
    const uint32_t uiFixupOffset = GetFixupOffset();
    // No entries means success, even without an image.
    if (uiFixupCount == 0) return 1;
    if (!pImage) return 0;
    // The sum is taken in 64 bits because 32 could wrap: an offset of 0xFFFFFFF0 and a few entries
    // would come out as a small number and pass the test.
    const uint64_t uiTableEnd =
        static_cast<uint64_t>(uiFixupOffset) + static_cast<uint64_t>(uiFixupCount) * sizeof(VnPointerFixup);
    if (uiTableEnd > uiImageSize) {
        VnLog("Node image \"%s\": fix-up table (%u entries at %u) runs past the image (%u bytes); refused.",
              GetNameOrNoName(), uiFixupCount, uiFixupOffset, uiImageSize);
        return 0;
    }
    // Check every entry before changing anything, so a bad table leaves the image as it was.
    for (uint32_t i = 0; i < uiFixupCount; ++i) {
        VnPointerFixup fixup;
        // Entries are copied out and back with memcpy, since the table's offset need not be
        // aligned for the structure.
        std::memcpy(&fixup, pImage + uiFixupOffset + i * sizeof(VnPointerFixup), sizeof(fixup));
        // An entry with both bits set is neither checked nor patched. The second pass sets bit 4,
        // so flags 2 become 6 and are skipped next time, while flags 0 become 4 and are patched
        // again.
        if ((fixup.m_uiFlags & 6u) == 6u) continue;
        // The slot needs 8 whole bytes, the target only one. In an image of 100 bytes, slot 92 and
        // target 99 pass; slot 93 or target 100 refuses the whole table.
        if (static_cast<uint64_t>(fixup.m_uiSlotOffset) + 8 > uiImageSize || fixup.m_uiTargetOffset >= uiImageSize) {
            VnLog("Node image \"%s\": fix-up %u (slot %u, target %u) lies outside the image (%u bytes); refused.",
                  GetNameOrNoName(), i, fixup.m_uiSlotOffset, fixup.m_uiTargetOffset, uiImageSize);
            return 0;
        }
    }
    for (uint32_t i = 0; i < uiFixupCount; ++i) {
        uint8_t* pEntry = pImage + uiFixupOffset + i * sizeof(VnPointerFixup);
        VnPointerFixup fixup;
        std::memcpy(&fixup, pEntry, sizeof(fixup));
        if ((fixup.m_uiFlags & 6u) == 6u) continue;
        // The 8-byte slot receives the address of the target inside the image.
        const uint64_t uiAddress = reinterpret_cast<uintptr_t>(pImage + fixup.m_uiTargetOffset);
        // The stored value is an absolute address, so the image must stay where it is once this
        // has run.
        std::memcpy(pImage + fixup.m_uiSlotOffset, &uiAddress, sizeof(uiAddress));
        fixup.m_uiFlags |= 4u;
        std::memcpy(pEntry, &fixup, sizeof(fixup));
    }
    return 1;
}

int VnNodeBase::Unlink(int, int) { return 0; }

int VnNodeBase::OnInit()
{
    const VnTypeRecord* pRecord = GetTypeRecord();
    // The id follows the type record; without one it stays as it was. GetSignature compares this
    // id with the class record's.
    if (pRecord) m_cClassId = pRecord->GetClassId();
    return 1;
}

int VnNodeBase::WriteAttributes(VnAttribute* pElement, int iMode)
{
    VnTypeRecord* pRecord = GetTypeRecord();
    return pRecord ? pRecord->WriteAttributes(this, pElement, iMode) : 0;
}

int VnNodeBase::ReadAttributes(VnAttribute* pElement)
{
    VnTypeRecord* pRecord = GetTypeRecord();
    return pRecord ? pRecord->ReadAttributes(this, pElement) : 0;
}

int VnNodeBase::BoolQuery25(void*) { return 1; }

int VnNodeBase::Reset()
{
    // Only the request is recorded here; the node's state is otherwise unchanged.
    m_uiBaseFlags |= VN_BF_RESET_PENDING;
    return 1;
}

int VnNodeBase::CommitFullState()
{
    CommitBaseFlags();
    CommitTransform();
    return 1;
}

// The base draws nothing and clears its own active flag.
void VnNodeBase::DebugRender() { m_uiBaseFlags &= ~VN_BF_ACTIVE_DEBUG_RENDER; }

int VnNodeBase::GetNameForDisplay(char* pcBuffer, size_t uiBufferSize)
{
    VnString text;
    GetDisplayText(text);
    const char* pcText = text.GetCStr();
    // On empty text or no buffer the answer is 0 and the buffer is left untouched, without even a
    // terminator.
    if (!pcText || !*pcText || !pcBuffer || uiBufferSize == 0) return 0;
    size_t uiLen = std::strlen(pcText);
    if (uiLen > 1023) uiLen = 1023;
    // The smaller of the two limits holds: a buffer of 16 gets at most 15 characters and the
    // terminator, a very large one at most 1023 characters.
    if (uiLen > uiBufferSize - 1) uiLen = uiBufferSize - 1;
    std::memcpy(pcBuffer, pcText, uiLen);
    pcBuffer[uiLen] = 0;
    return 1;
}

void VnNodeBase::GetDisplayText(VnString& out) { out = ""; }

// The base versions of Render and Update have no work and only set the node's disable flag. With
// the update flag set, AdvanceAttributeTracks also leaves the node alone.
void VnNodeBase::Render() { SetExtFlagBits(VN_EF_DISABLE_RENDER); }
void VnNodeBase::Update() { SetExtFlagBits(VN_EF_DISABLE_UPDATE); }
void VnNodeBase::OnPreUpdate(VnNodeBase*) {}
void VnNodeBase::OnPostUpdate(VnNodeBase*) {}
void VnNodeBase::OnPreRender(VnNodeBase*) {}
void VnNodeBase::OnPostRender(VnNodeBase*) {}
void VnNodeBase::NoOp47(void*, void*) {}

// Moves the "changed" mark to "changed previously". After a change, the first call leaves only the
// previous mark, and a second call without a new change clears that too. The exchange loop keeps
// other bits of the word that another thread may set meanwhile; a failed exchange reloads uiOld
// and the new value is worked out again.
void VnNodeBase::OnTransformUpdated()
{
    uint32_t uiOld = m_uiExtFlags.load(std::memory_order_relaxed);
    uint32_t uiNew;
    do {
        uiNew = uiOld & ~(VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV);
        if (uiOld & VN_EF_TRANSFORM_CHANGED) uiNew |= VN_EF_TRANSFORM_CHANGED_PREV;
    } while (!m_uiExtFlags.compare_exchange_weak(uiOld, uiNew, std::memory_order_acq_rel));
}

void VnNodeBase::OnChanged(VnNodeBase*) {}
void VnNodeBase::OnEditorCommand(void*) {}
void VnNodeBase::EditorHook56(void*) {}

void VnNodeBase::NotifyChanged(VnNodeBase* pNode)
{
    if (pNode) pNode->OnChanged(nullptr);
}

void VnNodeBase::OnAttributeChanged(void*) {}
void VnNodeBase::OnSelected(VnNodeBase*) {}

int VnNodeBase::Trigger()
{
    // Triggering also ends a pause. StopTrigger clears the same three flags but leaves the paused
    // flag as it finds it.
    m_uiBaseFlags |= VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE;
    m_uiBaseFlags &= ~VN_BF_PAUSED;
    return 1;
}

int VnNodeBase::StopTrigger()
{
    m_uiBaseFlags &= ~(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
    return 1;
}

void VnNodeBase::AssignNode(VnNodeBase*) {}

void VnNodeBase::OnMessage(VnMessage& message)
{
    // A message with its own handler goes there whole: neither the flag changes nor the commands
    // below are applied.
    if (message.GetHandler()) {
        message.GetHandler()->HandleMessage(message);
        return;
    }
    const uint32_t uiKind = message.GetKind();
    if (message.GetFlag()) {
        if (uiKind == VN_MSG_SET_FLAGS)
            m_uiBaseFlags |= message.GetParameter();
        else if (uiKind == VN_MSG_CLEAR_FLAGS)
            m_uiBaseFlags &= ~message.GetParameter();
    }
    if (uiKind != VN_MSG_NODE_COMMAND) return;

    VnApplicationBase* pApp = VnGetApplication();
    // Without an application the state counts as 1, which is not among the allowed ones, so
    // trigger, stop-trigger and reset are then ignored.
    const uint32_t uiState = pApp ? pApp->GetState() : 1;
    const bool bCommandsAllowed = uiState == 0 || uiState == 3 || uiState == 7;
    switch (message.GetId()) {
    case VN_CMD_TRIGGER:
        if (bCommandsAllowed) Trigger();
        break;
    case VN_CMD_STOP_TRIGGER:
        if (bCommandsAllowed) StopTrigger();
        break;
    case VN_CMD_RESET:
        if (bCommandsAllowed) Reset();
        break;
    case VN_CMD_SYNC_DATA_FROM_DEF:
        // This command is carried out in any application state; only the notice afterwards needs
        // an application.
        SyncDataFromDef();
        if (pApp) pApp->NotifyChanged(this);
        break;
    default:
        break;
    }
}

int VnNodeBase::ApproveMessage(VnMessage&) { return 1; }
int VnNodeBase::BoolQuery66(void*) { return 0; }
int VnNodeBase::BoolQuery67(void*, void*, void*, void*, void*) { return 0; }
void VnNodeBase::RunJob(void*) {}

int VnNodeBase::Destroy()
{
    Cleanup();
    // Does nothing if Cleanup has already freed the tracks, because the list is then null.
    FreeAttributeTracks();
    if (IsFromFile()) {
        // The service's answer becomes the result. The caller must not use the node after Destroy
        // on this path or the one below.
        if (VnSeams::HasFileNodes()) return VnSeams::FileNodes().TakeBackFileNode(this);
    }
    delete this;
    return 1;
}

void VnNodeBase::ReleaseNodeRef(VnNodeBase* pNode)
{
    if (pNode) pNode->ReleaseRef();
}

void VnNodeBase::FreeAttributeTracks()
{
    VnAttributeTrack* pFirst = GetAttributeTracks();
    if (!pFirst) return;
    // The list is taken off the node first, so a repeated call returns early; the track service
    // then forgets the node before the tracks themselves are freed.
    SetAttributeTracks(nullptr);
    VnSeams::AttributeTracks().ForgetNode(this);
    VnAttributeTrack::FreeList(pFirst);
}

void VnNodeBase::AdvanceAttributeTracks(float fStep)
{
    // Every bit of the mask must be set; a node with only some of them does not advance.
    if ((m_uiBaseFlags & VN_UPDATE_MASK) != VN_UPDATE_MASK) return;
    if (GetExtFlags() & (VN_EF_DISABLE_UPDATE | VN_EF_SERIALISE_EXT)) return;
    VnAttributeTrack* pTracks = GetAttributeTracks();
    // The first track's flags speak for the whole list.
    if (!pTracks || (pTracks->GetFlags() & VN_TRACK_LIST_OFF)) return;
    VnAttributeTrack::Evaluate(pTracks, this, fStep);
}

void VnNodeBase::RewindAttributeTracks()
{
    if (VnAttributeTrack* pTracks = GetAttributeTracks()) VnAttributeTrack::RewindList(pTracks, this);
}

// ---------------------------------------------------------------------------
// Counted references and the release rule

VnManagerBase* VnNodeBase::GetListOwner()
{
    // The definition link is asked first. A link without an owner does not end the search; the
    // other link is tried next.
    if (ManagerLink* pLink = GetDefListLink(); pLink && pLink->m_pOwner) return pLink->m_pOwner;
    if (ManagerLink* pLink = GetSgListLink(); pLink && pLink->m_pOwner) return pLink->m_pOwner;
    return nullptr;
}

bool VnNodeBase::TryAddRef()
{
    uint32_t uiCount = m_uiRefCount.load(std::memory_order_relaxed);
    // A count of zero is never raised, since such a node may already be on its way to deletion. A
    // failed exchange reloads the count, so zero is tested again before each attempt: a count that
    // drops from 1 to 0 meanwhile gives false.
    while (uiCount != 0) {
        if (m_uiRefCount.compare_exchange_weak(uiCount, uiCount + 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

void VnNodeBase::ReleaseRef()
{
    const uint32_t uiOld = m_uiRefCount.fetch_sub(1, std::memory_order_acq_rel);
    VN_ASSERT(uiOld != 0);
    // Only the call that takes the count from 1 to 0 goes on; from 2 to 1 nothing more happens.
    // The count is read again because another thread may have changed it since.
    if (uiOld == 1 && GetRefCount() < 1) ReleaseIfUnreferenced();
}

void VnNodeBase::ReleaseIfUnreferenced()
{
    // A node already marked for deletion is not sent through the release a second time.
    if (GetExtFlags() & VN_EF_PENDING_DELETE) return;
    if (GetRefCount() != 0) return;

    VnApplicationBase* pApp = VnGetApplication();
    if (pApp) {
        VnOverlayServices& overlay = VnSeams::Overlay();
        if (overlay.IsActive()) overlay.ForgetNode(this);
    }
    // A persistent node outlives its last reference, but the overlay has been told to forget it by
    // now.
    if (GetExtFlags() & VN_EF_PERSISTENT) return;

    // The manager whose list holds the node decides; that is the class's
    // manager, or the definition's when the instance's class has none.
    VnManagerBase* pManager = (GetExtFlags() & VN_EF_IN_MANAGER_LIST) ? GetListOwner() : nullptr;
    if (pManager) {
        // What follows is the manager's decision, so the node is not touched again here.
        pManager->RemoveNode(this);
        return;
    }
    // The count is checked once more because a reference may have been taken since the first test.
    if (GetRefCount() != 0) return;
    if (pApp) {
        pApp->QueueNodeForDelete(this);
    } else {
        // Without an application there is no frame to wait for.
        SetExtFlagBits(VN_EF_PENDING_DELETE | VN_EF_DELETING);
        Destroy();
    }
}

void VnNodeBase::RegisterWithManager()
{
    VnManagerBase* pManager = GetManager();
    if (pManager) pManager->AddNodeLast(this);
}

bool VnNodeBase::IsKindOf(const VnTypeRecord* pType) const
{
    const VnTypeRecord* pRecord = GetTypeRecord();
    return pRecord && pType && pRecord->IsKindOf(pType);
}

bool VnNodeBase::IsKindOfName(const char* pcTypeName) const
{
    const VnTypeRecord* pRecord = GetTypeRecord();
    return pRecord && pRecord->IsKindOfName(pcTypeName);
}

// ---------------------------------------------------------------------------

namespace
{
// The counter of generated names for definitions without a manager.
std::atomic<uint32_t> s_uiFallbackNameCounter{0};
} // namespace

// Makes a node through the signature's dispatch object, names it and lists it with its manager. A
// node with an Sg link is listed unnamed; one with a definition link gets pcName if bNamedLater is
// set, else a generated name; one with neither link is only made. pcName is ignored except in the
// bNamedLater case. Null means a signature without dispatch, a failed creation or a class that
// makes no nodes.
VnNodeBase* VnCreateNodeOfSameType(const VnClassSignature* pSignature, int iInitialise, bool bNamedLater,
                                   const char* pcName)
{
    if (!pSignature || !pSignature->m_pDispatch) return nullptr;
    VnObjectBase* pObject = pSignature->m_pDispatch->CreateNew();
    if (!pObject) return nullptr;
    VnNodeBase* pNode = pObject->GetNodeBase();
    if (!pNode) {
        VnLog("VnCreateNodeOfSameType: class %08x does not make nodes.", pSignature->m_cClassId);
        delete pObject;
        return nullptr;
    }

    VnManagerBase* pManager = pNode->GetManager();
    // A node that runs out of memory before it is handed out leaves its manager again and goes.
    try {
        if (pNode->GetSgListLink()) {
            if (pManager) pManager->AddSgNode(pNode);
        } else if (pNode->GetDefListLink() && bNamedLater) {
            // A null name leaves the node unnamed for the caller to name.
            if (pcName) pNode->SetName(pcName);
            // The counter moves on as for a generated name, so that later generated names stay the same.
            if (pManager) {
                pManager->TakeNameCounter();
                pManager->AddDefNode(pNode);
            } else {
                s_uiFallbackNameCounter.fetch_add(1, std::memory_order_relaxed);
            }
        } else if (pNode->GetDefListLink()) {
            const VnTypeRecord* pRecord = pNode->GetTypeRecord();
            const char* pcType = pRecord && pRecord->GetName() ? pRecord->GetName() : "NoName";
            const uint32_t uiCounter = pManager ? pManager->TakeNameCounter()
                                                : s_uiFallbackNameCounter.fetch_add(1, std::memory_order_relaxed);
            char acName[256];
            // Type "Lamp" with counter 7 gives "Lamp7"; while that is taken, the loop below tries
            // "Lamp70", then "Lamp700". Without an application no name is looked up and the first
            // is kept.
            std::snprintf(acName, sizeof(acName), "%s%u", pcType, uiCounter);
            VnApplicationBase* pApp = VnGetApplication();
            if (pApp) {
                // Append "0" while the name is taken; the length is bounded by the
                // buffer, after which a fresh counter value is tried (bounded too).
                for (int iTries = 0; iTries < 4096; ++iTries) {
                    VnNodeRef existing;
                    if (!pApp->FindNodeByName(existing, acName)) break;
                    const size_t uiLen = std::strlen(acName);
                    // A text of 254 characters can still grow to 255 plus the terminator; at 255
                    // there is no room and a fresh counter is used.
                    if (uiLen + 1 < sizeof(acName)) {
                        acName[uiLen] = '0';
                        acName[uiLen + 1] = 0;
                    } else {
                        const uint32_t uiNext = pManager
                                                    ? pManager->TakeNameCounter()
                                                    : s_uiFallbackNameCounter.fetch_add(1, std::memory_order_relaxed);
                        // Cutting the type name to 200 characters leaves room for all digits of
                        // the counter (at most 10), so each fresh value gives a different name.
                        std::snprintf(acName, sizeof(acName), "%.200s%u", pcType, uiNext);
                    }
                }
            }
            // Naming comes before listing, so the manager receives the node with its final name
            // and nothing needs re-indexing.
            pNode->SetName(acName);
            if (pManager) pManager->AddDefNode(pNode);
        }
        // Initialisation comes last, when the node is named and listed; an exception from it is
        // undone by the handler below like the others.
        if (iInitialise) pNode->OnInit();
    } catch (...) {
        // Taken out of its manager's list, the node goes through the delete queue; else at once.
        if (pManager && (pNode->GetExtFlags() & VN_EF_IN_MANAGER_LIST)) {
            if (pNode->GetSgListLink()) {
                pManager->RemoveSgNode(pNode);
            } else {
                pManager->RemoveDefNode(pNode);
            }
        } else {
            delete pObject;
        }
        // The exception goes on to the caller, who therefore never receives a half-made node.
        throw;
    }
    return pNode;
}
