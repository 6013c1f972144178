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

#include "core/object/VnClassId.h"

class VnAttribute;
class VnNodeBase;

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

// The text of a class id as four characters.
struct VnClassIdText
{
    explicit VnClassIdText(VnClassId c);
    char ac[5];
};
