// Node records: the elements of workspace and project files. Each child of the
// root is one node: the tag "D-MMMM-CCCC" (definition) or "I-MMMM-CCCC"
// (instance) gives the class ids of the owning manager and of the node, the
// first child element holds the name, "VnParent" names the parent, and the
// remaining children are the node's attributes, one element per class.
//
// Reading a record finds the manager, matches the record with an existing node
// or creates one, reads its attributes and links it under its parent.
// Instance parents are linked once the whole load is read (pending links).
// A record that cannot be read is skipped with a message naming the file and
// the record's line; nothing already loaded is changed by it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/object/VnClassId.h"
#include "core/object/VnNodeRef.h"

class VnAttribute;
class VnManagerBase;
class VnNodeBase;
class VnSgNode;
class VnString;
class VnXmlDocument;

// Where the record being read comes from, for messages.
struct VnRecordSource
{
    const char* pcFile = "";
    int iLine = 0;
};

struct VnRecordTag
{
    bool bInstance = false;
    VnClassId cManager = 0;
    VnClassId cClass = 0;
};

// "D-MMMM-CCCC" or "I-MMMM-CCCC"; a tag that contains "I-" anywhere, in any
// case, is an instance record. False for a tag of another form.
bool VnParseRecordTag(const char* pcTag, VnRecordTag& out);
// "MMMM-CCCC:name": false for a text of another form.
bool VnParseParentText(const char* pcText, VnClassId& cManager, VnClassId& cClass, const char*& pcName);
// Names containing "batch" in any letter case are never read, filed or saved.
bool VnNameContainsBatch(const char* pcName);

// Reads one record. 1 when a node was read (or a manager's settings), 0 when
// the record was skipped.
int VnReadNodeRecord(VnAttribute& record, uint32_t uiFlags, VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord,
                     const VnRecordSource* pSource);
int VnReadInstanceRecord(VnAttribute& record, const char* pcName, VnClassId cManager, VnClassId cClass,
                         VnAttribute* pParentElement, const VnRecordSource* pSource);

// Instances by class and time stamp, so that matching an instance record by
// its time stamp costs O(1) rather than a walk of the manager's instances.
// A manager's instances are listed on its first look-up; the record reader
// notes every instance whose stamps a record changed. The index holds a
// count on each node it lists, so none is destroyed while a file is read.
class VnTimeStampIndex
{
public:
    VnTimeStampIndex() = default;
    VnTimeStampIndex(const VnTimeStampIndex&) = delete;
    VnTimeStampIndex& operator=(const VnTimeStampIndex&) = delete;

    // The index of the file being read on this thread, or null.
    static VnTimeStampIndex* Current();

    // The first listed instance of the manager, of class cClass and stamp
    // pcStamp, that is neither pending deletion nor held by this index alone
    // and for which pfnAccept (when given) answers true; null when none.
    using AcceptFn = bool (*)(VnSgNode* pNode, const void* pContext);
    VnNodeRef Find(VnManagerBase* pManager, VnClassId cClass, const char* pcStamp, AcceptFn pfnAccept,
                   const void* pContext);
    // Lists the node (an instance of pManager) and its subtree again under
    // their current stamps.
    void NoteTree(VnSgNode* pNode, const VnManagerBase* pManager);

private:
    void Note(VnSgNode* pNode, const VnManagerBase* pManager);
    void ListManager(VnManagerBase* pManager);
    static std::string Key(const VnManagerBase* pManager, VnClassId cClass, const char* pcStamp);

    std::unordered_map<std::string, std::vector<VnSgNode*>> m_buckets;
    std::unordered_map<const VnSgNode*, std::string> m_keyOf;
    std::unordered_set<const VnManagerBase*> m_listed;
    std::vector<VnNodeRef> m_held;
};

// The index of one file read: the record reader uses it while it lives. A
// file read inside another (a workspace's projects) shares the outer index,
// which then also lists what the inner read made.
class VnTimeStampScope
{
public:
    VnTimeStampScope();
    ~VnTimeStampScope();
    VnTimeStampScope(const VnTimeStampScope&) = delete;
    VnTimeStampScope& operator=(const VnTimeStampScope&) = delete;

private:
    std::unique_ptr<VnTimeStampIndex> m_pOwn; // null when an outer scope's index serves
};

// One load's reads together with the steps after them (parent links,
// post-load calls): a load whose later step runs out of memory takes away what
// its reads made, as a read refused for memory does itself. Only the
// outermost scope of a thread keeps the list; inner reads add to it.
class VnRecordLoadScope
{
public:
    VnRecordLoadScope();
    ~VnRecordLoadScope();
    VnRecordLoadScope(const VnRecordLoadScope&) = delete;
    VnRecordLoadScope& operator=(const VnRecordLoadScope&) = delete;

    // Takes away, last first, the nodes the reads in the scope made, and the
    // parent links they left waiting.
    void DropMade();

private:
    std::vector<VnNodeRef> m_made;
    bool m_bOutermost = false;
    size_t m_uiFrom = 0;
    uint32_t m_uiLinksBefore = 0;
};

// Reads the records of a workspace or project document in order, each with
// its file and line, under one time-stamp scope; records of class cSkip are
// passed over (0: none). As it goes, ruiDone holds the records done and rsLast
// the tag of the last one (a loading screen reads them). The number read.
uint32_t VnReadDocumentRecords(VnXmlDocument& document, const char* pcPath, VnClassId cSkip, uint32_t uiFlags,
                               VnNodeBase* pNotify, VnNodeBase* pOwner, void* pUserWord, uint32_t& ruiDone,
                               VnString& rsLast, bool bProgressByText = false);

// The text of a class id as four characters.
struct VnClassIdText
{
    explicit VnClassIdText(VnClassId c);
    char ac[5];
};
