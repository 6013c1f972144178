/*
 * Writes the environment tables of script instance nodes as trees of typed elements and copies
 * them back on load. SaveLuaData and LoadLuaData enter the VM through lua_cpcall, so a Lua error
 * raised inside comes back as a status. Writer and Reader both number a table once its content is
 * done, and one id table serves the whole document, so a table reachable from two places is stored
 * once and then by ref. Loading has two passes: entries are first built on the VM stack, and they
 * are copied into the environments only when the reading ended without an error.
 */
#include "script/VnLuaData.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

#include "Common/Source/lua-src/src/lauxlib.h"
#include "Common/Source/lua-src/src/lua.h"
#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/xml/VnCLocale.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptBinding.h"

#include "platform/application/VnApplication.h"
namespace
{
// One "C" locale, made on first use and kept until the program ends. Parsing with it keeps the
// decimal point a dot whatever the process locale is; with a decimal comma in force, plain strtod
// would stop at the dot of "0.5" and give 0.
locale_t CLocale()
{
    static locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_locale;
}

// Tells whether a parse stopped at an allowed place: "12" and "12 " pass, "12x" does not. Only
// this one character is looked at, not what follows a blank.
bool IsEndOrBlank(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A null node or one without a type record gives an empty text, so the result can go straight into
// a string or a comparison.
const char* TypeNameOf(VnNodeBase* pNode)
{
    const VnTypeRecord* pType = pNode ? pNode->GetTypeRecord() : nullptr;
    return pType ? pType->GetName() : "";
}

// ---------------------------------------------------------------------------
// Writer

struct Writer
{
    lua_State* L;
    // Must be an absolute index, because the walk pushes and pops above it.
    int iIds;        // table -> id
    // Holds the tables on the path from the root to the current one. A table leaves it when
    // finished, so one met twice side by side is not taken for a cycle.
    int iInProgress; // tables being written
    uint32_t uiNextId = 0;

    // Adds one child to pParent for the value, or none when the value has no form here. ReadTable
    // skips a pair whose key or value element is empty, so such a value disappears without failing
    // the load.
    void WriteValue(int iIndex, VnAttribute* pParent, int iDepth)
    {
        // Callers pass -1 or -2, which would mean another slot as soon as WriteTable pushes
        // something.
        iIndex = lua_absindex(L, iIndex);
        switch (lua_type(L, iIndex)) {
        case LUA_TNIL:
            pParent->AddElement("nil");
            break;
        case LUA_TBOOLEAN:
            pParent->AddElement("bool")->SetValueText(lua_toboolean(L, iIndex) ? "true" : "false");
            break;
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, iIndex);
            VnString text;
            VnFormatCArgs(text, "%f", d);
            // Six decimals keep most values; those they would change are
            // written in full instead, which the reader takes as well.
            const double dBack = strtod_l(text.GetCStr(), nullptr, CLocale());
            // 0.5 becomes "0.500000", reads back equal and stays so. 1e-7 becomes "0.000000",
            // reads back as 0 and is rewritten as 9.9999999999999995e-08. NaN equals nothing, not
            // even itself, hence its own test.
            if (!(dBack == d || (std::isnan(d) && std::isnan(dBack)))) VnFormatCArgs(text, "%.17g", d);
            pParent->AddElement("number")->SetValueText(text);
            break;
        }
        case LUA_TSTRING:
            // lua_tostring turns a number into a string in place, which would confuse lua_next if
            // the slot holds a key. Under this case the value is already a string, so nothing is
            // converted.
            pParent->AddElement("string")->SetValueText(lua_tostring(L, iIndex));
            break;
        case LUA_TTABLE:
            WriteTable(iIndex, pParent, iDepth);
            break;
        case LUA_TUSERDATA: {
            VnNodeBase* pNode = nullptr;
            // Userdata that yields no script object is left out. A node is stored by name and type
            // only, and the reader looks it up again by that name.
            if (!GetScriptObject(L, iIndex, pNode)) break;
            VnAttribute* pElement = pParent->AddElement("node");
            pElement->AddElement("name")->SetValueText(pNode->GetNameOrNoName());
            pElement->AddElement("type")->SetValueText(TypeNameOf(pNode));
            break;
        }
        default:
            break; // functions, threads and other values are not kept
        }
    }

    // Writes a ref for a table that is already finished, nothing for one still open or too deep,
    // and the full content otherwise. The finished tables are checked first, so sharing is kept
    // even where the depth limit would cut the table off.
    void WriteTable(int iIndex, VnAttribute* pParent, int iDepth)
    {
        lua_pushvalue(L, iIndex);
        lua_rawget(L, iIds);
        if (!lua_isnil(L, -1)) {
            VnString text;
            text.Format("%u", static_cast<uint32_t>(lua_tonumber(L, -1)));
            lua_pop(L, 1);
            pParent->AddElement("ref")->SetValueText(text);
            return;
        }
        lua_pop(L, 1);
        lua_pushvalue(L, iIndex);
        lua_rawget(L, iInProgress);
        const bool bInProgress = !lua_isnil(L, -1);
        lua_pop(L, 1);
        // With t.self = t the inner t ends here: the value element of "self" stays empty, and the
        // reader drops that key.
        if (bInProgress) {
            // A table inside itself has no form here: the inner occurrence is left out.
            VnLog("Saved script data: a table that contains itself is saved without that inner occurrence");
            return;
        }
        // The root has depth 0, so the deepest table written has depth 99 and its plain values
        // have depth 100, which ReadValue still accepts.
        if (iDepth >= VN_LUA_DATA_MAX_DEPTH) {
            VnLog("Saved script data: tables nested deeper than %d levels are left out", VN_LUA_DATA_MAX_DEPTH);
            return;
        }
        // Each open level keeps the key and value of lua_next on the stack while deeper levels
        // run. If the stack cannot grow, this raises a Lua error that ends the lua_cpcall in
        // SaveLuaData.
        luaL_checkstack(L, 6, "saved script data");
        lua_pushvalue(L, iIndex);
        lua_pushboolean(L, 1);
        lua_rawset(L, iInProgress);
        VnAttribute* pTable = pParent->AddElement("table");
        lua_pushnil(L);
        while (lua_next(L, iIndex) != 0) {
            WriteValue(-2, pTable->AddElement("key"), iDepth + 1);
            WriteValue(-1, pTable->AddElement("value"), iDepth + 1);
            // Pops the value but leaves the key, from which lua_next finds the following pair.
            lua_pop(L, 1);
        }
        lua_pushvalue(L, iIndex);
        lua_pushnil(L);
        lua_rawset(L, iInProgress);
        // The id is given after the content, so inner tables get lower numbers. If the first table
        // written is t = {a = s, b = s}, s gets 0, its second occurrence is written as ref 0, and
        // t gets 1.
        lua_pushvalue(L, iIndex);
        lua_pushnumber(L, static_cast<double>(uiNextId++));
        lua_rawset(L, iIds);
    }
};

struct SaveJob
{
    VnAttribute* pRoot;
};

int SaveProtected(lua_State* L)
{
    auto* pJob = static_cast<SaveJob*>(lua_touserdata(L, 1));
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    // Clears the argument, already read above, so that the two new tables land in slots 1 and 2,
    // the indices Writer is given.
    lua_settop(L, 0);
    VnAttribute* pLuaData = pJob->pRoot->AddElement("LuaData");
    lua_newtable(L);
    lua_newtable(L);
    Writer writer{L, 1, 2};
    for (VnNodeBase* p = pManager->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
        auto* pNode = VnNodeAs<VnSgLuaScriptNode>(p);
        // A negative reference is no registry slot, so there is no environment to fetch for such a
        // node.
        if (!pNode || !pNode->GetParent() || pNode->GetEnvironmentRef() < 0) continue;
        VnAttribute* pEntry = pLuaData->AddElement("Globals");
        pEntry->AddElement("Node")->SetValueText(pNode->GetNameOrNoName());
        VnAttribute* pInner = pEntry->AddElement("Globals");
        lua_rawgeti(L, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
        writer.WriteValue(-1, pInner, 0);
        lua_settop(L, 2);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Reader

struct Reader
{
    lua_State* L;
    int iIdTable;
    // A ref carries nothing but a number, so moving the point where this counter advances changes
    // which table a ref means.
    uint32_t uiNextId = 0;
    VnString error;

    // Returns false so that a caller can store the message and leave in one statement. The stored
    // text is also what tells LoadProtected to give up.
    bool Fail(const VnString& text)
    {
        error = text;
        return false;
    }

    // Demands exactly these children in this order. Callers rely on it when they use GetChild(0)
    // and GetChild(1) without further checks.
    bool CheckChildren(const VnAttribute* pElement, std::initializer_list<const char*> names)
    {
        const uint32_t uiExpected = static_cast<uint32_t>(names.size());
        if (pElement->GetChildCount() != uiExpected) {
            VnString text;
            text.Format("Expected %u xml-children for \"%s\", got %u.", uiExpected, pElement->GetName().GetCStr(),
                        pElement->GetChildCount());
            return Fail(text);
        }
        uint32_t i = 0;
        for (const char* pcName : names) {
            const VnAttribute* pChild = pElement->GetChild(i);
            if (std::strcmp(pChild->GetName().GetCStr(), pcName) != 0) {
                VnString text;
                text.Format("Expected \"%s\" for xml-child #%u of \"%s\", got \"%s\".", pcName, i,
                            pElement->GetName().GetCStr(), pChild->GetName().GetCStr());
                return Fail(text);
            }
            ++i;
        }
        return true;
    }

    static VnString Quoted(const char* pcFront, const VnString& value, const char* pcBack)
    {
        VnString text(pcFront);
        text += value;
        text += pcBack;
        return text;
    }

    // Pushes the value of a typed element; on failure pushes nothing.
    bool ReadValue(const VnAttribute* pElement, int iDepth)
    {
        // Checked before anything is pushed, so a document nested without end stops here and not
        // by exhausting the program's stack.
        if (iDepth > VN_LUA_DATA_MAX_DEPTH) {
            VnString text;
            text.Format("tables nested deeper than %d levels.", VN_LUA_DATA_MAX_DEPTH);
            return Fail(text);
        }
        luaL_checkstack(L, 4, "saved script data");
        const char* pcTag = pElement->GetName().GetCStr();
        const VnString& text = pElement->GetValueText();
        if (std::strcmp(pcTag, "nil") == 0) {
            lua_pushnil(L);
        } else if (std::strcmp(pcTag, "bool") == 0) {
            if (text == "true")
                lua_pushboolean(L, 1);
            else if (text == "false")
                lua_pushboolean(L, 0);
            else
                return Fail(Quoted("invalid bool value \"", text, "\"."));
        } else if (std::strcmp(pcTag, "number") == 0) {
            char* pcEnd = nullptr;
            const double d = strtod_l(text.GetCStr(), &pcEnd, CLocale());
            if (!IsEndOrBlank(*pcEnd)) return Fail(Quoted("invalid number \"", text, "\"."));
            lua_pushnumber(L, d);
        } else if (std::strcmp(pcTag, "string") == 0) {
            lua_pushlstring(L, text.GetCStr(), text.GetLength());
        } else if (std::strcmp(pcTag, "table") == 0) {
            return ReadTable(pElement, iDepth);
        } else if (std::strcmp(pcTag, "ref") == 0) {
            char* pcEnd = nullptr;
            const long long iId = strtoll(text.GetCStr(), &pcEnd, 0);
            if (!IsEndOrBlank(*pcEnd)) return Fail(Quoted("bad ref \"", text, "\"."));
            lua_pushnumber(L, static_cast<double>(iId));
            // An id that has not been numbered yet gives nil, not an error. As a value it then
            // sets nothing, and as a key it makes ReadTable skip the pair.
            lua_rawget(L, iIdTable);
        } else if (std::strcmp(pcTag, "node") == 0) {
            if (!CheckChildren(pElement, {"name", "type"})) return false;
            const VnString& name = pElement->GetChild(0)->GetValueText();
            const VnString& type = pElement->GetChild(1)->GetValueText();
            VnNodeRef found;
            if (VnApplication* pApp = VnApplication::GetInstance()) pApp->FindNodeByName(found, name.GetCStr());
            if (!found) return Fail(Quoted("failed to find node \"", name, "\"."));
            // The name alone may now belong to a node of another class, so the saved type name has
            // to match as well.
            if (!(type == TypeNameOf(found.Get()))) {
                VnString message("expected type \"");
                message += type;
                message += "\", got class \"";
                message += TypeNameOf(found.Get());
                message += "\" for node \"";
                message += name;
                message += "\".";
                return Fail(message);
            }
            PushNodeToScript(found.Get(), L);
        } else {
            return Fail(Quoted("unknown xml-node type \"", pElement->GetName(), "\"."));
        }
        return true;
    }

    // Leaves the finished table on the stack, or restores the stack to its height at entry and
    // returns false. Children are taken in twos, key then value.
    bool ReadTable(const VnAttribute* pElement, int iDepth)
    {
        const uint32_t uiCount = pElement->GetChildCount();
        if (uiCount % 2 != 0) return Fail("xml-node for table has invalid number of xml-elements");
        const int iTop = lua_gettop(L);
        lua_newtable(L);
        for (uint32_t i = 0; i < uiCount; i += 2) {
            const VnAttribute* pKey = pElement->GetChild(i);
            const VnAttribute* pValue = pElement->GetChild(i + 1);
            if (std::strcmp(pKey->GetName().GetCStr(), "key") != 0) {
                lua_settop(L, iTop);
                return Fail(Quoted("expected \"key\" attribute, got \"", pKey->GetName(), "\"."));
            }
            if (pKey->GetChildCount() != 1) continue;
            if (!ReadValue(pKey->GetChild(0), iDepth + 1)) {
                lua_settop(L, iTop);
                return false;
            }
            // The key is already on the stack here and must be popped, or the next pair would be
            // stored relative to the wrong slot.
            if (pValue->GetChildCount() != 1) {
                lua_pop(L, 1);
                continue;
            }
            if (std::strcmp(pValue->GetName().GetCStr(), "value") != 0) {
                lua_settop(L, iTop);
                return Fail(Quoted("expected \"value\" attribute, got \"", pValue->GetName(), "\"."));
            }
            if (!ReadValue(pValue->GetChild(0), iDepth + 1)) {
                lua_settop(L, iTop);
                return false;
            }
            // A nil or NaN key cannot index a table: the pair is skipped.
            const bool bBadKey =
                lua_isnil(L, -2) || (lua_type(L, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -2)));
            if (bBadKey)
                lua_pop(L, 2);
            else
                lua_rawset(L, -3);
        }
        // Maps id to table, the reverse of Writer's map. The table is pushed a second time because
        // lua_rawset consumes its copy, while the caller expects one to remain.
        lua_pushnumber(L, static_cast<double>(uiNextId++));
        lua_pushvalue(L, -2);
        lua_rawset(L, iIdTable);
        return true;
    }
};

struct LoadJob
{
    VnAttribute* pLuaData;
    VnString error;
    // Set only at the very end of LoadProtected, so each early return counts as a refusal.
    bool bOk = false;
};

// Finds the script instance an entry names: the script manager's instances
// first, so that a definition or another node of the same name does not hide it.
VnNodeBase* FindEntryNode(const char* pcName, VnNodeRef& holder)
{
    // The returned pointer is borrowed from holder and stays valid only as long as holder keeps
    // the node.
    if (VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance()) {
        pManager->FindSgNodeByName(holder, pcName);
        if (holder && VnNodeAs<VnSgLuaScriptNode>(holder.Get())) return holder.Get();
        holder = nullptr;
    }
    if (VnApplication* pApp = VnApplication::GetInstance()) pApp->FindNodeByName(holder, pcName);
    return holder.Get();
}

int LoadProtected(lua_State* L)
{
    auto* pJob = static_cast<LoadJob*>(lua_touserdata(L, 1));
    // Slot 1 must be the id table and nothing else may stay on the stack, because the second pass
    // computes the slots of the entries' tables from this layout.
    lua_settop(L, 0);
    lua_newtable(L); // 1: ids
    Reader reader{L, 1, 0, VnString()};
    std::vector<VnTNodeRef<VnSgLuaScriptNode>> nodes;
    // Read every entry first; the tables wait on the stack from slot 2 on.
    for (uint32_t i = 0; i < pJob->pLuaData->GetChildCount(); ++i) {
        const VnAttribute* pEntry = pJob->pLuaData->GetChild(i);
        if (!(pEntry->GetName() == "Globals")) continue;
        if (!reader.CheckChildren(pEntry, {"Node", "Globals"})) break;
        const VnString& name = pEntry->GetChild(0)->GetValueText();
        VnNodeRef holder;
        VnNodeBase* pFound = FindEntryNode(name.GetCStr(), holder);
        if (!pFound) {
            reader.Fail(Reader::Quoted("failed to find script node \"", name, "\"."));
            break;
        }
        // The search through the whole application can return a node of any class, so the class is
        // checked before the node is used as a script instance.
        auto* pNode = VnNodeAs<VnSgLuaScriptNode>(pFound);
        if (!pNode) {
            VnString text("\"");
            text += pFound->GetNameOrNoName();
            text += "\" is ";
            text += TypeNameOf(pFound);
            text += "; should be a ";
            text += VnSgLuaScriptNode::ms_pTypeRecord ? VnSgLuaScriptNode::ms_pTypeRecord->GetName() : "";
            text += ".";
            reader.Fail(text);
            break;
        }
        const VnAttribute* pInner = pEntry->GetChild(1);
        if (!reader.CheckChildren(pInner, {"table"})) break;
        if (!reader.ReadValue(pInner->GetChild(0), 0)) break;
        // Grows together with the stack: one node here for one table there. Children with other
        // names add to neither, so the two stay in step.
        nodes.emplace_back(pNode);
    }
    // Reading stopped at the first error. Returning before the second pass is what leaves the
    // environments untouched.
    if (!reader.error.IsEmpty()) {
        pJob->error = reader.error;
        return 0;
    }
    // Every entry read: now apply them.
    for (size_t i = 0; i < nodes.size(); ++i) {
        VnSgLuaScriptNode* pNode = nodes[i].Get();
        pNode->EnsureScriptThread();
        if (pNode->GetEnvironmentRef() < 0) continue;
        // Slot 1 is the id table, so the first node's table is in slot 2 and the third node's in
        // slot 4.
        const int iTable = static_cast<int>(i) + 2;
        lua_rawgeti(L, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
        lua_pushnil(L);
        // Copies pair by pair and overwrites equal keys; globals the save does not mention keep
        // their values. The key is doubled because lua_rawset takes one copy and lua_next needs
        // the other. With environment, key, key, value on the stack, the environment is at -4.
        while (lua_next(L, iTable) != 0) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -4);
        }
        lua_pop(L, 1);
    }
    pJob->bOk = true;
    return 0;
}
} // namespace

// Does nothing without a manager, a VM state or a root. A Lua error is logged and not returned, so
// the caller cannot tell that writing failed.
void SaveLuaData(VnAttribute* pRoot)
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    lua_State* L = pManager ? pManager->GetMainState() : nullptr;
    if (!L || !pRoot) return;
    SaveJob job{pRoot};
    const int iTop = lua_gettop(L);
    if (lua_cpcall(L, &SaveProtected, &job) != 0) {
        VnLog("Saved script data could not be written: %s", lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
    }
    // Drops an error message left by lua_cpcall, so the main state's stack is as high as before.
    lua_settop(L, iTop);
}

// Only the first "LuaData" child is used. A null root counts as having none and gives true, even
// when there is no script state.
bool LoadLuaData(VnAttribute* pRoot, VnString& rError)
{
    VnAttribute* pLuaData = nullptr;
    for (uint32_t i = 0; pRoot && i < pRoot->GetChildCount(); ++i)
        if (pRoot->GetChild(i)->GetName() == "LuaData") {
            pLuaData = pRoot->GetChild(i);
            break;
        }
    if (!pLuaData) return true;
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    lua_State* L = pManager ? pManager->GetMainState() : nullptr;
    if (!L) {
        rError = "no script state.";
        return false;
    }
    LoadJob job;
    job.pLuaData = pLuaData;
    const int iTop = lua_gettop(L);
    if (lua_cpcall(L, &LoadProtected, &job) != 0) {
        // The message is copied out before the stack is cut back, since the VM may free the string
        // once nothing refers to it.
        job.error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "saved script data could not be read.";
        job.bOk = false;
    }
    lua_settop(L, iTop);
    if (!job.bOk) rError = job.error;
    return job.bOk;
}
