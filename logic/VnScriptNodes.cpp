/*
 * Gives the script manager and nodes their editor icon and stores a script path on the definition;
 * compiling and querying return fixed answers and read no script.
 */
#include "logic/VnScriptNodes.h"

#include "core/object/VnTypeRecord.h"
#include "logic/VnLogicCommon.h"

namespace
{
const char* const kScriptIcon = "Icons/VnScriptNode.bmp";
}

void VnScriptManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kScriptIcon);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("AI");
}

void VnDefScriptNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, kScriptIcon);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "ScriptFilename", VN_ATTR_PATH, &m_scriptFilename);
}

// The argument is ignored and the result is the same for any path.
int VnDefScriptNode::Compile(void*) { return 0; }

VnString& VnDefScriptNode::GetCompileError(VnString& out)
{
    // Overwrites whatever text the caller's string held before handing the same string back.
    out = "";
    return out;
}

void VnSgScriptNode::DeclareAttributes(VnAttribute*, VnEditorMenu*) { VnLogic::SetIcons(ms_pTypeRecord, kScriptIcon); }

int VnSgScriptNode::ScriptQuery(void*) { return 1; }
