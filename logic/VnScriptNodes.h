// The engine's script node bases: a script manager, a definition that names a
// script file and an instance. The script host derives its own manager,
// definition and instance classes from these and fills in compiling and
// running; the bases answer "not compiled" and do nothing per frame.
#pragma once

#include <cstdint>

#include "core/containers/VnString.h"
#include "core/object/VnDefNode.h"
#include "core/object/VnManagerBase.h"
#include "core/scene/VnDefInstanceOf.h"
#include "core/scene/VnSgNode.h"

class VnScriptManager : public VnManagerBase
{
    VN_DECLARE_TYPE(VnScriptManager)

public:
    // The slot that the script node types name as their owning manager.
    inline static VnManagerBase* ms_pInstance = nullptr;

    // Icons and the category "AI".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
};

class VnSgScriptNode;

class VnDefScriptNode : public VnDefInstanceOf<VnSgScriptNode, VnDefNode>
{
    VN_DECLARE_TYPE(VnDefScriptNode)

public:
    // Icons and "ScriptFilename".
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // --- what the script host overrides ---
    // 0 not compiled (the host: 1 compiled, 2 failed).
    virtual int GetCompileState() { return 0; }
    // Compiles the script; 1 on success. The base compiles nothing.
    virtual int Compile(void* pData);
    // The text of the last compile error (the base has none).
    virtual VnString& GetCompileError(VnString& out);

    const VnString& GetScriptFilename() const { return m_scriptFilename; }
    void SetScriptFilename(const char* pcText) { m_scriptFilename = pcText; }
    void SetScriptFilename(const VnString& text) { m_scriptFilename = text; }

private:
    VnString m_scriptFilename; // "ScriptFilename"
};

class VnSgScriptNode : public VnSgNode
{
    VN_DECLARE_TYPE(VnSgScriptNode)

public:
    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;

    // A query the script host answers for its instances; the base answers 1.
    virtual int ScriptQuery(void* pArgument);

    // Two words for the script host's instance class.
    uint32_t m_auiHostWords[2] = {0, 0};
};
